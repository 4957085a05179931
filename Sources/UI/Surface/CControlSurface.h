// CControlSurface ("ui:control-surface"): the view on which the values of UI parameters are edited
// as control points in layers (CControlSurfaceLayer children). The class chain:
// CControlSurface : CControlSurfaceVisual (layout and painting) : CControlSurfaceEvents (registered
// attributes and commands) : CControlSurfaceBase (data model and services) :
// CControlSurfaceStructs (records) : CView.
//
// This product uses three surfaces in slider mode, each one horizontal one-point slider bound to a
// shared global setting.
//
// Threading: the editor's thread only.
#pragma once

#include "CControlSurfaceVisual.h"

namespace qor {

class CControlSurface : public CControlSurfaceVisual {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CControlSurface() override;

protected:
    CControlSurface() = default;
};

} // namespace qor
