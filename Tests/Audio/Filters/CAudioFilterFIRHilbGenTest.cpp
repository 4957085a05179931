// The Hilbert FIR generator: tap counts and latency by sample rate, the taps' structure, their
// agreement with a direct evaluation of the formula, and the response of the product's filter.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include <limits>

namespace qor::test {
namespace {

constexpr double kLength = 0.050023; // the product's "length" of "modHilb", in seconds
constexpr double kPi = std::numbers::pi;

class FIRHilbGenTest : public FilterTreeTest {
protected:
    void SetUp() override
    {
        FilterTreeTest::SetUp();
        generator = make<CAudioFilterFIRHilbGen>(shared, CAudioFilterFIRHilbGen::kTag, "firhilb");
    }
    CAudioFilterFIRHilbGen* generator = nullptr;
};

TEST_F(FIRHilbGenTest, TapCountAndLatencyFollowTheSampleRate)
{
    const struct {
        double sampleRate, length;
        int32_t half;
    } cases[] = {{44100.0, kLength, 1104},
                 {48000.0, kLength, 1201},
                 {96000.0, kLength, 2402},
                 {44100.0, 0.0001, 3},
                 {44100.0, 0.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sampleRate << " Hz, " << c.length << " s");
        CAudioFilterDesc desc;
        desc.latency = 5; // a design adds its delay to what is there
        DesignValues().set("length", c.length).designInto(*generator, desc, c.sampleRate);
        ASSERT_EQ(desc.sections.count(), 1);
        const CAudioFilterSection& s = desc.sections[0];
        EXPECT_TRUE(s.isFIR());
        EXPECT_EQ(s.kernelSet, nullptr);
        EXPECT_EQ(s.coefficientBuffer, -1);
        EXPECT_EQ(s.numerator.count(), 2 * c.half + 1);
        EXPECT_EQ(desc.latency, 5 + c.half);
    }
}

// Odd about the centre (exactly), zero at even offsets (the centre included), summing to 0, and
// equal to the formula evaluated directly at every tap (the design runs recurrences).
TEST_F(FIRHilbGenTest, TapsAreTheWindowedIdealTransformer)
{
    for (const double sampleRate : {44100.0, 48000.0}) {
        SCOPED_TRACE(sampleRate);
        CAudioFilterDesc desc;
        DesignValues().set("length", kLength).designInto(*generator, desc, sampleRate);
        ASSERT_EQ(desc.sections.count(), 1);
        const CAudioFilterSection& s = desc.sections[0];
        const int32_t e = desc.latency;
        const double N = sampleRate * kLength;
        double sum = 0.0;
        for (int32_t k = 0; k <= 2 * e; ++k) {
            const int32_t n = k - e;
            sum += s.numerator[k];
            EXPECT_EQ(s.numerator[k], -s.numerator[2 * e - k]) << k;
            if (n % 2 == 0) {
                EXPECT_EQ(s.numerator[k], 0.0) << k;
                continue;
            }
            const double window = 0.42 + 0.5 * std::cos(2.0 * kPi * n / N) + 0.08 * std::cos(4.0 * kPi * n / N);
            const double ideal = -2.0 / (kPi * n);
            EXPECT_NEAR(s.numerator[k], ideal * window, 1e-12) << k;
        }
        EXPECT_NEAR(sum, 0.0, 1e-14);
        const double w1 = 0.42 + 0.5 * std::cos(2.0 * kPi / N) + 0.08 * std::cos(4.0 * kPi / N);
        EXPECT_NEAR(s.numerator[e - 1], 2.0 / kPi * w1, 1e-12);
        // The window has not quite reached 0 at the outermost odd tap (N is not a whole even number).
        EXPECT_GT(std::fabs(s.numerator[e % 2 == 0 ? 1 : 0]), 0.0);
    }
}

// With the centre tap's delay removed the response is +j times a real magnitude: +90 degrees, and
// |H| within 0.002 of 1 from 50 Hz to 20 kHz.
TEST_F(FIRHilbGenTest, ResponseIsPlusNinetyDegreesWithUnitMagnitude)
{
    constexpr double fs = 44100.0;
    CAudioFilterDesc desc;
    DesignValues().set("length", kLength).designInto(*generator, desc, fs);
    ASSERT_EQ(desc.sections.count(), 1);
    const CAudioFilterSection& s = desc.sections[0];
    const int32_t e = desc.latency;
    double worst = 0.0;
    for (double f = 50.0; f <= 20000.0; f *= 1.01) {
        std::complex<double> h = 0.0;
        for (int32_t k = 0; k <= 2 * e; ++k)
            h += s.numerator[k] * std::polar(1.0, -2.0 * kPi * f / fs * (k - e));
        const double degrees = std::arg(h) * 180.0 / kPi;
        ASSERT_NEAR(degrees, 90.0, 1e-9) << f << " Hz";
        worst = std::max(worst, std::fabs(std::abs(h) - 1.0));
    }
    EXPECT_LE(worst, 0.002);
}

TEST_F(FIRHilbGenTest, LengthsThatGiveNoSection)
{
    const double lengths[] = {-0.001, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              1000.0};
    for (const double length : lengths) {
        CAudioFilterDesc desc;
        DesignValues().set("length", length).designInto(*generator, desc, 44100.0);
        EXPECT_EQ(desc.sections.count(), 0) << length;
        EXPECT_EQ(desc.latency, 0) << length;
    }
    CAudioFilterDesc desc;
    DesignValues().set("freq", 1000.0).designInto(*generator, desc, 44100.0);
    EXPECT_EQ(desc.sections.count(), 0);
}

} // namespace
} // namespace qor::test
