/*
 * Answers reads of one audio parameter from a local copy and keeps that copy current. Binding a
 * name starts listening at the interface client; onParamInfo then loads the definition, and
 * onParamChange puts values into the cache and announces them to handlers. A read finds its
 * element in the group's row or the shared row, and passes it through the converter of its value
 * index when a normalised number or a text is wanted. Rebinding only clears the definition's flag,
 * so the cache and the converters outlive it and conversions have to ask isActive themselves.
 */
#include "CParamBridgeAudio.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"
#include "Core/CLogListener.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Parameters/CParamBridgeAudio";
} // namespace

CObject* CParamBridgeAudio::create(CObjectClass* record)
{
    auto* object = new CParamBridgeAudio();
    object->classRecord = record;
    // The object keeps the address of the record's command table, not a copy, so the record has to
    // outlive it.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CParamBridgeAudio::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("param", QOR_ATTR_SETTER(CParamBridgeAudio, attrParam, kSourcePath));
    record->registerCommandWithArgs("reset", QOR_COMMAND_ARGS_HANDLER(CParamBridgeAudio, onReset, kSourcePath));
}

CParamBridgeAudio::~CParamBridgeAudio()
{
    valueCache.clear();
}

CErrorTrace* CParamBridgeAudio::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    return nullptr;
}

void CParamBridgeAudio::uninit()
{
    if (CAudioInterfaceClient* client = interfaceClient.resolve()) {
        // An id of -1 means that nothing is listened to or that no transaction is open, and then
        // no call is made. A transaction still open here is dropped, not submitted, so it leaves
        // no undo step.
        if (listenId != -1)
            client->unlistenParam(listenId);
        if (undoId != -1)
            client->removeUndoData(undoId);
    }
    CObject::uninit();
}

// --- lookups ---------------------------------------------------------------------------------------

const CAudioParamConverter* CParamBridgeAudio::converter(int valueIndex) const
{
    // Both limits are needed because the element size and the converter list are separate data:
    // with an element size of 6 and 4 converters, indices 4 and 5 give null. A non-null result
    // therefore also proves that the index lies inside the element, which getNormalizedValue
    // relies on.
    if (valueIndex < 0 || valueIndex >= paramInfo.format.elementSize || valueIndex >= paramInfo.converters.count())
        return nullptr;
    return paramInfo.converters.getAs<CAudioParamConverter>(valueIndex);
}

const double* CParamBridgeAudio::sharedElement(int element) const
{
    const int size = elementSize();
    const int elements = valueCache.sharedElementCount();
    if (size <= 0 || elements <= 0)
        return nullptr;
    // With 2 values per element and 3 shared elements, element 2 starts at offset 4, while
    // elements 7 and -1 both fall back to offset 0. The pointer leads into the cache, so use it up
    // before another change is applied.
    if (element >= 0 && element < elements)
        return valueCache.sharedRow() + static_cast<ptrdiff_t>(element) * size;
    return valueCache.sharedRow();
}

const double* CParamBridgeAudio::lookupElement(int group, int element) const
{
    const int size = elementSize();
    if (size <= 0)
        return nullptr;
    // This has to come before the range test: group 3 of a single-group parameter would otherwise
    // miss the held row and read the shared defaults instead of the values of group 0.
    if (paramInfo.format.isSingleGroup)
        group = 0;
    if (group >= 0 && group < valueCache.groupCount() && element >= 0 && element < valueCache.elementCount(group))
        return valueCache.row(group) + static_cast<ptrdiff_t>(element) * size;
    return sharedElement(element);
}

// --- conversions -------------------------------------------------------------------------------------

double CParamBridgeAudio::normalizedToPlain(double normalized, int valueIndex)
{
    // After an unbind the old converters are still in paramInfo, so without the isActive test a
    // conversion would go on answering from the former definition.
    const CAudioParamConverter* cvt = isActive() ? converter(valueIndex) : nullptr;
    return cvt != nullptr ? cvt->normalizedToValue(paramInfo, valueIndex, normalized) : 0.0;
}

CString& CParamBridgeAudio::formatNormalized(CString& out, double normalized, int valueIndex, int textMode)
{
    if (!isActive() || converter(valueIndex) == nullptr) {
        out = CString();
        return out;
    }
    // Going through the plain value leaves formatPlain as the one place that replaces a negative
    // text mode.
    return formatPlain(out, normalizedToPlain(normalized, valueIndex), valueIndex, textMode);
}

double CParamBridgeAudio::plainToNormalized(double plain, int valueIndex)
{
    const CAudioParamConverter* cvt = isActive() ? converter(valueIndex) : nullptr;
    return cvt != nullptr ? cvt->valueToNormalized(paramInfo, valueIndex, plain) : 0.0;
}

CString& CParamBridgeAudio::formatPlain(CString& out, double plain, int valueIndex, int textMode)
{
    const CAudioParamConverter* cvt = isActive() ? converter(valueIndex) : nullptr;
    if (cvt == nullptr) {
        out = CString();
        return out;
    }
    if (textMode < 0)
        textMode = getDefaultTextMode();
    // The item store goes along because the value of a string or raw parameter is only an item id,
    // which means nothing without the store it belongs to.
    out = cvt->valueToText(paramInfo, valueIndex, plain, valueCache.items(), textMode);
    return out;
}

// --- reads -------------------------------------------------------------------------------------------

void CParamBridgeAudio::getNormalizedValues(int group, int element, CParamValueRecord& out)
{
    const double* values = lookupElement(group, element);
    // At most four entries are written, and none when no element is found. The rest of the record
    // keeps what the caller passed in, so pass a fresh, zeroed one.
    const int n = std::min(elementSize(), CParamValueRecord::kValues);
    for (int i = 0; values != nullptr && i < n; ++i) {
        const CAudioParamConverter* cvt = converter(i);
        out.v[i] = cvt != nullptr ? cvt->valueToNormalized(paramInfo, i, values[i]) : 0.0;
    }
}

double CParamBridgeAudio::getNormalizedValue(int element, int valueIndex)
{
    if (!isActive())
        return 0.5;
    // No group is given, so this reads the shared row even when groups hold values of their own;
    // getNormalizedValues is the read that takes a group.
    const double* values = sharedElement(element);
    const CAudioParamConverter* cvt = converter(valueIndex);
    if (values == nullptr || cvt == nullptr)
        return 0.0;
    return cvt->valueToNormalized(paramInfo, valueIndex, values[valueIndex]);
}

double CParamBridgeAudio::getStoredValue(int element, int valueIndex)
{
    if (!isActive() || valueIndex < 0 || valueIndex >= elementSize())
        return 0.0;
    const double* values = sharedElement(element);
    return values != nullptr ? values[valueIndex] : 0.0;
}

CString& CParamBridgeAudio::formatValue(CString& out, int element, int valueIndex, int textMode)
{
    // The 0.5 that getNormalizedValue returns while inactive never shows up as text, because
    // formatNormalized gives an empty string in that state.
    return formatNormalized(out, getNormalizedValue(element, valueIndex), valueIndex, textMode);
}

int CParamBridgeAudio::getElementCount(int group)
{
    if (paramInfo.format.isSingleGroup)
        group = 0;
    if (group < 0 || group >= valueCache.groupCount())
        return 0;
    // A group the audio side holds no elements of yet reads every element of the shared row (its
    // defaults), and a change of it grows it from them: it has as many elements as that row.
    const int count = valueCache.elementCount(group);
    return count > 0 ? count : valueCache.sharedElementCount();
}

int CParamBridgeAudio::getValuesPerElement()
{
    return std::min(elementSize(), CParamValueRecord::kValues);
}

double CParamBridgeAudio::getMaxValue(int valueIndex)
{
    if (valueIndex < 0 || valueIndex >= paramInfo.maxValues.count())
        return 0.0;
    return paramInfo.maxValues.get(valueIndex);
}

double CParamBridgeAudio::getMinValue(int valueIndex)
{
    if (valueIndex < 0 || valueIndex >= paramInfo.minValues.count())
        return 0.0;
    return paramInfo.minValues.get(valueIndex);
}

void CParamBridgeAudio::getStoredValues(int group, int element, CParamValueRecord& out)
{
    const double* values = lookupElement(group, element);
    const int n = std::min(elementSize(), CParamValueRecord::kValues);
    for (int i = 0; values != nullptr && i < n; ++i)
        out.v[i] = values[i];
}

void CParamBridgeAudio::getValueText(int group, int element, int valueIndex, CString& out, int textMode)
{
    // Cleared first, so that the early return below leaves an empty text and not the caller's old
    // one.
    out = CString();
    const double* values = valueIndex >= 0 && valueIndex < elementSize() ? lookupElement(group, element) : nullptr;
    const CAudioParamConverter* cvt = converter(valueIndex);
    if (values == nullptr || cvt == nullptr)
        return;
    out = cvt->valueToText(paramInfo, valueIndex, values[valueIndex], valueCache.items(), textMode);
}

const CByteBuffer& CParamBridgeAudio::getRawValue(int group, int element, int valueIndex)
{
    const double* values = valueIndex >= 0 && valueIndex < elementSize() ? lookupElement(group, element) : nullptr;
    // The result is a reference, so some existing buffer has to be named even without an element;
    // item 0 of the cache serves for that.
    if (values == nullptr)
        return valueCache.items().getRaw(0);
    return valueCache.items().getRaw(CAudioParamData::idFromValue(values[valueIndex]));
}

bool CParamBridgeAudio::isDiscrete(int valueIndex)
{
    const CAudioParamConverter* cvt = converter(valueIndex);
    return cvt != nullptr && cvt->isDiscrete;
}

// --- binding and updates ---------------------------------------------------------------------------------

CErrorTrace* CParamBridgeAudio::attrParam(CAttrValue& value)
{
    const CString name(value.toString());
    if (listenId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->unlistenParam(listenId);
        // From here until a new definition arrives isActive is false, which stops the value
        // setters and the conversions. An empty name ends here and so only unbinds.
        listenId = -1;
        paramInfo.isDefined = false;
    }
    if (name.isEmpty())
        return nullptr;
    // Without a client listenId stays -1, the same state as an unbound bridge.
    if (CAudioInterfaceClient* client = interfaceClient.get())
        listenId = client->listenParam(name, this);
    return nullptr;
}

void CParamBridgeAudio::onParamInfo(CInputStream& stream)
{
    if (CErrorTrace* chain = paramInfo.load(stream)) {
        // The error trace ends here, since a listener callback has no caller to return it to; it
        // is logged and then deleted.
        logErrors(chain);
        delete chain;
    }
}

void CParamBridgeAudio::onParamChange(const CAudioParamChange& change)
{
    // Definition and values are read together by the same value index, so a change in another
    // format, or one that comes before the definition, must not reach the cache.
    if (!isActive() || change.format != paramInfo.format)
        return;
    // Applied before the notification, so that handlers of "param-change" already read the new
    // values.
    valueCache.apply(change);
    CAttrMap args;
    args[CString("group")].setInt(change.group);
    args[CString("element-offset")].setInt(change.first);
    args[CString("element-count")].setInt(change.count);
    args[CString("is-replacing")].setInt(change.replaceRest ? 1 : 0);
    if (CErrorTrace* chain = notifyWithArgs(CString("param-change"), args, false)) {
        logErrors(chain);
        delete chain;
    }
}

} // namespace qor
