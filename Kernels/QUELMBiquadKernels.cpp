/*
 * Runs second-order recursive filters over blocks of samples and glides to new coefficients when
 * they change. Set-up must come first: it clears the state and fixes the fade length that the
 * other kernels rely on. An update starts a crossfade or, while one is running, parks its
 * coefficients. Processing then advances the fade sample by sample, makes the incoming set current
 * at its end and starts a parked one. One template serves all output forms, so the recursion
 * exists once.
 */
#include "Kernels/QUELMBiquadKernels.h"

#include <cmath>
#include <numbers>

namespace qor {
namespace {

// The five output forms; each reads only the coefficients its design leaves free.
struct FormCommon {
    static double y(const CQUELMBiquadCoeffs& q, double w, double w1, double w2)
    {
        return (q.b0 * w + q.b1 * w1) + q.b2 * w2;
    }
};
// blend is linear, so b1 = 2 b0 and b2 = b0 in both sets also hold for every mix, and b0 alone
// suffices during a crossfade.
struct FormLowPass {
    static double y(const CQUELMBiquadCoeffs& q, double w, double w1, double w2)
    {
        return q.b0 * ((w + 2.0 * w1) + w2);
    }
};
struct FormHighPass {
    static double y(const CQUELMBiquadCoeffs& q, double w, double w1, double w2)
    {
        return q.b0 * ((w - 2.0 * w1) + w2);
    }
};
struct FormBandPass {
    static double y(const CQUELMBiquadCoeffs& q, double w, double w1, double w2) { return q.b0 * (w - w2); }
};
struct FormNotch {
    static double y(const CQUELMBiquadCoeffs& q, double w, double w1, double w2) { return q.b0 * (w + w2) + q.b1 * w1; }
};

CQUELMBiquadCoeffs loadCoeffs(const double* c)
{
    return {c[0], c[1], c[2], -c[3], -c[4]};
}

CQUELMBiquadCoeffs blend(const CQUELMBiquadCoeffs& incoming, const CQUELMBiquadCoeffs& inUse, double wNew, double wOld)
{
    return {incoming.b0 * wNew + inUse.b0 * wOld, incoming.b1 * wNew + inUse.b1 * wOld,
            incoming.b2 * wNew + inUse.b2 * wOld, incoming.na1 * wNew + inUse.na1 * wOld,
            incoming.na2 * wNew + inUse.na2 * wOld};
}

// Starts a crossfade from the coefficients in use to st.in, the outgoing filter continuing from
// the current delay values.
void startFade(CQUELMBiquadState& st)
{
    constexpr double pi = std::numbers::pi;
    const int32_t L = st.L >= 1 ? st.L : 1;
    const double step = pi / L;
    // Starts the cosine at j = 0; cos is even, so the value before it is 0.5 cos(pi / L). For L =
    // 4, m runs 0.5, 0.354, 0, -0.354, and the new filter's weight 0.5 - m runs 0, 0.146, 0.5,
    // 0.854 before it takes over alone.
    st.m = 0.5 * std::sin(pi / 2);
    st.mPrev = 0.5 * std::sin(pi / 2 - step);
    st.k = 2.0 * std::cos(step);
    st.remaining = L;
    st.o1 = st.w1;
    st.o2 = st.w2;
}

void kernelSetup(const CQUELMKernelCall& call)
{
    auto* st = quelmState<CQUELMBiquadState>(call, 0);
    st->cur = loadCoeffs(quelmBuf(call, 1));
    st->w1 = 0.0;
    st->w2 = 0.0;
    // With remaining and pending at 0, the fields in, pend, o1 and o2 are not read until an update
    // fills them.
    st->remaining = 0;
    st->pending = 0;
    st->L = quelmBiquadFadeLength(call.constant);
}

void kernelUpdate(const CQUELMKernelCall& call)
{
    auto* st = quelmState<CQUELMBiquadState>(call, 0);
    const CQUELMBiquadCoeffs c = loadCoeffs(quelmBuf(call, 1));
    if (st->remaining != 0) {
        st->pend = c;
        st->pending = 1;
        return;
    }
    st->in = c;
    startFade(*st);
}

template <class Form>
void kernelProcess(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* out = quelmBuf(call, 0);
    auto* st = quelmState<CQUELMBiquadState>(call, 1);
    const double* in = quelmBuf(call, 2);

    int i = 0;
    double w1 = st->w1;
    double w2 = st->w2;
    if (st->remaining >= 1) {
        double o1 = st->o1;
        double o2 = st->o2;
        double m = st->m;
        double mPrev = st->mPrev;
        for (; i < n && st->remaining >= 1; ++i) {
            const double x = in[i];
            const double wNew = 0.5 - m;
            const double wOld = 0.5 + m;
            const CQUELMBiquadCoeffs& c = st->cur;
            // The incoming filter runs on blended coefficients, not on its target ones, so its
            // response glides while the two outputs are mixed as well.
            const CQUELMBiquadCoeffs q = blend(st->in, c, wNew, wOld);
            const double ow = (x + c.na1 * o1) + c.na2 * o2;
            const double yOld = Form::y(c, ow, o1, o2);
            const double w = (x + q.na1 * w1) + q.na2 * w2;
            const double yNew = Form::y(q, w, w1, w2);
            out[i] = yNew * wNew + yOld * wOld;
            o2 = o1;
            o1 = ow;
            w2 = w1;
            w1 = w;
            const double mNext = st->k * m - mPrev;
            mPrev = m;
            m = mNext;
            if (--st->remaining != 0)
                continue;
            st->cur = st->in;
            if (!st->pending)
                continue;
            st->in = st->pend;
            st->pending = 0;
            // startFade copies w1 and w2 from the state into o1 and o2, so the locals must be
            // written back first and the fade locals reloaded afterwards.
            st->w1 = w1;
            st->w2 = w2;
            startFade(*st);
            o1 = st->o1;
            o2 = st->o2;
            m = st->m;
            mPrev = st->mPrev;
        }
        st->o1 = o1;
        st->o2 = o2;
        st->m = m;
        st->mPrev = mPrev;
    }

    // Copied after the fade loop, which may have replaced cur.
    const CQUELMBiquadCoeffs c = st->cur;
    for (; i < n; ++i) {
        const double w = (in[i] + c.na1 * w1) + c.na2 * w2;
        out[i] = Form::y(c, w, w1, w2);
        w2 = w1;
        w1 = w;
    }
    st->w1 = w1;
    st->w2 = w2;
}

} // namespace

int32_t quelmBiquadFadeLength(double sampleRate)
{
    const double length = std::round(0.025 * sampleRate);
    // Negated so that NaN takes this branch too; a rate of 48000 passes and gives 1200.
    if (!(length >= 1.0))
        return 1;
    // Caps at 2^30, infinity included, so the cast stays within int32_t.
    if (length >= 1073741824.0)
        return 1073741824;
    return static_cast<int32_t>(length);
}

// In these entries the first number equals the count of buffers used, and the set bits of the
// second match the buffers written.
const CQUELMKernelDesc QUELM_fltbiqi = {kernelSetup, 2, 1, "QUELM_fltbiqi"};
const CQUELMKernelDesc QUELM_fltbiqu = {kernelUpdate, 2, 1, "QUELM_fltbiqu"};
const CQUELMKernelDesc QUELM_fltbiqcommon = {kernelProcess<FormCommon>, 3, 3, "QUELM_fltbiqcommon"};
const CQUELMKernelDesc QUELM_fltbiqlp = {kernelProcess<FormLowPass>, 3, 3, "QUELM_fltbiqlp"};
const CQUELMKernelDesc QUELM_fltbiqhp = {kernelProcess<FormHighPass>, 3, 3, "QUELM_fltbiqhp"};
const CQUELMKernelDesc QUELM_fltbiqbp = {kernelProcess<FormBandPass>, 3, 3, "QUELM_fltbiqbp"};
const CQUELMKernelDesc QUELM_fltbiqnotch = {kernelProcess<FormNotch>, 3, 3, "QUELM_fltbiqnotch"};

} // namespace qor
