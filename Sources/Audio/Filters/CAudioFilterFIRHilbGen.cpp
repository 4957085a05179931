/*
 * Designs an odd-symmetric FIR filter as a single section of a filter description. design looks up
 * the length and checks it, designTaps sizes the tap array, and fillTaps computes one half and
 * mirrors it. Three cosine recurrences replace library calls inside the loop. The returned half
 * length is added to the description's latency.
 */
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include "Audio/Filters/CAudioFilterDesc.h"
#include "Core/CObjectClass.h"

#include <cmath>
#include <numbers>

namespace qor {

namespace {

// cos(phase + k step) for k = 0, 1, 2 ... by s[k+1] = 2 cos(step) s[k] - s[k-1], seeded with two
// library values, so a sequence of any length costs three library calls.
class CCosineSequence {
public:
    CCosineSequence(double phase, double step)
        : m_current(std::cos(phase)), m_next(std::cos(phase + step)), m_factor(2.0 * std::cos(step))
    {}
    double value() const { return m_current; }
    void advance()
    {
        // With phase 0 and step pi the factor is -2 and the seeds are 1 and -1, so the next term
        // is -2 x -1 - 1 = 1. Both old terms are needed before either is overwritten.
        const double after = m_factor * m_next - m_current;
        m_current = m_next;
        m_next = after;
    }

private:
    double m_current;
    double m_next;
    double m_factor;
};

} // namespace

CObject* CAudioFilterFIRHilbGen::create(CObjectClass* record)
{
    auto* object = new CAudioFilterFIRHilbGen();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterFIRHilbGen::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

int32_t CAudioFilterFIRHilbGen::halfLength(double sampleRate, double length)
{
    const double x = sampleRate * 0.5 * length;
    const double e = std::ceil(x);
    // The negated range test also sends NaN to -1 and keeps the cast within int32. For 44100 and
    // 0.050023, x is about 1103.007, so e is 1104.
    if (!(e >= 0.0 && e <= double(kMaxHalfLength)))
        return -1;
    return int32_t(e);
}

void CAudioFilterFIRHilbGen::fillTaps(double N, int32_t e, double* h)
{
    h[e] = 0.0;
    // With e 0 the centre tap is the whole filter, and N may be 0, which the window steps below
    // divide by.
    if (e == 0)
        return;
    constexpr double pi = std::numbers::pi;
    const double first = -double(e);
    CCosineSequence alternate(pi * first, pi);
    CCosineSequence window1(2.0 * pi * first / N, 2.0 * pi / N);
    CCosineSequence window2(4.0 * pi * first / N, 4.0 * pi / N);
    for (int32_t k = 0; k < e; ++k) {
        const double n = double(k - e);
        const double w = 0.42 + 0.5 * window1.value() + 0.08 * window2.value();
        // At n = -1 the cosine is -1, so the tap is 2 / pi, about 0.637, times the window, and its
        // mirror at n = 1 is the negative. n stays below 0, so the division is never by zero.
        h[k] = (alternate.value() - 1.0) / (pi * n) * w;
        h[2 * e - k] = -h[k];
        alternate.advance();
        window1.advance();
        window2.advance();
    }
}

void CAudioFilterFIRHilbGen::design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                                    const CAudioFilterParamNames& names, CQUELMContext* context,
                                    const double* points) const
{
    double length = 0.0;
    if (!findValue(values, valueCount, names, kLengthName, length))
        return;
    // Checked before addSection so that a refused length leaves no empty section behind, and so
    // that the -1 of designTaps never reaches the latency.
    if (halfLength(sampleRate, length) < 0)
        return;
    desc.latency += designTaps(sampleRate, length, desc.addSection()->numerator);
}

} // namespace qor
