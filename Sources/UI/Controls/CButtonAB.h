// CButtonAB ("ui:button-ab"): the push button that swaps the plug-in between its two complete
// parameter states, A and B. A click (every release that reaches it) switches to the other state:
// the plug-in control at "ui.plugin-control" runs "on-ab" (the audio side exchanges its state with
// the stored one), then the A/B-state parameter registered as ".ui-param-ab-state" gets 0.0 for A
// or 1.0 for B. A change of that parameter (another editor's click) selects the state it rounds to
// (half away from zero; 0 is A, anything else B) without writing it back or running "on-ab".
//
// The state shows as the view state "b-state" (set in B) on this button and on the copy button
// named by the path in "copy-button-path" (a CButton, found afresh each time; none is no error),
// and in the titles of the labels ".labels.a" ("[B]A[/B]" or "A") and ".labels.b" ("B" or
// "[B]B[/B]"). Every application re-applies the whole look. A copy button declared later gets the
// look when it raises "view-ready". While the button is held the labels' "inner-border" is "LT1",
// else "BR1".
//
// When "on-ab" fails, the state and the parameter stay as they were, the chain goes to the debug
// log and the button shows the view state "error" until the next switch succeeds; the press still
// ends as usual.
//
// The class registers only the view's names and "copy-button-ready": the push button's own
// attributes and commands ("is-active", "title", "shared-attr-toggle", ...) are plain attributes
// or unknown here. A missing ".ui-param-ab-state" neither disables the button nor stops it
// switching.
//
// init fails without a CPluginControl at "ui.plugin-control"; initChilds without the three
// label views. Threading: the editor's thread only.
#pragma once

#include "UI/Controls/CButton.h"

#include "Core/CTarget.h"

#include <cstdint>

namespace qor {

class CPluginControl;

class CButtonAB : public CButton {
public:
    CButtonAB() = default;
    ~CButtonAB() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then "copy-button-ready".
    static void registerHandlers(CObjectClass* record);

    // CButton::init, the state parameter's name, the copy button's target (or the binding of its
    // "view-ready" when it does not exist yet) and the plug-in control.
    CErrorTrace* init() override;
    // CView::initChilds, the labels, then the look of the current state.
    CErrorTrace* initChilds() override;
    // Switches to the other state, then the push button's release.
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    // The labels' inner border; errors are logged.
    void updatePushedLook(bool pushed) override;
    // Command "copy-button-ready": re-applies the look of the current state.
    [[nodiscard]] virtual CErrorTrace* onCopyButtonReady();

    [[nodiscard]] CErrorTrace* onNamedUIParamChange(const CNamedChange& change) override;

    // Makes stateA current (with propagate, as the user's switch: "on-ab" and the parameter when
    // it changes) and applies its look. A failing "on-ab" changes nothing and is returned.
    [[nodiscard]] CErrorTrace* selectState(bool stateA, bool propagate);

    CTarget<CButton> copyButtonTarget;
    bool isStateA = true;
    bool isErrorShown = false; // "error" set after a failed "on-ab"
    CView* labelsView = nullptr;
    CView* labelAView = nullptr;
    CView* labelBView = nullptr;
    CPluginControl* pluginControl = nullptr;
    int32_t abStateParamId = -1;

private:
    // Steps 2 to 6 of a state application: this button, the copy button, the labels.
    [[nodiscard]] CErrorTrace* applyLook();
    // The state parameter when it is registered and the handler active; else null.
    CUIParam* abStateParam() const;
};

} // namespace qor
