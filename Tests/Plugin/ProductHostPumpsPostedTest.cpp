// A host that pumps the editor thread's messages inside its begin edit, where the edit comes from a
// window the editor releases by a message it posts to itself: the on-screen keyboard of a knob's
// read-out, whose key ends the value (the box closes, the keyboard with it). The edit reaches the
// host only once the key's command has returned, so what the host's pump runs (the keyboard's
// release among it) never frees the key and its keyboard under their own command, and the value
// typed reaches the host once, as without the pump.
#include "ProductUndoStepsSupport.h"

#include "UI/Text/CTextView.h"
#include "UI/Window/CWindowSharedData.h"

#include "Core/Platform/PlatformWindow.h"

#include <ostream>
#include <string>

namespace qor::test::product_host_pumps_posted {
namespace {

// The Gain knob (the unity build keeps the support header's name for the first source that uses it).

struct KeyRow {
    const char* name;
    // What is typed by hand into the box that opens, then the keys of the on-screen keyboard
    // clicked in turn, below its ".main" view.
    const char* typed;
    std::vector<const char*> keys;
    // What the host shows for Gain afterwards.
    const char* shown;
};

void PrintTo(const KeyRow& row, std::ostream* out)
{
    *out << row.name;
}

const KeyRow kKeys[] = {
    {"digits typed on the keyboard, then its OK key", "", {"digits.minus", "digits.6", "special.ok"}, "-6.0"},
    {"typed by hand, then the keyboard's OK key", "3", {"special.ok"}, "3.0"},
};

class ProductHostPumpsPostedTest : public WindowMessageFixture, public ::testing::WithParamInterface<KeyRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-pumps-posted"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        WindowMessageFixture::TearDown();
    }

    // The on-screen keyboard open over the editor: the window whose root view holds the key.
    CWindowRenderer* keyboardWith(const char* key)
    {
        CWindowSharedData* shared = mainWindow().sharedData.get();
        if (shared == nullptr)
            return nullptr;
        for (int i = 0; i < shared->windows.count(); ++i) {
            auto* window = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
            if (window != nullptr && window->isWindowOpen && window->rootView != nullptr &&
                window->rootView->findObjectByPath(CString((std::string(".main.") + key).c_str())) != nullptr)
                return window;
        }
        return nullptr;
    }
    // A left click on a key of the keyboard, through its window's messages.
    void clickKey(const char* key)
    {
        CWindowRenderer* keyboard = keyboardWith(key);
        ASSERT_NE(nullptr, keyboard) << "the on-screen keyboard shows " << key;
        const auto* view =
            dynamic_cast<CView*>(keyboard->rootView->findObjectByPath(CString((std::string(".main.") + key).c_str())));
        ASSERT_NE(nullptr, view);
        clickByMessages(*keyboard, *view);
        step();
    }
};

TEST_P(ProductHostPumpsPostedTest, AKeyOfTheOnScreenKeyboardEndsTheValueWhileTheHostPumps)
{
    const KeyRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NO_FATAL_FAILURE(openReadOutAndType(kGainKnob, row.typed));
    settle();
    ASSERT_NE(nullptr, keyboardWith("special.ok")) << "the box opens with its on-screen keyboard";
    host.clearCalls();
    host.options().onCall = [](int32_t opcode, int32_t, intptr_t) {
        if (opcode == vst::audioMasterBeginEdit)
            platform::pumpThreadMessages();
    };
    for (const char* key : row.keys) {
        ASSERT_NO_FATAL_FAILURE(clickKey(key));
    }
    host.options().onCall = nullptr;
    settle();
    EXPECT_EQ(row.shown, display("OGain"));
    EXPECT_EQ("BAE", calls("OGain")) << "one edit, heard once";
    auto* readOut = find<CReadOut>(mainView(kGainKnob), ".readout");
    ASSERT_NE(nullptr, readOut);
    EXPECT_TRUE(readOut->editBoxPath.isEmpty()) << "the box is closed";
    EXPECT_EQ(nullptr, keyboardWith("special.ok")) << "the keyboard is gone";
}

INSTANTIATE_TEST_SUITE_P(Keys, ProductHostPumpsPostedTest, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyRow>& info) { return testName(info.param.name); });

} // namespace
} // namespace qor::test::product_host_pumps_posted
