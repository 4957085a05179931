// CViewColorSlot ("ui:view-color-slot"): a described child of a view that names one image slot of
// the view's colour-slot table (the shared table when the view shares one). Plain attributes read
// at init: "slot-index" (integer, 0 when absent) and "color" (the slot's name, empty when absent).
// Under an object that is not a view, init fails with "Parent object is not a view.".
#pragma once

#include "Core/CObject.h"

namespace qor {

class CView;

class CViewColorSlot : public CObject {
public:
    CViewColorSlot() = default;

    static CObject* create(CObjectClass* record);

    CErrorTrace* init() override;

    CView* view = nullptr; // the parent view, not owned; null until init
};

} // namespace qor
