/*
 * Keeps a chain of filter stages in step with the sections a generator designs, and runs the
 * sub-block through them in order. Control passes from update to buildFilter, which decides
 * whether anything differs from the last design, and on to designSections, which starts, updates
 * or drops stages. The stages own references on context buffers, so every path that replaces or
 * removes one has to give its references back.
 */
#include "CModFilterIIRModule.h"

#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CQUELMFilterKernelSet.h"
#include "Core/RoundHalfAway.h"

namespace qor {

CModFilterIIRModule::~CModFilterIIRModule()
{
    dropStages(0);
}

void CModFilterIIRModule::bindParams()
{
    bindParam(0, index);
}

void CModFilterIIRModule::configure()
{
    if (needsConfigure) {
        needsConfigure = 0;
        generatorParams.bind(*this, {"count", "index", "points"});
    }
    dropStages(0);
    isFullReread = 1;
}

void CModFilterIIRModule::update()
{
    // The restart comes first and uses the coefficients the stages already have; a build after it
    // then moves them on to new ones.
    if (needsUpdate)
        resetSections();
    if (index.changed || generatorParams.changed)
        buildFilter();
}

void CModFilterIIRModule::buildFilter()
{
    // Returning here leaves isFullReread set, so the first build that finds all values still reads
    // every one of them.
    if (generatorParams.generators == nullptr || !generatorParams.hasAllValues())
        return;
    const int32_t item = roundHalfAwayToInt32(paramValue(index, 0.0));
    const int32_t n = generatorParams.count();
    bool changed = false;
    // No comparison is possible on this path, because the stored values may be absent or of
    // another length; everything is read and a design is forced.
    if (isFullReread) {
        isFullReread = 0;
        currentIndex = item;
        generator = generatorParams.generators->getGenerator(item);
        values.setCount(n, false);
        for (int32_t k = 0; k < n; ++k)
            values[k] = generatorParams.value(*this, k, 0);
        changed = true;
    } else {
        if (item != currentIndex) {
            currentIndex = item;
            generator = generatorParams.generators->getGenerator(item);
            // Another array item means another filter, so its stages start from silence instead of
            // crossing over from the old item's history.
            dropStages(0);
            changed = true;
        }
        for (int32_t k = 0; k < n; ++k) {
            const double value = generatorParams.value(*this, k, 0);
            if (value == values[k])
                continue;
            values[k] = value;
            changed = true;
        }
    }
    if (generator == nullptr) {
        dropStages(0);
        return;
    }
    if (changed)
        designSections();
}

void CModFilterIIRModule::designSections()
{
    if (generator == nullptr)
        return;
    CAudioFilterDesc desc;
    generator->design(desc, configSampleRate, values.data(), values.count(), generatorParams.names, context, nullptr);
    const int32_t count = desc.sections.count();
    for (int32_t l = 0; l < count; ++l) {
        // All sections are checked and stored before any stage is touched, so a failure in a later
        // section cannot leave a chain that mixes old and new stages.
        if (desc.sections[l].kernelSet == nullptr || !desc.sections[l].storeCoefficients(context)) {
            dropStages(0);
            return;
        }
    }
    for (int32_t l = 0; l < count; ++l) {
        const CAudioFilterSection& section = desc.sections[l];
        // Stages are appended one at a time, so the index can reach the count but not pass it:
        // with 2 stages and 3 sections, sections 0 and 1 use existing stages and section 2 appends
        // one.
        if (l == stages.count()) {
            stages.append(CModFilterIIRStage{nullptr, CQUELMContext::kNoBuffer, CQUELMContext::kNoBuffer, 0});
            startStage(stages[l], section);
            continue;
        }
        CModFilterIIRStage& stage = stages[l];
        // A section of another form cannot take over the running state of this one.
        if (stage.kernelSet != section.kernelSet) {
            startStage(stage, section);
            continue;
        }
        takeCoefficients(stage, section);
        context->callKernel(*stage.kernelSet->updateKernel, stage.coefficientCount, configSampleRate, stage.state,
                            stage.coefficients);
    }
    // A design with no section keeps the running stages; fewer sections leave no stale ones.
    if (count > 0)
        dropStages(count);
}

void CModFilterIIRModule::resetSections()
{
    for (CModFilterIIRStage& stage : stages)
        initStage(stage);
}

void CModFilterIIRModule::dropStages(int32_t first)
{
    // With no stages the loop body does not run and the context is not touched.
    for (int32_t l = stages.count() - 1; l >= first; --l) {
        context->releaseBuffer(stages[l].state);
        context->releaseBuffer(stages[l].coefficients);
    }
    if (first < stages.count())
        stages.setCount(first);
}

void CModFilterIIRModule::startStage(CModFilterIIRStage& stage, const CAudioFilterSection& section)
{
    // The order matters: initStage takes the state size and the init kernel from the kernel set
    // and passes the coefficients to that kernel, so both must be in place first.
    stage.kernelSet = section.kernelSet;
    takeCoefficients(stage, section);
    initStage(stage);
}

void CModFilterIIRModule::takeCoefficients(CModFilterIIRStage& stage, const CAudioFilterSection& section)
{
    // Retaining before releasing keeps the buffer alive even if the stage already holds the same
    // one. The stage's own reference also frees it from the lifetime of the description in
    // designSections.
    context->retainBuffer(section.coefficientBuffer, 1);
    context->releaseBuffer(stage.coefficients);
    stage.coefficients = section.coefficientBuffer;
    stage.coefficientCount = section.coefficientCount;
}

void CModFilterIIRModule::initStage(CModFilterIIRStage& stage)
{
    context->releaseBuffer(stage.state);
    stage.state = context->allocBuffer(static_cast<int32_t>(stage.kernelSet->stateSize));
    context->callKernel(*stage.kernelSet->initKernel, stage.coefficientCount, configSampleRate, stage.state,
                        stage.coefficients);
}

void CModFilterIIRModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    if (stages.isEmpty()) {
        passInput(0);
        return;
    }
    const int32_t last = stages.count() - 1;
    int32_t input = ports[0].handle();
    for (int32_t l = 0; l <= last; ++l) {
        // Only the last stage writes to the module's output. With three stages, the first two
        // write to temporary buffers; the first input is the port's buffer and is not released
        // here.
        const int32_t output = l == last ? takeOutput(0) : context->allocBuffer(frames * 8);
        context->callKernel(*stages[l].kernelSet->filterKernel, frames, 0.0, output, stages[l].state, input);
        // The buffer between two stages lives until the next stage has read it.
        if (l > 0)
            context->releaseBuffer(input);
        input = output;
    }
}

void CModFilterIIRModule::flushState()
{
    resetSections();
}

} // namespace qor
