// The placement side of CView: the 32 placement attribute setters, the border syntax and the
// z-index rule. Lengths arrive in UI-scale units and reach the area multiplied by uiScale;
// offsets, ratios, percentages and opacities are not scaled.
#include "CView.h"

#include "UI/Layout/CViewArea.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/UiScale.h"

#include <cmath>
#include <cstdint>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewPlacement";

CErrorTrace* passUpPlacement(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// Starts a new chain, hence the null first argument; the argument text fills the '%1' of the
// message.
CErrorTrace* fail(int line, const CView* view, const char* message, const CString& argument)
{
    return appendError(nullptr, CString(kSourcePath), line, view->fullName, CString(message), argument);
}

// The decimal number syntax: optional leading "-", digits, one "." or "," and digits; the empty
// text (and "-", ".", ",") is 0. Anything else is no number: fallback.
double numberOr(const CString& text, double fallback)
{
    double value = 0.0;
    return parseDecimalText(text, value) ? value : fallback;
}

bool isPercent(const CString& text)
{
    // The length test comes first, because empty text has no last character to read.
    return text.length() > 0 && text.charAt(text.length() - 1) == '%';
}

// The percent form's value: the number before the "%" over 100 (no number: 0).
double percentOf(const CString& text)
{
    // "50%" gives 0.5 and "150%" gives 1.5; limiting the range is left to the caller.
    return numberOr(text.mid(0, text.length() - 1), 0.0) / 100.0;
}

// "left"/"top" -1, "center" 0, "right"/"bottom" 1; false for anything else.
bool readAlignment(const CString& text, bool horizontal, int32_t& out)
{
    if (text == "center") {
        out = 0;
        return true;
    }
    if (text == (horizontal ? "left" : "top")) {
        out = -1;
        return true;
    }
    if (text == (horizontal ? "right" : "bottom")) {
        out = 1;
        return true;
    }
    return false;
}

double clampUnit(double value)
{
    return value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
}

// The order is part of the contract: attrPlacement takes index plus one as the placement kind, so
// "inline" is 1 and "match" is 9. Entries must stay in step with the PLACE_ constants of
// CViewArea, and 0 stays free to mean that no name fitted.
const char* const kPlacementNames[] = {"inline",  "full",           "top",   "bottom",     "left",       "right",
                                       "overlay", "window-overlay", "match", "scroller-h", "scroller-v", "scroller-p"};

} // namespace

// --- alignments -------------------------------------------------------------------------------

CErrorTrace* CView::attrAlignmentH(CAttrValue& value)
{
    int32_t alignment = 0;
    // The area is touched only after the word is recognised, so an invalid value leaves the
    // previous alignment in force.
    if (!readAlignment(value.toString(), true, alignment))
        return fail(__LINE__, this,
                    "@qorstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
                    value.toString());
    area->setAlignmentH(alignment);
    return nullptr;
}

CErrorTrace* CView::attrAlignmentV(CAttrValue& value)
{
    int32_t alignment = 0;
    // Passing false selects the vertical words: "top" and "bottom" are accepted here while "left"
    // is an error.
    if (!readAlignment(value.toString(), false, alignment))
        return fail(__LINE__, this,
                    "@qorstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
                    value.toString());
    area->setAlignmentV(alignment);
    return nullptr;
}

CErrorTrace* CView::attrInlineAlignmentH(CAttrValue& value)
{
    // Uses the same words as alignment-h but sets a separate value in the area, so the two can
    // differ.
    int32_t alignment = 0;
    if (!readAlignment(value.toString(), true, alignment))
        return fail(__LINE__, this,
                    "@qorstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.",
                    value.toString());
    area->setInlineAlignmentH(alignment);
    return nullptr;
}

CErrorTrace* CView::attrInlineAlignmentV(CAttrValue& value)
{
    int32_t alignment = 0;
    if (!readAlignment(value.toString(), false, alignment))
        return fail(__LINE__, this,
                    "@qorstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.",
                    value.toString());
    area->setInlineAlignmentV(alignment);
    return nullptr;
}

// --- sizes ------------------------------------------------------------------------------------

CErrorTrace* CView::applySize(const CString& text, bool isWidth, bool isMinimum, bool isMaximum)
{
    // With both flags false the call sets the plain width or height. Keywords are tried first,
    // then the percent form, then the number, and a keyword is used only for the kinds its test
    // admits; a maximum takes just a percentage or a number.
    const bool isSize = !isMinimum && !isMaximum;
    // Under the match placement plain sizes are ignored without an error; minimums and maximums
    // still reach the area.
    if (isSize && area->placement == CViewArea::PLACE_MATCH)
        return nullptr;
    // Has the same effect as "100%": the ratio 1.0 is set.
    if (isSize && text == "full") {
        isWidth ? area->setWidthRatio(1.0) : area->setHeightRatio(1.0);
        return nullptr;
    }
    // "balanced" and "compact" serve both the plain size and the minimum, each with its own setter
    // in the area.
    if (!isMaximum && text == "balanced") {
        if (isMinimum)
            isWidth ? area->setMinWidthBalanced() : area->setMinHeightBalanced();
        else
            isWidth ? area->setWidthBalanced() : area->setHeightBalanced();
        return nullptr;
    }
    if (!isMaximum && text == "compact") {
        if (isMinimum)
            isWidth ? area->setMinWidthCompact() : area->setMinHeightCompact();
        else
            isWidth ? area->setWidthCompact() : area->setHeightCompact();
        return nullptr;
    }
    if (isSize && text == "full-compact") {
        // An inline view cannot take the full compact width beside its siblings: it becomes a strip.
        if (getAttr("placement") == "inline") {
            // A width turns the placement into "top" and a height into "left". This comes before
            // the size is set, and an error here returns with the size unchanged.
            if (CErrorTrace* chain = setAttributeText(CString("placement"), CString(isWidth ? "top" : "left"), true))
                return passUpPlacement(chain, __LINE__, this);
        }
        isWidth ? area->setWidthFullCompact() : area->setHeightFullCompact();
        return nullptr;
    }
    if (isPercent(text)) {
        // A ratio is relative, so uiScale must not be applied: "50%" is 0.5 at every scale.
        const double ratio = percentOf(text);
        if (isMinimum)
            isWidth ? area->setMinWidthRatio(ratio) : area->setMinHeightRatio(ratio);
        else if (isMaximum)
            isWidth ? area->setMaxWidthRatio(ratio) : area->setMaxHeightRatio(ratio);
        else
            isWidth ? area->setWidthRatio(ratio) : area->setHeightRatio(ratio);
        return nullptr;
    }
    // Unreadable text counts as 0 and raises no error. At a uiScale of 1.5, "120" becomes 180.
    const double size = numberOr(text, 0.0) * uiScale;
    if (isMinimum)
        isWidth ? area->setMinWidth(size) : area->setMinHeight(size);
    else if (isMaximum)
        isWidth ? area->setMaxWidth(size) : area->setMaxHeight(size);
    else
        isWidth ? area->setWidthFixed(size) : area->setHeightFixed(size);
    return nullptr;
}

CErrorTrace* CView::attrWidth(CAttrValue& value)
{
    return applySize(value.toString(), true, false, false);
}

CErrorTrace* CView::attrHeight(CAttrValue& value)
{
    return applySize(value.toString(), false, false, false);
}

CErrorTrace* CView::attrMinWidth(CAttrValue& value)
{
    return applySize(value.toString(), true, true, false);
}

CErrorTrace* CView::attrMinHeight(CAttrValue& value)
{
    return applySize(value.toString(), false, true, false);
}

CErrorTrace* CView::attrMaxWidth(CAttrValue& value)
{
    return applySize(value.toString(), true, false, true);
}

CErrorTrace* CView::attrMaxHeight(CAttrValue& value)
{
    return applySize(value.toString(), false, false, true);
}

CErrorTrace* CView::attrCompactWidth(CAttrValue& value)
{
    // "auto" leaves the area's compact width as it is; it does not reset a number given earlier.
    if (value.toString() == "auto")
        return nullptr;
    area->setCompactWidth(numberOr(value.toString(), 0.0) * uiScale);
    return nullptr;
}

CErrorTrace* CView::attrCompactHeight(CAttrValue& value)
{
    // As with the width, "auto" changes nothing in the area.
    if (value.toString() == "auto")
        return nullptr;
    area->setCompactHeight(numberOr(value.toString(), 0.0) * uiScale);
    return nullptr;
}

// --- borders ----------------------------------------------------------------------------------

void CView::parseBorder(const CString& text, double& left, double& top, double& right, double& bottom, bool round,
                        bool scale) const
{
    // Blank-separated tokens are applied from left to right over zeroed sides. Each is a group of
    // flags followed by a number; no side letter means all four sides, and '*' adds to the present
    // value instead of replacing it. At scale 1, "4 L*2 B10" first sets every side to 4, then
    // raises left to 6, then sets bottom to 10.
    left = top = right = bottom = 0.0;
    const int length = text.length();
    int i = 0;
    while (i < length) {
        if (text.charAt(i) == ' ') {
            ++i;
            continue;
        }
        bool sides[4] = {false, false, false, false}; // left, top, right, bottom
        bool add = false;
        // Letters and '*' may come in any order and are consumed one by one. The first other
        // character ends the loop without being consumed, because it may be the first character of
        // the number.
        for (bool flag = true; flag && i < length;) {
            const unsigned c = text.charAt(i);
            const int side = c == 'L' || c == 'l'   ? 0
                             : c == 'T' || c == 't' ? 1
                             : c == 'R' || c == 'r' ? 2
                             : c == 'B' || c == 'b' ? 3
                                                    : -1;
            flag = side >= 0 || c == '*';
            if (side >= 0)
                sides[side] = true;
            add = add || c == '*';
            i += flag ? 1 : 0;
        }
        const int start = i;
        while (i < length && text.charAt(i) != ' ')
            ++i;
        // Flags do not carry over to the next token: in "L 5" the L has no effect and 5 goes to
        // all four sides.
        if (start == i)
            continue; // flags only
        CString valueText = text.mid(start, i - start);
        // A leading plus is only a sign and does not add; it is cut off because the check below
        // does not accept it.
        if (valueText.charAt(0) == '+')
            valueText = valueText.mid(1, -1);
        for (int k = 0; k < valueText.length(); ++k) {
            const unsigned c = valueText.charAt(k);
            // Stricter than numberOr in one respect: a decimal comma is refused here. Text such as
            // "1-2" passes this check but is no number, so it later counts as 0.
            if ((c >= '0' && c <= '9') || c == '.' || c == '-')
                continue;
            CString line("Invalid border syntax: '");
            for (int n = 0; n < length; ++n)
                line.appendChar(text.charAt(n) & 0xFF);
            line.appendC("' (2)");
            if (!fullName.isEmpty()) {
                line.appendC(" // ");
                line.append(fullName);
            }
            logLine(line);
            // The caller is not told. Sides set by earlier tokens stay, so "4 Lx" logs the line
            // and leaves 4 on all sides.
            return;
        }
        double value = numberOr(valueText, 0.0);
        if (scale)
            value *= uiScale;
        // Rounding follows scaling, with halves going away from zero: 5 at a scale of 1.5 is 7.5
        // and becomes 8, and -2.5 becomes -3.
        if (round)
            value = value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
        // Must be worked out per token, since the flags start afresh with each one.
        const bool all = !sides[0] && !sides[1] && !sides[2] && !sides[3];
        double* outputs[4] = {&left, &top, &right, &bottom};
        for (int side = 0; side < 4; ++side) {
            if (!all && !sides[side])
                continue;
            // Numbers near the largest double overflow when scaled or added: the side keeps its value.
            const double result = add ? *outputs[side] + value : value;
            if (std::isfinite(result))
                *outputs[side] = result;
        }
    }
}

CErrorTrace* CView::attrInnerBorder(CAttrValue& value)
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    parseBorder(value.toString(), left, top, right, bottom, true, true);
    constexpr double kEpsilon = 2.220446049250313e-16;
    // The order of the two setters depends on the new right value: if it is not below the area's
    // current one, left goes first, otherwise right does. With a current value of 10, a new 4
    // takes the second branch. The epsilon sends equal values to the first branch.
    if (right >= area->var(CViewArea::VAR_INNER_RIGHT) - kEpsilon) {
        area->setInnerBorderLeft(left);
        area->setInnerBorderRight(right);
    } else {
        area->setInnerBorderRight(right);
        area->setInnerBorderLeft(left);
    }
    // Same rule for the vertical pair, decided by bottom and independent of the horizontal choice.
    if (bottom >= area->var(CViewArea::VAR_INNER_BOTTOM) - kEpsilon) {
        area->setInnerBorderTop(top);
        area->setInnerBorderBottom(bottom);
    } else {
        area->setInnerBorderBottom(bottom);
        area->setInnerBorderTop(top);
    }
    return nullptr;
}

CErrorTrace* CView::attrOuterBorder(CAttrValue& value)
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    parseBorder(value.toString(), left, top, right, bottom, true, true);
    // Unlike the inner border, these setters run in one fixed order whatever the values are.
    area->setOuterBorderRight(right);
    area->setOuterBorderBottom(bottom);
    area->setOuterBorderLeft(left);
    area->setOuterBorderTop(top);
    return nullptr;
}

CErrorTrace* CView::attrSpread(CAttrValue& value)
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // The spread is scaled but not rounded: "1.5" at a scale of 1.25 stays 1.875, where a border
    // would become 2.
    parseBorder(value.toString(), left, top, right, bottom, false, true);
    area->setSpreadLeft(left);
    area->setSpreadRight(right);
    area->setSpreadTop(top);
    area->setSpreadBottom(bottom);
    return nullptr;
}

// --- flags, scrolling, placement --------------------------------------------------------------

CErrorTrace* CView::attrDrawOpacity(CAttrValue& value)
{
    // Unreadable text falls back to 1, but empty text is read as 0. There is no percent form here,
    // unlike attrOpacity.
    setDrawOpacity(clampUnit(numberOr(value.toString(), 1.0)));
    return nullptr;
}

CErrorTrace* CView::attrOpacity(CAttrValue& value)
{
    const CString& text = value.toString();
    // "50%" and "0.5" both give 0.5, and "150%" is limited to 1. Unreadable text gives 0.
    setOpacity(clampUnit(isPercent(text) ? percentOf(text) : numberOr(text, 0.0)));
    return nullptr;
}

CErrorTrace* CView::attrHint(CAttrValue& value)
{
    hint = value.toString();
    return nullptr;
}

CErrorTrace* CView::attrIsDisabled(CAttrValue& value)
{
    if (CErrorTrace* chain = setDisabled(value.getBool(false)))
        return passUpPlacement(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::attrIsHidden(CAttrValue& value)
{
    const bool hidden = value.getBool(false);
    // The two flags have opposite senses. When nothing changes, the return saves an area update.
    if (hidden == !area->isVisible)
        return nullptr;
    // Visibility has to change before updateArea, which would otherwise work with the old value.
    area->setVisible(!hidden);
    if (CErrorTrace* chain = updateArea())
        return passUpPlacement(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::attrIsVisible(CAttrValue& value)
{
    if (readOnly)
        return nullptr;
    // Stored as the inverse in "is-hidden", so a true value writes 0 there and attrIsHidden
    // remains the one setter here that changes the area's visibility.
    if (CErrorTrace* chain = setAttrInt(CString("is-hidden"), value.getBool(false) ? 0 : 1, true))
        return passUpPlacement(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::attrIsInlineVertical(CAttrValue& value)
{
    area->setInlineVertical(value.getBool(false));
    return nullptr;
}

CErrorTrace* CView::attrIsNewInlineRow(CAttrValue& value)
{
    area->setNewInlineRow(value.getBool(false));
    return nullptr;
}

CErrorTrace* CView::attrMinRatioX(CAttrValue& value)
{
    // The fallback is small but above zero, whereas the offsets fall back to 0.
    area->setMinRatioX(value.getDouble(0.0001));
    return nullptr;
}

CErrorTrace* CView::attrMinRatioY(CAttrValue& value)
{
    area->setMinRatioY(value.getDouble(0.0001));
    return nullptr;
}

CErrorTrace* CView::attrOffsetX(CAttrValue& value)
{
    area->setOffsetX(value.getDouble(0.0));
    return nullptr;
}

CErrorTrace* CView::attrOffsetY(CAttrValue& value)
{
    area->setOffsetY(value.getDouble(0.0));
    return nullptr;
}

CErrorTrace* CView::attrRatioX(CAttrValue& value)
{
    // Unreadable text gives the neutral ratio 1, while empty text is read as 0.
    area->setRatioX(numberOr(value.toString(), 1.0));
    return nullptr;
}

CErrorTrace* CView::attrRatioY(CAttrValue& value)
{
    area->setRatioY(numberOr(value.toString(), 1.0));
    return nullptr;
}

CErrorTrace* CView::attrScrollerWidth(CAttrValue& value)
{
    // A length, so it is scaled: 10 at a uiScale of 1.5 becomes 15.
    area->setScrollerWidth(value.getDouble(0.0) * uiScale);
    return nullptr;
}

CErrorTrace* CView::attrScrollerHeight(CAttrValue& value)
{
    area->setScrollerHeight(value.getDouble(0.0) * uiScale);
    return nullptr;
}

CErrorTrace* CView::attrPlacement(CAttrValue& value)
{
    // A view without a parent ignores its placement, so even an invalid name raises no error
    // there.
    if (parentView == nullptr)
        return nullptr;
    const CString& text = value.toString();
    int32_t kind = 0;
    // The loop ends at the first hit, because kind is then no longer 0.
    for (int i = 0; i < 12 && kind == 0; ++i) {
        if (text == kPlacementNames[i])
            kind = i + 1;
    }
    if (kind == 0)
        return fail(__LINE__, this, "@qorstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.",
                    text);
    if (kind == CViewArea::PLACE_MATCH) {
        // The target's path is read at this moment, so "placement-match" has to be set before
        // "placement" becomes "match".
        const CString path(getAttr("placement-match"));
        const CView* matched = dynamic_cast<const CView*>(findObjectByPath(path));
        // The target must be a view that has an area and lies under the same root; otherwise the
        // old placement stays.
        if (matched == nullptr || matched->area == nullptr || matched->rootView != rootView)
            return fail(__LINE__, this, "@qorstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                        path);
        // The target is handed over before the kind changes, so the area does not enter the match
        // placement without one.
        area->setMatchArea(matched->area);
    }
    area->setPlacement(kind);
    return nullptr;
}

// --- z-index ----------------------------------------------------------------------------------

int32_t CView::computeZIndex()
{
    // Two forms are read: a number alone is an offset to the parent-based value, and a number, a
    // blank and a path is an offset to another view's z-index. "2 .other" with a target at 1200
    // gives 1202.
    const CString text(getAttr("z-index"));
    const int blank = text.find(' ', 0);
    // Sums are made in 64 bits and limited here, so that large offsets end at the int32 bounds
    // instead of overflowing.
    auto clamp = [](int64_t z) {
        return static_cast<int32_t>(z < INT32_MIN ? INT32_MIN : z > INT32_MAX ? INT32_MAX : z);
    };
    if (blank >= 0) {
        const CString path = text.mid(blank + 1, -1);
        const CView* target = dynamic_cast<const CView*>(findObjectByPath(path));
        if (target != nullptr) {
            const int64_t z = static_cast<int64_t>(target->zIndex) + text.mid(0, blank).toInt(0);
            // A sum of exactly -1 is not used; it continues with the parent rule below, as a
            // missing target does after its log line.
            if (z != -1)
                return clamp(z);
        } else {
            CString line("Z-index target not found: ");
            line.append(path);
            if (!fullName.isEmpty()) {
                line.appendC(" // ");
                line.append(fullName);
            }
            logLine(line);
        }
    }
    // Needs a parent view. A child base of 0 on the parent means none is given, and the parent's
    // own z-index takes its place.
    int64_t base = parentView->getAttrInt(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
    if (base == 0)
        base = parentView->zIndex;
    const int64_t n = parentView->children.count();
    // For a static child, a base of 2000, three children and the text "5" give 2000 + 3 + 1000 + 5
    // = 3008; a dynamic one gets 3508. The count is read now, so a view computed after more
    // siblings have joined ranks higher.
    int64_t z = base + n + (isDynamic ? 1500 : 1000);
    // Directly under the root each child counts for another 100000, so three children add 300000
    // and leave wide gaps for the views nested below.
    if (parentView == rootView)
        z += n * 100000;
    return clamp(z + text.toInt(0));
}

} // namespace qor
