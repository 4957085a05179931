// CCalculatorDelayTime ("ui:calculator-delay-time"): a framed panel that turns the sample positions
// of an early and a later event into the delay, in milliseconds, that lines the later event up with
// the early one: (early - later) / rate x 1000, negative when the later position is the larger.
//
// The panel finds its fields by the object paths in "path-early-pos", "path-later-pos" (read-outs)
// and "path-sample-rate", "path-later-delay" (text views), read once by initChilds, and the child
// ".sample-rate-monitor". A finished edit of either position or of the rate field ("text-changed")
// runs "calc": both outputs are recomputed from the fields' "title" texts. A position reads as a
// number only when the whole text is one ("-" first, digits, one "." or "," with digits); anything
// else reads 0. The rate is the monitor's effective rate, 44100 until the audio side has reported
// one; a rate of 1 or less gives a delay of 0.
//
// "copy-l" and "copy-r" write the delay text the panel shows (three decimals) through the UI
// parameters named "ui-param-copy-l" and "ui-param-copy-r" (children that register with the panel):
// one begin-edit, one set from text, one end-edit, so one undo step parsed by the parameter's
// converter. Without the parameter of that name they do nothing.
//
// initChilds fails with "Unable to find required objects." when any of the four fields is missing
// or of another class; nothing is bound then.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Controls/CFrame.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"

namespace qor {

class CReadOut;
class CSampleRateMonitor;
class CTextView;

class CCalculatorDelayTime : public CFrame, public CUIParamUpdateHandler {
public:
    // The rate used while the monitor holds none.
    static constexpr double kFallbackRate = 44100.0;

    CCalculatorDelayTime() = default;
    ~CCalculatorDelayTime() override;

    static CObject* create(CObjectClass* record);
    // The view's names, then the commands "calc", "copy-l" and "copy-r".
    static void registerHandlers(CObjectClass* record);

    // CView::initChilds, then the monitor and the four fields, the "text-changed" bindings and a
    // first computation.
    CErrorTrace* initChilds() override;

    [[nodiscard]] virtual CErrorTrace* onCalc();
    [[nodiscard]] virtual CErrorTrace* onCopyL();
    [[nodiscard]] virtual CErrorTrace* onCopyR();

    // Keeps the parameters named "ui-param-copy-l" and "ui-param-copy-r"; other names are ignored.
    void onRegisterUIParam(CUIParam* param) override;

    // The delay in milliseconds for two positions at a rate (0 for a rate of 1 or less).
    static double delayMs(double early, double later, double rate);

    CSampleRateMonitor* sampleRateMonitor = nullptr; // a child; not owned
    CUIParam* copyLParam = nullptr;                  // a child; not owned
    CUIParam* copyRParam = nullptr;                  // a child; not owned
    CReadOut* earlyPosReadOut = nullptr;             // not owned
    CReadOut* laterPosReadOut = nullptr;             // not owned
    CTextView* sampleRateView = nullptr;             // not owned
    CTextView* laterDelayView = nullptr;             // not owned

private:
    // The shown delay written through param as one edit; null param: nothing.
    void copyDelay(CUIParam* param);
};

} // namespace qor
