// CView: closing its window, its answer when a window closer asks, and its popups.
#include "CView.h"

#include "UI/Window/CWindowSharedData.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CTarget.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CView";

CErrorTrace* passUpView(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// A copy of every value of the record.
void copyRecord(CAttrMap& to, const CAttrMap& from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        to[it->key].assign(it->value);
}

// The count of forwards travels in the record itself under this name, so the views need no shared
// counter.
const CString kHopsKey(CString::ConstantTag{}, "popup-result-hops");

} // namespace

CErrorTrace* CView::onCloseWindow()
{
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    CAttrMap none;
    if (CErrorTrace* chain = window->runEvent(CString("close-window"), none))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::onPreCloseWindow(CAttrMap& args)
{
    return answerCloseWindow(args, true);
}

// Sends the closer named in the request an answer with the same queue-id, which lets it match the
// answer to its question. The confirm flag only picks the command; onPreCloseWindow always agrees.
CErrorTrace* CView::answerCloseWindow(CAttrMap& args, bool confirm)
{
    const int32_t queueId = args[CString("queue-id")].getInt(0);
    const CString closerPath(args[CString("window-closer")].toString());
    CObject* closer = nullptr;
    if (CErrorTrace* chain = findObjectChecked(closer, closerPath))
        return passUpView(chain, __LINE__, this);
    CAttrMap answer;
    answer[CString("queue-id")].setInt(queueId);
    answer[CString("window")].setText(fullName);
    const CString command(confirm ? "confirm-close-window" : "deny-close-window");
    if (CErrorTrace* chain = closer->runEvent(command, answer))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// --- popups ------------------------------------------------------------------------------------

CErrorTrace* CView::onPopupCreated(CAttrMap& args)
{
    const CAttrValue* window = args.findValue(CString("window"));
    popupWindowName = window != nullptr ? window->toString() : g_emptyString;
    const CAttrValue* isPopup = args.findValue(CString("is-popup"));
    popupIsPopup = isPopup != nullptr && isPopup->getBool(false);
    return nullptr;
}

// An open popup is closed first, and the call ends there unless is-popup-toggle-always-create is
// set; a remembered name whose window is gone is forgotten, and a new popup can open. The name of
// a new popup is not stored here but arrives through onPopupCreated. Without a popup-tag the call
// can only close.
CErrorTrace* CView::onPopupToggle(CAttrMap& args)
{
    auto readBool = [&args](const char* name) {
        const CAttrValue* value = args.findValue(CString(name));
        return value != nullptr && value->getBool(false);
    };
    auto readReal = [&args](const char* name) {
        const CAttrValue* value = args.findValue(CString(name));
        return value != nullptr ? value->getDouble(0.0) : 0.0;
    };

    CString previousPopup;
    if (!popupWindowName.isEmpty()) {
        if (CObject* open = findObjectByPath(popupWindowName)) {
            // Copied before the close event, after which the window object is not used again.
            previousPopup = open->fullName;
            if (CErrorTrace* chain = open->runEvent(CString("close-window")))
                return passUpView(chain, __LINE__, this);
            if (!readBool("is-popup-toggle-always-create")) {
                popupWindowName = CString();
                popupIsPopup = false;
                return nullptr;
            }
        } else {
            popupWindowName = CString();
            popupIsPopup = false;
        }
    }
    const CAttrValue* tagValue = args.findValue(CString("popup-tag"));
    const CString popupTag(tagValue != nullptr ? tagValue->toString() : g_emptyString);
    if (popupTag.isEmpty())
        return nullptr;
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    const double ax = window->getAttrDouble(CString("actual-x"));
    const double ay = window->getAttrDouble(CString("actual-y"));
    const bool showErrors = readBool("do-showerror");
    const bool manual = readBool("is-manual-coords");
    const bool sameWidth = readBool("is-same-width");
    const double sx = readReal("shift-x");
    const double sy = readReal("shift-y");
    const double wm = readReal("width-modif");

    // The caller's record stays unchanged. Names used up here, along with tag, are removed, so
    // openPopup gets the remaining values and the ones computed below.
    CAttrMap copy;
    copyRecord(copy, args);
    for (const char* name :
         {"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif"}) {
        if (auto* node = copy.find(CString(name)))
            copy.erase(node);
    }
    copy[CString("opener")].setText(fullName);

    const double s = uiScale;
    const CRealRect& r = totalRect;
    // Manual shifts count from the window's origin and leave the view's rectangle out.
    if (manual) {
        copy[CString("window-x")].setDouble(ax + sx * s);
        copy[CString("window-y")].setDouble(ay + sy * s);
    } else {
        // The popup goes under the view's lower left corner, with scaled shifts. With ay 50, r.y
        // 300, height 40, shift-y 3 and scale 2, window-y is 396. In a root 400 high, the view's
        // centre at 320 lies below the middle, so constrain-y is given as well: 50 + 300 - 12 =
        // 338.
        copy[CString("window-x")].setDouble(ax + r.x + sx * s);
        copy[CString("window-y")].setDouble(ay + r.y + r.height + sy * s);
        const CView* root = rootView != nullptr ? rootView : this;
        if (r.y + r.height / 2.0 > root->totalRect.height / 2.0)
            copy[CString("constrain-y")].setDouble(ay + r.y - 2.0 * sy * s);
    }
    // The rectangle is in scaled units and width-modif is not: a width of 300 at scale 2 with a
    // width-modif of 10 gives (300 + 20) / 2 = 160.
    if (sameWidth)
        copy[CString("popup-width")].setDouble((r.width + wm * s) / s);
    else
        copy[CString("popup-width")].setText(CString("compact"));

    CTarget<CWindowSharedData> sharedData;
    sharedData.setup(this, CString("ui.window-shared-data"), false);
    sharedData.setReportMissing(true);
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    // The counter sits in the shared data, so views that use the same object do not give two
    // popups the same name. It goes up before the opening, so a failed one uses up its number.
    ++shared->popupCounter;
    CString name("popup-");
    name.append(CString::fromInt(shared->popupCounter));
    if (CErrorTrace* chain = shared->openPopup(fullName, popupTag, name, copy, previousPopup, showErrors))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// Runs the view's own popup-result command, then forwards the result to popup-result-target, and
// closes the window last; an error stops the steps that follow.
CErrorTrace* CView::onPopupResult(CAttrMap& args)
{
    const CAttrValue* source = args.findValue(CString("source"));
    const CAttrValue* hopsValue = args.findValue(kHopsKey);
    const int32_t hops = hopsValue != nullptr ? hopsValue->getInt(0) : 0;
    // Each forward overwrites source with the sender's name, so the first test catches a view that
    // targets itself. In a loop from A to B to A the source is the other view each time, and the
    // hop count ends it. The loop is logged and returned as success, without closing the window.
    if ((source != nullptr && source->toString() == fullName) || hops >= kMaxPopupResultHops) {
        CString line("Infinite loop caused by popup-result-target");
        if (!fullName.isEmpty()) {
            line.append(CString(" // "));
            line.append(fullName);
        }
        logLine(line);
        return nullptr;
    }
    if (CErrorTrace* chain = runCommand(CString("popup-result"), &args))
        return passUpView(chain, __LINE__, this);
    const CString& targetPath = getAttr(CString("popup-result-target"));
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObjectByPath(targetPath)) {
        CAttrMap copy;
        copyRecord(copy, args);
        copy[CString("source")].setText(fullName);
        copy[kHopsKey].setInt(hops + 1);
        if (CErrorTrace* chain = target->runEvent(CString("popup-result"), copy))
            return passUpView(chain, __LINE__, this);
    }
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    if (CErrorTrace* chain = window->runEvent(CString("popup-close")))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

// Returns nothing, so an error from opening the popup is logged and deleted here.
void CView::showErrorMessage(const CString& message, const CString& title, bool copyButton)
{
    CAttrMap record;
    errorMessageRecord(record, message, title, copyButton);
    logErrorsAndDelete(runEvent(CString("popup-toggle"), record));
}

void CView::postErrorMessage(const CString& message, const CString& title, bool copyButton)
{
    CAttrMap record;
    errorMessageRecord(record, message, title, copyButton);
    postEvent(fullName, CString("popup-toggle"), record);
}

void CView::errorMessageRecord(CAttrMap& record, const CString& message, const CString& title, bool copyButton)
{
    record[CString("do-showerror")].setFromText("false");
    // Without this, an error message arriving while a popup is open would only close that popup.
    record[CString("is-popup-toggle-always-create")].setFromText("true");
    // If this attribute is empty, onPopupToggle opens nothing, and the line logged below is what
    // remains of the message.
    record[CString("popup-tag")].setText(getAttr(CString("win-error-message-tag")));
    if (!title.isEmpty())
        record[CString("title")].setText(title.trimmed());
    record[CString("is-copy-to-clipboard-hidden")].setFromText(copyButton ? "false" : "true");
    record[CString("title-message")].setText(message.trimmed());
    const CView* root = rootView != nullptr ? rootView : this;
    record[CString("owner-window")].setText(root->fullName);
    CString line("showerror: ");
    line.append(message);
    if (!fullName.isEmpty()) {
        line.append(CString(" // "));
        line.append(fullName);
    }
    logLine(line);
}

// The result tells whether a popup was requested, not whether one opened.
bool CView::showErrorTrace(CErrorTrace* chain, const CString& title, bool copyButton)
{
    CString text;
    if (!errorsToString(chain, text, !logFilePath.isEmpty()))
        return false;
    showErrorMessage(text, title, copyButton);
    return true;
}

} // namespace qor
