/*
 * Keeps a row of child views in step with a title list, a value list and the UI parameters. A
 * wanted count from initChilds, the count parameter or a title list update ends in
 * changeObjectCount, which grows or shrinks the row. Values pass through valueIndexOf into each
 * object's attributes, first while the object is made and later in updateObjectValues. User
 * choices run the other way: onPopupResult and onToggleDefaultValue write the values parameter,
 * and its change notice, taken by onUIParamChange, refreshes the objects. init must come before
 * initChilds because growing needs the object tag, and updateObjectValues does nothing until
 * isLoaded is set.
 */
#include "CControlArray.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CDynListValueList.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CStringArray.h"

#include <cmath>
#include <cstdint>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CControlArray";
// Doubles as a marker: updateObjectValues compares the finished title with it to choose the error
// state, so an item whose title comes out as "?" counts as unknown too.
const char kUnknownTitle[] = "?";
const char kErrorState[] = "error";
// Used as an absolute difference, not a relative one. Doubles from 2 upwards lie further apart
// than this, so there only identical values count as equal.
constexpr double kEpsilon = 2.220446049250313e-16;

// Extends a callee's chain with this class's location and the array's full name. The message stays
// empty: the entry tells where the error passed, not what it was.
CErrorTrace* passUpArray(CErrorTrace* chain, int line, const CObject* array)
{
    return appendError(chain, CString(kSourcePath), line, array->fullName, g_emptyString);
}

// Starts a new chain, hence the null first argument; use passUpArray when a callee has already
// returned one.
CErrorTrace* failArray(int line, const CObject* array, const char* message)
{
    return appendError(nullptr, CString(kSourcePath), line, array->fullName, CString(message));
}

// Sets v[0] alone and leaves the other entries as the record's constructor made them. This class
// also reads only v[0] back.
CParamValueRecord singleValue(double value)
{
    CParamValueRecord record;
    record.v[0] = value;
    return record;
}

} // namespace

// The object keeps pointers into the class record, so the record has to outlive it. Attributes and
// the object tag are not read until init.
CObject* CControlArray::create(CObjectClass* record)
{
    auto* object = new CControlArray();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CControlArray::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("element", QOR_ATTR_SETTER(CControlArray, attrElement, kSourcePath));
    record->registerAttribute("selected-object", QOR_ATTR_SETTER(CControlArray, attrSelectedObject, kSourcePath));
    // This name and the next are what initChilds and resolveObjectValueList hand to the list
    // targets, so a renamed command has to be changed there as well.
    record->registerCommand("object-title-list-update",
                            QOR_COMMAND_HANDLER(CControlArray, onObjectTitleListUpdate, kSourcePath));
    record->registerCommand("object-value-list-update",
                            QOR_COMMAND_HANDLER(CControlArray, onObjectValueListUpdate, kSourcePath));
    record->registerCommandWithArgs("set-object-value-by-string",
                                    QOR_COMMAND_ARGS_HANDLER(CControlArray, onSetObjectValueByString, kSourcePath));
    record->registerCommandWithArgs("toggle-default-value",
                                    QOR_COMMAND_ARGS_HANDLER(CControlArray, onToggleDefaultValue, kSourcePath));
}

int32_t CControlArray::roundToInt(double value)
{
    const double r = value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
    // The negated comparison also catches NaN, for which every ordered comparison is false; it
    // becomes INT32_MIN instead of reaching the cast, which is undefined for it.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

// --- life cycle -----------------------------------------------------------------------------------

CErrorTrace* CControlArray::init()
{
    if (CErrorTrace* chain = CView::init())
        return passUpArray(chain, __LINE__, this);
    interfaceClient.setup(this, CString("interface-client"), true);
    // Combined popup changes are committed through this group, so it is bound as soon as the
    // client resolves. A client that does not resolve is no error here.
    if (CAudioInterfaceClient* client = interfaceClient.resolve())
        changeGroup.setClient(client);
    // The flags are copied once. The handlers test the fields, so setting one of these attributes
    // after init does not change how the array behaves.
    isAttrMode = getAttrBool(CString("is-attr-mode"));
    isDisableValuesUpdate = getAttrBool(CString("is-disable-values-update"));
    isIgnoreInactiveValues = getAttrBool(CString("is-ignore-inactive-values"));
    isUniqueValuesOnly = getAttrBool(CString("is-unique-values-only"));
    valueSeparatorChar = getAttr(CString("value-separator-char"));
    objectTag = getAttr(CString("object-tag"));
    // growObjects makes each object from this tag; an empty one stops init instead of surfacing at
    // the first object.
    if (objectTag.isEmpty())
        return failArray(__LINE__, this, "@qorstr_CControlArray_init_NoObjectTag Object tag not defined.");
    return nullptr;
}

CErrorTrace* CControlArray::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpArray(chain, __LINE__, this);
    objectTitleList.setup(this, CString("object-title-list"), true);
    objectTitleList.listen(CString("values-changed"), CString("object-title-list-update"));
    // A resolved title list wins over both other sources, even when it is empty and so gives no
    // objects.
    if (CValueList* titles = objectTitleList.resolve()) {
        if (CErrorTrace* chain = changeObjectCount(titles->values.count()))
            return passUpArray(chain, __LINE__, this);
    } else if (uiParamCount == nullptr) {
        // Reached only without a count parameter. If there is one, nothing is made here, and the
        // objects come when onUIParamChange delivers its value.
        const int32_t count = getAttrInt(CString("object-count"));
        if (count != -1) {
            if (CErrorTrace* chain = changeObjectCount(count))
                return passUpArray(chain, __LINE__, this);
        }
    }
    // Set before the notification, so that a listener which triggers updateObjectValues gets a
    // real refresh. The objects made above did not need it, since growObjects fills in their
    // values itself.
    isLoaded = true;
    if (CErrorTrace* chain = notify(CString("control-array-ready"), false))
        return passUpArray(chain, __LINE__, this);
    return nullptr;
}

void CControlArray::uninit()
{
    changeGroup.release();
    CView::uninit();
}

// --- objects --------------------------------------------------------------------------------------

CErrorTrace* CControlArray::resolveObjectValueList()
{
    // A target that already resolves is kept, which makes repeated calls cheap. Success does not
    // promise a list: callers resolve again and handle null.
    if (objectValueList.resolve() != nullptr)
        return nullptr;
    if (CErrorTrace* chain = CDynListValueList::findValueList(this, objectValueList, CString("object-value-list"),
                                                              CString("object-value-list-update"), false))
        return passUpArray(chain, __LINE__, this);
    return nullptr;
}

// Turns an element's stored value into a position in the value list. With a minimum of 5 and a
// stored 7 the difference is 2; if the item with source index 2 stands first in the list, the
// result is 0. Without a list the difference itself, 2, is returned.
int32_t CControlArray::valueIndexOf(int32_t index)
{
    // In this mode the index is ignored, so all objects show the array's one "object-value".
    if (isAttrMode)
        return getAttrInt(CString("object-value"));
    if (uiParamValues == nullptr)
        return -1;
    const int32_t d =
        roundToInt(uiParamValues->getStoredValues(index, -1).v[0]) - roundToInt(uiParamValues->getMinValue(0));
    CDynListObject* list = objectValueList.resolve();
    return list != nullptr ? list->findItemIndex(0, d) : d;
}

// Falls back to the object itself when the path is empty, finds nothing or finds something that is
// not a view, so callers can use the result without a null test.
CView* CControlArray::stateViewOf(CView* objectView) const
{
    const CString& path = objectView->getAttr(CString("object-state-path"));
    auto* found = path.isEmpty() ? nullptr : dynamic_cast<CView*>(objectView->findObjectByPath(path));
    return found != nullptr ? found : objectView;
}

CErrorTrace* CControlArray::changeObjectCount(int32_t count)
{
    // Clamped before the comparison below, so that a request for 2000 with 1024 objects present is
    // seen as no change.
    if (count < 0)
        count = 0;
    if (count > kMaxObjects)
        count = kMaxObjects;
    const int32_t n = objects.count();
    if (count == n)
        return nullptr;
    CErrorTrace* chain = count > n ? growObjects(count) : shrinkObjects(count);
    // Queued even if chain holds an error, because a failed growth may already have added views.
    // The flag is raised first so that the queued update finds it set.
    if (area != nullptr && area->graph != nullptr) {
        area->isForceNotify = true;
        area->graph->queueClipUpdate(area);
    }
    return chain;
}

CErrorTrace* CControlArray::growObjects(int32_t count)
{
    CValueList* titles = objectTitleList.resolve();
    if (CErrorTrace* chain = resolveObjectValueList())
        return passUpArray(chain, __LINE__, this);
    CStringArray valueTitles;
    CDynListObject* list = objectValueList.resolve();
    // Without a list valueTitles stays empty, so no object finds a title below and each starts in
    // the error state.
    if (list != nullptr)
        list->getItems(0, valueTitles, true);

    // Each object is listed as soon as it exists, so a failure leaves exactly the objects made.
    for (int32_t i = objects.count(); i < count; ++i) {
        CAttrMap args;
        args[CString("object-index")].setInt(i);
        args[CString("object-index-incr")].setInt(i + 1);
        if (titles != nullptr && i < titles->values.count())
            args[CString("object-title")].setFromText(titles->values[i]);
        else
            args[CString("object-title")].setText(CString(kUnknownTitle));
        // Computed per object because each stands for its own element; -1 fails the range test
        // below and yields the unknown title.
        const int32_t v = valueIndexOf(i);
        args[CString("object-value")].setInt(v);
        const bool hasTitle = v >= 0 && v < valueTitles.count();
        args[CString("object-value-title")].setText(hasTitle ? valueTitles[v] : CString(kUnknownTitle));
        if (list != nullptr)
            args[CString("object-value-list")].setText(list->fullName);

        CString name("object");
        name.append(CString::fromInt(i));
        // The record is applied after the template's own attributes (its neutral defaults) and
        // read only by the object's init: it is not left referenced.
        CObject* made = nullptr;
        // args lives on this iteration's stack, and made can be set even when an error is
        // returned. The pointer to the record is therefore cleared before the error is looked at.
        CErrorTrace* failure = createChild(made, objectTag, name, true, &args, nullptr);
        if (made != nullptr)
            made->runtimeAttributes = nullptr;
        if (failure != nullptr)
            return passUpArray(failure, __LINE__, this);
        auto* view = dynamic_cast<CView*>(made);
        if (view == nullptr)
            return failArray(__LINE__, this, "@qorstr_CControlArray_changeObjectCount_NotView Object is not a view.");
        // Listed before the state is set: should setStates fail, the view already exists and must
        // stay reachable for a later shrink.
        objects.append(view);
        if (!hasTitle) {
            if (CErrorTrace* chain = stateViewOf(view)->setStates(CString(kErrorState), true))
                return passUpArray(chain, __LINE__, this);
        }
    }
    return nullptr;
}

CErrorTrace* CControlArray::shrinkObjects(int32_t count)
{
    // Everything is hidden before anything is released: when hiding fails, every listed object
    // still exists.
    for (int32_t i = count; i < objects.count(); ++i) {
        if (CErrorTrace* chain = object(i)->setAttrInt(CString("is-hidden"), 1, true))
            return passUpArray(chain, __LINE__, this);
    }
    // Release runs while the pointers are still listed, and the list is cut only afterwards.
    // Cutting first would lose the views to be released.
    for (int32_t i = count; i < objects.count(); ++i)
        object(i)->releaseBridgedChild();
    objects.setCount(count);
    return nullptr;
}

CErrorTrace* CControlArray::updateObjectValues()
{
    // Parameter and list notices can arrive while the children are still being set up; they are
    // dropped, as growObjects reads the current values anyway.
    if (!isLoaded)
        return nullptr;
    if (CErrorTrace* chain = resolveObjectValueList())
        return passUpArray(chain, __LINE__, this);
    if (isIgnoreInactiveValues && (uiParamValues == nullptr || !uiParamValues->updateActivity()))
        return nullptr;
    for (int32_t i = 0; i < objects.count(); ++i) {
        CView* view = object(i);
        const int32_t v = valueIndexOf(i);
        if (CErrorTrace* chain = view->setAttrInt(CString("object-value"), v, true))
            return passUpArray(chain, __LINE__, this);
        CString title(kUnknownTitle);
        if (CDynListObject* list = objectValueList.resolve()) {
            CStringArray items;
            list->getItems(0, items, true);
            // An index outside the list keeps the unknown title, which leads to the error state
            // further down.
            if (v >= 0 && v < items.count())
                title = markNotAvailable(items[v], true);
            // Cuts at the last separator, not the first: with "/" the item "A/B/C" is shown as
            // "A/B". An empty separator or a title without one leaves the text whole.
            const int at = valueSeparatorChar.isEmpty() ? -1 : title.findLast(valueSeparatorChar, -1);
            if (at >= 0)
                title = title.mid(0, at);
        }
        CView* stateView = stateViewOf(view);
        // The state is also taken away again, so an object recovers once its value matches an
        // item.
        CErrorTrace* chain = title == kUnknownTitle ? stateView->setStates(CString(kErrorState), false)
                                                    : stateView->unsetStates(CString(kErrorState), false);
        if (chain != nullptr)
            return passUpArray(chain, __LINE__, this);
        if (CErrorTrace* chain = view->setAttributeText(CString("object-value-title"), title, true))
            return passUpArray(chain, __LINE__, this);
    }
    return nullptr;
}

// --- attributes and commands ----------------------------------------------------------------------

CErrorTrace* CControlArray::attrElement(CAttrValue& value)
{
    element = value.getInt(0);
    return nullptr;
}

CErrorTrace* CControlArray::attrSelectedObject(CAttrValue& value)
{
    // Once a selection parameter is registered it alone decides the selection, through
    // onUIParamChange, and the attribute is ignored.
    if (uiParamSelectedObject == nullptr)
        selectedObject = value.getInt(0);
    return nullptr;
}

// Starts from the attribute and lets the parameters only add to it: a false attribute can still
// end in a disabled array, while a true one skips the activity checks altogether.
CErrorTrace* CControlArray::updateDisabled(bool disabledAttr)
{
    bool disabled = disabledAttr;
    for (CUIParam* param : {uiParamCount, uiParamSelectedObject, uiParamValues}) {
        if (disabled)
            break;
        if (param != nullptr && !param->updateActivity())
            disabled = true;
    }
    return setDisabled(disabled);
}

CErrorTrace* CControlArray::attrIsDisabled(CAttrValue& value)
{
    if (CErrorTrace* chain = updateDisabled(value.getBool(false)))
        return passUpArray(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CControlArray::onObjectTitleListUpdate()
{
    CValueList* titles = objectTitleList.resolve();
    if (titles == nullptr)
        return nullptr;
    const int32_t n = titles->values.count();
    // The count is settled first so that new objects exist before the titles are written. The loop
    // then rewrites all titles, because old objects may have moved to other texts even if the
    // count stayed the same.
    if (CErrorTrace* chain = changeObjectCount(n))
        return passUpArray(chain, __LINE__, this);
    for (int32_t i = 0; i < objects.count(); ++i) {
        const CString title(i < n ? titles->values[i] : CString(kUnknownTitle));
        if (CErrorTrace* chain = object(i)->setAttributeText(CString("object-title"), title, true))
            return passUpArray(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CControlArray::onObjectValueListUpdate()
{
    if (isAttrMode) {
        if (CErrorTrace* chain = updateObjectValues())
            return passUpArray(chain, __LINE__, this);
        return nullptr;
    }
    if (uiParamValues == nullptr)
        return nullptr;
    // Sent through the virtual parameter handler rather than straight to updateObjectValues, so
    // that an override of it sees list changes too. The range arguments are not used.
    if (CErrorTrace* chain = onUIParamChange(uiParamValues, 0, 0))
        return passUpArray(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CControlArray::onSetObjectValueByString(CAttrMap& args)
{
    const CString text(args[CString("string")].toString());
    if (CErrorTrace* chain = resolveObjectValueList())
        return passUpArray(chain, __LINE__, this);
    CDynListObject* list = objectValueList.resolve();
    if (list == nullptr)
        return nullptr;
    CStringArray items;
    list->getItems(0, items, false);
    for (int32_t i = 0; i < items.count(); ++i) {
        if (items[i] != text)
            continue;
        // Stores the item's position. valueIndexOf reads this attribute only in attribute mode, so
        // outside it the refresh below still shows the parameter's values.
        if (CErrorTrace* chain = setAttrInt(CString("object-value"), i, true))
            return passUpArray(chain, __LINE__, this);
        break;
    }
    // Runs even when no item matched, in which case "object-value" is unchanged.
    if (CErrorTrace* chain = updateObjectValues())
        return passUpArray(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CControlArray::onToggleDefaultValue(CAttrMap& args)
{
    const int32_t k = args[CString("object-index")].getInt(0);
    if (uiParamValues == nullptr || k < 0 || k >= uiParamValues->getElementCount(-1))
        return nullptr;
    const double current = uiParamValues->getStoredValues(k, -1).v[0];
    CMap<int32_t, double>& saved = savedValues.findOrInsert(element)->value;
    // Fills the gaps with defaults so that the keys run from 0 to k: a first toggle of object 2
    // creates entries 0, 1 and 2. The loop relies on that, as it takes the map's count as the next
    // free key.
    for (int32_t n = saved.count(); n <= k; ++n)
        saved.findOrInsert(n)->value = uiParamValues->getStoredValue(n, 0);
    const double defaultValue = uiParamValues->getStoredValue(k, 0);
    double& remembered = saved.findOrInsert(k)->value;
    // With a default of 0 and a current 5, the first toggle remembers 5 and writes 0; the second
    // finds the default and writes 5 back. If no other value was ever seen, the remembered one is
    // the default and the value stays.
    const bool atDefault = std::fabs(current - defaultValue) <= kEpsilon;
    if (!atDefault)
        remembered = current;
    // One undo step, as a choice from the list is.
    uiParamValues->beginEdit(false, -1, nullptr);
    uiParamValues->setStoredValues(k, singleValue(atDefault ? remembered : defaultValue), -1);
    uiParamValues->endEdit();
    return nullptr;
}

CErrorTrace* CControlArray::onPopupResult(CAttrMap& args)
{
    const bool combine = args[CString("combine-changes")].getBool(false);
    const CString source(args[CString("source")].toString());
    // Element 0 is the target when the source path finds no object; an opener with a negative
    // index ends the method before anything is written.
    int32_t e = 0;
    if (CObject* opener = findObjectByPath(source)) {
        e = opener->getAttrInt(CString("object-index"));
        if (e < 0)
            return nullptr;
    }
    const int32_t chosen = args[CString("index")].getInt(0);
    CDynListObject* list = objectValueList.resolve();
    // The popup reports a row, while the parameter stores source indexes. Without a list, or when
    // the row has no source index, the row number itself is used.
    int32_t v = list != nullptr ? list->getSourceIndex(0, chosen) : -1;
    if (v == -1)
        v = chosen;

    // This branch does not end the method: if there is a values parameter and updates are allowed,
    // the choice is stored there as well.
    if (isAttrMode) {
        if (CErrorTrace* chain = setAttrInt(CString("object-value"), v, true))
            return passUpArray(chain, __LINE__, this);
        if (CErrorTrace* chain = updateObjectValues())
            return passUpArray(chain, __LINE__, this);
        args[CString("object-value")].setInt(v);
        CStringArray items;
        if (CDynListObject* values = objectValueList.resolve()) {
            values->lastFlag = false;
            values->collectItems(0, items);
        }
        args[CString("object-value-string")].setFromText(v >= 0 && v < items.count() ? items[v] : CString());
        if (CErrorTrace* chain = runCommand(CString("popup-result"), &args))
            return passUpArray(chain, __LINE__, this);
    }
    if (uiParamValues == nullptr || isDisableValuesUpdate)
        return nullptr;

    // The reverse of valueIndexOf: source index 2 with a minimum of 5 is stored as 7, which later
    // reads back as 2.
    const double x = static_cast<double>(v) + roundToInt(uiParamValues->getMinValue(0));
    if (combine) {
        // Pending changes are committed and the group reopened before the parameter joins, so the
        // writes below fall inside the new transaction. The other branch brackets the same writes
        // with beginEdit and endEdit.
        changeGroup.commitAndReopen();
        changeGroup.add(uiParamValues);
    } else {
        uiParamValues->beginEdit(false, -1, nullptr);
    }
    uiParamValues->setStoredValues(e, singleValue(x), -1);
    // Still inside the open edit, so clearing the duplicates is undone together with the choice.
    // Cleared elements get 0.0, whatever the minimum is, and element e is skipped to keep the new
    // value.
    if (isUniqueValuesOnly) {
        for (int32_t i = 0; i < objects.count(); ++i) {
            if (i != e && std::fabs(uiParamValues->getStoredValues(i, -1).v[0] - x) <= kEpsilon)
                uiParamValues->setStoredValues(i, singleValue(0.0), -1);
        }
    }
    if (combine)
        changeGroup.commit(CString());
    else
        uiParamValues->endEdit();
    return nullptr;
}

// --- update handler -------------------------------------------------------------------------------

void CControlArray::onRegisterUIParam(CUIParam* param)
{
    // The pointers stored here are what onUIParamChange compares against; a parameter with another
    // name is left out and its changes have no effect.
    const CString& name = param->getAttr(CString("name"));
    if (name == "ui-param-count")
        uiParamCount = param;
    else if (name == "ui-param-selected-object")
        uiParamSelectedObject = param;
    else if (name == "ui-param-values")
        uiParamValues = param;
}

void CControlArray::onUIParamActivated(CUIParam* param)
{
    // The attribute is read afresh and all parameters are checked again, since one becoming active
    // does not enable the array while another is inactive. The hook returns nothing, so errors are
    // logged.
    logErrorsAndDelete(updateDisabled(getAttrBool(CString("is-disabled"))));
}

void CControlArray::onUIParamDeactivated(CUIParam* param)
{
    onUIParamActivated(param);
}

// Tells the parameters apart by pointer. Count and selection are single values, so only element 0
// is read; any change of the values parameter refreshes all objects, whatever range was reported.
CErrorTrace* CControlArray::onUIParamChange(CUIParam* param, int32_t, int32_t)
{
    if (param == nullptr)
        return nullptr;
    if (param == uiParamCount) {
        if (CErrorTrace* chain = changeObjectCount(roundToInt(param->getStoredValues(0, -1).v[0])))
            return passUpArray(chain, __LINE__, this);
        return nullptr;
    }
    if (param == uiParamSelectedObject) {
        selectedObject = roundToInt(param->getStoredValues(0, -1).v[0]);
        return nullptr;
    }
    if (param == uiParamValues) {
        if (CErrorTrace* chain = updateObjectValues())
            return passUpArray(chain, __LINE__, this);
    }
    return nullptr;
}

} // namespace qor
