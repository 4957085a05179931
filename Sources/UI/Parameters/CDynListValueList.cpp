/*
 * Presents a value list as a dynamic list and binds views to either kind. collectItems resolves
 * the value list at each call, splits its texts with splitValue and records the numbers as item
 * states; onValuesChanged drops those states and tells the listeners. findValueList decides by the
 * type of the object found whether an adapter child has to stand between the view and the list.
 */
#include "CDynListValueList.h"

#include "CValueList.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Parameters/CDynListValueList";
const char kAdapterName[] = "dynlist-value-list";

CErrorTrace* passUpList(CErrorTrace* chain, int line, const CObject* object)
{
    return appendError(chain, CString(kSourcePath), line, object->fullName, g_emptyString);
}

} // namespace

CObject* CDynListValueList::create(CObjectClass* record)
{
    auto* object = new CDynListValueList();
    object->classRecord = record;
    // Points into the class record, so the record must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CDynListValueList::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("values-changed", QOR_COMMAND_HANDLER(CDynListValueList, onValuesChanged, kSourcePath));
}

CErrorTrace* CDynListValueList::init()
{
    if (CErrorTrace* chain = CObject::init())
        return passUpList(chain, __LINE__, this);
    // The same command serves a change of target and, through listen below, a change of the list's
    // values; both make the collected states stale.
    valueList.setup(this, CString("value-list"), true, CString("values-changed"));
    valueList.setReportMissing(true);
    valueList.listen(CString("values-changed"), CString("values-changed"));
    valueList.resolve();
    return nullptr;
}

CErrorTrace* CDynListValueList::onValuesChanged()
{
    if (CErrorTrace* chain = notifyListUpdated())
        return passUpList(chain, __LINE__, this);
    return nullptr;
}

void CDynListValueList::splitValue(const CString& value, const CString& separator, int32_t fallback, CString& label,
                                   int32_t& number)
{
    number = fallback;
    // An empty separator means no splitting. Searching for the last occurrence keeps earlier ones
    // in the label: "A:B:7" with ":" gives "A:B" and 7, while "A:x" gives "A" and the fallback.
    const int at = separator.isEmpty() ? -1 : value.findLast(separator, -1);
    if (at < 0) {
        label = value;
        return;
    }
    label = value.mid(0, at);
    bool ok = false;
    const int read = value.mid(at + 1, -1).toInt(0, &ok);
    if (ok)
        number = read;
}

void CDynListValueList::collectItems(int32_t listId, CStringArray& out)
{
    CValueList* list = valueList.resolve();
    // Without a value list nothing is appended and the list counts as empty.
    if (list == nullptr)
        return;
    const CStringArray& values = list->fullValues;
    for (int i = 0; i < values.count(); ++i) {
        CString label;
        int32_t number = i;
        splitValue(values[i], list->separator, i, label, number);
        // The record is keyed by position but holds the parsed number: for "Off:0" and "On:5",
        // item 1 carries 5, so findItemByValue(5) returns 1.
        recordItem(listId, i).value = number;
        out.add(label);
    }
}

CErrorTrace* CDynListValueList::findValueList(CObject* owner, CTargetListened<CDynListObject>& target,
                                              const CString& attrName, const CString& command, bool report)
{
    const CString path(owner->getAttr(attrName));
    CObject* found = path.isEmpty() ? nullptr : owner->findObjectByPath(path);
    if (auto* values = dynamic_cast<CValueList*>(found)) {
        CAttrMap args;
        args.findOrInsert(CString("value-list"))->value.setText(values->fullName);
        // Applied after the template's attributes and read only by the adapter's init.
        CObject* adapter = nullptr;
        CErrorTrace* failure = owner->createChild(adapter, owner->getAttr(CString("dynlist-value-list-tag")),
                                                  CString(kAdapterName), true, &args, nullptr);
        // The adapter must not keep a pointer to args, which dies with this block; it is reset
        // before the failure check so that a child left by a failed creation is covered too.
        if (adapter != nullptr)
            adapter->runtimeAttributes = nullptr;
        if (failure != nullptr)
            return passUpList(failure, __LINE__, owner);
        // Bound by the adapter's path, whereas the other branch passes the attribute's name and
        // lets the target read the path from it.
        target.setup(owner, adapter->fullName, false, command, owner);
    } else {
        target.setup(owner, attrName, true, command, owner);
    }
    target.setReportMissing(report);
    // With report off an empty target is accepted, and the listening below is still set up.
    if (target.resolve() == nullptr && report)
        return appendError(nullptr, CString(kSourcePath), __LINE__, owner->fullName,
                           CString("@qorstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid "
                                   "dynamic/value list '%2' (in '%3')."),
                           attrName, path, owner->fullName);
    if (!command.isEmpty()) {
        target.listen(CString("dynamic-list-updated"), command);
        target.resolve();
    }
    return nullptr;
}

} // namespace qor
