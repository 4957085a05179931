/*
 * Keeps the date of the last update check and shows it through a title template. Building the view
 * takes the template and the stored date; a "check" queues the page opening, then renews the date
 * in memory and in the local store. Both paths end in updateTitle, which writes over the very
 * attribute the template came from, so the template has to be copied before the first call.
 */
#include "CLastCheckDate.h"

#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformTime.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CLastCheckDate";
const char kTitle[] = "title";
const char kDateMark[] = "%date%";
// The length of kDateMark without its terminating zero; the two have to change together.
constexpr int kDateMarkLength = 6;

CErrorTrace* passUpLastCheckDate(CErrorTrace* chain, int line, const CObject* view)
{
    // The line comes from the caller's __LINE__, so the trace names the failing step and not this
    // helper.
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

bool markAt(const CString& text, int at)
{
    // Tested first so that charAt stays inside the text. In "On %date%" (9 characters) position 3
    // just fits, 3 + 6 = 9, and position 4 is refused.
    if (at + kDateMarkLength > text.length())
        return false;
    for (int i = 0; i < kDateMarkLength; ++i) {
        if (text.charAt(at + i) != static_cast<unsigned char>(kDateMark[i]))
            return false;
    }
    return true;
}

} // namespace

CObject* CLastCheckDate::create(CObjectClass* record)
{
    auto* object = new CLastCheckDate();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CLastCheckDate::registerHandlers(CObjectClass* record)
{
    CTextView::registerHandlers(record);
    record->registerCommand("check", QOR_COMMAND_HANDLER(CLastCheckDate, onCheck, kSourcePath));
}

CString CLastCheckDate::formatDate(int year, int month, int day)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Guards the table index below. The empty result tells onCheck to keep the date it has.
    if (month < 1 || month > 12)
        return CString();
    CString date(kMonths[month - 1]);
    date.appendC(" ");
    date.append(CString::fromInt(day));
    date.appendC(", ");
    date.append(CString::fromInt(year, 4));
    return date;
}

CString CLastCheckDate::replaceDateMarks(const CString& text, const CString& date)
{
    CString out;
    // The step depends on what is found, 6 for a mark and 1 otherwise. For "Last: %date%!" six
    // characters are copied, the date goes in at 6, and the copy resumes with "!" at 12.
    for (int at = 0; at < text.length();) {
        if (markAt(text, at)) {
            out.append(date);
            at += kDateMarkLength;
            continue;
        }
        out.appendChar(text.charAt(at));
        ++at;
    }
    return out;
}

CErrorTrace* CLastCheckDate::initChilds()
{
    if (CErrorTrace* chain = CTextView::initChilds())
        return passUpLastCheckDate(chain, __LINE__, this);
    urlOpener.setup(this, CString(".url-opener"), false);
    // Copied now, because updateTitle replaces the attribute with the finished text, in which the
    // marks are gone.
    titleTemplate = getAttr(CString(kTitle));
    CLocalData.readStringValue(lastCheckDate, CString(kSettingName), g_emptyString);
    if (CErrorTrace* chain = updateTitle())
        return passUpLastCheckDate(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CLastCheckDate::updateTitle()
{
    const CString name(kTitle);
    CString title;
    if (!lastCheckDate.isEmpty())
        title = replaceDateMarks(titleTemplate, lastCheckDate);
    // Stored as a plain text: the date comes from a settings file, and a brace in it must show as
    // it is rather than be read as a reference.
    CAttrValue& stored = attributes.findOrInsert(name)->value;
    stored.setText(title);
    // The setter acts on this view first, and the value is passed on only if that succeeds. The
    // attribute already holds the new title even when either step fails.
    CErrorTrace* chain = callAttrSetter(name, stored, true);
    if (chain == nullptr)
        chain = propagateAttribute(name, stored);
    if (chain != nullptr)
        return passUpLastCheckDate(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CLastCheckDate::onCheck()
{
    // The event is only queued, so the date below records that a check was asked for, not that a
    // page was opened.
    if (CURLOpener* opener = urlOpener.get()) {
        CAttrMap args;
        opener->postEvent(fullName, CString("open-url"), args);
    }
    platform::LocalDate today;
    // When the platform gives no local date, the previous one stays in memory and in the store.
    if (platform::getLocalDate(today)) {
        const CString date = formatDate(today.year, today.month, today.day);
        if (!date.isEmpty()) {
            lastCheckDate = date;
            CLocalData.writeStringValue(CString(kSettingName), lastCheckDate, this);
        }
    }
    if (CErrorTrace* chain = updateTitle())
        return passUpLastCheckDate(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
