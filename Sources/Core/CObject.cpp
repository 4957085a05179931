/*
 * Links, names, initialises and tears down the nodes of an object tree, and reads their
 * attributes. linkChild gives a new child its parent, root, server, number and full name; init
 * then stores attributes, postInit runs the queued setters and initChilds decides the read-only
 * flag, each raising state. Teardown runs through destroyTree, which withdraws an object from the
 * notify server and its binding sources before its children go, and deletes it last. Bindings are
 * recorded on both ends, so whichever object goes first can erase itself from the other.
 */
#include "CObject.h"

#include "CNotifyServer.h"
#include "CObjectContent.h"
#include "CObjectPath.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CObject";

// Not owned: replacing or clearing the pointer deletes nothing, and no lock guards it.
CObject* g_sharedObject = nullptr;

[[nodiscard]] CErrorTrace* releaseChildBridgedThunk(CObject* object, CAttrMap& args)
{
    // The call is virtual, so a class that overrides onReleaseChildBridged gets its own version
    // through this one registered function.
    return passUpFromClassOperation(object->onReleaseChildBridged(args), kSourcePath, __LINE__);
}

// The next number for a base name whose asked number is taken: the counter is raised until a free
// number is found (wrapping in 32 bits rather than overflowing).
int32_t nextFreeNumber(CNameMap<int32_t>::CNode* counter, const CObject::CChildNumberMap* taken, int32_t asked)
{
    int32_t number = asked;
    // A free asked number is used as it is and leaves the counter alone, so the counter can lag
    // behind and must itself be tested. Asking for x, x#3, x, x, x gives 0, 3, 1, 2, 4: the last
    // request raises the counter from 2 to 3, finds 3 taken and goes on to 4.
    while (taken != nullptr && taken->find(number) != nullptr) {
        counter->value = static_cast<int32_t>(static_cast<uint32_t>(counter->value) + 1u);
        number = counter->value;
    }
    return number;
}

} // namespace

CObject::CObject() = default;

CObject::~CObject()
{
    // Every object of the tree holds the same server pointer, so only one without a parent may
    // delete it. A child that was detached keeps its parent pointer, which stops it from deleting
    // the server its former tree still uses.
    if (parent == nullptr && notifyServer != nullptr)
        delete notifyServer;
    notifyServer = nullptr;

    // Unlink the live bindings on both sides, so neither a source destroyed before the objects
    // bound to it nor a bound object destroyed without uninit leaves a dangling pointer behind.
    for (CBindingSources::CIterator it = bindingSources.begin(); it.node() != nullptr; ++it) {
        CObject* source = it->key;
        // Erases from the other object's map, not from the one being walked, so the iterator stays
        // valid.
        CAttrBindings::CNode* entry = source->attrBindings.find(this);
        if (entry != nullptr)
            source->attrBindings.erase(entry);
    }
    for (CAttrBindings::CIterator it = attrBindings.begin(); it.node() != nullptr; ++it) {
        CObject* bound = it->key;
        CBindingSources::CNode* entry = bound->bindingSources.find(this);
        if (entry != nullptr)
            bound->bindingSources.erase(entry);
    }

    delete content;
    content = nullptr;
    // The remaining members (maps, strings, the children's storage, the attributes) free
    // themselves in the reverse of their declaration order.
}

CObject* CObject::create(CObjectClass* record)
{
    CObject* object = new CObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CObject::registerHandlers(CObjectClass* record)
{
    record->registerCommandWithArgs(CString("release-child-bridged"), releaseChildBridgedThunk);
}

CObjectClass& CObject::staticClassRecord()
{
    // Constructed on the first call and empty until registerHandlers has been run on it.
    static CObjectClass record;
    return record;
}

CObject* CObject::sharedObject()
{
    return g_sharedObject;
}

void CObject::setSharedObject(CObject* object)
{
    g_sharedObject = object;
}

void CObject::initAsRoot()
{
    parent = nullptr;
    root = this;
    templateObject = nullptr;
    runtimeAttributes = nullptr;
    classRecord = &staticClassRecord();
    commandMap = &classRecord->commands;
    pendingSetters = nullptr;
}

void CObject::setNotifyServer(CNotifyServer* server)
{
    notifyServer = server;
    // Each call with a server consumes a fresh listener id, so calling this again changes the
    // object's identity for queued calls.
    listenerId = server != nullptr ? server->takeListenerId() : -1;
}

int32_t CObject::getNotifyServerId() const
{
    return notifyServer != nullptr ? notifyServer->id() : 0;
}

CErrorTrace* CObject::passUp(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

CErrorTrace* CObject::linkChild(CObject* child, const CString& childTag, const CString& askedName,
                                CObject* fromTemplate)
{
    // Both refusals come before the child is touched, so a refused child has no parent and the
    // caller can still delete it or link it elsewhere.
    if (readOnly) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CObject_addChild_ReadOnly Error adding child to "
                                   "read-only object."));
    }
    if (!CChildName::isValid(askedName)) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CObject_addChild_BadNumber Child name '%1' is refused: after "
                                   "'#' a child name holds a number from 0 to 2147483647 in decimal "
                                   "digits."),
                           askedName);
    }
    child->parent = this;
    child->setNotifyServer(notifyServer);
    child->root = root != nullptr ? root : this;
    child->tag = childTag;
    child->templateObject = fromTemplate;
    child->runtimeAttributes = nullptr;

    CChildName name = CChildName::split(askedName);
    bool newBase = false;
    CNameMap<int32_t>::CNode* counter = nameCounters.findOrInsert(name.base, &newBase);
    if (newBase) {
        counter->value = name.number;
    } else {
        // Null when every earlier child of this base name is gone: the asked number is then
        // granted again, while the counter keeps its value for later clashes.
        const CChildIndex::CNode* taken = childIndex.find(name.base);
        name.number = nextFreeNumber(counter, taken != nullptr ? &taken->value : nullptr, name.number);
    }
    childIndex.findOrInsert(name.base)->value.findOrInsert(name.number)->value = child;

    const CString childName = name.compose();
    // Under a root, whose full name is empty, the child is just "knob#1"; under "a.b" it becomes
    // "a.b.knob#1". The test avoids a leading dot.
    child->fullName = fullName.isEmpty() ? childName : CString(fullName);
    if (!fullName.isEmpty()) {
        child->fullName.appendChar('.');
        child->fullName.append(childName);
    }
    // Stores the composed name with the number actually given, not the asked one; releaseChildName
    // later splits this text to find the child's slot.
    child->attributes[CString("name")].setText(childName);
    child->attributes[CString("full-name")].setText(child->fullName);

    children.append(child);
    CErrorTrace* error = onAddChild(child);
    if (error != nullptr)
        return passUp(error, __LINE__);
    return nullptr;
}

CErrorTrace* CObject::init()
{
    // Template attributes go first, so a run-time attribute of the same name is stored after them
    // and its value stands.
    if (templateObject != nullptr) {
        CErrorTrace* error = loadTemplateBody(true);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    if (runtimeAttributes != nullptr) {
        CErrorTrace* error = applyAttributes(*runtimeAttributes, false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    state = stateInitialised;
    return nullptr;
}

CErrorTrace* CObject::postInit()
{
    if (!readOnly) {
        CErrorTrace* error = runPendingSetters();
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    // Reached only when the setters succeeded; after a failing setter the state stays at its
    // earlier value. The template's children are built after the setters, so they find this object
    // already configured.
    state = statePostInit;
    if (templateObject != nullptr) {
        CErrorTrace* error = loadTemplateBody(false);
        if (error != nullptr)
            return passUp(error, __LINE__);
    }
    return nullptr;
}

CErrorTrace* CObject::initChilds()
{
    // Decided only now because a read-only object refuses children in linkChild and skips its
    // setters in postInit.
    readOnly = sharedObject() == nullptr;
    state = stateReady;
    return nullptr;
}

CErrorTrace* CObject::onAddChild(CObject* child)
{
    return nullptr;
}

void CObject::removeChild(CObject* child)
{
    // The hook runs first, while the child can still be found in children and in the name index.
    onRemoveChild(child);
    const int index = children.indexOf(child);
    if (index >= 0)
        children.removeAt(index);
    releaseChildName(child);
    if (child->content == nullptr)
        return;
    const CString name(child->getAttr(CString("name")));
    CNameMap<CObject*>::CNode* entry = templates.find(name);
    if (entry != nullptr)
        templates.erase(entry);
}

void CObject::onRemoveChild(CObject* child) {}

void CObject::uninit()
{
    // Withdraws every registration from the server (and with it the calls that running deliveries
    // have not made yet), so a destroyed object is never called again. The sender entries stay
    // until the destructor.
    for (CListenedEvents::CIterator it = listenedEvents.begin(); it.node() != nullptr; ++it) {
        if (notifyServer != nullptr) {
            for (CMap<CString, CCommandRecord>::CIterator event = it->value.begin(); event.node() != nullptr; ++event)
                notifyServer->removeListener(this, it->key, event->key);
        }
        // Cleared only after the inner loop, which passes the keys of this map to the server.
        it->value.clear();
    }

    for (CBindingSources::CIterator it = bindingSources.begin(); it.node() != nullptr; ++it) {
        CAttrBindings::CNode* entry = it->key->attrBindings.find(this);
        if (entry != nullptr)
            it->key->attrBindings.erase(entry);
    }
    // The sources no longer know this object; forgetting them too keeps a source destroyed
    // between this uninit and this object's deletion from being reached again.
    bindingSources.clear();
}

void CObject::detach()
{
    if (parent != nullptr)
        parent->removeChild(this);
}

CErrorTrace* CObject::runPendingSetters()
{
    // The queue is taken off the object before any setter runs, so values that a setter queues
    // start a new queue for a later run and do not disturb this walk.
    CAttrValue* value = pendingSetters;
    pendingSetters = nullptr;
    while (value != nullptr) {
        // Read before the queued bit is cleared and the setter runs, so the walk does not depend
        // on what the setter does to this value's link.
        CAttrValue* next = value->nextQueued();
        value->setQueued(false);
        if (value->isSetterResolved() && value->setter() != nullptr) {
            CErrorTrace* error = value->setter()(this, *value);
            if (error != nullptr)
                return passUp(error, __LINE__);
        }
        value = next;
    }
    return nullptr;
}

void CObject::releaseChildName(CObject* child)
{
    const CChildName name = CChildName::split(child->getAttr(CString("name")));
    CChildIndex::CNode* entry = childIndex.find(name.base);
    if (entry != nullptr) {
        CChildNumberMap::CNode* numbered = entry->value.find(name.number);
        // The address is compared because the "name" attribute can be changed: a child linked as
        // knob#1 whose name now reads "knob" would otherwise erase the entry of its sibling number
        // 0.
        if (numbered != nullptr && numbered->value == child) {
            entry->value.erase(numbered);
            if (entry->value.isEmpty())
                childIndex.erase(entry);
            return;
        }
    }
    // The child's "name" attribute no longer names its slot (it was set to something else): find
    // the child by address, so the index never keeps a pointer to a child that is gone and never
    // loses a sibling's entry.
    for (CChildIndex::CIterator base = childIndex.begin(); base.node() != nullptr; ++base) {
        for (CChildNumberMap::CIterator it = base->value.begin(); it.node() != nullptr; ++it) {
            if (it->value != child)
                continue;
            base->value.erase(it.node());
            if (base->value.isEmpty())
                childIndex.erase(base.node());
            // Leaves at once, since the erased nodes are the ones both iterators stand on; a child
            // has one slot, so there is nothing more to find.
            return;
        }
    }
}

void CObject::destroyTree(CObject* object)
{
    object->uninit();
    const int count = object->children.count();
    // Each child's detach removes it from object->children, so the walk needs a copy that does not
    // shrink under it.
    CPtrArray copy;
    copy.reserveExact(count);
    for (int i = 0; i < count; ++i)
        copy.append(object->children.get(i));
    for (int i = count - 1; i >= 0; --i)
        destroyTree(copy.getAs<CObject>(i));
    object->detach();
    // Deleted after all its children, so a root's notify server is still alive while their uninit
    // withdraws registrations from it.
    delete object;
}

const CString& CObject::getAttr(const CString& name) const
{
    const CAttrValue* value = attributes.findValue(name);
    // The result refers to the stored value or to the shared empty string, so copy it before
    // changing the attribute or deleting the object.
    return value != nullptr ? value->toString() : g_emptyString;
}

bool CObject::getAttrBool(const CString& name) const
{
    const CAttrValue* value = attributes.findValue(name);
    return value != nullptr ? value->getBool(false) : false;
}

int32_t CObject::getAttrInt(const CString& name) const
{
    const CAttrValue* value = attributes.findValue(name);
    // A missing attribute and a stored 0 look the same to the caller; the read never inserts an
    // entry.
    return value != nullptr ? value->getInt(0) : 0;
}

double CObject::getAttrDouble(const CString& name) const
{
    const CAttrValue* value = attributes.findValue(name);
    return value != nullptr ? value->getDouble(0.0) : 0.0;
}

} // namespace qor
