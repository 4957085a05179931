/*
 * Draws levels as columns of lamps, with optional peak and threshold markers, or as density runs.
 * A layout update goes through rebuildLamps, which sizes the lamps, sets the ruler ends and
 * renders two coloured pictures of a full column. Drawing then shows parts of those pictures:
 * buildDrawList turns levels into records, and paint replays the records. New values build a list
 * as well, and ask for a redraw when it looks different from the last one kept. Geometry, range
 * and palette stamps are shared members, so prepareToPaint brings them up to date before it builds
 * the list. Pointer events are passed on to a knob named by an attribute.
 */
#include "CLevelMeter.h"

#include "CLevelMeterListener.h"
#include "CRuler.h"
#include "MeterPixels.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "Other/CDynamicPalette.h"
#include "Other/CPalette.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/UiClock.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Meters/CLevelMeter";
using meterpixels::kEps;
// Tells lampCellOrigin to leave out the offset along the column, which yields the origin of the
// whole column picture. It lies far below the lamp numbers in use, which may go slightly negative.
constexpr int32_t kNoLamp = -999;
// Pictures are never larger than this on a side.
constexpr double kMaxSide = 16384.0;

using meterpixels::snap;
using meterpixels::toInt;

// The sign is dropped and the tiny addend keeps the logarithm finite: 0 gives -400, 0.5 gives
// about -6, 1 gives 0. The value -400 used elsewhere for a missing level is therefore the same as
// silence.
double decibels(double x)
{
    return 20.0 * std::log10(std::fabs(x) + 1e-20);
}

} // namespace

// The object keeps pointers to the record and into its command map, so the record has to outlive
// the object.
CObject* CLevelMeter::create(CObjectClass* record)
{
    auto* object = new CLevelMeter();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CLevelMeter::registerHandlers(CObjectClass* record)
{
    CLevelMeterBase::registerHandlers(record);
    record->registerAttribute("is-density-mode", QOR_ATTR_SETTER(CLevelMeter, attrIsDensityMode, kSourcePath));
    record->registerAttribute("is-flat", QOR_ATTR_SETTER(CLevelMeter, attrIsFlat, kSourcePath));
    record->registerCommand("min-max-update", QOR_COMMAND_HANDLER(CLevelMeter, onMinMaxUpdate, kSourcePath));
}

CLevelMeter::~CLevelMeter() = default;

// --- start ----------------------------------------------------------------------------------------

CErrorTrace* CLevelMeter::init()
{
    if (CErrorTrace* chain = CLevelMeterBase::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    channelRulerLink.setup(this, CString("ruler-channels"), true);
    freqRulerLink.setup(this, CString("ruler-corr-freqs"), true);
    scaleRulerLink.setup(this, CString("ruler-scale"), true);
    scaleRulerLink.setReportMissing(true);
    // Null stamps make coloursStale report true as soon as the root table holds a palette, until
    // updateLampColours records it.
    colourStampPalette = nullptr;
    colourStampDynamic = nullptr;
    halfLampMargin = getAttrBool(CString("is-half-lamp-margin"));
    minimal = getAttrBool(CString("is-minimal"));
    mirroredZones = getAttrBool(CString("is-mirrored-zones"));
    peakShown = getAttrBool(CString("is-peak-shown"));
    updateRulerScale = getAttrBool(CString("is-update-ruler-scale"));
    vertical = getAttrBool(CString("is-vertical"));
    lampCount = 1;
    peakTime = 1.0;
    zoneRed = getAttrDouble(CString("zone-red"));
    zoneYellow = getAttrDouble(CString("zone-yellow"));
    // Reversed means that lamp 0 sits at the left or top edge. A plain horizontal meter is
    // therefore reversed and grows to the right, while a plain vertical one is not and grows
    // upwards from the bottom. The inverted flag is only read here, so it must hold its value
    // before this line.
    reversed = vertical ? inverted : !inverted;
    rangeValid = false;
    rangeMin = 0.0;
    rangeSpan = -1.0;
    zeroPosition = 0.0;
    zonePositions = {0.0, 0.0};
    densityMode = getAttrBool(CString("is-density-mode"));
    resetDensity();
    // Two pictures of each kind exist: index 0 has the column width, index 1 is one pixel wider.
    // The render methods dereference these pointers without a check, so the layers must be created
    // before the first layout pass.
    for (auto& layer : lampImages)
        layer = std::make_unique<CImageLayer>();
    for (auto& layer : colourImages)
        layer = std::make_unique<CImageLayer>();
    drawItem = addItem();
    if (colorSlots != nullptr) {
        // slotColour is called with these numbers: 0 and 1 for the peak marker, 2 for the
        // threshold marker and 3 for the lamp gradient. Renumbering a slot means changing those
        // calls too.
        colorSlots->defineSlot(0, CString("Peak"));
        colorSlots->defineSlot(1, CString("PeakRed"));
        colorSlots->defineSlot(2, CString("Threshold"));
        colorSlots->defineSlot(3, CString("ZoneGradient"));
    }
    return nullptr;
}

CErrorTrace* CLevelMeter::initChilds()
{
    if (CErrorTrace* chain = CLevelMeterBase::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    minMaxLink.setup(this, CString("min-max"), true);
    minMaxLink.setReportMissing(true);
    minMaxLink.listen(CString("min-max-update"), CString("min-max-update"));
    // Gives the meter its first range. If the object cannot be resolved yet, the invalid range set
    // by init stays and canDraw refuses to draw.
    computeRange(minMaxLink.resolve());
    return nullptr;
}

// --- range ----------------------------------------------------------------------------------------

void CLevelMeter::computeRange(const CMinMax* minMax)
{
    // Without the object the range stays as it was.
    if (minMax == nullptr)
        return;
    rangeMin = minMax->min;
    const double d = minMax->max - minMax->min;
    // The negated comparison also rejects NaN. The absolute value lets a descending range through,
    // with a negative span.
    if (!(std::fabs(d) > kEps) || !std::isfinite(d)) {
        rangeSpan = -1.0;
        rangeValid = false;
        // Slightly below 0, so the floor of lampCount times this value is lamp -1, just before the
        // first lamp.
        zeroPosition = -0.0001;
        return;
    }
    rangeSpan = d;
    rangeValid = true;
    // A range from -60 to 12 has a span of 72 and puts zero at 60 / 72, about 0.83; inverted, that
    // becomes about 0.17.
    zeroPosition = (0.0 - minMax->min) / d;
    if (inverted)
        zeroPosition = 1.0 - zeroPosition;
}

CErrorTrace* CLevelMeter::onMinMaxUpdate()
{
    computeRange(minMaxLink.get());
    if (CErrorTrace* chain = onValuesChanged())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // The range moves every lamp, whatever the values.
    invalidate();
    // The rectangle has not changed, so the layout pass would find nothing to report for this
    // area. Forcing the notification brings handleViewAreaUpdate back, and with it new lamps,
    // ruler ends and colours for the new range.
    if (area != nullptr)
        area->forceNotify();
    return nullptr;
}

CErrorTrace* CLevelMeter::onValuesChanged()
{
    if (CErrorTrace* chain = CLevelMeterBase::onValuesChanged())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // A redraw already due draws these values too.
    if (isWhollyDirty || !drawingChanged())
        return nullptr;
    shownChanged = true;
    invalidate();
    return nullptr;
}

// Compares palette pointers, not colours, with the ones updateLampColours recorded last. Without a
// slot table or a root table there is nothing to compare and the answer is false.
bool CLevelMeter::coloursStale() const
{
    return colorSlots != nullptr && colorSlots->rootTable != nullptr &&
           (colorSlots->rootTable->palette != colourStampPalette ||
            colorSlots->rootTable->dynamicPalette != colourStampDynamic);
}

bool CLevelMeter::canDraw()
{
    CMinMax* minMax = minMaxLink.owner() != nullptr ? minMaxLink.resolve() : nullptr;
    if (minMax == nullptr || !rangeValid || columnImageIndices.empty() || lampWidth == 0 || lampHeight == 0) {
        // Forgetting the last look matters: once drawing is possible again, the sizes of the
        // opacity lists differ, sameLook returns false and a redraw is requested. The test thus
        // has a side effect, although it reads like a plain query.
        drawnList.clear();
        drawnLampOpacities.clear();
        return false;
    }
    return true;
}

bool CLevelMeter::drawingChanged()
{
    // With a rebuild or new colours pending, a list built now would rest on outdated geometry or
    // colours. The answer is simply yes, and prepareToPaint does the work before building the
    // list.
    if (needsRebuild)
        return true;
    if (coloursStale())
        return true;
    if (!canDraw())
        return false;
    buildDrawList();
    if (sameLook())
        return false;
    // The new look is kept here, before it is painted, so the same values arriving again do not
    // ask for a second redraw.
    drawnList = drawList;
    drawnLampOpacities = lampOpacities;
    return true;
}

bool CLevelMeter::sameLook() const
{
    // Lamps are compared one by one through their opacities and not run by run, because one look
    // can be cut into runs in different ways: lamps 0 to 5 in one run equal 0 to 3 followed by 4
    // to 5. A different size means that the lamp or column count changed.
    if (lampOpacities.size() != drawnLampOpacities.size())
        return false;
    for (size_t i = 0; i < lampOpacities.size(); ++i)
        if (std::fabs(lampOpacities[i] - drawnLampOpacities[i]) > kSameOpacity)
            return false;
    // The markers (and whatever is not a lamp run) as they are.
    auto isRun = [](const CLevelMeterDrawRecord& r) { return r.ownItem && r.layer != nullptr; };
    // Lamp runs are the records with both an own item and a layer; threshold markers lack the
    // layer and peak markers the own item. Both lists are walked in step with the runs skipped, so
    // the markers must match in content and order.
    size_t j = 0;
    for (const CLevelMeterDrawRecord& record : drawList) {
        if (isRun(record))
            continue;
        while (j < drawnList.size() && isRun(drawnList[j]))
            ++j;
        if (j == drawnList.size() || !(drawnList[j] == record))
            return false;
        ++j;
    }
    // Skips trailing runs in the old list. A marker left over after them has disappeared from the
    // new list, which counts as a change.
    while (j < drawnList.size() && isRun(drawnList[j]))
        ++j;
    return j == drawnList.size();
}

CErrorTrace* CLevelMeter::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Cleared before the work, so that a rebuild requested while the lamps are being made stays
    // pending for prepareToPaint.
    needsRebuild = false;
    if (CErrorTrace* chain = rebuildLamps())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CLevelMeter::rebuildLamps()
{
    if (CErrorTrace* chain = updateLamps())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = updateRulers())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Has to follow updateLamps, whose lamp count and zero position it uses. When the lamp size
    // changes, updateLamps already renders the colour pictures, but still with the earlier lamp
    // count; this step renders them again for a meter with more than one lamp.
    if (CErrorTrace* chain = updateLampColours())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// --- attributes and UI parameters -----------------------------------------------------------

CErrorTrace* CLevelMeter::attrIsDensityMode(CAttrValue& value)
{
    densityMode = value.getBool(false);
    resetDensity();
    return nullptr;
}

CErrorTrace* CLevelMeter::attrIsFlat(CAttrValue& value)
{
    const bool wanted = value.getBool(false);
    if (wanted == flat)
        return nullptr;
    flat = wanted;
    // Densities were collected for the old lamp shape, so they are dropped before the lamps are
    // rebuilt.
    resetDensity();
    // Before the meter is built the first layout pass makes the lamps.
    if (state >= stateReady) {
        if (CErrorTrace* chain = rebuildLamps())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

void CLevelMeter::onRegisterUIParam(CUIParam* param)
{
    // Remembers the three parameters by pointer, so onUIParamChange can recognise them without
    // comparing names. Other names go to the base class.
    const CString& name = param->getAttr(CString("name"));
    if (name == "ui-param-zone-red")
        zoneRedParam = param;
    else if (name == "ui-param-zone-yellow")
        zoneYellowParam = param;
    else if (name == "ui-param-peaktime")
        peakTimeParam = param;
    else
        CLevelMeterBase::onRegisterUIParam(param);
}

CErrorTrace* CLevelMeter::onUIParamChange(CUIParam* param, int32_t first, int32_t count)
{
    if (CErrorTrace* chain = CLevelMeterBase::onUIParamChange(param, first, count))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Needed before the comparisons below: a parameter that was never registered is a null member,
    // and a null argument would match it and then be dereferenced.
    if (param == nullptr)
        return nullptr;
    // No redraw is needed, because densityLayout passes the new time along with the next deposit.
    if (param == peakTimeParam) {
        peakTime = param->getStoredValues(0, -1).v[0];
        return nullptr;
    }
    // Selects the member to overwrite. A parameter that is neither zone leaves null here and needs
    // nothing more from this class.
    double* zone = param == zoneRedParam ? &zoneRed : param == zoneYellowParam ? &zoneYellow : nullptr;
    if (zone == nullptr)
        return nullptr;
    *zone = param->getStoredValues(0, -1).v[0];
    if (CErrorTrace* chain = updateLampColours())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Asked for here as well, because updateLampColours can return before renderColourImages
    // requests a redraw, for instance with a single lamp.
    invalidate();
    return nullptr;
}

// --- density display --------------------------------------------------------------------------

void CLevelMeter::resetDensity()
{
    for (CLevelMeterListener* listener : listeners)
        listener->clearBandValues();
    // A negative channel is the clear request. onChannelValue acts on it only in density mode
    // without the multiband display; otherwise the call does nothing.
    onChannelValue(0, -1, 0.0);
}

CLevelMeterDensity::CLayout CLevelMeter::densityLayout() const
{
    // A fresh copy is made for each deposit, so a value is spread over the lamps as they are at
    // that moment.
    CLevelMeterDensity::CLayout layout;
    layout.lampCount = lampCount;
    layout.lampWidth = lampWidth;
    layout.lampHeight = lampHeight;
    layout.peakTime = peakTime;
    layout.zeroPosition = zeroPosition;
    layout.vertical = vertical;
    layout.reversed = reversed;
    layout.flat = flat;
    layout.zeroBase = zeroBase;
    return layout;
}

void CLevelMeter::onBandValue(int32_t listenerIndex, int32_t band, double time)
{
    // onBandValue and onChannelValue exclude each other through multibandDisplay, so the shared
    // histograms are fed by bands or by channels, not by both.
    if (!densityMode || !multibandDisplay)
        return;
    if (band < 0) {
        density.clear();
        invalidate();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= static_cast<int32_t>(listeners.size()))
        return;
    CLevelMeterListener* listener = listeners[listenerIndex];
    // A band beyond the listener's count keeps -400 and deposit false. The density still receives
    // the call and the time update for it.
    double v = -400.0;
    bool deposit = false;
    if (band < listener->bandCount()) {
        v = listener->bandLevels[band];
        if (!isRawData())
            v = decibels(v);
        deposit = listener->bandCellMap.isAllFresh(band, &listener->channelCellMap);
    }
    density.deposit(band, v, deposit, densityLayout(), rulerScale());
    density.updateTime(band, time, uiClock);
}

void CLevelMeter::onChannelValue(int32_t listenerIndex, int32_t channel, double time)
{
    if (!densityMode || multibandDisplay)
        return;
    if (channel < 0) {
        density.clear();
        invalidate();
        return;
    }
    if (listenerIndex < 0 || listenerIndex >= static_cast<int32_t>(listeners.size()))
        return;
    CLevelMeterListener::CMeterValue value{true, -400.0};
    // getChannelValue fills value and also answers whether it may be deposited. Unlike band
    // levels, this value is used without conversion to decibels.
    const bool deposit = listeners[listenerIndex]->getChannelValue(channel, false, value);
    density.deposit(channel, value.value, deposit, densityLayout(), rulerScale());
    density.updateTime(channel, time, uiClock);
}

// --- geometry -------------------------------------------------------------------------------------

double CLevelMeter::alongExtent() const
{
    // Lamps are stacked along this side: a vertical meter of 20 by 300 has 300 along and 20
    // across. NaN and infinity become 0, and the result stays between 0 and kMaxSide, so later
    // conversions to whole pixels remain in range.
    const double e = vertical ? totalRect.height : totalRect.width;
    return std::isfinite(e) ? std::clamp(e, 0.0, kMaxSide) : 0.0;
}

double CLevelMeter::acrossExtent() const
{
    const double x = vertical ? totalRect.width : totalRect.height;
    return std::isfinite(x) ? std::clamp(x, 0.0, kMaxSide) : 0.0;
}

int32_t CLevelMeter::columnCount() const
{
    // The first listener alone decides the number of columns. A missing one counts as no columns.
    if (listeners.empty() || listeners.front() == nullptr)
        return 0;
    const CLevelMeterListener* first = listeners.front();
    return multibandDisplay ? first->bandCount() : first->channelCount();
}

CRulerScale* CLevelMeter::rulerScale()
{
    // Null without a linked ruler, which callers have to handle. The pointer leads into the ruler
    // object, so it is fetched anew for each use and not stored.
    CRuler* ruler = scaleRulerLink.owner() != nullptr ? scaleRulerLink.resolve() : nullptr;
    return ruler != nullptr ? &ruler->scale : nullptr;
}

double CLevelMeter::lampCoordinate(const CRulerScale& scale, double value) const
{
    // At least 1, because the lamp size is still 0 when no lamps have been made.
    const double m = std::max<int32_t>(1, vertical ? lampHeight : lampWidth);
    // Pixels divided by the lamp size give a fractional lamp number: position 45 with lamps of 10
    // pixels gives 4.5 - 0.4 = 4.1.
    if (!zeroBase)
        return scale.valueToPosition(value, !reversed) / m - 0.4;
    // With a zero base, lamps are counted from the lamp that holds zero. For 30 lamps, zero at
    // 0.5, lamps of 10 pixels and no reversal, z0 is 15; a value 50 pixels before the zero
    // position gives 15 + 5 = 20.
    const double z0 = std::floor(lampCount * zeroPosition);
    const double zp = scale.valueToPosition(0.0, false);
    const double sigma = reversed ? -1.0 : 1.0;
    return z0 + sigma * (zp - scale.valueToPosition(value, false)) / m;
}

void CLevelMeter::lampCellOrigin(int32_t column, int32_t lamp, bool addViewPosition, int32_t& x, int32_t& y) const
{
    const int32_t m = vertical ? lampHeight : lampWidth;
    const int32_t count = static_cast<int32_t>(columnImageIndices.size());
    // Adds the extra pixel of each wider column before this one. With a pitch of 10 and image
    // indices 1, 1, 0, column 2 starts at 22.
    int64_t across = int64_t(column) * columnPitch;
    for (int32_t c = 0; c < column && c < count; ++c)
        across += columnImageIndices[c];
    int64_t along = 0;
    const double e = alongExtent();
    if (lamp != kNoLamp) {
        const int64_t l = toInt(roundHalfAway(e), 0.0, kMaxSide);
        // For a length of 100 and lamps of 10 pixels, lamp 0 starts at 0 when reversed and at 90
        // otherwise, with higher lamps at smaller offsets.
        auto offsetOf = [&](int64_t j) { return reversed ? j * m : l - int64_t(m) * (j + 1); };
        along = offsetOf(lamp);
        if (zeroBase) {
            // Shifts the whole grid so that the lamp holding zero is centred on the zero pixel.
            // With 10 lamps of 10 pixels over 100, zero at 0.5 and reversal, lamp 5 would start at
            // 50; the shift of -5 makes it cover 45 to 55.
            const int64_t z = toInt(std::floor(lampCount * zeroPosition));
            const int64_t zPixel = toInt(snap((1.0 - zeroPosition) * e));
            along += zPixel - offsetOf(z) - m / 2;
        }
    }
    // Painting wants window coordinates, while renderColourImages wants offsets inside the picture
    // and passes false.
    if (addViewPosition) {
        along += toInt(roundHalfAway(vertical ? totalRect.y : totalRect.x));
        across += toInt(roundHalfAway(vertical ? totalRect.x : totalRect.y));
        if (halfLampMargin)
            across -= columnPitch / 2;
    }
    // Limited to half the int32 range, so that the sum of two such coordinates still fits.
    const int32_t a = static_cast<int32_t>(std::clamp<int64_t>(along, INT32_MIN / 2, INT32_MAX / 2));
    const int32_t b = static_cast<int32_t>(std::clamp<int64_t>(across, INT32_MIN / 2, INT32_MAX / 2));
    x = vertical ? b : a;
    y = vertical ? a : b;
}

// --- lamps and pictures ---------------------------------------------------------------------------

CErrorTrace* CLevelMeter::updateLamps()
{
    // The zero position must be current before anything below uses it, since lamp offsets depend
    // on it.
    computeRange(minMaxLink.owner() != nullptr ? minMaxLink.resolve() : nullptr);
    // Without columns the earlier geometry stays untouched. A minimal meter always has its single
    // column and goes on.
    if (!minimal && columnCount() < 1)
        return nullptr;
    int32_t d = 0;
    if (CErrorTrace* chain =
            CLevelMeterLamps::lampSize(getAttrDouble(CString("lamp-size")), flat, uiScale, fullName, d))
        return chain;
    const int32_t n = minimal ? 1 : columnCount();
    const int32_t width =
        CLevelMeterLamps::columnWidth(acrossExtent(), n, halfLampMargin, vertical, columnImageIndices);
    columnPitch = width;
    if (CErrorTrace* chain = renderLampImages(width, d, 0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const CLevelMeterLamps::CLayout layout = CLevelMeterLamps::layout(alongExtent(), d, zeroBase, reversed, vertical);
    lampCount = layout.lampCount;
    lampRemainder = layout.lampRemainder;
    if (!updateRulerScale)
        return nullptr;
    CRuler* ruler = scaleRulerLink.owner() != nullptr ? scaleRulerLink.resolve() : nullptr;
    if (ruler == nullptr)
        return nullptr;
    // lampCoordinate divides ruler positions by the lamp size, so the ruler has to run between the
    // ends the lamp layout chose. Otherwise bars and scale marks would drift apart.
    ruler->scale.start = layout.start;
    ruler->scale.end = layout.end;
    ruler->isScaleEndsExternal = true;
    if (ruler->area != nullptr)
        ruler->area->forceNotify();
    return nullptr;
}

CErrorTrace* CLevelMeter::renderLampImages(int32_t columnWidth, int32_t lampSize, int32_t variant)
{
    const int32_t w = std::clamp(vertical ? columnWidth : lampSize, 0, 4096);
    const int32_t h = std::clamp(vertical ? lampSize : columnWidth, 0, 4096);
    // An unchanged size means that the wider picture still fits too, so both variants are skipped.
    // Variant 1 is reached only from below, after variant 0 has changed.
    if (variant == 0 && w == lampWidth && h == lampHeight)
        return nullptr;
    const std::vector<uint8_t> pixels = CLevelMeterLamps::lampPixels(w, h, vertical, inverted, zeroBase);
    CImageLayer& layer = *lampImages[variant & 1];
    layer.clear();
    if (w > 0 && h > 0)
        layer.encode(1.0, 0, pixels.data(), w, h, 32, 0, 0, 0, 0, 0.0, 2, false);
    // Variant 0 calls this method once more for variant 1, which stops here and ends the
    // recursion.
    if (variant != 0)
        return nullptr;
    // Recorded for the normal width only and before the calls below, because renderColourImages
    // reads these members and adds the extra pixel of variant 1 itself.
    lampWidth = w;
    lampHeight = h;
    if (CErrorTrace* chain = renderLampImages(columnWidth + 1, lampSize, 1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = renderColourImages(0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    invalidate();
    return nullptr;
}

const CColor* CLevelMeter::slotColour(int32_t slot, double position)
{
    if (colorSlots == nullptr)
        return nullptr;
    colorSlots->resolve();
    const int32_t count = colorSlots->slotCount();
    // The colours lie row after row: with 4 slots, slot 3 of row 2 is entry 11.
    const int32_t index = colorSlots->currentRow * count + slot;
    if (slot >= count || index < 0 || index >= colorSlots->colors.count()) {
        CString line("WRONG COLOR INDEX ");
        line.append(CString::fromInt(slot));
        logLine(line);
        return colorSlots->defaultColor();
    }
    if (slot != 3)
        return static_cast<const CColor*>(*colorSlots->colors.at(index));
    // The zone ramp: the slot's colour name, picked at the gradient position.
    CString name;
    // A leading slash marks a complete name, which is used without the base name. For row Hot,
    // base Meter and slot Zone give MeterZone_Hot, while /Zone gives Zone_Hot.
    const CString& slotName = colorSlots->slotNames[slot];
    if (!slotName.isEmpty() && slotName.charAt(0) == '/') {
        name = slotName.mid(1, slotName.length() - 1);
    } else {
        name = colorSlots->baseName;
        name.append(slotName);
    }
    const CString& row = colorSlots->rowNames[colorSlots->currentRow];
    if (!row.isEmpty()) {
        name.appendC("_");
        name.append(row);
    }
    // The dynamic palette is asked only when no fixed palette is set; a name missing from the
    // fixed one does not fall through to it.
    if (colorSlots->palette != nullptr)
        return colorSlots->palette->findColor(name, position);
    if (colorSlots->dynamicPalette != nullptr)
        return colorSlots->dynamicPalette->findColor(name, position);
    return nullptr;
}

CErrorTrace* CLevelMeter::updateLampColours()
{
    lampColours.clear();
    if (colorSlots != nullptr && colorSlots->rootTable != nullptr) {
        // Stamped before any return below, so a failed or shortened update does not leave the
        // colours stale and start the same work on each new value.
        colourStampPalette = colorSlots->rootTable->palette;
        colourStampDynamic = colorSlots->rootTable->dynamicPalette;
    }
    if (lampCount == 1) {
        lampColours.push_back(slotColour(3, 0.0));
        return nullptr;
    }
    // Kept in a member because addPeakMarker also uses the red position to choose its colour.
    zonePositions = CLevelMeterLamps::zonePositions(rangeValid, rangeMin, rangeSpan, zoneRed, zoneYellow, inverted);
    for (double position : CLevelMeterLamps::gradientPositions(lampCount, zonePositions, zeroBase))
        lampColours.push_back(slotColour(3, position));
    if (CErrorTrace* chain = renderColourImages(0))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CLevelMeter::renderColourImages(int32_t variant)
{
    CImageLayer& out = *colourImages[variant & 1];
    // The picture spans the full length of the view along the lamps, but just one column across
    // it. Variant 1 adds its pixel on the short side.
    const int32_t w = vertical ? lampWidth + variant : toInt(roundHalfAway(totalRect.width), 0.0, kMaxSide);
    const int32_t h = vertical ? toInt(roundHalfAway(totalRect.height), 0.0, kMaxSide) : lampHeight + variant;
    if (lampColours.empty() || w <= 0 || h <= 0 || !lampImages[variant & 1]->hasPixels()) {
        out.clear();
        return nullptr;
    }
    CLinearBitmap bitmap;
    if (CErrorTrace* chain = bitmap.resize(w, h))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Pixels that no lamp covers must be zero, since the alpha step below decides by colour.
    std::fill(bitmap.pixels(), bitmap.pixels() + size_t(bitmap.stride()) * h, uint8_t(0));
    const CImageLayerRef lamp = lampImages[variant & 1]->toRef();
    const int32_t colours = static_cast<int32_t>(lampColours.size());
    for (int32_t j = 0; j < lampCount; ++j) {
        const int32_t k = CLevelMeterLamps::colourIndex(j, lampCount, zeroPosition, mirroredZones, colours);
        int32_t x = 0, y = 0;
        // Column 0 without the view position gives offsets inside the picture, so one picture can
        // serve any column of its width.
        lampCellOrigin(0, j, false, x, y);
        if (zeroBase && reversed && vertical)
            --y;
        bitmap.drawImageLayer(lamp, x, y, bitmap.bounds(), CColor::refOf(lampColours[k]), 1.0, false);
    }
    // Makes a pixel opaque as soon as one colour byte is not 0, so pure black becomes transparent.
    // The loop runs over w * h pixels without looking at the stride and so relies on rows of
    // exactly w * 4 bytes.
    uint8_t* p = bitmap.pixels();
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i, p += 4)
        p[3] = (p[0] | p[1] | p[2]) != 0 ? 255 : 0;
    out.clear();
    out.encode(1.0, 0, bitmap.pixels(), w, h, 32, 0, 0, 0, 0, 0.0, 4, false);
    // The wider picture is rendered from variant 0 only, which limits the recursion to one step.
    if (variant != 0)
        return nullptr;
    if (CErrorTrace* chain = renderColourImages(1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    invalidate();
    return nullptr;
}

CErrorTrace* CLevelMeter::updateRulers()
{
    CRuler* channelRuler = channelRulerLink.owner() != nullptr ? channelRulerLink.resolve() : nullptr;
    CRuler* freqRuler = freqRulerLink.owner() != nullptr ? freqRulerLink.resolve() : nullptr;
    if (channelRuler == nullptr && freqRuler == nullptr)
        return nullptr;
    if (channelRuler != nullptr) {
        if (CErrorTrace* chain = channelRuler->setAttrInt(CString("is-hidden"), minimal ? 1 : 0, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    const int32_t n = columnCount();
    const double x = acrossExtent();
    const double p = n < 1 ? 0.0 : x / n;
    // The ruler ends sit on the centres of the first and last column: 200 pixels for 4 columns
    // give p = 50, lo = 25 and hi = 175.
    double lo = p / 2.0, hi = (n - 0.5) * p;
    // With half margins the outer columns are centred on the edges, so the scale covers the whole
    // width. The lambda below captures lo and hi by reference, so this applies to both rulers.
    if (halfLampMargin && freqRuler != nullptr) {
        lo = 0.0;
        hi = x - 1.0;
    }
    auto place = [&](CRuler* ruler) -> CErrorTrace* {
        ruler->scale.start = lo;
        ruler->scale.end = hi;
        ruler->isScaleEndsExternal = true;
        if (CErrorTrace* chain = ruler->setAttrDouble(CString("label-size"), p, true))
            return chain;
        if (ruler->area != nullptr)
            ruler->area->forceNotify();
        return nullptr;
    };
    CLevelMeterListener* first = listeners.empty() ? nullptr : listeners.front();
    if (!minimal && first != nullptr && first->audioChannelsList != nullptr && channelRuler != nullptr) {
        if (CErrorTrace* chain = place(channelRuler))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain =
                channelRuler->setAttributeText(CString("titles"), first->audioChannelsList->fullName, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (freqRuler != nullptr) {
        if (CErrorTrace* chain = place(freqRuler))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

// --- painting -------------------------------------------------------------------------------------

bool CLevelMeter::prepareToPaint()
{
    // Errors are logged and consumed in this method, since its result only says whether there is
    // something to paint. Painting goes on with whatever could be built.
    if (coloursStale()) {
        if (CErrorTrace* chain = updateLampColours())
            logErrorsAndDelete(chain);
    }
    // The flag is cleared before each rebuild, so a request raised during the rebuild leads to
    // another round instead of being lost.
    while (needsRebuild) {
        needsRebuild = false;
        if (CErrorTrace* chain = rebuildLamps())
            logErrorsAndDelete(appendError(chain, QOR_HERE, fullName, g_emptyString));
    }
    if (!canDraw())
        return false;
    buildDrawList();
    drawnList = drawList;
    drawnLampOpacities = lampOpacities;
    return true;
}

void CLevelMeter::paint()
{
    for (const auto& record : drawList) {
        // The one drawItem is reused: its rectangle is moved for each lamp run or threshold marker
        // and limits what is visible of the column picture. Peak markers go to the fixed item,
        // whose rectangle is left alone.
        const int32_t target = record.ownItem ? drawItem : fixedItemIndex;
        if (record.ownItem)
            setItemRect(drawItem, record.rect);
        if (record.layer != nullptr)
            drawImageLayerInItem(record.layer, record.x, record.y, target, record.color, record.opacity, false, false);
        else
            fillItemRect(target, record.color, 255);
    }
}

void CLevelMeter::buildDrawList()
{
    drawList.clear();
    // Each column has lampCount + 4 entries, for lamps -2 to lampCount + 1. With 30 lamps that is
    // 34 entries, lamp -2 at 0 and lamp 31 at 33. An entry of -1 means that no run covered the
    // lamp.
    lampOpacities.assign(columnImageIndices.size() * static_cast<size_t>(std::max<int32_t>(lampCount, 0) + 4), -1.0);
    const int32_t n = columnCount();
    if (n < 1 || listeners.empty())
        return;
    CLevelMeterListener* first = listeners.front();
    if (minimal) {
        // Without a complete channel the column is still drawn from end to end, at brightness 0,
        // so the unlit lamps stay visible.
        if (completeChannelCount <= 0) {
            addLampRun(0, -1, lampCount, 0.0);
        } else if (densityMode) {
            if (density.histograms.empty())
                density.histograms.resize(1);
            addDensityRuns(0, density.histograms[0]);
        } else {
            // The bar starts at the low end of the range only if the value lies above it. For a
            // range from -60 to 0 and a value of -70, r is negative and base equals the value, so
            // the bar has no length. With a zero base it starts at 0.
            double base = 0.0;
            if (!zeroBase) {
                double r = rangeValid ? (sumValue - rangeMin) / rangeSpan : -0.0001;
                if (rangeValid && inverted)
                    r = 1.0 - r;
                base = r > 0.0 ? (inverted ? rangeMin + rangeSpan : rangeMin) : sumValue;
            }
            addBar(0, sumValue, base);
        }
        if (completeChannelCount > 0 && peakShown)
            addPeakMarker(0, sumPeak);
        if (hasThresholdBridge)
            addThresholdMarker(0);
        return;
    }
    CLevelMeterCellMap& cells = multibandDisplay ? first->bandCellMap : first->channelCellMap;
    CLevelMeterCellMap& other = multibandDisplay ? first->channelCellMap : first->bandCellMap;
    const int32_t groups = static_cast<int32_t>(first->groupPerChannel.size());
    auto groupOf = [&](int32_t c) { return c >= 0 && c < groups ? first->groupPerChannel[c] : -1; };
    for (int32_t i = 0; i < n; ++i) {
        // s is the column whose data is shown. A column without fresh data borrows from the first
        // earlier fresh one, in the same group unless bands are shown. With groups 0, 0, 1 and
        // only channel 0 fresh, column 1 repeats column 0 and column 2 stays dark.
        int32_t s = -1;
        if (cells.isAllFresh(i, &other)) {
            s = i;
        } else if (i > 0) {
            for (int32_t k = 0; k < i && s < 0; ++k)
                if (cells.isAllFresh(k, &other) && (multibandDisplay || groupOf(k) == groupOf(i)))
                    s = k;
        }
        bool fresh = false;
        double value = -400.0;
        if (s >= 0 && multibandDisplay) {
            if (s < first->bandCount()) {
                value = first->bandLevels[s];
                if (!isRawData())
                    value = decibels(value);
                fresh = true;
            }
        } else if (s >= 0) {
            const int32_t count = first->channelCount();
            // channelLevels holds an equal block for each channel, of which the first entry is
            // shown. With 8 entries for 2 channels, k is 4 and channel 1 starts at 4. The fallback
            // of 1 avoids a division by zero.
            const size_t k = count > 0 ? first->channelLevels.size() / size_t(count) : 1;
            const size_t at = size_t(s) * k;
            if (at < first->channelLevels.size())
                value = first->channelLevels[at].value;
            fresh = true;
        }
        if (!fresh || s < 0) {
            addLampRun(i, -1, lampCount, 0.0);
        } else if (densityMode) {
            // Nothing may have been deposited for this source yet. The new empty histogram then
            // reads as zeros in addDensityRuns.
            if (density.histograms.size() < size_t(s) + 1)
                density.histograms.resize(size_t(s) + 1);
            addDensityRuns(i, density.histograms[s]);
        } else {
            // Same rule as in the minimal form: a value outside the low end, or an invalid range,
            // leaves base equal to value and so a bar without length.
            double base = value;
            if (zeroBase) {
                base = 0.0;
            } else if (rangeValid) {
                const double r = (value - rangeMin) / rangeSpan;
                if (inverted)
                    base = 1.0 - r > 0.0 ? rangeMin + rangeSpan : value;
                else
                    base = r > 0.0 ? rangeMin : value;
            }
            addBar(i, value, base);
        }
        if (s != -1 && peakShown) {
            double peak = 0.0;
            if (multibandDisplay)
                peak = decibels(s < static_cast<int32_t>(first->bandPeaks.size()) ? first->bandPeaks[s] : 1.0);
            else
                peak = s < static_cast<int32_t>(first->channelPeaks.size()) ? first->channelPeaks[s].value : -400.0;
            addPeakMarker(i, peak);
        }
        if (hasThresholdBridge)
            addThresholdMarker(i);
    }
}

void CLevelMeter::addBar(int32_t column, double value, double base)
{
    CRulerScale* scale = rulerScale();
    // Without a scale no value can be placed, so the column is drawn unlit.
    if (scale == nullptr) {
        addLampRun(column, -1, lampCount, 0.0);
        return;
    }
    for (const CLevelMeterLamps::CRun& run :
         CLevelMeterLamps::barRuns(lampCoordinate(*scale, value), lampCoordinate(*scale, base), lampCount))
        addLampRun(column, run.first, run.last, run.brightness);
}

void CLevelMeter::addDensityRuns(int32_t column, const std::vector<double>& h)
{
    // Lamps beyond the histogram count as 0, so a short or empty one needs no special case.
    auto valueAt = [&](int32_t j) {
        return j >= 0 && j < static_cast<int32_t>(h.size()) ? std::clamp(h[j], 0.0, 1.0) : 0.0;
    };
    int32_t first = -1;
    double runValue = 0.0;
    // Joins neighbouring lamps of nearly equal density, which keeps the number of records low. For
    // 4 lamps with 0, 0, 0.5, 0.5 the runs are -1 to 1 at 0, 2 to 3 at 0.5 and 4 to 4 at 0. The
    // last one comes from the call after the loop.
    for (int32_t j = 0; j <= lampCount; ++j) {
        const double v = valueAt(j);
        if (std::fabs(v - runValue) > 0.001) {
            addLampRun(column, first, j - 1, runValue);
            first = j;
            runValue = v;
        }
    }
    addLampRun(column, first, lampCount, runValue);
}

void CLevelMeter::addLampRun(int32_t column, int32_t first, int32_t last, double brightness)
{
    if (last < first || column < 0 || column >= static_cast<int32_t>(columnImageIndices.size()))
        return;
    int32_t x0 = 0, y0 = 0;
    // The rectangle starts at the run's leftmost or topmost lamp, which is the last one when not
    // reversed. With a length of 100 and lamps of 10 pixels, lamps 2 to 4 cover 50 to 80, starting
    // with lamp 4.
    lampCellOrigin(column, reversed ? first : last, true, x0, y0);
    CRealRect rect;
    // Item rectangles are relative to the view, while the origin includes the view position.
    rect.x = x0 - totalRect.x;
    rect.y = y0 - totalRect.y;
    const double lamps = double(last) - first + 1.0;
    if (vertical) {
        rect.width = totalRect.width;
        rect.height = lampHeight * lamps;
    } else {
        rect.width = lampWidth * lamps;
        rect.height = totalRect.height;
    }
    if (densityMode && lampRemainder > 0 && rect.width >= 1e-5 && rect.height >= 1e-5) {
        // The partly shown last lamp is left out of density displays.
        const double w = lampRemainder;
        // Cuts the remainder off at the high end. A vertical meter of 105 pixels with a remainder
        // of 5 keeps 0 to 100 when reversed and 5 to 105 otherwise.
        CRealRect window{0.0, 0.0, totalRect.width, totalRect.height};
        if (vertical) {
            window.height -= w;
            window.y = reversed ? 0.0 : w;
        } else {
            window.width -= w;
            window.x = reversed ? 0.0 : w;
        }
        if (window.width < 1e-5 || window.height < 1e-5) {
            rect = CRealRect{};
        } else {
            const double left = std::max(rect.x, window.x), top = std::max(rect.y, window.y);
            const double right = std::min(rect.x + rect.width, window.x + window.width);
            const double bottom = std::min(rect.y + rect.height, window.y + window.height);
            rect = CRealRect{left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
        }
    }
    CLevelMeterDrawRecord& record = drawList.emplace_back();
    record.rect = rect;
    record.opacity =
        CLevelMeterLamps::runOpacity(brightness) * cumulativeDrawOpacity * (isDisabledInTree() ? 0.25 : 1.0);
    const size_t stride = static_cast<size_t>(std::max<int32_t>(lampCount, 0)) + 4;
    // Records the opacity per lamp for sameLook. Runs may reach past the ends, so the loop is
    // limited to the lamps that have an entry; lamp + 2 moves lamp -2 to index 0 of the column's
    // block.
    for (int32_t lamp = std::max(first, -2); lamp <= std::min(last, lampCount + 1); ++lamp) {
        const size_t at = static_cast<size_t>(column) * stride + static_cast<size_t>(lamp + 2);
        if (at < lampOpacities.size())
            lampOpacities[at] = record.opacity;
    }
    record.layer = colourImages[columnImageIndices[column] & 1].get();
    // This is the origin of the full column picture, not of the run. The item rectangle set above
    // picks out the lamps that show.
    lampCellOrigin(column, kNoLamp, true, record.x, record.y);
    record.color = colorSlots != nullptr ? colorSlots->disabledColor : nullptr;
    record.ownItem = true;
}

void CLevelMeter::addThresholdMarker(int32_t column)
{
    const auto* entry = thresholds.find(column);
    CRulerScale* scale = rulerScale();
    if (entry == nullptr || scale == nullptr || column < 0 || column >= static_cast<int32_t>(columnImageIndices.size()))
        return;
    const double p = scale->valueToPosition(entry->value, false);
    int32_t x = 0, y = 0;
    lampCellOrigin(column, 0, true, x, y);
    const CImageLayer* picture = lampImages[columnImageIndices[column] & 1].get();
    // The layer stays null, which makes paint fill the rectangle with the colour and lets sameLook
    // treat the record as a marker.
    CLevelMeterDrawRecord& record = drawList.emplace_back();
    if (vertical)
        record.rect = CRealRect{x - totalRect.x, p, double(picture->geometry.width), 2.0};
    else
        record.rect = CRealRect{p, y - totalRect.y, 2.0, double(picture->geometry.height)};
    record.color = slotColour(2, 0.0);
    record.opacity = 1.0;
    record.ownItem = true;
}

void CLevelMeter::addPeakMarker(int32_t column, double peak)
{
    CRulerScale* scale = rulerScale();
    if (scale == nullptr || column < 0 || column >= static_cast<int32_t>(columnImageIndices.size()))
        return;
    const double cp = lampCoordinate(*scale, peak);
    const int32_t f = CLevelMeterLamps::lampFloor(cp, lampCount);
    // A peak between two lamps is placed between their origins. With f = 4 and a fraction of 0.3,
    // origins of 50 and 40 give 50 * 0.7 + 40 * 0.3 = 47. A coordinate that is not finite takes
    // the origin of lamp f.
    const double fraction = std::isfinite(cp) ? std::clamp(cp, -2.0, lampCount + 2.0) - f : 0.0;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    lampCellOrigin(column, f, true, ax, ay);
    lampCellOrigin(column, f + 1, true, bx, by);
    const double a = vertical ? ay : ax, b = vertical ? by : bx;
    double q = snap(a * (1.0 - fraction) + b * fraction);
    const double position = vertical ? totalRect.y : totalRect.x;
    const int32_t m = vertical ? lampHeight : lampWidth;
    // Keeps a peak beyond the top of the range inside the view: the marker stops one lamp before
    // the far edge when reversed, and at the near edge otherwise.
    if (reversed)
        q = std::min(q, snap(position + alongExtent() - m));
    else
        q = std::max(q, snap(position));
    CLevelMeterDrawRecord& record = drawList.emplace_back();
    record.x = vertical ? ax : toInt(q);
    record.y = vertical ? toInt(q) : ay;
    double r = rangeValid ? (peak - rangeMin) / rangeSpan : -0.0001;
    if (rangeValid && inverted)
        r = 1.0 - r;
    // The tolerance makes a peak exactly on the border count as red despite rounding. For a range
    // from -60 to 0, a peak of -6 has r = 0.9 and is red if the zone starts at 0.9.
    const bool red = r > zonePositions.red || std::fabs(r - zonePositions.red) <= kEps;
    record.color = slotColour(red ? 1 : 0, 0.0);
    record.opacity = 1.0;
    record.rect = CRealRect{};
    record.layer = lampImages[columnImageIndices[column] & 1].get();
    // Sends the marker to the fixed item, so paint ignores the empty rectangle and does not limit
    // the picture with it.
    record.ownItem = false;
}

// --- pointer forwarding ---------------------------------------------------------------------------

CView* CLevelMeter::findTargetKnob()
{
    // Events are forwarded only while there is a threshold to adjust. The knob is looked up for
    // each event and not kept, so no pointer to a removed view remains; an object that is not a
    // view gives null.
    if (thresholds.count() == 0)
        return nullptr;
    CString path = getAttr(CString("target-knob"));
    if (path.isEmpty())
        return nullptr;
    path.appendC(".knob-base");
    return dynamic_cast<CView*>(findObjectByPath(path));
}

CErrorTrace* CLevelMeter::forward(const char* event, CAttrMap* args, bool mark)
{
    CView* knob = findTargetKnob();
    // A path that leads back to the meter itself would forward the event without end.
    if (knob == nullptr || knob == this)
        return nullptr;
    CErrorTrace* chain = nullptr;
    if (args == nullptr) {
        chain = knob->runEvent(CString(event));
    } else {
        // Written into the caller's map, so the mark is still there after the call. It lets the
        // knob tell that the press came from a meter.
        if (mark)
            (*args)[CString("is-from-level-meter")].setInt(1);
        chain = knob->runEvent(CString(event), *args);
    }
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CLevelMeter::onMouseEnter()
{
    return forward("mouse-enter", nullptr, false);
}

CErrorTrace* CLevelMeter::onMouseExit()
{
    return forward("mouse-exit", nullptr, false);
}

CErrorTrace* CLevelMeter::onMouseMove(CAttrMap& args)
{
    return forward("mouse-move", &args, false);
}

CErrorTrace* CLevelMeter::onMousePress(CAttrMap& args)
{
    // Both kinds of press carry the mark; moves, releases and wheel events are passed on without
    // it.
    return forward("mouse-press", &args, true);
}

CErrorTrace* CLevelMeter::onMousePressR(CAttrMap& args)
{
    return forward("mouse-press-r", &args, true);
}

CErrorTrace* CLevelMeter::onMouseRelease(CAttrMap& args)
{
    return forward("mouse-release", &args, false);
}

CErrorTrace* CLevelMeter::onMouseReleaseR(CAttrMap& args)
{
    return forward("mouse-release-r", &args, false);
}

CErrorTrace* CLevelMeter::onMouseCancel()
{
    return forward("mouse-cancel", nullptr, false);
}

CErrorTrace* CLevelMeter::onMouseCancelR()
{
    return forward("mouse-cancel-r", nullptr, false);
}

CErrorTrace* CLevelMeter::onMouseWheel(CAttrMap& args)
{
    return forward("mouse-wheel", &args, false);
}

CErrorTrace* CLevelMeter::onMouseXbuttonRelease(CAttrMap& args)
{
    return forward("mouse-xbutton-release", &args, false);
}

} // namespace qor
