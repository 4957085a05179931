// The texts the product's editor writes, each through the product's own path: the effect from its
// entry point in our test host, the editor from effEditOpen over the module's own description and
// skin, pointer and keys delivered as the windows deliver them.
// - At each UI scale every text the product puts into a field by itself shows whole inside the
//   field: defaults, the texts of the lowest and highest values, the factory presets' names, the
//   host's notices, the instance name's text for an empty name ("Unnamed instance"), the values and
//   scale labels of the other windows.
// - At each UI scale the scale labels around a knob stay inside the knob's section, and the letters
//   of the History list's highlighted last row inside the row's highlight.
// - A name typed into the preset manager's name box is kept however the window goes: by its close
//   button or with the whole editor when the host closes it.
// - A preset name longer than the preset selector shows stops before the selector's drop-down
//   arrow.
// - A factory preset made the default gives a new instance its first program under its own name,
//   which the preset selector shows as the host does.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Audio/CAudioPresetBank.h"
#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qor::test::product_texts {
namespace {

class ProductWholeTextsTest : public ProductEditorClockedTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-texts"); }

    // The window's views laid out and drawn as they are now.
    static void draw(CWindowRenderer& window)
    {
        ASSERT_EQ("", firstLine(window.rootView->updateLayout()));
        ASSERT_EQ("", firstLine(window.render()));
    }

    // Every line of every text view the window shows (but for the scrolling ones, whose text moves
    // under them) lies whole in the room the view gives its text: its box inside its inner borders,
    // as far as the view is shown. A letter past that room is not drawn.
    static void expectTextsWhole(CView& view, const CView* root)
    {
        if (view.rootView != root || view.area == nullptr || !view.area->isVisible)
            return;
        auto* text = dynamic_cast<CTextView*>(&view);
        if (text != nullptr && text->wrapper != nullptr && !text->isScrollable) {
            CTextWrapper& doc = *text->wrapper;
            doc.layout();
            const CRealRect& clip = text->area->clipRect;
            const CRealRect& box = text->totalRect;
            const double left = std::floor(std::max(clip.x, box.x + text->area->var(CViewArea::VAR_INNER_LEFT)) + 1e-6);
            const double right = std::ceil(
                std::min(clip.x + clip.width, box.x + box.width - text->area->var(CViewArea::VAR_INNER_RIGHT)) - 1e-6);
            for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
                const CTextParagraph& paragraph = *doc.getParagraph(p);
                for (int32_t l = 0; l < paragraph.lineCount(); ++l) {
                    const CTextLine& line = *paragraph.line(l);
                    if (line.glyphs.empty())
                        continue;
                    // Glyphs are drawn at the nearest pixel; the line's width reaches one pixel
                    // beyond its last glyph.
                    const double inkLeft = std::round(box.x + line.x);
                    const double inkRight = inkLeft + line.width - 1.0;
                    EXPECT_TRUE(inkLeft >= left && inkRight <= right)
                        << text8(text->fullName) << " shows \"" << text8(paragraph.text) << "\" at " << inkLeft << ".."
                        << inkRight << ", its room is " << left << ".." << right;
                }
            }
        }
        for (int i = 0; i < view.children.count(); ++i)
            if (auto* child = dynamic_cast<CView*>(view.children.getAs<CObject>(i)))
                expectTextsWhole(*child, root);
    }
    static void expectTextsWhole(CWindowRenderer& window)
    {
        ASSERT_NO_FATAL_FAILURE(draw(window));
        expectTextsWhole(*window.rootView, window.rootView);
    }

    // The preset manager, opened from the main window by its button.
    CPresetManager* openPresetManager()
    {
        CWindowRenderer* window = openWindow(mainWindow(), ".button-row.presets.button");
        return window != nullptr ? dynamic_cast<CPresetManager*>(window->rootView) : nullptr;
    }
    // The preset selector's text in the main window.
    std::string selectorName()
    {
        auto* name = find<CTextView>(mainWindow().rootView, ".button-row.quick-preset-list.button.preset-name");
        return name != nullptr ? text8(name->getAttr(CString("title"))) : "";
    }
    // The names of the user banks as the preset manager keeps them.
    static std::vector<std::string> bankNames(const CPresetManager& manager)
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager.banks.count(); ++i)
            names.push_back(text8(manager.banks.at(i)->name));
        return names;
    }
};

// What the product puts into the main window's fields by itself, at each UI scale, shows whole:
// each state of the table, one after the other, and then each window opened from the main window.
// The instance name, cleared as a user clears it (a click on it, BackSpace, Return), reads
// "Unnamed instance" to its last letter.
TEST_F(ProductWholeTextsTest, EveryTextTheProductPutsIntoAFieldShowsWholeAtEachScale)
{
    const auto setEveryParameter = [this](float value) {
        for (int32_t i = 0; i < host.effect()->numParams; ++i)
            host.effect()->setParameter(host.effect(), i, value);
    };
    const auto renderOffline = [this](bool offline) {
        host.suspend();
        host.options().offline = offline;
        host.resume();
        std::vector<float> silence[4];
        float* buffers[4];
        for (int ch = 0; ch < 4; ++ch) {
            silence[ch].assign(512, 0.0f);
            buffers[ch] = silence[ch].data();
        }
        auto* notice = find<CView>(mainWindow().rootView, ".window-title.offline-holder.frame");
        for (int i = 0; i < 100 && notice != nullptr && notice->area->isVisible != offline; ++i) {
            host.process(buffers, buffers, 512);
            settle();
        }
        EXPECT_TRUE(notice != nullptr && notice->area->isVisible == offline) << "the offline notice";
    };
    const struct {
        const char* what;
        std::function<void()> make;
    } states[] = {
        {"as the editor opens", [] {}},
        {"every parameter at its lowest value", [&] { setEveryParameter(0.0f); }},
        {"every parameter at its highest value", [&] { setEveryParameter(1.0f); }},
        {"the factory preset Headphone Monitoring", [this] { host.dispatch(vst::effSetProgram, 0, 1); }},
        {"the factory preset Hilbert Transformer", [this] { host.dispatch(vst::effSetProgram, 0, 2); }},
        {"the host renders offline", [&] { renderOffline(true); }},
    };
    for (const UiScaleButton& s : kUiScaleButtons) {
        SCOPED_TRACE("UI scale " + std::to_string(s.scale));
        ASSERT_NO_FATAL_FAILURE(restartAtScale(s.button, s.scale));
        for (const auto& state : states) {
            SCOPED_TRACE(state.what);
            state.make();
            settle();
            expectTextsWhole(mainWindow());
        }
        renderOffline(false);

        // The instance name cleared. The middle row of the name's line, across the field, first
        // with the name "I", which leaves the rest of the field empty.
        auto* name = find<CTextView>(mainWindow().rootView, ".window-title.instance-name.name");
        auto* bridge = find<CParamBridge>(editor().editorRoot(), "ui.instance-name-bridge");
        ASSERT_TRUE(name != nullptr && bridge != nullptr);
        const auto row = [&] {
            const int y = static_cast<int>(name->totalRect.y + name->totalRect.height / 2.0);
            return drawnPixels(mainWindow(), static_cast<int>(name->totalRect.x), y,
                               static_cast<int>(std::ceil(name->totalRect.x + name->totalRect.width)), y + 1);
        };
        bridge->setValueFromText(0, 0, 0, CString("I"));
        settle();
        const std::vector<uint32_t> empty = row();
        click(mainWindow(), *name);
        ASSERT_NO_FATAL_FAILURE(draw(mainWindow()));
        settle();
        ASSERT_NO_FATAL_FAILURE(typeKeys({platform::kKeyBack, platform::kKeyReturn}));
        settle();
        ASSERT_EQ("Unnamed instance", text8(name->getAttr(CString("title"))));
        expectTextsWhole(mainWindow());
        const std::vector<uint32_t> cleared = row();
        ASSERT_EQ(empty.size(), cleared.size());
        int last = -1;
        for (size_t i = 0; i < cleared.size(); ++i) {
            if (cleared[i] != empty[i])
                last = static_cast<int>(i);
        }
        name->wrapper->layout();
        const CTextLine& line = *name->wrapper->getParagraph(0)->line(0);
        const double inkRight = std::round(name->totalRect.x + line.x) + line.width - 1.0;
        // The last letter's ink ends within a pixel or two of the line's end.
        EXPECT_GE(last + name->totalRect.x, inkRight - 3.0) << "the name's last letter is not drawn";

        for (const OpenedWindow& w : kOpenedWindows) {
            SCOPED_TRACE(w.name);
            ASSERT_NO_FATAL_FAILURE(withOpenedWindow(w, [](CWindowRenderer& window) { expectTextsWhole(window); }));
        }
        host.closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The scale labels around each knob of the main window, shown while the pointer rests on the knob,
// stay inside the knob's section at each UI scale: around the labels, no pixel outside the
// section's frame (less the two pixels of its edge) changes when they show.
TEST_F(ProductWholeTextsTest, ScaleLabelsStayInsideTheirSectionAtEachScale)
{
    const char* const knobs[] = {"c.delay.delay-l", "c.delay.delay-r", "c.phase.phase-l",     "c.phase.phase-r",
                                 "c.mix.side-mix",  "c.mix.pan",       "c.output.output-gain"};
    for (const UiScaleButton& s : kUiScaleButtons) {
        SCOPED_TRACE("UI scale " + std::to_string(s.scale));
        ASSERT_NO_FATAL_FAILURE(restartAtScale(s.button, s.scale));
        // The stages on, so that their knobs take the pointer.
        for (const char* stage : {"DlyEnab", "PhEnab"})
            ASSERT_TRUE(host.setParameterText(host.findParameter(stage), "On"));
        settle();
        for (const char* path : knobs) {
            SCOPED_TRACE(path);
            const std::string slot(path);
            auto* section = find<CView>(mainWindow().rootView, "." + slot.substr(0, slot.rfind('.')));
            auto* knob = find<CView>(mainWindow().rootView, "." + slot + ".knob.knob-base");
            auto* labels = find<CKnobLabels>(mainWindow().rootView, "." + slot + ".knob.knob-base.knob-labels");
            ASSERT_TRUE(section != nullptr && knob != nullptr && labels != nullptr);
            // The labels' view and a margin around it, within the window.
            const CRealRect around = labels->totalRect;
            const CRealRect& window = mainWindow().rootView->totalRect;
            const int x0 = std::max(0, static_cast<int>(around.x) - 12);
            const int y0 = std::max(0, static_cast<int>(around.y) - 12);
            const int x1 = std::min(static_cast<int>(window.width), static_cast<int>(around.x + around.width) + 12);
            const int y1 = std::min(static_cast<int>(window.height), static_cast<int>(around.y + around.height) + 12);
            const auto pixels = [&] {
                for (int i = 0; i < 6; ++i) {
                    clock.at(now += 100);
                    settle();
                }
                return drawnPixels(mainWindow(), x0, y0, x1, y1);
            };
            send(mainWindow(), "mouse-move", 2.0, window.height - 2.0);
            const std::vector<uint32_t> hidden = pixels();
            send(mainWindow(), "mouse-move", knob->totalRect.x + knob->totalRect.width / 2.0,
                 knob->totalRect.y + knob->totalRect.height / 2.0);
            const std::vector<uint32_t> shown = pixels();
            ASSERT_EQ(static_cast<size_t>((x1 - x0) * (y1 - y0)), shown.size());
            ASSERT_EQ(hidden.size(), shown.size());
            const CRealRect& frame = section->totalRect;
            int inside = 0, outside = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const size_t i = static_cast<size_t>((y - y0) * (x1 - x0) + (x - x0));
                    if (shown[i] == hidden[i])
                        continue;
                    const bool in = x >= frame.x + 2.0 && x < frame.x + frame.width - 2.0 && y >= frame.y + 2.0 &&
                                    y < frame.y + frame.height - 2.0;
                    ++(in ? inside : outside);
                }
            }
            EXPECT_GT(inside, 0) << "the labels show";
            EXPECT_EQ(0, outside) << "pixels of the labels outside the section";
        }
        host.closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The History list (the change log's popup list) with the last step highlighted, at each UI scale:
// the letters of its last row ("Output gain change") stay inside the row's highlight. Below the
// highlight, down to the window's bottom edge, each pixel row across the list is as it is at the
// list's right end, where no letter is drawn.
TEST_F(ProductWholeTextsTest, TheLettersOfTheHistorysLastRowStayInsideItsHighlight)
{
    const char* const knobs[] = {"c.mix.side-mix", "c.mix.pan", "c.output.output-gain"};
    for (const UiScaleButton& s : kUiScaleButtons) {
        SCOPED_TRACE("UI scale " + std::to_string(s.scale));
        ASSERT_NO_FATAL_FAILURE(restartAtScale(s.button, s.scale));
        // A step on each knob: a wheel notch up.
        for (const char* path : knobs) {
            auto* knob = find<CView>(mainWindow().rootView, std::string(".") + path + ".knob.knob-base");
            ASSERT_NE(nullptr, knob);
            const double x = knob->totalRect.x + knob->totalRect.width / 2.0;
            const double y = knob->totalRect.y + knob->totalRect.height / 2.0;
            send(mainWindow(), "mouse-move", x, y);
            send(mainWindow(), "mouse-wheel", x, y, {{"delta", 120}});
            clock.at(now += 50);
            settle();
        }
        CWindowRenderer* popup = openWindow(mainWindow(), ".button-row.history.history.button-select");
        ASSERT_NE(nullptr, popup);
        auto* list = dynamic_cast<CTextView*>(popup->rootView->findChild(CString("list")));
        ASSERT_TRUE(list != nullptr && list->wrapper != nullptr);
        ASSERT_NO_FATAL_FAILURE(draw(*popup));
        CTextWrapper& doc = *list->wrapper;
        doc.layout();
        ASSERT_EQ(4, doc.paragraphCount());
        ASSERT_EQ(3, doc.selectedParagraph) << "the last step is highlighted";
        ASSERT_EQ("Output gain change", text8(doc.getParagraph(3)->text));

        const CRealRect& box = list->totalRect;
        const int x0 = static_cast<int>(std::ceil(box.x));
        const int x1 = static_cast<int>(std::floor(box.x + box.width));
        const int height = static_cast<int>(popup->rootView->totalRect.height);
        const int width = x1 - x0;
        const std::vector<uint32_t> pixels = drawnPixels(*popup, x0, 0, x1, height);
        ASSERT_EQ(static_cast<size_t>(width * height), pixels.size());
        const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x - x0)]; };
        // The highlight, found at the list's right end from the middle of the row's line down.
        const CTextLine& line = *doc.getParagraph(3)->line(0);
        const int xEnd = x1 - 2;
        int y = static_cast<int>(std::round(box.y) + line.y + line.height / 2.0);
        const uint32_t highlight = at(xEnd, y);
        while (y < height && at(xEnd, y) == highlight)
            ++y;
        int letters = 0;
        for (int x = x0; x < x1; ++x) {
            if (at(x, y - 1) != highlight)
                ++letters;
        }
        SCOPED_TRACE("the highlight ends above row " + std::to_string(y));
        // The list's outer columns are left out: the window's frame rounds its corners there.
        int below = 0;
        for (; y < height; ++y) {
            for (int x = x0 + 1; x < x1 - 1; ++x) {
                if (at(x, y) != at(xEnd, y))
                    ++below;
            }
        }
        EXPECT_GT(letters, 0) << "descenders reach the highlight's last row";
        EXPECT_EQ(0, below) << "pixels of the letters below the highlight";
        host.closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// A new bank's name typed into the box over its row, without Return, is the bank's name once the
// preset manager is gone: closed by its close button, or with the editor that the host closes.
TEST_F(ProductWholeTextsTest, ANameTypedIntoTheNameBoxIsKeptWhenTheWindowGoes)
{
    const struct {
        const char* how;
        bool hostClosesEditor;
        int key; // the name's letter, so that each row's bank has a name of its own
    } rows[] = {
        {"the window's close button", false, 'X'},
        {"the host closes the editor", true, 'Y'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        CPresetManager* manager = openPresetManager();
        ASSERT_NE(nullptr, manager);
        auto* window = dynamic_cast<CWindowRenderer*>(manager->windowObject());
        ASSERT_NE(nullptr, window);
        click(*window, *manager->bankAddButton);
        ASSERT_EQ("", firstLine(window->render()));
        settle();
        ASSERT_FALSE(manager->bankList->editBoxPath.isEmpty()) << "the box opens over the new row";
        ASSERT_NO_FATAL_FAILURE(typeKeys({row.key, 'A', 'M', 'E'}));
        const std::string typed = std::string(1, static_cast<char>(row.key + 'a' - 'A')) + "ame";
        if (row.hostClosesEditor) {
            host.closeEditor();
            platform::pumpThreadMessages();
            ASSERT_TRUE(host.openEditor()) << host.error();
            settle();
        } else {
            ASSERT_NO_FATAL_FAILURE(closeWindow(*window));
        }
        // The window opened again reads the banks as they are stored.
        manager = openPresetManager();
        ASSERT_NE(nullptr, manager);
        const std::vector<std::string> names = bankNames(*manager);
        EXPECT_EQ(typed, names.empty() ? "" : names.back());
        host.closeEditor();
        platform::pumpThreadMessages();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The preset selector shows the current program's name left of its drop-down arrow. A name longer
// than that room (a preset manager's name may have 28 letters) shows the letters that fit whole
// before the arrow: the columns from the end of the text's room to the button's right edge look as
// they do with a short name, where only the arrow is drawn there.
TEST_F(ProductWholeTextsTest, ALongPresetNameStopsBeforeTheSelectorsArrow)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* name = find<CTextView>(mainWindow().rootView, ".button-row.quick-preset-list.button.preset-name");
    ASSERT_NE(nullptr, name);
    auto* bridge = find<CParamBridge>(editor().editorRoot(), "ui.preset-name-bridge");
    ASSERT_NE(nullptr, bridge);
    // The middle row of the text line, from the button's left edge to its right edge.
    const auto row = [&](const char* shown) {
        bridge->setValueFromText(0, 0, 0, CString(shown));
        settle();
        EXPECT_EQ(shown, text8(name->getAttr(CString("title"))));
        const int y = static_cast<int>(name->totalRect.y + name->totalRect.height / 2.0);
        const int x0 = static_cast<int>(name->totalRect.x);
        return drawnPixels(mainWindow(), x0, y, static_cast<int>(std::ceil(x0 + name->totalRect.width)), y + 1);
    };
    const std::vector<uint32_t> empty = row("I");
    const std::vector<uint32_t> long_ = row("Wide Stereo Room, Warm Walls");
    ASSERT_EQ(empty.size(), long_.size());
    // The text's room ends at the read-out's inner border, which holds the arrow.
    const int roomEnd =
        static_cast<int>(std::floor(name->totalRect.width - name->area->var(CViewArea::VAR_INNER_RIGHT)));
    int last = -1;
    for (size_t i = 0; i < long_.size(); ++i) {
        if (long_[i] != empty[i])
            last = static_cast<int>(i);
    }
    ASSERT_GE(last, 0) << "the name shows";
    EXPECT_LT(last, roomEnd) << "a letter is drawn in the arrow's room";
}

// A factory preset set as the default in the preset manager (and confirmed) is the first program of
// every new instance, name and all: the host, the preset manager and the main window's preset
// selector name it alike.
TEST_F(ProductWholeTextsTest, AFactoryPresetSetAsDefaultNamesTheFirstProgramOfANewInstance)
{
    const CString key("default-preset");
    CByteBuffer before;
    CLocalData.readValue(key, before, kTagPreset, false);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    EXPECT_EQ("Default", selectorName()) << "the factory's first program";
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    auto* window = dynamic_cast<CWindowRenderer*>(manager->windowObject());
    ASSERT_NE(nullptr, window);
    ASSERT_NO_FATAL_FAILURE(clickListItem(*window, *manager->bankList, "Factory ROM"));
    ASSERT_NO_FATAL_FAILURE(clickListItem(*window, *manager->presetList, "Headphone Monitoring"));
    CWindowRenderer* confirmation = openWindow(*window, ".c.presets.buttons.set-default");
    ASSERT_NE(nullptr, confirmation);
    auto* confirm = find<CView>(confirmation->rootView, ".c.buttons.confirm");
    ASSERT_NE(nullptr, confirm);
    click(*confirmation, *confirm);
    settle();
    host.closeEditor();
    host.close();
    platform::pumpThreadMessages();

    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    host.resume();
    char program[64] = {};
    host.dispatch(vst::effGetProgramName, 0, 0, program);
    EXPECT_STREQ("Headphone Monitoring", program);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    EXPECT_EQ("Headphone Monitoring", selectorName());
    manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_NE(nullptr, manager->presetList->wrapper);
    EXPECT_EQ("Headphone Monitoring", text8(manager->presetList->wrapper->getParagraph(0)->text))
        << "the Session Bank's first program";
    host.closeEditor();
    CLocalData.writeValue(key, before, nullptr, kTagPreset);
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_texts
