/*
 * Turns the generators' designs into one running convolver and feeds it a sub-block at a time. The
 * configuration step fixes which value index belongs to which generator parameter; each update
 * then fills a value array by those indexes, runs the designs into one description, and takes the
 * taps of the first FIR section from it. The convolver pointer is the state that links building
 * and processing: while it is null, the input is passed through.
 */
#include "CModFilterFIRModule.h"

#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CQUELMConvolver.h"
#include "Audio/Filters/CQUELMTapBuffers.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>

namespace qor {

namespace {

const CString kPointsName(CString::ConstantTag{}, "points");
const CString kElementSizeName(CString::ConstantTag{}, "element-size");
const CString kElementCountName(CString::ConstantTag{}, "element-count");

} // namespace

CModFilterFIRModule::~CModFilterFIRModule()
{
    delete convolver;
}

void CModFilterFIRModule::bindParams()
{
    bindParam(0, count);
    bindParam(1, index);
    bindParam(2, latency);
    bindParam(3, fixsr);
}

void CModFilterFIRModule::configure()
{
    if (!needsConfigure)
        return;
    // Binding must happen once only, because bind appends to the copies and a second run would
    // register every parameter again.
    needsConfigure = 0;
    generatorParams.bind(*this, {"count", "index", "latency", "fixsr"});
    extraValueCount = 0;
    pointsIndex = generatorParams.indexOf(kPointsName);
    if (pointsIndex < 0)
        return;
    const int32_t n = generatorParams.count();
    elementSizeIndex = generatorParams.indexOf(kElementSizeName);
    if (elementSizeIndex < 0) {
        // Missing names get slots after the generator parameters. With 3 parameters and neither
        // name among them, the size takes index 3 and the count index 4; if the size is itself a
        // parameter, the count takes 3.
        elementSizeIndex = n;
        generatorParams.names.findOrInsert(kElementSizeName)->value = elementSizeIndex;
        ++extraValueCount;
    }
    elementCountIndex = generatorParams.indexOf(kElementCountName);
    if (elementCountIndex < 0) {
        elementCountIndex = n + extraValueCount;
        generatorParams.names.findOrInsert(kElementCountName)->value = elementCountIndex;
        ++extraValueCount;
    }
}

int32_t CModFilterFIRModule::blockLength(int32_t exponent)
{
    // The mask keeps the shift between 0 and 31, and 64 bits hold its largest result: exponent 7
    // gives 128, while 31 (or -1) gives 2147483648, which is cut to INT32_MAX before the clamp.
    const int64_t block = int64_t(1) << (exponent & 31);
    return CQUELMConvolver::clampBlockSize(static_cast<int32_t>(std::min<int64_t>(block, INT32_MAX)));
}

const double* CModFilterFIRModule::fillPoints(double* values) const
{
    if (pointsIndex < 0)
        return nullptr;
    const CAudioParamCopy* copy = generatorParams.copies[pointsIndex];
    if (copy == nullptr || !copy->storage.isDefined())
        return nullptr;
    const int32_t rowGroup = copy->isGroup0 ? 0 : group;
    const int32_t elements = copy->storage.elementCount(rowGroup);
    if (elements < 1)
        return nullptr;
    // When a parameter of this name exists, the slot belongs to it and designAll writes the
    // parameter's value over the one entered here.
    values[elementSizeIndex] = copy->storage.format().elementSize;
    values[elementCountIndex] = elements;
    return copy->storage.row(rowGroup);
}

const CAudioFilterSection* CModFilterFIRModule::designAll(CAudioFilterDesc& desc, double* values, int32_t valueCount,
                                                          const double* points, int32_t& firLatency,
                                                          int32_t& firCount) const
{
    const CAudioFilterSection* fir = nullptr;
    firLatency = 0;
    firCount = 0;
    const int32_t designs = roundHalfAwayToInt32(paramValue(count, 1.0));
    for (int32_t i = 0; i < designs; ++i) {
        // Each design reads its own element: with element 2 and a count of 3, the designs take
        // elements 2, 3 and 4. An index without a generator is skipped and the later designs still
        // run.
        const int32_t item =
            roundHalfAwayToInt32(CAudioProcessBase::readParamValue(index.value, group, element + i, 0.0));
        const CAudioFilterGen* generator = generatorParams.generators->getGenerator(item);
        if (generator == nullptr)
            continue;
        for (int32_t k = 0; k < generatorParams.count(); ++k)
            values[k] = generatorParams.value(*this, k, i);
        const bool fixed = CAudioProcessBase::readParamValue(fixsr.value, group, element + i, 0.0) >= 0.5;
        const int32_t firstSection = desc.sections.count();
        // All designs add to the same description, so one design's share is a difference: a
        // latency of 10 before and 74 after gives 64 for the section found.
        const int32_t latencyBefore = desc.latency;
        generator->design(desc, fixed ? kFixedSampleRate : configSampleRate, values, valueCount, generatorParams.names,
                          context, points);
        for (int32_t s = firstSection; s < desc.sections.count(); ++s) {
            if (!desc.sections[s].isFIR())
                continue;
            // Counting goes on after the first FIR section is found, since update needs the total
            // to tell whether sections were left out.
            ++firCount;
            if (fir != nullptr)
                continue;
            fir = desc.sections.at(s);
            firLatency = desc.latency - latencyBefore;
        }
    }
    return fir;
}

void CModFilterFIRModule::update()
{
    // The old convolver goes and the latency falls back to the input's before anything can fail,
    // so each early return below leaves a consistent pass-through.
    delete convolver;
    convolver = nullptr;
    if (entryCount > 0)
        entries[0].latency = configLatency;
    if (generatorParams.generators == nullptr || !generatorParams.hasAllValues())
        return;

    CInlineArray<double, 8> values;
    values.setCount(generatorParams.count() + extraValueCount, false);
    const double* points = fillPoints(values.data());
    // The section returned by designAll belongs to this description, which therefore has to
    // outlive the copying of the taps.
    CAudioFilterDesc desc;
    int32_t firLatency = 0;
    int32_t firCount = 0;
    const CAudioFilterSection* fir = designAll(desc, values.data(), values.count(), points, firLatency, firCount);
    if (fir == nullptr)
        return;
    // Combining several FIR sections into one filter is not defined: the first one runs alone,
    // with the latency of the design that made it.
    if (firCount > 1)
        logLine(CString("FIR filter combining is not implemented yet!"));

    CQUELMTapBuffers taps;
    if (!taps.assign(context, fir->numerator.data(), fir->numerator.count()))
        return;
    const int32_t block = blockLength(roundHalfAwayToInt32(paramValue(latency, kDefaultBlockExponent)));
    convolver = CQUELMConvolver::build(context, block, CQUELMConvolver::kDirectMode, taps.list());
    if (entryCount > 0) {
        // The sum is formed in 64 bits so that it cannot overflow before the clamp; an input
        // latency of 100, a design latency of 64 and a convolver latency of 128 report 292.
        const int64_t total = int64_t(configLatency) + firLatency + convolver->latency();
        entries[0].latency = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    }
}

void CModFilterFIRModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    if (convolver == nullptr) {
        passInput(0);
        return;
    }
    convolver->run(ports[0].handle(), takeOutput(0), frames);
}

void CModFilterFIRModule::flushState()
{
    if (convolver != nullptr)
        convolver->reset();
}

} // namespace qor
