// CLastCheckDate ("ui:last-check-date"): a text view that shows when the user last asked for the
// product's update check, and that runs that check on its command "check": the child web-address
// opener "url-opener" (CURLOpener) is asked to open its page, queued through the event bridge,
// and today's local date is kept in the local settings store under "last-check-date" (a "dstr"
// text, for example "Jan 2, 2027"), where every editor opened later finds it.
//
// The description's "title" is a template: each "%date%" in it shows the date. Without a date
// (no check ever recorded) the title is empty. The title is stored as given, so a stored date
// that holds braces is shown as it is and never read as a reference.
//
// The date is read once, when the view is built; a "check" updates this view at once, other open
// editors keep the date they read. Without an opener child the null-use lines are logged and the
// date is still recorded. Failures of the title setter are returned with the location added.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Presets/CURLOpener.h"
#include "UI/Text/CTextView.h"

#include "Core/CString.h"
#include "Core/CTarget.h"

namespace qor {

class CLastCheckDate : public CTextView {
public:
    CLastCheckDate() = default;
    ~CLastCheckDate() override = default;

    static CObject* create(CObjectClass* record);
    // The text view's names, then the command "check".
    static void registerHandlers(CObjectClass* record);

    // CTextView::initChilds, the opener link, the template and the stored date, then the title.
    CErrorTrace* initChilds() override;

    // "check": opens the version-check page, records today's date and shows it.
    [[nodiscard]] virtual CErrorTrace* onCheck();

    // Sets "title" from the template and the date (empty without a date).
    [[nodiscard]] CErrorTrace* updateTitle();

    // The settings key of the date.
    static constexpr const char* kSettingName = "last-check-date";
    // date as shown: "Jan 2, 2027" (the English month abbreviation, the day without a leading
    // zero, the four-digit year); empty for a month outside 1..12.
    static CString formatDate(int year, int month, int day);
    // text with every "%date%" replaced by date, from left to right (an inserted date is not
    // searched again).
    static CString replaceDateMarks(const CString& text, const CString& date);

    CString lastCheckDate;
    CString titleTemplate;
    CTarget<CURLOpener> urlOpener;
};

} // namespace qor
