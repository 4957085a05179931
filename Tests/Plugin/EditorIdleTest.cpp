// The product's editor as a host opens it, left alone: once it has drawn itself and the meters have
// shown that no audio comes, no timer of the editor is armed but the visualisation exchange's,
// resting at its slow rate; each sleeps until something waits on it. A change from the host wakes
// the render timer, which draws the change and goes back to sleep; audio brings the visualisation
// exchange back to its rate and wakes the meters' expiry
// timers, which clear the meters after the audio stops and sleep again. The timers are watched
// through the platform layer's timer seam (every start and stop), and time runs on the test's own
// clock: the UI clock follows it, and each armed timer ticks whenever its period has passed on it.
#include "VstInstanceTestSupport.h"

#include "ArmedTimers.h"

#include "TestText.h"

#include "Core/CTimer.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::TestHost;

constexpr int32_t kIdleBlock = 512;
constexpr double kIdleRate = 44100.0; // the test host's rate
// The step of the test's clock: below every period of the editor's timers.
constexpr uint64_t kStepMs = 5;

class EditorIdleTest : public VstInstanceTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-editor-idle"); }
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        armedTimers() = ArmedTimers{};
        platform::setWindowTimerHook(recordTimer);
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
    }
    void TearDown() override
    {
        host.close();
        platform::setWindowTimerHook(nullptr);
    }

    CAudioWrapperVSTEditor& editor() { return *dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor()); }

    // The full names of the timers whose platform timer is armed (a timer's window holds the timer;
    // a destroyed window holds nothing and its timers went with it), but for the visualisation
    // exchange resting: it keeps asking, slowly, so that the meters follow audio that returns.
    static std::set<std::string> armedNames()
    {
        std::set<std::string> names;
        for (const auto& entry : armedTimers().armed) {
            auto* timer = static_cast<CTimer*>(platform::windowUserData(entry.first.first));
            if (timer == nullptr)
                continue;
            // The visualisation exchange rests at its slow rate while nothing it shows changes.
            auto* exchange = dynamic_cast<CVizExchange*>(timer->parent);
            if (exchange != nullptr && exchange->isResting())
                continue;
            names.insert(text8(timer->fullName));
        }
        return names;
    }

    // Runs the editor for that long on the test's clock, in steps of kStepMs: the UI clock moves
    // on, every armed timer whose period has passed ticks (its window gets the timer message, as
    // the system delivers it), the messages posted meanwhile are delivered and the host makes its
    // idle call; with audio, the effect processes the test tone in blocks that keep up with the
    // clock. Timer messages the system delivers on its own only add ticks at the same time.
    void runFor(uint64_t milliseconds, bool audio = false)
    {
        ArmedTimers& timers = armedTimers();
        const uint64_t end = timers.nowMs + milliseconds;
        while (timers.nowMs < end) {
            timers.nowMs += kStepMs;
            clock.at(timers.nowMs);
            while (audio && static_cast<double>(played) < kIdleRate * static_cast<double>(timers.nowMs) / 1000.0) {
                processTone();
                played += kIdleBlock;
            }
            std::vector<std::pair<platform::WindowHandle, uintptr_t>> due;
            for (const auto& [key, timer] : timers.armed) {
                if (timer.dueMs <= timers.nowMs)
                    due.push_back(key);
            }
            for (const auto& key : due) {
                // A tick before may have stopped or restarted this one.
                auto it = timers.armed.find(key);
                if (it == timers.armed.end() || it->second.dueMs > timers.nowMs)
                    continue;
                it->second.dueMs = timers.nowMs + it->second.elapseMs;
                platform::sendWindowMessage(key.first, platform::kMessageTimer, key.second, 0);
            }
            for (int i = 0; i < 4; ++i)
                platform::pumpThreadMessages();
            host.idleEditor();
        }
    }

    void processTone()
    {
        std::vector<float> in[4], out[4];
        float* inputs[4];
        float* outputs[4];
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kIdleBlock, 0.0f);
            out[c].assign(kIdleBlock, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        for (int32_t i = 0; i < kIdleBlock; ++i)
            in[0][i] = in[1][i] = (i / 50) % 2 == 0 ? 0.5f : -0.5f;
        host.process(inputs, outputs, kIdleBlock);
    }

    // Every tile of the main window, as the window is painted from them.
    std::vector<uint8_t> tiles()
    {
        std::vector<uint8_t> bytes;
        CSectorMap* map = editor().renderer()->sectorMap;
        for (int32_t i = 0; i < map->sectorCount(); ++i) {
            const CLinearBitmap& tile = map->sector(i)->tile;
            bytes.insert(bytes.end(), tile.pixels(), tile.pixels() + tile.stride() * CSectorMap::kSectorSize);
        }
        return bytes;
    }

    TestUiClock clock;
    TestHost host;
    int64_t played = 0; // samples of the test tone processed
};

constexpr const char* kVizTimer = "ui.viz-exchange.timer";
constexpr const char* kRenderTimer = "ui.main-window.window-renderer.render-timer";

TEST_F(EditorIdleTest, AnEditorLeftAloneRunsNoTimer)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    runFor(800);
    EXPECT_EQ(std::set<std::string>(), armedNames());
    const int starts = armedTimers().starts;
    runFor(300);
    EXPECT_EQ(starts, armedTimers().starts) << "nothing changed, nothing started";
    host.closeEditor();
    EXPECT_TRUE(armedNames().empty());
}

TEST_F(EditorIdleTest, AHostChangeWakesTheRenderTimerWhichDrawsItAndSleepsAgain)
{
    const int32_t delayR = host.findParameter("DelayR");
    ASSERT_GE(delayR, 0);
    ASSERT_TRUE(host.openEditor()) << host.error();
    runFor(800);
    ASSERT_EQ(std::set<std::string>(), armedNames());
    const std::vector<uint8_t> before = tiles();
    const int32_t passes = editor().renderer()->renderPassCount;

    ASSERT_TRUE(host.setParameterText(delayR, "7.5"));
    platform::pumpThreadMessages();
    EXPECT_EQ(1u, armedNames().count(kRenderTimer)) << "the change woke the render timer";
    runFor(400);
    EXPECT_GT(editor().renderer()->renderPassCount, passes);
    EXPECT_NE(before, tiles()) << "the knob and its read-out show the new delay";
    EXPECT_EQ(std::set<std::string>(), armedNames()) << "drawn, the render timer sleeps again";
    host.closeEditor();
}

TEST_F(EditorIdleTest, AudioWakesTheMetersExpiryWhichClearsThemOnceTheAudioStops)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    auto* listener = dynamic_cast<CLevelMeterListener*>(editor().editorRoot()->findObjectByPath(
        CString("ui.main-window.c.output.levels.output-level.level-meter-base.listener")));
    ASSERT_NE(nullptr, listener);
    runFor(800);
    ASSERT_EQ(std::set<std::string>(), armedNames());

    runFor(400, true);
    EXPECT_TRUE(listener->isChannelCurrent(0)) << "the output level arrived";
    EXPECT_EQ(1u, armedNames().count(kVizTimer)) << "the exchange asks at its own rate again";
    EXPECT_EQ(1u, armedNames().count(text8(listener->updateTimer->fullName))) << "the expiry timer runs";

    // Without audio the level expires after the listener's inactive timeout, and the timers sleep.
    runFor(900);
    EXPECT_FALSE(listener->isChannelCurrent(0));
    EXPECT_EQ(std::set<std::string>(), armedNames());
    host.closeEditor();
}

// What the window was asked to repaint while the meters moved: for each call, the render pass it
// came from and whether every tile whose pixels changed since the call before lies in its
// rectangles.
struct RepaintRecord {
    CWindowRenderer* renderer = nullptr;
    std::vector<std::vector<uint8_t>> shown; // each tile's pixels as of the last call
    std::vector<int32_t> passes;
    std::vector<int32_t> missedTiles; // changed tiles outside the call's rectangles
    std::vector<platform::PixelRect> offGrid;
};

RepaintRecord& repaints()
{
    static RepaintRecord record;
    return record;
}

std::vector<std::vector<uint8_t>> tilePixels(CSectorMap* map)
{
    std::vector<std::vector<uint8_t>> all;
    for (int32_t i = 0; i < map->sectorCount(); ++i) {
        const CLinearBitmap& tile = map->sector(i)->tile;
        all.emplace_back(tile.pixels(), tile.pixels() + tile.stride() * CSectorMap::kSectorSize);
    }
    return all;
}

void recordRepaint(platform::WindowHandle window, const platform::PixelRect* rects, int count)
{
    RepaintRecord& record = repaints();
    if (record.renderer == nullptr || window != record.renderer->windowHandle)
        return;
    CSectorMap* map = record.renderer->sectorMap;
    const int32_t size = CSectorMap::kSectorSize;
    record.passes.push_back(record.renderer->renderPassCount);
    for (int i = 0; i < count; ++i) {
        const platform::PixelRect& r = rects[i];
        if (r.left % size != 0 || r.top % size != 0 || r.right % size != 0 || r.bottom % size != 0)
            record.offGrid.push_back(r);
    }
    std::vector<std::vector<uint8_t>> now = tilePixels(map);
    for (int32_t t = 0; t < map->sectorCount() && t < static_cast<int32_t>(record.shown.size()); ++t) {
        if (now[t] == record.shown[t])
            continue;
        const int32_t x = size * (t % map->columns()), y = size * (t / map->columns());
        bool covered = false;
        for (int i = 0; i < count; ++i)
            covered = covered || (x >= rects[i].left && x < rects[i].right && y >= rects[i].top && y < rects[i].bottom);
        if (!covered)
            record.missedTiles.push_back(t);
    }
    record.shown = std::move(now);
}

// While audio moves the meters, each render pass that drew them asks the window once to repaint,
// and what it asks for covers every tile whose pixels changed: nothing moving stays stale on screen.
TEST_F(EditorIdleTest, MovingMetersAskTheWindowOnceAPassForEveryChangedTile)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    runFor(800);
    repaints() = RepaintRecord{};
    repaints().renderer = editor().renderer();
    repaints().shown = tilePixels(editor().renderer()->sectorMap);
    const std::vector<uint8_t> before = tiles();
    platform::setInvalidateHook(recordRepaint);
    runFor(400, true);
    platform::setInvalidateHook(nullptr);
    const RepaintRecord& record = repaints();
    EXPECT_NE(before, tiles()) << "the meters moved";
    ASSERT_FALSE(record.passes.empty());
    EXPECT_EQ(std::set<int32_t>(record.passes.begin(), record.passes.end()).size(), record.passes.size())
        << "one call a pass";
    EXPECT_TRUE(record.missedTiles.empty()) << "changed tiles left out, the first: " << record.missedTiles.front();
    EXPECT_TRUE(record.offGrid.empty()) << "rectangles of whole tiles";
    repaints() = RepaintRecord{};
    host.closeEditor();
}

} // namespace
} // namespace qor::test
