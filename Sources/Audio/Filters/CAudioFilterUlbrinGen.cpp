/*
 * Turns a centre frequency, a bandwidth in octaves and a linear gain into the six coefficients of
 * one biquad section, using one of six closed formulas. init reads the formula's index from an
 * attribute and checks it; design then reduces the band values to a Design, runs the formula from
 * kTypeFormulas and appends the result. Each formula writes b0, b1, b2, a0, a1, a2 without
 * dividing by a0. init must have succeeded before design, which indexes the table with m_type
 * unchecked.
 */
#include "Audio/Filters/CAudioFilterUlbrinGen.h"

#include "Audio/Filters/CQUELMFilterWorkspace.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qor {

namespace {

const CString kTypeAttr(CString::ConstantTag{}, "type");

constexpr double kPi = std::numbers::pi;
// The design constants as the formulas were fitted with them: single-precision 0.49 and 0.48,
// the powers of pi, and the two doubles next to 0.5.
constexpr double kLimit049 = double(0.49f); // 0.49000000953674316
constexpr double kLimit048 = double(0.48f); // 0.47999998927116394
constexpr double kTwoPiSq = 19.739208802178716;
constexpr double kPiSq = 9.869604401089358;
constexpr double kPi4 = 97.40909103400243;
constexpr double kHalfPiSq = 4.93480220054468;
constexpr double kInvTwoPi = 0.15915494309189535;
// Squared band edge gain of the band-pass types: the square of kSqrtHalf rounds to this value, and
// kHalfDown is 1 minus it.
constexpr double kHalfUp = 0.5000000000000001;
constexpr double kHalfDown = 0.4999999999999999;
constexpr double kSqrtHalf = 0.7071067811865476;

// Types 0, 1 and 2 divide by G^2 - 1 or its relatives.
double guardGain(double G)
{
    // Both sides of 1 go to the same value: 1.0005 and 0.9995 become 0.999, so G^2 - 1 is about
    // -0.002 instead of nearly zero.
    return std::fabs(G - 1.0) < 0.001 ? 0.999 : G;
}

struct Design {
    double u; // freq / Fs, cycles per sample
    double h; // half the bandwidth in octaves
    double G; // linear gain
};

// Centre and lower band edge in radians, each limited below Nyquist, and their squares.
struct LowerEdge {
    double w0, W, L;
};

LowerEdge lowerEdge(const Design& d)
{
    const double u0 = std::min(d.u, kLimit049);
    const double w0 = 2.0 * kPi * u0;
    const double ul = std::min(d.u * std::exp2(-d.h), kLimit048);
    const double wl = 2.0 * kPi * ul;
    return {w0, w0 * w0, wl * wl};
}

// Centre and lower band edge relative to Nyquist, kept away from a quarter of the sample rate.
struct NyquistRelative {
    double v, e;
};

NyquistRelative nyquistRelative(const Design& d)
{
    double v = std::min(2.0 * d.u, 0.99);
    double e = std::min(2.0 * d.u * std::exp2(-d.h), 0.98);
    // At v = 0.5 the squared gain Mq, taken at a quarter of the sample rate, equals the squared
    // peak gain, and the callers' k would divide by zero. Moving v to 0.495 avoids that; e is
    // scaled by the same factor to keep the bandwidth ratio.
    if (std::fabs(v - 0.5) < 0.01) {
        v = 0.99 * v;
        e = 0.99 * e;
    }
    return {v, e};
}

void peakingLowerEdge(const Design& d, double (&o)[6])
{
    const double G = guardGain(d.G);
    const LowerEdge le = lowerEdge(d);
    const double W = le.W;
    const double L = le.L;
    const double g2 = G * G;
    const double gb2 = std::sqrt(G) * std::sqrt(G);
    // D1, D2 and D3 are the expanded terms of the analog resonance evaluated at w = pi. The
    // resonance has gain 1 at DC, G at w0 and sqrt(G) at the lower edge, so gb2 is simply G. Their
    // quotient nq is the squared gain the section must have at Nyquist.
    const double D1 = L * kTwoPiSq * (g2 - 1.0) * W;
    const double D2 = (gb2 - g2) * L * (W * W + kPi4);
    const double D3 = (1.0 - gb2) * kPiSq * (L * L + W * W);
    const double nq = (gb2 * D1 + D2 + g2 * D3) / (D1 + D2 + D3);
    const double n = std::sqrt(nq);
    const double tw = std::tan(le.w0 / 2.0);
    const double t = tw * tw;
    // The analog response is equal at w and at w0^2 / w, so the frequency w0^2 / pi also has the
    // Nyquist gain n. m is that frequency after the tan(w / 2) mapping, and B is chosen so that
    // the section has gain n there too. With w0 = pi / 2 the frequency is pi / 4 and m = tan(pi /
    // 8) = 0.414.
    const double m = std::tan(W * kInvTwoPi);
    const double k = 1.0 / ((g2 - 1.0) * (m * m));
    const double s = std::sqrt((g2 - nq) * (g2 - 1.0)) * std::fabs(m * m * k);
    const double P = t * s;
    const double Q = t * (2.0 * (s - 1.0) - (1.0 - nq) * t * k);
    const double A = std::sqrt(Q);
    const double B = std::sqrt((2.0 * n * (1.0 - n) - (g2 - 1.0) * P * (1.0 - nq) * k) * P + nq * Q);
    // This expands (n s^2 + B s + P) / (s^2 + A s + P) with s = (1 - z^-1) / (1 + z^-1). Both
    // coefficient sums are 4P, giving gain 1 at DC; the alternating sums are 4n and 4, giving gain
    // n at Nyquist.
    o[0] = n + B + P;
    o[1] = 2.0 * (P - n);
    o[2] = n - B + P;
    o[3] = 1.0 + A + P;
    o[4] = 2.0 * (P - 1.0);
    o[5] = 1.0 - A + P;
}

void peakingNyquist(const Design& d, double (&o)[6])
{
    const double G = guardGain(d.G);
    const NyquistRelative nr = nyquistRelative(d);
    const double Vq = nr.v * nr.v;
    const double Vqq = Vq * Vq;
    const double Eq = nr.e * nr.e;
    const double g2 = G * G;
    const double gb2 = std::sqrt(G) * std::sqrt(G);
    const double hh = 1.0 - g2;
    const double c1 = (g2 - gb2) * Eq;
    const double c2 = (Vqq + 1.0) * c1;
    const double c3 = (4.0 * Vqq + 0.25) * c1;
    const double c4 = (gb2 - 1.0) * (Eq * Eq + Vqq);
    const double c5 = Eq * hh * 2.0 * Vq;
    const double dd = c4 + c5;
    const double nn = g2 * c4 + gb2 * c5;
    // Nq and Mq are the squared analog gains at Nyquist and at half of it. The second point maps
    // to tan(pi / 4) = 1, which is why B and A can be solved without a further tangent.
    const double Nq = (nn + c2) / (c2 + dd);
    const double Mq = (nn + c3) / (dd + c3);
    const double tv = std::tan(nr.v * kPi / 2.0);
    const double T = tv * tv;
    const double q = Nq - g2;
    const double r = std::sqrt(hh / q);
    const double k = 1.0 / ((Mq - g2) * q);
    const double z = 2.0 * T * q;
    const double y = (Mq - g2) * r * z;
    const double x = hh * (Nq - Mq) + T * T * q * (1.0 - Mq);
    // w / r is sqrt(Nq), the Nyquist gain; T ends both polynomials, so the DC gain is 1.
    const double w = std::sqrt(Nq) * r;
    const double z2 = (g2 - 1.0) * z;
    const double B = std::sqrt((g2 * x + Mq * z2 + std::sqrt(Nq) * y) * k);
    const double A = std::sqrt(k * (x + z2 + y));
    o[0] = B + T + w;
    o[1] = 2.0 * (T - w);
    o[2] = T - B + w;
    o[3] = A + r + T;
    o[4] = 2.0 * (T - r);
    o[5] = r - A + T;
}

void peakingOrfanidis(const Design& d, double (&o)[6])
{
    const double G = guardGain(d.G);
    // The band edges lie h octaves either side of the centre: u = 0.1 and h = 0.5 give a width of
    // 0.1 * (1.4142 - 0.7071) = 0.0707. The edge gain sqrt(G) is half the peak gain in decibels.
    CAudioFilterUlbrinGen::designOrfanidis(1.0, G, std::sqrt(G), d.u, d.u * (std::exp2(d.h) - std::exp2(-d.h)), o);
}

void bandPassLowerEdge(const Design& d, double (&o)[6])
{
    const LowerEdge le = lowerEdge(d);
    const double W = le.W;
    const double L = le.L;
    const double Cn = -kHalfPiSq * (L * L + W * W);
    const double E = L * kTwoPiSq * W;
    // Same evaluation at w = pi as in peakingLowerEdge, now with gain 0 at DC, 1 at the centre and
    // squared gain one half at the edge.
    const double nq = (kHalfUp * E + Cn) / (-kHalfDown * L * (W * W + kPi4) + E + Cn);
    const double n = std::sqrt(nq);
    const double tw = std::tan(le.w0 / 2.0);
    const double t = tw * tw;
    const double m = std::tan(W * kInvTwoPi);
    const double k = 1.0 / (m * m);
    const double s = std::sqrt(1.0 - nq) * std::fabs(m * m * k);
    const double P = t * s;
    const double Q = t * (2.0 * (s - 1.0) + nq * t * k);
    const double A = std::sqrt(Q);
    const double B = std::sqrt((2.0 * n * (0.0 - n) + nq * P * k) * P + nq * Q);
    // The numerator n s^2 + B s has no constant term, so its coefficients sum to zero and DC is
    // blocked. d.G scales the numerator alone, which leaves the poles independent of the gain.
    o[0] = (n + B) * d.G;
    o[1] = -2.0 * n * d.G;
    o[2] = d.G * (n - B);
    o[3] = A + 1.0 + P;
    o[4] = 2.0 * (P - 1.0);
    o[5] = 1.0 - A + P;
}

void bandPassNyquist(const Design& d, double (&o)[6])
{
    const NyquistRelative nr = nyquistRelative(d);
    const double Vq = nr.v * nr.v;
    const double Vqq = Vq * Vq;
    const double Eq = nr.e * nr.e;
    const double c5 = -Eq * 2.0 * Vq;
    const double c4 = kHalfUp * (Eq * Eq + Vqq);
    const double nn = kHalfUp * c5 + c4;
    const double dd = c4 + c5;
    const double Nq = nn / ((Vqq + 1.0) * Eq * kHalfDown + dd);
    const double Mq = nn / ((4.0 * Vqq + 0.25) * Eq * kHalfDown + dd);
    const double tv = std::tan(nr.v * kPi / 2.0);
    const double T = tv * tv;
    const double q = Nq - 1.0;
    // Nq lies below the squared peak gain of 1, so q is negative and the root is real. For Nq =
    // 0.36, r = 1.25 and w = 0.75, and w / r gives back the Nyquist gain 0.6.
    const double r = std::sqrt(-1.0 / q);
    const double k = 1.0 / (q * (Mq - 1.0));
    const double w = std::sqrt(Nq) * r;
    const double z = 2.0 * T * q;
    const double x = -(Nq - Mq) - T * T * q * Mq;
    const double B = std::sqrt((Mq * z + x) * k);
    const double A = std::sqrt(k * ((Mq - 1.0) * r * z + x + z));
    o[0] = B + w;
    o[1] = -2.0 * w;
    o[2] = w - B;
    o[3] = A + r + T;
    o[4] = 2.0 * (T - r);
    o[5] = r - A + T;
}

void bandPassOrfanidis(const Design& d, double (&o)[6])
{
    const double u5 = std::min(d.u, 0.5);
    // The upper edge stops at Nyquist so that the width stays below 0.5 and tan(dw / 2) in
    // designOrfanidis stays finite and positive. For u = 0.4 and h = 0.5 the edges are 0.5 and
    // 0.283, a width of 0.217.
    const double hi = std::min(std::exp2(d.h) * u5, 0.5);
    const double lo = std::exp2(-d.h) * u5;
    CAudioFilterUlbrinGen::designOrfanidis(0.0, 1.0, kSqrtHalf, u5, hi - lo, o);
}

using TypeFormula = void (*)(const Design&, double (&)[6]);
// The position in this table is the value of the "type" attribute, so reordering entries changes
// what existing types produce.
constexpr TypeFormula kTypeFormulas[CAudioFilterUlbrinGen::kTypeCount] = {
    peakingLowerEdge, peakingNyquist, peakingOrfanidis, bandPassLowerEdge, bandPassNyquist, bandPassOrfanidis,
};

} // namespace

// The command map points into the record, so the record must outlive the object. init is left to
// the caller.
CObject* CAudioFilterUlbrinGen::create(CObjectClass* record)
{
    auto* object = new CAudioFilterUlbrinGen();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterUlbrinGen::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterUlbrinGen::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // The value is stored before it is checked, so a rejected type remains in m_type after the
    // error.
    m_type = getAttrInt(kTypeAttr);
    if (m_type < 0 || m_type >= kTypeCount)
        return appendError(
            nullptr, QOR_HERE, fullName,
            CString("@qorstr_CAudioFilterUlbrinGen_init_InvalidType Invalid filter type '%1' specified."),
            getAttr(kTypeAttr));
    return nullptr;
}

void CAudioFilterUlbrinGen::design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                                   const CAudioFilterParamNames& names, CQUELMContext* context,
                                   const double* points) const
{
    double freq = 0.0;
    double gain = 0.0;
    double bw = 0.0;
    if (!findBandValues(values, valueCount, names, sampleRate, freq, gain, bw))
        return;
    // For 1000 Hz at 48000 Hz and one octave, u is 0.0208 and h is 0.5.
    const Design d{freq / sampleRate, bw / 2.0, gain};
    double coeffs[6];
    kTypeFormulas[m_type](d, coeffs);
    appendBiquad(desc, context, CQUELMFilterWorkspace::kGeneralSetId, coeffs);
}

// G must differ from both GB and G0, since F and G00 are divisors; the peaking caller ensures this
// through guardGain.
void CAudioFilterUlbrinGen::designOrfanidis(double G0, double G, double GB, double f0, double df, double (&o)[6])
{
    const double w0 = 2.0 * kPi * f0;
    const double dw = 2.0 * kPi * df;
    const double tw = std::tan(w0 / 2.0);
    const double td = std::tan(dw / 2.0);
    const double Gs = G * G;
    const double GBs = GB * GB;
    const double G0s = G0 * G0;
    const double F = std::fabs(Gs - GBs);
    const double F00 = std::fabs(GBs - G0s);
    const double span = w0 * w0 - kPiSq;
    const double span2 = span * span;
    // The squared Nyquist gain is a weighted mean of G0^2 and G^2. A narrow band pulls it towards
    // G0, a centre near Nyquist towards G.
    const double G1 = std::sqrt((G0s * span2 * F + Gs * kPiSq * F00 * dw * dw) / (span2 * F + kPiSq * F00 * dw * dw));
    const double G1s = G1 * G1;
    const double F11 = std::fabs(GBs - G1s);
    const double G11 = std::fabs(Gs - G1s);
    const double G00 = std::fabs(Gs - G0s);
    const double F01 = std::fabs(GBs - G0 * G1);
    const double G01 = std::fabs(Gs - G0 * G1);
    const double W2 = std::sqrt(G11 / G00) * (tw * tw);
    const double DW = (1.0 + std::sqrt(F00 / F11) * W2) * td;
    const double Cp = F11 * DW * DW - 2.0 * W2 * (F01 - std::sqrt(F00 * F11));
    const double Dp = 2.0 * W2 * (G01 - std::sqrt(G00 * G11));
    const double A = std::sqrt((Cp + Dp) / F);
    const double B = std::sqrt((Gs * Cp + GBs * Dp) / F);
    // The section is (G1 s^2 + B s + G0 W2) / (s^2 + A s + W2) in the bilinear variable, hence
    // gain G0 at DC and G1 at Nyquist.
    o[0] = G1 + G0 * W2 + B;
    o[1] = -2.0 * (G1 - G0 * W2);
    o[2] = G1 - B + G0 * W2;
    o[3] = 1.0 + W2 + A;
    o[4] = -2.0 * (1.0 - W2);
    o[5] = 1.0 + W2 - A;
}

} // namespace qor
