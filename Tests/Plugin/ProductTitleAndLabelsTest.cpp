// Small things a user of the product's editor sees, each through the product's own path: the
// effect from its entry point in our test host, the editor from effEditOpen over the module's own
// description and skin, pointer input delivered as the window delivers it to its renderer.
// - The instance name in the title bar stays what the user named it when "Reset" returns the
//   parameters to their defaults, and a name too long for its field is cut after a whole letter.
// - A name of any length comes back from the host's chunks in a new instance.
// - A knob's labels (the value scale around it) go when the pointer leaves the window straight
//   from the knob, and the output gain's labels keep clear of the level column beside the knob.
// - The global settings window shows each setting's value whole.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CInputStream.h"
#include "Core/CSharedAttribute.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace qor::test::product_title {
namespace {

class ProductTitleAndLabelsTest : public ProductEditorClockedTest {
protected:
    static constexpr const char* kInstanceName = "plugin.modMain.instance-name";
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-title"); }
    void SetUp() override
    {
        ProductEditorClockedTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
    }

    template <class T>
    T* inMain(const std::string& path)
    {
        return find<T>(mainWindow().rootView, "." + path);
    }
    // The instance name as the title bar's read-out shows it.
    std::string shownName()
    {
        auto* name = inMain<CTextView>("window-title.instance-name.name");
        return name != nullptr ? text8(name->getAttr(CString("title"))) : "";
    }
    // Names the instance as the read-out does with a typed name.
    void nameInstance(const char* name)
    {
        auto* bridge = find<CParamBridge>(editor().editorRoot(), "ui.instance-name-bridge");
        ASSERT_NE(nullptr, bridge);
        bridge->setValueFromText(0, 0, 0, CString(name));
        settle();
        ASSERT_EQ(name, shownName());
    }
};

// "Reset" returns the parameters to the default preset and keeps the instance's name; so does a
// preset chosen in the editor.
TEST_F(ProductTitleAndLabelsTest, ResetKeepsTheInstanceName)
{
    const int32_t phase = host.findParameter("PhaseL");
    ASSERT_GE(phase, 0);
    ASSERT_TRUE(host.setParameterText(phase, "20"));
    nameInstance("Drum bus");
    auto* reset = inMain<CView>("button-row.reset.button");
    ASSERT_NE(nullptr, reset);
    click(mainWindow(), *reset);
    EXPECT_EQ("0.0", host.parameterDisplay(phase)) << "the reset";
    EXPECT_EQ("Drum bus", shownName());
    EXPECT_TRUE(fatalWindows().empty());
}

// Leaving the window straight from a knob just clicked (the system's mouse-leave, with no move over
// another view first) fades the knob's labels out as leaving the knob inside the window does.
TEST_F(ProductTitleAndLabelsTest, AKnobsLabelsGoWhenThePointerLeavesTheWindow)
{
    for (const char* knobPath : {"c.mix.side-mix.knob.knob-base", "c.output.output-gain.knob.knob-base"}) {
        SCOPED_TRACE(knobPath);
        auto* knob = inMain<CKnob>(knobPath);
        auto* labels = inMain<CKnobLabels>(std::string(knobPath) + ".knob-labels");
        ASSERT_TRUE(knob != nullptr && labels != nullptr);
        const CString show("show");
        const double x = knob->totalRect.x + knob->centerPxX, y = knob->totalRect.y + knob->centerPxY;
        send(mainWindow(), "mouse-move", x, y);
        ASSERT_NE(nullptr, labels->activeStates.find(show)) << "hovering shows the labels";
        // A click on the knob first: the press and release leave the pointer where it was.
        send(mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        send(mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        // The knob put the pointer back on release, and the window waits for the move the system
        // makes of that: it comes with the messages under Windows; the stand-in makes none.
        settle();
        pointerWarpFlag() = false;
        ASSERT_EQ("", firstLine(mainWindow().runEvent(CString("mouse-exit"))));
        for (int i = 0; i < 10; ++i) {
            clock.at(now += 100);
            settle();
        }
        EXPECT_EQ(nullptr, labels->activeStates.find(show)) << "the labels stay shown";
        EXPECT_EQ(0.0, labels->opacity) << "the labels stay shown";
        // The next entry shows them again.
        send(mainWindow(), "mouse-move", knob->totalRect.x + knob->centerPxX, knob->totalRect.y + knob->centerPxY);
        settle();
        EXPECT_NE(nullptr, labels->activeStates.find(show));
        send(mainWindow(), "mouse-move", 2.0, mainWindow().rootView->totalRect.height - 2.0);
        settle();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The horizontal extent of the text a single-line text view draws, in window pixels (glyphs are
// drawn at the nearest pixel; the line's width reaches one pixel beyond its last glyph), and the
// vertical extent of its line.
struct TextBox {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
};

TextBox textBox(CTextView& view)
{
    view.wrapper->layout();
    const CTextLine& line = *view.wrapper->getParagraph(0)->line(0);
    const double left = std::floor(view.totalRect.x + line.x + 0.5);
    return {left, left + line.width - 1.0, view.totalRect.y + line.y, view.totalRect.y + line.y + line.height};
}

// The labels around the output gain knob keep at least two pixels from the names of the level
// column beside it ("L", "R", "R-L") on every line they share.
TEST_F(ProductTitleAndLabelsTest, TheGainKnobsLabelsKeepClearOfTheLevelColumn)
{
    ASSERT_EQ("", firstLine(mainWindow().rootView->updateLayout()));
    auto* labels = inMain<CKnobLabels>("c.output.output-gain.knob.knob-base.knob-labels");
    ASSERT_NE(nullptr, labels);
    ASSERT_EQ(7u, labels->labels.size());
    for (const char* name : {"c.output.levels.output-level.channels.left",
                             "c.output.levels.output-level.channels.right", "c.output.levels.difference.caption"}) {
        auto* view = inMain<CTextView>(name);
        ASSERT_NE(nullptr, view);
        const TextBox named = textBox(*view);
        for (CTextView* label : labels->labels) {
            ASSERT_NE(nullptr, label);
            const TextBox box = textBox(*label);
            if (box.bottom <= named.top || box.top >= named.bottom)
                continue;
            SCOPED_TRACE(std::string(name) + " beside the label " + text8(label->getAttr(CString("title"))));
            const double gap = named.left > box.left ? named.left - box.right - 1.0 : box.left - named.right - 1.0;
            EXPECT_GE(gap, 2.0);
        }
    }
}

// The title bar's name field holds 18 letters, more than its width shows of wide ones: it shows the
// letters that fit whole and no part of the next one. The pixels of the field's last columns are
// the field's own colour where a letter was cut before.
TEST_F(ProductTitleAndLabelsTest, ALongInstanceNameIsCutAfterAWholeLetter)
{
    auto* field = inMain<CTextView>("window-title.instance-name.name");
    ASSERT_NE(nullptr, field);
    // The pixels of the middle row of the field's text line, from 20 pixels into the field to its
    // right edge.
    const auto row = [&] {
        EXPECT_EQ("", firstLine(mainWindow().render()));
        const TextBox box = textBox(*field);
        const CSectorMap* map = mainWindow().sectorMap;
        std::vector<std::array<int, 3>> out;
        const int y = static_cast<int>(box.top + (box.bottom - box.top) / 2.0);
        for (int x = static_cast<int>(field->area->clipRect.x) + 20;
             x < static_cast<int>(field->area->clipRect.x + field->area->clipRect.width); ++x) {
            const CSectorMap::CSector* sector =
                map->sector((x >> CSectorMap::kSectorShift) + (y >> CSectorMap::kSectorShift) * map->columns());
            const uint8_t* p = sector->tile.pixels() +
                               static_cast<size_t>(y & (CSectorMap::kSectorSize - 1)) * sector->tile.stride() +
                               4 * (x & (CSectorMap::kSectorSize - 1));
            out.push_back({p[0], p[1], p[2]});
        }
        return out;
    };
    // The columns (window pixels) where a name's row differs from the row of the name "I", which
    // leaves those columns empty.
    nameInstance("I");
    const std::vector<std::array<int, 3>> empty = row();
    const auto drawnColumns = [&] {
        const std::vector<std::array<int, 3>> now = row();
        std::vector<int> inked;
        for (size_t i = 0; i < now.size() && i < empty.size(); ++i) {
            int difference = 0;
            for (int c = 0; c < 3; ++c)
                difference += std::abs(now[i][c] - empty[i][c]);
            if (difference > 30)
                inked.push_back(static_cast<int>(field->area->clipRect.x) + 20 + static_cast<int>(i));
        }
        return inked;
    };
    nameInstance("WWWWWWWWWWWWWWWWWW");
    const std::vector<int> inked = drawnColumns();
    ASSERT_FALSE(inked.empty());
    // The last letter drawn ends, with the gap after it, before the field's edge.
    EXPECT_LT(inked.back(), static_cast<int>(field->area->clipRect.x + field->area->clipRect.width) - 2)
        << "a letter runs into the field's edge";
    // A name that fits is drawn whole as before.
    nameInstance("LYR-305");
    const TextBox box = textBox(*field);
    const std::vector<int> short_ = drawnColumns();
    ASSERT_FALSE(short_.empty());
    EXPECT_NEAR(box.right, short_.back(), 2.0);
}

// The global settings window, opened from the settings window, shows each setting's value whole:
// the text its value view draws lies inside the view, at 0.5710 as at the default.
TEST_F(ProductTitleAndLabelsTest, TheGlobalSettingsShowTheirValuesWhole)
{
    auto* slot = inMain<CView>("button-row.settings.button");
    ASSERT_NE(nullptr, slot);
    click(mainWindow(), *slot);
    auto* settingsWindow = find<CWindowRenderer>(editor().editorRoot(), text8(slot->parentView->popupWindowName));
    ASSERT_NE(nullptr, settingsWindow);
    ASSERT_EQ("", firstLine(settingsWindow->rootView->updateLayout()));
    auto* opener = find<CView>(settingsWindow->rootView, ".c.windows.global-settings.button");
    ASSERT_NE(nullptr, opener);
    click(*settingsWindow, *opener);
    auto* window = find<CWindowRenderer>(editor().editorRoot(), text8(opener->parentView->popupWindowName));
    ASSERT_NE(nullptr, window);
    for (const char* value : {"0.5710", "0.8000"}) {
        SCOPED_TRACE(value);
        auto* setting = find<CSharedAttribute>(editor().editorRoot(), "ui.global-data.drag-precision");
        ASSERT_NE(nullptr, setting);
        ASSERT_EQ("", firstLine(setting->save(CString(value))));
        settle();
        ASSERT_EQ("", firstLine(window->rootView->updateLayout()));
        for (const char* row : {"drag-precision", "shift-key-precision", "mouse-wheel-precision"}) {
            SCOPED_TRACE(row);
            auto* shown = find<CTextView>(window->rootView, std::string(".c.") + row + ".value");
            ASSERT_NE(nullptr, shown);
            const TextBox box = textBox(*shown);
            EXPECT_GE(box.left, std::floor(shown->area->clipRect.x)) << text8(shown->getAttr(CString("title")));
            EXPECT_LE(box.right, std::ceil(shown->area->clipRect.x + shown->area->clipRect.width))
                << text8(shown->getAttr(CString("title")));
        }
        auto* shown = find<CTextView>(window->rootView, ".c.drag-precision.value");
        ASSERT_NE(nullptr, shown);
        EXPECT_EQ(value, text8(shown->getAttr(CString("title"))));
    }
}

// A name the instance keeps comes back from the host's chunks whatever its length. A stream string
// reads back at most 61440 bytes of UTF-8, so a longer name is kept up to the last whole letter
// within them, whether typed into the field or set on the instance itself: the instance holds the
// name kept, the field shows it, and a new instance given the preset or bank chunk made with it
// takes the chunk, the name and the parameters.
TEST_F(ProductTitleAndLabelsTest, ANameOfAnyLengthComesBackFromTheHostsChunks)
{
    const int32_t phase = host.findParameter("PhaseL");
    ASSERT_GE(phase, 0);
    ASSERT_TRUE(host.setParameterText(phase, "20"));
    const std::string phaseShown = host.parameterDisplay(phase);
    auto* bridge = find<CParamBridge>(editor().editorRoot(), "ui.instance-name-bridge");
    auto* field = inMain<CTextView>("window-title.instance-name.name");
    CAudioParam* param = instance(host).collector->getParam(CString(kInstanceName));
    ASSERT_TRUE(bridge != nullptr && field != nullptr && param != nullptr);
    const auto name = [&](bool typed, const CString& text) {
        if (typed)
            bridge->setValueFromText(0, 0, 0, text);
        else
            param->setString(0, 0, text, nullptr, nullptr, nullptr);
        settle();
    };
    const auto expectName = [](const CString& shown, const CString& expected, const char* where) {
        EXPECT_TRUE(shown.compare(expected) == 0 && shown.isWide() == expected.isWide())
            << where << ": " << shown.length() << " characters, expected " << expected.length();
    };
    for (const bool typed : {true, false}) {
        for (const LetterKind& kind : kLetterKinds) {
            const int within = CInputStream::kMaxStringBytes / kind.bytes;
            const CString kept = repeatedLetter(kind.letter, within);
            for (const int letters : {within, within + 1}) {
                SCOPED_TRACE(std::string(typed ? "typed, " : "set on the instance, ") + kind.what + ", " +
                             std::to_string(letters) + " letters");
                name(typed, CString("Drum bus"));
                name(typed, repeatedLetter(kind.letter, letters));
                expectName(param->getValueText(0, 0), kept, "the instance");
                expectName(field->getAttr(CString("title")), kept, "the field");
                for (const int32_t preset : {1, 0}) {
                    SCOPED_TRACE(preset ? "preset chunk" : "bank chunk");
                    void* data = nullptr;
                    const intptr_t size = host.dispatch(vst::effGetChunk, preset, 0, &data);
                    ASSERT_GT(size, 0);
                    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
                    testhost::TestHost other;
                    ASSERT_TRUE(other.open(&createVstEffect)) << other.error();
                    EXPECT_EQ(1, other.dispatch(vst::effSetChunk, preset, size, chunk.data()));
                    CAudioParam* otherParam = instance(other).collector->getParam(CString(kInstanceName));
                    ASSERT_NE(nullptr, otherParam);
                    expectName(otherParam->getValueText(0, 0), kept, "the new instance");
                    EXPECT_EQ(phaseShown, other.parameterDisplay(phase));
                    other.close();
                }
            }
        }
    }
    EXPECT_TRUE(fatalWindows().empty());
}
} // namespace
} // namespace qor::test::product_title
