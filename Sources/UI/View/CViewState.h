// CViewState ("ui:view-state"): a described child of a view that declares one of its states: the
// view attributes that the state sets ("state-attrs", names separated by blanks, each with its value
// as an attribute of this object), "duration" (seconds over which "opacity", "width" and "height"
// move) and "morph-duration" (seconds of the cross-fade of a colour-state or image-set-range
// change). "state-name" names the state. It registers with its view when its children are ready
// and leaves at detach.
//
// Failures at initChilds: "Parent object is not a view.", "State name is empty.", and those of the
// view's registration (an empty "state-attrs", a reserved name in it).
#pragma once

#include "Core/CObject.h"

namespace qor {

class CView;

class CViewState : public CObject {
public:
    CViewState() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* initChilds() override;
    void detach() override;

    CString stateName;
    CView* view = nullptr; // the parent view, not owned
};

} // namespace qor
