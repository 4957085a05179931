// The RBJ generator: every type against the cookbook's coefficient formulas, the magnitude of each
// design against its analog prototype (the cookbook's designs are bilinear transforms warped at
// w0, so |H(e^jw)| = |Ha(j tan(w/2) / tan(w0/2))|), the kernel set each design names run against
// a plain difference equation, and the edge cases of the inputs.
#include "FilterTestSupport.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CQUELMFilterKernelSet.h"
#include "Audio/Filters/CQUELMFilterWorkspace.h"
#include "Kernels/QUELMBiquadKernels.h"

#include <cstring>
#include <limits>

namespace qor::test {
namespace {

// Builds generators, feeds them a frequency, gain and bandwidth, and compares the one section each
// design yields with values worked out independently here. gen() makes a generator under the
// fixture's tree and DesignValues::designInto() runs it into a CAudioFilterDesc, whose section
// holds b0, b1, b2 and a1, a2 already divided by a0. qOf(), cookbook() and prototype() form the
// reference side for types 0 to 8. When a CQUELMContext is passed too, the design also names a
// kernel set, which one test stores coefficients for, initialises and runs on buffers of that
// context.
constexpr double kFs = 44100.0;
constexpr double kPi = std::numbers::pi;
constexpr double kLn2 = std::numbers::ln2;

// One way of reading the bandwidth. The meaning of bw follows isQ: a Q when true, a width in
// octaves when false. gen() passes on only the two booleans, so a test must hand the bandwidth
// itself to DesignValues.
struct Flags {
    const char* name;
    bool isQ;
    bool isType2;
    double bw;
};
const Flags kFlagCases[] = {
    {"octaves", false, false, 1.0},
    {"octaves, type2", false, true, 1.0},
    {"Q", true, false, 0.7},
};

class RBJGenTest : public FilterTreeTest {
protected:
    CAudioFilterRBJGen* gen(int type, const Flags& flags, bool inverted = false)
    {
        const std::string typeText = std::to_string(type);
        // The running number gives each generator its own name, since many are made under the same
        // parent within one test.
        const std::string name = "rbj" + std::to_string(m_count++);
        return make<CAudioFilterRBJGen>(shared, CAudioFilterRBJGen::kTag, name.c_str(),
                                        {{"type", typeText.c_str()},
                                         {"is-q", flags.isQ ? "true" : "false"},
                                         {"is-type2", flags.isType2 ? "true" : "false"},
                                         {"is-inverted", inverted ? "true" : "false"}});
    }

    // The Q the cookbook relates to the bandwidth setting.
    static double qOf(const Flags& flags, double w0)
    {
        if (flags.isQ)
            return flags.bw;
        // Without type2 the octaves are stretched by w0 / sin(w0), which offsets the bilinear
        // transform's frequency warping. At 1000 Hz, w0 is about 0.1425 and the factor about
        // 1.0034, so one octave gives Q of about 1.409; with type2 it gives 1 / (2 * 0.35355) =
        // 1.4142.
        const double octaves = flags.isType2 ? flags.bw : flags.bw * w0 / std::sin(w0);
        return 1.0 / (2.0 * std::sinh(kLn2 / 2.0 * octaves));
    }

    int m_count = 0;
};

// The cookbook's analog prototypes at s = j omega, omega relative to w0.
std::complex<double> prototype(int type, std::complex<double> s, double A, double Q)
{
    // With s relative to w0, the centre is s = j, where den reduces to j / Q. Type 0 then has
    // magnitude Q there, type 2 has 1 and type 3 has Q.
    const std::complex<double> den = s * s + s / Q + 1.0;
    const double rootA = std::sqrt(A);
    switch (type) {
    case 0:
        return 1.0 / den;
    case 1:
        return s * s / den;
    case 2:
        return (s / Q) / den;
    case 3:
        return s / den;
    case 4:
        return (s * s + 1.0) / den;
    case 5:
        return (s * s - s / Q + 1.0) / den;
    // At s = j the squares cancel the ones and leave (A / Q) / (1 / (A * Q)) = A * A, which is the
    // linear gain asked for.
    case 6:
        return (s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0);
    // At s = 0 this gives A * A and far above w0 it gives 1; the default case is the mirror image,
    // 1 at s = 0 and A * A far above.
    case 7:
        return A * (s * s + (rootA / Q) * s + A) / (A * s * s + (rootA / Q) * s + 1.0);
    default:
        return A * (A * s * s + (rootA / Q) * s + 1.0) / (s * s + (rootA / Q) * s + A);
    }
}

// {b0, b1, b2, a0, a1, a2} of the cookbook for types 0..8, written from its Q form.
std::vector<double> cookbook(int type, double w0, double A, double Q)
{
    // a0 is returned at index 3 and nothing is normalised here, so the caller has to divide by it
    // before comparing with a section.
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * Q);
    const double twoRootAAlpha = 2.0 * std::sqrt(A) * alpha;
    switch (type) {
    case 0:
        return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case 1:
        return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case 2:
        return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
    // Q * alpha is sin(w0) / 2, so this numerator does not depend on the bandwidth, unlike that of
    // type 2.
    case 3:
        return {Q * alpha, 0, -Q * alpha, 1 + alpha, -2 * c, 1 - alpha};
    case 4:
        return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
    // The numerator is the denominator read backwards, which makes the magnitude 1 at every
    // frequency.
    case 5:
        return {1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha};
    case 6:
        return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    case 7:
        return {A * ((A + 1) - (A - 1) * c + twoRootAAlpha),
                2 * A * ((A - 1) - (A + 1) * c),
                A * ((A + 1) - (A - 1) * c - twoRootAAlpha),
                (A + 1) + (A - 1) * c + twoRootAAlpha,
                -2 * ((A - 1) + (A + 1) * c),
                (A + 1) + (A - 1) * c - twoRootAAlpha};
    // Type 8 is type 7 with the sign of each cosine term flipped, and the signs of b1 and a1 with
    // it. Any other number would land here too, so callers keep to 0..8.
    default:
        return {A * ((A + 1) + (A - 1) * c + twoRootAAlpha),
                -2 * A * ((A - 1) + (A + 1) * c),
                A * ((A + 1) + (A - 1) * c - twoRootAAlpha),
                (A + 1) - (A - 1) * c + twoRootAAlpha,
                2 * ((A - 1) - (A + 1) * c),
                (A + 1) - (A - 1) * c - twoRootAAlpha};
    }
}

TEST_F(RBJGenTest, CookbookTypesMatchTheirFormulasAndTheirAnalogPrototypesInDb)
{
    // 707.1 and 1414.2 Hz are the edges of one octave around 1000 Hz. All values stay below Fs / 2
    // = 22050, where the tangent used for the analog frequency would blow up.
    const double freqs[] = {20.0, 250.0, 707.1, 1000.0, 1414.2, 4000.0, 12000.0, 21000.0};
    for (int type = 0; type <= 8; ++type) {
        for (const Flags& flags : kFlagCases) {
            for (const double gain : {1.0, 2.0, 0.25}) {
                SCOPED_TRACE(::testing::Message() << "type " << type << ", " << flags.name << ", gain " << gain);
                CAudioFilterDesc desc;
                DesignValues(1000.0, gain, flags.bw).designInto(*gen(type, flags), desc, kFs);
                ASSERT_EQ(desc.sections.count(), 1);
                const CAudioFilterSection& s = desc.sections[0];
                ASSERT_EQ(s.numerator.count(), 3);
                ASSERT_EQ(s.denominator.count(), 2);
                // No context was passed to this design, so the section carries coefficients but no
                // kernel set.
                EXPECT_EQ(s.kernelSet, nullptr);

                const double w0 = 2.0 * kPi * 1000.0 / kFs;
                // A is the square root of the linear gain because the peaking and shelf formulas
                // apply it twice: gain 0.25 gives A = 0.5 and a peak of 0.5 * 0.5.
                const double A = std::sqrt(gain);
                const double Q = qOf(flags, w0);
                const std::vector<double> t = cookbook(type, w0, A, Q);
                // Dividing by a0 leaves five numbers, in the section's order: b0, b1, b2, then a1,
                // a2.
                const double expected[5] = {t[0] / t[3], t[1] / t[3], t[2] / t[3], t[4] / t[3], t[5] / t[3]};
                const double actual[5] = {s.numerator[0], s.numerator[1], s.numerator[2], s.denominator[0],
                                          s.denominator[1]};
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR(actual[i], expected[i], 1e-12) << "coefficient " << i;

                for (const double f : freqs) {
                    // At f = 1000 both tangents are equal and sj is exactly j, the centre of the
                    // prototype.
                    const std::complex<double> sj(0.0, std::tan(kPi * f / kFs) / std::tan(w0 / 2.0));
                    const double analog = std::abs(prototype(type, sj, A, Q));
                    const double digital = cascadeMagnitude(desc, f, kFs);
                    // Decibels are useless near a zero: type 4 is about 0 at 1000 Hz, where
                    // rounding alone would move the dB value wildly. Small magnitudes are
                    // therefore compared on a linear scale.
                    if (analog < 1e-3)
                        EXPECT_NEAR(digital, analog, 1e-9) << f << " Hz";
                    else
                        EXPECT_NEAR(toDb(digital), toDb(analog), 1e-7) << f << " Hz";
                }
            }
        }
    }
}

// Types 9 and 10, the product's band-pass settings and what is-inverted changes.
TEST_F(RBJGenTest, OwnTypesAndInversion)
{
    const Flags type2 = {"type2", false, true, 1.0};
    CAudioFilterDesc allPass;
    // Type 9 takes the bandwidth value as a pole radius, so a2 is checked below as 0.9 * 0.9 =
    // 0.81.
    DesignValues(1000.0, 1.0, 0.9).designInto(*gen(9, type2), allPass, kFs);
    ASSERT_EQ(allPass.sections.count(), 1);
    for (const double f : {0.0, 300.0, 1000.0, 3000.0, 22050.0})
        EXPECT_NEAR(toDb(cascadeMagnitude(allPass, f, kFs)), 0.0, 1e-9) << f;
    EXPECT_NEAR(allPass.sections[0].numerator[2], 1.0, 1e-15);
    EXPECT_NEAR(allPass.sections[0].denominator[1], 0.81, 1e-15);

    CAudioFilterDesc own;
    DesignValues(1000.0, 1.0, 1.0).designInto(*gen(10, type2), own, kFs);
    ASSERT_EQ(own.sections.count(), 1);
    const double w0 = 2.0 * kPi * 1000.0 / kFs;
    // This is sin(w0) / (2Q) with Q written out for one octave: 1 / (2Q) = sinh(ln2 / 2) =
    // 0.35355. The centre gain sin(w0) / alpha is then 1 / 0.35355 = 2.828, while both ends of the
    // spectrum stay at 1.
    const double alpha = std::sin(w0) * std::sinh(kLn2 / 2.0);
    EXPECT_NEAR(cascadeMagnitude(own, 0.0, kFs), 1.0, 1e-12);
    EXPECT_NEAR(cascadeMagnitude(own, kFs / 2.0, kFs), 1.0, 1e-12);
    EXPECT_NEAR(cascadeMagnitude(own, 1000.0, kFs), std::sin(w0) / alpha, 1e-9);
    EXPECT_NEAR(cascadeMagnitude(own, 1000.0, kFs), 2.83, 0.005);

    for (int type = 0; type <= 10; ++type) {
        SCOPED_TRACE(type);
        CAudioFilterDesc plain;
        CAudioFilterDesc inverted;
        // A bandwidth of 0.9 serves all eleven types, being valid both as octaves and as the pole
        // radius of type 9.
        const DesignValues values(1000.0, 2.0, 0.9);
        values.designInto(*gen(type, type2), plain, kFs);
        values.designInto(*gen(type, type2, true), inverted, kFs);
        ASSERT_EQ(plain.sections.count(), 1);
        ASSERT_EQ(inverted.sections.count(), 1);
        // Inversion negates the numerator for types 0 and 1 only; the other types accept the flag
        // and design the same section. Negation does not round, so the comparison can be exact.
        const double sign = type <= 1 ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inverted.sections[0].numerator[i], sign * plain.sections[0].numerator[i]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(inverted.sections[0].denominator[i], plain.sections[0].denominator[i]);
    }
}

// Each type's section, run by the filter kernel of the kernel set it names, equals the plain
// difference equation of its coefficients: the set matches the numerator's form.
TEST_F(RBJGenTest, KernelSetOfEachDesignRunsItsCoefficients)
{
    // One context serves all designs, so kernel sets made for one type are found again by later
    // ones, which the count at the end relies on.
    CQUELMContext context;
    // Indexed by type. Types 2 and 3 share an entry because both numerators have the form b, 0,
    // -b. Inversion does not change the entry, as it only flips the numerator's sign.
    const int32_t expectedSet[11] = {12, 13, 14, 14, 15, 11, 11, 11, 11, 11, 11};
    const Flags flags = {"octaves", false, false, 1.0};
    constexpr int n = 300;
    std::vector<double> x(n);
    // The sine is 0 at i = 0, so the added 1 makes the very first sample non-zero and the start-up
    // from an empty state is tested too.
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = std::sin(0.37 * i) + (i == 0 ? 1.0 : 0.0);
    for (int type = 0; type <= 10; ++type) {
        for (const bool inverted : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << (inverted ? " inverted" : ""));
            CAudioFilterDesc desc;
            // The bandwidth of type 9 is its pole radius; 1.0 would put the poles on the unit
            // circle, where the response never decays.
            DesignValues(1500.0, 2.0, type == 9 ? 0.9 : 1.0)
                .designInto(*gen(type, flags, inverted), desc, kFs, &context);
            ASSERT_EQ(desc.sections.count(), 1);
            CAudioFilterSection& s = desc.sections[0];
            ASSERT_NE(s.kernelSet, nullptr);
            // Set to true beforehand so that the check for false proves the lookup wrote it: the
            // design had already created this set in the context.
            bool created = true;
            EXPECT_EQ(CQUELMFilterWorkspace::getKernelSet(&context, expectedSet[type], created), s.kernelSet);
            EXPECT_FALSE(created);
            EXPECT_EQ(s.kernelSet->stateSize, 200u);
            EXPECT_EQ(s.kernelSet->initKernel, &QUELM_fltbiqi);
            EXPECT_EQ(s.kernelSet->updateKernel, &QUELM_fltbiqu);

            // Has to come before the kernel calls, which read the five coefficients through
            // s.coefficientBuffer.
            ASSERT_TRUE(s.storeCoefficients(&context));
            EXPECT_EQ(s.coefficientCount, 5);
            const int32_t state = context.allocBuffer(int32_t(s.kernelSet->stateSize));
            const int32_t in = context.allocBuffer(n * 8);
            const int32_t out = context.allocBuffer(n * 8);
            std::memcpy(context.address(in), x.data(), n * 8);
            // The init kernel prepares the state from the coefficients and must run before the
            // filter kernel uses that state. Its count argument is the number of coefficients,
            // while the filter kernel's is the number of samples.
            context.callKernel(*s.kernelSet->initKernel, s.coefficientCount, kFs, state, s.coefficientBuffer);
            context.callKernel(*s.kernelSet->filterKernel, n, 0.0, out, state, in);
            const auto* y = static_cast<const double*>(context.address(out));

            // Zero history on the reference side matches a freshly initialised state.
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (int i = 0; i < n; ++i) {
                const double v = s.numerator[0] * x[size_t(i)] + s.numerator[1] * x1 + s.numerator[2] * x2 -
                                 s.denominator[0] * y1 - s.denominator[1] * y2;
                ASSERT_NEAR(y[i], v, 1e-12) << i;
                // The older value is moved first, otherwise x1 would be lost. y1 takes the
                // reference v and not the kernel's output, so a kernel error cannot leak into
                // later expected values.
                x2 = x1;
                x1 = x[size_t(i)];
                y2 = y1;
                y1 = v;
            }
            for (const int32_t h : {state, in, out})
                context.releaseBuffer(h);
        }
    }
    auto* workspace = CQUELMFilterWorkspace::get(&context);
    // Twenty-two designs use only the five distinct entries of expectedSet, 11 to 15, so each set
    // was created once and shared.
    EXPECT_EQ(workspace->kernelSetCount(), 5);
    EXPECT_EQ(context.findWorkspace(CQUELMContextWorkspace::kFilterDesignId), workspace);
}

TEST_F(RBJGenTest, InputsThatGiveNoSection)
{
    const Flags plain = {"octaves", false, false, 1.0};
    const Flags q = {"Q", true, false, 0.0};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int type;
        Flags flags;
        DesignValues values;
        int sections;
    };
    // At 22050 Hz w0 is pi, and sin(w0) is about 1.2e-16 in doubles. The factor w0 / sin(w0) then
    // reaches about 2.6e16, far beyond what sinh can take, so the design is refused; with type2
    // the factor is absent and the same frequency works.
    Case cases[] = {
        {"freq Fs/2 with type2", 0, {"t2", false, true, 1.0}, DesignValues(22050.0, 1.0, 1.0), 1},
        {"freq above Fs/2", 0, plain, DesignValues(22051.0, 1.0, 1.0), 0},
        {"freq 0: w0 / sin w0 taken as 1", 0, plain, DesignValues(0.0, 1.0, 1.0), 1},
        {"freq Fs/2 with the w0 / sin w0 factor", 0, plain, DesignValues(22050.0, 1.0, 1.0), 0},
        {"Q of 0", 2, q, DesignValues(1000.0, 1.0, 0.0), 0},
        {"pole radius 0", 9, plain, DesignValues(1000.0, 1.0, 0.0), 0},
        {"NaN frequency", 6, plain, DesignValues(nan, 2.0, 1.0), 1},
        {"NaN gain", 6, plain, DesignValues(1000.0, nan, 1.0), 0},
        {"negative gain of a shelf", 7, plain, DesignValues(1000.0, -1.0, 1.0), 0},
    };
    // The NaN frequency passes the range test (a comparison with NaN is false) and is refused as a
    // non-finite design.
    cases[6].sections = 0;
    for (const Case& c : cases) {
        CAudioFilterDesc desc;
        c.values.designInto(*gen(c.type, c.flags), desc, kFs);
        EXPECT_EQ(desc.sections.count(), c.sections) << c.what;
    }

    // A missing parameter or one whose index lies outside the values.
    for (const char* missing : {"freq", "gain", "bw"}) {
        // The two remaining values of 1.0 would be acceptable, so the absent name alone causes the
        // refusal. Type 0 needs a gain to be present even though its formula does not use one.
        DesignValues values;
        for (const char* name : {"freq", "gain", "bw"}) {
            if (std::strcmp(name, missing) != 0)
                values.set(name, 1.0);
        }
        CAudioFilterDesc desc;
        values.designInto(*gen(0, plain), desc, kFs);
        EXPECT_EQ(desc.sections.count(), 0) << missing;
    }
}

TEST_F(RBJGenTest, TypeOutsideTheTableFailsInit)
{
    // The nearest values on either side of the valid range 0..10.
    for (const char* type : {"11", "-1"}) {
        std::vector<std::string> lines;
        EXPECT_EQ(make<CAudioFilterRBJGen>(shared, CAudioFilterRBJGen::kTag, "bad", {{"type", type}}, &lines), nullptr);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("Invalid filter type '") + type + "' specified.");
        // rfind with position 0 tests for a prefix, so the source line number after the bracket is
        // left out of the comparison and may change freely.
        EXPECT_EQ(lines[1].rfind("Sources/Audio/Filters/CAudioFilterRBJGen.cpp( ", 0), 0u) << lines[1];
    }
    // Without a type attribute init succeeds and the generator falls back to type 0.
    auto* absent = make<CAudioFilterRBJGen>(shared, CAudioFilterRBJGen::kTag, "absent");
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->type(), 0);
}

} // namespace
} // namespace qor::test
