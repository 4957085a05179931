/*
 * Places one small text view per list value on an arc around a knob and keeps the texts inside a
 * chosen room. initChilds fixes the scaled sizes, links the value list and runs the first rebuild
 * by hand; later rebuilds arrive as the registered command. A rebuild only creates views and asks
 * for a layout pass, and handleViewAreaUpdate then gives them their positions. The two halves
 * share the labels vector, in which null marks a value that got no view. Errors travel up as a
 * chain to which each caller adds its own place.
 */
#include "CKnobLabels.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CKnobLabels";
// Used both to register the handler and to name the command the list link sends; the two must stay
// the same text for a change to reach onScaleValuesChange.
const char kScaleValuesChange[] = "scale-values-change";
const char kFailScaleLabels[] = "@qorstr_CKnobLabels_initChilds_FailScaleLabels Unable to create scale labels.";

// How far a span (start, length) moves to lie inside the room (start, length): nothing when it
// does; a span longer than the room keeps to the room's start.
double shiftInto(double start, double length, double roomStart, double roomLength)
{
    if (start < roomStart || length > roomLength)
        return roomStart - start;
    if (start + length > roomStart + roomLength)
        return roomStart + roomLength - (start + length);
    return 0.0;
}

// Adds a place without a message; the text of the failure is already in the chain.
CErrorTrace* passUpLabels(CErrorTrace* chain, int line, const CObject* labels)
{
    return appendError(chain, CString(kSourcePath), line, labels->fullName, g_emptyString);
}

} // namespace

// The vector holds plain pointers, so its destruction deletes no label.
CKnobLabels::~CKnobLabels() = default;

CObject* CKnobLabels::create(CObjectClass* record)
{
    auto* object = new CKnobLabels();
    object->classRecord = record;
    // Points into the record, which therefore has to outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CKnobLabels::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerCommand(kScaleValuesChange, QOR_COMMAND_HANDLER(CKnobLabels, onScaleValuesChange, kSourcePath));
}

CErrorTrace* CKnobLabels::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpLabels(chain, __LINE__, this);
    // These sizes must be set before the first rebuild, which passes them on to the labels.
    radius = kRadius * uiScale;
    labelWidth = kLabelWidth * uiScale;
    labelHeight = kLabelHeight * uiScale;
    scaleValueList.setup(this, CString(".scale"), false);
    scaleValueList.setReportMissing(true);
    scaleValueList.listen(CString("values-changed"), CString(kScaleValuesChange));
    // Resolved before the direct call below, because the rebuild reads the list through get().
    scaleValueList.resolve();
    if (CErrorTrace* chain = onScaleValuesChange())
        return passUpLabels(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CKnobLabels::onScaleValuesChange()
{
    // Entries can be null after a rebuild that stopped half way.
    for (CTextView* label : labels)
        if (label != nullptr)
            label->releaseBridgedChild();
    labels.clear();
    // Without a list there is nothing to label: the old labels go and no new ones come.
    const CValueList* list = scaleValueList.get();
    const int32_t n = list != nullptr ? list->values.count() : 0;
    // All slots start as null, so a return from inside the loop leaves a vector of full length
    // that the layout code can walk.
    labels.resize(static_cast<size_t>(n), nullptr);
    const CString tag(getAttr(CString("knob-labels-label-tag")));
    for (int32_t i = 0; i < n; ++i) {
        CAttrMap args;
        args.findOrInsert(CString("placement"))->value.setText(CString("overlay"));
        args.findOrInsert(CString("text-alignment"))->value.setText(CString("center"));
        args.findOrInsert(CString("title"))->value.setText(list->values[i]);
        // The attributes take UI-scale units, so the scale is divided out again: at scale 2 the
        // field holds 32 and the attribute gets 16.
        args.findOrInsert(CString("width"))->value.setDouble(labelWidth / uiScale);
        args.findOrInsert(CString("height"))->value.setDouble(labelHeight / uiScale);
        CObject* made = nullptr;
        if (CErrorTrace* chain = createChild(made, tag, CString("label"), true, &args, nullptr))
            return passUpLabels(chain, __LINE__, this);
        // The tag is an attribute and may name a template of another class; that ends the rebuild
        // with a new chain.
        auto* label = dynamic_cast<CTextView*>(made);
        if (label == nullptr)
            return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kFailScaleLabels));
        labels[static_cast<size_t>(i)] = label;
    }
    if (area != nullptr)
        area->forceNotify();
    return nullptr;
}

double CKnobLabels::arcPosition(int32_t i, int32_t n)
{
    // Also keeps the division below from dividing by zero when n is 1.
    if (n <= 1)
        return 0.5;
    return static_cast<double>(i) / static_cast<double>(n - 1);
}

CErrorTrace* CKnobLabels::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    // Must run first: it sets the picture's rectangle and image position from the full crop, and
    // the code below only narrows the rectangle.
    if (CErrorTrace* chain = CPicture::handleViewAreaUpdate(total, clip))
        return passUpLabels(chain, __LINE__, this);
    // The room of the labels, in this view's coordinates: the backdrop is drawn only inside it (the
    // picture keeps the place the layout gave it), and the texts move into it.
    const CString& boundsPath = getAttr(CString("knob-labels-bounds"));
    // An empty path, a path that finds nothing and an object that is no view all give null, which
    // leaves the labels on the arc.
    const auto* bounds = boundsPath.isEmpty() ? nullptr : dynamic_cast<const CView*>(findObjectByPath(boundsPath));
    CRealRect room{};
    if (bounds != nullptr) {
        const double margin = getAttrDouble(CString("knob-labels-bounds-margin")) * uiScale;
        // Subtracting this view's origin makes the room local. With bounds at x 100 and 200 wide,
        // this view at 150 and a margin of 4, the room starts at -46 and is 192 wide.
        room = CRealRect{bounds->totalRect.x - total.x + margin, bounds->totalRect.y - total.y + margin,
                         bounds->totalRect.width - 2.0 * margin, bounds->totalRect.height - 2.0 * margin};
        if (hasCrop) {
            const double left = std::max(cropLeft, room.x);
            const double top = std::max(cropTop, room.y);
            const double right = std::min(total.width - cropRight, room.x + room.width);
            const double bottom = std::min(total.height - cropBottom, room.y + room.height);
            // Where the crop and the room do not meet, the differences are negative; the floor of
            // zero makes the rectangle empty.
            setItemRect(pictureItem, CRealRect{left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)});
        }
    }
    // Before initChilds the link has no owner: nothing to place and nothing to report.
    if (scaleValueList.owner() == nullptr)
        return nullptr;
    const CValueList* list = scaleValueList.resolve();
    if (list == nullptr || area == nullptr)
        return nullptr;
    const double width = area->var(CViewArea::VAR_WIDTH);
    const double height = area->var(CViewArea::VAR_HEIGHT);
    // The loop follows the labels that exist, not the list, whose count may already differ before
    // the rebuild has run.
    const int32_t n = static_cast<int32_t>(labels.size());
    const int32_t count = list->values.count() == 1 ? 1 : n;
    for (int32_t i = 0; i < n; ++i) {
        CTextView* label = labels[static_cast<size_t>(i)];
        if (label == nullptr || label->area == nullptr)
            continue;
        // Position 0 gives 0.15 * 360 - 90 = -36 degrees, 0.5 gives 90 and 1 gives 216. Cosine and
        // sine are subtracted below, so 0 degrees points left and 90 points up.
        const double angle =
            (kArcTurns * arcPosition(i, count) + kArcStart) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
        double left = (width - labelWidth) * 0.5 - radius * std::cos(angle);
        double top = (height - labelHeight) * 0.5 - radius * std::sin(angle);
        if (bounds != nullptr && label->wrapper != nullptr) {
            double textWidth = 0.0, textHeight = 0.0;
            label->wrapper->measure(textWidth, textHeight);
            // The centred text is tested, not its box. With a box 16 wide at -5, a text 10 wide
            // and a room from 0, the text starts at -2, so the box moves by 2 to -3 and may still
            // stick out.
            left += shiftInto(left + (labelWidth - textWidth) * 0.5, textWidth, room.x, room.width);
            top += shiftInto(top + (labelHeight - textHeight) * 0.5, textHeight, room.y, room.height);
        }
        label->area->setOuterBorderLeft(left);
        label->area->setOuterBorderTop(top);
    }
    return nullptr;
}

} // namespace qor
