/*
 * Keeps a cached normalised number in step with one element of an audio parameter, in both
 * directions. A host value is checked, cached, converted and sent through CAudioParam::setValues.
 * A change made elsewhere arrives in onNotify, which converts the element's new value back and
 * queues a host call if the cached number moved. Both paths use the parameter's first converter
 * under the parameter's lock, and both need init to have found the collector and connected the
 * bridge part.
 */
#include "CAudioExtParam.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamCollector.h"
#include "CAudioParamLock.h"
#include "CAudioParamNotification.h"
#include "Converters/CAudioParamConverter.h"

#include "Core/CObjectClass.h"

#include <cmath>

namespace qor {

namespace {

const CString kCollectorAttr(CString::ConstantTag{}, "param-collector");
const CString kParamNameAttr(CString::ConstantTag{}, "param-name");
const CString kGroupAttr(CString::ConstantTag{}, "group");
const CString kElementAttr(CString::ConstantTag{}, "element-index");
const CString kExtNameAttr(CString::ConstantTag{}, "ext-name");

} // namespace

CObject* CAudioExtParam::create(CObjectClass* record)
{
    auto* object = new CAudioExtParam();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioExtParam::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioExtParam::~CAudioExtParam()
{
    // uninit detaches as well; doing it here covers an object whose uninit never ran.
    connect(nullptr, nullptr);
}

CErrorTrace* CAudioExtParam::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    normalizedValue.store(0.0, std::memory_order_relaxed);
    hostBridge = nullptr;
    // paramCollector is used below without a check, so a failed lookup has to end init here.
    if (CErrorTrace* chain = findObjectByAttr(paramCollector, kCollectorAttr, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);

    extName = getAttr(kExtNameAttr);
    // An empty name fails with the same message as a name of 8 or more characters.
    if (extName.isEmpty() || extName.length() > kMaxNameLength)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is too long",
                           extName);
    elementIndex = getAttrInt(kElementAttr);
    groupIndex = getAttrInt(kGroupAttr);
    audioParam = paramCollector->getParam(getAttr(kParamNameAttr));
    connect(paramCollector, audioParam);

    // The bridge part is connected before this first read, so a change made between the two steps
    // is not lost: the read below sees its result, and later ones arrive in onNotify.
    CAudioParamLock scope(audioParam->lock, nullptr);
    // The parameter may not be defined yet. The cached number then stays 0 until
    // CAudioParam::define sends the default values, which reach onNotify as a change of all
    // groups.
    if (const CAudioParamConverter* first = converter()) {
        const double n = first->valueToNormalized(audioParam->info, 0, currentElementValue());
        if (n != normalizedValue.load(std::memory_order_relaxed))
            normalizedValue.store(n, std::memory_order_relaxed);
    }
    return nullptr;
}

void CAudioExtParam::uninit()
{
    connect(nullptr, nullptr);
    CObject::uninit();
}

const CAudioParamConverter* CAudioExtParam::converter() const
{
    // Reading entry 0 needs at least one converter, so a definition without converters is treated
    // like no definition.
    if (audioParam == nullptr || !audioParam->info.isDefined || audioParam->info.converters.count() < 1)
        return nullptr;
    return audioParam->info.converters.getAs<CAudioParamConverter>(0);
}

double CAudioExtParam::currentElementValue() const
{
    return audioParam->currentValue(groupIndex, elementIndex, 0);
}

void CAudioExtParam::setNormalizedValue(double x)
{
    // The finite check has to come before the clamp: a NaN fails both comparisons there and would
    // pass through unchanged.
    if (audioParam == nullptr || !std::isfinite(x))
        return;
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    CAudioParamLock scope(audioParam->lock, nullptr);
    const CAudioParamConverter* first = converter();
    // The comparison uses the clamped number, so 1.3 becomes 1.0 and ends here when the cache
    // already holds 1.0.
    if (first == nullptr || x == normalizedValue.load(std::memory_order_relaxed))
        return;
    // The cache is set before setValues because the resulting notification is skipped in onNotify
    // by its source. The host so reads back the number it set, without a round trip through the
    // converter.
    normalizedValue.store(x, std::memory_order_relaxed);
    const double value = first->normalizedToValue(audioParam->info, 0, x);

    // A change that starts beyond the group's elements is widened by setValues, the gap taking the
    // shared row's values.
    CAudioParamChange change;
    change.group = groupIndex;
    change.first = elementIndex;
    change.count = 1;
    change.replaceRest = false;
    change.source = sourceId();
    change.format = audioParam->values.format();
    change.values = &value;
    change.items = &audioParam->values.items();
    // Passing the scope as the outer one makes setValues work inside it, so calls deferred by
    // other host parameters wait until this scope has left the lock.
    audioParam->setValues(change, &scope, CAudioParamChangeContext());
}

CString CAudioExtParam::getLabel()
{
    if (audioParam == nullptr)
        return CString();
    CCriticalSection::CScope scope(audioParam->lock);
    const CAudioParamConverter* first = converter();
    return first != nullptr ? first->label : CString();
}

double CAudioExtParam::parseNormalizedValue(const CString& text)
{
    if (audioParam == nullptr)
        return 0.5;
    CCriticalSection::CScope scope(audioParam->lock);
    const CAudioParamConverter* first = converter();
    if (first == nullptr)
        return 0.5;
    bool ok = false;
    double value = first->textToValue(audioParam->info, 0, text, &ok);
    if (!ok) {
        // Group -1 addresses the shared row. The fallback is a parameter value, not a normalised
        // one, so it takes the same conversion below; with nothing shared at this index, 0.0 is
        // converted.
        const double* shared = audioParam->values.readElement(-1, elementIndex);
        value = shared != nullptr ? shared[0] : 0.0;
    }
    return first->valueToNormalized(audioParam->info, 0, value);
}

CString CAudioExtParam::getValueText(double x)
{
    if (audioParam == nullptr)
        return CString();
    CCriticalSection::CScope scope(audioParam->lock);
    const CAudioParamConverter* first = converter();
    if (first == nullptr)
        return CString();
    const double value = first->normalizedToValue(audioParam->info, 0, x);
    return first->valueToText(audioParam->info, 0, value, audioParam->values.items(), CAudioParamConverter::styleHost);
}

CString CAudioExtParam::getCurrentValueText()
{
    return getValueText(normalizedValue.load(std::memory_order_relaxed));
}

void CAudioExtParam::onNotify(const CBridgeNotification* record)
{
    const CAudioParamNotification* notification = CAudioParamNotification::from(record);
    if (notification == nullptr || notification->change == nullptr || audioParam == nullptr)
        return;
    const CAudioParamChange& change = *notification->change;
    // A change of all groups skips these tests, the source test included, and always leads to a
    // new computation. For a single group, elementIndex 5 is outside a change with first 2 and
    // count 3, which covers 2 to 4, and is passed over unless replaceRest is set.
    if (!change.isAllGroups()) {
        if (change.source == sourceId() || change.group != groupIndex)
            return;
        // A change that replaces the rest of the group also concerns the elements after it: they
        // are gone and read the shared row (a preset whose group holds no values empties it).
        if (elementIndex < change.first || (elementIndex - change.first >= change.count && !change.replaceRest))
            return;
    }
    const CAudioParamConverter* first = converter();
    if (first == nullptr)
        return;
    // setValues applies a change before it announces it, so this already reads the new value.
    const double n = first->valueToNormalized(audioParam->info, 0, currentElementValue());
    if (n == normalizedValue.load(std::memory_order_relaxed))
        return;
    normalizedValue.store(n, std::memory_order_relaxed);
    // The cache above is updated even when no call can be queued, so the host still reads the
    // right number later.
    if (hostBridge != nullptr && notification->lock != nullptr)
        notification->lock->addDeferredCall(hostBridge, hostIndex, n);
}

int32_t CAudioExtParam::copyToHostBuffer(const CString& text, char* buffer, int32_t bufferSize, int32_t maxCharacters)
{
    if (buffer == nullptr || bufferSize < 1)
        return 0;
    int32_t n = text.length();
    if (n > maxCharacters)
        n = maxCharacters;
    // One byte stays reserved for the final zero. A text of 10 characters with a maximum of 7
    // gives 7 in a buffer of 8 bytes, but 4 in a buffer of 5.
    if (n > bufferSize - 1)
        n = bufferSize - 1;
    // A negative maxCharacters ends as an empty string.
    if (n < 0)
        n = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned code = text.charAt(i);
        buffer[i] = static_cast<char>(code <= 255 ? code : '?');
    }
    buffer[n] = 0;
    return n;
}

} // namespace qor
