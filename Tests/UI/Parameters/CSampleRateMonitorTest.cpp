// The sample-rate monitor: the rates it takes from the interface client, the "update" it raises
// only on a change, and the effective rate from its quality parameters.
#include "ParamsTestSupport.h"

#include "UI/Parameters/CSampleRateMonitor.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Drives a sample-rate monitor inside a recording editor and checks the two rates it publishes.
// The fixture defines both quality parameters before start(), opens the editor, bridges the
// parameters and sets the probe on the monitor's path while no monitor exists yet. The tests then
// make the monitor themselves and compare its rates with the one the client had at set-up, either
// after changing the client's rate or with the quality parameters automated.
const char kQuality[] = "plugin.modMain.quality";
const char kHostQuality[] = "plugin.modMain.host-quality";

class SampleRateMonitorTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // The range takes in every value the tests automate, from -4 to 1.0e6, so the limits that
        // show in the results are the monitor's own.
        quality = defineParam(kQuality, {0.0}, false, "cvt-real", -1.0e6, 1.0e6);
        hostQuality = defineParam(kHostQuality, {0.0}, false, "cvt-real", -1.0e6, 1.0e6);
        start();
        editor = &openRecordingEditor();
        bridge(*editor, "quality-bridge", kQuality);
        bridge(*editor, "host-quality-bridge", kHostQuality);
        // Following the path before a monitor stands there lets the probe record the update raised
        // while the monitor is being made.
        editor->probe->follow("ui.monitor", {"update"});
        rate = editor->client->sampleRate;
    }
    CSampleRateMonitor* monitor()
    {
        return make<CSampleRateMonitor>(editor->ui, "ui:sample-rate-monitor", "monitor",
                                        {{"interface-client", "ui.interface-client"}});
    }
    std::vector<std::string> updates()
    {
        // Clearing the probe after copying makes each call return only the updates since the
        // previous one.
        std::vector<std::string> seen;
        for (const std::string& event : editor->probe->seen) {
            if (event == "update")
                seen.push_back(event);
        }
        editor->probe->seen.clear();
        return seen;
    }
    // Sets the client's rate as a reply from the audio side does.
    void clientRate(double value)
    {
        // The field is written before the notification, because the monitor takes its new rate
        // from the client when this event reaches it.
        editor->client->sampleRate = value;
        ASSERT_EQ(nullptr, editor->client->notify(CString("update-sample-rate"), false));
    }

    CAudioParam* quality = nullptr;
    CAudioParam* hostQuality = nullptr;
    Editor* editor = nullptr;
    double rate = 0.0;
};

TEST_F(SampleRateMonitorTest, FollowsTheClientAndRaisesUpdateOnlyOnAChange)
{
    editor->probe->seen.clear();
    CSampleRateMonitor* m = monitor();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(m->sampleRate, rate);
    EXPECT_EQ(m->effectiveRate, rate);
    EXPECT_EQ(updates().size(), 1u);
    struct Step {
        double rate;
        size_t updates;
    };
    // The steps build on each other: repeating a rate raises nothing, a different one raises a
    // single update. The starting rate must therefore differ from 96000.
    for (const Step& s : {Step{rate, 0}, Step{96000.0, 1}, Step{96000.0, 0}, Step{rate, 1}}) {
        clientRate(s.rate);
        EXPECT_EQ(m->sampleRate, s.rate);
        EXPECT_EQ(m->effectiveRate, s.rate);
        EXPECT_EQ(updates().size(), s.updates) << s.rate;
    }
}

TEST_F(SampleRateMonitorTest, QualityParametersScaleTheEffectiveRate)
{
    CSampleRateMonitor* m = monitor();
    ASSERT_NE(nullptr, m);
    ASSERT_NE(nullptr, uiParam(m, "quality-param", {{"bridge", "ui.quality-bridge"}}));
    CUIParam* host = uiParam(m, "host-quality-param", {{"bridge", "ui.host-quality-bridge"}});
    ASSERT_NE(nullptr, host);
    struct Case {
        double quality;
        double host;
        double factor;
    };
    // Values are rounded first. A quality n of 1 or more decides alone and gives 2^(n-1): 3 gives
    // 4, and 1.5 counts as 2 and gives 2. Quality 0 passes the choice to the host's value h, which
    // gives 2^h: 2 gives 4. Negative values give 1, and the factor stops at 65536.
    const Case cases[] = {
        {0, 2, 4},    {1, 2, 1},  {3, 2, 4},   {2, 0, 2},        {0, -3, 1},        {1.5, 0, 2},
        {2.49, 0, 2}, {-4, 0, 1}, {0, 0.5, 2}, {0, 1000, 65536}, {1.0e6, 0, 65536}, {0, 0, 1},
    };
    for (const Case& k : cases) {
        automate(quality, 0, {k.quality});
        automate(hostQuality, 0, {k.host});
        EXPECT_EQ(m->sampleRate, rate) << k.quality << " " << k.host;
        EXPECT_EQ(m->effectiveRate, rate * k.factor) << k.quality << " " << k.host;
    }
    // An inactive host quality parameter (negative element offset) leaves the rate itself.
    automate(quality, 0, {3.0});
    EXPECT_EQ(m->effectiveRate, rate * 4);
    ASSERT_EQ(nullptr, host->setAttributeText(CString("element"), CString("-1"), true));
    EXPECT_EQ(m->effectiveRate, rate);
}

TEST_F(SampleRateMonitorTest, OneQualityParameterAloneLeavesTheRate)
{
    // Together these values would scale the rate by 4, so an unchanged rate shows that one
    // parameter alone has no effect.
    automate(quality, 0, {3.0});
    automate(hostQuality, 0, {2.0});
    struct Case {
        const char* name;
        const char* bridge;
    };
    for (const Case& k :
         {Case{"quality-param", "ui.quality-bridge"}, Case{"host-quality-param", "ui.host-quality-bridge"},
          Case{"other-param", "ui.quality-bridge"}}) {
        CSampleRateMonitor* m = monitor();
        ASSERT_NE(nullptr, m);
        ASSERT_NE(nullptr, uiParam(m, k.name, {{"bridge", k.bridge}}));
        EXPECT_EQ(m->effectiveRate, rate) << k.name;
        EXPECT_EQ(m->qualityParam != nullptr, std::string(k.name) == "quality-param") << k.name;
        EXPECT_EQ(m->hostQualityParam != nullptr, std::string(k.name) == "host-quality-param") << k.name;
        // The next pass makes another monitor under the same name and path.
        CObject::destroyTree(m);
    }
}

} // namespace
} // namespace qor::test
