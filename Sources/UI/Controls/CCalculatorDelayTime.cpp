/*
 * Computes a delay from two position texts and a sample rate and shows it as text. initChilds
 * finds the fields, binds edits to the "calc" command and runs onCalc once; onCalc reads the
 * positions, takes the rate from the monitor and writes both output titles. The copy commands do
 * no arithmetic: copyDelay takes the text back from the delay view and hands it to a parameter.
 * Those parameters arrive separately through onRegisterUIParam, and a null pointer marks one that
 * has not.
 */
#include "CCalculatorDelayTime.h"

#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CSampleRateMonitor.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Text/CTextView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CCalculatorDelayTime";
const char kFailFields[] = "@qorstr_CCalculatorDelayTime_initChilds_NoObjects Unable to find required objects.";
const char kTitle[] = "title";
const char kCalc[] = "calc";
const char kTextChanged[] = "text-changed";
const char kCopyL[] = "ui-param-copy-l";
const char kCopyR[] = "ui-param-copy-r";

CErrorTrace* passUpCalculator(CErrorTrace* chain, int line, const CObject* panel)
{
    return appendError(chain, CString(kSourcePath), line, panel->fullName, g_emptyString);
}

// The object at the path held by the panel's attribute, when it is a T; else null.
template <class T>
T* fieldAt(const CObject* panel, const char* attribute)
{
    return dynamic_cast<T*>(panel->findObjectByPath(panel->getAttr(CString(attribute))));
}

} // namespace

CCalculatorDelayTime::~CCalculatorDelayTime() = default;

CObject* CCalculatorDelayTime::create(CObjectClass* record)
{
    auto* object = new CCalculatorDelayTime();
    // record is kept by pointer, command map included, and must outlive the panel.
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CCalculatorDelayTime::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerCommand(kCalc, QOR_COMMAND_HANDLER(CCalculatorDelayTime, onCalc, kSourcePath));
    record->registerCommand("copy-l", QOR_COMMAND_HANDLER(CCalculatorDelayTime, onCopyL, kSourcePath));
    record->registerCommand("copy-r", QOR_COMMAND_HANDLER(CCalculatorDelayTime, onCopyR, kSourcePath));
}

CErrorTrace* CCalculatorDelayTime::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpCalculator(chain, __LINE__, this);
    if (CErrorTrace* chain = findObjectChecked(sampleRateMonitor, CString(".sample-rate-monitor")))
        return passUpCalculator(chain, __LINE__, this);
    earlyPosReadOut = fieldAt<CReadOut>(this, "path-early-pos");
    laterPosReadOut = fieldAt<CReadOut>(this, "path-later-pos");
    sampleRateView = fieldAt<CTextView>(this, "path-sample-rate");
    laterDelayView = fieldAt<CTextView>(this, "path-later-delay");
    if (earlyPosReadOut == nullptr || laterPosReadOut == nullptr || sampleRateView == nullptr ||
        laterDelayView == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kFailFields));
    // The delay field is an output only: it is not bound.
    for (const CObject* field : {static_cast<CObject*>(earlyPosReadOut), static_cast<CObject*>(laterPosReadOut),
                                 static_cast<CObject*>(sampleRateView)})
        listenObject(field->fullName, CString(kTextChanged), CString(kCalc));
    // Gives both outputs a text before the first edit arrives.
    if (CErrorTrace* chain = onCalc())
        return passUpCalculator(chain, __LINE__, this);
    return nullptr;
}

// Positions 1000 and 3205 at 44100 give -2205 / 44100 x 1000 = -50 ms.
double CCalculatorDelayTime::delayMs(double early, double later, double rate)
{
    // The negated comparison also catches a NaN rate, which "rate <= 1.0" would let through to the
    // division.
    if (!(rate > 1.0))
        return 0.0;
    return (early - later) / rate * 1000.0;
}

CErrorTrace* CCalculatorDelayTime::onCalc()
{
    // Run only after initChilds has found the fields (the panel's own bindings and buttons).
    if (sampleRateMonitor == nullptr || earlyPosReadOut == nullptr || laterPosReadOut == nullptr ||
        sampleRateView == nullptr || laterDelayView == nullptr)
        return nullptr;
    const double early = earlyPosReadOut->getAttrDouble(CString(kTitle));
    const double later = laterPosReadOut->getAttrDouble(CString(kTitle));
    // The text in the rate field is not read: an edit there runs this command, and the monitor's
    // rate overwrites what was typed.
    double rate = sampleRateMonitor->effectiveRate;
    // Zero is not replaced: it is shown as it is, and delayMs then returns 0.
    if (rate < 0.0)
        rate = kFallbackRate;
    if (CErrorTrace* chain = sampleRateView->setAttributeText(CString(kTitle), CString::fromDouble(rate, 0), true))
        return passUpCalculator(chain, __LINE__, this);
    // 100 samples at 44100 are about 2.26757 ms; the view gets three decimals, and copyDelay later
    // passes on that shortened text, not the full result.
    const CString delay(CString::fromDouble(delayMs(early, later, rate), 3));
    if (CErrorTrace* chain = laterDelayView->setAttributeText(CString(kTitle), delay, true))
        return passUpCalculator(chain, __LINE__, this);
    return nullptr;
}

void CCalculatorDelayTime::copyDelay(CUIParam* param)
{
    if (param == nullptr || laterDelayView == nullptr)
        return;
    // Nothing between begin and end returns early, so an edit that is begun is also ended.
    param->beginEdit(false, -1, nullptr);
    param->setValueFromText(0, CString(laterDelayView->getAttr(CString(kTitle))));
    param->endEdit();
}

CErrorTrace* CCalculatorDelayTime::onCopyL()
{
    copyDelay(copyLParam);
    return nullptr;
}

CErrorTrace* CCalculatorDelayTime::onCopyR()
{
    copyDelay(copyRParam);
    return nullptr;
}

void CCalculatorDelayTime::onRegisterUIParam(CUIParam* param)
{
    // A later parameter with the same name replaces the earlier pointer. Neither is owned, so it
    // must stay alive while the copy commands can run.
    const CString& name = param->getAttr(CString("name"));
    if (name == kCopyL) {
        copyLParam = param;
        return;
    }
    if (name == kCopyR)
        copyRParam = param;
}

} // namespace qor
