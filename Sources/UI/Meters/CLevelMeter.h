// CLevelMeter ("ui:level-meter"): the drawn level meter, a CLevelMeterBase that shows its first
// listener's channels (or bands, on a multi-band display) as columns of lamps.
//
// Range: from the CMinMax named by "min-max", re-read on its "min-max-update". An empty range (min
// and max within 2^-52) draws nothing; zeroPosition, where 0 lies in the range, is not clamped.
// Rulers: "ruler-scale" lends its scale for every value-to-pixel mapping (and, with
// "is-update-ruler-scale", takes its ends from the lamp layout); "ruler-channels" and
// "ruler-corr-freqs" are laid out over the columns. Zones "zone-red" and "zone-yellow" and the peak
// time follow the child UI parameters "ui-param-zone-red", "ui-param-zone-yellow" and
// "ui-param-peaktime" once they register.
//
// Redrawing: a change of the listeners' values redraws the meter only when what it draws differs
// from what it drew last: a lamp's opacity by more than kSameOpacity (far below what a pixel
// shows; the correlation of silence wanders around 0 by 1e-10), or a marker. A record of silence
// whose lamps stay as they are redraws nothing. Anything else that changes the look (layout,
// colours, range, opacity) invalidates as it comes.
//
// Pictures: one lamp picture per column width (the width and the width plus one) and one picture
// of a whole column of coloured lamps per width; prepareToPaint builds a draw list of lamp runs
// (each a clipped draw of a column picture), peak and threshold markers, and paint replays it
// through one draw item moved from rectangle to rectangle. With "is-density-mode" the columns show
// the density histograms (CLevelMeterDensity) instead of bars. The lamp arithmetic lives in
// CLevelMeterLamps.
//
// Colour slots: 0 "Peak", 1 "PeakRed", 2 "Threshold", 3 "ZoneGradient" (a ramp picked by each
// lamp's gradient position).
//
// Pointer: while the meter holds thresholds, the pointer events enter, exit, move, press(-r),
// release(-r), cancel(-r), wheel and xbutton-release go to the view at "target-knob" followed by
// ".knob-base" (presses marked "is-from-level-meter" 1); without one they do nothing. The cancel
// goes with the release, so that a drag begun on the meter ends where its release cannot reach
// it. Top-exit and xbutton-press keep the view's own handling.
//
// Missing objects (min-max, rulers, listeners) are skipped, never used.
//
// Threading: the editor's thread only.
#pragma once

#include "CLevelMeterBase.h"
#include "CLevelMeterDensity.h"
#include "CLevelMeterLamps.h"

#include "Core/CTargetListened.h"
#include "Other/CImageLayer.h"

#include <array>
#include <memory>
#include <vector>

namespace qor {

class CColor;
class CMinMax;
class CRuler;
class CRulerScale;

// One entry of the draw list: a column picture drawn through rect (ownItem) or a marker picture at
// position in the view's fixed item, or a plain fill of rect (no layer).
struct CLevelMeterDrawRecord {
    double opacity = 1.0;
    CRealRect rect;
    const CColor* color = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    const CImageLayer* layer = nullptr;
    bool ownItem = false;

    bool operator==(const CLevelMeterDrawRecord& other) const = default;
};

class CLevelMeter : public CLevelMeterBase {
public:
    // Lamp opacities closer than this draw alike: the painter's steps are 1/32768.
    static constexpr double kSameOpacity = 1e-7;

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CLevelMeter() override;

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;

    [[nodiscard]] CErrorTrace* onMouseEnter() override;
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    [[nodiscard]] CErrorTrace* onMouseCancelR() override;
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseXbuttonRelease(CAttrMap& args) override;

    void paint() override;
    bool prepareToPaint() override;

    [[nodiscard]] virtual CErrorTrace* attrIsDensityMode(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsFlat(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onMinMaxUpdate();

    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;

    [[nodiscard]] CErrorTrace* onValuesChanged() override;
    void onBandValue(int32_t listenerIndex, int32_t band, double time) override;
    void onChannelValue(int32_t listenerIndex, int32_t channel, double time) override;

    void onRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // The range from the min-max object's min and max (kept as it is without one).
    void computeRange(const CMinMax* minMax);
    // updateLamps, updateRulers, updateLampColours; the first failure ends it.
    [[nodiscard]] CErrorTrace* rebuildLamps();
    [[nodiscard]] CErrorTrace* updateLamps();
    [[nodiscard]] CErrorTrace* renderLampImages(int32_t columnWidth, int32_t lampSize, int32_t variant);
    [[nodiscard]] CErrorTrace* updateLampColours();
    [[nodiscard]] CErrorTrace* renderColourImages(int32_t variant);
    [[nodiscard]] CErrorTrace* updateRulers();
    void lampCellOrigin(int32_t column, int32_t lamp, bool addViewPosition, int32_t& x, int32_t& y) const;
    void buildDrawList();
    // Whether the palette changed since the lamps' colours were made.
    bool coloursStale() const;
    // Whether the meter has a range and lamps to draw; when not, forgets what was drawn last.
    bool canDraw();
    // Whether the values now draw differently from what was drawn last (when the meter cannot be
    // drawn, false: it draws nothing either way; with its lamps or colours to make again, true).
    // Builds the draw list.
    bool drawingChanged();
    // Whether the draw list just built looks as the last drawn one: every lamp's opacity within
    // kSameOpacity, every other record equal.
    bool sameLook() const;
    void addLampRun(int32_t column, int32_t first, int32_t last, double brightness);
    void addThresholdMarker(int32_t column);
    void addPeakMarker(int32_t column, double peak);
    // The view that receives the forwarded pointer events, or null.
    CView* findTargetKnob();
    void resetDensity();

    // The number of columns the first listener shows (bands or channels); 0 without a listener.
    int32_t columnCount() const;
    // Lamp coordinate of a value (the bar rule); scale may not be null.
    double lampCoordinate(const CRulerScale& scale, double value) const;
    // The scale of the "ruler-scale" ruler, or null.
    CRulerScale* rulerScale();
    // The extents of the view: along the lamp axis (E) and across (X).
    double alongExtent() const;
    double acrossExtent() const;

    CLevelMeterDensity density;
    std::vector<CLevelMeterDrawRecord> drawList;  // rebuilt each frame; clear keeps its capacity
    std::vector<CLevelMeterDrawRecord> drawnList; // the list of the last frame or value change shown
    // Per column the opacity of lamps -2 .. lampCount + 1 (-1: no run) of drawList and drawnList.
    std::vector<double> lampOpacities;
    std::vector<double> drawnLampOpacities;
    int32_t drawItem = -1;
    bool reversed = false;
    bool densityMode = false;
    bool flat = false;
    bool halfLampMargin = false;
    bool minimal = false;
    bool rangeValid = false;
    bool mirroredZones = false;
    bool peakShown = false;
    bool updateRulerScale = false;
    bool vertical = false;
    std::array<std::unique_ptr<CImageLayer>, 2> lampImages;
    std::vector<int32_t> columnImageIndices;
    std::array<std::unique_ptr<CImageLayer>, 2> colourImages;
    int32_t lampWidth = 0;
    int32_t lampHeight = 0;
    int32_t columnPitch = 0;
    // What the lamp colours were made for: the root table's colour sources.
    const void* colourStampPalette = nullptr;
    const void* colourStampDynamic = nullptr;
    CTargetListened<CMinMax> minMaxLink;
    double rangeMin = 0.0;
    double rangeSpan = -1.0;
    double zeroPosition = 0.0;
    CLevelMeterLamps::CZones zonePositions;
    int32_t lampCount = 1;
    double peakTime = 1.0;
    int32_t lampRemainder = 0;
    CTarget<CRuler> channelRulerLink;
    CTarget<CRuler> freqRulerLink;
    CTarget<CRuler> scaleRulerLink;
    CUIParam* peakTimeParam = nullptr;   // not owned (a child)
    CUIParam* zoneRedParam = nullptr;    // not owned (a child)
    CUIParam* zoneYellowParam = nullptr; // not owned (a child)
    std::vector<const CColor*> lampColours;
    double zoneRed = 0.0;
    double zoneYellow = 0.0;

protected:
    CLevelMeter() = default;

private:
    // The colour of a slot (0..3) in the current row, with the gradient position for the zone
    // ramp; the palette's default colour for a slot the table lacks.
    const CColor* slotColour(int32_t slot, double position);
    // Runs the pointer event on the target knob (press events marked first).
    [[nodiscard]] CErrorTrace* forward(const char* event, CAttrMap* args, bool mark);
    // The density runs of histogram h in column i.
    void addDensityRuns(int32_t column, const std::vector<double>& h);
    void addBar(int32_t column, double value, double base);
    CLevelMeterDensity::CLayout densityLayout() const;
};

} // namespace qor
