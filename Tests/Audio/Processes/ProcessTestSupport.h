// Test support for the process graph: the parameter tree of ParamDefinitionTest plus a kernel
// context and the services record every process points to; a test definition class whose processes
// are CTestProcess; and three kinds of leaf process:
//   CTestSource  no inputs; emits blocks of given values on its output channels (a source process)
//   CTestProcess passes each input channel of port 0 on (the input buffer itself, a "QUELM_copy" or
//                a "QUELM_mulc" by gain) with its input latency plus addedLatency
//   CTestSink    no outputs; records every frame it reads, per port-0 channel, and its sub-blocks
// and a way to make definitions with children as the description loader does.
#pragma once

#include "Audio/ParamDefinitionTestSupport.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Kernels/QUELMVectorKernels.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

class CTestProcess : public CAudioProcessBase {
public:
    void rebuild() override
    {
        rebuilds += 1;
        if (paramMask != 0)
            masksSeen.push_back(paramMask);
        if (param != nullptr)
            valuesSeen.push_back(getParamValue(param, -1.0));
        if (!relinked)
            return;
        relinks += 1;
        restartOutputLinks();
        for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
            const CAudioLinkBlock& entry = defaultPort->channels[k].block;
            addOutputChannel(entry.key, entry.ordinal, maxInputLatency + addedLatency);
        }
    }

    void process() override
    {
        while (beginSubBlock()) {
            if (recording)
                subBlocks.push_back(subBlockFrames);
            for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
                const int32_t in = defaultPort->channelNodes[k]->handle;
                int32_t out = in;
                if (passThrough) {
                    context->retainBuffer(in, 1);
                } else {
                    out = context->allocBuffer(subBlockFrames * 8);
                    if (gain == 1.0)
                        context->callKernel(QUELM_copy, subBlockFrames, 0.0, out, in);
                    else
                        context->callKernel(QUELM_mulc, subBlockFrames, gain, out, in);
                }
                publishOutput(defaultPort->channels[k].block.key, out);
            }
            advanceClock();
            if (endSubBlock())
                break;
        }
    }

    void bindParams() override { bindParam(0, param, &paramMask); }

    void flush() override
    {
        flushes += 1;
        CAudioProcessBase::flush();
    }

    bool recording = true; // subBlocks (off where a test counts allocations)
    bool passThrough = false;
    double gain = 1.0;
    int32_t addedLatency = 0;
    int rebuilds = 0;
    int relinks = 0;
    int flushes = 0;
    std::vector<int32_t> subBlocks;
    CAudioParamCopy* param = nullptr;
    int32_t paramMask = 0;
    std::vector<int32_t> masksSeen;
    std::vector<double> valuesSeen;
};

// A definition ("test:process-def") whose processes are CTestProcess.
class CTestProcessDef : public CAudioProcessDefBase {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CTestProcessDef();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CAudioProcessBase* newProcess() override { return new CTestProcess(); }
};

class CTestSource : public CAudioProcessBase {
public:
    // A new output format: rate and one channel per entry {key, ordinal, latency}.
    void setOutputs(double rate, const std::vector<CAudioOutputChannel>& channels)
    {
        sampleRate = rate;
        restartOutputLinks(rate);
        for (const CAudioOutputChannel& c : channels)
            addOutputChannel(c.key, c.ordinal, c.latency);
    }
    // One block on every output channel: channel i carries values[i] (a single value is repeated
    // for frames frames). Advances the clock.
    void emit(int32_t frames, const std::vector<std::vector<double>>& values)
    {
        subBlockFrames = frames;
        for (int32_t c = 0; c < outputChannelCount; ++c) {
            const std::vector<double>& v = values[static_cast<size_t>(c) < values.size() ? c : values.size() - 1];
            const int32_t handle = context->allocBuffer(frames * 8);
            auto* data = static_cast<double*>(context->address(handle));
            for (int32_t i = 0; i < frames; ++i)
                data[i] = v.size() == 1 ? v[0] : v[static_cast<size_t>(i)];
            publishOutput(outputChannels[c].key, handle);
        }
        clock += frames / outputSampleRate;
    }
    // One block of a constant on every output channel, by kernel ("QUELM_fillc"): allocates
    // nothing on the heap.
    void emitConstant(int32_t frames, double value)
    {
        subBlockFrames = frames;
        for (int32_t c = 0; c < outputChannelCount; ++c) {
            const int32_t handle = context->allocBuffer(frames * 8);
            context->callKernel(QUELM_fillc, frames, value, handle);
            publishOutput(outputChannels[c].key, handle);
        }
        clock += frames / outputSampleRate;
    }
    // A ramp block: channel c frame i holds start + i + 1000 c.
    void emitRamp(int32_t frames, double start)
    {
        std::vector<std::vector<double>> values;
        for (int32_t c = 0; c < outputChannelCount; ++c) {
            std::vector<double> v(static_cast<size_t>(frames));
            for (int32_t i = 0; i < frames; ++i)
                v[static_cast<size_t>(i)] = start + i + 1000.0 * c;
            values.push_back(v);
        }
        emit(frames, values);
    }
};

class CTestSink : public CAudioProcessBase {
public:
    void process() override
    {
        while (beginSubBlock()) {
            if (!recording) {
                advanceClock();
                if (endSubBlock())
                    break;
                continue;
            }
            subBlocks.push_back(subBlockFrames);
            if (static_cast<int32_t>(received.size()) < defaultPort->channelCount)
                received.resize(static_cast<size_t>(defaultPort->channelCount));
            for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
                const auto* data = static_cast<const double*>(context->address(defaultPort->channelNodes[k]->handle));
                for (int32_t i = 0; i < subBlockFrames; ++i)
                    received[static_cast<size_t>(k)].push_back(data != nullptr ? data[i] : -12345.0);
            }
            advanceClock();
            if (endSubBlock())
                break;
        }
    }

    bool recording = true; // subBlocks and received (off where a test counts allocations)
    std::vector<int32_t> subBlocks;
    std::vector<std::vector<double>> received;
};

class ProcessGraphTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        services.env = env;
        services.context = context.get();
        services.collector = collector;
    }

    void TearDown() override
    {
        processes.clear();
        ParamDefinitionTest::TearDown();
    }

    // A configured process of type T (owned by the test) with an optional definition.
    template <class T>
    T* makeProcess(const char* processName, CAudioProcessDefBase* def = nullptr, int32_t group = 0,
                   double startTime = 0.0, bool groupScoped = true)
    {
        auto* process = new T();
        CAudioProcessSetup setup;
        setup.name = CString(processName);
        setup.definition = def;
        setup.services = &services;
        setup.groupIndex = group;
        setup.startTime = startTime;
        setup.groupScoped = groupScoped;
        process->configure(setup);
        processes.emplace_back(process);
        return process;
    }

    // A composite: a plain process that does no signal work and serves its consumers through
    // forwards and delegates.
    CAudioProcessBase* makeComposite(const char* processName)
    {
        auto* composite = makeProcess<CAudioProcessBase>(processName);
        composite->isLeaf = 0;
        return composite;
    }

    // A source with two channels (keys 0 and 1, ordinals 0 and 1) at rate, latency 0.
    CTestSource* makeStereoSource(const char* sourceName, double rate = 48000.0, int32_t latency = 0)
    {
        auto* source = makeProcess<CTestSource>(sourceName);
        source->setOutputs(rate, {{0, 0, latency}, {1, 1, latency}});
        return source;
    }

    // A test definition under the shared root, made as the description loader makes it: linked,
    // attributes stored, init and postInit, then its children (addChildren(def)), then initChilds.
    template <class AddChildren>
    CTestProcessDef* makeDefinition(const char* defName, const Attrs& attrs, AddChildren addChildren)
    {
        m_defClasses.emplace_back(std::make_unique<CObjectClass>());
        CAudioProcessDefBase::registerHandlers(m_defClasses.back().get());
        auto* definition = static_cast<CTestProcessDef*>(CTestProcessDef::create(m_defClasses.back().get()));
        EXPECT_EQ(nullptr, shared->linkChild(definition, CString("test:process-def"), CString(defName), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, definition->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, definition->init());
        EXPECT_EQ(nullptr, definition->postInit());
        addChildren(definition);
        EXPECT_EQ(nullptr, definition->initChilds());
        return definition;
    }
    CTestProcessDef* makeDefinition(const char* defName, const Attrs& attrs)
    {
        return makeDefinition(defName, attrs, [](CTestProcessDef*) {});
    }

    // Registers a creator for tag, with a class record of its own that lives as long as the test.
    void enter(const char* tag, CCreateFunction create, void (*registration)(CObjectClass*))
    {
        m_defClasses.emplace_back(std::make_unique<CObjectClass>());
        registration(m_defClasses.back().get());
        EXPECT_EQ(nullptr, CObject::registerCreator(CString(tag), create, m_defClasses.back().get()));
    }

    // Every process disconnected and deleted (in reverse order of making).
    void tearDownGraph()
    {
        for (auto& process : processes)
            process->disconnectOutputs();
        while (!processes.empty())
            processes.pop_back();
    }

    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    CAudioProcessServices services;
    std::vector<std::unique_ptr<CAudioProcessBase>> processes;

private:
    std::vector<std::unique_ptr<CObjectClass>> m_defClasses;
};

} // namespace qor::test
