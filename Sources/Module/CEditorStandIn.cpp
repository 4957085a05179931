/*
 * Builds a small object tree, a root with a plugin and a connector below it, and hands it to an
 * editor's root through an attribute. The first attach makes the tree, taking each object through
 * its life cycle before adding the next one below it; later calls only set the attribute. The
 * destructor destroys the tree from its root.
 */
#include "CEditorStandIn.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"

namespace qor {

namespace {

// init, postInit and initChilds of an object just linked.
CErrorTrace* runLifeCycle(CObject* object)
{
    // Each step runs only when the one before returned null, so the chain returned is that of the
    // first failure.
    CErrorTrace* chain = object->init();
    if (chain == nullptr)
        chain = object->postInit();
    if (chain == nullptr)
        chain = object->initChilds();
    return chain;
}

CErrorTrace* makeChild(CObject* parent, const char* tag, const char* name, CObject*& out)
{
    if (CErrorTrace* chain = parent->addChild(out, CString(tag), CString(name), false))
        return chain;
    // Callers pass out as null, so a null here after a call without an error means no object was
    // made.
    if (out == nullptr)
        return appendError(nullptr, QOR_HERE, parent->fullName, CString("No object made for '%1'."), CString(tag));
    return runLifeCycle(out);
}

} // namespace

CEditorStandIn::~CEditorStandIn()
{
    if (instanceRoot != nullptr)
        CObject::destroyTree(instanceRoot);
}

CErrorTrace* CEditorStandIn::attach(CObject* editorRoot)
{
    if (instanceRoot == nullptr) {
        instanceRoot = new CObject();
        instanceRoot->initAsRoot();
        if (CErrorTrace* chain = runLifeCycle(instanceRoot))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        CObject* plugin = nullptr;
        CObject* connector = nullptr;
        if (CErrorTrace* chain = makeChild(instanceRoot, "core:object", "plugin", plugin))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain =
                makeChild(plugin, "audio:interface-base-connector-vst", "interface-base-connector", connector))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    CAttrValue pointer;
    // This is the address of the member, not of the root: a reader dereferences once more, and
    // this object must stay in place while the attribute is used.
    pointer.setPointer(&instanceRoot);
    if (CErrorTrace* chain = editorRoot->setAttributeValue(CString("PluginRootPtrVar"), pointer, false))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
