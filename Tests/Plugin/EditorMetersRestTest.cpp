// The product's meters while the host's idle calls pause and while silence plays: the effect made
// through its entry point, the editor opened by the host (effEditOpen), audio through the process
// call in host blocks of 512 frames at 44.1 kHz, and the editor's timers ticked by the test on a
// clock of its own, which is also the UI clock: each armed timer ticks whenever its period has
// passed since it was started or last ticked, as the system ticks it, and the posted messages are
// dispatched after each tick, as a host's message loop does.
//
// A host pauses its idle calls while a menu or a modal dialog is open or the editor's window is
// hidden, and goes on playing: the level read-outs follow the audio within about 100 ms of its
// return all the same. With silence playing and what the meters show settled, records redraw
// nothing and no timer is armed faster than the exchange's rest interval.
#include "VstInstanceTestSupport.h"

#include "ArmedTimers.h"

#include "TestText.h"

#include "Core/CTimer.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using testhost::TestHost;

constexpr int32_t kRestBlock = 512;
constexpr double kRestRate = 44100.0;
// A host's idle calls come about 30 times a second.
constexpr uint64_t kIdlePeriodMs = 33;

constexpr const char* kLevelsPath = "ui.main-window.c.output.levels";

// What plays through the effect in a span of the test.
enum class Audio { none, silence, tone };

class EditorMetersRestTest : public VstInstanceTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-editor-meters-rest"); }
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        armedTimers() = ArmedTimers{};
        platform::setWindowTimerHook(recordTimer);
        openWithEditor();
    }
    // The effect opened from its entry point and resumed, its editor open, and the editor's
    // visualisation exchange.
    void openWithEditor()
    {
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
        ASSERT_NE(nullptr, editor);
        exchange = dynamic_cast<CVizExchange*>(editor->editorRoot()->findObjectByPath(CString("ui.viz-exchange")));
        ASSERT_NE(nullptr, exchange);
    }
    void TearDown() override
    {
        host.closeEditor();
        host.close();
        platform::setWindowTimerHook(nullptr);
        platform::setInvalidateHook(nullptr);
    }

    // The test's clock runs on by milliseconds: every armed timer that comes due ticks (earliest
    // first), the host processes a block whenever the audio's time has come, and with idle the
    // host sends its idle call every kIdlePeriodMs. after runs after every step (a tick, a block,
    // an idle call).
    template <class After>
    void run(uint64_t milliseconds, Audio audio, bool idle, After after)
    {
        ArmedTimers& timers = armedTimers();
        const uint64_t end = timers.nowMs + milliseconds;
        while (timers.nowMs < end) {
            const uint64_t next = timers.nowMs + 1;
            for (int guard = 0; guard < 64; ++guard) {
                auto due = timers.armed.end();
                for (auto it = timers.armed.begin(); it != timers.armed.end(); ++it)
                    if (it->second.dueMs <= next && (due == timers.armed.end() || it->second.dueMs < due->second.dueMs))
                        due = it;
                if (due == timers.armed.end())
                    break;
                const auto key = due->first;
                due->second.dueMs += due->second.elapseMs;
                clock.at(timers.nowMs);
                CTimer::timerWindowProc(key.first, platform::kMessageTimer, key.second, 0);
                platform::pumpThreadMessages();
                after();
            }
            timers.nowMs = next;
            clock.at(next);
            if (audio != Audio::none && static_cast<double>(next) >= 1000.0 * framesPlayed / kRestRate) {
                processBlock(audio);
                platform::pumpThreadMessages();
                after();
            }
            if (idle && next >= nextIdleMs) {
                host.idleEditor();
                nextIdleMs = next + kIdlePeriodMs;
                after();
            }
        }
    }
    void run(uint64_t milliseconds, Audio audio, bool idle)
    {
        run(milliseconds, audio, idle, [] {});
    }

    void processBlock(Audio audio)
    {
        std::vector<float> in[4], out[4];
        float* inputs[4];
        float* outputs[4];
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kRestBlock, 0.0f);
            out[c].assign(kRestBlock, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        if (audio == Audio::tone) {
            // 441 Hz, the right channel at half the left's amplitude.
            for (int32_t i = 0; i < kRestBlock; ++i) {
                const double x =
                    0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(framesPlayed + i) / kRestRate);
                in[0][i] = static_cast<float>(x);
                in[1][i] = static_cast<float>(0.5 * x);
            }
        }
        host.process(inputs, outputs, kRestBlock);
        framesPlayed += kRestBlock;
    }

    // The texts of the output level read-outs (left, right) and of the level difference.
    std::string readOuts()
    {
        std::string texts;
        for (const char* path : {".output-level.control-array.object0.text", ".output-level.control-array.object1.text",
                                 ".difference.value"}) {
            CObject* view = editor->editorRoot()->findObjectByPath(CString((std::string(kLevelsPath) + path).c_str()));
            texts += view != nullptr ? text8(view->getAttr(CString("title"))) : std::string("(none)");
            texts += " | ";
        }
        return texts;
    }

    // The periods of the armed timers below the exchange's rest interval, by full name.
    static std::vector<std::string> fastTimers()
    {
        std::vector<std::string> fast;
        const auto rest = static_cast<uint32_t>(std::lround(1000.0 * CVizExchange::kRestInterval));
        for (const auto& [key, armed] : armedTimers().armed) {
            if (armed.elapseMs >= rest)
                continue;
            auto* timer = static_cast<CTimer*>(platform::windowUserData(key.first));
            fast.push_back((timer != nullptr ? text8(timer->fullName) : std::string("?")) + " " +
                           std::to_string(armed.elapseMs) + " ms");
        }
        return fast;
    }

    // The full names of the timers armed now.
    static std::set<std::string> armedNames()
    {
        std::set<std::string> names;
        for (const auto& [key, armed] : armedTimers().armed)
            if (auto* timer = static_cast<CTimer*>(platform::windowUserData(key.first)))
                names.insert(text8(timer->fullName));
        return names;
    }

    TestUiClock clock;
    TestHost host;
    CAudioWrapperVSTEditor* editor = nullptr;
    CVizExchange* exchange = nullptr;
    int64_t framesPlayed = 0;
    uint64_t nextIdleMs = 0;
};

// The host makes idle calls for 0.8 s (nothing processed, or silence), then stops making them while
// the tone plays: the read-outs change within 100 ms of the tone's first block, wherever that falls
// among the exchange's ticks.
TEST_F(EditorMetersRestTest, TheReadOutsFollowTheAudioAfterTheHostsIdleCallsStop)
{
    struct Row {
        Audio before;
        uint64_t offsetMs; // more time before the tone starts, with neither idle calls nor audio
    };
    std::vector<Row> rows;
    for (Audio before : {Audio::none, Audio::silence})
        for (uint64_t offset : {0, 10, 20, 30, 40, 50})
            rows.push_back(Row{before, offset});
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.before == Audio::none ? "nothing processed" : "silence") + " before, " +
                     std::to_string(row.offsetMs) + " ms more");
        if (!first) {
            host.closeEditor();
            host.close();
            ASSERT_NO_FATAL_FAILURE(openWithEditor());
        }
        first = false;
        run(800, row.before, true);
        run(row.offsetMs, row.before, false);
        const std::string before = readOuts();
        framesPlayed = std::max<int64_t>(framesPlayed, std::llround(armedTimers().nowMs * kRestRate / 1000.0));
        const uint64_t start = armedTimers().nowMs;
        uint64_t changedAt = 0;
        run(300, Audio::tone, false, [&] {
            if (changedAt == 0 && readOuts() != before)
                changedAt = armedTimers().nowMs;
        });
        EXPECT_NE(0u, changedAt) << "the read-outs still show " << before;
        if (changedAt != 0) {
            EXPECT_LE(changedAt - start, 100u) << before << " became " << readOuts();
        }
    }
}

// Silence plays (a host's transport stopped) until what the meters show has settled: the read-outs
// at their floor, the correlation at rest (the correlation of silence wanders around 0 by about
// 1e-10). From then on the records change nothing shown: no render pass runs, the window is asked
// to repaint nothing and no timer is armed faster than the exchange's rest interval, whether or
// not the host makes idle calls; only the exchange's timer is armed, and it ages the meters too.
int g_repaintCalls = 0;

void countRepaint(platform::WindowHandle, const platform::PixelRect*, int)
{
    ++g_repaintCalls;
}

TEST_F(EditorMetersRestTest, SettledSilenceDrawsNothingAndArmsNoFastTimer)
{
    struct Row {
        const char* what;
        bool idle;
    };
    const Row rows[] = {
        {"idle calls", true},
        {"no idle calls", false},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!first) {
            host.closeEditor();
            host.close();
            ASSERT_NO_FATAL_FAILURE(openWithEditor());
        }
        first = false;
        // The read-outs fall to their floor and stay there for a second.
        std::string floor;
        for (int second = 0; second < 30 && readOuts() != floor; ++second) {
            floor = readOuts();
            run(1000, Audio::silence, row.idle);
        }
        ASSERT_EQ(floor, readOuts()) << "the read-outs settle";
        ASSERT_EQ(std::string::npos, floor.find("(none)")) << floor;
        EXPECT_TRUE(exchange->isResting());

        CWindowRenderer* renderer = editor->renderer();
        const int32_t passes = renderer->renderPassCount;
        g_repaintCalls = 0;
        platform::setInvalidateHook(countRepaint);
        std::vector<std::string> fast;
        run(1500, Audio::silence, row.idle, [&] {
            if (fast.empty())
                fast = fastTimers();
        });
        platform::setInvalidateHook(nullptr);
        EXPECT_EQ(passes, renderer->renderPassCount) << "no render pass";
        EXPECT_EQ(0, g_repaintCalls) << "no repaint asked";
        EXPECT_EQ(std::vector<std::string>(), fast);
        EXPECT_EQ(floor, readOuts());
        // The resting exchange's tick ages the meters: their own expiry timers sleep, and when the
        // host stops processing the level read-outs go after the meters' inactive timeout.
        EXPECT_EQ(std::set<std::string>({"ui.viz-exchange.timer"}), armedNames());
        run(400, Audio::none, row.idle);
        EXPECT_EQ(0u, readOuts().find("(none) | (none) | ")) << readOuts();
    }
}

} // namespace
} // namespace qor::test
