/*
 * Checks the filter that turns a band selector into a list of band frequencies, a bandwidth, a
 * gain and a band count. The first tests call the static computations directly and need no
 * parameters. The others build live parameters, create the filter from its definition, run init
 * and attach, and then change the selector to see the four destinations follow. The filter
 * registers with its source parameter, so it has to be deleted before the fixture is torn down.
 */
#include "Audio/CAudioParamFilterMB.h"

#include "ParamDefinitionTestSupport.h"

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamFilterMBDef.h"
#include "Audio/CAudioParamUndoData.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Runs computeBands and returns the bands as a vector. Bandwidth and gain are always computed, but
// handed out only where the caller passes a pointer.
std::vector<double> bandsOf(double selector, double limitA, double limitB, bool iso, double* bandwidth = nullptr,
                            double* gain = nullptr)
{
    CAudioParamFilterMB::CBandList bands;
    double bw = 0.0;
    double g = 0.0;
    CAudioParamFilterMB::computeBands(selector, limitA, limitB, iso, bands, bw, g);
    if (bandwidth != nullptr)
        *bandwidth = bw;
    if (gain != nullptr)
        *gain = g;
    return std::vector<double>(bands.begin(), bands.end());
}

// The ISO layout with the product's limits (20 Hz to 20 kHz): one row per "corr-bands" state.
TEST(CAudioParamFilterMBBands, IsoLayoutPerSelector)
{
    // The bands lie at whole multiples of the spacing around 1000 Hz. Selector 0 means a third of
    // an octave: 12 steps up reach 16000 and a 13th would pass 20000; 16 steps down reach 24.8 and
    // a 17th would fall below 20. With 1000 itself that makes 29. The last two rows show that the
    // selector is rounded: 3.5 acts as 4 and -0.4 as 0.
    const struct {
        double selector;
        size_t count;
        double lowest;
        double highest;
    } cases[] = {
        {0, 29, 24.8031, 16000.0}, {1, 20, 22.0971, 16000.0},    {2, 15, 24.8031, 16000.0}, {3, 13, 26.2780, 13454.34},
        {4, 10, 31.25, 16000.0},   {5, 6, 44.1942, 8000.0},      {6, 5, 62.5, 16000.0},     {7, 4, 31.25, 5656.85},
        {3.5, 10, 31.25, 16000.0}, {-0.4, 29, 24.8031, 16000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        const std::vector<double> bands = bandsOf(c.selector, 20.0, 20000.0, true);
        // Has to stop the test on a mismatch, since front and back must not be called on an empty
        // vector.
        ASSERT_EQ(c.count, bands.size());
        EXPECT_NEAR(c.lowest, bands.front(), 1e-3);
        EXPECT_NEAR(c.highest, bands.back(), 1e-2);
        // Strictly rising also means that 1000 Hz, where the upward and downward steps meet, is
        // not listed twice.
        for (size_t i = 1; i < bands.size(); ++i)
            EXPECT_LT(bands[i - 1], bands[i]);
    }
}

TEST(CAudioParamFilterMBBands, OctaveBandsAndTheirBandwidthAndGain)
{
    double bandwidth = 0.0;
    double gain = 0.0;
    const std::vector<double> octaves = bandsOf(4, 20.0, 20000.0, true, &bandwidth, &gain);
    const std::vector<double> expected{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    ASSERT_EQ(expected.size(), octaves.size());
    // Octaves are 1000 multiplied or divided by powers of two, which doubles hold without loss, so
    // no tolerance is needed as it is for the values below.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(expected[i], octaves[i]);
    EXPECT_NEAR(1.52709, bandwidth, 1e-5);
    EXPECT_NEAR(0.51677, gain, 1e-5);

    // The same two variables are passed again, so these values also show that each run overwrites
    // them. The narrower spacing of selector 0 lowers both.
    bandsOf(0, 20.0, 20000.0, true, &bandwidth, &gain);
    EXPECT_NEAR(0.52100, bandwidth, 1e-5);
    EXPECT_NEAR(0.43690, gain, 1e-5);
}

// The selector indexes an eight-entry table: values outside 0..7 are held to its ends.
TEST(CAudioParamFilterMBBands, SelectorOutsideTheTableIsHeldToItsEnds)
{
    // The limits have to be applied before the selector becomes an integer, because converting a
    // double as large as 1e300 to an integer type is undefined in C++. Between entries the nearest
    // one is used, with halves going up: 2.5 takes entry 3, a spacing of 0.75.
    const struct {
        double selector;
        double spacing;
    } cases[] = {{-1.0, 1.0 / 3.0}, {-1e300, 1.0 / 3.0}, {7.49, 2.5}, {8.0, 2.5}, {1e300, 2.5}, {2.5, 0.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(c.spacing, CAudioParamFilterMB::isoSpacing(c.selector));
    }
    EXPECT_EQ(4u, bandsOf(123.0, 20.0, 20000.0, true).size());
}

TEST(CAudioParamFilterMBBands, GeometricLayout)
{
    // Without the ISO layout the selector is the number of bands, spread by a constant factor from
    // one limit to the other. Five bands from 100 to 1600 have four steps over a ratio of 16, so
    // each step doubles. Three bands from 10 to 1000 have two steps of 10.
    const struct {
        double selector;
        double limitA;
        double limitB;
        std::vector<double> bands;
    } cases[] = {
        {5, 100, 1600, {100, 200, 400, 800, 1600}},
        {5, 1600, 100, {100, 200, 400, 800, 1600}}, // limits in either order
        {3, 10, 1000, {10, 100, 1000}},
        {2, 100, 1600, {100}}, // one or two bands: one band at the lower limit
        {1, 100, 1600, {100}},
        {-4, 100, 1600, {100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        double bandwidth = 0.0;
        double gain = 0.0;
        const std::vector<double> bands = bandsOf(c.selector, c.limitA, c.limitB, false, &bandwidth, &gain);
        ASSERT_EQ(c.bands.size(), bands.size());
        // The tolerance grows with the frequency, since the constant factor comes from rounded
        // floating-point arithmetic.
        for (size_t i = 0; i < bands.size(); ++i)
            EXPECT_NEAR(c.bands[i], bands[i], 1e-9 * c.bands[i]);
        // A single band has no neighbour to set a width, so both values are fixed at 1.
        if (bands.size() == 1) {
            EXPECT_EQ(1.0, bandwidth);
            EXPECT_EQ(1.0, gain);
        }
    }
}

TEST(CAudioParamFilterMBBands, EqualLimitsWidenTheUpperOne)
{
    // Two equal limits would put all three bands on one frequency; the upper limit is raised from
    // 100 to 110 instead.
    const std::vector<double> bands = bandsOf(3, 100.0, 100.0, false);
    ASSERT_EQ(3u, bands.size());
    EXPECT_NEAR(110.0, bands.back(), 1e-9);
    // ISO: 125, 250 and 500 Hz lie in 100..110 Hz going down; nothing goes up below 1 kHz.
    EXPECT_EQ((std::vector<double>{125.0, 250.0, 500.0}), bandsOf(4, 100.0, 100.0, true));
}

// A lower limit of 0 or below would never end the downward walk: only positive frequencies count.
TEST(CAudioParamFilterMBBands, LowerLimitAtOrBelowZeroEnds)
{
    for (double lo : {0.0, -50.0}) {
        SCOPED_TRACE(lo);
        const std::vector<double> bands = bandsOf(4, lo, 20000.0, true);
        ASSERT_FALSE(bands.empty());
        // Halving keeps approaching 0 without a lower limit to stop it, so the lowest band has to
        // be checked as positive.
        EXPECT_GT(bands.front(), 0.0);
        EXPECT_EQ(16000.0, bands.back());
    }
}

// The filter on live parameters: the product's "corr-bands" selector and its four destinations.
class CAudioParamFilterMBTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        makeConverters();
        // The default selector 4 means octaves, which is why the tests start from ten bands.
        bands = define("corr-bands", "0", "7", "4");
        freqs = define("corr-freqs", "0", "30000", "1000");
        bandwidth = define("corr-bw", "0", "10", "1");
        gain = define("corr-gain", "0", "10", "1");
        count = define("corr-bandcount", "0", "64", "1");
        // The order of the "dst" names is what assigns the results: frequencies, bandwidth, gain,
        // count. Swapping two names would write a result into the wrong parameter.
        def = make<CAudioParamFilterMBDef>(
            shared, "audio:param-filter-mb", "bands-filter",
            {{"src", "plugin.corr-bands"},
             {"dst", "plugin.corr-freqs,plugin.corr-bw,plugin.corr-gain,plugin.corr-bandcount"},
             {"is-iso", "true"}});
        ASSERT_NE(nullptr, def);
        filter.reset(def->createFilter());
        // init returns null on success and only resolves the names; attach performs the first
        // derivation, so the destinations already hold derived values when a test starts.
        ASSERT_EQ(nullptr, filter->init(def, collector, def->srcNames, def->dstNames));
        filter->attach(0.0);
    }

    void TearDown() override
    {
        // Deleting the filter takes it out of its source's filter list, so the source parameter
        // still has to exist here.
        filter.reset();
        ParamDefinitionTest::TearDown();
    }

    CAudioParam* define(const char* name, const char* min, const char* max, const char* value)
    {
        CAudioParamDef* definition = makeDef(name, {{"element-size", "1"},
                                                    {"converter", "cvt-real"},
                                                    {"min-values", min},
                                                    {"max-values", max},
                                                    {"def-values", value}});
        return defineFrom((std::string("plugin.") + name).c_str(), definition);
    }

    // Sets the selector of one group the way an edit would. The filter runs within setValues, so
    // the destinations can be checked as soon as this returns. When undo is given, the change is
    // recorded there.
    void select(double selector, int32_t group = 0, CAudioParamUndoData* undo = nullptr)
    {
        CAudioParamChangeContext context;
        context.undo = undo;
        bands->setValues(makeChange(group, 0, {selector}, bands->values.format(), true), nullptr, context);
    }

    CAudioParam* bands = nullptr;
    CAudioParam* freqs = nullptr;
    CAudioParam* bandwidth = nullptr;
    CAudioParam* gain = nullptr;
    CAudioParam* count = nullptr;
    CAudioParamFilterMBDef* def = nullptr;
    std::unique_ptr<CAudioParamFilter> filter;
};

TEST_F(CAudioParamFilterMBTest, AttachDerivesTheDestinations)
{
    // The default was a single value of 1000; deriving replaced the whole row with a longer one.
    EXPECT_EQ(10, freqs->values.elementCount(0));
    EXPECT_EQ(31.25, freqs->currentValue(0, 0));
    EXPECT_EQ(10, freqs->values.sharedElementCount()) << "the shared row is derived as well";
    EXPECT_NEAR(1.52709, bandwidth->currentValue(0, 0), 1e-5);
    EXPECT_NEAR(0.51677, gain->currentValue(0, 0), 1e-5);
    EXPECT_EQ(10.0, count->currentValue(0, 0));
}

TEST_F(CAudioParamFilterMBTest, SourceChangesFollowTheirGroup)
{
    // Connected after attach, so the recorded changes are those of the selector changes below and
    // not the first derivation.
    RecordingBridge watched;
    watched.connect(collector, freqs);
    select(0.0, 1);
    EXPECT_EQ(29, freqs->values.elementCount(1));
    EXPECT_EQ(10, freqs->values.elementCount(0));
    EXPECT_EQ(29.0, count->currentValue(1, 0));
    // The new list of 29 frequencies arrives as one change, not one per band.
    ASSERT_EQ(1u, watched.seen.size());
    EXPECT_EQ(1, watched.seen[0].group);

    // A change of all groups is read from group 0 and written as a change of all groups.
    bands->setValues(makeChange(CAudioParamChange::kAllGroups, 0, {7.0}, bands->values.format(), true), nullptr,
                     CAudioParamChangeContext());
    ASSERT_EQ(2u, watched.seen.size());
    EXPECT_EQ(CAudioParamChange::kAllGroups, watched.seen[1].group);
    EXPECT_EQ(4.0, count->currentValue(0, 0));
    EXPECT_EQ(4.0, count->currentValue(5, 0));
}

TEST_F(CAudioParamFilterMBTest, DerivedValuesAreNotUndoSteps)
{
    CAudioParamUndoData undo;
    select(6.0, 0, &undo);
    EXPECT_EQ(5.0, count->currentValue(0, 0));
    // Four destinations changed along with the selector, yet only the selector is recorded.
    // Undoing it derives the others again, so recording them as well would be redundant.
    ASSERT_EQ(1, undo.params.count());
    EXPECT_NE(nullptr, undo.params.find(CString("plugin.corr-bands")));
}

TEST_F(CAudioParamFilterMBTest, HostHearsADestinationAfterItsLockIsLeft)
{
    CAudioExtParamList* list = make<CAudioExtParamList>(plugin, "audio:ext-param-list", "ext-params", {});
    make<CAudioExtParam>(list, "audio:ext-param", "bands",
                         {{"param-collector", "plugin.param-collector"},
                          {"param-name", "plugin.corr-bandcount"},
                          {"ext-name", "Bands"}});
    // Notes at each notification whether the lock of the count parameter is free. A host that
    // called back into the parameter while the lock was held could block.
    struct Host : CAudioExtParamHostBridge {
        void notifyHostParamChange(int32_t, double value) override
        {
            values.push_back(value);
            countLockFree.push_back(lockIsFree(watched->lock));
        }
        CAudioParam* watched = nullptr;
        std::vector<double> values;
        std::vector<bool> countLockFree;
    } host;
    // Has to be set before the first notification, which dereferences it.
    host.watched = count;
    list->attachHost(&host);
    select(7.0);
    ASSERT_EQ(1u, host.values.size());
    // The host gets the value scaled to the parameter's range: 4 bands in 0 to 64 give 0.0625.
    EXPECT_DOUBLE_EQ(4.0 / 64.0, host.values[0]);
    EXPECT_TRUE(host.countLockFree[0]);
}

TEST_F(CAudioParamFilterMBTest, DeletedFilterNoLongerDerives)
{
    filter.reset();
    EXPECT_EQ(0, bands->filters.count());
    select(0.0);
    // Selector 0 would give 29 bands; the count keeps the 10 of the earlier derivation.
    EXPECT_EQ(10.0, count->currentValue(0, 0));
}

// A destination whose values are not single doubles is never handed a list of doubles.
TEST_F(CAudioParamFilterMBTest, DestinationOfWiderElementsIsLeftAlone)
{
    CAudioParamDef* pairDef = makeDef("pairs", {{"element-size", "2"},
                                                {"converter", "cvt-real"},
                                                {"converter2", "cvt-real"},
                                                {"min-values", "0 0"},
                                                {"max-values", "30000 30000"},
                                                {"def-values", "1 2"}});
    CAudioParam* pairs = defineFrom("plugin.pairs", pairDef);
    CStringArray src;
    src.add(CString("plugin.corr-bands"));
    CStringArray dst;
    dst.add(CString("plugin.pairs"));
    // A second filter from the same definition. The name lists given to init decide what it works
    // on, not those stored in the definition.
    std::unique_ptr<CAudioParamFilter> second(def->createFilter());
    ASSERT_EQ(nullptr, second->init(def, collector, src, dst));
    second->attach(0.0);
    select(5.0);
    EXPECT_EQ((std::vector<double>{1.0, 2.0}), rowOf(pairs->values, 0));
    EXPECT_EQ(6.0, count->currentValue(0, 0)) << "the first filter still runs";
}

} // namespace
} // namespace qor::test
