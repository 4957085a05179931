// CControlSurfaceBase: the cursor read-out, published as attributes of the surface ("curpos-*")
// for the views that show it, and the two cross-hair lines.
#include "CControlSurfaceBase.h"

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Window/CHIDInfo.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// 12 / ln 2: semitones per natural logarithm.
constexpr double kSemitonesPerLn = 17.312340490667562;

} // namespace

// Names the nearest tempered note relative to A4 = 440 Hz and gives the signed rest in cents.
// Example: 450 Hz is about 0.39 semitones up, so the note is "A4" and cents is "39". Both strings
// are emptied first, so an unusable frequency leaves them blank.
void CControlSurfaceBase::noteOfFrequency(double frequency, CString& note, CString& cents)
{
    note = CString();
    cents = CString();
    // No note is defined at 0 Hz or below (the logarithm has no value there).
    if (!std::isfinite(frequency) || frequency <= 0.0)
        return;
    const double semitones = std::log(frequency / 440.0) * kSemitonesPerLn;
    if (!std::isfinite(semitones) || std::fabs(semitones) > 1e6)
        return;
    const auto g = static_cast<int32_t>(roundHalfAway(semitones));
    // The remainder of a negative number is negative in C++, so notes below A4 are shifted into 0
    // to 11: g = -1 gives 11 (G#), g = -12 gives 0 (A).
    const int32_t index = g < 0 ? (g + 1) % 12 + 11 : g % 12;
    // The octave number changes at C, not at A. g = 2 is B4 and g = 3 is C5; downward, g = -9 is
    // C4 and g = -10 is B3.
    const int32_t octave = g < 0 ? (g - 2) / 12 + 4 : (g + 9) / 12 + 4;
    note.appendChar(static_cast<unsigned>("AABCCDDEFFGG"[index]));
    if (" #  # #  # #"[index] != ' ')
        note.appendChar('#');
    note.append(CString::fromInt(octave));
    cents = CString::fromInt(static_cast<int32_t>(roundHalfAway((semitones - g) * 100.0)));
}

// Turns a fraction of the axis into the range's own value, undoing scalePower as mapAxisValue
// does. Example: on a logarithmic range of 20 to 20000 the fraction 0.5 gives about 632. A power
// of 0 is skipped because its reciprocal does not exist.
double CControlSurfaceBase::rangeValueAt(const CMinMax& range, double fraction)
{
    double f = fraction;
    if (std::fabs(range.scalePower - 1.0) > kEps && range.scalePower != 0.0)
        f = f >= 0.0 ? std::pow(f, 1.0 / range.scalePower) : 0.0;
    const double v = range.isLog ? std::exp(std::log(range.max / range.min) * f + std::log(range.min))
                                 : range.min + (range.max - range.min) * f;
    return std::isfinite(v) ? v : 0.0;
}

// Settles the position first, then the point and layer it belongs to, and only then writes the
// texts, flags and lines. The first failing write ends the call, so the cross-hair lines keep
// their old place in that case.
CErrorTrace* CControlSurfaceBase::updateCursorReadout()
{
    if ((!exportX && !exportY && !exportBW) || layers.empty()) {
        clearItemRect(readoutItemA);
        clearItemRect(readoutItemB);
        return nullptr;
    }
    // Both lines start just outside the view and stay there unless the export of their axis gives
    // them a position below.
    CRealRect horizontal{0.0, -1.0, totalRect.width, 1.0};
    CRealRect vertical{-1.0, 0.0, 1.0, totalRect.height};
    double pos[2] = {0.0, 0.0};
    double visible[2] = {0.0, 0.0};
    bool hidden = pointerOutside || !getCursorPosInView(visible[0], visible[1], true);
    getCursorPosInView(pos[0], pos[1], false);
    // The last pixel stands for 1, hence the minus one: a plot 101 wide divides by 100. The lower
    // bound of 1.1 keeps the divisor at 0.1 or more when the plot has no size.
    const double w = std::max(1.1, plotWidth) - 1.0;
    double h = std::max(1.1, plotHeight) - 1.0;

    if (selectedSegment >= 0) {
        double dragged[2] = {0.0, 0.0};
        if (getDragPosition(dragged)) {
            pos[0] = dragged[0];
            pos[1] = dragged[1];
            // getDragPosition scales by the full plotHeight, so the pixel is added back to let the
            // division below return the same y.
            h += 1.0;
        }
    } else if (hoverSegment >= 0 && hoverSegment < static_cast<int32_t>(segmentRecords.size())) {
        double projected[2] = {0.0, 0.0};
        const CSegmentRecord& s = segmentRecords[static_cast<size_t>(hoverSegment)];
        // The segment ends include the origin of totalRect, while pos is relative to the view.
        const double ax = s.ends[0] - totalRect.x, ay = s.ends[1] - totalRect.y;
        const double dx = s.ends[2] - s.ends[0], dy = s.ends[3] - s.ends[1];
        const double t = (pos[0] - ax) * dx + (pos[1] - ay) * dy;
        const double length2 = dx * dx + dy * dy;
        if (length2 > kEps && t > 0.0 && t < length2) {
            projected[0] = ax + dx * t / length2;
            projected[1] = ay + dy * t / length2;
        }
        pos[0] = projected[0];
        pos[1] = projected[1];
    }

    // The hovered point comes first; the current point counts only while a drag is active. With
    // neither, the free cursor position is read against the active layer.
    CPointRef ref;
    if (getPoint(hoverRef) != nullptr)
        ref = hoverRef;
    else if (getPoint(currentRef) != nullptr && dragInfo.isActive)
        ref = currentRef;
    const CControlSurfacePoint* point = getPoint(ref);
    const int32_t layer = point != nullptr ? ref.layer : activeLayer;
    const CControlSurfaceRecord* record = layerAt(layer);

    // A value that did not change is not written again: the read-out also runs before every
    // paint, and a bound view that redraws on each write would otherwise ask for the next paint.
    auto setText = [this](const char* name, const CString& text) -> CErrorTrace* {
        // An attribute of the empty type counts as not stored, so the first write goes through
        // even for an empty text.
        const CAttrValue* stored = attributes.findValue(CString(name));
        if (stored != nullptr && stored->type() != CAttrValue::typeEmpty && stored->toString() == text)
            return nullptr;
        return setAttributeText(CString(name), text, true);
    };
    auto setInt = [this](const char* name, int32_t value) -> CErrorTrace* {
        const CAttrValue* stored = attributes.findValue(CString(name));
        if (stored != nullptr && stored->type() == CAttrValue::typeInt && stored->getInt(0) == value)
            return nullptr;
        return setAttrInt(CString(name), value, true);
    };
    auto setReal = [this](const char* name, double value) -> CErrorTrace* {
        const CAttrValue* stored = attributes.findValue(CString(name));
        if (stored != nullptr && stored->type() == CAttrValue::typeReal && stored->getDouble(0.0) == value)
            return nullptr;
        return setAttrDouble(CString(name), value, true);
    };
    // False tells the caller that no text was made, so it can try the next source.
    auto formatted = [](CUIParam* param, double normalized, int valueIndex, CString& out) {
        if (param == nullptr || param->bridge == nullptr)
            return false;
        param->bridge->formatNormalized(out, normalized, valueIndex, -1);
        return true;
    };

    bool hasY = false;
    double yRemembered = 0.0;
    if (exportX && !hidden && record != nullptr) {
        // With a point its stored x is used rather than the cursor, so the line and the texts snap
        // to the point.
        const double m = point != nullptr ? point->x : (pos[0] - plotX) / w;
        vertical.x = w * m + plotX;
        double v = mapAxisValue(0, layer, m, true);
        if (point != nullptr)
            v = std::clamp(v, 0.0, 1.0);
        CString text;
        double f = 0.0;
        // The sources are tried in order: the XY parameter, the X parameter, then the bare range.
        // In the last case v is still the plain fraction if the layer has no X parameter. With no
        // source f stays 0, for which noteOfFrequency gives blank texts.
        if (formatted(record->paramXY, v, 0, text)) {
            f = record->paramXY->getDisplayedNumber(v, 0);
        } else if (formatted(record->paramX, v, 0, text)) {
            f = record->paramX->getDisplayedNumber(v, 0);
        } else if (record->minMaxX != nullptr) {
            f = rangeValueAt(*record->minMaxX, v);
            text = CAudioParamConverterFreq::formatFrequency(f, 0);
        }
        CString note;
        CString cents;
        noteOfFrequency(f, note, cents);
        // Blank texts are written too, so that a note from an earlier position does not remain.
        for (const auto& [name, value] : {std::pair<const char*, const CString*>{"curpos-x", &text},
                                          {"curpos-note", &note},
                                          {"curpos-detone", &cents}}) {
            if (CErrorTrace* chain = setText(name, *value))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }

    if (exportY && !hidden && record != nullptr) {
        const double y = point != nullptr ? point->y : 1.0 - (pos[1] - plotY) / h;
        // For a point of kind 3 the line ignores y and sits 15 scaled units above the lower end,
        // for example 30 units at a uiScale of 2.
        horizontal.y = point != nullptr && point->kind == 3 ? plotY - 15.0 * uiScale + h : (1.0 - y) * h + plotY;
        hasY = true;
        yRemembered = y;
        double v = mapAxisValue(1, layer, y, true);
        if (point != nullptr)
            v = std::clamp(v, 0.0, 1.0);
        CString text;
        // The && chain stops at the first source that formats: value 1 of the XY parameter, else
        // value 0 of the Y parameter, else the range.
        if (!formatted(record->paramXY, v, 1, text) && !formatted(record->paramY, v, 0, text) &&
            record->minMaxY != nullptr)
            text = CString::fromDouble(rangeValueAt(*record->minMaxY, v), 1);
        CString alternative;
        if (record->minMaxYAlt != nullptr && scrollerBaseViewYAlt != nullptr) {
            CView* alt = scrollerBaseViewYAlt;
            double yy = 0.0;
            if (point != nullptr) {
                // The point's height is moved from this view's frame to that of the alternative
                // view, whose own height then sets the fraction.
                yy = plotY + h * (1.0 - point->y) + totalRect.y - alt->totalRect.y;
            } else {
                double ax = 0.0;
                alt->getCursorPosInView(ax, yy, false);
            }
            const double height = alt->totalRect.height;
            // View y is flipped to a fraction: a height of 101 and yy = 25 give 0.75. A height of
            // 1 would divide by zero and reads 0.
            double g = std::fabs(height - 1.0) <= kEps ? 0.0 : 1.0 - yy / (height - 1.0);
            g = std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0;
            alternative = CString::fromDouble(rangeValueAt(*record->minMaxYAlt, g), 1);
        }
        const CHIDInfo* hid = getHIDInfo();
        // The text shows when gainShown is set or while Ctrl is held. Otherwise a blank is written
        // and the opacity goes to 0.
        const bool shown = gainShown || (hid != nullptr && hid->isCtrl);
        if (CErrorTrace* chain = setText("curpos-y", shown ? text : CString()))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = setReal("curpos-y-opacity", shown && !text.isEmpty() ? 1.0 : 0.0))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = setText("curpos-y-alt", alternative))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    if (exportBW && !hidden) {
        CString text;
        // Bandwidth belongs to a point, so a free cursor leaves the text empty, which in turn sets
        // the opacity to 0.
        if (point != nullptr && record != nullptr)
            formatted(record->paramBW, point->bandwidth, 0, text);
        if (CErrorTrace* chain = setText("curpos-bw", text))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = setReal("curpos-bw-opacity", text.isEmpty() ? 0.0 : 1.0))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    if (hasY) {
        // The alignment flips only within 30 units of the window edge it is heading for and keeps
        // its state in between, so it does not flicker. With a window from 0 to 400, "bottom"
        // becomes "top" above 370 and returns below 30.
        const bool wasBottom = getAttr(CString("curpos-alignment")) == CString("bottom");
        bool bottom = wasBottom;
        const double n = (1.0 - yRemembered) * totalRect.height + totalRect.y;
        if (bottom && n > windowRect.y - 30.0 + windowRect.height)
            bottom = false;
        else if (!bottom && n < windowRect.y + 30.0)
            bottom = true;
        if (bottom != wasBottom) {
            if (CErrorTrace* chain = setText("curpos-alignment", CString(bottom ? "bottom" : "top")))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum"}) {
        if (CErrorTrace* chain = setInt(name, hidden ? 1 : 0))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    // The current point as the layer last counted its points.
    const bool valid = getPoint(currentRef) != nullptr;
    // At most one of the two value groups is shown: the first for a current point on the active
    // layer, the second for one on another layer. Without a valid current point both are hidden.
    const bool onActive = valid && currentRef.layer == activeLayer;
    const bool onOther = valid && !onActive;
    if (CErrorTrace* chain = setInt("curpos-hide-values", onActive ? 0 : 1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = setInt("curpos-hide-td-values", onOther ? 0 : 1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (valid) {
        // The colour comes from the point's hit record. If it has none, the attribute keeps its
        // last colour.
        for (const CPointHitRecord& hit : hitRecords) {
            if (hit.layer != currentRef.layer || hit.point != currentRef.point)
                continue;
            if (CErrorTrace* chain = setText("curpos-active-color", hit.colorName))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            break;
        }
    }
    setItemRect(readoutItemA, horizontal);
    setItemRect(readoutItemB, vertical);
    return nullptr;
}

} // namespace qor
