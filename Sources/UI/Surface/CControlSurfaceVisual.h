// CControlSurfaceVisual: the marker layout and the painting of the control surface.
//
// Layout (rebuildDrawnPoints): one hit record per visible point (layers from the last to the
// first, each in its display order), one segment record per pair of neighbours of a segment layer,
// one slider per point of an editable layer in slider mode (at most kMaxSliders; further points get
// a marker but no slider), the point-number labels (children "point-num" from "point-num-tag",
// skipped when the template yields no view) and, in slider mode, one hairline view per slider
// (children "hairlines" from "hairlines-tag"). A layout that ends with another slider count raises
// "slider-count-changed". handleViewAreaUpdate keeps the plot rectangle inside the view, leaving
// half a knob on each side in slider mode, and runs the layout.
//
// Painting draws, from the image set: slider grooves (images m + 2, m + 3, m + 4 in "CSSliderBarPit"),
// the crosshair, segments, the markers (slider knobs m, m + 1 when selected, their shadow m + 5
// unless "ui-style-shadow-hidden"), the selection overlays and the selection rectangle (its ground
// in colour slot 0, its edges images 50 and 60); slider mode draws only the grooves and the knobs.
// Inactive layers draw at 0.25, points out of range at half. While a selection rectangle grows,
// the markers it would select show as selected; during a freehand stroke every marker of an
// editable, active layer shows as hovered. The sweep's own point has no marker, and in simple-xy
// mode a sweep draws nothing of the surface at all.
//
// Threading: the editor's thread only.
#pragma once

#include "CControlSurfaceEvents.h"

#include <vector>

namespace qor {

class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    static constexpr int32_t kMaxSliders = 30;

    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    [[nodiscard]] CErrorTrace* rebuildDrawnPoints() override;
    // Takes the pending current point over, refreshes "current-graph-point" and the cursor
    // read-out and runs a pending layout; errors are logged. True when there is something to draw.
    bool prepareToPaint() override;
    void paint() override;

    CPointRef findSliderBarAt(double x, double y) const override;
    bool isLayoutVertical() const override { return lastLayoutVertical; }
    [[nodiscard]] CErrorTrace* updateHairlines();
    void updateRulerSpans();

    CSSlider sliders[kMaxSliders];
    int32_t sliderCount = 0;
    std::vector<CView*> hairlines;         // children, owned by the tree; a slot may be null
    std::vector<CView*> pointNumberLabels; // children, owned by the tree
    bool lastLayoutVertical = false;

protected:
    CControlSurfaceVisual() = default;

private:
    // Markers that painting leaves out: those of a layer drawn freeform and the sweep's own point.
    bool isMarkerHidden(const CPointHitRecord& hit) const;
    // The size of an image of the view's set (0 x 0 when missing).
    void imageSize(int32_t image, double& width, double& height);
    // Draws an image of the set with its centre at a window pixel (the skin's images carry no
    // offsets of their own: a marker's position is its centre).
    void drawCentred(int32_t image, int32_t x, int32_t y, int32_t item, double opacity, bool tileX = false,
                     bool tileY = false);
};

} // namespace qor
