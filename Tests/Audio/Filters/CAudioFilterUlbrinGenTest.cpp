// The Ulbrin generator: the responses each type is designed to have (gain at DC, at the centre
// and at the band edges), the product's band filters as its description declares them, the gain
// guard and the quarter-sample-rate avoidance, and the inputs that give no section.
#include "FilterTestSupport.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterUlbrinGen.h"
#include "Audio/Filters/CQUELMFilterWorkspace.h"

#include <limits>

namespace qor::test {
namespace {

constexpr double kFs = 44100.0;
const double kLowEdge = 1000.0 / std::sqrt(2.0);
const double kHighEdge = 1000.0 * std::sqrt(2.0);

class UlbrinGenTest : public FilterTreeTest {
protected:
    CAudioFilterUlbrinGen* gen(int type)
    {
        const std::string typeText = std::to_string(type);
        const std::string name = "ulbrin" + std::to_string(m_count++);
        return make<CAudioFilterUlbrinGen>(shared, CAudioFilterUlbrinGen::kTag, name.c_str(),
                                           {{"type", typeText.c_str()}});
    }
    static CAudioFilterSection* only(CAudioFilterDesc& desc)
    {
        EXPECT_EQ(desc.sections.count(), 1);
        return desc.sections.count() == 1 ? desc.sections.at(0) : nullptr;
    }

    int m_count = 0;
};

// Fs 44100, 1000 Hz, 1 octave. Types 2 and 5 are matched by construction at DC, the centre and
// the band edges (the geometric-mean gain sqrt(G), or -3 dB), the others at DC and the centre.
TEST_F(UlbrinGenTest, ResponsesAtDcCentreAndBandEdges)
{
    const struct {
        int type;
        double gain;
        double dc, centre, edge, edgeTolerance;
    } cases[] = {
        {0, 2.0, 1.0, 2.0, 1.414, 0.002},
        {0, 0.5, 1.0, 0.5, 0.707, 0.002},
        {1, 2.0, 1.0, 2.0, 1.46, 0.002},
        {1, 0.5, 1.0, 0.5, 0.685, 0.002},
        {2, 2.0, 1.0, 2.0, std::sqrt(2.0), 0.0005},
        {2, 0.5, 1.0, 0.5, std::sqrt(0.5), 0.0005},
        {3, 2.0, 0.0, 2.0, 1.414, 0.002},
        {3, 0.5, 0.0, 0.5, 0.3535, 0.001},
        {4, 2.0, 0.0, 1.0, 0.74, 0.002},
        {5, 2.0, 0.0, 1.0, std::sqrt(0.5), 0.0005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", gain " << c.gain);
        CAudioFilterDesc desc;
        DesignValues(1000.0, c.gain, 1.0).designInto(*gen(c.type), desc, kFs);
        ASSERT_EQ(desc.sections.count(), 1);
        EXPECT_NEAR(cascadeMagnitude(desc, 0.0, kFs), c.dc, 1e-9);
        EXPECT_NEAR(toDb(cascadeMagnitude(desc, 1000.0, kFs)), toDb(c.centre), 1e-6);
        EXPECT_NEAR(cascadeMagnitude(desc, kLowEdge, kFs), c.edge, c.edgeTolerance);
        EXPECT_NEAR(cascadeMagnitude(desc, kHighEdge, kFs), c.edge, c.edgeTolerance);
    }
}

// The product's declarations: generators under "flt", the array "bandpass" with items 0..4. The
// default band filter is item 4, type 4 with the bandwidth scaled by 0.924825; index 5 names no
// generator (the band then passes unfiltered).
TEST_F(UlbrinGenTest, ProductBandFiltersThroughTheBandpassArray)
{
    CObject* audio = make<CObject>(shared, "core:object", "audio");
    CObject* flt = begin<CObject>(audio, "core:object", "flt");
    make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "bp2_rbj2", {{"type", "2"}, {"is-type2", "true"}});
    make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "bp2b_rbj2", {{"type", "3"}, {"is-type2", "true"}});
    make<CAudioFilterUlbrinGen>(flt, CAudioFilterUlbrinGen::kTag, "bp2_ulbrinA", {{"type", "3"}});
    make<CAudioFilterUlbrinGen>(flt, CAudioFilterUlbrinGen::kTag, "bp2_ulbrinB", {{"type", "4"}});
    auto* fixed = begin<CAudioFilterSerialGen>(flt, CAudioFilterSerialGen::kTag, "bp2_ulbrinB_fixed");
    make<CAudioFilterSerialGenItem>(fixed, CAudioFilterSerialGenItem::kTag, "item",
                                    {{"fltgen", "^^bp2_ulbrinB"}, {"adjust", "1.0,1.0,0.924825"}});
    finish(fixed);
    finish(flt);
    CObject* arrays = begin<CObject>(audio, "core:object", "fltarray");
    auto* bandpass = begin<CAudioFilterGenArray>(arrays, CAudioFilterGenArray::kTag, "bandpass");
    const char* const items[] = {"shared::audio.flt.bp2_rbj2", "shared::audio.flt.bp2b_rbj2",
                                 "shared::audio.flt.bp2_ulbrinA", "shared::audio.flt.bp2_ulbrinB",
                                 "shared::audio.flt.bp2_ulbrinB_fixed"};
    for (int i = 0; i < 5; ++i) {
        const std::string index = std::to_string(i);
        make<CAudioFilterGenArrayItem>(bandpass, CAudioFilterGenArrayItem::kTag, "item",
                                       {{"fltgen", items[i]}, {"index", index.c_str()}});
    }
    finish(bandpass);
    finish(arrays);

    EXPECT_EQ(bandpass->getGenerator(5), nullptr);
    CQUELMContext context;
    const int32_t expectedSet[5] = {14, 14, 11, 11, 11};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CAudioFilterGen* generator = bandpass->getGenerator(i);
        ASSERT_NE(generator, nullptr);
        CAudioFilterDesc desc;
        DesignValues(1000.0, 1.0, 1.0).designInto(*generator, desc, kFs, &context);
        ASSERT_EQ(desc.sections.count(), 1);
        EXPECT_EQ(desc.latency, 0);
        bool created = true;
        EXPECT_EQ(desc.sections[0].kernelSet, CQUELMFilterWorkspace::getKernelSet(&context, expectedSet[i], created));
        EXPECT_NEAR(cascadeMagnitude(desc, 0.0, kFs), 0.0, 1e-12);
    }

    CAudioFilterDesc band;
    DesignValues(1000.0, 1.0, 1.0).designInto(*bandpass->getGenerator(4), band, kFs);
    EXPECT_NEAR(toDb(cascadeMagnitude(band, 1000.0, kFs)), 0.0, 1e-6);
    EXPECT_NEAR(cascadeMagnitude(band, kLowEdge, kFs), 0.713, 0.001);
    EXPECT_NEAR(cascadeMagnitude(band, kHighEdge, kFs), 0.713, 0.001);

    // The serial design is type 4's design with the bandwidth scaled, bit for bit.
    CAudioFilterDesc direct;
    DesignValues(1000.0, 1.0, 0.924825).designInto(*gen(4), direct, kFs);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(band.sections[0].numerator[i], direct.sections[0].numerator[i]);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(band.sections[0].denominator[i], direct.sections[0].denominator[i]);
}

TEST_F(UlbrinGenTest, GainGuardAndGainIndependence)
{
    auto coefficients = [](const CAudioFilterDesc& desc) {
        const CAudioFilterSection& s = desc.sections[0];
        return std::vector<double>{s.numerator[0], s.numerator[1], s.numerator[2], s.denominator[0], s.denominator[1]};
    };
    // Types 0, 1 and 2 design a gain within 0.001 of 1 as 0.999.
    for (int type = 0; type <= 2; ++type) {
        for (const double gain : {1.0, 1.0009, 0.9991}) {
            CAudioFilterDesc guarded, reference;
            DesignValues(1000.0, gain, 1.0).designInto(*gen(type), guarded, kFs);
            DesignValues(1000.0, 0.999, 1.0).designInto(*gen(type), reference, kFs);
            ASSERT_EQ(guarded.sections.count(), 1);
            EXPECT_EQ(coefficients(guarded), coefficients(reference)) << type << " " << gain;
        }
    }
    // Type 3 scales its numerator by the gain (1.0 included); types 4 and 5 ignore it.
    CAudioFilterDesc one, two;
    DesignValues(1000.0, 1.0, 1.0).designInto(*gen(3), one, kFs);
    DesignValues(1000.0, 2.0, 1.0).designInto(*gen(3), two, kFs);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(two.sections[0].numerator[i], 2.0 * one.sections[0].numerator[i]);
    EXPECT_EQ(two.sections[0].denominator[0], one.sections[0].denominator[0]);
    for (const int type : {4, 5}) {
        CAudioFilterDesc reference;
        DesignValues(1000.0, 1.0, 1.0).designInto(*gen(type), reference, kFs);
        for (const double gain : {0.0, 0.5, 4.0, -1.0}) {
            CAudioFilterDesc other;
            DesignValues(1000.0, gain, 1.0).designInto(*gen(type), other, kFs);
            EXPECT_EQ(coefficients(other), coefficients(reference)) << type << " " << gain;
        }
    }
}

// Types 1 and 4 keep their centre away from a quarter of the sample rate: at Fs / 4 they are
// designed for 0.99 of it (edge shrunk alike), so the match moves to 0.2475 Fs.
TEST_F(UlbrinGenTest, QuarterSampleRateMovesTheCentre)
{
    const struct {
        int type;
        double gain, centre;
    } cases[] = {{1, 2.0, 2.0}, {4, 1.0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CAudioFilterDesc desc;
        DesignValues(kFs / 4.0, c.gain, 1.0).designInto(*gen(c.type), desc, kFs);
        ASSERT_EQ(desc.sections.count(), 1);
        EXPECT_NEAR(cascadeMagnitude(desc, 0.2475 * kFs, kFs), c.centre, 1e-6);
        EXPECT_GT(std::fabs(cascadeMagnitude(desc, kFs / 4.0, kFs) - c.centre), 1e-4);
    }

    // Type 5 near Nyquist with a wide band: the upper edge is clamped to Nyquist and the centre
    // still has gain 1.
    CAudioFilterDesc wide;
    DesignValues(20000.0, 1.0, 3.0).designInto(*gen(5), wide, kFs);
    ASSERT_EQ(wide.sections.count(), 1);
    EXPECT_NEAR(cascadeMagnitude(wide, 20000.0, kFs), 1.0, 1e-9);
    EXPECT_NEAR(cascadeMagnitude(wide, 0.0, kFs), 0.0, 1e-12);
}

TEST_F(UlbrinGenTest, InputsThatGiveNoSectionAndInvalidTypes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int type = 0; type < CAudioFilterUlbrinGen::kTypeCount; ++type) {
        SCOPED_TRACE(type);
        CAudioFilterUlbrinGen* g = gen(type);
        const struct {
            const char* what;
            DesignValues values;
        } cases[] = {
            {"above Fs/2", DesignValues(22051.0, 2.0, 1.0)},
            {"NaN bandwidth", DesignValues(1000.0, 2.0, nan)},
        };
        for (const auto& c : cases) {
            CAudioFilterDesc desc;
            c.values.designInto(*g, desc, kFs);
            EXPECT_EQ(desc.sections.count(), 0) << c.what;
        }
        CAudioFilterDesc atNyquist;
        DesignValues(22050.0, 2.0, 1.0).designInto(*g, atNyquist, kFs);
        EXPECT_EQ(atNyquist.sections.count(), 1);
        CAudioFilterDesc noGain;
        DesignValues values;
        values.set("freq", 1000.0).set("bw", 1.0);
        values.designInto(*g, noGain, kFs);
        EXPECT_EQ(noGain.sections.count(), 0);
    }
    // A frequency of 0 makes type 4's formulas divide 0 by 0: no section rather than NaN
    // coefficients that would poison the filter's state for good.
    CAudioFilterDesc zero;
    DesignValues(0.0, 1.0, 1.0).designInto(*gen(4), zero, kFs);
    EXPECT_EQ(zero.sections.count(), 0);

    for (const char* type : {"6", "-1"}) {
        std::vector<std::string> lines;
        EXPECT_EQ(make<CAudioFilterUlbrinGen>(shared, CAudioFilterUlbrinGen::kTag, "bad", {{"type", type}}, &lines),
                  nullptr);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("Invalid filter type '") + type + "' specified.");
        EXPECT_EQ(lines[1].rfind("Sources/Audio/Filters/CAudioFilterUlbrinGen.cpp( ", 0), 0u) << lines[1];
    }
}

} // namespace
} // namespace qor::test
