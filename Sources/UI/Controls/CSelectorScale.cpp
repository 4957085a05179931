/*
 * Matches the row's percentage titles against a scale and writes the user's choice back to the
 * setting. initChilds and the "scale" setter both go through selectNearestScale, which sets
 * "active-button" and saves nothing itself. Titles are parsed again at each comparison, so no
 * separate list of scales has to be kept in step with the buttons. Saving is done in selectButton
 * alone, after the base selection has run.
 */
#include "CSelectorScale.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CSelectorScale";
// Farther than any title scale can be from a scale the user sees.
constexpr double kNoDistance = 999.0;

CErrorTrace* passUpScale(CErrorTrace* chain, int line, const CObject* selector)
{
    return appendError(chain, CString(kSourcePath), line, selector->fullName, g_emptyString);
}

} // namespace

CSelectorScale::~CSelectorScale() = default;

CObject* CSelectorScale::create(CObjectClass* record)
{
    auto* object = new CSelectorScale();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CSelectorScale::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    registerSelectorRows(record);
    record->registerAttribute("scale", QOR_ATTR_SETTER(CSelectorScale, attrScale, kSourcePath));
}

double CSelectorScale::titleScale(const CString& title)
{
    // "125%" is collected as "125", parsed as 125.0 and returned as 1.25; "-50%" gives -0.5, which
    // selectButton will not store.
    CString number;
    for (int i = 0; i < title.length(); ++i) {
        if (title.charAt(i) != '%')
            number.appendChar(title.charAt(i));
    }
    double value = 0.0;
    if (!parseUiScale(number, value))
        return 0.0;
    return value / 100.0;
}

double CSelectorScale::buttonScale(int32_t index) const
{
    const CView* button = buttonAt(index);
    return button != nullptr ? titleScale(button->getAttr(CString("title"))) : 0.0;
}

CErrorTrace* CSelectorScale::initChilds()
{
    // The row has to be built first, because the search below reads the titles of its buttons.
    if (CErrorTrace* chain = CSelector::initChilds())
        return passUpScale(chain, __LINE__, this);
    sharedAttributeTarget.setup(this, CString("shared-attribute"), true);
    sharedAttributeTarget.setReportMissing(false);
    if (CErrorTrace* chain = selectNearestScale(getAttrDouble(CString("scale"))))
        return passUpScale(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelectorScale::attrScale(CAttrValue& value)
{
    if (CErrorTrace* chain = selectNearestScale(value.getDouble(0.0)))
        return passUpScale(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelectorScale::selectNearestScale(double scale)
{
    int32_t best = -1;
    double bestDistance = kNoDistance;
    for (int32_t i = 0; i < buttonCount(); ++i) {
        if (buttonAt(i) == nullptr)
            continue;
        const double distance = std::fabs(buttonScale(i) - scale);
        // The strict comparison keeps the earlier button on a tie: 1.125 lies 0.125 from both
        // "100%" and "125%", so the first of them wins. A NaN scale passes no comparison and
        // leaves -1.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (CErrorTrace* chain = setAttrInt(CString("active-button"), best, true))
        return passUpScale(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelectorScale::selectButton(int32_t index, bool byUser)
{
    // Taken before the base call, so that a click which leaves the active button as it was is not
    // saved again.
    const int32_t before = activeButton;
    if (CErrorTrace* chain = CSelector::selectButton(index, byUser))
        return passUpScale(chain, __LINE__, this);
    // An index of no button (an event of a button released by a rebuild) stores nothing.
    if (activeButton == before || !byUser || buttonAt(index) == nullptr)
        return nullptr;
    CSharedAttribute* shared = sharedAttributeTarget.resolve();
    if (shared == nullptr)
        return nullptr;
    const double value = buttonScale(index);
    // Written as a negation so that NaN is turned away along with 0 and negative scales. The
    // button stays active; only the save is skipped.
    if (!(value > 0.0))
        return nullptr;
    if (CErrorTrace* chain = shared->save(CString::fromDouble(value, 4)))
        return passUpScale(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
