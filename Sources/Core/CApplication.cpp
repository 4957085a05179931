#include "CApplication.h"

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CNotifyServer.h"
#include "CObjectClass.h"
#include "COwnedPtrArray.h"
#include "CResourceDirectory.h"
#include "CString.h"
#include "EmbeddedResource.h"

#include <cstdint>

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Core/CApplication";

// What start-up builds and only process exit (or a test) takes down again.
class CStartupState {
public:
    ~CStartupState() { release(); }

    void release()
    {
        if (CObject* shared = CObject::sharedObject()) {
            CObject::destroyTree(shared);
            CObject::setSharedObject(nullptr);
        }
        CObject::clearCreators();
        classRecords.clear();
        clearResources();
    }

    COwnedPtrArray<CObjectClass> classRecords;
};

// Made on the first start-up. The process-wide containers its destructor empties are made first,
// so that they are destroyed after it at exit (statics go in the reverse order of their making).
CStartupState& startupState()
{
    static CStartupState* state = [] {
        CCreateFunction create = nullptr;
        CObjectClass* record = nullptr;
        const void* data = nullptr;
        int32_t size = 0;
        CObject::staticClassRecord();
        CObject::findCreator(g_emptyString, create, record);
        findResource(g_emptyString, data, size);
        static CStartupState instance;
        return &instance;
    }();
    return *state;
}

[[nodiscard]] CErrorTrace* newError(int line, const char* message)
{
    return appendError(nullptr, CString(kSourcePath), line, g_emptyString, CString(message));
}

[[nodiscard]] CErrorTrace* passUp(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(kSourcePath), line, g_emptyString, g_emptyString);
}

// init, postInit and initChilds of an object that has no description.
[[nodiscard]] CErrorTrace* runOwnLifeCycle(CObject* object)
{
    if (CErrorTrace* chain = object->init())
        return chain;
    if (CErrorTrace* chain = object->postInit())
        return chain;
    return object->initChilds();
}

[[nodiscard]] CErrorTrace* buildTree(CObject* root, const CString& resourceName)
{
    if (resourceName.isEmpty())
        return runOwnLifeCycle(root);
    return root->loadFromResource(resourceName, true);
}

} // namespace

CErrorTrace* CApplication::init(const CFactoryEntry* factoryTable, const EmbeddedResource* resources)
{
    logLine(CString("Initializing application..."));
    CObject::registerHandlers(&CObject::staticClassRecord());

    CStartupState& state = startupState();
    for (const CFactoryEntry* entry = factoryTable; entry != nullptr && entry->create != nullptr; ++entry) {
        // The record is filled at the first lookup of its tag: most classes are the editor's, and a
        // host that scans the plug-in or only processes audio never asks for them.
        CObjectClass* record = state.classRecords.adopt(new CObjectClass());
        record->setPendingRegistration(entry->registerHandlers);
        if (CErrorTrace* chain = CObject::registerCreator(CString(entry->tag), entry->create, record)) {
            record->completeRegistration(); // a tag given twice fails after its second registration
            return passUp(chain, __LINE__);
        }
    }

    registerEmbeddedResources(resources, true);

    if (CErrorTrace* chain = initSharedObject(CString(kSharedDataName))) {
        logErrors(chain);
        delete chain;
    }
    return nullptr;
}

void CApplication::finalize()
{
    logLine(CString("Finalizing application..."));
    delete this;
}

CErrorTrace* CApplication::initSharedObject(const CString& resourceName)
{
    if (CObject::sharedObject() != nullptr)
        return newError(__LINE__, "@qorstr_CApplication_initSharedObject Shared object already exists.");

    // Registered before anything is read, so that no object of the shared tree becomes read-only
    // and the tree can find its own templates.
    CObject* shared = new CObject();
    CObject::setSharedObject(shared);
    shared->initAsRoot();
    shared->setNotifyServer(nullptr);
    if (CErrorTrace* chain = buildTree(shared, resourceName))
        return passUp(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CApplication::initRootObject(CObject*& out, const CString& resourceName)
{
    if (CObject::sharedObject() == nullptr)
        return newError(__LINE__, "@qorstr_CApplication_initRootObject No shared object created.");

    CObject* root = new CObject();
    root->initAsRoot();
    root->setNotifyServer(new CNotifyServer());
    if (CErrorTrace* chain = buildTree(root, resourceName)) {
        CObject::destroyTree(root);
        return passUp(chain, __LINE__);
    }
    out = root;
    return nullptr;
}

void CApplication::releaseProcessState()
{
    startupState().release();
}

int CApplication::classRecordCount()
{
    return startupState().classRecords.count();
}

} // namespace qor
