// CRuler ("ui:ruler"): a decorative view at one side (top, bottom, left or right) of its ruled view
// ("ruled-view") that shows the ruled view's value scale: hairline images at the tick positions
// along the ruled view's edge and label views beside them. The range, the logarithmic flag and the
// power come from a CMinMax ("min-max"); the ticks come from the ruler's CRulerScale. Level meters
// map their values through `scale` and may fix its ends themselves (isScaleEndsExternal).
//
// Every update (a layout pass of the ruler's area) re-reads both links: without a ruled view
// nothing changes; without a min-max object the scale keeps its range. The update sizes the
// ruler's thickness, rebuilds the scale, keeps the visible hairline points per level, and places
// the label views, made on first need from the run-time template "label-tag" and later only
// hidden (opacity 0), never destroyed. A label's "title" is set only when its text changed.
// paint draws image level x 8 + side x 2 + (0 inward, 1 outward) of the image set at each point
// (sides top 0, bottom 1, left 2, right 3).
//
// Registered names: those of CView, then the attributes "label-format", "label-shift",
// "label-size", "min-max", "ruler-stepping" (tokens "minor/major" separated by blanks),
// "step-major", "step-minor" and the commands "titles-update", "update-hint", "update-ruler".
// Events raised: "ruler-ready" (end of initChilds) and "hairlines-update" (end of each update).
//
// Threading: the editor's thread only.
#pragma once

#include "CRulerScale.h"

#include "Core/CMap.h"
#include "Core/CStringArray.h"
#include "Core/CTargetListened.h"
#include "UI/View/CView.h"

#include <cstdint>
#include <vector>

namespace qor {

class CAttrValue;
class CMinMax;
class CValueList;

struct CRulerPoint {
    int32_t x = 0;
    int32_t y = 0;
};

class CRuler : public CView {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;
    bool prepareToPaint() override;
    void paint() override;
    // The ruler update, with the ruler's own rectangles.
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;

    [[nodiscard]] virtual CErrorTrace* attrLabelFormat(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrLabelShift(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrLabelSize(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMinMax(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrRulerStepping(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrStepMajor(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrStepMinor(CAttrValue& value);
    // "titles-update" and "update-ruler": queue the ruler's area for the next layout pass.
    [[nodiscard]] virtual CErrorTrace* onUpdateRuler();
    // "update-hint": the joined texts of the hint source ("N/A" for none) replace every "%s" of the
    // hint template, and the result becomes the ruler's "hint".
    [[nodiscard]] virtual CErrorTrace* onUpdateHint();

    // The image number that paint draws for a hairline level on a side (top 0, bottom 1, left 2,
    // right 3).
    static int32_t hairlineImage(int32_t level, int32_t side, bool inward)
    {
        return level * 8 + side * 2 + (inward ? 0 : 1);
    }
    // The side index of the ruler's own placement.
    int32_t side() const;

    CTargetListened<CValueList> hintSourceLink;
    CMap<int32_t, std::vector<CRulerPoint>> hairlinePoints;
    CString hintTemplate;
    bool isScaleEndsExternal = false;
    bool isExportChannelsToHint = false;
    bool isHairlineInward = false;
    bool isShowHairlines = false;
    bool isShowLabels = false;
    bool isVertical = true;
    double labelFontHeight = 0.0;
    std::vector<CView*> labelViews; // children of the ruler, owned by the tree; a slot may be null
    double labelShift = 0.0;
    CString labelTag;
    CStringArray labelTitles;
    CTargetListened<CMinMax> minMaxLink;
    CTargetListened<CView> ruledViewLink;
    CRulerScale scale;
    double rulerSize = 0.0;

protected:
    CRuler() = default;

private:
    [[nodiscard]] CErrorTrace* matchLabelViews(int32_t count);
    [[nodiscard]] CErrorTrace* placeLabels(const CRealRect& own, const CRealRect& clip, double x, double y, double w,
                                           double h);
    // The snapped along-axis coordinate of p and whether it lies in the ruled view's clip span.
    bool alongAxis(double p, double x, double y, const CRealRect& clip, int32_t& along) const;
    void queueUpdate();
    // Stores a number that differs by more than 2^-52 and queues the update.
    void storeNumber(double& field, double value);
    CTargetListened<CValueList> titlesLink;
};

} // namespace qor
