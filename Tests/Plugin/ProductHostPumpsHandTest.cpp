// The user's hand on the system's pointer while a host pumps the editor thread's messages inside
// its calls: each move, press, release and key is a message the system sends from where the
// pointer is, which the hand moves by its own steps as far as the system lets it (the confinement a
// drag sets). The input is handled as it comes, so the values, the gestures, the undo steps, the
// boxes and popups the keys reach and the system's pointer are those of the same hand with a host
// that pumps nothing; and the host that closes the editor inside its call gets nothing of what the
// hand does after.
#include "MessagePump.h"
#include "ProductUndoStepsSupport.h"

#include "UI/Window/CWindowSharedData.h"

#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace qor::test::product_host_pumps_hand {
namespace {

// Knobs of the main window (the unity build keeps the support header's names for the first source
// that uses them).
constexpr char kDelayRightKnob[] = "c.delay.delay-r.knob.knob-base";
constexpr char kPanKnob[] = "c.mix.pan.knob.knob-base";
constexpr char kDelayLeftKnob[] = "c.delay.delay-l.knob.knob-base";
constexpr char kSideKnob[] = "c.mix.side-mix.knob.knob-base";
constexpr char kMonoMixButton[] = "c.mix.mono-mix.button";
constexpr char kSwapButton[] = "c.mix.swap.button";
constexpr char kSettingsButton[] = "button-row.settings.button";
constexpr char kHistoryListButton[] = "button-row.history.history.button-select";
// No host call pumps.
constexpr int32_t kNoPump = -1;
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kKeyUp = 0x0101;

class ProductHostPumpsHandTest : public WindowMessageFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-pumps-hand"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        platform::releasePointerConfinement();
        WindowMessageFixture::TearDown();
        // The system's pointer away from where the next test's windows open.
        platform::setCursorPos(1 << 20, 1 << 20);
        platform::pumpThreadMessages();
    }

public:
    // The hand puts the pointer at a point of the main window (window pixels), or as near as the
    // confinement lets it, and the system sends the move.
    void handTo(double x, double y)
    {
        platform::PixelRect window;
        ASSERT_TRUE(platform::getWindowRect(mainHandle(), window));
        platform::PixelRect clip;
        ASSERT_TRUE(platform::getPointerConfinement(clip));
        const int32_t screenX = std::clamp(int32_t(std::lround(window.left + x)), clip.left, clip.right - 1);
        const int32_t screenY = std::clamp(int32_t(std::lround(window.top + y)), clip.top, clip.bottom - 1);
        platform::setCursorPos(screenX, screenY);
        post(kMove, held | modifiers);
    }
    // The hand moves the pointer by (dx, dy) from where it is.
    void handBy(double dx, double dy)
    {
        const auto [x, y] = pointerInWindow();
        handTo(x + dx, y + dy);
    }
    // A press; the second press at the same place soon after the first comes as a double click.
    void handPress(int button, bool doubleClick = false)
    {
        HeldTestButtons::set(button, true);
        held = flagOf(button);
        post(buttonMessage(button, true, doubleClick), held | modifiers);
    }
    void handRelease(int button)
    {
        HeldTestButtons::set(button, false);
        held = 0;
        post(buttonMessage(button, false), modifiers);
    }
    // A click of the left button on the middle of a view of the main window.
    void handClick(const char* path)
    {
        CView* view = mainView(path);
        ASSERT_NE(nullptr, view) << path;
        handTo(view->totalRect.x + view->totalRect.width / 2.0, view->totalRect.y + view->totalRect.height / 2.0);
        handPress('L');
        handRelease('L');
    }
    // Waits, pumping, until a knob's read-out shows its edit box.
    void waitForBox(const char* knob)
    {
        auto* readOut = find<CReadOut>(mainView(knob), ".readout");
        ASSERT_NE(nullptr, readOut) << knob;
        EXPECT_TRUE(pumpUntil([&] { return !readOut->editBoxPath.isEmpty(); }, 3000)) << knob;
    }
    // A click on a knob's read-out (which opens its edit box).
    void handClickReadOut(const char* knob)
    {
        auto* readOut = find<CReadOut>(mainView(knob), ".readout");
        ASSERT_NE(nullptr, readOut) << knob;
        handTo(readOut->totalRect.x + readOut->totalRect.width / 2.0,
               readOut->totalRect.y + readOut->totalRect.height / 2.0);
        handPress('L');
        handRelease('L');
    }
    // The system's pointer is shown and confined to nothing (the confinement is the whole screen).
    static bool isPointerFree()
    {
        platform::PixelRect clip{};
        platform::getPointerConfinement(clip);
        platform::PixelRect screen{};
        platform::releasePointerConfinement();
        platform::getPointerConfinement(screen);
        return clip.right - clip.left == screen.right - screen.left &&
               clip.bottom - clip.top == screen.bottom - screen.top && platform::cursorDisplayBalance() == 0;
    }
    // How many of the editor's windows are open.
    int openWindowCount()
    {
        CWindowSharedData* shared = mainWindow().sharedData.resolve();
        int count = 0;
        for (int i = 0; shared != nullptr && i < shared->windows.count(); ++i) {
            auto* renderer = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
            count += renderer != nullptr && renderer->isWindowOpen ? 1 : 0;
        }
        return count;
    }
    // Undo clicked until the history is back at a position.
    void undoTo(int32_t steps)
    {
        for (int i = 0; i < 64 && position() > steps; ++i) {
            undo();
            settle();
        }
        ASSERT_EQ(steps, position());
    }
    // Where the system's pointer is, in the main window's pixels.
    std::pair<double, double> pointerInWindow()
    {
        platform::PixelRect window;
        platform::getWindowRect(mainHandle(), window);
        int32_t x = 0, y = 0;
        platform::getCursorPos(x, y);
        return {double(x - window.left), double(y - window.top)};
    }
    // A key as the system gives it: to the view that holds the keys through the keyboard hook, or
    // while none does, to the window that has the focus (the main window, which the click took).
    void handKey(int key)
    {
        if (CKeyboardHook::isBound()) {
            pressKey(key);
        } else {
            EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), kKeyDown, uintptr_t(key), 1));
            EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), kKeyUp, uintptr_t(key), intptr_t(0xC0000001u)));
        }
        platform::pumpThreadMessages();
    }
    // The hand on a knob's centre.
    void handToKnob(const char* knob)
    {
        const auto [x, y] = knobCentre(knob);
        handTo(x, y);
    }

    // What the hand does: the first part, then the rest; the rest comes inside the host's first
    // call of the opcode pumpsIn, which pumps the editor's messages as each comes (and each later
    // call of it pumps once); with kNoPump, the rest follows the first part.
    void act(const std::function<void()>& first, const std::function<void()>& rest, int32_t pumpsIn)
    {
        bool restDone = false;
        host.options().onCall = [&, pumpsIn](int32_t opcode, int32_t, intptr_t) {
            if (opcode != pumpsIn)
                return;
            if (!restDone) {
                restDone = true;
                rest();
            }
            platform::pumpThreadMessages();
        };
        first();
        if (!restDone) {
            restDone = true;
            rest();
        }
        host.options().onCall = nullptr;
        HeldTestButtons::letGo();
        settle();
    }

    float value(const char* name)
    {
        vst::AEffect* effect = host.effect();
        return effect->getParameter(effect, host.findParameter(name));
    }

    uintptr_t held = 0;
    // Modifier flags the hand holds (kFlagControl).
    uintptr_t modifiers = 0;

private:
    // A message from where the system's pointer is, handled as soon as the thread looks.
    void post(uint32_t id, uintptr_t flags)
    {
        const auto [x, y] = pointerInWindow();
        const intptr_t at = intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x));
        EXPECT_EQ(0u, platform::postWindowMessage(mainHandle(), id, flags, at));
        platform::pumpThreadMessages();
    }
};

// A quick drag of Gain, 150 moves of a pixel up (five times the knob's height), then the same drag
// thrown out of the window and released there: the confined pointer is wrapped at the knob's edges
// as the moves come, so the hand never stops at an edge, and the drag ends where it ends with a
// host that pumps nothing.
TEST_F(ProductHostPumpsHandTest, AQuickDragGoesOnPastTheKnobsEdgesWhileTheHostPumps)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_TRUE(host.setParameterText(host.findParameter("OGain"), "-12"));
    settle();
    const int32_t steps = position();
    const float start = value("OGain");
    struct Drag {
        const char* name;
        std::function<void(ProductHostPumpsHandTest&)> rest;
    };
    const Drag drags[] = {
        {"150 moves of a pixel up",
         [](ProductHostPumpsHandTest& t) {
             for (int i = 0; i < 150; ++i)
                 t.handBy(0.0, -1.0);
             t.handRelease('L');
         }},
        {"thrown out of the window",
         [](ProductHostPumpsHandTest& t) {
             t.handBy(0.0, -3.0);
             t.handBy(0.0, -3.0);
             t.handTo(-400.0, -300.0);
             t.handBy(0.0, -3.0);
             t.handBy(0.0, -3.0);
             t.handRelease('L');
         }},
    };
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        std::map<int32_t, float> ends;
        for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterAutomate), int32_t(vst::audioMasterBeginEdit)}) {
            SCOPED_TRACE(pumpsIn);
            host.clearCalls();
            act(
                [this] {
                    handToKnob(kGainKnob);
                    handPress('L');
                    handBy(0.0, -1.0);
                },
                [&] { drag.rest(*this); }, pumpsIn);
            ends[pumpsIn] = value("OGain");
            EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
            EXPECT_EQ(steps + 1, position()) << "one step";
            platform::PixelRect clip;
            ASSERT_TRUE(platform::getPointerConfinement(clip));
            EXPECT_EQ(0, platform::cursorDisplayBalance()) << "the pointer shows";
            ASSERT_NO_FATAL_FAILURE(undo());
            settle();
        }
        EXPECT_GT(ends[kNoPump], start) << "the drag moved Gain";
        EXPECT_EQ(ends[kNoPump], ends[vst::audioMasterAutomate]) << "pumped in automate";
        EXPECT_EQ(ends[kNoPump], ends[vst::audioMasterBeginEdit]) << "pumped in begin";
    }
}

// The delays dragged linked by the right button, released, then the hand goes on to Gain and drags
// it, all while the host pumps inside the delays' begin edit: the release lets the pointer go as
// it comes (put back where the drag began, shown, no longer confined), so the press lands on Gain
// and Gain moves as with a host that pumps nothing.
TEST_F(ProductHostPumpsHandTest, TheReleaseLetsThePointerGoAsItComes)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t steps = position();
    std::map<int32_t, std::vector<float>> ends;
    for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterBeginEdit)}) {
        SCOPED_TRACE(pumpsIn);
        std::pair<double, double> afterRelease;
        platform::PixelRect clipAfterRelease{};
        act(
            [this] {
                handToKnob(kDelayRightKnob);
                handPress('R');
                handBy(0.0, -4.0);
            },
            [&] {
                handBy(0.0, -4.0);
                handBy(0.0, -4.0);
                handRelease('R');
                afterRelease = pointerInWindow();
                platform::getPointerConfinement(clipAfterRelease);
                handToKnob(kGainKnob);
                handPress('L');
                for (int i = 0; i < 3; ++i)
                    handBy(0.0, -4.0);
                handRelease('L');
            },
            pumpsIn);
        ends[pumpsIn] = {value("DelayR"), value("DelayL"), value("OGain")};
        const auto [centreX, centreY] = knobCentre(kDelayRightKnob);
        EXPECT_EQ(std::make_pair(std::round(centreX), std::round(centreY)), afterRelease)
            << "the pointer is put back as the release comes";
        platform::PixelRect screen{};
        platform::releasePointerConfinement();
        platform::getPointerConfinement(screen);
        EXPECT_EQ(screen.right - screen.left, clipAfterRelease.right - clipAfterRelease.left)
            << "the release lifts the confinement as it comes";
        EXPECT_EQ(steps + 2, position()) << "a step for each drag";
        EXPECT_EQ(0, platform::cursorDisplayBalance());
        ASSERT_NO_FATAL_FAILURE(undo());
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
    }
    EXPECT_NE(ends[kNoPump][2], value("OGain")) << "Gain moved";
    EXPECT_EQ(ends[kNoPump], ends[vst::audioMasterBeginEdit]);
}

// A wheel notch on Gain, then Pan's read-out clicked and a value typed while the host pumps inside
// Gain's begin edit: the click waits, and the keys typed meanwhile (which the system sends to the
// main window, since no box holds the keys yet) wait behind it and go to the box it opens.
TEST_F(ProductHostPumpsHandTest, KeysTypedWhileTheClickThatOpensTheBoxWaitsGoToTheBox)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* readOut = find<CReadOut>(mainView(kPanKnob), ".readout");
    ASSERT_NE(nullptr, readOut);
    const double x = readOut->totalRect.x + readOut->totalRect.width / 2.0;
    const double y = readOut->totalRect.y + readOut->totalRect.height / 2.0;
    std::map<int32_t, std::vector<std::string>> shown;
    for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterBeginEdit)}) {
        SCOPED_TRACE(pumpsIn);
        act([this] { wheelByMessage(kGainKnob); },
            [&] {
                handTo(x, y);
                handPress('L');
                handRelease('L');
                for (const int key : {platform::kKeyOemMinus, int('2'), int('5'), platform::kKeyReturn})
                    handKey(key);
            },
            pumpsIn);
        shown[pumpsIn] = {display("OGain"), display("Pan")};
        EXPECT_TRUE(readOut->editBoxPath.isEmpty()) << "Return closed the box";
        EXPECT_FALSE(CKeyboardHook::isBound());
        ASSERT_NO_FATAL_FAILURE(undo());
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
    }
    EXPECT_EQ("-25.0", shown[kNoPump][1]);
    EXPECT_EQ(shown[kNoPump], shown[vst::audioMasterBeginEdit]);
}

// A slow host that pumps inside every call while the hand goes on: a Pan drag made while the host
// is inside the end edit of a Gain drag waits whole, and is handled only while the hand already
// clicks Undo. Handled then, the drag must not put the pointer back where it began (the
// hand has moved on): both clicks land on Undo, two steps back, as with a host that pumps nothing.
TEST_F(ProductHostPumpsHandTest, AWholeDragThatWaitedLeavesThePointerWhereTheHandIs)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CView* undoButton = history() != nullptr ? history()->undoButton : nullptr;
    ASSERT_NE(nullptr, undoButton);
    const double undoX = undoButton->totalRect.x + undoButton->totalRect.width / 2.0;
    const double undoY = undoButton->totalRect.y + undoButton->totalRect.height / 2.0;
    const int32_t steps = position();
    const float gainBefore = value("OGain");
    const float panBefore = value("Pan");
    const auto drag = [this](const char* knob) {
        handToKnob(knob);
        handPress('L');
        for (int i = 0; i < 3; ++i)
            handBy(0.0, -4.0);
        handRelease('L');
    };
    // What the hand does next inside each of the host's begin and end edits (nothing in Gain's
    // begin; the Pan drag in Gain's end; the first click in Pan's begin, the second in its end), or
    // one after the other.
    const std::vector<std::function<void()>> hand = {
        [] {},
        [&] { drag(kPanKnob); },
        [&] {
            handTo(undoX, undoY);
            handPress('L');
            handRelease('L');
        },
        [&] {
            handPress('L', true);
            handRelease('L');
        },
    };
    for (const bool pumps : {false, true}) {
        SCOPED_TRACE(pumps ? "the host pumps in every begin and end edit" : "the host pumps nothing");
        size_t next = 1;
        if (pumps) {
            next = 0;
            host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
                if (opcode != vst::audioMasterBeginEdit && opcode != vst::audioMasterEndEdit)
                    return;
                if (next < hand.size())
                    hand[next++]();
                platform::pumpThreadMessages();
            };
        }
        drag(kGainKnob);
        while (next < hand.size())
            hand[next++]();
        host.options().onCall = nullptr;
        HeldTestButtons::letGo();
        settle();
        EXPECT_EQ(steps, position()) << "two drags, two undos: " << ::testing::PrintToString(labels());
        EXPECT_EQ(gainBefore, value("OGain"));
        EXPECT_EQ(panBefore, value("Pan"));
        EXPECT_EQ(0, platform::cursorDisplayBalance());
        while (position() < steps + 2) {
            const int32_t at = position();
            ASSERT_NO_FATAL_FAILURE(redo());
            settle();
            ASSERT_GT(position(), at);
        }
        ASSERT_NO_FATAL_FAILURE(undo());
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
        ASSERT_EQ(steps, position());
    }
}

// The host closes the editor inside its begin edit while the hand drags Gain: the moves and the
// release that come after the close act on nothing (the editor's windows may stand until the calls
// under way return), and the drag ends as one gesture.
TEST_F(ProductHostPumpsHandTest, NothingTheHandDoesAfterTheCloseActs)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const float before = value("OGain");
    // What one move of 5 px does.
    act(
        [this] {
            handToKnob(kGainKnob);
            handPress('L');
            handBy(0.0, -5.0);
        },
        [this] { handRelease('L'); }, kNoPump);
    const float oneMove = value("OGain") - before;
    ASSERT_GT(oneMove, 0.0f);
    ASSERT_NO_FATAL_FAILURE(undo());
    settle();

    bool closed = false;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterBeginEdit || closed)
            return;
        closed = true;
        handBy(0.0, -5.0);
        const platform::WindowHandle window = mainHandle();
        host.closeEditor();
        // Where the host's close destroys the windows at once (under Windows the frame takes them
        // along), nothing more comes to them.
        for (const uint32_t id : {kMove, kMove, buttonMessage('L', false)}) {
            const intptr_t farUp = intptr_t(10) << 16 | intptr_t(10);
            platform::postWindowMessage(window, id, id == kMove ? flagOf('L') : 0, farUp);
            platform::pumpThreadMessages();
        }
    };
    host.clearCalls();
    handToKnob(kGainKnob);
    handPress('L');
    handBy(0.0, -5.0);
    host.options().onCall = nullptr;
    HeldTestButtons::letGo();
    platform::pumpThreadMessages();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    EXPECT_GT(value("OGain"), before);
    EXPECT_LE(value("OGain") - before, 2.0f * oneMove + 1e-6f) << "at most the two moves before the close";
}

// A host that pumps inside each end edit: the delays dragged linked by the right button, then,
// while the host is inside that drag's end edit, the hand goes on to Delay Left, drags it and
// clicks Undo. The release let the pointer go before the host heard the end (free, shown, put back
// where the drag began); the second drag is a step of its own, and the Undo takes back that drag
// alone (one step from where the history is once the drag's step is in), a second Undo the first
// drag: as with a host that pumps nothing.
TEST_F(ProductHostPumpsHandTest, ADragMadeInsideTheEndEditOfTheDragBeforeIsAStepOfItsOwn)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CView* undoButton = history() != nullptr ? history()->undoButton : nullptr;
    ASSERT_NE(nullptr, undoButton);
    const int32_t steps = position();
    const auto drag = [this](const char* knob, int button) {
        handToKnob(knob);
        handPress(button);
        for (int i = 0; i < 3; ++i)
            handBy(0.0, -4.0);
        handRelease(button);
    };
    const auto delays = [this] { return std::vector<float>{value("DelayR"), value("DelayL")}; };
    const std::vector<float> before = delays();
    std::map<int32_t, std::vector<std::vector<float>>> seen;
    for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterEndEdit)}) {
        SCOPED_TRACE(pumpsIn);
        bool pointerFree = false;
        act([&] { drag(kDelayRightKnob, 'R'); },
            [&] {
                pointerFree = isPointerFree();
                drag(kDelayLeftKnob, 'L');
                handTo(undoButton->totalRect.x + undoButton->totalRect.width / 2.0,
                       undoButton->totalRect.y + undoButton->totalRect.height / 2.0);
                handPress('L');
                handRelease('L');
            },
            pumpsIn);
        EXPECT_TRUE(pointerFree) << "the pointer is let go before the host hears the end";
        EXPECT_EQ(steps + 1, position()) << "two drags, one undo: " << ::testing::PrintToString(labels());
        const std::vector<float> afterUndo = delays();
        ASSERT_NO_FATAL_FAILURE(undo());
        settle();
        EXPECT_EQ(steps, position());
        EXPECT_EQ(before, delays());
        ASSERT_NO_FATAL_FAILURE(redo());
        settle();
        ASSERT_NO_FATAL_FAILURE(redo());
        settle();
        EXPECT_EQ(steps + 2, position()) << "two steps, redone";
        seen[pumpsIn] = {afterUndo, delays()};
        ASSERT_NO_FATAL_FAILURE(undoTo(steps));
    }
    EXPECT_NE(before, seen[kNoPump][0]) << "the linked drag moved the delays";
    EXPECT_NE(seen[kNoPump][0], seen[kNoPump][1]) << "the Delay Left drag moved it";
    EXPECT_EQ(seen[kNoPump], seen[vst::audioMasterEndEdit]);
}

// Keys and popups while the host pumps inside the first edit call of a click or a wheel notch: each
// key reaches the box, list or window it reaches with a host that pumps nothing, and a popup opened
// and closed meanwhile leaves the same state.
struct KeysRow {
    const char* name;
    std::function<void(ProductHostPumpsHandTest&)> first;
    std::function<void(ProductHostPumpsHandTest&)> rest;
    std::vector<const char*> shown;
};

TEST_F(ProductHostPumpsHandTest, KeysAndPopupsReachWhatTheyReachWithoutThePump)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const KeysRow rows[] = {
        {"the Settings window opened and closed, then Side Mix typed",
         [](ProductHostPumpsHandTest& t) { t.handClick(kMonoMixButton); },
         [](ProductHostPumpsHandTest& t) {
             t.handClick(kSettingsButton);
             t.handClick(kSettingsButton);
             t.handClickReadOut(kSideKnob);
             t.handKey('3');
             t.handToKnob(kGainKnob);
             t.handPress('L');
             t.handRelease('L');
         },
         {"MonoMix", "SideMix", "OGain"}},
        {"Pan typed, Tab to Gain's box, Gain typed",
         [](ProductHostPumpsHandTest& t) { t.wheelByMessage(kSideKnob); },
         [](ProductHostPumpsHandTest& t) {
             t.handClickReadOut(kPanKnob);
             for (const int key : {platform::kKeyOemMinus, int('7'), platform::kKeyTab})
                 t.handKey(key);
             // A hand types on once it sees Gain's box.
             t.waitForBox(kGainKnob);
             for (const int key : {int('3'), platform::kKeyReturn})
                 t.handKey(key);
         },
         {"SideMix", "Pan", "OGain"}},
        {"the history list opened, closed by a click on a knob, then Swap",
         [](ProductHostPumpsHandTest& t) { t.handClick(kMonoMixButton); },
         [](ProductHostPumpsHandTest& t) {
             t.handClick(kHistoryListButton);
             t.handToKnob(kGainKnob);
             t.handPress('L');
             t.handRelease('L');
             t.handClick(kSwapButton);
         },
         {"MonoMix", "SideMix", "Pan", "Swap"}},
    };
    const int32_t start = position();
    // A few steps of history first: Side Mix and Pan dragged.
    for (const char* knob : {kSideKnob, kPanKnob}) {
        handToKnob(knob);
        handPress('L');
        handBy(0.0, -6.0);
        handRelease('L');
        settle();
    }
    const int32_t steps = position();
    ASSERT_EQ(start + 2, steps);
    for (const KeysRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<int32_t, std::vector<std::string>> shown;
        for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterBeginEdit), int32_t(vst::audioMasterAutomate),
                                      int32_t(vst::audioMasterEndEdit)}) {
            SCOPED_TRACE(pumpsIn);
            act([&] { row.first(*this); }, [&] { row.rest(*this); }, pumpsIn);
            for (const char* name : row.shown)
                shown[pumpsIn].push_back(display(name));
            EXPECT_FALSE(CKeyboardHook::isBound()) << "no box holds the keys";
            EXPECT_EQ(1, openWindowCount()) << "only the main window is open";
            ASSERT_NO_FATAL_FAILURE(undoTo(steps));
            if (pumpsIn != kNoPump) {
                EXPECT_EQ(shown[kNoPump], shown[pumpsIn]);
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(undoTo(start));
}

// Drags whose moves come while the host pumps, against the same hand with a host that pumps
// nothing: past the knob's end and back (the knob takes its limit at the move that leaves its
// range), and with Ctrl held from the press.
TEST_F(ProductHostPumpsHandTest, DragsPastTheEndOrWithCtrlEndAsWithoutThePump)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    struct Drag {
        const char* name;
        float start;
        uintptr_t modifiers;
        std::vector<double> moves;
    };
    const Drag drags[] = {
        {"13 px up past the top, 6 px back down", 0.985f, 0, {-4, -4, -5, 3, 3}},
        {"Ctrl held from the press", 0.5f, kFlagControl, {-4, -4, -4, -4, 2, -4}},
    };
    vst::AEffect* effect = host.effect();
    const int32_t gain = host.findParameter("OGain");
    const int32_t steps = position();
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.name);
        std::map<int32_t, float> ends;
        for (const int32_t pumpsIn : {kNoPump, int32_t(vst::audioMasterAutomate), int32_t(vst::audioMasterBeginEdit)}) {
            SCOPED_TRACE(pumpsIn);
            effect->setParameter(effect, gain, drag.start);
            settle();
            act(
                [&] {
                    handToKnob(kGainKnob);
                    modifiers = drag.modifiers;
                    handPress('L');
                    handBy(0.0, drag.moves.front());
                },
                [&] {
                    for (size_t i = 1; i < drag.moves.size(); ++i)
                        handBy(0.0, drag.moves[i]);
                    handRelease('L');
                    modifiers = 0;
                },
                pumpsIn);
            ends[pumpsIn] = value("OGain");
            ASSERT_NO_FATAL_FAILURE(undoTo(steps));
        }
        EXPECT_NE(drag.start, ends[kNoPump]);
        EXPECT_EQ(ends[kNoPump], ends[vst::audioMasterAutomate]) << "pumped in automate";
        EXPECT_EQ(ends[kNoPump], ends[vst::audioMasterBeginEdit]) << "pumped in begin";
    }
}

// A drag whose release never comes (the system lost it) while the host pumps inside its automate
// and idles the editor there: the press is cancelled and the pointer shown and let go.
TEST_F(ProductHostPumpsHandTest, APressCancelledInsideTheHostsCallShowsThePointer)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const int32_t steps = position();
    act(
        [this] {
            handToKnob(kGainKnob);
            handPress('L');
            handBy(0.0, -4.0);
        },
        [this] {
            HeldTestButtons::letGo();
            held = 0;
            host.idleEditor();
        },
        vst::audioMasterAutomate);
    EXPECT_TRUE(isPointerFree()) << "shown and confined to nothing";
    EXPECT_EQ(steps + 1, position()) << "the drag ended as one step";
    ASSERT_NO_FATAL_FAILURE(undoTo(steps));
}

} // namespace
} // namespace qor::test::product_host_pumps_hand
