// CViewCommand ("ui:view-command"): a described child of a view that says what the view does when
// one of its events happens. init enters it in the view's command table under its "on-event" text
// (CView::addCommand); detach takes it out again under the text "on-event" holds then. Its
// attributes are plain and read by name every time the view runs its commands
// (CView::runCommand), so a change takes effect at the next run:
//
//   "condition-state-set" / "condition-state-unset": act only while this state is (is not) active
//       and no morph or transition of the view runs;
//   "run-event" on "run-event-target" (a path from the view, default "."), with the parameters of
//       the object at "run-event-params" (a path from the command: children "ui:param-data" with
//       "attr" and "value", and an optional own "popup-tag") and the incoming arguments named in
//       "run-event-forward-params"; queued through the event bridge with "is-run-event-bridged";
//   "set-state", "unset-state", "toggle-state" on the view at "state-target" (default ".");
//   "set-attr" = "set-attr-value" on "set-attr-target" (the view when that names nothing);
//   "toggle-attr" on "toggle-attr-target" (default ".", the view when that names nothing);
//   "reset-shared-attr": a shared attribute set back to its "def-value".
//
// Under an object that is not a view, init fails with "Parent object is not a view.".
// Threading: the window's thread only.
#pragma once

#include "Core/CObject.h"

namespace qor {

class CView;

class CViewCommand : public CObject {
public:
    CViewCommand() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;
    void detach() override;

    CView* parentView = nullptr; // the view that holds the command, not owned; null until init
};

} // namespace qor
