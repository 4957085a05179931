// Test support for the meter modules: a module test whose processes post into a visualisation
// collector of the test's own (services.vizCollector), the environment at 30 readings per second,
// sine blocks, and the records an entry holds.
#pragma once

#include "ModuleTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizDataMeter.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace qor::test {

// Frames [start, start + frames) of a sine of amplitude a and frequency f at rate.
inline std::vector<double> sineBlock(double a, double f, double rate, int64_t start, int32_t frames)
{
    std::vector<double> v(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = a * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(start + i) / rate);
    return v;
}

class MeterTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        env->vizFps = 30.0;
        services.vizCollector = viz.get();
    }
    void TearDown() override
    {
        ModuleTest::TearDown();
        viz.reset();
    }

    // The source "src" with one channel per group given, connected to port 0 of process.
    CTestSource* feed(CAudioProcessBase* process, double rate, const std::vector<int32_t>& groups, int32_t port = 0,
                      const char* sourceName = "src")
    {
        CTestSource* made = makeSource(sourceName, rate, groups);
        made->connectTo(process, port, 0);
        return made;
    }

    // The records the entry of the process "plugin.<name>" holds, oldest first.
    std::vector<const CAudioVizDataMeter*> records(const char* name)
    {
        CAudioVizEntry* entry = viz->getVizEntry(CString((std::string("plugin.") + name).c_str()));
        std::vector<const CAudioVizDataMeter*> out;
        for (int32_t i = 0; i < entry->pending.count(); ++i)
            out.push_back(dynamic_cast<const CAudioVizDataMeter*>(entry->pending.at(i)));
        return out;
    }
    void clearRecords(const char* name)
    {
        viz->getVizEntry(CString((std::string("plugin.") + name).c_str()))->pending.deleteAll();
    }

    std::unique_ptr<CAudioVizCollector> viz = std::make_unique<CAudioVizCollector>();
};

} // namespace qor::test
