/*
 * Turns changes of a value source into calls on the parent control's update handler. init()
 * resolves the source once and registers with the handler; initChilds() then subscribes to the
 * bridge and requests the first full update. After that, the bridge's and the group selector's
 * notifications arrive through the registered commands, which refresh the activity first and then
 * pass a range of elements to notice(). That method either delivers at once or collects element
 * keys until flushElementUpdates() replays them. Errors travel back as a chain that each level
 * extends, except in updateActivity(), which logs them.
 */
#include "CUIParam.h"

#include "CParamGroupSelector.h"
#include "CUIParamUpdateHandler.h"

#include "Core/CAttrMap.h"
#include "Core/CLogListener.h"
#include "Core/CSharedAttribute.h"

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Parameters/CUIParam";
} // namespace

CObject* CUIParam::create(CObjectClass* record)
{
    auto* object = new CUIParam();
    object->classRecord = record;
    // Points into the class record instead of copying the commands, so the record must outlive the
    // object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CUIParam::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    // Only these three attributes get a setter here; init() reads "group-selector",
    // "shared-attribute" and the two flags once.
    record->registerAttribute("bridge", QOR_ATTR_SETTER(CUIParam, attrBridge, kSourcePath));
    record->registerAttribute("element", QOR_ATTR_SETTER(CUIParam, attrElement, kSourcePath));
    record->registerAttribute("shared-attribute-value",
                              QOR_ATTR_SETTER(CUIParam, attrSharedAttributeValue, kSourcePath));
    record->registerCommandWithArgs("group-change", QOR_COMMAND_ARGS_HANDLER(CUIParam, onGroupChange, kSourcePath));
    record->registerCommandWithArgs("param-change", QOR_COMMAND_ARGS_HANDLER(CUIParam, onParamChange, kSourcePath));
}

CErrorTrace* CUIParam::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isUpdateOnAnyGroup = getAttrBool(CString("is-update-on-any-group"));
    isSimpleAttr = getAttrBool(CString("is-simple-attr"));
    // The handler is a side interface of the parent, not a base of CObject, hence the dynamic
    // cast. Later steps of init() and initChilds() use updateHandler without a null check and rely
    // on the failure below.
    updateHandler = dynamic_cast<CUIParamUpdateHandler*>(parent);
    if (updateHandler == nullptr)
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CUIParam_init_InvalidParent Parent object does not support ui-param."));
    const CString sharedPath(getAttr(CString("shared-attribute")));
    if (!sharedPath.isEmpty()) {
        sharedAttribute = dynamic_cast<CSharedAttribute*>(findObjectByPath(sharedPath));
        if (sharedAttribute == nullptr)
            return appendError(
                nullptr, QOR_HERE, fullName,
                CString("@qorstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'."),
                sharedPath);
        active = true;
    } else if (sharedAttribute != nullptr) {
        // A shared attribute assigned before init() is kept when no path is given, and the bridge
        // lookup is skipped for it as well.
        active = true;
    } else {
        if (CErrorTrace* chain = findObjectByAttr(bridge, CString("bridge"), false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        element = getAttrInt(CString("element"));
        active = bridge != nullptr;
        if (CErrorTrace* chain = findObjectByAttr(groupSelector, CString("group-selector"), false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (groupSelector != nullptr) {
            // The group is a copy of the selector's index; the subscription on the next line keeps
            // it current through onGroupChange().
            group = groupSelector->groupIndex;
            listenObject(groupSelector->fullName, CString("group-change"), CString("group-change"));
        } else {
            group = 0;
        }
    }
    // Registration comes before the first activity announcement, so the handler knows the
    // parameter when it is activated or deactivated. For a bridged parameter, active is still
    // provisional during this call: it only tells that a bridge was found.
    if (CErrorTrace* chain = updateHandler->registerUIParam(this))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (bridge != nullptr) {
        active = bridge->isActive();
        if (bridge->isUngrouped())
            isUpdateOnAnyGroup = true;
        if (CErrorTrace* chain = announceActivity(__LINE__))
            return chain;
    } else if (sharedAttribute != nullptr) {
        if (CErrorTrace* chain = updateHandler->activateUIParam(this))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

// Announces unconditionally, even if the activity is unchanged, and returns the handler's error to
// the caller, unlike updateActivity(). The line argument makes the trace show the calling place.
CErrorTrace* CUIParam::announceActivity(int line)
{
    CErrorTrace* chain = active ? updateHandler->activateUIParam(this) : updateHandler->deactivateUIParam(this);
    if (chain != nullptr)
        return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIParam::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    bindBridge();
    // The range (0, 0) stands for a full update, not for an empty one. This call bypasses
    // notice(), so it is delivered even while notices are being deferred; attrBridge() and
    // attrElement() do the same.
    if (CErrorTrace* chain = updateHandler->handleUIParam(this, 0, 0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = notify(CString("ui-param-ready"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CUIParam::bindBridge()
{
    if (bridge != nullptr)
        listenObject(bridge->fullName, CString("param-change"), CString("param-change"));
}

// The subscription is found by the bridge's full name, so this must run while bridge still points
// to the old object.
void CUIParam::unbindBridge()
{
    if (bridge != nullptr)
        unlistenObject(bridge->fullName, CString("param-change"));
}

bool CUIParam::updateActivity()
{
    bool now = false;
    if (sharedAttribute != nullptr || isSimpleAttr)
        now = true;
    else if (bridge != nullptr && element >= 0)
        now = bridge->isActive();
    if (now == active)
        return active;
    // Stored before the handler is called, so a handler that calls back into updateActivity()
    // finds the new state and causes no second announcement.
    active = now;
    if (updateHandler != nullptr) {
        CErrorTrace* chain = active ? updateHandler->activateUIParam(this) : updateHandler->deactivateUIParam(this);
        if (chain != nullptr) {
            // The caller gets only the activity, so the chain ends here and has to be deleted
            // after logging.
            logErrors(chain);
            delete chain;
        }
    }
    return active;
}

CErrorTrace* CUIParam::notice(int32_t first, int32_t count, int line)
{
    if (deferringNotices) {
        // A full update is stored as the key -1, while (3, 2) stores the keys 3 and 4. The map
        // serves as a set: an element changed twice is delivered once.
        if (first < 0 || (first == 0 && count == 0)) {
            deferredNotices.findOrInsert(-1)->value = 1;
            return nullptr;
        }
        for (int32_t i = 0; i < count; ++i)
            deferredNotices.findOrInsert(first + i)->value = 1;
        return nullptr;
    }
    if (updateHandler == nullptr)
        return nullptr;
    if (CErrorTrace* chain = updateHandler->handleUIParam(this, first, count))
        return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIParam::attrBridge(CAttrValue& value)
{
    // Before the object is ready the value is not acted on, because init() looks up the bridge
    // itself.
    if (state < stateReady)
        return nullptr;
    unbindBridge();
    const CString path(value.toString());
    if (path.isEmpty()) {
        bridge = nullptr;
    } else {
        // The lookup works on a copy, so a failure drops the current bridge only if it leaves
        // found null.
        CParamBridge* found = bridge;
        if (CErrorTrace* chain = findObjectChecked(found, path)) {
            if (found == nullptr)
                bridge = nullptr;
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        bridge = found;
    }
    active = bridge != nullptr && bridge->isActive();
    if (CErrorTrace* chain = announceActivity(__LINE__))
        return chain;
    if (CErrorTrace* chain = updateHandler->handleUIParam(this, 0, 0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    bindBridge();
    return nullptr;
}

CErrorTrace* CUIParam::attrElement(CAttrValue& value)
{
    const int32_t offset = value.getInt(0);
    if (offset == element)
        return nullptr;
    element = offset;
    // Without a handler, as before init(), the offset is only stored.
    if (updateHandler == nullptr)
        return nullptr;
    if (CErrorTrace* chain = updateHandler->handleUIParam(this, 0, 0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIParam::attrSharedAttributeValue(CAttrValue& value)
{
    simpleValueText = value.toString();
    return notice(0, 0, __LINE__);
}

CErrorTrace* CUIParam::onGroupChange(CAttrMap& args)
{
    const int32_t index = args[CString("index")].toString().toInt(-1);
    if (index == group)
        return nullptr;
    group = index;
    updateActivity();
    return notice(0, 0, __LINE__);
}

CErrorTrace* CUIParam::onParamChange(CAttrMap& args)
{
    const int32_t changed = args[CString("group")].getInt(0);
    // With group 2 current, a change of group 3 is dropped unless isUpdateOnAnyGroup is set; a
    // change reported for 9999 passes for every group.
    if (changed != group && !isUpdateOnAnyGroup && changed != 9999)
        return nullptr;
    updateActivity();
    const bool replacing = args[CString("is-replacing")].getBool(false);
    const int32_t offset = args[CString("element-offset")].getInt(0);
    const int32_t count = replacing ? 0 : args[CString("element-count")].getInt(0);
    // Collected here and not through notice(), which would store no key for a replacing change at
    // offset 4: its count is 0, but its first element is not.
    if (deferringNotices) {
        for (int32_t i = 0; i < count; ++i)
            deferredNotices.findOrInsert(offset + i)->value = 1;
        // A replacing change may have shortened the group: only a full update covers it.
        if (replacing)
            deferredNotices.findOrInsert(-1)->value = 1;
        return nullptr;
    }
    return notice(offset, count, __LINE__);
}

CErrorTrace* CUIParam::flushElementUpdates()
{
    if (!deferringNotices)
        return nullptr;
    // Cleared first, since notice() would otherwise collect the notices again instead of
    // delivering them.
    deferringNotices = false;
    // A pending full update covers all single elements, so their keys are discarded with it.
    if (deferredNotices.find(-1) != nullptr) {
        if (CErrorTrace* chain = notice(0, 0, __LINE__))
            return chain;
        deferredNotices.clear();
        return nullptr;
    }
    int32_t first = -1;
    int32_t count = 0;
    for (auto& node : deferredNotices) {
        // A key extends the run only if it directly follows it. Keys 2, 3, 4, 7 visited in that
        // order give (2, 3) and then (7, 1). The start values make key 0 open a new run, since 0
        // differs from -1 + 0.
        if (node.key != first + count) {
            if (count > 0) {
                if (CErrorTrace* chain = notice(first, count, __LINE__))
                    return chain;
            }
            first = node.key;
            count = 0;
        }
        ++count;
    }
    // The loop delivers a run only when a later key breaks it, so the last one is still open here;
    // with nothing collected, count is 0 and no notice is sent.
    if (first >= 0 && count > 0) {
        if (CErrorTrace* chain = notice(first, count, __LINE__))
            return chain;
    }
    deferredNotices.clear();
    return nullptr;
}

} // namespace qor
