// The drawn level meter: its range from the min-max object (an empty one draws nothing, zero is not
// clamped), the lamp direction, pointer events handed to the target knob only while thresholds
// are shown, missing objects skipped, and the density display and lamp runs driven by replies that
// reach the meter through its listener.
#include "MetersTestSupport.h"

#include "UI/Meters/CLevelMeter.h"
#include "UI/Meters/CRuler.h"
#include "UI/Parameters/CMinMax.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor::test {
namespace {

// A view that records the pointer events it receives: "name" or "name marked" when the record holds
// "is-from-level-meter" 1.
class RecordingKnob : public CView {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new RecordingKnob();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CErrorTrace* onMouseEnter() override { return note("mouse-enter", nullptr); }
    CErrorTrace* onMouseExit() override { return note("mouse-exit", nullptr); }
    CErrorTrace* onMouseCancel() override { return note("mouse-cancel", nullptr); }
    CErrorTrace* onMouseCancelR() override { return note("mouse-cancel-r", nullptr); }
    CErrorTrace* onMouseTopExit() override { return note("mouse-top-exit", nullptr); }
    CErrorTrace* onMouseMove(CAttrMap& args) override { return note("mouse-move", &args); }
    CErrorTrace* onMousePress(CAttrMap& args) override { return note("mouse-press", &args); }
    CErrorTrace* onMousePressR(CAttrMap& args) override { return note("mouse-press-r", &args); }
    CErrorTrace* onMouseRelease(CAttrMap& args) override { return note("mouse-release", &args); }
    CErrorTrace* onMouseReleaseR(CAttrMap& args) override { return note("mouse-release-r", &args); }
    CErrorTrace* onMouseWheel(CAttrMap& args) override { return note("mouse-wheel", &args); }
    CErrorTrace* onMouseXbuttonPress(CAttrMap& args) override { return note("mouse-xbutton-press", &args); }
    CErrorTrace* onMouseXbuttonRelease(CAttrMap& args) override { return note("mouse-xbutton-release", &args); }
    std::vector<std::string> heard;

private:
    CErrorTrace* note(const char* event, CAttrMap* args)
    {
        std::string line = event;
        const CAttrValue* mark = args != nullptr ? args->findValue(CString("is-from-level-meter")) : nullptr;
        if (mark != nullptr && mark->type() == CAttrValue::typeInt && mark->getInt(0) == 1)
            line += " marked";
        heard.push_back(line);
        return nullptr;
    }
};

class LevelMeterTest : public MetersTest {
protected:
    void SetUp() override
    {
        MetersTest::SetUp();
        editor = &openMeterEditor();
        CLevelMeter::registerHandlers(&meterClass);
    }
    // A range object "range" beside the meter.
    CMinMax* range(const char* min, const char* max)
    {
        return make<CMinMax>(editor->ui, "ui:min-max", "range", {{"min", min}, {"max", max}});
    }
    // A meter made as the description loader makes it, standing alone as a root view, with one
    // listener child ("m") made before its initChilds. The failure message, or "".
    std::string makeMeter(Attrs attrs)
    {
        attrs.push_back({"is-root-view", "true"});
        attrs.push_back({"combo-mode", "sum"});
        meter = static_cast<CLevelMeter*>(CLevelMeter::create(&meterClass));
        EXPECT_EQ(nullptr, editor->ui->linkChild(meter, CString("ui:level-meter"), CString("meter"), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, meter->setAttributeText(CString(key), CString(value), false));
        std::string failure = takeMessage(meter->init());
        if (failure.empty())
            failure = takeMessage(meter->postInit());
        if (failure.empty())
            listener(meter, {{"viz-name", "m"}});
        if (failure.empty())
            failure = takeMessage(meter->initChilds());
        return failure;
    }
    // A vertical multi-band meter of raw values over 0..100, 20 x 100 pixels with lamps of 10, whose
    // "ruler-scale" ruler lays the range out on the 100 pixels: a value of 27 sits at lamp
    // coordinate 27 / 10 - 0.4 = 2.3.
    void makeDrawnMeter(bool densityMode)
    {
        range("0", "100");
        CRuler* ruler = make<CRuler>(editor->ui, "ui:ruler", "scale-ruler", {{"is-root-view", "true"}});
        ASSERT_NE(nullptr, ruler);
        ruler->scale.min = 0.0;
        ruler->scale.max = 100.0;
        ruler->scale.start = 0.0;
        ruler->scale.end = 100.0;
        ASSERT_EQ("", makeMeter({{"min-max", "^range"},
                                 {"ruler-scale", "^scale-ruler"},
                                 {"is-vertical", "true"},
                                 {"is-multiband-display", "true"},
                                 {"is-raw-data", "true"},
                                 {"is-density-mode", densityMode ? "true" : "false"},
                                 {"lamp-size", "10"}}));
        meter->listeners[0]->setBandCount(2, true);
        meter->totalRect = CRealRect{0.0, 0.0, 20.0, 100.0};
        ASSERT_EQ("", takeMessage(meter->rebuildLamps()));
        ASSERT_EQ(10, meter->lampCount);
        ASSERT_EQ(10, meter->lampHeight);
    }
    // Band 0 at level, at time t, through the exchange.
    void reply(double t, double level)
    {
        ASSERT_EQ("", feed(vizReply(t, {{"m", {MeterRecord{.band = 0, .time = t, .level = level, .peak = level}}}})));
    }
    // The draw records of one column as (first pixel row, last pixel row + 1, opacity).
    struct Run {
        double top, bottom, opacity;
    };
    std::vector<Run> runsOfColumn(int32_t column)
    {
        std::vector<Run> out;
        for (const auto& record : meter->drawList) {
            if (!record.ownItem || record.layer == nullptr || std::lround(record.x / 10.0) != column)
                continue;
            out.push_back({record.rect.y, record.rect.y + record.rect.height, record.opacity});
        }
        return out;
    }

    Editor* editor = nullptr;
    CObjectClass meterClass;
    CLevelMeter* meter = nullptr;
};

void expectRuns(const std::vector<std::vector<double>>& want, const std::vector<std::vector<double>>& got,
                const char* what)
{
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(want[i][k], got[i][k], 1e-9) << what << " run " << i << " field " << k;
}

TEST_F(LevelMeterTest, TheRangeComesFromTheMinMaxObjectAndZeroIsNotClamped)
{
    struct Case {
        const char *min, *max;
        bool inverted;
        bool valid;
        double span, zero;
    };
    const Case cases[] = {
        {"-1", "1", false, true, 2.0, 0.5},
        {"0", "1", false, true, 1.0, 0.0},
        {"1", "2", false, true, 1.0, -1.0},
        {"-1", "1", true, true, 2.0, 0.5},
        {"0", "1", true, true, 1.0, 1.0},
        {"1", "2", true, true, 1.0, 2.0},
        {"0.5", "0.5", false, false, -1.0, -0.0001},
    };
    for (const Case& c : cases) {
        CMinMax* minMax = range(c.min, c.max);
        ASSERT_EQ("", makeMeter({{"min-max", "^range"}, {"is-inverted", c.inverted ? "true" : "false"}}));
        const std::string what = std::string(c.min) + ".." + c.max + (c.inverted ? " inverted" : "");
        EXPECT_EQ(c.valid, meter->rangeValid) << what;
        EXPECT_DOUBLE_EQ(c.span, meter->rangeSpan) << what;
        EXPECT_DOUBLE_EQ(c.zero, meter->zeroPosition) << what;
        EXPECT_DOUBLE_EQ(std::atof(c.min), meter->rangeMin) << what;
        if (!c.valid) {
            EXPECT_FALSE(meter->prepareToPaint()) << what;
        }
        // The object's change of range reaches the meter through its event.
        minMax->min = -3.0;
        minMax->max = 1.0;
        ASSERT_EQ(nullptr, meter->runEvent(CString("min-max-update")));
        EXPECT_TRUE(meter->rangeValid) << what;
        EXPECT_DOUBLE_EQ(c.inverted ? 0.25 : 0.75, meter->zeroPosition) << what;
        // Closer than 2^-52 is empty.
        minMax->max = -3.0 + 1e-17;
        ASSERT_EQ(nullptr, meter->runEvent(CString("min-max-update")));
        EXPECT_FALSE(meter->rangeValid) << what;
        EXPECT_DOUBLE_EQ(-0.0001, meter->zeroPosition) << what;
        EXPECT_FALSE(meter->prepareToPaint()) << what;
        CObject::destroyTree(meter);
        CObject::destroyTree(minMax);
    }
}

TEST_F(LevelMeterTest, LampsRunAgainstTheAxisOnlyForVerticalInvertedOrHorizontalPlainMeters)
{
    struct Case {
        const char *vertical, *inverted;
        bool reversed;
    };
    for (const Case& c : {Case{"true", "false", false}, Case{"true", "true", true}, Case{"false", "false", true},
                          Case{"false", "true", false}}) {
        ASSERT_EQ("", makeMeter({{"is-vertical", c.vertical}, {"is-inverted", c.inverted}}));
        EXPECT_EQ(c.reversed, meter->reversed) << c.vertical << " " << c.inverted;
        CObject::destroyTree(meter);
    }
}

TEST_F(LevelMeterTest, MissingObjectsAreSkipped)
{
    // No min-max object, no rulers: nothing is drawn and nothing fails.
    ASSERT_EQ("", makeMeter({{"min-max", "^nowhere"},
                             {"ruler-scale", "^nowhere"},
                             {"ruler-corr-freqs", "^nowhere"},
                             {"lamp-size", "4"},
                             {"is-vertical", "true"},
                             {"is-update-ruler-scale", "true"}}));
    meter->totalRect = CRealRect{0.0, 0.0, 20.0, 100.0};
    meter->listeners[0]->setChannelCount(2, 1);
    EXPECT_EQ("", takeMessage(meter->rebuildLamps()));
    EXPECT_EQ("", takeMessage(meter->runEvent(CString("min-max-update"))));
    EXPECT_FALSE(meter->prepareToPaint());
    meter->buildDrawList();
    // Without the scale ruler a bar has no lamps to light: every column is dim.
    for (const auto& record : meter->drawList)
        EXPECT_NEAR(0.1, record.opacity, 1e-12);
    // A level far outside the range (or not a number) stays a lamp index.
    meter->addPeakMarker(0, 1e300);
    meter->addPeakMarker(0, std::nan(""));
}

TEST_F(LevelMeterTest, PointerEventsReachTheTargetKnobOnlyWithThresholds)
{
    CObject* holder = make<CObject>(editor->ui, "core:object", "knob", {});
    auto* knob = make<RecordingKnob>(holder, "test:knob", "knob-base", {{"is-root-view", "true"}});
    ASSERT_NE(nullptr, knob);
    struct Case {
        const char* targetKnob;
        bool thresholds;
        bool forwarded;
    };
    for (const Case& c : {Case{"^knob", true, true}, Case{"^knob", false, false}, Case{"", true, false},
                          Case{"^nothing-here", true, false}, Case{"^knob.knob-base", true, false}}) {
        ASSERT_EQ("", makeMeter({{"target-knob", c.targetKnob}}));
        if (c.thresholds)
            meter->thresholds.findOrInsert(0)->value = 0.5;
        knob->heard.clear();
        for (const char* event : {"mouse-enter", "mouse-move", "mouse-press", "mouse-press-r", "mouse-release",
                                  "mouse-release-r", "mouse-wheel", "mouse-xbutton-release", "mouse-exit",
                                  "mouse-cancel", "mouse-cancel-r", "mouse-top-exit", "mouse-xbutton-press"}) {
            CAttrMap args;
            args[CString("x")].setInt(3);
            EXPECT_EQ("", takeMessage(meter->runEvent(CString(event), args))) << event;
        }
        // The cancels go with the releases: a drag begun on the meter ends on either.
        const std::vector<std::string> want = {
            "mouse-enter",   "mouse-move",      "mouse-press marked", "mouse-press-r marked",
            "mouse-release", "mouse-release-r", "mouse-wheel",        "mouse-xbutton-release",
            "mouse-exit",    "mouse-cancel",    "mouse-cancel-r"};
        EXPECT_EQ(c.forwarded ? want : std::vector<std::string>{}, knob->heard) << c.targetKnob << c.thresholds;
        CObject::destroyTree(meter);
    }
    // A mark that was already in the record (as a text) becomes the integer 1.
    ASSERT_EQ("", makeMeter({{"target-knob", "^knob"}}));
    meter->thresholds.findOrInsert(0)->value = 0.5;
    knob->heard.clear();
    CAttrMap args;
    args[CString("is-from-level-meter")].setFromText("no");
    EXPECT_EQ("", takeMessage(meter->runEvent(CString("mouse-press"), args)));
    EXPECT_EQ(std::vector<std::string>{"mouse-press marked"}, knob->heard);
}

TEST_F(LevelMeterTest, RepliesFillTheDensityHistogramsThatTheColumnsShow)
{
    makeDrawnMeter(true);
    // The first two updates record times only; the third weighs 10 x 0.5 at lamp coordinate 2.3.
    reply(1.0, 27.0);
    reply(1.5, 27.0);
    reply(2.0, 27.0);
    ASSERT_EQ(1u, meter->density.histograms.size());
    const std::vector<double> want = {0, 0, 3.5, 1.5, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(want.size(), meter->density.histograms[0].size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(want[i], meter->density.histograms[0][i], 1e-9) << "lamp " << i;
    ASSERT_TRUE(meter->prepareToPaint());
    // Column 0: lamps 2 and 3 full (rows 60 to 80 of the 100, lamp 0 at the bottom), the rest dim.
    // Band 1 has had no data of its own: its column shows the first band that has.
    for (int32_t column : {0, 1}) {
        std::vector<std::vector<double>> got;
        for (const Run& run : runsOfColumn(column))
            got.push_back({run.top, run.bottom, run.opacity});
        expectRuns({{80, 110, 0.1}, {60, 80, 1.0}, {-10, 60, 0.1}}, got, column == 0 ? "column 0" : "column 1");
    }
    // Once band 0 goes stale too, every column is dim from end to end.
    meter->listeners[0]->bandCellMap.clearCells(0);
    ASSERT_TRUE(meter->prepareToPaint());
    for (int32_t column : {0, 1}) {
        std::vector<std::vector<double>> got;
        for (const Run& run : runsOfColumn(column))
            got.push_back({run.top, run.bottom, run.opacity});
        expectRuns({{-10, 110, 0.1}}, got, "stale");
    }
    // Band -1 from a clearing listener empties the histograms.
    meter->listeners[0]->clearVizData();
    EXPECT_TRUE(meter->density.histograms.empty());
}

TEST_F(LevelMeterTest, RepliesLightTheLampsOfABarUpToTheLevel)
{
    makeDrawnMeter(false);
    reply(1.0, 27.0);
    ASSERT_TRUE(meter->prepareToPaint());
    // Base at the range minimum (coordinate -0.4), level at 2.3: lamp -1 at 0.4, lamps 0 to 2 full,
    // lamp 3 at 0.3, the rest dim.
    std::vector<std::vector<double>> got;
    for (const Run& run : runsOfColumn(0))
        got.push_back({run.top, run.bottom, run.opacity});
    expectRuns({{100, 110, 0.1 + 0.9 * 0.4}, {70, 100, 1.0}, {60, 70, 0.1 + 0.9 * 0.3}, {0, 60, 0.1}}, got, "bar");
    EXPECT_TRUE(meter->density.histograms.empty());
}

// A record redraws the meter only when its lamps would look different from what was drawn last:
// the same level, a level that moves by far less than a pixel shows (noise around a value, as the
// correlation of silence wanders around 0 by 1e-10), or levels that all leave the lamps dark redraw
// nothing and tell the exchange that nothing shown changed.
TEST_F(LevelMeterTest, ARecordThatLeavesTheLampsAsTheyAreRedrawsNothing)
{
    makeDrawnMeter(false);
    reply(1.0, 27.0);
    ASSERT_TRUE(meter->prepareToPaint());
    meter->clearPendingRedraw();
    struct Row {
        double level;
        bool redraws;
    };
    const Row rows[] = {
        {27.0, false},  {27.0 + 1e-9, false}, {28.0, true},   {28.0, false}, {1e-10, true}, {-1e-10, false},
        {2e-10, false}, {-50.0, true},        {-60.0, false}, {-1e6, false}, {50.0, true},
    };
    double t = 2.0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        reply(t, row.level);
        t += 1.0;
        EXPECT_EQ(row.redraws, meter->isWhollyDirty);
        EXPECT_EQ(row.redraws, meter->shownChanged);
        // The render pass draws what was invalidated.
        if (meter->isWhollyDirty) {
            ASSERT_TRUE(meter->prepareToPaint());
            meter->clearPendingRedraw();
        }
    }
}

TEST_F(LevelMeterTest, ZoneParametersRecolourAndRedrawThePeakTimeDoesNot)
{
    makeDrawnMeter(false);
    CUIParam* red = uiParam(meter, "ui-param-zone-red", {{"is-simple-attr", "true"}, {"shared-attribute-value", "80"}});
    CUIParam* yellow =
        uiParam(meter, "ui-param-zone-yellow", {{"is-simple-attr", "true"}, {"shared-attribute-value", "60"}});
    CUIParam* peakTime =
        uiParam(meter, "ui-param-peaktime", {{"is-simple-attr", "true"}, {"shared-attribute-value", "2.5"}});
    ASSERT_EQ(red, meter->zoneRedParam);
    ASSERT_EQ(yellow, meter->zoneYellowParam);
    ASSERT_EQ(peakTime, meter->peakTimeParam);
    struct Case {
        CUIParam* param;
        const double* field;
        double value;
        bool redraws;
    };
    for (const Case& c : {Case{peakTime, &meter->peakTime, 2.5, false}, Case{red, &meter->zoneRed, 80.0, true},
                          Case{yellow, &meter->zoneYellow, 60.0, true}}) {
        meter->clearPendingRedraw();
        EXPECT_EQ("", takeMessage(meter->onUIParamChange(c.param, 0, 1)));
        EXPECT_DOUBLE_EQ(c.value, *c.field) << text8(c.param->getAttr(CString("name")));
        EXPECT_EQ(c.redraws, meter->isWhollyDirty) << text8(c.param->getAttr(CString("name")));
    }
    // The zones are fractions of the range 0..100, and every lamp has its colour.
    EXPECT_DOUBLE_EQ(0.8, meter->zonePositions.red);
    EXPECT_DOUBLE_EQ(0.6, meter->zonePositions.yellow);
    EXPECT_EQ(static_cast<size_t>(meter->lampCount), meter->lampColours.size());
}

} // namespace
} // namespace qor::test
