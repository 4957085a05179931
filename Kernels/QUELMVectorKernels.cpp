/*
 * Runs simple arithmetic over vectors of doubles, plus a crossfade whose weights come from a
 * recursion instead of a sine per sample. Most kernels return early on an empty call, fetch their
 * buffers and pass a lambda to elementwise, which picks a restrict loop when the output is apart
 * from the inputs and an ordered loop otherwise. The fills write bit patterns, and a few kernels
 * loop directly. The crossfade is the one pair with state: kernelXfadei prepares it, and
 * kernelXfade advances it from call to call.
 */
#include "Kernels/QUELMVectorKernels.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace qor {
namespace {

// True when the n doubles at a and at b share no byte. The overlap test is done once per call;
// buffers that are apart take loops the compiler may vectorise (every element is computed by the
// same formula either way, so the grouping does not change the bits).
inline bool apart(const double* a, const double* b, int n)
{
    // The addresses are compared as integers because ordering pointers into unrelated arrays has
    // no specified result. The ranges are half open, so touching buffers count as apart: 4 doubles
    // at 1000 end at 1032, and a buffer starting at 1032 passes. n has to be positive, as a
    // negative one would become a huge unsigned size; the kernels return before this for such
    // counts.
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(double);
    return pa + bytes <= pb || pb + bytes <= pa;
}

// d[i] = f(d[i], a[i], ...). The plain forms run in ascending order and store each element before
// the next is read, which is the contract for overlapping buffers.
template <class F>
inline void loopPlain(double* d, const double* a, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i]);
}
// The restrict qualifiers promise the compiler that no element stored through d is reached through
// another pointer. Call this form after apart has confirmed it, otherwise the behaviour is
// undefined.
template <class F>
inline void loopApart(double* __restrict d, const double* __restrict a, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i]);
}
template <class F>
inline void loopPlain(double* d, const double* a, const double* b, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i], b[i]);
}
template <class F>
inline void loopApart(double* __restrict d, const double* __restrict a, const double* __restrict b, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i], b[i]);
}
template <class F>
inline void loopPlain(double* d, const double* a, const double* b, const double* e, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i], b[i], e[i]);
}
template <class F>
inline void loopApart(double* __restrict d, const double* __restrict a, const double* __restrict b,
                      const double* __restrict e, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(d[i], a[i], b[i], e[i]);
}

template <class F>
inline void elementwise(double* d, const double* a, int n, F f)
{
    if (apart(d, a, n)) {
        loopApart(d, a, n, f);
        return;
    }
    loopPlain(d, a, n, f);
}
template <class F>
inline void elementwise(double* d, const double* a, const double* b, int n, F f)
{
    // Just the pairs that include d are tested. a and b are read and not written, so they may
    // overlap each other, or be the same vector, without breaking the restrict promise. Working in
    // place, with d equal to a, takes the plain loop.
    if (apart(d, a, n) && apart(d, b, n)) {
        loopApart(d, a, b, n, f);
        return;
    }
    loopPlain(d, a, b, n, f);
}
template <class F>
inline void elementwise(double* d, const double* a, const double* b, const double* e, int n, F f)
{
    if (apart(d, a, n) && apart(d, b, n) && apart(d, e, n)) {
        loopApart(d, a, b, e, n, f);
        return;
    }
    loopPlain(d, a, b, e, n, f);
}

// Stores the 64-bit pattern of one value n times, so NaN payloads and -0.0 survive unchanged.
inline void fillBits(double* d, int n, uint64_t bits)
{
    uint64_t* p = reinterpret_cast<uint64_t*>(d);
    for (int i = 0; i < n; ++i)
        p[i] = bits;
}

inline uint64_t bitsOf(double v)
{
    uint64_t bits;
    // Copying the bytes keeps the representation, whereas a numeric cast would convert the value
    // and turn 1.5 into 1.
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

void kernelCopy(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    double* d = quelmBuf(call, 0);
    const double* s = quelmBuf(call, 1);
    // Copying a vector onto itself changes nothing, so it ends here. The count test also keeps a
    // negative n from reaching the size conversion below.
    if (n <= 0 || d == s)
        return;
    if (apart(d, s, n)) {
        if (n > 12) {
            // memcpy requires buffers that do not overlap, which the enclosing test has
            // established. Shorter vectors take the loop, with the same result.
            std::memcpy(d, s, static_cast<size_t>(n) * sizeof(double));
            return;
        }
        loopApart(d, s, n, [](double, double a) { return a; });
        return;
    }
    // Ascending order shows when d starts one element after s: 1, 2, 3, 4 in s spreads the 1 into
    // every element of d, because each store is the next read. memmove would keep the old values
    // and so give another result.
    loopPlain(d, s, n, [](double, double a) { return a; });
}

void kernelFill0(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    fillBits(quelmBuf(call, 0), call.frames, 0);
}

void kernelFillc(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    fillBits(quelmBuf(call, 0), call.frames, bitsOf(call.constant));
}

void kernelFilld(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    uint64_t bits;
    // The pattern is taken before filling starts, so the source value may lie inside the vector
    // being filled.
    std::memcpy(&bits, quelmBuf(call, 1), sizeof bits);
    fillBits(quelmBuf(call, 0), call.frames, bits);
}

void kernelAddcid(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* d = quelmBuf(call, 0);
    // Holding the addend in a local matters when it lies inside d. For d = 1, 2 with the addend at
    // d[0], the result is 2, 3; reading it again for each element would give 2, 4.
    const double v = quelmBuf(call, 1)[0];
    for (int i = 0; i < n; ++i)
        d[i] = d[i] + v;
}

void kernelAdd2(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [](double, double a, double b) { return a + b; });
}

void kernelAdd2i(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), call.frames, [](double d, double a) { return a + d; });
}

void kernelAdd3(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), quelmBuf(call, 3), call.frames,
                [](double, double a, double b, double e) { return (a + b) + e; });
}

void kernelAdd4(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* d = quelmBuf(call, 0);
    const double* a = quelmBuf(call, 1);
    const double* b = quelmBuf(call, 2);
    const double* e = quelmBuf(call, 3);
    const double* f = quelmBuf(call, 4);
    // There is no overlap test for five buffers. This loop already stores each element before
    // reading the next, so it keeps the ordered contract by itself.
    for (int i = 0; i < n; ++i)
        d[i] = ((a[i] + b[i]) + e[i]) + f[i];
}

void kernelAdd2mul(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    const double c = call.constant;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [c](double, double a, double b) { return (a + b) * c; });
}

void kernelAdd3mul(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    const double c = call.constant;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), quelmBuf(call, 3), call.frames,
                [c](double, double a, double b, double e) { return ((a + b) + e) * c; });
}

void kernelMulc(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    const double c = call.constant;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), call.frames, [c](double, double a) { return a * c; });
}

void kernelMulci(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* d = quelmBuf(call, 0);
    const double c = call.constant;
    for (int i = 0; i < n; ++i)
        d[i] = d[i] * c;
}

void kernelMul2(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [](double, double a, double b) { return a * b; });
}

void kernelMul2addi(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [](double d, double a, double b) { return a * b + d; });
}

void kernelMix(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    const double c = call.constant;
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [c](double, double a, double b) { return (a - b) * c + b; });
}

void kernelMix2(const CQUELMKernelCall& call)
{
    if (call.frames <= 0)
        return;
    const double* gains = quelmBuf(call, 3);
    const double g0 = gains[0];
    const double g1 = gains[1];
    // The two weights are independent and need not add up to 1.
    elementwise(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames,
                [g0, g1](double, double a, double b) { return a * g0 + b * g1; });
}

void kernelXfadei(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    constexpr double pi = std::numbers::pi;
    // The fade covers half a sine period in n frames; the early return above keeps n = 0 out of
    // this division.
    const double step = pi / n;
    const double phi = (2.0 * call.constant + 0.5) * pi;
    auto* st = quelmState<CQUELMXfadeState>(call, 0);
    st->t = 0.5 * std::sin(phi);
    // The recursion needs two neighbouring points, so the one a step before the start is computed
    // too. For n = 4 and phase 0, t is 0.5, tPrev about 0.3536 and k about 1.4142.
    st->tPrev = 0.5 * std::sin(phi - step);
    st->k = 2.0 * std::cos(step);
}

void kernelXfade(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* d = quelmBuf(call, 0);
    // The state must come from kernelXfadei, whose frame count sets the fade length. The count
    // here is just the size of this piece, so a fade of 4 frames can run as two calls of 2.
    auto* st = quelmState<CQUELMXfadeState>(call, 1);
    const double* to = quelmBuf(call, 2);
    const double* from = quelmBuf(call, 3);
    double t = st->t;
    double tPrev = st->tPrev;
    const double k = st->k;
    for (int i = 0; i < n; ++i) {
        // The weights add up to 1, so equal inputs pass at their own level apart from rounding.
        // For the 4-frame fade from phase 0, t runs 0.5, 0.3536, 0, -0.3536; it reaches -0.5, full
        // weight on to, one frame after the end.
        d[i] = (0.5 - t) * to[i] + (0.5 + t) * from[i];
        // This is sin(x + s) = 2 cos(s) sin(x) - sin(x - s). tPrev has to take the old t before t
        // is replaced, or the next step would lose a point.
        const double tNext = k * t - tPrev;
        tPrev = t;
        t = tNext;
    }
    // Both values go back so that the next call continues at the following frame; k stays fixed
    // for the whole fade.
    st->t = t;
    st->tPrev = tPrev;
}

} // namespace

const CQUELMKernelDesc QUELM_copy = {kernelCopy, 2, 1, "QUELM_copy"};
const CQUELMKernelDesc QUELM_fill0 = {kernelFill0, 1, 1, "QUELM_fill0"};
const CQUELMKernelDesc QUELM_fillc = {kernelFillc, 1, 1, "QUELM_fillc"};
const CQUELMKernelDesc QUELM_filld = {kernelFilld, 2, 1, "QUELM_filld"};
const CQUELMKernelDesc QUELM_addcid = {kernelAddcid, 2, 1, "QUELM_addcid"};
const CQUELMKernelDesc QUELM_add2 = {kernelAdd2, 3, 1, "QUELM_add2"};
const CQUELMKernelDesc QUELM_add2i = {kernelAdd2i, 2, 1, "QUELM_add2i"};
const CQUELMKernelDesc QUELM_add3 = {kernelAdd3, 4, 1, "QUELM_add3"};
const CQUELMKernelDesc QUELM_add4 = {kernelAdd4, 5, 1, "QUELM_add4"};
const CQUELMKernelDesc QUELM_add2mul = {kernelAdd2mul, 3, 1, "QUELM_add2mul"};
const CQUELMKernelDesc QUELM_add3mul = {kernelAdd3mul, 4, 1, "QUELM_add3mul"};
const CQUELMKernelDesc QUELM_mulc = {kernelMulc, 2, 1, "QUELM_mulc"};
const CQUELMKernelDesc QUELM_mulci = {kernelMulci, 1, 1, "QUELM_mulci"};
const CQUELMKernelDesc QUELM_mul2 = {kernelMul2, 3, 1, "QUELM_mul2"};
const CQUELMKernelDesc QUELM_mul2addi = {kernelMul2addi, 3, 1, "QUELM_mul2addi"};
const CQUELMKernelDesc QUELM_mix = {kernelMix, 3, 1, "QUELM_mix"};
const CQUELMKernelDesc QUELM_mix2 = {kernelMix2, 4, 1, "QUELM_mix2"};
const CQUELMKernelDesc QUELM_xfadei = {kernelXfadei, 1, 1, "QUELM_xfadei"};
const CQUELMKernelDesc QUELM_xfade = {kernelXfade, 4, 3, "QUELM_xfade"};

} // namespace qor
