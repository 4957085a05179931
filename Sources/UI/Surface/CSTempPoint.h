// CSTempPoint: the control surface's temporary point (the sweep). While the left button is held
// after a Ctrl press on empty ground, one temporary band per configured audio group stands on the
// current layer, with the configured filter mode and the bandwidth with which the previous sweep
// ended; the band of the layer's own group is the one dragged. The release removes them again (no
// undo step). Meanwhile the graph's axis unit labels ("label-units-x", "label-units-y") read
// "Hz" and "dB".
//
// Surface attributes: "temp-point-filter-mode" (-1: no temporary filter; otherwise
// "temp-point-audio-groups" must name a value list whose entries end in ";<group from 1>") and
// "temp-point-layer-name" (the layer a sweep works on in simple-xy mode), read once at set-up.
//
// Threading: the editor's thread only. A plain member of the surface.
#pragma once

#include "CControlSurfaceStructs.h"

#include "Core/CString.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qor {

class CControlSurfaceBase;
class CErrorTrace;
class CValueList;

class CSTempPoint {
public:
    // Reads the attributes above; fails when a temporary filter mode is set and the audio groups
    // are no value list.
    [[nodiscard]] CErrorTrace* setUp(CControlSurfaceBase* owner);
    // The groups of the audio-group list (entry text after its last ";", minus 1; -1 for no
    // number; entries without ";" skipped), then the current layer's count group; no duplicates.
    void collectGroups();
    // Adds the temporary points at (x, y) (view pixels) and shows the units on the axis labels.
    [[nodiscard]] CErrorTrace* beginSweep(double x, double y);
    // Keeps the sweep point's bandwidth for the next sweep, removes the temporary points and gives
    // the axis labels their titles back.
    [[nodiscard]] CErrorTrace* endSweep();
    bool isSweeping() const { return !pointsByGroup.empty(); }

    int32_t filterMode = -1;
    int32_t layer = 0;
    std::map<int32_t, CPointRef> pointsByGroup;
    CPointRef sweepPoint;
    std::vector<int32_t> groups;
    CValueList* audioGroups = nullptr;
    int32_t savedCurrentLayer = -1;
    CString savedTitleX;
    CString savedTitleY;
    CControlSurfaceBase* surface = nullptr;

private:
    // The two axis unit labels (both required while a sweep starts or ends).
    [[nodiscard]] CErrorTrace* findUnitLabels(CView*& x, CView*& y);
};

} // namespace qor
