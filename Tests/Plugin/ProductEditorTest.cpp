// The product's own editor in an instance as a host opens it (the description and skin the module
// embeds): a drag on the right delay knob, delivered as the window delivers pointer input, moves
// the right channel's delay in the processed audio (and the left one's too when the right button
// links the knobs), and the editor's undo (the interface client's history position, which the
// history view moves) takes it back; the A/B and copy buttons, the history view's buttons and the
// preset selector act on the audio side.
#include "ProductEditorTestSupport.h"

#include "Core/CObjectTestFixture.h"
#include "Module/DescriptionNodes.h"
#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/CHostChunk.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioPresetBankSource.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCalculatorDelayTime.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Meters/CLevelMeter.h"
#include "UI/Meters/CRuler.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CHistory.h"
#include "UI/Text/CTextGlyph.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::TestHost;

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;

// Where an impulse fed to both main inputs at once comes out of each main output, in frames after
// it went in, and how high.
struct Arrival {
    int32_t left = -1;
    int32_t right = -1;
    float leftPeak = 0.0f;
    float rightPeak = 0.0f;
};

class ProductEditorTest : public ProductEditorUserTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-editor"); }
    void beforeResume() override
    {
        delayL = host.findParameter("DelayL");
        delayR = host.findParameter("DelayR");
        ASSERT_GE(delayL, 0);
        ASSERT_GE(delayR, 0);
        ASSERT_TRUE(host.setParameterText(host.findParameter("DlyEnab"), "On"));
    }
    void TearDown() override { host.close(); }

    template <class T>
    T* find(const char* path)
    {
        return ProductEditorUserTest::find<T>(editor().editorRoot(), path);
    }

    // Runs the effect on silence long enough for a change's cross-fade and any earlier impulse to
    // run out, then on an impulse in both main inputs, and finds it in both main outputs.
    Arrival measure()
    {
        constexpr int32_t kSettle = 16 * kBlock;
        constexpr int32_t kListen = 12 * kBlock;
        std::vector<float> in[4], out[4];
        float* inputs[4];
        float* outputs[4];
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kBlock, 0.0f);
            out[c].assign(kBlock, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        Arrival arrival;
        for (int32_t start = 0; start < kSettle + kListen; start += kBlock) {
            in[0][0] = in[1][0] = start == kSettle ? 1.0f : 0.0f;
            host.process(inputs, outputs, kBlock);
            if (start < kSettle)
                continue;
            for (int32_t i = 0; i < kBlock; ++i) {
                const std::pair<float*, int32_t*> found[] = {{&arrival.leftPeak, &arrival.left},
                                                             {&arrival.rightPeak, &arrival.right}};
                for (int c = 0; c < 2; ++c)
                    if (std::fabs(out[c][i]) > *found[c].first) {
                        *found[c].first = std::fabs(out[c][i]);
                        *found[c].second = start - kSettle + i;
                    }
            }
        }
        return arrival;
    }

    // Pointer input as the main window's renderer receives it, at a point of the window.
    void pointer(const char* event, double x, double y, std::initializer_list<std::pair<const char*, int>> ints)
    {
        CWindowRenderer* renderer = editor().renderer();
        ASSERT_NE(nullptr, renderer);
        ASSERT_EQ("", firstLine(sendPointerInput(*renderer, event, x, y, ints))) << event;
    }
    static std::string text(const CString& s)
    {
        std::string out;
        for (int i = 0; i < s.length(); ++i)
            out.push_back(static_cast<char>(s.charAt(i)));
        return out;
    }
    // A left click at the centre of a view, through the renderer of the window it stands in.
    void click(CWindowRenderer& renderer, const CView& view)
    {
        const double x = view.totalRect.x + view.totalRect.width / 2.0;
        const double y = view.totalRect.y + view.totalRect.height / 2.0;
        for (const auto& [event, down] :
             {std::pair{"mouse-move", -1}, std::pair{"mouse-button", 1}, std::pair{"mouse-button", 0}}) {
            if (down < 0)
                ASSERT_EQ("", firstLine(sendPointerInput(renderer, event, x, y, {}))) << event;
            else
                ASSERT_EQ(
                    "", firstLine(sendPointerInput(renderer, event, x, y, {{"button", 'L'}, {"is-button-down", down}})))
                    << event;
        }
    }

    // The text views of a window that show one line each as it stands (not wrapped, not scrolled,
    // not hidden), below a view.
    static void collectTextViews(CView* view, std::vector<CTextView*>& out)
    {
        if (view->area == nullptr || !view->area->isVisible)
            return;
        auto* textView = dynamic_cast<CTextView*>(view);
        if (textView != nullptr && textView->wrapper != nullptr && textView->isTextWrapped == 0 &&
            !textView->isScrollable)
            out.push_back(textView);
        for (int i = 0; i < view->children.count(); ++i)
            if (auto* child = dynamic_cast<CView*>(view->children.getAs<CObject>(i)))
                collectTextViews(child, out);
    }
    // Checks that every line of the single-line text views below a view lies inside the view's
    // clip rectangle as it is drawn, at the nearest pixel: across from its first glyph to its
    // width's end, down from the highest to the lowest pixel row its glyphs' pictures hold. Returns
    // the views it looked at.
    static std::vector<CTextView*> expectTextsInside(CView* top)
    {
        std::vector<CTextView*> views;
        collectTextViews(top, views);
        for (CTextView* view : views) {
            SCOPED_TRACE(text(view->fullName));
            CTextWrapper& doc = *view->wrapper;
            doc.layout();
            const CRealRect& clip = view->area->clipRect;
            for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
                const CTextParagraph& paragraph = *doc.getParagraph(p);
                for (int32_t l = 0; l < paragraph.lineCount(); ++l) {
                    const CTextLine& line = *paragraph.line(l);
                    if (line.width <= 0.0)
                        continue;
                    const double left = std::floor(view->totalRect.x + line.x + 0.5);
                    EXPECT_GE(left, std::floor(clip.x)) << text(paragraph.text);
                    EXPECT_LE(left + line.width - 1.0, std::ceil(clip.x + clip.width)) << text(paragraph.text);
                    // Each glyph's picture stands where the view draws it: its origin at the nearest
                    // pixel below the line's top on the view's whole-pixel top.
                    const double lineTop = std::round(view->totalRect.y) + line.y + line.baselineShift;
                    for (const CTextGlyph& glyph : line.glyphs) {
                        const double origin = std::round(lineTop + glyph.yOffset);
                        for (int i = 0; i < glyph.range->layers.count(); ++i) {
                            const CImageLayerGeometry& g = glyph.range->layers[i].geometry;
                            if (g.width <= 0 || g.height <= 0)
                                continue;
                            EXPECT_GE(origin + g.y, std::floor(clip.y)) << text(paragraph.text);
                            EXPECT_LE(origin + g.y + g.height, std::ceil(clip.y + clip.height)) << text(paragraph.text);
                        }
                    }
                }
            }
        }
        return views;
    }
    // A channel's delay in frames as the audio side holds it.
    int32_t delayFrames(int32_t parameter)
    {
        const std::string text = host.parameterDisplay(parameter);
        return static_cast<int32_t>(std::lround(std::stod(text) * 0.001 * kRate));
    }

    int32_t delayL = -1;
    int32_t delayR = -1;
};

// The current program's chunk as the host gets it, and the parameter names of its entries.
void readProgramChunk(TestHost& host, std::vector<uint8_t>& chunk, std::vector<std::string>& names)
{
    std::vector<StoredEntry> entries;
    ASSERT_NO_FATAL_FAILURE(readProgramEntries(host, chunk, entries));
    for (const StoredEntry& entry : entries)
        names.push_back(entry.first);
}

// A drag of the right delay knob 20 pixels up with the left button moves the right channel
// alone; with the right button it moves the left knob (named as its linked knob) by as much. 20
// pixels at the default drag precision raise the normalised value by 20 x 0.002186724 of the
// 40 ms range: 1.749 ms, 77 frames at 44.1 kHz.
TEST_F(ProductEditorTest, DraggingTheRightDelayKnobDelaysTheChannelsAndUndoTakesItBack)
{
    struct Case {
        char button;
        const char* held;
        int32_t leftFrames;
        int32_t rightFrames;
    };
    const Case cases[] = {{'L', "is-button-l", 0, 77}, {'R', "is-button-r", 77, 77}};
    const double moved = 0.5 + 20.0 * 0.002186724;

    TestUiClock clock;
    const Arrival before = measure();
    ASSERT_GT(before.leftPeak, 0.5f);
    ASSERT_GT(before.rightPeak, 0.5f);
    EXPECT_EQ(before.left, before.right) << "both delays start at 0 ms";

    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* knob = find<CKnob>("ui.main-window.c.delay.delay-r.knob.knob-base");
    auto* leftKnob = find<CKnob>("ui.main-window.c.delay.delay-l.knob.knob-base");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(knob != nullptr && leftKnob != nullptr && client != nullptr);
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    uint64_t now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(0.5, knob->value);
        EXPECT_EQ(0.5, leftKnob->value);
        const int32_t undoSteps = client->undoPosition;

        // The press at the knob's centre, four moves of 5 pixels up with the host's idle calls and
        // the UI clock going on between them, then the release.
        host.clearCalls();
        placeSystemPointer(*editor().renderer(), x, y);
        pointer("mouse-move", x, y, {});
        pointer("mouse-button", x, y, {{"button", c.button}, {"is-button-down", 1}});
        for (int step = 1; step <= 4; ++step) {
            clock.at(now += 50);
            pointer("mouse-move", x, y - 5.0 * step, {{c.held, 1}});
            host.idleEditor();
        }
        pointer("mouse-button", x, y - 20.0, {{"button", c.button}, {"is-button-down", 0}});
        EXPECT_EQ(0, knob->dragState);
        EXPECT_EQ(0, leftKnob->dragState);

        EXPECT_NEAR(moved, knob->value, 1e-8);
        EXPECT_NEAR(c.leftFrames != 0 ? moved : 0.5, leftKnob->value, 1e-8);
        EXPECT_EQ(c.rightFrames, delayFrames(delayR));
        EXPECT_EQ(c.leftFrames, delayFrames(delayL));
        // The host saw one gesture on each parameter that moved, and the history one step.
        for (const auto& [parameter, frames] : {std::pair{delayL, c.leftFrames}, std::pair{delayR, c.rightFrames}}) {
            int begins = 0, ends = 0;
            for (const testhost::HostCall& call : host.calls()) {
                begins += call.opcode == audioMasterBeginEdit && call.index == parameter;
                ends += call.opcode == audioMasterEndEdit && call.index == parameter;
            }
            EXPECT_EQ(frames != 0 ? 1 : 0, begins) << parameter;
            EXPECT_EQ(begins, ends) << parameter;
        }
        ASSERT_EQ(undoSteps + 1, client->undoPosition);

        const Arrival dragged = measure();
        EXPECT_EQ(before.left + c.leftFrames, dragged.left);
        EXPECT_EQ(before.right + c.rightFrames, dragged.right);
        EXPECT_GT(dragged.leftPeak, 0.5f);
        EXPECT_GT(dragged.rightPeak, 0.5f);

        // The editor's undo: the history moved back by the step.
        client->setUndoHistoryPos(client->undoPosition - 1);
        EXPECT_EQ(undoSteps, client->undoPosition);
        EXPECT_EQ(0, delayFrames(delayR));
        EXPECT_EQ(0, delayFrames(delayL));
        host.idleEditor();
        EXPECT_EQ(0.5, knob->value) << "the knobs follow the undone values";
        EXPECT_EQ(0.5, leftKnob->value);
        const Arrival undone = measure();
        EXPECT_EQ(before.left, undone.left);
        EXPECT_EQ(before.right, undone.right);
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The host's begin and end edits of a parameter since the last clearCalls.
std::pair<int, int> editPairs(TestHost& host, int32_t parameter)
{
    int begins = 0, ends = 0;
    for (const testhost::HostCall& call : host.calls()) {
        begins += call.opcode == audioMasterBeginEdit && call.index == parameter;
        ends += call.opcode == audioMasterEndEdit && call.index == parameter;
    }
    return {begins, ends};
}

// A drag on the right delay knob whose release went to another window, then a press with the same
// button and a drag and release: the window cancels the first drag, so the host sees two whole
// gestures (with the right button on both knobs) and the history two steps; a wheel notch after
// them is a step of its own.
TEST_F(ProductEditorTest, APressAfterAMissedReleaseEndsTheFirstDrag)
{
    struct Case {
        char button;
        const char* held;
        bool linked;
    };
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* knob = find<CKnob>("ui.main-window.c.delay.delay-r.knob.knob-base");
    auto* leftKnob = find<CKnob>("ui.main-window.c.delay.delay-l.knob.knob-base");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(knob != nullptr && leftKnob != nullptr && client != nullptr);
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    uint64_t now = 0;
    for (const Case& c : {Case{'L', "is-button-l", false}, Case{'R', "is-button-r", true}}) {
        SCOPED_TRACE(c.button);
        const int32_t undoSteps = client->undoPosition;
        host.clearCalls();
        double at = y;
        const auto dragUp = [&] {
            for (int step = 0; step < 2; ++step) {
                clock.at(now += 50);
                at -= 5.0;
                pointer("mouse-move", x, at, {{c.held, 1}});
                host.idleEditor();
            }
        };
        pointer("mouse-move", x, at, {});
        pointer("mouse-button", x, at, {{"button", c.button}, {"is-button-down", 1}});
        dragUp();
        // The release went to another window: the next the window hears is a press.
        pointerWarpFlag() = false;
        pointer("mouse-button", x, at, {{"button", c.button}, {"is-button-down", 1}});
        pointerWarpFlag() = false;
        dragUp();
        pointer("mouse-button", x, at, {{"button", c.button}, {"is-button-down", 0}});
        EXPECT_EQ(0, knob->dragState);
        EXPECT_EQ(0, leftKnob->dragState);
        EXPECT_GT(delayFrames(delayR), 0);
        EXPECT_EQ(c.linked, delayFrames(delayL) > 0);
        EXPECT_EQ(std::make_pair(2, 2), editPairs(host, delayR));
        EXPECT_EQ(c.linked ? std::make_pair(2, 2) : std::make_pair(0, 0), editPairs(host, delayL));
        EXPECT_EQ(undoSteps + 2, client->undoPosition);

        host.clearCalls();
        pointerWarpFlag() = false;
        pointer("mouse-move", x, y, {{"delta", 120}});
        EXPECT_EQ(undoSteps + 3, client->undoPosition) << "a later change is a step of its own";
        const auto [begins, ends] = editPairs(host, delayR);
        EXPECT_EQ(begins, ends);

        client->setUndoHistoryPos(undoSteps);
        host.idleEditor();
        EXPECT_EQ(0, delayFrames(delayR));
        EXPECT_EQ(0, delayFrames(delayL));
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// A knob takes the pointer while it is pressed; when its release went to another window, a click
// on Bypass is Bypass's: the knob's gesture ends as the click begins, the host sees Bypass switched
// inside an edit of its own and the button lights (or goes dark) with it, and the knob's parameter
// stays where its drag left it.
TEST_F(ProductEditorTest, AClickOnBypassAfterAKnobsMissedReleaseSwitchesBypass)
{
    struct Case {
        const char* knob;
        const char* parameter;
        int moves; // 5 pixels up each, before the release is missed
    };
    const Case cases[] = {
        {"ui.main-window.c.delay.delay-r.knob.knob-base", "DelayR", 2},
        {"ui.main-window.c.phase.phase-l.knob.knob-base", "PhaseL", 0},
        {"ui.main-window.c.output.output-gain.knob.knob-base", "OGain", 3},
    };
    TestUiClock clock;
    const int32_t bypass = host.findParameter("Bypass");
    ASSERT_GE(bypass, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* button = find<CButton>("ui.main-window.window-title.bypass.button");
    ASSERT_NE(nullptr, button);
    std::vector<float> silence[4];
    float* buffers[4];
    for (int ch = 0; ch < 4; ++ch) {
        silence[ch].assign(kBlock, 0.0f);
        buffers[ch] = silence[ch].data();
    }
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            host.process(buffers, buffers, kBlock);
            platform::pumpThreadMessages();
            host.idleEditor();
        }
        ASSERT_EQ("", firstLine(editor().renderer()->render()));
    };
    // The colour at the middle of the button's left edge, where its frame is drawn.
    const auto frame = [&] {
        const int x = static_cast<int>(button->totalRect.x) + 2;
        const int y = static_cast<int>(button->totalRect.y + button->totalRect.height / 2);
        CSectorMap* map = editor().renderer()->sectorMap;
        const CLinearBitmap& tile = map->sector((y / 128) * map->columns() + x / 128)->tile;
        const uint8_t* p = tile.pixels() + (y % 128) * tile.stride() + 4 * (x % 128);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    settle();
    ASSERT_FALSE(button->isActive);
    const std::vector<int> offLook = frame();
    uint64_t now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        auto* knob = find<CKnob>(c.knob);
        ASSERT_NE(nullptr, knob);
        const int32_t parameter = host.findParameter(c.parameter);
        ASSERT_GE(parameter, 0);
        const std::string bypassBefore = host.parameterDisplay(bypass);
        const bool wasActive = button->isActive;
        host.clearCalls();

        const double x = knob->totalRect.x + knob->centerPxX;
        double y = knob->totalRect.y + knob->centerPxY;
        pointer("mouse-move", x, y, {});
        pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        for (int step = 0; step < c.moves; ++step) {
            clock.at(now += 50);
            y -= 5.0;
            pointer("mouse-move", x, y, {{"is-button-l", 1}});
            host.idleEditor();
        }
        const std::string knobValue = host.parameterDisplay(parameter);
        // The release went to another window: the next the window hears is the press on Bypass.
        pointerWarpFlag() = false;
        const double bx = button->totalRect.x + button->totalRect.width / 2.0;
        const double by = button->totalRect.y + button->totalRect.height / 2.0;
        pointer("mouse-button", bx, by, {{"button", 'L'}, {"is-button-down", 1}});
        pointer("mouse-button", bx, by, {{"button", 'L'}, {"is-button-down", 0}});
        // The pointer leaves the button, which then shows its state alone, not a hover (a
        // knob's release may have put the pointer back, and the stand-in makes no move of that).
        pointerWarpFlag() = false;
        pointer("mouse-move", x, y, {});
        clock.at(now += 50);
        settle();

        EXPECT_EQ(0, knob->dragState);
        EXPECT_EQ(knobValue, host.parameterDisplay(parameter));
        const auto [knobBegins, knobEnds] = editPairs(host, parameter);
        EXPECT_EQ(knobBegins, knobEnds) << "the knob's edit is closed";
        EXPECT_NE(bypassBefore, host.parameterDisplay(bypass));
        const auto [begins, ends] = editPairs(host, bypass);
        EXPECT_EQ(1, begins);
        EXPECT_EQ(1, ends);
        int automated = 0;
        for (const testhost::HostCall& call : host.calls())
            automated += call.opcode == audioMasterAutomate && call.index == bypass;
        EXPECT_GE(automated, 1);
        EXPECT_NE(wasActive, button->isActive);
        EXPECT_EQ(button->isActive, button->activeStates.find(CString("active")) != nullptr);
        EXPECT_EQ(button->isActive, frame() != offLook) << "the button shows the switch";
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The window delivers a wheel notch as a move with a delta; over the knob it lands on the knob's
// drop shadow, which leaves it to the knob. One notch at the default wheel precision raises the
// normalised value by 0.0316228 of the 40 ms range: 1.265 ms, 56 frames at 44.1 kHz.
TEST_F(ProductEditorTest, AWheelNotchOverTheRightDelayKnobStepsTheRightChannel)
{
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* knob = find<CKnob>("ui.main-window.c.delay.delay-r.knob.knob-base");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(knob != nullptr && client != nullptr);
    const int32_t undoSteps = client->undoPosition;
    pointer("mouse-move", knob->totalRect.x + knob->centerPxX, knob->totalRect.y + knob->centerPxY, {{"delta", 120}});
    EXPECT_NEAR(0.5 + 0.0316228, knob->value, 1e-6);
    EXPECT_EQ(56, delayFrames(delayR));
    EXPECT_EQ(0, delayFrames(delayL));
    ASSERT_EQ(undoSteps + 1, client->undoPosition);
    client->setUndoHistoryPos(undoSteps);
    EXPECT_EQ(0, delayFrames(delayR));
    host.closeEditor();
}

// A/B through the product's buttons: the copy button makes the other state a copy of the current
// one, a later change stays in the current state, and each click on the A/B button swaps the
// values (and the look of the buttons).
TEST_F(ProductEditorTest, TheABAndCopyButtonsSwapTheStatesOnTheAudioSide)
{
    TestUiClock clock;
    const int32_t phaseL = host.findParameter("PhaseL");
    ASSERT_GE(phaseL, 0);
    ASSERT_TRUE(host.setParameterText(phaseL, "20"));
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* ab = find<CButtonAB>("ui.main-window.button-row.ab.button");
    auto* copy = find<CButton>("ui.main-window.button-row.ab-copy.copy");
    ASSERT_NE(nullptr, find<CPluginControl>("ui.plugin-control"));
    ASSERT_TRUE(ab != nullptr && copy != nullptr);
    EXPECT_FALSE(ab->isDisabledInTree());
    EXPECT_TRUE(ab->isStateA);
    EXPECT_EQ(nullptr, copy->activeStates.find(CString("b-state")));
    const std::string first = host.parameterDisplay(phaseL);

    click(*editor().renderer(), *copy);
    ASSERT_TRUE(host.setParameterText(phaseL, "-10"));
    const std::string second = host.parameterDisplay(phaseL);
    ASSERT_NE(first, second);
    click(*editor().renderer(), *ab);
    EXPECT_EQ(first, host.parameterDisplay(phaseL));
    EXPECT_FALSE(ab->isStateA);
    EXPECT_NE(nullptr, copy->activeStates.find(CString("b-state")));
    click(*editor().renderer(), *ab);
    EXPECT_EQ(second, host.parameterDisplay(phaseL));
    EXPECT_TRUE(ab->isStateA);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// Which state is live is kept on the audio side: a click on the A/B button writes it (B 1, A 0), an
// editor opened later shows the state it finds there, and it stays out of the host's parameter
// list and of both chunks, which hold the compared states themselves.
TEST_F(ProductEditorTest, TheABStateIsKeptOnTheAudioSideAndShownByTheNextEditor)
{
    TestUiClock clock;
    CAudioParam* abState = instance(host).collector->getParam(CString("plugin.modMain.ab-state"));
    ASSERT_TRUE(abState->info.isDefined);
    const auto audioState = [&] {
        CCriticalSection::CScope scope(abState->lock);
        return abState->currentValue(0, 0);
    };
    EXPECT_EQ(-1, host.findParameter("A/B state"));
    const int32_t hostParams = host.effect()->numParams;
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* ab = find<CButtonAB>("ui.main-window.button-row.ab.button");
    ASSERT_NE(nullptr, ab);
    EXPECT_EQ(0.0, audioState());
    click(*editor().renderer(), *ab);
    EXPECT_FALSE(ab->isStateA);
    EXPECT_EQ(1.0, audioState());
    host.closeEditor();

    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    ab = find<CButtonAB>("ui.main-window.button-row.ab.button");
    auto* copy = find<CButton>("ui.main-window.button-row.ab-copy.copy");
    ASSERT_TRUE(ab != nullptr && copy != nullptr);
    EXPECT_FALSE(ab->isStateA);
    EXPECT_NE(nullptr, copy->activeStates.find(CString("b-state")));
    EXPECT_EQ("[B]B[/B]", text8(ab->labelBView->getAttr(CString("title"))));
    click(*editor().renderer(), *ab);
    EXPECT_TRUE(ab->isStateA);
    EXPECT_EQ(0.0, audioState());
    click(*editor().renderer(), *ab);
    EXPECT_EQ(1.0, audioState());
    host.closeEditor();

    EXPECT_EQ(hostParams, host.effect()->numParams);
    std::vector<uint8_t> chunk;
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(readProgramChunk(host, chunk, names));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "audio.modMain.modLYR305.phase"));
    for (const std::string& name : names)
        EXPECT_EQ(std::string::npos, name.find("ab-state")) << name;
    EXPECT_TRUE(fatalWindows().empty());
}

// The history view's undo button, clicked once a wheel notch has made a step, takes the step back;
// redo brings it again. Before the step the undo button is disabled.
TEST_F(ProductEditorTest, TheHistoryUndoButtonRestoresAChangedParameter)
{
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* knob = find<CKnob>("ui.main-window.c.delay.delay-r.knob.knob-base");
    auto* history = find<CHistory>("ui.main-window.button-row.history.history");
    ASSERT_TRUE(knob != nullptr && history != nullptr);
    ASSERT_NE(nullptr, history->undoButton);
    EXPECT_TRUE(history->undoButton->isDisabledInTree());
    EXPECT_TRUE(history->redoButton->isDisabledInTree());

    pointer("mouse-move", knob->totalRect.x + knob->centerPxX, knob->totalRect.y + knob->centerPxY, {{"delta", 120}});
    host.idleEditor();
    ASSERT_EQ(56, delayFrames(delayR));
    EXPECT_FALSE(history->undoButton->isDisabledInTree());
    EXPECT_TRUE(history->redoButton->isDisabledInTree());

    click(*editor().renderer(), *history->undoButton);
    host.idleEditor();
    EXPECT_EQ(0, delayFrames(delayR));
    EXPECT_EQ(0.5, knob->value);
    EXPECT_TRUE(history->undoButton->isDisabledInTree());
    EXPECT_FALSE(history->redoButton->isDisabledInTree());

    click(*editor().renderer(), *history->redoButton);
    host.idleEditor();
    EXPECT_EQ(56, delayFrames(delayR));

    // The select button opens the change log on the history's list.
    click(*editor().renderer(), *history->selectButton);
    host.idleEditor();
    ASSERT_FALSE(history->selectButton->popupWindowName.isEmpty());
    CObject* renderer = history->selectButton->findObjectByPath(history->selectButton->popupWindowName);
    ASSERT_TRUE(renderer != nullptr && renderer->parent != nullptr);
    auto* popupList = dynamic_cast<CView*>(renderer->parent->findChild(CString("list")));
    ASSERT_NE(nullptr, popupList);
    EXPECT_EQ(text(history->historyList->fullName), text(popupList->getAttr(CString("text-source"))));
    // Choosing the history's start in it, as the list hands the choice to its opener, undoes the step.
    CAttrMap chosen;
    chosen[CString("list-id")].setInt(0);
    chosen[CString("index")].setInt(0);
    ASSERT_EQ("", firstLine(history->selectButton->runEvent(CString("popup-result"), chosen)));
    host.idleEditor();
    EXPECT_EQ(0, delayFrames(delayR));
    EXPECT_EQ(0, history->selectButton->getAttrInt(CString("selected-item")));
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The preset selector: a press opens its popup list on the banks; choosing an item of the factory
// presets' list (as the popup list hands it back) loads that preset on the audio side.
TEST_F(ProductEditorTest, AQuickListItemLoadsAFactoryPreset)
{
    TestUiClock clock;
    const int32_t phaseL = host.findParameter("PhaseL");
    const int32_t phaseR = host.findParameter("PhaseR");
    ASSERT_TRUE(phaseL >= 0 && phaseR >= 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* button = find<CButton>("ui.main-window.button-row.quick-preset-list.button");
    auto* list = find<CDynListPresets>("ui.main-window.button-row.quick-preset-list.button.dynlist-presets");
    ASSERT_TRUE(button != nullptr && list != nullptr);
    CStringArray items;
    list->getItems(0, items, false);
    ASSERT_GE(items.count(), 2);
    EXPECT_EQ("Session Bank", text(items[0]));
    EXPECT_EQ("Factory ROM", text(items[1]));
    list->getItems(2, items, false);
    ASSERT_GE(items.count(), 2);
    EXPECT_EQ("Headphone Monitoring", text(items[1]));

    click(*editor().renderer(), *button);
    host.idleEditor();
    ASSERT_FALSE(button->popupWindowName.isEmpty()) << "the press opens the popup list";
    // The name is the popup's renderer; the list stands beside it.
    CObject* renderer = button->findObjectByPath(button->popupWindowName);
    ASSERT_TRUE(renderer != nullptr && renderer->parent != nullptr);
    auto* popupList = dynamic_cast<CView*>(renderer->parent->findChild(CString("list")));
    ASSERT_NE(nullptr, popupList);
    EXPECT_EQ(text(list->fullName), text(popupList->getAttr(CString("text-source"))));

    CAttrMap result;
    result[CString("list-id")].setInt(2);
    result[CString("index")].setInt(1);
    result[CString("text")].setText(items[1]);
    ASSERT_EQ("", firstLine(button->runEvent(CString("popup-result"), result)));
    host.idleEditor();
    EXPECT_EQ(30.0, std::stod(host.parameterDisplay(phaseL)));
    EXPECT_EQ(-30.0, std::stod(host.parameterDisplay(phaseR)));
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The preset selector as a user drives it, every step through the pointer input of the window it
// happens in: a press on the selector opens the banks; a click on "Factory ROM", or resting on it
// for a tenth of a second, opens its presets beside it; a click, a double click or a slow press and
// release on a preset loads it on the audio side, and both lists close.
TEST_F(ProductEditorTest, ThePresetSelectorLoadsThePresetChosenInItsSubListAndClosesBothLists)
{
    struct Case {
        const char* how;
        bool restOnBank; // the bank's presets open by resting on it, not by a click
        int clicks;      // on the preset: 1, or 2 for a double click
        uint64_t holdMs; // between the press and the release on the preset
        int32_t preset;  // index in the factory bank
        const char* phaseL;
        const char* phaseR;
    };
    const Case cases[] = {{"clicks", false, 1, 0, 2, "90.0", "90.0"},
                          {"rest on the bank, double click", true, 2, 0, 1, "30.0", "-30.0"},
                          {"slow press and release", false, 1, 900, 2, "90.0", "90.0"},
                          {"rest on the bank, slow press and release", true, 1, 900, 0, "0.0", "0.0"}};
    TestUiClock clock;
    uint64_t now = 2000;
    clock.at(now);
    const int32_t phaseL = host.findParameter("PhaseL");
    const int32_t phaseR = host.findParameter("PhaseR");
    ASSERT_TRUE(phaseL >= 0 && phaseR >= 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* button = find<CButton>("ui.main-window.button-row.quick-preset-list.button");
    ASSERT_NE(nullptr, button);
    // The auto-click timer ticks only in windows that have it bound (an auto-click timeout above 0).
    const auto tick = [&](CWindowRenderer& window, uint64_t ms) {
        clock.at(now += ms);
        if (window.autoClickTimer != nullptr) {
            ASSERT_EQ("", firstLine(window.runEvent(CString("auto-click-timer"))));
        }
    };
    // A left press and, holdMs later, its release; the press is the second of a double click when asked.
    const auto pressAndRelease = [&](CWindowRenderer& window, double x, double y, int second, uint64_t holdMs) {
        ASSERT_EQ("",
                  firstLine(sendPointerInput(window, "mouse-button", x, y,
                                             {{"button", 'L'}, {"is-button-down", 1}, {"is-double-click", second}})));
        for (uint64_t held = 0; held < holdMs; held += 34)
            ASSERT_NO_FATAL_FAILURE(tick(window, 34));
        ASSERT_EQ("",
                  firstLine(sendPointerInput(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}})));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        click(*editor().renderer(), *button);
        host.idleEditor();
        CWindowRenderer* banksWindow = nullptr;
        CTextView* banks = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*button, banksWindow, banks));
        EXPECT_TRUE(button->isActive) << "the selector is lit while its list is open";
        ASSERT_EQ("Factory ROM", text(banks->wrapper->getParagraph(1)->text));
        // The arrow of a bank that opens a list stands clear of the bank's name.
        ASSERT_NE(nullptr, banks->listArrowLayer);
        const double arrowLeft =
            banks->totalRect.x + banks->totalRect.width - banks->listArrowLayer->geometry.fullWidth;
        for (int32_t p = 0; p < banks->wrapper->paragraphCount(); ++p) {
            const CTextLine& line = *banks->wrapper->getParagraph(p)->line(0);
            EXPECT_LT(banks->totalRect.x + line.x + line.width, arrowLeft)
                << text(banks->wrapper->getParagraph(p)->text);
        }

        const auto [bankX, bankY] = itemPoint(*banks, 1);
        ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-move", bankX, bankY, {})));
        if (c.restOnBank) {
            for (int i = 0; i < 4; ++i)
                ASSERT_NO_FATAL_FAILURE(tick(*banksWindow, 34));
        } else {
            ASSERT_NO_FATAL_FAILURE(tick(*banksWindow, 34));
            ASSERT_NO_FATAL_FAILURE(pressAndRelease(*banksWindow, bankX, bankY, 1, 0));
        }
        CWindowRenderer* presetsWindow = nullptr;
        CTextView* presets = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*banks, presetsWindow, presets));
        ASSERT_GT(presets->wrapper->paragraphCount(), c.preset);

        const auto [x, y] = itemPoint(*presets, c.preset);
        ASSERT_EQ("", firstLine(sendPointerInput(*presetsWindow, "mouse-move", x, y, {})));
        ASSERT_NO_FATAL_FAILURE(tick(*presetsWindow, 200));
        host.clearCalls();
        for (int i = 0; i < c.clicks; ++i) {
            if (!presetsWindow->isWindowOpen)
                break; // the first click of a double click closed the lists
            ASSERT_NO_FATAL_FAILURE(pressAndRelease(*presetsWindow, x, y, i, c.holdMs));
        }
        EXPECT_EQ(c.phaseL, host.parameterDisplay(phaseL));
        EXPECT_EQ(c.phaseR, host.parameterDisplay(phaseR));
        int automated = 0;
        for (const testhost::HostCall& call : host.calls())
            automated += call.opcode == audioMasterAutomate && (call.index == phaseL || call.index == phaseR);
        EXPECT_GT(automated, 0) << "the host hears of the new values";
        // Both windows are closed at once; their objects go when the event bridge delivers.
        EXPECT_FALSE(banksWindow->isWindowOpen);
        EXPECT_FALSE(button->isActive);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, button->findObjectByPath(button->popupWindowName));
        host.idleEditor();
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// Every text of a window's single-line text views lies inside what the view shows of it (its clip
// rectangle), across and down: the title bar's "Bypass", the captions, read-outs and buttons, and
// the value labels of every knob, which show only while it is hovered. The top label of a knob's
// scale begins below the line of the knob's caption.
TEST_F(ProductEditorTest, TheTextsOfTheMainWindowAreNotCutOff)
{
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    CView* top = editor().renderer()->rootView;
    ASSERT_EQ("", firstLine(top->updateLayout()));
    const std::vector<CTextView*> views = expectTextsInside(top);
    ASSERT_GT(views.size(), 50u);
    int labels = 0;
    for (CTextView* view : views)
        labels += dynamic_cast<CKnobLabels*>(view->parentView) != nullptr;
    EXPECT_EQ(7 * 7, labels) << "seven labels around each of the seven knobs";

    for (const char* knobPath : {"delay.delay-l", "delay.delay-r", "phase.phase-l", "phase.phase-r", "mix.side-mix",
                                 "mix.pan", "output.output-gain"}) {
        SCOPED_TRACE(knobPath);
        const std::string path = std::string("ui.main-window.c.") + knobPath + ".knob";
        auto* caption = find<CTextView>((path + ".caption").c_str());
        auto* scale = find<CKnobLabels>((path + ".knob-base.knob-labels").c_str());
        ASSERT_TRUE(caption != nullptr && scale != nullptr);
        ASSERT_EQ(7u, scale->labels.size());
        CTextView* topLabel = scale->labels[3];
        ASSERT_NE(nullptr, topLabel);
        caption->wrapper->layout();
        topLabel->wrapper->layout();
        const CTextLine& captionLine = *caption->wrapper->getParagraph(0)->line(0);
        const double baseline =
            caption->totalRect.y + captionLine.y + captionLine.baselineShift + caption->wrapper->fontAscent;
        EXPECT_GE(topLabel->totalRect.y + topLabel->wrapper->getParagraph(0)->line(0)->y, baseline);
    }
    host.closeEditor();
}

// The same in every other window of the description, each opened as a view opens one
// ("popup-toggle", here from the main window's settings button) and drawn once as it first shows;
// the popup list shows the UI scales.
TEST_F(ProductEditorTest, TheTextsOfEveryOtherWindowAreNotCutOff)
{
    struct Window {
        const char* tag;
        const char* textSource = nullptr; // a popup list's "popup-text-source"
        bool singleLines = true;          // false: its texts stand in a list that scrolls
    };
    const Window windows[] = {
        {"ui:win-settings"},
        {"ui:win-global-settings"},
        {"ui:win-whatsnew"},
        {"ui:win-correlation-meter"},
        {"ui:calculator"},
        {"ui:win-preset-manager"},
        {"ui:win-error-message"},
        {"ui:win-message"},
        {"ui:win-confirmation"},
        {"ui:label-copy-paste"},
        {"ui:virtual-keyboard"},
        {"ui:virtual-keyboard-digital"},
        {"ui:window-app-popup-list", "ui.ui-scale-titles", false},
    };
    DescriptionNode description;
    ASSERT_TRUE(readEmbeddedDescription("UserInterface.xml", description));
    const std::vector<std::string> templates = windowTemplates(description);
    std::set<std::string> listed;
    for (const Window& w : windows)
        listed.insert(w.tag);
    EXPECT_EQ(std::set<std::string>(templates.begin(), templates.end()), listed) << "a row for every window";

    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* opener = find<CView>("ui.main-window.button-row.settings");
    ASSERT_NE(nullptr, opener);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.tag);
        CAttrMap args;
        args[CString("popup-tag")].setFromText(w.tag);
        if (w.textSource != nullptr)
            args[CString("popup-text-source")].setFromText(w.textSource);
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        auto* renderer = dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        ASSERT_EQ("", firstLine(renderer->render()));
        EXPECT_EQ(w.singleLines, !expectTextsInside(renderer->rootView).empty());
        ASSERT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        platform::pumpThreadMessages();
        host.idleEditor();
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The read-out under a knob leaves the knob its ring: a press anywhere on the ring's arc (from 7:30
// over the top to 4:30 o'clock, between the inner and the outer radius), delivered as the window
// delivers it, starts a drag of the knob, not the read-out's edit box; at the lowest points of the
// arc a drag turns the knob as one gesture for the host. (The read-out's text stands in the gap of
// the arc at the bottom.)
TEST_F(ProductEditorTest, APressOnAKnobsRingTurnsTheKnob)
{
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    for (const char* knobPath : {"delay.delay-l", "mix.side-mix", "mix.pan", "output.output-gain"}) {
        SCOPED_TRACE(knobPath);
        const std::string path = std::string("ui.main-window.c.") + knobPath + ".knob.knob-base";
        auto* knob = find<CKnob>(path.c_str());
        auto* readOut = find<CView>((path + ".readout").c_str());
        ASSERT_TRUE(knob != nullptr && readOut != nullptr);
        const double cx = knob->totalRect.x + knob->centerPxX;
        const double cy = knob->totalRect.y + knob->centerPxY;
        CWindowSharedData* shared = editor().renderer()->sharedData.get();
        ASSERT_NE(nullptr, shared);
        ASSERT_EQ(nullptr, editor().renderer()->updateActualPosition());
        // Every point of the arc is the knob's (or a decorative child's that leaves it to the knob).
        for (int degrees = -135; degrees <= 135; degrees += 15) {
            for (double r = knob->innerRadiusPx + 1.0; r < knob->outerRadiusPx; r += 2.0) {
                const double a = degrees * 3.14159265358979 / 180.0;
                const double x = cx + r * std::sin(a);
                const double y = cy - r * std::cos(a);
                CView* under =
                    shared->findViewAt(editor().renderer()->actualX + x, editor().renderer()->actualY + y, false);
                while (under != nullptr && under->isClickThrough)
                    under = under->parentView;
                EXPECT_EQ(static_cast<CView*>(knob), under)
                    << degrees << " degrees, radius " << r << " " << (under ? text(under->fullName) : "none");
            }
        }
    }
    // A drag from the arc's lower left end turns the pan knob as one gesture.
    auto* knob = find<CKnob>("ui.main-window.c.mix.pan.knob.knob-base");
    ASSERT_NE(nullptr, knob);
    const int32_t pan = host.findParameter("Pan");
    ASSERT_GE(pan, 0);
    const double r = (knob->innerRadiusPx + knob->outerRadiusPx) / 2.0;
    const double x = knob->totalRect.x + knob->centerPxX - r * std::sqrt(0.5);
    const double y = knob->totalRect.y + knob->centerPxY + r * std::sqrt(0.5);
    const double before = knob->value;
    host.clearCalls();
    pointer("mouse-move", x, y, {});
    pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
    EXPECT_NE(0, knob->dragState);
    clock.at(100);
    pointer("mouse-move", x, y - 20.0, {{"is-button-l", 1}});
    pointer("mouse-button", x, y - 20.0, {{"button", 'L'}, {"is-button-down", 0}});
    EXPECT_GT(knob->value, before);
    int begins = 0, ends = 0;
    for (const testhost::HostCall& call : host.calls()) {
        begins += call.opcode == audioMasterBeginEdit && call.index == pan;
        ends += call.opcode == audioMasterEndEdit && call.index == pan;
    }
    EXPECT_EQ(1, begins);
    EXPECT_EQ(1, ends);
    host.closeEditor();
}

// The preset selector's lists from the keyboard, each key through the key path of the window that
// has the key focus: a click on "Factory ROM" gives the banks the focus; Right moves it into the
// factory presets, Down twice to "Hilbert Transformer", Return loads it and closes both lists. Left
// goes back from the presets to the banks and Escape closes the banks.
TEST_F(ProductEditorTest, ThePresetSelectorsListsTakeTheKeys)
{
    TestUiClock clock;
    clock.at(2000);
    const int32_t phaseL = host.findParameter("PhaseL");
    ASSERT_GE(phaseL, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* button = find<CButton>("ui.main-window.button-row.quick-preset-list.button");
    ASSERT_NE(nullptr, button);
    const auto key = [&](CWindowRenderer& window, int32_t code) {
        CAttrMap args;
        args[CString("keycode")].setInt(code);
        ASSERT_EQ("", firstLine(window.runEvent(CString("key-press"), args)));
    };
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "Return" : "Left, Escape");
        click(*editor().renderer(), *button);
        CWindowRenderer* banksWindow = nullptr;
        CTextView* banks = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*button, banksWindow, banks));
        const auto [x, y] = itemPoint(*banks, 1);
        ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-move", x, y, {})));
        ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-button", x, y,
                                                 {{"button", 'L'}, {"is-button-down", 1}})));
        ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-button", x, y,
                                                 {{"button", 'L'}, {"is-button-down", 0}})));
        EXPECT_NE(0, banks->hasFocus);
        ASSERT_NO_FATAL_FAILURE(key(*banksWindow, CTextWrapper::keyRight));
        CWindowRenderer* presetsWindow = nullptr;
        CTextView* presets = nullptr;
        ASSERT_NO_FATAL_FAILURE(popupList(*banks, presetsWindow, presets));
        EXPECT_NE(0, presets->hasFocus);
        EXPECT_EQ(0, presets->wrapper->hoverParagraph);
        if (choose) {
            ASSERT_NO_FATAL_FAILURE(key(*presetsWindow, CTextWrapper::keyDown));
            ASSERT_NO_FATAL_FAILURE(key(*presetsWindow, CTextWrapper::keyDown));
            EXPECT_EQ(2, presets->wrapper->hoverParagraph);
            ASSERT_NO_FATAL_FAILURE(key(*presetsWindow, CTextWrapper::keyEnter));
            EXPECT_EQ("90.0", host.parameterDisplay(phaseL));
            EXPECT_FALSE(banksWindow->isWindowOpen);
        } else {
            ASSERT_NO_FATAL_FAILURE(key(*presetsWindow, CTextWrapper::keyLeft));
            EXPECT_FALSE(presetsWindow->isWindowOpen);
            EXPECT_TRUE(banksWindow->isWindowOpen);
            EXPECT_NE(0, banks->hasFocus);
            ASSERT_NO_FATAL_FAILURE(key(*banksWindow, CTextWrapper::keyEscape));
            EXPECT_FALSE(banksWindow->isWindowOpen);
            EXPECT_EQ("90.0", host.parameterDisplay(phaseL)) << "nothing chosen";
        }
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, button->findObjectByPath(button->popupWindowName));
        host.idleEditor();
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The preset selector's lists from the keyboard as the user types: each key a key stroke of the
// system's (injected), which reaches the editor through its keyboard hook, so only while a list
// holds the key focus. From the moment the banks open, with no press in them, the keys act: Escape
// closes the list, Down moves the highlight, Right opens the highlighted bank's presets, Return
// loads one. After a click on "Session Bank" (whose programs open beside it), Down and a rest of the
// pointer on the list do not take the keys away: Right opens "Factory ROM", Left comes back, Up
// moves, Escape closes.
TEST_F(ProductEditorTest, ThePresetSelectorsListsTakeTheKeysTypedFromTheMomentTheyOpen)
{
    TestUiClock clock;
    uint64_t now = 2000;
    clock.at(now);
    const int32_t phaseL = host.findParameter("PhaseL");
    ASSERT_GE(phaseL, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* button = find<CButton>("ui.main-window.button-row.quick-preset-list.button");
    ASSERT_NE(nullptr, button);
    // A key stroke of the system's; the auto-click timers of the open lists then tick with the
    // clock past their timeout, as a second's rest would let them.
    const auto type = [&](int virtualKey) {
        platform::injectKey(virtualKey, true);
        platform::injectKey(virtualKey, false);
        platform::pumpThreadMessages();
        now += 1000;
        clock.at(now);
        CWindowSharedData* shared = editor().renderer()->sharedData.get();
        for (int i = 0; shared != nullptr && i < shared->windows.count(); ++i) {
            auto* window = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
            if (window != nullptr && window->isWindowOpen) {
                ASSERT_EQ("", firstLine(window->onAutoClickTimer()));
                ASSERT_EQ("", firstLine(window->onAutoClickTimer()));
            }
        }
        platform::pumpThreadMessages();
        host.idleEditor();
    };
    const auto open = [&](CView& opener) {
        CWindowRenderer* window = nullptr;
        CTextView* list = nullptr;
        if (!opener.popupWindowName.isEmpty())
            window = dynamic_cast<CWindowRenderer*>(opener.findObjectByPath(opener.popupWindowName));
        if (window != nullptr && window->isWindowOpen)
            list = dynamic_cast<CTextView*>(window->parent->findChild(CString("list")));
        return std::pair{window, list};
    };

    // No press in the list: Escape closes it; Down, Right, Down, Return load a factory preset.
    click(*editor().renderer(), *button);
    auto [banksWindow, banks] = open(*button);
    ASSERT_NE(nullptr, banks);
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyEscape));
    EXPECT_EQ(nullptr, open(*button).second) << "Escape closes the banks";
    platform::pumpThreadMessages();
    host.idleEditor();
    click(*editor().renderer(), *button);
    std::tie(banksWindow, banks) = open(*button);
    ASSERT_NE(nullptr, banks);
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyDown));
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyDown));
    EXPECT_EQ(1, banks->wrapper->hoverParagraph) << "Down moves to Factory ROM";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyRight));
    auto [presetsWindow, presets] = open(*banks);
    ASSERT_NE(nullptr, presets) << "Right opens the factory presets";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyDown));
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyDown));
    EXPECT_EQ(2, presets->wrapper->hoverParagraph);
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyReturn));
    EXPECT_EQ("90.0", host.parameterDisplay(phaseL)) << "Return loads Hilbert Transformer";
    EXPECT_EQ(nullptr, open(*button).second);
    ASSERT_TRUE(host.setParameterText(phaseL, "0.0"));
    platform::pumpThreadMessages();
    host.idleEditor();

    // A click on "Session Bank" opens its programs; Down, then Right opens "Factory ROM" instead,
    // Left comes back to the banks, Up moves to "Session Bank", Escape closes.
    click(*editor().renderer(), *button);
    std::tie(banksWindow, banks) = open(*button);
    ASSERT_NE(nullptr, banks);
    const auto [x, y] = itemPoint(*banks, 0);
    ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-move", x, y, {})));
    ASSERT_EQ(
        "", firstLine(sendPointerInput(*banksWindow, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}})));
    ASSERT_EQ(
        "", firstLine(sendPointerInput(*banksWindow, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}})));
    platform::pumpThreadMessages();
    ASSERT_NE(nullptr, open(*banks).second) << "the programs open";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyDown));
    EXPECT_EQ(1, banks->wrapper->hoverParagraph) << "Down moves to Factory ROM";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyRight));
    std::tie(presetsWindow, presets) = open(*banks);
    ASSERT_NE(nullptr, presets);
    EXPECT_EQ(1, banks->wrapper->selectedParagraph) << "Right opens Factory ROM";
    EXPECT_NE(0, presets->hasFocus);
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyLeft));
    EXPECT_EQ(nullptr, open(*banks).second) << "Left closes the presets";
    ASSERT_NE(nullptr, open(*button).second) << "and keeps the banks";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyUp));
    EXPECT_EQ(0, banks->wrapper->hoverParagraph) << "Up moves to Session Bank";
    ASSERT_NO_FATAL_FAILURE(type(platform::kKeyEscape));
    EXPECT_EQ(nullptr, open(*button).second) << "Escape closes the banks";
    EXPECT_EQ("0.0", host.parameterDisplay(phaseL)) << "nothing chosen";
    platform::pumpThreadMessages();
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// A stored bank without presets opens no list in the preset selector: neither a rest of the
// pointer on it nor Right opens one, and the banks stay open; a bank with presets opens its own.
TEST_F(ProductEditorTest, AnEmptyStoredBankOpensNoListInThePresetSelector)
{
    CAudioPresetBank warm;
    warm.name = CString("Mine");
    warm.addPreset()->name = CString("Warm");
    CAudioPresetBank empty;
    empty.name = CString("Empty");
    CMemoryWriteBuffer list;
    ASSERT_EQ(nullptr, list.writeInt32(2));
    ASSERT_EQ(nullptr, warm.save(list));
    ASSERT_EQ(nullptr, empty.save(list));
    CByteBuffer before;
    CLocalData.readValue(CString("shared-banks"), before, kTagPresetList, true);
    CByteBuffer bytes;
    list.takeBytes(bytes, true);
    CLocalData.writeValue(CString("shared-banks"), bytes, nullptr, kTagPresetList);

    TestUiClock clock;
    clock.at(2000);
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* button = find<CButton>("ui.main-window.button-row.quick-preset-list.button");
    ASSERT_NE(nullptr, button);
    click(*editor().renderer(), *button);
    CWindowRenderer* banksWindow = nullptr;
    CTextView* banks = nullptr;
    ASSERT_NO_FATAL_FAILURE(popupList(*button, banksWindow, banks));
    banks->wrapper->layout();
    ASSERT_EQ(4, banks->wrapper->paragraphCount());
    struct Case {
        int32_t item;
        bool opens;
    };
    for (const Case& c : {Case{3, false}, Case{2, true}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ("Empty", text(banks->wrapper->getParagraph(3)->text));
        const auto [x, y] = itemPoint(*banks, c.item);
        ASSERT_EQ("", firstLine(sendPointerInput(*banksWindow, "mouse-move", x, y, {})));
        clock.at(4000 + 1000 * c.item);
        ASSERT_EQ("", firstLine(banksWindow->onAutoClickTimer()));
        ASSERT_EQ("", firstLine(banksWindow->onAutoClickTimer()));
        CAttrMap right;
        right[CString("keycode")].setInt(CTextWrapper::keyRight);
        ASSERT_EQ("", firstLine(banksWindow->runEvent(CString("key-press"), right)));
        auto* sub = banks->popupWindowName.isEmpty()
                        ? nullptr
                        : dynamic_cast<CWindowRenderer*>(banks->findObjectByPath(banks->popupWindowName));
        EXPECT_EQ(c.opens, sub != nullptr && sub->isWindowOpen);
        EXPECT_TRUE(banksWindow->isWindowOpen) << "the banks stay open";
    }
    ASSERT_EQ("", firstLine(banksWindow->runEvent(CString("close-window"))));
    platform::pumpThreadMessages();
    host.closeEditor();
    CLocalData.writeValue(CString("shared-banks"), before, nullptr, kTagPresetList);
    EXPECT_TRUE(fatalWindows().empty());
}

// The "Calculator" button opens the calculator; positions typed into it give the delay at the
// host's rate, and "Copy Delay to L" sets the left channel's delay to it as one undo step.
TEST_F(ProductEditorTest, TheCalculatorsDelayCopiedToTheLeftChannelDelaysIt)
{
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* opener = find<CButton>("ui.main-window.c.delay.calculator.button");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(opener != nullptr && client != nullptr);
    EXPECT_FALSE(opener->isDisabledInTree());
    click(*editor().renderer(), *opener);
    ASSERT_FALSE(opener->popupWindowName.isEmpty());
    auto* popup = find<CWindowRenderer>(text(opener->popupWindowName).c_str());
    ASSERT_NE(nullptr, popup);
    auto* panel = dynamic_cast<CCalculatorDelayTime*>(popup->findObjectByPath(CString("^c.calculator")));
    ASSERT_NE(nullptr, panel);
    host.idleEditor();
    EXPECT_EQ("44100", text(panel->sampleRateView->getAttr(CString("title"))));

    // Typed positions: a finished edit of each field recomputes.
    for (const auto& [field, text] :
         {std::pair{panel->earlyPosReadOut, "0"}, std::pair{panel->laterPosReadOut, "480"}}) {
        ASSERT_EQ(nullptr, field->setAttributeText(CString("title"), CString(text), true));
        ASSERT_EQ(nullptr, field->notifyTextChanged());
        host.idleEditor();
    }
    EXPECT_EQ("-10.884", text(panel->laterDelayView->getAttr(CString("title"))));

    const int32_t undoSteps = client->undoPosition;
    auto* copyL = dynamic_cast<CView*>(panel->findObjectByPath(CString(".buttons.copy-l")));
    ASSERT_NE(nullptr, copyL);
    click(*popup, *copyL);
    host.idleEditor();
    EXPECT_EQ(-480, delayFrames(delayL));
    EXPECT_EQ(0, delayFrames(delayR));
    ASSERT_EQ(undoSteps + 1, client->undoPosition);
    client->setUndoHistoryPos(undoSteps);
    EXPECT_EQ(0, delayFrames(delayL));
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The "Calculator" button is lit while its window is open and goes dark when the window closes,
// whichever way the user closes it: a second click on the button, the close button of the window's
// title bar (which shows the window's title), or Escape as the system sends it to the window. An
// Escape that ends an edit of a position field (through the keyboard hook, which the field holds)
// only ends the edit; the next one closes the window.
TEST_F(ProductEditorTest, TheCalculatorClosesAsTheUserClosesItAndItsButtonGoesDark)
{
    enum class Close { button, closeButton, escape, escapeAfterEdit };
    const std::pair<Close, const char*> cases[] = {{Close::button, "a second click on Calculator"},
                                                   {Close::closeButton, "the title bar's close button"},
                                                   {Close::escape, "Escape"},
                                                   {Close::escapeAfterEdit, "Escape twice after an edit"}};
    TestUiClock clock;
    clock.at(1000);
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* opener = find<CButton>("ui.main-window.c.delay.calculator.button");
    ASSERT_NE(nullptr, opener);
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    };
    // Escape as the system sends it to a window that has the keyboard focus (WM_KEYDOWN), or as
    // the keyboard hook forwards it while a view holds the key focus.
    const auto escape = [](CWindowRenderer& window, uint32_t message) {
        platform::sendWindowMessage(window.windowHandle, message, uintptr_t(platform::kKeyEscape), 1);
    };
    constexpr uint32_t kSystemKeyDown = 0x0100;
    for (const auto& [how, label] : cases) {
        SCOPED_TRACE(label);
        click(*editor().renderer(), *opener);
        settle();
        auto* window = find<CWindowRenderer>(text(opener->popupWindowName).c_str());
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(opener->isActive);
        EXPECT_NE(nullptr, opener->activeStates.find(CString("active")));
        auto* title = dynamic_cast<CTextView*>(window->rootView->findObjectByPath(CString(".window-title.text")));
        ASSERT_NE(nullptr, title);
        EXPECT_EQ("[B]Delay Time Calculator[/B]", text(title->getAttr(CString("title"))));
        const CString name = window->fullName;
        switch (how) {
        case Close::button:
            click(*editor().renderer(), *opener);
            break;
        case Close::closeButton: {
            auto* close = dynamic_cast<CView*>(window->rootView->findObjectByPath(CString(".window-title.close")));
            ASSERT_NE(nullptr, close);
            click(*window, *close);
            break;
        }
        case Close::escape:
            escape(*window, kSystemKeyDown);
            break;
        case Close::escapeAfterEdit: {
            auto* panel = dynamic_cast<CCalculatorDelayTime*>(window->findObjectByPath(CString("^c.calculator")));
            ASSERT_NE(nullptr, panel);
            click(*window, *panel->earlyPosReadOut);
            ASSERT_NE(0, panel->earlyPosReadOut->hasFocus);
            escape(*window, CWindowProc::kMessageKeyDown);
            EXPECT_EQ(0, panel->earlyPosReadOut->hasFocus) << "the edit ended";
            settle();
            ASSERT_EQ(window, find<CWindowRenderer>(text(name).c_str())) << "the window stays open";
            escape(*window, kSystemKeyDown);
            break;
        }
        }
        settle();
        EXPECT_FALSE(opener->isActive);
        EXPECT_EQ(nullptr, opener->activeStates.find(CString("active")));
        EXPECT_EQ(nullptr, editor().editorRoot()->findObjectByPath(name)) << "the window is gone";
    }
    // Escape in the main window closes nothing.
    escape(*editor().renderer(), kSystemKeyDown);
    settle();
    EXPECT_TRUE(editor().renderer()->isWindowOpen);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// A click on the delay stage's switch, delivered as the window delivers pointer input, switches the
// stage off in the audio side as one undo step; the editor's undo switches it on again, and the
// switch follows.
TEST_F(ProductEditorTest, ClickingTheDelaySwitchSwitchesTheStageAndUndoTakesItBack)
{
    TestUiClock clock;
    const int32_t enable = host.findParameter("DlyEnab");
    ASSERT_GE(enable, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* button = find<CButton>("ui.main-window.c.delay.delay-active.button");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(button != nullptr && client != nullptr);
    host.idleEditor();
    EXPECT_TRUE(button->isActive) << "the switch shows the stage that the host switched on";
    const int32_t undoSteps = client->undoPosition;

    const double x = button->totalRect.x + button->totalRect.width / 2;
    const double y = button->totalRect.y + button->totalRect.height / 2;
    host.clearCalls();
    pointer("mouse-move", x, y, {});
    pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
    EXPECT_TRUE(button->isPressed);
    pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
    EXPECT_FALSE(button->isPressed);
    EXPECT_FALSE(button->isActive);
    EXPECT_EQ("Off", host.parameterDisplay(enable));
    int begins = 0, ends = 0;
    for (const testhost::HostCall& call : host.calls()) {
        begins += call.opcode == audioMasterBeginEdit && call.index == enable;
        ends += call.opcode == audioMasterEndEdit && call.index == enable;
    }
    EXPECT_EQ(1, begins);
    EXPECT_EQ(1, ends);
    ASSERT_EQ(undoSteps + 1, client->undoPosition);

    client->setUndoHistoryPos(undoSteps);
    EXPECT_EQ("On", host.parameterDisplay(enable));
    host.idleEditor();
    EXPECT_TRUE(button->isActive) << "the switch follows the undone value";
    EXPECT_EQ(undoSteps, client->undoPosition) << "following it wrote nothing back";
    host.closeEditor();
}

// The switches show their parameters, and the stages' controls follow them: a stage's knobs are
// off while the stage is off, and under force-mono the right channel's knobs and inversion, the
// side mix, the pan, the swap and the mono mix are off.
TEST_F(ProductEditorTest, TheSwitchesShowTheirParametersAndTheStagesControlsFollow)
{
    struct Case {
        const char* delay;
        const char* phase;
        const char* forceMono;
        std::vector<std::string> disabled;
    };
    const std::vector<std::string> all{"c.delay.delay-l.knob",  "c.delay.delay-r.knob",    "c.phase.phase-l.knob",
                                       "c.phase.phase-r.knob",  "c.phase.invert-l.button", "c.phase.invert-r.button",
                                       "c.mix.side-mix.knob",   "c.mix.pan.knob",          "c.mix.swap.button",
                                       "c.mix.mono-mix.button", "c.mix.force-mono.button"};
    const Case cases[] = {
        {"Off",
         "Off",
         "Off",
         {"c.delay.delay-l.knob", "c.delay.delay-r.knob", "c.phase.phase-l.knob", "c.phase.phase-r.knob"}},
        {"On", "Off", "Off", {"c.phase.phase-l.knob", "c.phase.phase-r.knob"}},
        {"On", "On", "Off", {}},
        {"On",
         "On",
         "On",
         {"c.delay.delay-r.knob", "c.phase.phase-r.knob", "c.phase.invert-r.button", "c.mix.side-mix.knob",
          "c.mix.pan.knob", "c.mix.swap.button", "c.mix.mono-mix.button"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("delay ") + c.delay + ", phase " + c.phase + ", force-mono " + c.forceMono);
        ASSERT_TRUE(host.setParameterText(host.findParameter("DlyEnab"), c.delay));
        ASSERT_TRUE(host.setParameterText(host.findParameter("PhEnab"), c.phase));
        ASSERT_TRUE(host.setParameterText(host.findParameter("FMono"), c.forceMono));
        ASSERT_TRUE(host.openEditor()) << host.error();
        const std::pair<const char*, const char*> switches[] = {{"c.delay.delay-active.button", c.delay},
                                                                {"c.phase.phase-active.button", c.phase},
                                                                {"c.mix.force-mono.button", c.forceMono}};
        // What the editor shows: the switches that are on and the controls that are off.
        auto shown = [&] {
            std::vector<std::string> out;
            for (const auto& [path, value] : switches) {
                auto* button = find<CButton>((std::string("ui.main-window.") + path).c_str());
                if (button != nullptr && button->isActive)
                    out.push_back(std::string("on ") + path);
            }
            for (const std::string& path : all) {
                auto* view = find<CView>(("ui.main-window." + path).c_str());
                if (view != nullptr && view->isDisabledInTree())
                    out.push_back("off " + path);
            }
            return out;
        };
        std::vector<std::string> expected;
        for (const auto& [path, value] : switches)
            if (std::string(value) == "On")
                expected.push_back(std::string("on ") + path);
        for (const std::string& path : all)
            if (std::find(c.disabled.begin(), c.disabled.end(), path) != c.disabled.end())
                expected.push_back("off " + path);
        // The editor reads the values as it opens; they reach its views through its idle calls.
        std::vector<float> silence[4];
        float* buffers[4];
        for (int ch = 0; ch < 4; ++ch) {
            silence[ch].assign(kBlock, 0.0f);
            buffers[ch] = silence[ch].data();
        }
        for (int i = 0; i < 100 && shown() != expected; ++i) {
            host.process(buffers, buffers, kBlock);
            host.idleEditor();
        }
        EXPECT_EQ(expected, shown());
        host.closeEditor();
    }
}

// A switch that force-mono disables keeps its state: "Inv R" switched on by the host stays on
// (active, in its active frame) while force-mono disables it, drawn like every disabled control in
// the disabled colour, its active frame apart from a disabled switch that is off. Once force-mono
// is off it is drawn lit again, as "Inv L" is.
TEST_F(ProductEditorTest, ADisabledSwitchKeepsItsState)
{
    TestUiClock clock;
    ASSERT_TRUE(host.setParameterText(host.findParameter("PhInvL"), "On"));
    ASSERT_TRUE(host.setParameterText(host.findParameter("PhInvR"), "On"));
    ASSERT_TRUE(host.setParameterText(host.findParameter("FMono"), "On"));
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* left = find<CButton>("ui.main-window.c.phase.invert-l.button");
    auto* right = find<CButton>("ui.main-window.c.phase.invert-r.button");
    ASSERT_TRUE(left != nullptr && right != nullptr);
    std::vector<float> silence[4];
    float* buffers[4];
    for (int ch = 0; ch < 4; ++ch) {
        silence[ch].assign(kBlock, 0.0f);
        buffers[ch] = silence[ch].data();
    }
    const auto settle = [&](bool disabled) {
        for (int i = 0; i < 100 && (!right->isActive || right->isDisabledInTree() != disabled); ++i) {
            host.process(buffers, buffers, kBlock);
            platform::pumpThreadMessages();
            host.idleEditor();
        }
        ASSERT_EQ("", firstLine(editor().renderer()->render()));
    };
    // The colour at the middle of a button's left edge, where its frame is drawn.
    const auto frame = [&](const CButton& button) {
        const int x = static_cast<int>(button.totalRect.x) + 2;
        const int y = static_cast<int>(button.totalRect.y + button.totalRect.height / 2);
        CSectorMap* map = editor().renderer()->sectorMap;
        const CLinearBitmap& tile = map->sector((y / 128) * map->columns() + x / 128)->tile;
        const uint8_t* p = tile.pixels() + (y % 128) * tile.stride() + 4 * (x % 128);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    settle(true);
    EXPECT_TRUE(right->isDisabledInTree());
    EXPECT_TRUE(right->isActive) << "the host reads it On";
    EXPECT_NE(nullptr, right->activeStates.find(CString("active")));
    EXPECT_EQ("On", host.parameterDisplay(host.findParameter("PhInvR")));
    EXPECT_FALSE(left->isDisabledInTree());
    const std::vector<int> lit = frame(*left);
    const std::vector<int> disabled = frame(*right);
    EXPECT_NE(lit, disabled);
    // Its active frame still shows in the disabled colour: not as "Swap", which force-mono
    // disables too while it is off.
    auto* swap = find<CButton>("ui.main-window.c.mix.swap.button");
    ASSERT_NE(nullptr, swap);
    EXPECT_TRUE(swap->isDisabledInTree());
    EXPECT_FALSE(swap->isActive);
    EXPECT_NE(frame(*swap), disabled);

    ASSERT_TRUE(host.setParameterText(host.findParameter("FMono"), "Off"));
    settle(false);
    EXPECT_FALSE(right->isDisabledInTree());
    EXPECT_TRUE(right->isActive);
    EXPECT_EQ(lit, frame(*right)) << "drawn lit again";
    host.closeEditor();
}

// "Presets" and "Settings" open their windows from their slots: a click opens the window, the next
// closes it, and the button never keeps the look of an open popup (a window tells its opener
// nothing when it closes).
TEST_F(ProductEditorTest, PresetsAndSettingsOpenAndCloseTheirWindows)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    for (const char* slotPath : {"ui.main-window.button-row.presets", "ui.main-window.button-row.settings"}) {
        SCOPED_TRACE(slotPath);
        auto* slot = find<CView>(slotPath);
        auto* button = find<CButton>((std::string(slotPath) + ".button").c_str());
        ASSERT_TRUE(slot != nullptr && button != nullptr);
        const double x = button->totalRect.x + button->totalRect.width / 2;
        const double y = button->totalRect.y + button->totalRect.height / 2;
        for (const bool opens : {true, false}) {
            pointer("mouse-move", x, y, {});
            pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
            pointer("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
            host.idleEditor();
            EXPECT_EQ(opens, !slot->popupWindowName.isEmpty());
            EXPECT_FALSE(button->isActive);
            EXPECT_FALSE(button->isPressed);
        }
    }
    host.closeEditor();
}

// Host automation while the editor is open: the audio side's echo of a host's parameter change
// reaches the editor when the host's message loop next runs, and the switch and the read-out show
// it without writing anything back. Under Windows the test host's frame dispatches the editor's
// posted calls; the headless stand-in keeps them in the module's own queue, so the test runs that
// loop itself, as the host would.
TEST_F(ProductEditorTest, HostAutomationReachesTheOpenEditor)
{
    TestUiClock clock;
    const int32_t enable = host.findParameter("DlyEnab");
    ASSERT_GE(enable, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* button = find<CButton>("ui.main-window.c.delay.delay-active.button");
    auto* readout = find<CObject>("ui.main-window.c.delay.delay-r.knob.knob-base.readout");
    auto* client = find<CAudioInterfaceClient>("ui.interface-client");
    ASSERT_TRUE(button != nullptr && readout != nullptr && client != nullptr);
    host.idleEditor();
    ASSERT_TRUE(button->isActive);
    const int32_t undoSteps = client->undoPosition;

    host.clearCalls();
    ASSERT_TRUE(host.setParameterText(enable, "Off"));
    ASSERT_TRUE(host.setParameterText(delayR, "5"));
    platform::pumpThreadMessages();
    host.idleEditor();
    EXPECT_FALSE(button->isActive);
    EXPECT_DOUBLE_EQ(5.0, std::stod(text8(readout->getAttr(CString("title")))));
    for (const testhost::HostCall& call : host.calls())
        EXPECT_NE(audioMasterAutomate, call.opcode) << "the editor sent the host's change back";
    EXPECT_EQ(undoSteps, client->undoPosition);
    host.closeEditor();
}

// The title bar's host notices: offline rendering shows while the host reports its offline process
// level at the last switch-on and goes when it reports a real-time level again; the latency notice
// stays hidden while the latency is the one the host took at switch-on.
TEST_F(ProductEditorTest, TheOfflineNoticeFollowsTheHostsProcessLevel)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* offline = find<CView>("ui.main-window.window-title.offline-holder.frame");
    auto* latency = find<CView>("ui.main-window.window-title.offline-holder.frame-latency-view.frame-latency");
    ASSERT_TRUE(offline != nullptr && latency != nullptr);
    std::vector<float> silence[4];
    float* buffers[4];
    for (int ch = 0; ch < 4; ++ch) {
        silence[ch].assign(kBlock, 0.0f);
        buffers[ch] = silence[ch].data();
    }
    auto settle = [&](bool hidden) {
        for (int i = 0; i < 100 && offline->area->isVisible == hidden; ++i) {
            host.process(buffers, buffers, kBlock);
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    };
    for (const bool isOffline : {true, false, true}) {
        SCOPED_TRACE(isOffline ? "offline" : "real time");
        host.suspend();
        host.options().offline = isOffline;
        host.resume();
        settle(!isOffline);
        EXPECT_EQ(isOffline, offline->area->isVisible);
        EXPECT_FALSE(latency->area->isVisible);
    }
    host.closeEditor();
}

// The correlation meter window's "Scale" selector chooses a preset of the stored list
// "corrscale-presets"; its ends reach the range that both correlation meters (the window's and
// the main window's read-out) and their scale rulers follow, and the rulers' labels span it. A
// list stored in the form without the ends (the mode alone) loads, and choosing from it leaves the
// full range.
class CorrelationScaleTest : public ProductEditorTest {
protected:
    struct Range {
        double min;
        double max;
    };
    struct Choice {
        const char* name;
        int index; // of the preset in the list
        Range range;
    };
    // The meter and the scale ruler of the correlation box below a window's root view.
    struct Box {
        CLevelMeter* meter;
        CRuler* ruler;
    };
    static constexpr const char* kReadOut = "ui.main-window.c.meters.correlation-meter";

    // Runs the effect and the editor's idle calls until the range is the one expected.
    void settle(const CMinMax& range, Range expected)
    {
        std::vector<float> silence[4];
        float* buffers[4];
        for (int ch = 0; ch < 4; ++ch) {
            silence[ch].assign(kBlock, 0.0f);
            buffers[ch] = silence[ch].data();
        }
        for (int i = 0; i < 100 && (range.min != expected.min || range.max != expected.max); ++i) {
            host.process(buffers, buffers, kBlock);
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }
    // The correlation meter window, opened as the read-out opens it, laid out.
    CWindowRenderer* openWindow()
    {
        auto* readOut = find<CView>(kReadOut);
        if (readOut == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-correlation-meter");
        EXPECT_EQ("", firstLine(readOut->runEvent(CString("popup-toggle"), args)));
        auto* renderer = find<CWindowRenderer>(text(readOut->popupWindowName).c_str());
        if (renderer != nullptr) {
            EXPECT_EQ("", firstLine(renderer->rootView->updateLayout()));
        }
        return renderer;
    }
    static Box box(CObject* top, const char* path)
    {
        return {
            dynamic_cast<CLevelMeter*>(top->findObjectByPath(CString((std::string(path) + ".level-meter").c_str()))),
            dynamic_cast<CRuler*>(top->findObjectByPath(CString((std::string(path) + ".ruler-scale").c_str())))};
    }
    // The numbers of the labels a ruler shows, lowest first.
    static std::vector<double> shownLabels(const CRuler& ruler)
    {
        std::vector<double> shown;
        for (size_t i = 0; i < ruler.labelViews.size(); ++i)
            if (ruler.labelViews[i] != nullptr && ruler.labelViews[i]->getAttrDouble(CString("opacity")) > 0.5)
                shown.push_back(std::stod(text(ruler.labelTitles[static_cast<int>(i)])));
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // Chooses each scale in turn and checks the range, both meters, both rulers and their labels.
    void chooseEachScale(const std::vector<Choice>& choices)
    {
        ASSERT_TRUE(host.openEditor()) << host.error();
        auto* range = find<CMinMax>("ui.meter-min-max-corr");
        auto* bridge = find<CParamBridge>("ui.corrscale-bridge");
        ASSERT_TRUE(range != nullptr && bridge != nullptr);
        settle(*range, {-1.0, 1.0});
        ASSERT_EQ(-1.0, range->min);
        ASSERT_EQ(1.0, range->max);
        CWindowRenderer* renderer = openWindow();
        ASSERT_NE(nullptr, renderer);
        const Box boxes[] = {box(editor().renderer()->rootView, ".c.meters.correlation-meter.meter-box.object0"),
                             box(renderer->rootView, ".c.meter-box.object0")};
        for (const Box& b : boxes)
            ASSERT_TRUE(b.meter != nullptr && b.ruler != nullptr);
        for (const Choice& choice : choices) {
            const Range want = choice.range;
            SCOPED_TRACE(choice.name);
            // What the "Scale" button's popup list hands its array: the chosen item's index, which
            // the array sets through the scale parameter's bridge.
            bridge->setValueFromText(0, 0, 0, CString::fromInt(choice.index));
            settle(*range, want);
            CString shown;
            bridge->getValueText(0, 0, 0, shown, 0);
            EXPECT_EQ(choice.name, text(shown));
            EXPECT_EQ(want.min, range->min);
            EXPECT_EQ(want.max, range->max);
            for (CView* top : {editor().renderer()->rootView, renderer->rootView})
                ASSERT_EQ("", firstLine(top->updateLayout()));
            for (const Box& b : boxes) {
                SCOPED_TRACE(text(b.meter->fullName));
                EXPECT_TRUE(b.meter->rangeValid);
                EXPECT_DOUBLE_EQ(want.min, b.meter->rangeMin);
                EXPECT_DOUBLE_EQ(want.max - want.min, b.meter->rangeSpan);
                EXPECT_DOUBLE_EQ(want.min, b.ruler->scale.min);
                EXPECT_DOUBLE_EQ(want.max, b.ruler->scale.max);
                const std::vector<double> labels = shownLabels(*b.ruler);
                ASSERT_GE(labels.size(), 2u);
                EXPECT_DOUBLE_EQ(want.min, labels.front());
                EXPECT_DOUBLE_EQ(want.max, labels.back());
            }
        }
        host.closeEditor();
    }
};

// The correlation meter window's value selectors, each driven through the window's pointer input: a
// click on a selector of two values switches it, on a longer one it opens the list of values, where a
// click chooses one; a wheel notch steps to the next value and one the other way back. Each time the
// audio side's parameter takes the value and the button shows its text.
TEST_F(CorrelationScaleTest, TheWindowsSelectorsChooseTheirValuesByClickAndWheel)
{
    struct Case {
        const char* slot;
        const char* param;
        int32_t values;
    };
    const Case cases[] = {{"primary", "corr-primary", 2},
                          {"secondary", "corr-secondary", 4},
                          {"bands", "corr-bands", 8},
                          {"scale", "corrscale", 4}};
    TestUiClock clock;
    ASSERT_TRUE(host.openEditor()) << host.error();
    host.idleEditor();
    auto* readOut = find<CView>(kReadOut);
    ASSERT_NE(nullptr, readOut);
    click(*editor().renderer(), *readOut);
    auto* window = find<CWindowRenderer>(text(readOut->popupWindowName).c_str());
    ASSERT_NE(nullptr, window);
    ASSERT_EQ("", firstLine(window->rootView->updateLayout()));
    const auto settleValues = [&] {
        for (int i = 0; i < 3; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        CAudioParam* param =
            instance(host).collector->getParam(CString((std::string("plugin.modMain.modLYR305.") + c.param).c_str()));
        ASSERT_TRUE(param != nullptr && param->info.isDefined);
        const auto audioValue = [&] {
            CCriticalSection::CScope scope(param->lock);
            return static_cast<int32_t>(std::lround(param->currentValue(0, 0)));
        };
        auto* button = dynamic_cast<CButton*>(window->rootView->findObjectByPath(
            CString((std::string(".c.controls.") + c.slot + ".param-value-selector.object0.button").c_str())));
        ASSERT_NE(nullptr, button);
        auto* list = dynamic_cast<CDynListObject*>(button->findObjectByPath(button->getAttr(CString("item-list"))));
        ASSERT_NE(nullptr, list);
        CStringArray items;
        list->getItems(0, items, false);
        ASSERT_EQ(c.values, items.count());
        const auto shows = [&](int32_t value) {
            EXPECT_EQ(value, audioValue());
            EXPECT_EQ(text(items[value]), text(button->getAttr(CString("title"))));
        };
        const int32_t first = audioValue();
        shows(first);

        // A click: the next value, directly or through the list.
        const int32_t next = (first + 1) % c.values;
        click(*window, *button);
        if (c.values > 2) {
            CWindowRenderer* listWindow = nullptr;
            CTextView* popup = nullptr;
            ASSERT_NO_FATAL_FAILURE(popupList(*button, listWindow, popup));
            EXPECT_EQ(first, popup->wrapper->selectedParagraph) << "the list marks the current value";
            const auto [x, y] = itemPoint(*popup, next);
            ASSERT_EQ("", firstLine(sendPointerInput(*listWindow, "mouse-move", x, y, {})));
            ASSERT_EQ("", firstLine(sendPointerInput(*listWindow, "mouse-button", x, y,
                                                     {{"button", 'L'}, {"is-button-down", 1}})));
            ASSERT_EQ("", firstLine(sendPointerInput(*listWindow, "mouse-button", x, y,
                                                     {{"button", 'L'}, {"is-button-down", 0}})));
            EXPECT_FALSE(listWindow->isWindowOpen) << "the choice closes the list";
        }
        settleValues();
        shows(next);

        // Wheel notches over the button: one back, then one on from the first value.
        const double x = button->totalRect.x + button->totalRect.width / 2;
        const double y = button->totalRect.y + button->totalRect.height / 2;
        for (const auto& [delta, value] :
             {std::pair{-120, first}, std::pair{-120, (first + c.values - 1) % c.values}, std::pair{120, first}}) {
            ASSERT_EQ("", firstLine(sendPointerInput(*window, "mouse-move", x, y, {{"delta", delta}})));
            settleValues();
            shows(value);
        }
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

TEST_F(CorrelationScaleTest, EachScaleSetsTheRangeOfBothMetersAndTheirRulers)
{
    CLogCapture log;
    chooseEachScale(
        {{"Pos", 1, {0.0, 1.0}}, {"Neg", 2, {-1.0, 0.0}}, {"Null", 3, {-0.5, 0.5}}, {"Full", 0, {-1.0, 1.0}}});
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

TEST_F(CorrelationScaleTest, AListStoredWithoutTheEndsLoadsAndKeepsTheFullRange)
{
    const char* oldForm = "bank\n"
                          "preset 4934a:Full\nentry mode audio.modMain.modLYR305.corrscale-params.mode 0\n"
                          "preset 4934a:Pos\nentry mode audio.modMain.modLYR305.corrscale-params.mode 1\n"
                          "preset 4934a:Neg\nentry mode audio.modMain.modLYR305.corrscale-params.mode 2\n"
                          "preset 4934a:Null\nentry mode audio.modMain.modLYR305.corrscale-params.mode 3\n";
    CAudioPresetBank bank;
    ASSERT_EQ(nullptr, CAudioPresetBankSource::parse(oldForm, bank));
    CMemoryWriteBuffer out;
    ASSERT_EQ(nullptr, out.writeInt32(1));
    ASSERT_EQ(nullptr, bank.save(out));
    CByteBuffer stored;
    out.takeBytes(stored, false);
    CByteBuffer before;
    CLocalData.readValue(CString("corrscale-presets"), before, kTagPresetList, false);
    ASSERT_FALSE(before.isEmpty());
    CLocalData.writeValue(CString("corrscale-presets"), stored, nullptr, kTagPresetList);
    // The instance reads the stored list as it starts.
    host.close();
    CLogCapture log;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    host.resume();
    chooseEachScale(
        {{"Pos", 1, {-1.0, 1.0}}, {"Neg", 2, {-1.0, 1.0}}, {"Null", 3, {-1.0, 1.0}}, {"Full", 0, {-1.0, 1.0}}});
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
    CLocalData.writeValue(CString("corrscale-presets"), before, nullptr, kTagPresetList);
}

// The scale's ends belong to the scale's own registry: a program chunk carries the chosen scale
// and not its ends, so chunks keep their form, and loading one chooses its scale again, ends and all.
TEST_F(CorrelationScaleTest, AChunkCarriesTheScaleAndLoadingItRestoresTheRange)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* range = find<CMinMax>("ui.meter-min-max-corr");
    auto* bridge = find<CParamBridge>("ui.corrscale-bridge");
    ASSERT_TRUE(range != nullptr && bridge != nullptr);
    settle(*range, {-1.0, 1.0});
    bridge->setValueFromText(0, 0, 0, CString("1"));
    settle(*range, {0.0, 1.0});
    ASSERT_EQ(0.0, range->min);

    std::vector<uint8_t> chunk;
    std::vector<std::string> names;
    ASSERT_NO_FATAL_FAILURE(readProgramChunk(host, chunk, names));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "audio.modMain.modLYR305.corrscale"));
    for (const std::string& name : names)
        EXPECT_EQ(std::string::npos, name.find("corrscale-params")) << name;

    bridge->setValueFromText(0, 0, 0, CString("0"));
    settle(*range, {-1.0, 1.0});
    ASSERT_EQ(-1.0, range->min);
    EXPECT_EQ(1, host.dispatch(effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data()));
    settle(*range, {0.0, 1.0});
    EXPECT_EQ(0.0, range->min);
    EXPECT_EQ(1.0, range->max);
    host.closeEditor();
}

} // namespace
} // namespace qor::test
