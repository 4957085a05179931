/*
 * Turns the attributes of a parameter definition into its info, checking them on the way. The
 * order in init matters: the element size and data type come first, the size then decides how many
 * converter names are collected, and the parsed converters must exist before the minimum, maximum
 * and default texts are converted. Each failure ends init at once with an error that carries the
 * definition's full name.
 */
#include "CAudioParamDef.h"

#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kElementSizeAttr(CString::ConstantTag{}, "element-size");
const CString kDataTypeAttr(CString::ConstantTag{}, "data-type");
const CString kSingleGroupAttr(CString::ConstantTag{}, "is-single-group");
const CString kSingleElementAttr(CString::ConstantTag{}, "is-single-element");
const CString kPersistentAttr(CString::ConstantTag{}, "is-persistent");
const CString kStorableAttr(CString::ConstantTag{}, "is-storable");
const CString kGlobalAttr(CString::ConstantTag{}, "is-global");
const CString kDiscreteAttr(CString::ConstantTag{}, "is-discrete");
const CString kUndoDisabledAttr(CString::ConstantTag{}, "is-undo-disabled");
const CString kVisualNameAttr(CString::ConstantTag{}, "visual-name");
const CString kRegistryAttr(CString::ConstantTag{}, "param-registry");
const CString kConverterAttr(CString::ConstantTag{}, "converter");
const CString kMinValuesAttr(CString::ConstantTag{}, "min-values");
const CString kMaxValuesAttr(CString::ConstantTag{}, "max-values");
const CString kDefValuesAttr(CString::ConstantTag{}, "def-values");

// Data type of a "data-type" text: exact, case-sensitive names.
int32_t dataTypeOf(const CString& text)
{
    // An unrecognised or differently cased text is not an error: "String" falls through to
    // floating point.
    if (text.equals("string") || text.equals("str") || text.equals("1"))
        return CAudioParamFormat::kString;
    if (text.equals("raw"))
        return CAudioParamFormat::kRaw;
    return CAudioParamFormat::kFloat;
}

} // namespace

CObject* CAudioParamDef::create(CObjectClass* record)
{
    auto* object = new CAudioParamDef();
    object->classRecord = record;
    // Points into the class record and copies nothing, so the record must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamDef::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);

    const int32_t size = getAttrInt(kElementSizeAttr);
    // Checked before the size is used, as it bounds the converter loop below. The error quotes the
    // attribute's own text, which may not be a number at all.
    if (size < 1 || size > kMaxElementSize)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamDef_init_InvalidElementSize Invalid element size %1 specified.",
                           getAttr(kElementSizeAttr));
    info.format.elementSize = size;
    info.format.dataType = dataTypeOf(getAttr(kDataTypeAttr));
    // An element of string or raw data is a single item id, so it has no room for further values.
    if (info.format.holdsItems() && size > 1)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamDef_init_ElementSizeStr Invalid element size %1 for non-float data "
                           "specified.",
                           CString::fromInt(size));

    info.format.isSingleGroup = getAttrBool(kSingleGroupAttr);
    info.format.isSingleElement = getAttrBool(kSingleElementAttr);
    info.isPersistent = getAttrBool(kPersistentAttr);
    // Persistent wins over storable, and either one forces global. With "is-persistent" and
    // "is-storable" both true the result is persistent, not storable and global, whatever
    // "is-global" says.
    info.isStorable = info.isPersistent ? false : getAttrBool(kStorableAttr);
    info.isGlobal = info.isPersistent || info.isStorable ? true : getAttrBool(kGlobalAttr);
    info.isDiscrete = getAttrBool(kDiscreteAttr);
    info.isUndoDisabled = getAttrBool(kUndoDisabledAttr);

    info.visualName = getAttr(kVisualNameAttr);
    info.name = fullName;
    info.registryName = getAttr(kRegistryAttr);

    // Collects one name per element value, in order. The first attribute has no number, so a size
    // of 3 reads "converter", "converter2" and "converter3"; the loop does not run for a size of
    // 1.
    info.converterNames.clear();
    info.converterNames.add(getAttr(kConverterAttr));
    for (int32_t i = 2; i <= size; ++i) {
        CString attrName(kConverterAttr);
        attrName.append(CString::fromInt(i));
        info.converterNames.add(getAttr(attrName));
    }
    if (CErrorTrace* chain = info.parseConverterNames())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Needs the converters parsed just above, which turn these display texts into internal values.
    if (CErrorTrace* chain = info.convertMinMaxValues(getAttr(kMinValuesAttr), getAttr(kMaxValuesAttr)))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = info.parseDefValues(getAttr(kDefValuesAttr)))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Parsing can succeed without yielding a row, so an empty result is refused here; a definition
    // that passes init has at least one default row.
    if (info.defaultRows.count() == 0)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamDef_init_NoDefValues No default values specified.");
    return nullptr;
}

} // namespace qor
