// The undo history of the product's editor as a user meets it: the effect from its entry point in
// our test host, the editor from effEditOpen over the module's own description and skin, the Pan
// knob dragged and the buttons clicked through the pointer input of their windows. An action that
// finds everything as it would leave it (a second Reset, the preset that is loaded, a copy of the
// state the other A/B state already holds, a calculator copy of the delay the channel has) adds no
// step to the history, so one click on the history's undo button takes back the last action that
// changed something; a knob turned back to where it was leaves no step either.
#include "ProductEditorTestSupport.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Presets/CHistory.h"
#include "UI/Text/CTextView.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

class ProductUndoTest;

struct UndoRow {
    const char* name;
    // What the user does twice after dragging Pan; the second time it changes nothing.
    void (*act)(ProductUndoTest& test);
    // The step the first time adds (null: none, as the action changes nothing even then).
    const char* step;
};

void PrintTo(const UndoRow& row, std::ostream* out)
{
    *out << row.name;
}

class ProductUndoTest : public ProductEditorClockedTest, public ::testing::WithParamInterface<UndoRow> {
public:
    using ProductEditorClockedTest::copyCalculatorDelay;

    static void SetUpTestSuite() { startModule(nullptr, "vst-product-undo"); }
    // The delay stage is on, so that the calculator's copy reaches the delay.
    void beforeResume() override { ASSERT_TRUE(host.setParameterText(host.findParameter("DlyEnab"), "On")); }

    // A left click on a view of the main window.
    void clickMain(const char* path)
    {
        auto* view = find<CView>(mainWindow().rootView, std::string(".") + path);
        ASSERT_NE(nullptr, view);
        click(mainWindow(), *view);
    }
    // Loads "Headphone Monitoring" of the factory bank from the preset selector's list, as the list
    // hands the chosen item back to the selector.
    void loadFactoryPreset()
    {
        auto* button = find<CButton>(mainWindow().rootView, ".button-row.quick-preset-list.button");
        ASSERT_NE(nullptr, button);
        click(mainWindow(), *button);
        ASSERT_FALSE(button->popupWindowName.isEmpty()) << "the press opens the popup list";
        CAttrMap result;
        result[CString("list-id")].setInt(2);
        result[CString("index")].setInt(1);
        result[CString("text")].setText(CString("Headphone Monitoring"));
        ASSERT_EQ("", firstLine(button->runEvent(CString("popup-result"), result)));
        settle();
    }
    // A drag up on the Pan knob with the left button: 20 pixels in four moves.
    void dragPan()
    {
        auto* knob = find<CKnob>(mainWindow().rootView, ".c.mix.pan.knob.knob-base");
        ASSERT_NE(nullptr, knob);
        const double x = knob->totalRect.x + knob->centerPxX;
        const double y = knob->totalRect.y + knob->centerPxY;
        send(mainWindow(), "mouse-move", x, y);
        send(mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        for (int step = 1; step <= 4; ++step) {
            clock.at(now += 50);
            send(mainWindow(), "mouse-move", x, y - 5.0 * step, {{"is-button-l", 1}});
            host.idleEditor();
        }
        send(mainWindow(), "mouse-button", x, y - 20.0, {{"button", 'L'}, {"is-button-down", 0}});
        pointerWarpFlag() = false;
        clock.at(now += 50);
        settle();
    }
    // What the host shows of every parameter.
    std::vector<std::string> hostDisplays()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < host.effect()->numParams; ++i)
            out.push_back(host.parameterDisplay(i));
        return out;
    }
    std::vector<std::string> historyLabels(CAudioInterfaceClient& client)
    {
        std::vector<std::string> out;
        for (int i = 0; i < client.undoLabels.count(); ++i)
            out.push_back(text8(client.undoLabels[i]));
        return out;
    }
};

const UndoRow kRows[] = {
    {"Reset", [](ProductUndoTest& t) { t.clickMain("button-row.reset.button"); }, "Master reset"},
    {"LoadedPreset", [](ProductUndoTest& t) { t.loadFactoryPreset(); }, "ROM preset activate"},
    {"CopyWhenAEqualsB",
     [](ProductUndoTest& t) {
         t.clickMain("button-row.ab-copy.copy");
         t.clickMain("button-row.ab.button");
     },
     nullptr},
    {"CalculatorCopyOfTheSameDelay", [](ProductUndoTest& t) { t.copyCalculatorDelay(); }, "Delay time change (Left)"},
};

TEST_P(ProductUndoTest, AnActionThatChangesNothingAddsNoStepAndUndoTakesBackTheLastChange)
{
    const UndoRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* client = find<CAudioInterfaceClient>(editor().editorRoot(), "ui.interface-client");
    auto* history = find<CHistory>(mainWindow().rootView, ".button-row.history.history");
    ASSERT_TRUE(client != nullptr && history != nullptr && history->undoButton != nullptr);
    const std::vector<std::string> untouched = hostDisplays();
    const int32_t pan = host.findParameter("Pan");
    ASSERT_GE(pan, 0);

    ASSERT_NO_FATAL_FAILURE(dragPan());
    const std::vector<std::string> dragged = hostDisplays();
    ASSERT_NE(untouched[pan], dragged[pan]);
    std::vector<std::string> expected = historyLabels(*client);
    ASSERT_EQ("Pan change", expected.back());

    ASSERT_NO_FATAL_FAILURE(row.act(*this));
    if (row.step != nullptr)
        expected.push_back(row.step);
    EXPECT_EQ(expected, historyLabels(*client));
    const std::vector<std::string> acted = hostDisplays();
    ASSERT_NO_FATAL_FAILURE(row.act(*this));
    EXPECT_EQ(acted, hostDisplays()) << "the second time changes nothing";
    EXPECT_EQ(expected, historyLabels(*client)) << "and adds no step";
    EXPECT_EQ(static_cast<int32_t>(expected.size()) - 1, client->undoPosition);

    // One undo takes back the action's step, or the drag when the action made none.
    click(mainWindow(), *history->undoButton);
    EXPECT_EQ(row.step != nullptr ? dragged : untouched, hostDisplays());
    EXPECT_EQ(static_cast<int32_t>(expected.size()) - 2, client->undoPosition);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

class ProductUndoWheelBackTest : public ProductUndoTest {
public:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-undo-wheel-back"); }
};

// The wheel turned a notch up and a notch down again on Pan: the second notch joins the first
// one's step, which then changes nothing and goes, so undo is left with the steps before.
TEST_F(ProductUndoWheelBackTest, AKnobTurnedBackToWhereItWasLeavesNoStep)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* client = find<CAudioInterfaceClient>(editor().editorRoot(), "ui.interface-client");
    auto* knob = find<CKnob>(mainWindow().rootView, ".c.mix.pan.knob.knob-base");
    ASSERT_TRUE(client != nullptr && knob != nullptr);
    const std::vector<std::string> before = historyLabels(*client);
    const std::vector<std::string> untouched = hostDisplays();
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    send(mainWindow(), "mouse-move", x, y);

    for (const int delta : {120, -120}) {
        clock.at(now += 50);
        send(mainWindow(), "mouse-wheel", x, y, {{"delta", delta}});
        settle();
        if (delta > 0) {
            ASSERT_NE(untouched, hostDisplays()) << "a notch turns Pan";
            std::vector<std::string> turned = before;
            turned.push_back("Pan change");
            EXPECT_EQ(turned, historyLabels(*client));
        }
    }
    ASSERT_EQ(untouched, hostDisplays()) << "Pan is back where it was";
    EXPECT_EQ(before, historyLabels(*client)) << "the joined step is gone";
    EXPECT_EQ(static_cast<int32_t>(before.size()) - 1, client->undoPosition);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Actions, ProductUndoTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<UndoRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qor::test
