/*
 * Turns requests for a group into one agreed index and publishes it. The attribute, the update
 * command and a change of the mirrored parameter all end in setGroupIndex, which remembers the
 * request, checks it against the optional list, stores the result, writes it to the parameter and
 * then notifies followers. init binds the links and registers the parameter name that these later
 * steps rely on.
 */
#include "CParamGroupSelector.h"

#include "CUIParam.h"
#include "CValueList.h"

#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Parameters/CParamGroupSelector";
} // namespace

CObject* CParamGroupSelector::create(CObjectClass* record)
{
    auto* object = new CParamGroupSelector();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CParamGroupSelector::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("group-index", QOR_ATTR_SETTER(CParamGroupSelector, attrGroupIndex, kSourcePath));
    record->registerCommand("update-group-count",
                            QOR_COMMAND_HANDLER(CParamGroupSelector, onUpdateGroupCount, kSourcePath));
}

CErrorTrace* CParamGroupSelector::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    disableOnMissing = false;
    groupParamId = registerUIParamName(CString(".ui-param-group"));
    groupIndex = 0;
    requestedGroupIndex = 0;
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    interfaceClient.listen(CString("update-group-count"), CString("update-group-count"));
    interfaceClient.resolve();
    activeGroupsList.setup(this, CString("active-groups-list"), true, CString("update-group-count"));
    activeGroupsList.listen(CString("values-changed"), CString("update-group-count"));
    activeGroupsList.resolve();
    return nullptr;
}

CErrorTrace* CParamGroupSelector::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Tried again after init, since the list may have come into being with the children; a late
    // list can then bound the index before followers hear that the selector is ready.
    activeGroupsList.resolve();
    if (CErrorTrace* chain = notify(CString("group-selector-ready"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
    return setGroupIndex(value.getInt(0));
}

CErrorTrace* CParamGroupSelector::onUpdateGroupCount()
{
    return setGroupIndex(requestedGroupIndex);
}

int32_t CParamGroupSelector::entryGroup(const CString& entry)
{
    // "Lead;3" gives 2. Unlike in CParamGroupController::destinationGroup, text without a ";"
    // names no group, and "Lead;0" gives -1.
    const int at = entry.findLast(CString(";"), -1);
    if (at < 0)
        return -1;
    bool ok = false;
    const int number = entry.mid(at + 1, -1).toInt(0, &ok);
    return ok && number > 0 ? number - 1 : -1;
}

CErrorTrace* CParamGroupSelector::setGroupIndex(int32_t index)
{
    // Kept unbounded, so a fallback is not final: with groups 0 and 2 listed, a request for 4
    // selects 0, and once an entry for group 4 appears the update command selects 4.
    requestedGroupIndex = index;
    // A link without an owner is not resolved; the index is then taken as asked.
    CValueList* list = activeGroupsList.owner() != nullptr ? activeGroupsList.resolve() : nullptr;
    // The list's own change may have applied the request already; go on with what is current.
    if (list != nullptr && index >= 0) {
        int32_t fallback = -1;
        bool found = false;
        for (int i = 0; i < list->values.count() && !found; ++i) {
            // Entries that name no group are passed over. For "All", "A;3", "B;5" and a request of
            // 1, nothing matches and fallback stays at 2, from the first usable entry.
            const int32_t entry = entryGroup(list->values[i]);
            if (entry >= 0 && fallback < 0)
                fallback = entry;
            found = entry == index;
        }
        if (!found)
            index = fallback >= 0 ? fallback : 0;
    }
    if (index == groupIndex)
        return nullptr;
    // Stored before the parameter and the followers are told, so a nested call that brings back
    // the same index stops at the comparison above.
    groupIndex = index;
    if (namedMode && active) {
        if (CUIParam* param = namedParam(groupParamId)) {
            CParamValueRecord record;
            record.v[0] = index;
            param->setStoredValues(0, record, -1);
        }
    }
    // Sent even when the parameter was not written, so followers do not depend on the mirror.
    CAttrMap args;
    args[CString("index")].setInt(groupIndex);
    if (CErrorTrace* chain = notifyWithArgs(CString("group-change"), args, false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CParamGroupSelector::onNamedUIParamChange(const CNamedChange&)
{
    CUIParam* param = namedParam(groupParamId);
    if (param == nullptr)
        return nullptr;
    const CParamValueRecord record = param->getStoredValues(0, -1);
    if (CErrorTrace* chain = setGroupIndex(roundHalfAwayToInt32(record.v[0])))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
