// Tab in a knob's read-out box, by each way a key reaches the editor: the keyboard hook's messages
// as each key comes (also while a host pumps the editor's messages inside its call), and the
// on-screen keyboard's keys. Every way ends in the same handling: Tab hands the typed value to the
// host and asks for the next knob's box, which opens at the window's next layout pass (its render
// timer's, which a real window runs as the keys come), and the keys typed after it go there.
#include "ProductUndoStepsSupport.h"

#include "UI/Window/CWindowSharedData.h"

#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace qor::test::product_read_out_tab {
namespace {

// Knobs of the main window (the unity build keeps the support header's names for the first source
// that uses them).
constexpr char kPanKnob[] = "c.mix.pan.knob.knob-base";
constexpr char kSideKnob[] = "c.mix.side-mix.knob.knob-base";
// No host call pumps.
constexpr int32_t kNoPump = -1;
// The ShowWindow command that hides a window (SW_HIDE).
constexpr int kHideWindow = 0;

enum class Way {
    Hook,     // a key stroke of the system's, which the keyboard hook hands to the window
    OnScreen, // a click on the key of the on-screen keyboard that the box opened
};

struct RouteRow {
    const char* name;
    Way way;
    int32_t pumpsIn; // the host call inside which the keys come while the host pumps, or kNoPump
};

void PrintTo(const RouteRow& row, std::ostream* out)
{
    *out << row.name;
}

const RouteRow kRoutes[] = {
    {"the keyboard hook", Way::Hook, kNoPump},
    {"the keyboard hook inside a host call that pumps", Way::Hook, vst::audioMasterBeginEdit},
    {"the on-screen keyboard", Way::OnScreen, kNoPump},
};

class ProductReadOutTabTest : public WindowMessageFixture, public ::testing::WithParamInterface<RouteRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-read-out-tab"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        WindowMessageFixture::TearDown();
    }

    CReadOut* readOut(const char* knob) { return find<CReadOut>(mainView(knob), ".readout"); }
    // The view that holds the keys, as a path.
    std::string keyFocus()
    {
        CWindowSharedData* shared = mainWindow().sharedData.get();
        return shared != nullptr ? text8(shared->keyFocusViewPath) : std::string();
    }
    // Whether the view that holds the keys is the readout of a knob's edit box.
    bool boxHoldsTheKeys(const char* knob)
    {
        CReadOut* view = readOut(knob);
        return view != nullptr && !view->editBoxPath.isEmpty() && keyFocus() == text8(view->editBoxPath) + ".readout";
    }
    // The on-screen keyboard of the view that holds the keys.
    CWindowRenderer* onScreenKeyboard()
    {
        auto* box = dynamic_cast<CView*>(editor().editorRoot()->findObjectByPath(CString(keyFocus().c_str())));
        if (box == nullptr || box->popupWindowName.isEmpty())
            return nullptr;
        return dynamic_cast<CWindowRenderer*>(editor().editorRoot()->findObjectByPath(box->popupWindowName));
    }
    // One key (a virtual-key code) by the row's way, the thread's messages then handled.
    void key(Way way, int virtualKey)
    {
        switch (way) {
        case Way::Hook:
            platform::injectKey(virtualKey, true);
            platform::injectKey(virtualKey, false);
            break;
        case Way::OnScreen: {
            CWindowRenderer* keyboard = onScreenKeyboard();
            ASSERT_NE(nullptr, keyboard) << "the box holding the keys shows its keyboard";
            const char* name = virtualKey == platform::kKeyOemMinus ? ".main.digits.minus"
                               : virtualKey == platform::kKeyTab    ? ".main.special.tab"
                               : virtualKey == platform::kKeyReturn ? ".main.special.ok"
                               : virtualKey == '7'                  ? ".main.digits.7"
                                                                    : ".main.digits.3";
            auto* button = dynamic_cast<CView*>(keyboard->rootView->findObjectByPath(CString(name)));
            ASSERT_NE(nullptr, button) << name;
            clickByMessages(*keyboard, *button);
            break;
        }
        }
        platform::pumpThreadMessages();
    }
};

// Pan's read-out clicked (its box opens, with its on-screen keyboard, at the window's layout pass),
// then "-7", Tab, a layout pass, "3" and Return by the row's way: Gain's box holds the keys after
// Tab, Pan takes -7 and Gain 3 dB, each one edit gesture and one undo step, and no box stays open.
TEST_P(ProductReadOutTabTest, EveryWayTabHandsTheValueOverToTheNextBox)
{
    const RouteRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    // Under Windows the host's window comes to the front, as the user's click into it brings it:
    // the system's key strokes go to the window in front. The test host shows its frame without
    // activating it, so it is hidden and shown again, activated (natively there is no frame).
    if (void* frame = host.editorFrame().handle()) {
        platform::showWindow(static_cast<platform::WindowHandle>(frame), kHideWindow);
        platform::showWindow(static_cast<platform::WindowHandle>(frame), platform::kShow);
    }
    settle();
    const int32_t steps = position();
    CReadOut* pan = readOut(kPanKnob);
    CReadOut* gain = readOut(kGainKnob);
    ASSERT_TRUE(pan != nullptr && gain != nullptr);
    clickByMessages(mainWindow(), *pan);
    settle();
    ASSERT_EQ("", firstLine(mainWindow().render()));
    ASSERT_TRUE(boxHoldsTheKeys(kPanKnob)) << "Pan's box opened: " << keyFocus();
    host.clearCalls();

    bool gainBoxHoldsTheKeysAfterTab = false;
    const auto typing = [&] {
        key(row.way, platform::kKeyOemMinus);
        key(row.way, '7');
        key(row.way, platform::kKeyTab);
        // The window's next layout pass opens Gain's box (and its keyboard).
        EXPECT_EQ("", firstLine(mainWindow().render()));
        gainBoxHoldsTheKeysAfterTab = boxHoldsTheKeys(kGainKnob);
        key(row.way, '3');
        key(row.way, platform::kKeyReturn);
    };
    if (row.pumpsIn == kNoPump) {
        typing();
    } else {
        // The keys come while the host is inside its begin edit of a wheel notch on Side Mix, which
        // pumps the editor's messages as each comes (and once in each later call).
        bool typed = false;
        host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
            if (opcode != row.pumpsIn)
                return;
            if (!typed) {
                typed = true;
                typing();
            }
            platform::pumpThreadMessages();
        };
        wheelByMessage(kSideKnob);
        host.options().onCall = nullptr;
        ASSERT_TRUE(typed);
    }
    settle();

    EXPECT_TRUE(gainBoxHoldsTheKeysAfterTab) << "Gain's box holds the keys after Tab";
    EXPECT_EQ("-7.0", display("Pan"));
    EXPECT_EQ("3.0", display("OGain"));
    EXPECT_TRUE(isOneGesture(calls("Pan"))) << calls("Pan");
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    EXPECT_TRUE(pan->editBoxPath.isEmpty());
    EXPECT_TRUE(gain->editBoxPath.isEmpty()) << "Return closed Gain's box";
    EXPECT_EQ("", keyFocus());
    EXPECT_EQ(steps + (row.pumpsIn == kNoPump ? 2 : 3), position()) << ::testing::PrintToString(labels());
}

INSTANTIATE_TEST_SUITE_P(Routes, ProductReadOutTabTest, ::testing::ValuesIn(kRoutes), rowName<RouteRow>);

} // namespace
} // namespace qor::test::product_read_out_tab
