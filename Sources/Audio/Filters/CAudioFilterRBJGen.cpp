/*
 * Computes one second-order filter section from frequency, gain and bandwidth. The type and flags
 * are fixed in init; each design fills a local Work record with the shared terms (angle, sine,
 * cosine, alpha, shelf term), and the formula picked from a table by type turns them into six
 * coefficients and a numerator form. The base class then normalises these and appends the section.
 * Since the working values live on the stack, concurrent designs do not disturb each other.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include "Audio/Filters/CQUELMFilterWorkspace.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

#include <cmath>
#include <numbers>

namespace qor {

namespace {

const CString kTypeAttr(CString::ConstantTag{}, "type");
const CString kIsQAttr(CString::ConstantTag{}, "is-q");
const CString kIsType2Attr(CString::ConstantTag{}, "is-type2");
const CString kIsInvertedAttr(CString::ConstantTag{}, "is-inverted");

// Numerator forms the biquad kernels know, in kernel-set order from id 11.
enum Form : int32_t { formGeneral, formLowPass, formHighPass, formBandPass, formNotch };

// The working values of one design; a type formula fills b, a and form.
struct Work {
    // Coefficients before division by a0; the formulas leave that division to appendBiquad.
    double b0, b1, b2, a0, a1, a2;
    int32_t form;
    double A, bw, c, s, alpha, S;
};

// The denominator shared by every type but the peaking, shelving and pole-radius ones.
void bandDenominator(Work& w)
{
    w.a0 = 1.0 + w.alpha;
    w.a1 = -2.0 * w.c;
    w.a2 = 1.0 - w.alpha;
}

void lowPass(Work& w)
{
    // The numerator and the denominator both sum to 2 - 2c, so the gain at DC is 1, and b0 - b1 +
    // b2 = 0 puts the zero at Nyquist. With c = 0 the numerator is 0.5, 1, 0.5.
    w.b0 = (1.0 - w.c) / 2.0;
    w.b1 = 1.0 - w.c;
    w.b2 = (1.0 - w.c) / 2.0;
    bandDenominator(w);
    w.form = formLowPass;
}

void highPass(Work& w)
{
    // Mirror of the low-pass: the numerator sums to 0 at DC, and the gain at Nyquist is 1.
    w.b0 = (1.0 + w.c) / 2.0;
    w.b1 = -(1.0 + w.c);
    w.b2 = (1.0 + w.c) / 2.0;
    bandDenominator(w);
    w.form = formHighPass;
}

void bandPassPeak(Work& w)
{
    w.b0 = w.alpha;
    w.b1 = 0.0;
    w.b2 = -w.alpha;
    bandDenominator(w);
    w.form = formBandPass;
}

void bandPassSkirt(Work& w)
{
    // The peak gain is (s / 2) / alpha. With alpha = s / (2Q) that is Q.
    w.b0 = w.s / 2.0;
    w.b1 = 0.0;
    w.b2 = -w.s / 2.0;
    bandDenominator(w);
    w.form = formBandPass;
}

void notch(Work& w)
{
    w.b0 = 1.0;
    w.b1 = -2.0 * w.c;
    w.b2 = 1.0;
    bandDenominator(w);
    w.form = formNotch;
}

void allPass(Work& w)
{
    // The numerator is the denominator in reverse order, which keeps the magnitude at 1 and
    // changes only the phase.
    w.b0 = 1.0 - w.alpha;
    w.b1 = -2.0 * w.c;
    w.b2 = 1.0 + w.alpha;
    bandDenominator(w);
    w.form = formGeneral;
}

void peaking(Work& w)
{
    // The gain at w0 is (alpha A) / (alpha / A) = A squared, the requested linear gain. With A = 1
    // numerator and denominator are equal and the section is flat.
    w.b0 = 1.0 + w.alpha * w.A;
    w.b1 = -2.0 * w.c;
    w.b2 = 1.0 - w.alpha * w.A;
    w.a0 = 1.0 + w.alpha / w.A;
    w.a1 = -2.0 * w.c;
    w.a2 = 1.0 - w.alpha / w.A;
    w.form = formGeneral;
}

void lowShelf(Work& w)
{
    const double A = w.A;
    // The gain is A squared at DC and 1 at Nyquist; the high shelf below swaps the two ends.
    w.b0 = A * ((A + 1.0) - (A - 1.0) * w.c + w.S);
    w.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * w.c);
    w.b2 = A * ((A + 1.0) - (A - 1.0) * w.c - w.S);
    w.a0 = (A + 1.0) + (A - 1.0) * w.c + w.S;
    w.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * w.c);
    w.a2 = (A + 1.0) + (A - 1.0) * w.c - w.S;
    w.form = formGeneral;
}

void highShelf(Work& w)
{
    const double A = w.A;
    w.b0 = A * ((A + 1.0) + (A - 1.0) * w.c + w.S);
    w.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * w.c);
    w.b2 = A * ((A + 1.0) + (A - 1.0) * w.c - w.S);
    w.a0 = (A + 1.0) - (A - 1.0) * w.c + w.S;
    w.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * w.c);
    w.a2 = (A + 1.0) - (A - 1.0) * w.c - w.S;
    w.form = formGeneral;
}

// Poles at radius r and angle w0, zeros at their mirror images: b2 and a2 are formed from the
// sine and cosine parts, so they are 1 and r^2 up to rounding.
void poleAllPass(Work& w)
{
    // This type reads bw as the pole radius, so is-q and is-type2 have no effect on it. A radius
    // of 0.9 gives b0 and a2 of 0.81 with b2 at 1.
    const double r = w.bw;
    const double cr = w.c / r;
    const double sr = w.s / r;
    const double rc = r * w.c;
    const double rs = r * w.s;
    w.b0 = r * r;
    w.b1 = -2.0 * r * w.c;
    w.b2 = r * r * (cr * cr + sr * sr);
    w.a0 = 1.0;
    w.a1 = -2.0 * r * w.c;
    w.a2 = rc * rc + rs * rs;
    w.form = formGeneral;
}

void ownForm(Work& w)
{
    // The response is 1 at DC and -1 at Nyquist, so the magnitude is 1 at both ends.
    w.b0 = -w.c;
    w.b1 = 2.0;
    w.b2 = -w.c;
    bandDenominator(w);
    w.form = formGeneral;
}

using TypeFormula = void (*)(Work&);
// The position in this table is the type number, so the order must stay as it is. design indexes
// it without a check and relies on the range test in init.
constexpr TypeFormula kTypeFormulas[CAudioFilterRBJGen::kTypeCount] = {
    lowPass, highPass, bandPassPeak, bandPassSkirt, notch, allPass, peaking, lowShelf, highShelf, poleAllPass, ownForm,
};

} // namespace

CObject* CAudioFilterRBJGen::create(CObjectClass* record)
{
    auto* object = new CAudioFilterRBJGen();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterRBJGen::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterRBJGen::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    m_type = getAttrInt(kTypeAttr);
    if (m_type < 0 || m_type >= kTypeCount)
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified."),
                           getAttr(kTypeAttr));
    m_isQ = getAttrBool(kIsQAttr);
    m_isType2 = getAttrBool(kIsType2Attr);
    m_isInverted = getAttrBool(kIsInvertedAttr);
    return nullptr;
}

void CAudioFilterRBJGen::design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const
{
    double freq = 0.0;
    double gain = 0.0;
    double bw = 0.0;
    if (!findBandValues(values, valueCount, names, sampleRate, freq, gain, bw))
        return;

    Work w{};
    // A negative gain makes A NaN. The peaking and shelving formulas read A and then append
    // nothing; the other types are unaffected.
    w.A = std::sqrt(gain);
    w.bw = bw;
    // The angle is in radians per sample: 12000 Hz at 48000 Hz gives pi / 2, so s = 1 and c is 0
    // up to rounding.
    const double w0 = freq * 2.0 * std::numbers::pi / sampleRate;
    w.s = std::sin(w0);
    w.c = std::cos(w0);
    if (m_isQ) {
        w.alpha = w.s / (2.0 * bw);
        w.S = w.s * std::sqrt(w.A) / bw;
    } else {
        double V = bw * 0.5 * std::numbers::ln2;
        // For one octave at w0 = pi / 2, V grows from 0.3466 to 0.5444 and alpha comes to about
        // 0.572; with is-type2 it stays near 0.354. The sine test avoids 0 / 0 at frequency 0.
        if (!m_isType2 && w.s != 0.0)
            V = V * w0 / w.s;
        w.alpha = w.s * std::sinh(V);
        // Both branches give the same shelf term, 2 sqrt(A) alpha; the Q branch has it with alpha
        // already substituted.
        w.S = 2.0 * std::sqrt(w.A) * w.alpha;
    }
    kTypeFormulas[m_type](w);
    // Negating the numerator turns the phase over without touching the magnitude. The ratios
    // between its terms stay the same, so the form is kept.
    if (m_isInverted && (m_type == 0 || m_type == 1)) {
        w.b0 = -w.b0;
        w.b1 = -w.b1;
        w.b2 = -w.b2;
    }
    const double coeffs[6] = {w.b0, w.b1, w.b2, w.a0, w.a1, w.a2};
    appendBiquad(desc, context, CQUELMFilterWorkspace::kGeneralSetId + w.form, coeffs);
}

} // namespace qor
