// The product's window templates as "UserInterface.xml" describes them, every one opened the way
// a view opens them ("popup-toggle" through the editor's window opener) and closed again, at the
// three UI scales; the error window every view names; what the settings and what's-new windows
// show and do.
#include "DescriptionNodes.h"
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "CSnapshotSet.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformTime.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/CApplicationData.h"
#include "UI/Controls/CSelectorPalette.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CWinErrorMessage.h"
#include "UI/Presets/CLastCheckDate.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "MessagePump.h"

#include <set>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Opens the described windows from views of the main window and checks what they show, what they
// do and that they go away. A test runs "popup-toggle" on an opener with the template's tag, finds
// the CWindowRenderer under the name the opener keeps in popupWindowName, and works on its
// rootView. Closing takes two stages: the toggle or button marks the window closed, and the next
// platform::pumpThreadMessages removes its tree. Pointers into a window therefore end at the pump,
// which is why the tests keep the root's full name and look it up again afterwards. A CLogCapture
// per case catches stray log lines.
class WindowTemplatesTest : public EditorTreeTest {
protected:
    WindowTemplatesTest() : EditorTreeTest("window-templates") {}

    // Opens the settings window from the main window's settings button, or closes it again; the
    // window's renderer while it is open.
    CWindowRenderer* toggleSettings()
    {
        // The same event and tag both open and close, so a test has to call this an even number of
        // times to end with the window closed. On the closing call the return value means nothing:
        // the tree may still stand until messages are pumped, and the callers ignore it.
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-settings");
        CView* opener = view("ui.main-window.button-row.settings");
        if (opener == nullptr)
            return nullptr;
        // Calls such as runEvent hand back an error, null on success; firstLine makes text of it,
        // so a failed check prints the message instead of a pointer. EXPECT is used because the
        // ASSERT macros cannot stand in a function that returns a value.
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        return dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
    }
};

// Collects in tree order, parent before children. Objects that are not views are left out of the
// list but still descended into, so a view below a plain object is found. The object passed in
// must not be null, since its children are read without a check.
void collectViews(CObject* object, std::vector<CView*>& out)
{
    if (auto* view = dynamic_cast<CView*>(object))
        out.push_back(view);
    for (int i = 0; i < object->children.count(); ++i)
        collectViews(object->children.getAs<CObject>(i), out);
}

// Every window template of the description, opened and closed at the three scales without a line
// in the log; each has its row here, with its size where the template gives one.
TEST_F(WindowTemplatesTest, EachWindowOpensAndClosesAtEveryScale)
{
    // Rows may leave out the trailing members: a row of a tag and a size is an ordinary window
    // (isPopup false), held to its exact size (slack 0) and opened without a text source.
    struct Window {
        const char* tag;
        double width, height; // UI-scale units; 0: sized by its content
        bool isPopup = false;
        double slack = 0.0;               // pixels: a window sized by its content rounds each part on its own
        const char* textSource = nullptr; // a popup list's "popup-text-source"
    };
    // The keyboard sums follow from the keys. Ten letters give 10 x 26 = 260, plus 10 of inner and
    // 4 of outer border: 274. Three digits give 78 + 14 = 92, and the special key 75 + 14 = 89.
    // Four rows of 24 give 96, plus 6 and 4 of borders: 106. With 4 on each side for the window,
    // the full keyboard is 463 x 114 and the digital one 189 x 114.
    const Window windows[] = {
        {"ui:win-settings", 460, 360},
        {"ui:win-global-settings", 380, 240},
        {"ui:win-whatsnew", 420, 320},
        {"ui:win-correlation-meter", 480, 300},
        {"ui:calculator", 300, 220},
        {"ui:win-preset-manager", 580, 360},
        {"ui:win-error-message", 400, 200},
        {"ui:win-message", 360, 160},
        {"ui:win-confirmation", 360, 160},
        {"ui:label-copy-paste", 100, 40, true},
        // The keyboards take their keys' size: rows of 26 x 24 keys (10 letters, 3 digits, one
        // special key of 75) in frames of inner border LR5 TB3 and outer border 2, side by side
        // in the window's inner border of 4.
        {"ui:virtual-keyboard", 274 + 92 + 89 + 8, 106 + 8, false, 10},
        {"ui:virtual-keyboard-digital", 92 + 89 + 8, 106 + 8, false, 10},
        {"ui:window-app-popup-list", 0, 0, true, 0, "ui.ui-scale-titles"},
    };
    // The templates are read from the embedded description itself, so the table below is held
    // against what the product really carries and not against another hand-kept list.
    DescriptionNode description;
    ASSERT_TRUE(readEmbeddedDescription("UserInterface.xml", description));
    std::set<std::string> described;
    for (const std::string& name : windowTemplates(description))
        described.insert(name);
    std::set<std::string> listed;
    for (const Window& w : windows)
        listed.insert(w.tag);
    // Comparing the sets works in both directions: a template added to the description without a
    // row here fails, and so does a row whose template was removed or renamed. A tag listed twice
    // in the table would not show, since the set folds it.
    EXPECT_EQ(described, listed);

    // One opener serves all rows, because a view keeps the name of its popup in popupWindowName
    // and each window is closed before the next one is asked for.
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    for (const Window& w : windows) {
        for (const double scale : {0.8, 1.0, 1.25}) {
            SCOPED_TRACE(std::string(w.tag) + " at " + std::to_string(scale));
            // Set before the toggle, so that the window is built and laid out at this scale; the
            // expected sizes below are multiplied by the same number.
            uiScale = scale;
            // Captured anew for each window and scale, so that an unexpected line is reported
            // under the trace of the case that wrote it.
            CLogCapture log;
            CAttrMap args;
            args[CString("popup-tag")].setFromText(w.tag);
            if (w.textSource != nullptr)
                args[CString("popup-text-source")].setFromText(w.textSource);
            ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
            // The toggle leaves the new window's path in the opener. A path that leads to no
            // CWindowRenderer gives null here and ends the test before anything is read through
            // it.
            auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
            ASSERT_NE(nullptr, renderer);
            // Taken while the window is open: once the messages are pumped neither renderer nor
            // rootView may be used, and the name is what is left to prove that the tree is gone.
            const CString rootName(renderer->rootView->fullName);
            EXPECT_EQ(w.isPopup, opener->popupIsPopup);
            EXPECT_TRUE(renderer->isWindowOpen);
            EXPECT_NE(nullptr, renderer->windowHandle);
            // At scale 1.0 nothing is rounded, so even the keyboards must match exactly. At 1.25
            // the full keyboard's 463 becomes 578.75, and anything within 10 pixels of that
            // passes. Rows without slack stay exact at every scale, since their sizes come out
            // whole: 460 x 360 is 368 x 288 at 0.8 and 575 x 450 at 1.25.
            const double slack = scale == 1.0 ? 0.0 : w.slack;
            // A width of 0 marks the popup list, whose size depends on its entries;
            // ThePopupListShowsItsSourceAndAChoiceOrACancellingClickClosesIt checks it against its
            // list instead.
            if (w.width > 0) {
                EXPECT_NEAR(w.width * scale, renderer->rootView->totalRect.width, slack);
                EXPECT_NEAR(w.height * scale, renderer->rootView->totalRect.height, slack);
            }
            ASSERT_EQ("", firstLine(renderer->render()));

            // The same toggle closes it (a popup is closed by its opener as well); the tree goes
            // through the event bridge.
            ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
            // Must be read before the pump: the toggle has already closed the window, but the
            // renderer still exists until the queued removal runs.
            EXPECT_FALSE(renderer->isWindowOpen);
            platform::pumpThreadMessages();
            EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
            // Checked last, so that lines written while opening, laying out, closing or removing
            // the window all count.
            EXPECT_EQ(std::vector<std::string>{}, log.lines);
        }
    }
}

// The snapshot tool's full set (`EditorSnapshot --all`) draws every window template of the
// description, each opened by a view of the main window.
TEST_F(WindowTemplatesTest, TheSnapshotSetDrawsEveryWindowTemplate)
{
    DescriptionNode description;
    ASSERT_TRUE(readEmbeddedDescription("UserInterface.xml", description));
    const std::vector<std::string> names = windowTemplates(description);
    const std::set<std::string> described(names.begin(), names.end());
    // Collects the tags that the snapshot subjects open; it is compared with the description's
    // templates at the end, so a new window without a snapshot fails here.
    std::set<std::string> drawn;
    int mainWindows = 0;
    for (const CSnapshotSubject& subject : CSnapshotSet::subjects()) {
        // A subject without a popup is the main window by itself. It has no opener to look up and
        // no template tag, so it is counted apart and must occur exactly once.
        if (subject.popup == nullptr) {
            ++mainWindows;
            continue;
        }
        drawn.insert(subject.popup);
        // Subjects name their opener relative to "ui.". A renamed button in the main window shows
        // up here under the tag of the window that could no longer be drawn.
        EXPECT_NE(nullptr, view((std::string("ui.") + subject.opener).c_str())) << subject.popup;
    }
    EXPECT_EQ(1, mainWindows);
    // Equality of the sets also rejects a subject whose tag is no longer in the description.
    EXPECT_EQ(described, drawn);
    EXPECT_EQ(5u, CSnapshotSet::schemes().size());
    // Compared as vectors, so the order of the scales counts as well as their values; they are the
    // three that the test above opens each window at.
    EXPECT_EQ((std::vector<std::string>{"0.8", "1.0", "1.25"}),
              std::vector<std::string>(CSnapshotSet::scales().begin(), CSnapshotSet::scales().end()));
}

// The text a text view of a window shows (its paragraphs joined by "|").
std::string shown(CView* root, const char* path)
{
    // A missing view is reported as text and not by an assertion, so the caller's comparison fails
    // and prints the path that did not resolve. Two paragraphs "a" and "b" come back as "a|b", and
    // a view whose text is empty gives an empty string, which differs from the answer for a
    // missing view.
    auto* view = dynamic_cast<CTextView*>(root->findObjectByPath(CString(path)));
    if (view == nullptr)
        return std::string("no text view ") + path;
    std::string out;
    for (int32_t i = 0; i < view->wrapper->paragraphCount(); ++i)
        out += (i > 0 ? "|" : "") + text8(view->wrapper->getParagraph(i)->text);
    return out;
}

// The windows' title bars: each shows the window's title in bold, and a release on its close
// picture closes the window.
TEST_F(WindowTemplatesTest, EachWindowsTitleBarShowsItsTitleAndItsCloseButtonClosesIt)
{
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    // Titles are expected with their [B] markup, because shown() returns the paragraphs' source
    // text and not what is drawn.
    const std::pair<const char*, const char*> windows[] = {
        {"ui:win-settings", "[B]Settings[/B]"},
        {"ui:win-global-settings", "[B]Global Settings[/B]"},
        {"ui:win-whatsnew", "[B]What's New[/B]"},
        {"ui:win-correlation-meter", "[B]Correlation Meter[/B]"},
        {"ui:calculator", "[B]Delay Time Calculator[/B]"},
        {"ui:win-preset-manager", "[B]Preset Manager - Halvorn LYR-305[/B]"},
    };
    for (const auto& [tag, title] : windows) {
        SCOPED_TRACE(tag);
        CLogCapture log;
        CAttrMap args;
        args[CString("popup-tag")].setFromText(tag);
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        CView* window = renderer->rootView;
        // The path starts with a dot and is resolved from the window's own root, so the same path
        // serves every window whatever name it was given when it opened.
        EXPECT_EQ(title, shown(window, ".window-title.text"));
        auto* close = dynamic_cast<CView*>(window->findObjectByPath(CString(".window-title.close")));
        ASSERT_NE(nullptr, close);
        const CString rootName(window->fullName);
        CAttrMap release;
        // The release is run directly on the close view, without a press before it and without the
        // window's input dispatch, so this covers what the button does and not whether a pointer
        // reaches it.
        ASSERT_EQ("", firstLine(close->runEvent(CString("mouse-release"), release)));
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

// Follows showErrorMessage from the view to the window it opens as that view's popup. The window
// shows title and message without their surrounding blanks and line ends, and an empty title is
// replaced by a default one. The log gets the message as it was passed, together with the view's
// full name.
TEST_F(WindowTemplatesTest, AViewShowsItsErrorsInTheErrorWindow)
{
    CView* opener = view("ui.main-window.button-row.presets");
    ASSERT_NE(nullptr, opener);
    struct Case {
        const char* title;
        bool copyButton;
        const char* titleShown;
    };
    // The second title, "  Preset file load \n", must come out as "[B]Preset file load[/B]", which
    // shows that the blanks go before the bold markup is put around it. The two cases also differ
    // in the copy button, so both of its states are covered.
    for (const Case& c :
         {Case{"", false, "[B]Error occured[/B]"}, Case{"  Preset file load \n", true, "[B]Preset file load[/B]"}}) {
        SCOPED_TRACE(c.titleShown);
        CLogCapture log;
        opener->showErrorMessage(CString(" Unsupported file or file read error.\r\n"), CString(c.title), c.copyButton);
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        EXPECT_TRUE(renderer->isWindowOpen);
        // The cast checks that the template makes a CWinErrorMessage and not a plain view that
        // merely has the same children.
        auto* errorWindow = dynamic_cast<CWinErrorMessage*>(renderer->rootView);
        ASSERT_NE(nullptr, errorWindow);
        EXPECT_EQ(c.titleShown, shown(errorWindow, ".window-title.text"));
        EXPECT_EQ("Unsupported file or file read error.", shown(errorWindow, ".c.message"));
        auto* copy = dynamic_cast<CView*>(errorWindow->findObjectByPath(CString(".c.buttons.copy")));
        ASSERT_NE(nullptr, copy);
        // The button is part of the window in both cases and is hidden when not asked for, so the
        // attribute is the opposite of the flag passed in.
        EXPECT_EQ(!c.copyButton, copy->getAttrBool(CString("is-hidden")));
        ASSERT_EQ("", firstLine(renderer->render()));
        // Here one log line is expected, not none. The message stands in it untrimmed: its own
        // leading blank makes the second of the two spaces after "showerror:", and its line end
        // comes before the separator and the path.
        EXPECT_EQ(std::vector<std::string>{"showerror:  Unsupported file or file read error.\r\n // "
                                           "ui.main-window.button-row.presets"},
                  log.lines);

        // Its close button closes it.
        const CString rootName(errorWindow->fullName);
        auto* close = dynamic_cast<CView*>(errorWindow->findObjectByPath(CString(".c.buttons.close")));
        ASSERT_NE(nullptr, close);
        CAttrMap release;
        ASSERT_EQ("", firstLine(close->runEvent(CString("mouse-release"), release)));
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
    }
}

// Checks the texts passed to the message and confirmation windows, and that the opener hears of a
// confirmation and not of a cancel. The answer is made visible through an attribute of the opener,
// which a command added by the test sets.
TEST_F(WindowTemplatesTest, MessageAndConfirmationShowTheirTextsAndCloseByTheirButtons)
{
    CView* opener = view("ui.main-window.button-row.presets");
    ASSERT_NE(nullptr, opener);
    // The opener answers a confirmation by its "popup-result" commands; here one marks the opener.
    CAttrMap marker;
    // Makes a command that, on the opener's "popup-result" event, sets the opener's attribute
    // "confirmed" to "yes". It is added once before the loop and serves all three cases.
    marker[CString("on-event")].setFromText("popup-result");
    marker[CString("set-attr")].setFromText("confirmed");
    marker[CString("set-attr-value")].setFromText("yes");
    CObject* command = nullptr;
    ASSERT_EQ("", firstLine(opener->createChild(command, CString("ui:view-command"), CString("confirmed"), false,
                                                &marker, nullptr)));
    struct Case {
        const char* tag;
        const char* button;
        const char* confirmed;
        const char* buttonTitle;
    };
    // Only the confirm button may lead to "yes"; closing either window must leave the attribute
    // empty.
    const Case cases[] = {
        {"ui:win-message", "close", "", "Close"},
        {"ui:win-confirmation", "close", "", "Cancel"},
        {"ui:win-confirmation", "confirm", "yes", "[B]Delete[/B]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.button);
        CLogCapture log;
        CAttrMap args;
        args[CString("popup-tag")].setFromText(c.tag);
        args[CString("title")].setFromText("Delete bank?");
        args[CString("title-message")].setFromText("Are you sure you want to delete selected bank?");
        args[CString("title-confirm")].setFromText("[B]Delete[/B]");
        // Passed to the confirmation alone, so the message window has to show the label of its own
        // template, "Close", while the confirmation shows the "Cancel" given here.
        if (std::string(c.tag) == "ui:win-confirmation")
            args[CString("title-close")].setFromText("Cancel");
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        CView* message = renderer->rootView;
        EXPECT_EQ("[B]Delete bank?[/B]", shown(message, ".window-title.text"));
        EXPECT_EQ("Are you sure you want to delete selected bank?", shown(message, ".c.message"));
        EXPECT_EQ(c.buttonTitle, shown(message, (std::string(".c.buttons.") + c.button + ".label").c_str()));

        // Emptied before each click, so that the value read afterwards can only come from this
        // click and the cases do not depend on their order.
        ASSERT_EQ("", firstLine(opener->setAttributeText(CString("confirmed"), CString(), true)));
        auto* button =
            dynamic_cast<CView*>(message->findObjectByPath(CString((std::string(".c.buttons.") + c.button).c_str())));
        ASSERT_NE(nullptr, button);
        CAttrMap release;
        ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-release"), release)));
        // Read before any message is pumped: the result has to reach the opener within the release
        // itself, not through a queued call.
        EXPECT_EQ(c.confirmed, text8(opener->getAttr(CString("confirmed"))));
        // The button has already been released, but the root can still be read, because the tree
        // is not removed before the pump that follows.
        const CString rootName(message->fullName);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

// Opens the scale titles as a popup list with entry 1 selected and clicks one of the entries.
// Another entry becomes the selection; a click on the selected entry changes nothing and acts as a
// cancel. Both clicks close the popup.
TEST_F(WindowTemplatesTest, ThePopupListShowsItsSourceAndAChoiceOrACancellingClickClosesIt)
{
    struct Case {
        const char* name;
        int32_t clicked;  // the paragraph clicked; 1 is the selected one
        int32_t selected; // the list's selection after the click
    };
    const Case cases[] = {{"another entry", 2, 2}, {"the selected entry", 1, 1}};
    CView* opener = view("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:window-app-popup-list");
        args[CString("popup-text-source")].setFromText("ui.ui-scale-titles");
        args[CString("selected-item")].setInt(1);
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        EXPECT_TRUE(opener->popupIsPopup);
        EXPECT_TRUE(renderer->isWindowOpen);
        CView* popupRoot = renderer->rootView;
        auto* list = dynamic_cast<CTextView*>(popupRoot->findObjectByPath(CString(".list")));
        ASSERT_NE(nullptr, list);
        // These three attributes form the way back for a choice: the list reports to the popup's
        // root, the redirect names the root's attribute "opener", and that attribute holds the
        // full name of the view that opened the popup.
        EXPECT_EQ(popupRoot->fullName, list->getAttr(CString("result-target")));
        EXPECT_EQ("opener", text8(list->getAttr(CString("result-target-redirect-attr"))));
        EXPECT_EQ(opener->fullName, popupRoot->getAttr(CString("opener")));
        EXPECT_EQ("ui.ui-scale-titles", text8(list->getAttr(CString("text-source"))));
        EXPECT_EQ("ui.ui-scale-titles", text8(popupRoot->getAttr(CString("popup-text-source"))));
        // Entries count from 0, so the third one, "125%", is paragraph 2, and the selection passed
        // as 1 is the middle entry.
        ASSERT_EQ(3, list->wrapper->paragraphCount());
        EXPECT_EQ("125%", text8(list->wrapper->getParagraph(2)->text));
        EXPECT_EQ(1, list->wrapper->selectedParagraph);
        ASSERT_EQ("", firstLine(renderer->render()));
        // The window is as large as its list.
        EXPECT_GT(list->totalRect.width, 10.0);
        // More than three times the height of one entry means that all three fit without
        // scrolling; the two comparisons after it make sure the popup's root does not cut the list
        // off.
        EXPECT_GT(list->totalRect.height, 3 * list->wrapper->getParagraph(0)->height);
        EXPECT_LE(list->totalRect.width, popupRoot->totalRect.width);
        EXPECT_LE(list->totalRect.height, popupRoot->totalRect.height);

        const CString rootName(popupRoot->fullName);
        CAttrMap at;
        // Pointer positions given straight to a view are relative to that view, hence half its
        // width without its x. Two units below the paragraph's top lies inside the entry that is
        // meant and clear of the one above.
        at[CString("x")].setDouble(list->totalRect.width / 2);
        at[CString("y")].setDouble(list->wrapper->getParagraph(c.clicked)->y + 2.0);
        ASSERT_EQ("", firstLine(list->runEvent(CString("mouse-move"), at)));
        ASSERT_EQ("", firstLine(list->runEvent(CString("mouse-release"), at)));
        // The list can still be read after the click has closed the popup, since its tree stands
        // until the pump below.
        EXPECT_EQ(c.selected, list->wrapper->selectedParagraph);
        EXPECT_FALSE(renderer->isWindowOpen);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

// Drives the copy and paste entries of a label's popup against the clipboard. The label is
// read-only, which keeps keys from editing it but must not keep the paste entry from replacing its
// text.
TEST_F(WindowTemplatesTest, ALabelsPopupCopiesAndPastesItsText)
{
    CAttrMap attrs;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"placement", "inline"},
             {"width", "80"},
             {"height", "20"},
             {"font-name", "shared::font.small"},
             {"is-read-only", "true"},
             {"title", "Instance 1"},
             {"win-error-message-tag", "ui:win-error-message"},
         })
        attrs[CString(key)].setFromText(value);
    CObject* row = root->findObjectByPath(CString("ui.main-window.button-row"));
    CTextView* label = nullptr;
    ASSERT_EQ("", firstLine(row->createChild(label, CString("ui:textview"), CString("label"), false, nullptr, &attrs)));
    // Opens the popup from the label and returns one of its entries, or null when a step failed.
    // The checks inside are EXPECTs because the lambda returns a value; the caller's ASSERT on the
    // result is what ends the test. It has to be called again for each entry, as using one closes
    // the popup.
    auto entry = [&](const char* name) {
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:label-copy-paste");
        EXPECT_EQ("", firstLine(label->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(label->findObjectByPath(label->popupWindowName));
        EXPECT_NE(nullptr, renderer);
        EXPECT_TRUE(label->popupIsPopup);
        EXPECT_EQ("", firstLine(renderer != nullptr ? renderer->render() : nullptr));
        CView* popup = renderer != nullptr ? renderer->rootView : nullptr;
        CView* found = popup != nullptr ? dynamic_cast<CView*>(popup->findObjectByPath(CString(name))) : nullptr;
        EXPECT_NE(nullptr, found) << name;
        return found;
    };
    CLogCapture log;
    // Puts a different text on the clipboard first, so that finding "Instance 1" there afterwards
    // proves that the copy entry wrote it.
    CString("elsewhere").copyToClipboard();
    CView* copy = entry(".copy");
    ASSERT_NE(nullptr, copy);
    CAttrMap release;
    ASSERT_EQ("", firstLine(copy->runEvent(CString("mouse-release"), release)));
    CString clipboard;
    clipboard.getFromClipboard();
    EXPECT_EQ("Instance 1", text8(clipboard));
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, label->findObjectByPath(label->popupWindowName)) << "the popup closed";

    // The clipboard now differs from the label's text; without that, a paste that did nothing
    // would look the same as one that worked.
    CString("Instance 2").copyToClipboard();
    CView* paste = entry(".paste");
    ASSERT_NE(nullptr, paste);
    ASSERT_EQ("", firstLine(paste->runEvent(CString("mouse-release"), release)));
    EXPECT_EQ("Instance 2", text8(label->wrapper->getParagraph(0)->text));
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, label->findObjectByPath(label->popupWindowName)) << "the popup closed";
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

// Walks the main window's tree while the settings window is open and expects the same error window
// tag on each view found, since a view opens that window itself when it has an error to show.
TEST_F(WindowTemplatesTest, EveryViewNamesTheErrorWindow)
{
    ASSERT_NE(nullptr, toggleSettings());
    std::vector<CView*> views;
    collectViews(window, views);
    // Keeps the loop from passing on an empty or nearly empty collection.
    ASSERT_GT(views.size(), 20u);
    for (const CView* each : views)
        EXPECT_EQ("ui:win-error-message", text8(each->getAttr(CString("win-error-message-tag"))))
            << text8(each->fullName);
}

// A click on a button of the settings window's colour-scheme row stores the scheme, and the
// editor's windows follow it; a click on a scale button stores the scale for the next load; a
// click on a check box turns its setting over, and the box follows the setting.
TEST_F(WindowTemplatesTest, AClickInTheSettingsWindowChangesTheSchemeTheScaleAndTheHints)
{
    CWindowRenderer* renderer = toggleSettings();
    ASSERT_NE(nullptr, renderer);
    CView* settingsRoot = renderer->rootView;
    auto* schemes =
        dynamic_cast<CSelectorPalette*>(settingsRoot->findObjectByPath(CString(".c.look.color-scheme.selector")));
    auto* scales = dynamic_cast<CSelectorScale*>(settingsRoot->findObjectByPath(CString(".c.look.ui-scale.selector")));
    ASSERT_NE(nullptr, schemes);
    ASSERT_NE(nullptr, scales);
    ASSERT_EQ(5, schemes->buttonCount());
    // The starting state matters: scheme 0 and scale 1 are active, so the clicks on the buttons at
    // index 2 are real changes in both rows.
    EXPECT_EQ(0, schemes->activeButton);
    ASSERT_EQ(3, scales->buttonCount());
    EXPECT_EQ(1, scales->activeButton);

    // Reads the local store and not a view, so the checks that use it prove that a click was saved
    // and not merely shown.
    auto stored = [](const char* name) {
        CString text;
        CLocalData.readStringValue(text, CString(name), CString());
        return text8(text);
    };
    CAttrMap pointer;
    pointer[CString("x")].setInt(3);
    pointer[CString("y")].setInt(3);
    CView* hints = dynamic_cast<CView*>(settingsRoot->findObjectByPath(CString(".c.look.show-hints")));
    ASSERT_NE(nullptr, hints);
    EXPECT_EQ(1, hints->getAttrInt(CString("is-active")));
    for (CView* button : {schemes->buttonAt(2), scales->buttonAt(2), hints}) {
        ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-press"), pointer)));
        ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-release"), pointer)));
    }
    // The scheme reaches the windows through queued messages, some time after the click, so the
    // test pumps until the main window has it. The checks that follow rely on this wait.
    EXPECT_TRUE(pumpUntil([&] { return window->getAttr(CString("palette")).equals("Red"); }));
    EXPECT_EQ("Red", stored("ui-color-scheme"));
    EXPECT_EQ("Red", text8(settingsRoot->getAttr(CString("palette"))));
    EXPECT_EQ(2, schemes->activeButton);
    // Index 2 of the scales 0.8, 1.0 and 1.25; the store keeps the number as text with four
    // decimals.
    EXPECT_EQ("1.2500", stored("ui-scale"));
    EXPECT_EQ(2, scales->activeButton);
    // The scale takes effect at the next load only.
    EXPECT_EQ(1.0, uiScale);
    EXPECT_EQ("false", stored("ui-show-hints"));
    EXPECT_EQ(0, hints->getAttrInt(CString("is-active")));

    toggleSettings();
    platform::pumpThreadMessages();
}

// Shared by recordAddress and the test, as the runner is a plain function and has no object to
// keep its results in. The list lives as long as the process, so a test clears it before use.
std::vector<std::string>& openedAddresses()
{
    static std::vector<std::string> addresses;
    return addresses;
}

// Takes the place of the platform's way of opening a web address: it notes the address and reports
// success, and no browser starts.
bool recordAddress(const CString& address)
{
    openedAddresses().push_back(text8(address));
    return true;
}

// Gives a fixed day, so that the text the date view shows and stores can be compared literally.
bool secondOfJanuary2027(platform::LocalDate& out)
{
    out = platform::LocalDate{2027, 1, 2};
    return true;
}

// The settings window's update row: the check button has the date view beside it open the
// product's version-check page (built from the project's web address) and show the day; the
// web-site button opens the maker's site.
TEST_F(WindowTemplatesTest, TheUpdateRowChecksForAnUpdateAndOpensTheMakersSite)
{
    openedAddresses().clear();
    // Both replacements are set before the window opens, so nothing in the update row can reach
    // the real clock or a browser. They belong to the platform layer and not to the fixture, so
    // the end of the test sets them back to null.
    platform::setWebAddressRunner(recordAddress);
    platform::setLocalDateSource(secondOfJanuary2027);
    CWindowRenderer* renderer = toggleSettings();
    ASSERT_NE(nullptr, renderer);
    CView* settingsRoot = renderer->rootView;
    auto* date = dynamic_cast<CLastCheckDate*>(settingsRoot->findObjectByPath(CString(".c.update.last-check")));
    ASSERT_NE(nullptr, date);
    EXPECT_EQ("", shown(settingsRoot, ".c.update.last-check")) << "no check recorded yet";
    EXPECT_EQ("Check for LYR-305 update", shown(settingsRoot, ".c.update.check.button.label"));
    EXPECT_EQ("Halvorn web site", shown(settingsRoot, ".c.web.web-site.button.label"));

    CLogCapture log;
    CAttrMap pointer;
    pointer[CString("x")].setInt(3);
    pointer[CString("y")].setInt(3);
    for (const char* path : {".c.update.check.button", ".c.web.web-site.button"}) {
        auto* button = dynamic_cast<CView*>(settingsRoot->findObjectByPath(CString(path)));
        ASSERT_NE(nullptr, button) << path;
        ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-press"), pointer)));
        ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-release"), pointer)));
    }
    // The day is shown as soon as the button is released, although the page itself is opened later
    // from the queue.
    EXPECT_EQ("(last checked on Jan 2, 2027)", shown(settingsRoot, ".c.update.last-check"));
    // Both buttons have been clicked by now, but one address arrives only through a queued call,
    // so the test pumps until two have been recorded.
    EXPECT_TRUE(pumpUntil([] { return openedAddresses().size() >= 2; }));
    // The order is the reverse of the clicks: the check button came first, yet its address is
    // second because it waits in the queue. The check's address also carries the product and its
    // version, which the site's does not.
    EXPECT_EQ(
        (std::vector<std::string>{"https://www.example.com/?eref=Ly35", "https://www.example.com/productversioncheck/"
                                                                        "?product=LYR-305&version=2.3&eref=Ly35"}),
        openedAddresses())
        << "the site opens at once, the version check when its queued call runs";
    CString stored;
    CLocalData.readStringValue(stored, CString("last-check-date"), CString());
    EXPECT_EQ("Jan 2, 2027", text8(stored));
    ASSERT_EQ("", firstLine(renderer->render()));
    EXPECT_EQ(std::vector<std::string>{}, log.lines);

    toggleSettings();
    platform::pumpThreadMessages();
    // Opened again, the window shows the stored day.
    renderer = toggleSettings();
    // This is a new window with a new date view, so the day it shows has to come from the store
    // and not from the view that was clicked.
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ("(last checked on Jan 2, 2027)", shown(renderer->rootView, ".c.update.last-check"));
    toggleSettings();
    platform::pumpThreadMessages();
    platform::setLocalDateSource(nullptr);
    platform::setWebAddressRunner(nullptr);
}

// The what's-new window lists the four versions of the shared tree, newest first, each change
// after its marker and a rule between the versions; the list is longer than the window, so its
// scroller strip opens.
TEST_F(WindowTemplatesTest, TheWhatsNewWindowListsTheVersionHistoryAndScrollsIt)
{
    CView* opener = view("ui.main-window.button-row.presets");
    ASSERT_NE(nullptr, opener);
    CLogCapture log;
    CAttrMap args;
    args[CString("popup-tag")].setFromText("ui:win-whatsnew");
    ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
    auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
    ASSERT_NE(nullptr, renderer);
    auto* list = dynamic_cast<CTextView*>(renderer->rootView->findObjectByPath(CString(".c.text")));
    ASSERT_NE(nullptr, list);
    std::vector<std::string> headings;
    int rules = 0;
    int changes = 0;
    for (int32_t i = 0; i < list->wrapper->paragraphCount(); ++i) {
        const std::string text = text8(list->wrapper->getParagraph(i)->text);
        // A find from the right that may start no later than position 0 is a test for a prefix; it
        // lets the headings be recognised without fixing what follows the version.
        if (text.rfind("[B]Version ", 0) == 0)
            headings.push_back(text);
        // A rule must be the whole paragraph, while a change is the marker, a blank and then its
        // text. Four versions give three rules because a rule stands only between two of them, and
        // paragraph 0 is already the first heading.
        rules += text == "[IMG=is.button#HR:Action]" ? 1 : 0;
        changes += text.rfind("[IMG=is.button#DynListCircle:ListItemMarker] ", 0) == 0 ? 1 : 0;
    }
    ASSERT_EQ(4u, headings.size());
    EXPECT_EQ("[B]Version 2.3, 06-nov-2011[/B]", text8(list->wrapper->getParagraph(0)->text));
    EXPECT_EQ(0u, headings[1].rfind("[B]Version 2.2, ", 0));
    EXPECT_EQ(0u, headings[2].rfind("[B]Version 2.1, ", 0));
    EXPECT_EQ(0u, headings[3].rfind("[B]Version 2.0, ", 0));
    EXPECT_EQ(3, rules);
    EXPECT_EQ(30, changes);

    // Two layout passes run before the strip is looked at, as in the test of the long texts below.
    // A "ratio-y" under 1 says that the window shows less than the whole height of the text.
    ASSERT_EQ("", firstLine(renderer->render()));
    ASSERT_EQ("", firstLine(renderer->render()));
    EXPECT_LT(list->getAttrDouble(CString("ratio-y")), 1.0);
    auto* strip = dynamic_cast<CView*>(list->findObjectByPath(CString(".scroller-v")));
    ASSERT_NE(nullptr, strip);
    EXPECT_NE(nullptr, strip->activeStates.find(CString("shown")));
    EXPECT_EQ(std::vector<std::string>{}, log.lines);

    ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
    platform::pumpThreadMessages();
}

// A message longer than the error window and a list longer than its item count scroll: the
// vertical strip opens (the horizontal one only for a line that does not wrap within the window),
// and its next button moves the text.
TEST_F(WindowTemplatesTest, ALongErrorMessageAndALongPopupListScroll)
{
    // Twenty numbered sentences after the first make the text higher than the window, but blanks
    // between the words let each line wrap, so no horizontal strip is wanted.
    std::string longText = "The preset file could not be read.";
    for (int i = 1; i <= 20; ++i)
        longText += " Line " + std::to_string(i) + " of the error chain names its source and its object.";
    // Starts with 3 + 100 + 4 = 107 characters without a blank. Such a run cannot wrap within a
    // window 400 wide, so it calls for the horizontal strip, and the text after it keeps the
    // vertical one needed.
    const std::string unbroken = "C:/" + std::string(100, 'x') + ".cpf " + longText + longText;
    struct Case {
        const char* name;
        const char* tag;
        const char* opener;
        const char* view;
        std::vector<std::pair<const char*, std::string>> args;
        bool horizontal;
    };
    // The last case limits the popup to two items while its source has three titles, so a single
    // entry too many must already make the list scroll.
    const Case cases[] = {
        {"a long message",
         "ui:win-error-message",
         "ui.main-window.button-row.presets",
         ".c.message",
         {{"title-message", longText}},
         false},
        {"a long message with a long path",
         "ui:win-error-message",
         "ui.main-window.button-row.presets",
         ".c.message",
         {{"title-message", unbroken}},
         true},
        {"three entries in a list of two",
         "ui:window-app-popup-list",
         "ui.main-window.button-row.settings",
         ".list",
         {{"popup-text-source", "ui.ui-scale-titles"}, {"popup-max-item-count", "2"}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* opener = view(c.opener);
        ASSERT_NE(nullptr, opener);
        CLogCapture log;
        CAttrMap args;
        args[CString("popup-tag")].setFromText(c.tag);
        for (const auto& [name, value] : c.args)
            args[CString(name)].setFromText(value.c_str());
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        auto* text = dynamic_cast<CTextView*>(renderer->rootView->findObjectByPath(CString(c.view)));
        ASSERT_NE(nullptr, text);
        ASSERT_EQ("", firstLine(renderer->render()));
        ASSERT_EQ("", firstLine(renderer->render()));
        auto* stripV = dynamic_cast<CView*>(text->findObjectByPath(CString(".scroller-v")));
        ASSERT_NE(nullptr, stripV);
        EXPECT_LT(text->getAttrDouble(CString("ratio-y")), 1.0);
        EXPECT_NE(nullptr, stripV->activeStates.find(CString("shown")));
        // A text view may come without a horizontal strip at all. That passes as "not shown", but
        // fails the case that needs one.
        if (auto* stripH = dynamic_cast<CView*>(text->findObjectByPath(CString(".scroller-h")))) {
            EXPECT_EQ(c.horizontal, stripH->activeStates.find(CString("shown")) != nullptr);
        } else {
            EXPECT_FALSE(c.horizontal);
        }

        auto* next = dynamic_cast<CView*>(stripV->findObjectByPath(CString(".next")));
        ASSERT_NE(nullptr, next);
        CAttrMap none;
        // The button gets no pointer position, as its press and release alone move the text. An
        // offset above 0 afterwards shows that the strip is tied to this view and scrolls it down.
        ASSERT_EQ("", firstLine(next->runEvent(CString("mouse-press"), none)));
        ASSERT_EQ("", firstLine(next->runEvent(CString("mouse-release"), none)));
        ASSERT_EQ("", firstLine(renderer->render()));
        EXPECT_GT(text->getAttrDouble(CString("offset-y")), 0.0);
        EXPECT_EQ(std::vector<std::string>{}, log.lines);

        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        platform::pumpThreadMessages();
    }
}

// Renames a read-only label through an edit box laid over it: the request names the box, the
// layout pass puts it in place, its "readout" takes the keys, and Enter writes the text back to
// the label and dismisses the box.
TEST_F(WindowTemplatesTest, TheEditBoxRenamesATextViewInPlace)
{
    // A read-only one-value label in the main window, as the product's names are.
    CAttrMap attrs;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"placement", "inline"},
             {"width", "110"},
             {"height", "18"},
             {"font-name", "shared::font.micro"},
             {"is-read-only", "true"},
             {"title", "Old"},
             {"is-editbox-on-singleclick", "true"},
             {"editbox-popup-tag", "ui:editbox-popup"},
             {"editbox-placement", "match"},
             {"editbox-readout-placement", "match"},
             {"is-editbox-full", "true"},
             {"win-error-message-tag", "ui:win-error-message"},
         })
        attrs[CString(key)].setFromText(value);
    CObject* row = root->findObjectByPath(CString("ui.main-window.button-row"));
    ASSERT_NE(nullptr, row);
    CTextView* name = nullptr;
    ASSERT_EQ("", firstLine(row->createChild(name, CString("ui:textview"), CString("label"), false, nullptr, &attrs)));
    // The label has just been created and needs a layout pass before its rectangle means anything;
    // the box is placed from it. The second pass, after the request, lays out the box itself.
    ASSERT_EQ("", firstLine(name->rootView->updateArea()));
    CLogCapture log;
    ASSERT_EQ("", firstLine(name->requestEditBox(0, false)));
    ASSERT_EQ("", firstLine(name->rootView->updateArea()));
    auto* box = dynamic_cast<CView*>(root->findObjectByPath(name->editBoxPath));
    ASSERT_NE(nullptr, box);
    // Kept apart from the label's editBoxPath, which is emptied when the edit ends, while the
    // removal of the box still has to be watched afterwards.
    const CString boxPath(box->fullName);
    auto* readout = dynamic_cast<CTextView*>(box->findChild(CString("readout")));
    ASSERT_NE(nullptr, readout);
    // A full box covers the view, its spread of 5 beyond it on each side.
    EXPECT_EQ(name->totalRect.x - 5, box->totalRect.x);
    EXPECT_EQ(name->totalRect.width + 10, box->totalRect.width);
    EXPECT_EQ(name->totalRect.height + 10, box->totalRect.height);
    EXPECT_EQ(1, readout->hasFocus);
    // With this set, Enter ends the edit; a text view without it would split the paragraph and go
    // on editing.
    EXPECT_EQ(1, readout->isAcceptEnter);
    EXPECT_EQ("ui:win-error-message", text8(readout->getAttr(CString("win-error-message-tag"))));

    // One Backspace has to clear all of "Old", because the box opens with its text selected. If it
    // removed just the last letter, the result would be "OlNew". The casts give the list a single
    // element type, which a braced list in a range-for requires.
    for (const int32_t code : {int32_t(CTextWrapper::keyBackspace), int32_t('N'), int32_t('e'), int32_t('w'),
                               int32_t(CTextWrapper::keyEnter)}) {
        CAttrMap args;
        args[CString("keycode")].setInt(code);
        ASSERT_EQ("", firstLine(readout->runEvent(CString("key-press"), args)));
    }
    EXPECT_EQ("New", text8(name->wrapper->getParagraph(0)->text));
    EXPECT_TRUE(name->editBoxPath.isEmpty());
    // The label has its new text and an empty path at once, but the box goes away through the
    // message queue, so its end has to be waited for.
    EXPECT_TRUE(pumpUntil([&] { return root->findObjectByPath(boxPath) == nullptr; }));
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

} // namespace

// The title bar's instance name opens its box over the whole field.
TEST_F(WindowTemplatesTest, TheInstanceNameOpensItsEditBoxOverTheWholeField)
{
    // Uses the label that the description itself makes, so the box's size depends on the
    // attributes in the product's description and not on ones written by the test, as in the
    // rename test above.
    auto* name = dynamic_cast<CTextView*>(view("ui.main-window.window-title.instance-name.name"));
    ASSERT_NE(nullptr, name);
    CLogCapture log;
    ASSERT_EQ("", firstLine(name->requestEditBox(0, false)));
    ASSERT_EQ("", firstLine(name->rootView->updateArea()));
    auto* box = dynamic_cast<CView*>(root->findObjectByPath(name->editBoxPath));
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(name->totalRect.width + 10, box->totalRect.width);
    EXPECT_EQ(name->totalRect.height + 10, box->totalRect.height);
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

// The main window's correlation read-out opens the correlation meter window on a press anywhere
// on it, through the window's input dispatch: on the meter, on either ruler (they let the press
// through to the read-out) and on the read-out's own border; the same toggle closes it again.
TEST_F(WindowTemplatesTest, APressOnTheCorrelationReadOutOpensTheCorrelationMeterWindow)
{
    CView* readOut = view("ui.main-window.c.meters.correlation-meter");
    ASSERT_NE(nullptr, readOut);
    // The points below are computed from the parts' rectangles, so the layout has to be up to date
    // before they are read.
    ASSERT_EQ("", firstLine(window->updateLayout()));
    struct Spot {
        const char* part; // under the read-out; empty for the read-out itself
        double fx, fy;    // where in that part, as fractions of its size
    };
    // The spots cover the middle of the meter, a place near its lower left corner, both rulers,
    // and a point one hundredth of the height below the read-out's top edge, which falls on its
    // border and not on a part inside.
    const Spot spots[] = {
        {".meter-box.object0.level-meter", 0.5, 0.5},
        {".meter-box.object0.level-meter", 0.05, 0.9},
        {".meter-box.object0.ruler-scale", 0.5, 0.5},
        {".meter-box.object0.ruler-corr-freqs", 0.5, 0.5},
        {"", 0.5, 0.01},
    };
    for (const Spot& spot : spots) {
        SCOPED_TRACE(std::string(spot.part) + " at " + std::to_string(spot.fx) + ", " + std::to_string(spot.fy));
        const CView* part =
            spot.part[0] == 0 ? readOut : dynamic_cast<CView*>(readOut->findObjectByPath(CString(spot.part)));
        ASSERT_NE(nullptr, part);
        ASSERT_GT(part->totalRect.width, 0.0);
        // Unlike positions run directly on a view, these are positions in the window, so the
        // part's own origin is added: a part at x 100 and 200 wide gives 110 for a fraction of
        // 0.05.
        const double x = part->totalRect.x + spot.fx * part->totalRect.width;
        const double y = part->totalRect.y + spot.fy * part->totalRect.height;
        CLogCapture log;
        // Sent through the window's input, which finds the view under the pointer itself. A ruler
        // that kept the press for itself would fail here, while an event run directly on the
        // read-out would hide that.
        input("mouse-move", x, y, {});
        input("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        input("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        // Looked up through the read-out and not through the part that was pressed: whichever part
        // lies under the pointer, the window must be the read-out's popup.
        auto* renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(readOut->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        EXPECT_TRUE(renderer->isWindowOpen);
        EXPECT_EQ(480.0, renderer->rootView->totalRect.width);
        EXPECT_EQ(300.0, renderer->rootView->totalRect.height);
        EXPECT_NE(nullptr, renderer->rootView->findObjectByPath(CString(".c.meter-box.object0.level-meter")));
        const CString rootName(renderer->rootView->fullName);

        // The window opens centred over the main window, so the toggle closes it.
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-correlation-meter");
        // Run on the read-out because it owns the popup. Closing it in each round means that the
        // next spot has to open a window of its own and cannot pass on the one before.
        ASSERT_EQ("", firstLine(readOut->runEvent(CString("popup-toggle"), args)));
        EXPECT_FALSE(renderer->isWindowOpen);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, root->findObjectByPath(rootName));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

} // namespace qor::test
