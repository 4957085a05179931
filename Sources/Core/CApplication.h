// CApplication: the object through which the process-wide object model is set up when the module
// is loaded and used afterwards: the class registry built from a factory table, the directory of
// embedded resources, the shared tree read from "SharedData.xml", and the roots of the trees that
// plug-in instances and editors make later.
//
// What start-up builds lives until process exit, not as long as the application object: the class
// records (one per factory entry, in table order), the factory registry, the resource directory
// and the shared tree. An exit-time destructor releases them (the shared tree with destroyTree,
// then the registry, the class records last first, the directory); releaseProcessState does the
// same earlier, for tests that start up more than once in one process.
//
// Threading: init, finalize, initSharedObject and releaseProcessState run on the loading thread
// before and after every other call into the module; the registries are only read afterwards.
// initRootObject may run on any thread that builds a tree (the new notify server takes the server
// registry's lock).
#pragma once

#include "CCheckedObject.h"
#include "CObject.h"

namespace qor {

class CErrorTrace;
class CObjectClass;
class CString;
struct EmbeddedResource;

// One row of a factory table: a tag, the create function of its class and the registration
// function that fills the tag's fresh class record. A table ends with a row whose create function
// is null.
struct CFactoryEntry {
    const char* tag;
    CCreateFunction create;
    void (*registerHandlers)(CObjectClass* record);
};

// A row for a class with its own create and registration functions.
#define QOR_FACTORY_CLASS(tag, Class)                                                                                  \
    ::qor::CFactoryEntry                                                                                               \
    {                                                                                                                  \
        tag, &Class::create, &Class::registerHandlers                                                                  \
    }
// A row made by one class's create function with another class's registration.
#define QOR_FACTORY_ROW(tag, create, registration)                                                                     \
    ::qor::CFactoryEntry                                                                                               \
    {                                                                                                                  \
        tag, create, registration                                                                                      \
    }
// The row that ends a table.
#define QOR_FACTORY_END                                                                                                \
    ::qor::CFactoryEntry                                                                                               \
    {                                                                                                                  \
        "", nullptr, nullptr                                                                                           \
    }

class CApplication : public CCheckedObject {
public:
    // The name of the shared tree's description, read by init.
    static constexpr const char* kSharedDataName = "SharedData.xml";

    CApplication() = default;
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;

    // Logs "Initializing application...", enters "release-child-bridged" in CObject's static class
    // record, walks factoryTable (per row: a new class record, the row's registration function,
    // then the tag into the factory registry), enters every resource of the table in the resource
    // directory as the program's table (a name entered twice serves the later entry) and reads the shared tree from
    // "SharedData.xml". A tag that stands twice fails with "Creator for '%1' has already been
    // registered." after that row's registration function ran; the rows after it, the resources
    // and the shared tree are then left alone. A failure while reading the shared tree is logged
    // and start-up still succeeds with whatever was read. resources may be null (no resources).
    [[nodiscard]] CErrorTrace* init(const CFactoryEntry* factoryTable, const EmbeddedResource* resources);

    // Logs "Finalizing application..." and deletes this object; the state start-up built stays.
    void finalize();

    // Makes the shared root (a plain object registered at once as the shared object, with no
    // notify server, so its objects have listener id -1) and reads the named description into it
    // (an empty name: only its own life cycle). Fails with "Shared object already exists." when
    // one is registered; a description that fails leaves the shared root registered with what was
    // read before the failure.
    [[nodiscard]] static CErrorTrace* initSharedObject(const CString& resourceName);

    // Makes the root of a new tree with a fresh notify server (listener id 0), reads the named
    // description into it (empty name: only its life cycle, ending in state 3) and hands it to
    // out, which then owns it (destroy it with CObject::destroyTree). Fails with "No shared object
    // created." before start-up made the shared tree; a failing description destroys the new
    // root and leaves out as it was.
    [[nodiscard]] static CErrorTrace* initRootObject(CObject*& out, const CString& resourceName);

    // Releases what start-up built: the shared tree (destroyTree, then unregistered), the factory
    // registry, the class records last first and the resource directory. Process exit runs it;
    // tests run it between start-ups.
    static void releaseProcessState();

    // The number of class records made so far (one per factory row walked).
    static int classRecordCount();
};

} // namespace qor
