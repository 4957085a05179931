// For the fuzz targets of the object model that need no product classes: a registered shared
// root (so no object becomes read-only) and plain objects made and linked the way the description
// reader makes them.
#pragma once

#include "FuzzSupport.h"

#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace qor::fuzz {

// Runs an object's life cycle after it was linked: init, postInit, initChilds.
inline bool finishObject(CObject* object)
{
    return succeeded(object->init()) && succeeded(object->postInit()) && succeeded(object->initChilds());
}

// The shared root, made and registered on first use and kept for the process.
inline CObject* sharedRoot()
{
    static CObject* shared = [] {
        CObject::registerHandlers(&CObject::staticClassRecord());
        auto* object = new CObject();
        CObject::setSharedObject(object);
        object->initAsRoot();
        object->setNotifyServer(nullptr);
        check(finishObject(object), "the shared root starts");
        return object;
    }();
    return shared;
}

// A new tree's root with its own notify server (destroy it with CObject::destroyTree).
inline CObject* makeRoot()
{
    sharedRoot();
    auto* root = new CObject();
    root->initAsRoot();
    root->setNotifyServer(new CNotifyServer());
    check(finishObject(root), "a root starts");
    return root;
}

// A plain child asked for under name, or null when the parent refuses it.
inline CObject* addPlain(CObject* parent, const CString& name)
{
    CObject* child = nullptr;
    if (!succeeded(parent->addChild(child, CString("core:object"), name, false)))
        return nullptr;
    finishObject(child);
    return child;
}

} // namespace qor::fuzz
