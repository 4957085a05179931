// CKnobLabels ("ui:knob-labels"): a picture (the backdrop of its image-set range) that places one
// small text label per value of its child value list "scale" on an arc around a knob: 0.7 of a full
// turn, from the lower left (-36 degrees) over the top to the lower right (216 degrees), each
// label's centre 38 UI-scale units from the view's centre, in boxes of 16 x 12 UI-scale units.
//
// The labels are text views made from the run-time template named by "knob-labels-label-tag"
// (read at each rebuild), children of this view, placed as overlays. Each "values-changed" of the
// list (through the event bridge, as the command "scale-values-change") releases every label and
// makes one per value; the old views go when the bridge delivers their release. Each layout update
// of this view's area moves the labels. Without a "scale" list the labels are released and none is
// made; a layout update then leaves them alone.
//
// "knob-labels-bounds" (read at each placement) names, by a path from this view, the view whose box
// holds the labels (the knob's section), "knob-labels-bounds-margin" (UI-scale units) how far
// inside its edges: the backdrop is drawn only there, and a label whose text would cross that room
// moves into it, off the arc, by what it lacks (a text wider than the room keeps to its left or
// top). Without a bounds view the labels stay on the arc and the backdrop whole.
//
// The knob shows the labels by setting this view's state "show" (its opacity); the labels read no
// setting of their own.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Controls/CPicture.h"

#include "Core/CTargetListened.h"

#include <cstdint>
#include <vector>

namespace qor {

class CTextView;
class CValueList;

class CKnobLabels : public CPicture {
public:
    // Distances in UI-scale units.
    static constexpr double kRadius = 38.0;
    static constexpr double kLabelWidth = 16.0;
    static constexpr double kLabelHeight = 12.0;
    // The arc's share of a full turn and its start, as turns from the left.
    static constexpr double kArcTurns = 0.7;
    static constexpr double kArcStart = 0.15;

    CKnobLabels() = default;
    ~CKnobLabels() override;

    static CObject* create(CObjectClass* record);
    // The view's names, then the command "scale-values-change".
    static void registerHandlers(CObjectClass* record);

    // CView::initChilds, the sizes at the current UI scale, the link to ".scale", the first labels.
    CErrorTrace* initChilds() override;
    // The picture's placement, then each label's offsets inside this view, kept in the bounds view.
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;

    // "scale-values-change": releases the labels and makes one per value of the list, then asks the
    // next layout pass to place them. A failing label creation ends the rebuild with its chain; the
    // labels made so far stay and the rest stay null.
    [[nodiscard]] virtual CErrorTrace* onScaleValuesChange();

    // The position parameter of label i of n: 0 for the first, 1 for the last, 0.5 for a single one.
    static double arcPosition(int32_t i, int32_t n);

    std::vector<CTextView*> labels; // children of this view; null where making one failed
    double radius = 0.0;
    double labelWidth = 0.0;
    double labelHeight = 0.0;
    CTargetListened<CValueList> scaleValueList;
};

} // namespace qor
