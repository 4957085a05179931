/*
 * Builds a bypass condition from the attributes of its element and rejects one that could not be
 * evaluated. The class record supplies create, which ties the new object to that record; init then
 * fills the fields in a single pass. It stops at the first failure and returns an error chain, so
 * fields read after that point keep their defaults. Null means success.
 */
#include "CAudioProcessBypassStateDef.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kIdAttr(CString::ConstantTag{}, "id");
const CString kParamAttr(CString::ConstantTag{}, "param");
const CString kValueAttr(CString::ConstantTag{}, "value");
const CString kRangeAttr(CString::ConstantTag{}, "range");
const CString kAndParamAttr(CString::ConstantTag{}, "and-param");
const CString kAndValueAttr(CString::ConstantTag{}, "and-value");
const CString kAndRangeAttr(CString::ConstantTag{}, "and-range");
const CString kIsMultibandAttr(CString::ConstantTag{}, "is-multiband");
const CString kIsInvertedAttr(CString::ConstantTag{}, "is-inverted");
const CString kIsGroup0Attr(CString::ConstantTag{}, "is-group0");
const CString kIsAndGroup0Attr(CString::ConstantTag{}, "is-and-group0");

} // namespace

CObject* CAudioProcessBypassStateDef::create(CObjectClass* record)
{
    auto* object = new CAudioProcessBypassStateDef();
    object->classRecord = record;
    // Points into the class record, so the record must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioProcessBypassStateDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioProcessBypassStateDef::init()
{
    // The base runs first; its error is passed on with this place added to the chain.
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    id = getAttrInt(kIdAttr);
    param = getAttr(kParamAttr);
    if (param.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");

    const CString& rangeText = getAttr(kRangeAttr);
    // A range takes precedence over a value: "value" 3 alone gives 3.0, but with a "range" beside
    // it the field is 0.0. An empty range text is not parsed, so range keeps its default state.
    value = rangeText.isEmpty() ? getAttrDouble(kValueAttr) : 0.0;
    if (!rangeText.isEmpty() && !range.parse(rangeText))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value "
                           "'%1' specified.",
                           rangeText);
    const CString& andRangeText = getAttr(kAndRangeAttr);
    andValue = andRangeText.isEmpty() ? getAttrDouble(kAndValueAttr) : 0.0;
    if (!andRangeText.isEmpty() && !andRange.parse(andRangeText))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
                           "value '%1' specified.",
                           andRangeText);

    // An empty name is accepted here, unlike for "param", because the second condition is
    // optional.
    andParam = getAttr(kAndParamAttr);
    isMultiband = getAttrBool(kIsMultibandAttr);
    isInverted = getAttrBool(kIsInvertedAttr);
    isGroup0 = getAttrBool(kIsGroup0Attr);
    isAndGroup0 = getAttrBool(kIsAndGroup0Attr);
    return nullptr;
}

} // namespace qor
