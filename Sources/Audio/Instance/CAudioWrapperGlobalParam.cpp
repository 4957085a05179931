// CAudioWrapper::CGlobalParam: a settings-bound parameter (see CAudioWrapper.h).
//
// Lock order: a parameter change runs onNotify under the parameter's lock, which only notes the
// text; the settings file is written by writeCall once the change's outermost lock scope has left
// the lock, so the store's lock and the disk are never reached under a parameter's lock (two
// instances writing each other's keys cannot deadlock). On a thread that processes audio the write
// goes to the settings writer's thread instead.
//
// Writes of settings-bound parameters run one at a time, process-wide: each reads its parameter,
// writes the store and lets the store's notification set the other instances' parameters before the
// next one begins. Without that, a notification could read the store, let another instance's whole
// write pass, and then set that instance's parameter to the older text; the writer would find its
// own parameter changed and write again, each such write making the other writer's parameter change
// as well, until one gave up with its parameter and the store apart. The write lock comes before
// every parameter, store and bridge lock, and a thread that processes audio never takes it.
#include "AudioThreadMark.h"
#include "CAudioWrapper.h"
#include "CSettingsWriter.h"
#include "InstanceParamWrite.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamNotification.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CApplicationData.h"

namespace qor {

namespace {

// Serialises the settings writes of every settings-bound parameter in the process. Re-entrant: a
// change that a store notification makes may lead to another such write on the writing thread.
CCriticalSection& writeLock()
{
    static CCriticalSection lock;
    return lock;
}

const CAudioParamConverter* firstConverter(const CAudioParam* param)
{
    if (param == nullptr || !param->info.isDefined || param->info.converters.count() < 1)
        return nullptr;
    return param->info.converters.getAs<CAudioParamConverter>(0);
}

} // namespace

CAudioWrapper::CGlobalParam::CGlobalParam() : writeCall(this) {}

CAudioWrapper::CGlobalParam::~CGlobalParam()
{
    dataBridge.connect(nullptr, nullptr);
    connect(nullptr, nullptr);
}

CAudioWrapper::CGlobalParam::CDataBridge::~CDataBridge()
{
    connect(nullptr, nullptr);
}

void CAudioWrapper::CGlobalParam::bind(CApplicationData& settings, CAudioParamCollector* collector, const CString& path,
                                       const CString& settingsKey)
{
    store = &settings;
    key = settingsKey;
    param = collector->getParam(path);
    CAudioParamLock scope(param->lock, nullptr);
    if (param->info.isDefined)
        currentText(defaultText);
    connect(collector, param);
    applyText(storedText());
    dataBridge.setOwner(this);
    dataBridge.attach(settings, key);
}

bool CAudioWrapper::CGlobalParam::currentText(CString& out) const
{
    const CAudioParamConverter* converter = firstConverter(param);
    if (converter == nullptr || param->values.groupCount() < 1 || param->values.elementCount(0) < 1)
        return false;
    out = converter->valueToText(param->info, 0, param->currentValue(0, 0), param->values.items(),
                                 CAudioParamConverter::styleDisplay);
    return true;
}

CString CAudioWrapper::CGlobalParam::storedText()
{
    CString text;
    store->readStringValue(text, key, defaultText);
    return text;
}

void CAudioWrapper::CGlobalParam::applyText(const CString& text)
{
    CAudioParamLock scope(param->lock, nullptr);
    const CAudioParamConverter* converter = firstConverter(param);
    if (converter == nullptr || param->values.format().holdsItems())
        return;
    bool ok = false;
    const double value = converter->textToValue(param->info, 0, text, &ok);
    if (!ok)
        return;
    writeFirstElement(param, scope, value, this, CAudioParamChangeContext());
}

void CAudioWrapper::CGlobalParam::onNotify(const CBridgeNotification* record)
{
    if (record == nullptr || record->sender == static_cast<void*>(this))
        return;
    CString text;
    if (!currentText(text))
        return;
    {
        CCriticalSection::CScope scope(pendingLock);
        pendingText = text;
        hasPending = true;
    }
    const CAudioParamNotification* notification = CAudioParamNotification::from(record);
    if (notification->lock != nullptr && !isAudioThread()) {
        notification->lock->addDeferredCall(&writeCall, 0, 0.0);
        return;
    }
    // No scope to wait for, or a thread that must not wait on the disk: the writer's thread
    // takes it.
    CCriticalSection::CScope scope(pendingLock);
    hasPending = false;
    settingsWriter::queue(*store, key, pendingText, this);
}

void CAudioWrapper::CGlobalParam::writePending()
{
    CString text;
    {
        CCriticalSection::CScope scope(pendingLock);
        if (!hasPending)
            return;
        hasPending = false;
        text = pendingText;
    }
    if (isAudioThread()) {
        settingsWriter::queue(*store, key, text, this);
        return;
    }
    // Writes the parameter's value as it is when the write begins. A write that does not take the
    // write lock (the settings writer's thread, an editor's shared setting) may set this parameter
    // while this one runs; the value is then written again, so that the parameters of every
    // instance and the store end equal.
    CCriticalSection::CScope serialised(writeLock());
    for (int attempt = 0; attempt < kMaxWriteAttempts; ++attempt) {
        if (!lockedText(text))
            return;
        store->writeStringValue(key, text, this);
        CString now;
        if (!lockedText(now) || now.compare(text) == 0)
            return;
    }
}

bool CAudioWrapper::CGlobalParam::lockedText(CString& out) const
{
    CCriticalSection::CScope scope(param->lock);
    return currentText(out);
}

void CAudioWrapper::CGlobalParam::CWriteCall::notifyHostParamChange(int32_t, double)
{
    m_owner->writePending();
}

void CAudioWrapper::CGlobalParam::CDataBridge::onNotify(const CBridgeNotification* record)
{
    CGlobalParam* bound = owner();
    if (bound == nullptr || (record != nullptr && record->sender == static_cast<void*>(bound)))
        return;
    bound->applyText(bound->storedText());
}

} // namespace qor
