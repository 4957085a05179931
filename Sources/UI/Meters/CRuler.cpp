/*
 * Keeps a scale of hairlines and labels lined up with the edge of another view. Attribute setters
 * and linked events do no layout themselves: they store a setting and queue the ruler's area, and
 * the layout pass then runs handleViewAreaUpdate. That method gathers range, geometry and titles
 * into the shared scale, rebuilds it, and derives from it first the hairline points and then the
 * labels. Painting only reads the points kept by the last update. init has to run before
 * initChilds, which relies on a flag read there.
 */
#include "CRuler.h"
#include "MeterPixels.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"

#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Meters/CRuler";
using meterpixels::kEps;
// The nearest hairline replaces a label's position only when closer than this many pixels.
constexpr double kSnapReach = 9999.0;

// Adds the ruler's own source place and full name to an error chain from a deeper call, so the
// chain shows the path the error took.
CErrorTrace* locate(CErrorTrace* chain, int line, const CObject* object)
{
    return appendError(chain, CString(kSourcePath), line, object->fullName, g_emptyString);
}

// Whole pixels (meterpixels::snap), within the int32 range.
int32_t snapToInt32(double v)
{
    return clampToInt32(meterpixels::snap(v));
}

} // namespace

// Only ties the new object to its class record and command map; the members get their attribute
// values in init.
CObject* CRuler::create(CObjectClass* record)
{
    auto* object = new CRuler();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CRuler::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("label-format", QOR_ATTR_SETTER(CRuler, attrLabelFormat, kSourcePath));
    record->registerAttribute("label-shift", QOR_ATTR_SETTER(CRuler, attrLabelShift, kSourcePath));
    record->registerAttribute("label-size", QOR_ATTR_SETTER(CRuler, attrLabelSize, kSourcePath));
    record->registerAttribute("min-max", QOR_ATTR_SETTER(CRuler, attrMinMax, kSourcePath));
    record->registerAttribute("ruler-stepping", QOR_ATTR_SETTER(CRuler, attrRulerStepping, kSourcePath));
    record->registerAttribute("step-major", QOR_ATTR_SETTER(CRuler, attrStepMajor, kSourcePath));
    record->registerAttribute("step-minor", QOR_ATTR_SETTER(CRuler, attrStepMinor, kSourcePath));
    record->registerCommand("titles-update", QOR_COMMAND_HANDLER(CRuler, onUpdateRuler, kSourcePath));
    record->registerCommand("update-hint", QOR_COMMAND_HANDLER(CRuler, onUpdateHint, kSourcePath));
    record->registerCommand("update-ruler", QOR_COMMAND_HANDLER(CRuler, onUpdateRuler, kSourcePath));
}

// Reads the settings and links the two sources whose events must lead to a new layout pass. The
// label format and the steps are not read here; in this class they arrive through their attribute
// setters.
CErrorTrace* CRuler::init()
{
    if (CErrorTrace* chain = CView::init())
        return locate(chain, __LINE__, this);
    minMaxLink.setup(this, CString("min-max"), true, CString("update-ruler"));
    minMaxLink.listen(CString("min-max-update"), CString("update-ruler"));
    minMaxLink.resolve();
    ruledViewLink.setup(this, CString("ruled-view"), true, CString("update-ruler"));
    ruledViewLink.listen(CString("view-area-update"), CString("update-ruler"));
    ruledViewLink.resolve();
    // A meter that fixes the scale ends itself has to set this flag after init, which resets it.
    isScaleEndsExternal = false;
    isExportChannelsToHint = getAttrBool(CString("is-export-channels-to-hint"));
    isHairlineInward = getAttrBool(CString("is-hairline-inward"));
    isShowHairlines = getAttrBool(CString("is-show-hairlines"));
    isShowLabels = getAttrBool(CString("is-show-labels"));
    // Provisional: each update that finds a ruled view derives the direction from the area's
    // placement.
    isVertical = true;
    labelFontHeight = getAttrDouble(CString("label-font-height"));
    labelShift = getAttrDouble(CString("label-shift"));
    labelTag = getAttr(CString("label-tag"));
    rulerSize = getAttrDouble(CString("ruler-size"));
    scale.labelsLinear = getAttrBool(CString("is-labels-linear"));
    scale.isWaveform = getAttrBool(CString("is-waveform"));
    // The label size is stored in scaled whole pixels, while labelFontHeight, labelShift and
    // rulerSize stay unscaled and are multiplied by uiScale where they are used. A size of 10 at
    // uiScale 1.25 gives 12.5, stored as 13, and so a minimum step spacing of 15.6.
    scale.labelSize = roundHalfAway(uiScale * getAttrDouble(CString("label-size")));
    scale.lineCount = getAttrInt(CString("line-count"));
    scale.minStepSpacing = 1.2 * scale.labelSize;
    return nullptr;
}

CErrorTrace* CRuler::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return locate(chain, __LINE__, this);
    titlesLink.setup(this, CString("titles"), true);
    // When title updates are ignored, the link is still set up but does not listen, so changed
    // titles alone queue no update through it.
    if (!getAttrBool(CString("is-ignore-titles-update"))) {
        titlesLink.listen(CString("values-changed"), CString("titles-update"));
        titlesLink.resolve();
    }
    if (isExportChannelsToHint) {
        // The template must be saved before the first onUpdateHint, which overwrites the "hint"
        // attribute; read later, it would have lost its "%s".
        hintTemplate = getAttr(CString("hint"));
        hintSourceLink.setup(this, CString("audio-routing-labels"), true);
        hintSourceLink.listen(CString("values-changed"), CString("update-hint"));
        hintSourceLink.resolve();
        if (CErrorTrace* chain = onUpdateHint())
            return locate(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = notify(CString("ruler-ready"), false))
        return locate(chain, __LINE__, this);
    return nullptr;
}

// Without an area there is nothing to queue, but the stored setting is kept and read by the next
// update.
void CRuler::queueUpdate()
{
    if (area != nullptr)
        area->forceNotify();
}

// The tolerance keeps an unchanged number from causing a layout pass. A NaN fails the comparison
// and leaves the field as it is.
void CRuler::storeNumber(double& field, double value)
{
    if (std::fabs(value - field) > kEps) {
        field = value;
        queueUpdate();
    }
}

CErrorTrace* CRuler::attrLabelFormat(CAttrValue& value)
{
    const CString text = value.toString();
    if (text != scale.labelFormat) {
        scale.labelFormat = text;
        queueUpdate();
    }
    return nullptr;
}

CErrorTrace* CRuler::attrLabelShift(CAttrValue& value)
{
    storeNumber(labelShift, value.getDouble(0.0));
    return nullptr;
}

CErrorTrace* CRuler::attrLabelSize(CAttrValue& value)
{
    storeNumber(scale.labelSize, roundHalfAway(uiScale * value.getDouble(0.0)));
    return nullptr;
}

// The value itself is ignored, because the update resolves the min-max link again.
CErrorTrace* CRuler::attrMinMax(CAttrValue&)
{
    queueUpdate();
    return nullptr;
}

// Replaces the whole step list: "1/5 2/10" gives the minor and major pairs 1, 5 and 2, 10, in that
// order. A piece that is not a number counts as 0, whereas a token without exactly two pieces ends
// the call with an error and queues no update.
CErrorTrace* CRuler::attrRulerStepping(CAttrValue& value)
{
    scale.stepping.clear();
    CStringArray tokens;
    value.toString().split(tokens, ' ', true);
    for (int i = 0; i < tokens.count(); ++i) {
        CStringArray pieces;
        tokens[i].split(pieces, '/', true);
        if (pieces.count() != 2)
            return appendError(nullptr, QOR_HERE, fullName,
                               CString("@qorstr_CRuler_init_BadRulerStepping Invalid ruler-stepping format."));
        CRulerScale::CStep step;
        if (!CRulerScale::readLabelNumber(pieces[0], step.minorStep))
            step.minorStep = 0.0;
        if (!CRulerScale::readLabelNumber(pieces[1], step.majorStep))
            step.majorStep = 0.0;
        scale.stepping.push_back(step);
    }
    queueUpdate();
    return nullptr;
}

CErrorTrace* CRuler::attrStepMajor(CAttrValue& value)
{
    storeNumber(scale.stepMajor, value.getDouble(0.0));
    return nullptr;
}

CErrorTrace* CRuler::attrStepMinor(CAttrValue& value)
{
    storeNumber(scale.stepMinor, value.getDouble(0.0));
    return nullptr;
}

CErrorTrace* CRuler::onUpdateRuler()
{
    queueUpdate();
    return nullptr;
}

CErrorTrace* CRuler::onUpdateHint()
{
    // The command is registered for every ruler, but the link is set up only for those that export
    // channels to the hint; elsewhere the hint stays untouched.
    if (hintSourceLink.owner() == nullptr)
        return nullptr;
    CValueList* source = hintSourceLink.get();
    if (source == nullptr)
        return nullptr;
    CString joined;
    for (int i = 0; i < source->values.count(); ++i) {
        if (i > 0)
            joined.appendC(", ");
        joined.append(source->values[i]);
    }
    // An empty list and a list holding a single empty text both end up here.
    if (joined.isEmpty())
        joined = CString("N/A");
    CString hint;
    const int n = hintTemplate.length();
    for (int i = 0; i < n; ++i) {
        // One pass over the template: "In: %s" with the texts L and R becomes "In: L, R". The
        // extra step skips the "s". A "%" at the end or before another character is copied, and a
        // "%s" inside the joined texts is not replaced again.
        if (hintTemplate.charAt(i) == '%' && i + 1 < n && hintTemplate.charAt(i + 1) == 's') {
            hint.append(joined);
            ++i;
        } else {
            hint.appendChar(hintTemplate.charAt(i));
        }
    }
    // Stored as it is: the joined texts are the routing's labels, never references to evaluate.
    CAttrValue& stored = attributes.findOrInsert(CString("hint"))->value;
    stored.setText(hint);
    // Writing into the attribute map does not run the setter, so it is called here; the value is
    // propagated only when the setter succeeded.
    CErrorTrace* chain = callAttrSetter(CString("hint"), stored, true);
    if (chain == nullptr)
        chain = propagateAttribute(CString("hint"), stored);
    if (chain != nullptr)
        return locate(chain, __LINE__, this);
    return nullptr;
}

// Besides the top side, a ruler without an area or with another placement also gives 0.
int32_t CRuler::side() const
{
    switch (area != nullptr ? area->placement : CViewArea::PLACE_NONE) {
    case CViewArea::PLACE_BOTTOM:
        return 1;
    case CViewArea::PLACE_LEFT:
        return 2;
    case CViewArea::PLACE_RIGHT:
        return 3;
    default:
        return 0;
    }
}

// Here p is an offset from the ruled view's origin, and x or y turns it into the coordinates of
// the clip. The last pixel is exclusive: a clip from 10 with width 100 accepts 10 to 109, so with
// x = 10 an offset of 99 is visible and 100 is not. Other placements give 0 and count as visible.
bool CRuler::alongAxis(double p, double x, double y, const CRealRect& clip, int32_t& along) const
{
    const int32_t placement = area != nullptr ? area->placement : CViewArea::PLACE_NONE;
    if (placement == CViewArea::PLACE_TOP || placement == CViewArea::PLACE_BOTTOM) {
        along = snapToInt32(p + x);
        return snapToInt32(clip.x) <= along && along <= snapToInt32(clip.x + clip.width) - 1;
    }
    if (placement == CViewArea::PLACE_LEFT || placement == CViewArea::PLACE_RIGHT) {
        along = snapToInt32(p + y);
        return snapToInt32(clip.y) <= along && along <= snapToInt32(clip.y + clip.height) - 1;
    }
    along = 0;
    return true;
}

// Runs the whole update in a fixed order: the scale's inputs, the rebuild, the hairline points,
// the labels, then the event. The points and labels read what the rebuild produced, so inputs set
// after it would take effect one update late.
CErrorTrace* CRuler::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return locate(chain, __LINE__, this);
    CView* ruled = ruledViewLink.resolve();
    if (ruled == nullptr || ruled->area == nullptr)
        return nullptr;
    const CRealRect tot = ruled->totalRect;
    const CRealRect rclip = ruled->windowRect;
    if (CMinMax* minMax = minMaxLink.resolve()) {
        scale.isLog = minMax->isLog;
        scale.power = minMax->scalePower;
        scale.min = minMax->min;
        scale.max = minMax->max;
    }
    scale.titles = titlesLink.owner() != nullptr ? titlesLink.resolve() : nullptr;
    const int32_t placement = area->placement;
    isVertical = placement == CViewArea::PLACE_LEFT || placement == CViewArea::PLACE_RIGHT;
    if (isVertical)
        area->setWidthFixed(rulerSize * uiScale);
    else
        area->setHeightFixed(rulerSize * uiScale);
    // The ends are the first and last pixel of the ruled view, and the two directions run opposite
    // ways: a width of 200 gives start 199 and end 0, a height of 100 gives start 0 and end 99.
    if (!isScaleEndsExternal) {
        scale.start = isVertical ? 0.0 : tot.width - 1.0;
        scale.end = isVertical ? tot.height - 1.0 : 0.0;
    }
    // Along the axis the full rectangle counts, so that ticks move with scrolled content; across
    // it the clip counts, so that hairlines stay on the visible edge. With tot.x at -50, a
    // horizontal tick at 60 lands on 10.
    const double x = isVertical ? rclip.x : tot.x;
    const double w = isVertical ? rclip.width : tot.width;
    const double y = isVertical ? tot.y : rclip.y;
    const double h = isVertical ? tot.height : rclip.height;
    // The visible span in the scale's own coordinates: a clip from 0 with width 100 over a view
    // starting at -50 gives 50 to 150.
    scale.visibleStart = isVertical ? rclip.y - tot.y : rclip.x - tot.x;
    scale.visibleEnd = scale.visibleStart + (isVertical ? rclip.height : rclip.width);
    // Looked up until it is found and then kept, so a parameter that cannot be found yet is tried
    // again at the next update.
    if (scale.lineCountParam == nullptr) {
        const CString& path = getAttr(CString("line-count-ui-param"));
        if (!path.isEmpty())
            scale.lineCountParam = dynamic_cast<CUIParam*>(findObjectByPath(path));
    }
    scale.rebuild(isVertical);

    hairlinePoints.clear();
    for (const auto& level : scale.hairlines) {
        for (double p : level.value) {
            CRulerPoint point;
            int32_t along = 0;
            const bool visible = alongAxis(p, x, y, rclip, along);
            switch (placement) {
            case CViewArea::PLACE_TOP:
                point = {along, snapToInt32(y)};
                break;
            case CViewArea::PLACE_BOTTOM:
                point = {along, snapToInt32(y + h)};
                break;
            case CViewArea::PLACE_LEFT:
                point = {snapToInt32(x), along};
                break;
            case CViewArea::PLACE_RIGHT:
                point = {snapToInt32(x + w), along};
                break;
            default:
                break;
            }
            // A level gets its entry only with its first visible point; prepareToPaint relies on
            // this when it takes a non-zero count as something to draw.
            if (visible)
                hairlinePoints.findOrInsert(level.key)->value.push_back(point);
        }
    }
    // Without ticks the wanted label count is 0, so matchLabelViews hides the labels made earlier.
    if (!isShowLabels)
        scale.ticks.clear();
    if (CErrorTrace* chain = matchLabelViews(static_cast<int32_t>(scale.ticks.size())))
        return locate(chain, __LINE__, this);
    if (CErrorTrace* chain = placeLabels(total, rclip, x, y, w, h))
        return locate(chain, __LINE__, this);
    if (CErrorTrace* chain = notify(CString("hairlines-update"), false))
        return locate(chain, __LINE__, this);
    return nullptr;
}

// Brings the label views up to count without removing one: with 5 made and 3 wanted, labels 3 and
// 4 are hidden; with 8 wanted, labels 5 to 7 are created. isVertical must be current, since the
// vertical text alignment is given only at creation.
CErrorTrace* CRuler::matchLabelViews(int32_t count)
{
    const int32_t have = static_cast<int32_t>(labelViews.size());
    for (int32_t i = count; i < have; ++i) {
        if (labelViews[i] != nullptr)
            if (CErrorTrace* chain = labelViews[i]->setAttrInt(CString("opacity"), 0, true))
                return locate(chain, __LINE__, this);
    }
    if (count <= have)
        return nullptr;
    // New slots stay null until their view is made, which is why the loops over labelViews test
    // for null.
    labelViews.resize(count, nullptr);
    // The title cache grows along with the views, as placeLabels reads it at the same index. An
    // empty entry makes a first non-empty text count as changed.
    while (labelTitles.count() < count)
        labelTitles.add(CString());
    for (int32_t i = have; i < count; ++i) {
        CAttrMap args;
        args.findOrInsert(CString("element"))->value.setFromText(CString::fromInt(i));
        // Created invisible; placeLabels raises the opacity once the label has its text and place.
        args.findOrInsert(CString("opacity"))->value.setFromText(CString("0"));
        args.findOrInsert(CString("title"))->value.setText(CString("?"));
        args.findOrInsert(CString("tab-group"))->value.setText(getAttr(CString("tab-group")));
        if (isVertical)
            args.findOrInsert(CString("text-alignment-v"))->value.setText(CString("center"));
        CObject* made = nullptr;
        if (CErrorTrace* chain = createChild(made, labelTag, CString("label"), true, nullptr, &args))
            return locate(chain, __LINE__, this);
        // The template named by label-tag is chosen at run time and may produce an object that is
        // not a view, which is reported as an error.
        labelViews[i] = dynamic_cast<CView*>(made);
        if (labelViews[i] == nullptr)
            return appendError(nullptr, QOR_HERE, fullName,
                               CString("@qorstr_CRuler_update_FailLabel Unable to create a label."));
    }
    return nullptr;
}

// Moves each label to the hairline nearest its tick, so that text and line share the same pixel: a
// tick at 50.4 with hairlines at 50 and 75 uses 50. On equal distance the hairline met first wins,
// and without one within reach the tick's own position stays.
CErrorTrace* CRuler::placeLabels(const CRealRect& own, const CRealRect& clip, double x, double y, double w, double h)
{
    const double s = uiScale;
    const double half = roundHalfAway(scale.labelRoom * 0.5);
    const int32_t placement = area->placement;
    for (size_t i = 0; i < scale.ticks.size() && i < labelViews.size(); ++i) {
        CView* label = labelViews[i];
        if (label == nullptr || label->area == nullptr)
            continue;
        const CRulerTick& tick = scale.ticks[i];
        double p = tick.position;
        double best = kSnapReach;
        for (const auto& level : scale.hairlines)
            for (double at : level.value)
                if (std::fabs(at - tick.position) < best) {
                    best = std::fabs(at - tick.position);
                    p = at;
                }
        int32_t along = 0;
        // A label outside the clip is only hidden; its title and cached text both stay, so they
        // still agree when it comes back.
        if (!alongAxis(p, x, y, clip, along)) {
            if (CErrorTrace* chain = label->setAttrInt(CString("opacity"), 0, true))
                return chain;
            continue;
        }
        double bx = snapToInt32(x), by = snapToInt32(y);
        switch (placement) {
        // Above the view the label moves up by font height plus shift: 12 and 2 at uiScale 1.5
        // give 21 pixels. On the left the ruler size takes the place of the font height; at the
        // bottom and right the view's own height or width is added instead.
        case CViewArea::PLACE_TOP:
            bx = along - half;
            by = snapToInt32(y) - roundHalfAway((labelFontHeight + labelShift) * s);
            break;
        case CViewArea::PLACE_BOTTOM:
            bx = along - half;
            by = snapToInt32(y) + roundHalfAway(labelShift * s + h);
            break;
        case CViewArea::PLACE_LEFT:
            by = along - half + 1;
            bx = snapToInt32(x) - roundHalfAway((rulerSize + labelShift) * s);
            break;
        case CViewArea::PLACE_RIGHT:
            by = along - half + 1;
            bx = snapToInt32(x) + roundHalfAway(labelShift * s + w);
            break;
        default:
            break;
        }
        CString* cached = labelTitles.at(static_cast<int>(i));
        if (*cached != tick.label) {
            *cached = tick.label;
            CAttrValue title;
            title.setText(tick.label);
            if (CErrorTrace* chain = label->setAttributeValue(CString("title"), title, true))
                return chain;
        }
        // labelRoom is used as it comes from the scale, without uiScale; rulerSize still needs it.
        if (isVertical) {
            label->area->setWidthFixed(rulerSize * s);
            label->area->setHeightFixed(scale.labelRoom);
        } else {
            label->area->setWidthFixed(scale.labelRoom);
            label->area->setHeightFixed(rulerSize * s);
        }
        // The borders are relative to the ruler, the label's parent, so its own origin is
        // subtracted: a label at 42 in a ruler starting at 30 gets a left border of 12.
        label->area->setOuterBorderLeft(bx - own.x);
        label->area->setOuterBorderTop(by - own.y);
        // Raised last, so the label does not show before it has its new text, size and position.
        if (CErrorTrace* chain = label->setAttrInt(CString("opacity"), 1, true))
            return chain;
    }
    return nullptr;
}

// The points are gathered even when hairlines are switched off, so the flag is tested here as well
// as the count.
bool CRuler::prepareToPaint()
{
    return isShowHairlines && hairlinePoints.count() > 0;
}

void CRuler::paint()
{
    // The side is the same for the whole ruler, so it is worked out once. A level 1 hairline on
    // the left, drawn outward, uses image 8 + 4 + 1 = 13.
    const int32_t at = side();
    for (const auto& level : hairlinePoints)
        for (const CRulerPoint& point : level.value)
            drawImageSetRange(hairlineImage(level.key, at, isHairlineInward), true, point.x, point.y, 0, 1.0, false,
                              false, false);
}

} // namespace qor
