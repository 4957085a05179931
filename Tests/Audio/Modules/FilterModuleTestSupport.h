// Test support for the filter modules: the product's generators and generator arrays in the shared
// tree ("shared::audio.flt.*", "shared::audio.fltarray.firhilb" and ".bandpass"), made as the
// description loader makes them; a generator that records what its designs receive; a signal fed
// through a wired module process in host blocks of given lengths; and an independent direct-form
// run of a biquad cascade to hold the outputs to.
#pragma once

#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "NoiseSignal.h"
#include "Audio/Filters/CAudioFilterDesc.h"
#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Audio/Filters/CAudioFilterUlbrinGen.h"
#include "Audio/Filters/CQUELMFilterWorkspace.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {

// A biquad cascade in direct form II from a description's sections, state kept between calls.
class ReferenceCascade {
public:
    explicit ReferenceCascade(const CAudioFilterDesc& desc)
    {
        for (int i = 0; i < desc.sections.count(); ++i) {
            const CAudioFilterSection& s = desc.sections[i];
            m_sections.push_back({s.numerator[0], s.numerator[1], s.numerator[2], s.denominator[0], s.denominator[1]});
        }
    }
    double step(double x)
    {
        for (Section& s : m_sections) {
            const double w = x - s.a1 * s.w1 - s.a2 * s.w2;
            x = s.b0 * w + s.b1 * s.w1 + s.b2 * s.w2;
            s.w2 = s.w1;
            s.w1 = w;
        }
        return x;
    }
    std::vector<double> run(const std::vector<double>& in)
    {
        std::vector<double> out;
        for (double x : in)
            out.push_back(step(x));
        return out;
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2;
        double w1 = 0.0;
        double w2 = 0.0;
    };
    std::vector<Section> m_sections;
};

// A generator that records what each design receives. With a value "sections" it appends that
// many biquads (rounded), section i with the coefficients kSections[i % 3], of the general form or,
// with a value "form", of the kernel set 11 + form; otherwise it appends nothing.
class CRecordingGen : public CAudioFilterGen {
public:
    struct Call {
        double rate;
        std::vector<double> values;
        std::map<std::string, int32_t> names;
        const double* points;
    };
    // {b0, b1, b2, a0, a1, a2} of three stable biquads.
    static constexpr double kSections[3][6] = {
        {0.2, 0.3, 0.1, 1.0, -0.5, 0.25}, {0.5, -0.4, 0.2, 1.0, 0.3, 0.4}, {0.9, 0.1, -0.3, 1.0, -1.2, 0.5}};

    static CObject* create(CObjectClass* record)
    {
        auto* object = new CRecordingGen();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CObject::registerHandlers(record); }

    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override
    {
        Call call{sampleRate, std::vector<double>(values, values + valueCount), {}, points};
        for (const auto& node : names)
            call.names[text8(node.key)] = static_cast<int32_t>(node.value);
        calls.push_back(call);
        double sections = 0.0;
        double form = 0.0;
        findValue(values, valueCount, names, CString("sections"), sections);
        findValue(values, valueCount, names, CString("form"), form);
        const int32_t kernelSetId = CQUELMFilterWorkspace::kGeneralSetId + static_cast<int32_t>(std::lround(form));
        for (int i = 0; i < static_cast<int>(std::lround(sections)); ++i)
            appendBiquad(desc, context, kernelSetId, kSections[i % 3]);
    }

    mutable std::vector<Call> calls;
};

class FilterModuleTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        audio = make<CObject>(shared, "core:object", "audio", {});
        flt = make<CObject>(audio, "core:object", "flt", {});
        hilbert = make<CAudioFilterFIRHilbGen>(flt, CAudioFilterFIRHilbGen::kTag, "hilb", {});
        make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "bp2_rbj2", {{"type", "2"}, {"is-type2", "true"}});
        make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "bp2b_rbj2", {{"type", "3"}, {"is-type2", "true"}});
        make<CAudioFilterUlbrinGen>(flt, CAudioFilterUlbrinGen::kTag, "bp2_ulbrinA", {{"type", "3"}});
        make<CAudioFilterUlbrinGen>(flt, CAudioFilterUlbrinGen::kTag, "bp2_ulbrinB", {{"type", "4"}});
        auto* fixed = begin<CAudioFilterSerialGen>(flt, CAudioFilterSerialGen::kTag, "bp2_ulbrinB_fixed");
        make<CAudioFilterSerialGenItem>(fixed, CAudioFilterSerialGenItem::kTag, "item",
                                        {{"fltgen", "^^bp2_ulbrinB"}, {"adjust", "1.0,1.0,0.924825"}});
        finish(fixed);
        arrays = make<CObject>(audio, "core:object", "fltarray", {});
        makeArray("firhilb", {"shared::audio.flt.hilb"});
        bandpass = makeArray("bandpass", {"shared::audio.flt.bp2_rbj2", "shared::audio.flt.bp2b_rbj2",
                                          "shared::audio.flt.bp2_ulbrinA", "shared::audio.flt.bp2_ulbrinB",
                                          "shared::audio.flt.bp2_ulbrinB_fixed"});
    }

    // T under parent after init and postInit; its children come next, then finish.
    template <class T>
    T* begin(CObject* parent, const char* tag, const char* name, const Attrs& attrs = {})
    {
        m_records.emplace_back(std::make_unique<CObjectClass>());
        T::registerHandlers(m_records.back().get());
        auto* object = static_cast<T*>(T::create(m_records.back().get()));
        EXPECT_EQ(nullptr, parent->linkChild(object, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, object->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, object->init());
        EXPECT_EQ(nullptr, object->postInit());
        return object;
    }
    template <class T>
    T* finish(T* object)
    {
        EXPECT_EQ(nullptr, object->initChilds());
        return object;
    }

    // An array "shared::audio.fltarray.<name>" whose item i names generators[i].
    CAudioFilterGenArray* makeArray(const char* name, const std::vector<const char*>& generators)
    {
        auto* array = begin<CAudioFilterGenArray>(arrays, CAudioFilterGenArray::kTag, name);
        for (size_t i = 0; i < generators.size(); ++i) {
            const std::string index = std::to_string(i);
            make<CAudioFilterGenArrayItem>(array, CAudioFilterGenArrayItem::kTag, "item",
                                           {{"fltgen", generators[i]}, {"index", index.c_str()}});
        }
        return finish(array);
    }

    // The signal through the process in host blocks cycling through blocks; every channel of the
    // source carries it. Returns what channel 0 of the sink received for it.
    std::vector<double> feed(CAudioProcessBase* process, const std::vector<double>& signal,
                             const std::vector<int32_t>& blocks)
    {
        const size_t before = sink->received.empty() ? 0 : sink->received[0].size();
        size_t at = 0;
        for (size_t b = 0; at < signal.size(); ++b) {
            const size_t n = std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), signal.size() - at);
            source->emit(static_cast<int32_t>(n), {std::vector<double>(signal.begin() + static_cast<long>(at),
                                                                       signal.begin() + static_cast<long>(at + n))});
            pass(process);
            at += n;
        }
        return std::vector<double>(sink->received[0].begin() + static_cast<long>(before), sink->received[0].end());
    }

    // After 30 blocks of warm-up, 30 more 512-frame blocks through the process (its sink not
    // recording) take no heap memory and no further context buffer slot.
    void expectSteadyWithoutAllocation(CAudioProcessBase* process)
    {
        sink->recording = false;
        auto run = [&] {
            for (int b = 0; b < 30; ++b) {
                source->emitConstant(512, 0.25);
                pass(process);
            }
        };
        run();
        const int32_t slotsBefore = context->usedSlotCount();
        CAllocationCounter counter;
        run();
        EXPECT_EQ(0, counter.count()) << counter.bytes() << " bytes";
        EXPECT_EQ(slotsBefore, context->usedSlotCount());
    }

    CObject* audio = nullptr;
    CObject* flt = nullptr;
    CObject* arrays = nullptr;
    CAudioFilterFIRHilbGen* hilbert = nullptr;
    CAudioFilterGenArray* bandpass = nullptr;

private:
    std::vector<std::unique_ptr<CObjectClass>> m_records;
};

} // namespace qor::test
