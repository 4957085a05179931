// CUIParam: reads, changes and edit bracketing.
#include "CUIParam.h"

#include "CUIParamUpdateHandler.h"

#include "Core/CLogListener.h"
#include "Core/CSharedAttribute.h"

#include <vector>

namespace qor {

namespace {

// Eighteen nines stay below the int64_t limit of about 9.22e18, while a 19-digit number could
// overflow it.
constexpr int kMaxDecimalDigits = 18;

// Takes ownership of the chain: it is logged and freed here because the void setters cannot return
// it.
void logAndDrop(CErrorTrace* chain)
{
    if (chain != nullptr) {
        logErrors(chain);
        delete chain;
    }
}

} // namespace

// Gathers the whole part and the fraction as integers and joins them with one division. "-12,5"
// gives whole 12, numerator 5 and denominator 10, so 12.5, negated at the end. Empty text gives
// 0.0, and so does text with a second separator or any other character, a leading '+' or an
// exponent included.
double CUIParam::readDecimal(const CString& text)
{
    const int n = text.length();
    if (n == 0)
        return 0.0;
    int i = 0;
    const bool negative = text.charAt(0) == '-';
    if (negative)
        i = 1;
    int64_t whole = 0;
    int64_t numerator = 0;
    int64_t denominator = 1;
    int wholeDigits = 0;
    int fractionDigits = 0;
    bool fraction = false;
    for (; i < n; ++i) {
        const unsigned c = text.charAt(i);
        if (c >= '0' && c <= '9') {
            if (!fraction) {
                if (wholeDigits < kMaxDecimalDigits) {
                    whole = whole * 10 + (c - '0');
                    // Leading zeros are not counted, so "007" uses up one digit of the limit.
                    if (whole != 0)
                        ++wholeDigits;
                }
            } else if (fractionDigits < kMaxDecimalDigits) {
                // Numerator and denominator grow together and stop together, so skipped digits
                // cost only precision.
                numerator = numerator * 10 + (c - '0');
                denominator *= 10;
                ++fractionDigits;
            }
        } else if ((c == '.' || c == ',') && !fraction) {
            fraction = true;
        } else {
            return 0.0;
        }
    }
    const double value = static_cast<double>(whole) + static_cast<double>(numerator) / static_cast<double>(denominator);
    return negative ? -value : value;
}

// --- reads -------------------------------------------------------------------------------------------

CParamValueRecord CUIParam::readValues(int elementIndex, int groupIndex, bool normalized)
{
    CParamValueRecord record;
    // An inactive parameter gives back the record as constructed.
    if (!updateActivity())
        return record;
    if (bridge == nullptr) {
        // Without a bridge the value exists only as text, so normalized and stored reads give the
        // same number, whatever element or group is asked for.
        record.v[0] = readDecimal(simpleValueText);
        return record;
    }
    // A negative group means the parameter's own. The element index is relative to the parameter:
    // with element 4, index 1 reads element 5 of the bridge.
    const int g = groupIndex < 0 ? group : groupIndex;
    if (normalized)
        bridge->getNormalizedValues(g, elementIndex + element, record);
    else
        bridge->getStoredValues(g, elementIndex + element, record);
    return record;
}

CParamValueRecord CUIParam::getConvertedValues(int elementIndex, int groupIndex)
{
    return readValues(elementIndex, groupIndex, true);
}

CParamValueRecord CUIParam::getStoredValues(int elementIndex, int groupIndex)
{
    return readValues(elementIndex, groupIndex, false);
}

double CUIParam::getNormalizedValue(int elementIndex, int valueIndex)
{
    // Unlike readValues, this does not refresh the activity first, so a bridge is read even while
    // the parameter is inactive.
    return bridge != nullptr ? bridge->getNormalizedValue(elementIndex + element, valueIndex) : 0.0;
}

double CUIParam::getStoredValue(int elementIndex, int valueIndex)
{
    return bridge != nullptr ? bridge->getStoredValue(elementIndex + element, valueIndex) : 0.0;
}

int CUIParam::getElementCount(int groupIndex)
{
    // A shared or simple attribute holds a single value, so the answer is 1 without asking for
    // activity.
    if (sharedAttribute != nullptr || isSimpleAttr)
        return 1;
    if (bridge == nullptr || !updateActivity())
        return 0;
    return bridge->getElementCount(groupIndex < 0 ? group : groupIndex);
}

int CUIParam::getValuesPerElement()
{
    if (sharedAttribute != nullptr || isSimpleAttr)
        return 1;
    if (bridge == nullptr || !updateActivity())
        return 0;
    return bridge->getValuesPerElement();
}

double CUIParam::readLimit(int valueIndex, bool maximum)
{
    // Only a simple attribute without a shared one has its limits in its own attributes;
    // valueIndex plays no part there.
    if (isSimpleAttr && sharedAttribute == nullptr)
        return getAttrDouble(CString(maximum ? "simple-max-value" : "simple-min-value"));
    if (bridge == nullptr || !updateActivity())
        return 0.0;
    return maximum ? bridge->getMaxValue(valueIndex) : bridge->getMinValue(valueIndex);
}

double CUIParam::getMinValue(int valueIndex)
{
    return readLimit(valueIndex, false);
}

double CUIParam::getMaxValue(int valueIndex)
{
    return readLimit(valueIndex, true);
}

void CUIParam::getValueText(int elementIndex, CString& out, int textMode, int groupIndex)
{
    if (!updateActivity()) {
        out = CString();
        return;
    }
    if (bridge == nullptr) {
        out = simpleValueText;
        return;
    }
    // A negative mode asks for the bridge's default.
    if (textMode < 0)
        textMode = bridge->getDefaultTextMode();
    bridge->getValueText(groupIndex < 0 ? group : groupIndex, elementIndex + element, 0, out, textMode);
}

// Finds the number a user would read by formatting the normalized value and parsing the text back.
// "1.5k" loses its last letter and gives 1.5 * 1000 = 1500. Other text that readDecimal refuses,
// such as one with a unit, gives 0.0.
double CUIParam::getDisplayedNumber(double normalized, int valueIndex)
{
    if (bridge == nullptr)
        return 0.0;
    CString text;
    bridge->formatNormalized(text, normalized, valueIndex, -1);
    const int n = text.length();
    if (n > 1 && (text.charAt(n - 1) == 'k' || text.charAt(n - 1) == 'K'))
        return readDecimal(text.mid(0, n - 1)) * 1000.0;
    return readDecimal(text);
}

// --- changes -------------------------------------------------------------------------------------------

void CUIParam::flushPendingBeginEdit()
{
    // beginEdit only notes the request; the first setter of the gesture opens the transaction
    // here. A gesture that changes nothing therefore opens none.
    if (!pendingBeginEdit)
        return;
    if (bridge != nullptr && updateActivity()) {
        // Controls that move one parameter together in one gesture (linked knobs) share the
        // transaction the first of them opened: replacing it would leave that control's changes
        // so far outside every undo step. The first endEdit submits it.
        if (!bridge->hasOpenUndo())
            bridge->beginUndo(group, pendingMergeFlag, pendingMergeId, &pendingGroups);
        // Set even if another control opened the transaction, so that whichever control ends first
        // can submit it.
        editBegun = true;
    }
    // Cleared also when nothing could be opened, so one request is used once and does not carry
    // over to a later change.
    pendingBeginEdit = false;
    pendingMergeFlag = false;
    pendingMergeId = -1;
    pendingGroups.clear();
}

void CUIParam::writeValueText(double value)
{
    logAndDrop(setSimpleValueText(CString::fromDouble(value, 4), false));
}

void CUIParam::setConvertedValues(int elementIndex, const CParamValueRecord& values, int groupIndex,
                                  const CParamMoveRecord* moves)
{
    // Has to run before the write, or the change would fall outside its undo transaction. It also
    // precedes the activity test, so an inactive parameter uses up its pending request too.
    flushPendingBeginEdit();
    if (!updateActivity())
        return;
    if (bridge == nullptr) {
        writeValueText(values.v[0]);
        return;
    }
    const int target = groupIndex < 0 ? group : groupIndex;
    if (moves != nullptr)
        bridge->setNormalizedValuesFrom(target, elementIndex + element, values, *moves);
    else
        bridge->setNormalizedValues(target, elementIndex + element, values);
}

void CUIParam::setConvertedValueArray(int first, int count, const CParamValueRecord* records, bool replaceRest,
                                      int groupIndex)
{
    flushPendingBeginEdit();
    if (!updateActivity())
        return;
    // Without a bridge only the first value of the first record can be kept; an empty or null
    // array then writes nothing.
    if (bridge != nullptr)
        bridge->setNormalizedValueArray(groupIndex < 0 ? group : groupIndex, first + element, count, records,
                                        replaceRest);
    else if (count >= 1 && records != nullptr)
        writeValueText(records[0].v[0]);
}

void CUIParam::setStoredValues(int elementIndex, const CParamValueRecord& values, int groupIndex)
{
    flushPendingBeginEdit();
    if (!updateActivity())
        return;
    if (bridge != nullptr)
        bridge->setStoredValues(groupIndex < 0 ? group : groupIndex, elementIndex + element, values);
    else
        writeValueText(values.v[0]);
}

void CUIParam::setValueFromText(int elementIndex, const CString& text)
{
    flushPendingBeginEdit();
    if (!updateActivity())
        return;
    if (bridge != nullptr)
        bridge->setValueFromText(group, elementIndex + element, 0, text);
    else
        logAndDrop(setSimpleValueText(text, false));
}

void CUIParam::resetToDefault(int elementIndex, bool createUndo, bool useFirstElement, int groupIndex)
{
    // No pending edit is flushed here; createUndo goes to the bridge instead.
    if (bridge != nullptr && updateActivity()) {
        bridge->resetToDefault(groupIndex < 0 ? group : groupIndex, elementIndex + element, -1, createUndo,
                               useFirstElement);
        return;
    }
    // Also reached by a bridged parameter that is inactive. The default is then a text, taken from
    // the shared attribute if there is one.
    const CString text(sharedAttribute != nullptr ? sharedAttribute->getAttr(CString("def-value"))
                                                  : getAttr(CString("simple-def-value")));
    logAndDrop(setSimpleValueText(text, true));
}

CErrorTrace* CUIParam::setSimpleValueText(const CString& text, bool applyNow)
{
    // A shared attribute takes precedence: the text is saved there, and simpleValueText and the
    // "value-changed" notice below are skipped.
    if (sharedAttribute != nullptr) {
        if (CErrorTrace* chain = sharedAttribute->save(text))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    // With neither kind of attribute the text is ignored, which is not an error.
    if (!isSimpleAttr)
        return nullptr;
    if (CErrorTrace* chain = setAttributeText(CString("shared-attribute-value"), text, applyNow))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Set before the notice, so that a listener reading the value gets the new text, and after
    // setAttributeText, whose failure returns before this line.
    simpleValueText = text;
    if (CErrorTrace* chain = notify(CString("value-changed"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CUIParam::copyValuesToGroup(int targetGroup)
{
    // Copying a group onto itself is refused before an undo step is opened.
    if (targetGroup == group || bridge == nullptr || !updateActivity())
        return;
    // Opened directly and not through beginEdit, which makes the copy an undo step of its own.
    bridge->beginUndo(targetGroup, false, -1, nullptr);
    const int n = bridge->getElementCount(group);
    // A negative count would turn into a huge size_t, so it becomes 0.
    std::vector<CParamValueRecord> records(static_cast<size_t>(n > 0 ? n : 0));
    // Indices start at 0 without the element offset the setters add, so the whole group is copied
    // and not just the part this parameter stands for.
    for (int i = 0; i < n; ++i)
        bridge->getNormalizedValues(group, i, records[static_cast<size_t>(i)]);
    bridge->setNormalizedValueArray(targetGroup, 0, n, records.data(), true);
    bridge->submitUndo();
}

// --- edit bracketing -------------------------------------------------------------------------------------

void CUIParam::beginEdit(bool mergeFlag, int mergeId, const CIntArray* groups)
{
    // Only the outermost call counts: in begin, begin, end, end the nesting goes 1, 2, 1, 0, and
    // the merge settings and groups of the first begin are used. The groups are copied, so the
    // caller's array need not last until the first change.
    if (editNesting == 0) {
        pendingBeginEdit = true;
        pendingMergeFlag = mergeFlag;
        pendingMergeId = mergeId;
        if (groups != nullptr)
            pendingGroups = *groups;
        else
            pendingGroups.clear();
    }
    ++editNesting;
}

void CUIParam::endEdit()
{
    --editNesting;
    if (editNesting != 0 || bridge == nullptr)
        return;
    // editBegun is set only by flushPendingBeginEdit, so a gesture without a change submits
    // nothing.
    if (updateActivity() && editBegun) {
        // Ended before the submit: the host may run the editor while it hears the end, and an edit
        // begun there is the next one, whose state the return must leave alone.
        editBegun = false;
        pendingBeginEdit = false;
        pendingMergeFlag = false;
        pendingMergeId = -1;
        bridge->submitUndo();
    }
}

} // namespace qor
