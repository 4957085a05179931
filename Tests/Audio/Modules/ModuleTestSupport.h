// Test support for the processing modules: module definitions made as the description loader makes
// them, with global parameters (so that changes reach the processes as change records) allocated by
// key; a module process wired by hand between test sources and a recording sink (graph I alone, no
// composite); changes of parameters stamped at a time; and the raised-cosine weight the
// cross-fades follow.
#pragma once

#include "Audio/Processes/ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Audio/Modules/CAudioModuleInstance.h"
#include "Audio/Modules/CAudioProcessTerminal.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {

// A module parameter: its name, its key ("index") and its default values per group ("0.5;0.75").
struct ModuleParam {
    const char* name;
    const char* index;
    const char* defaults;
    bool scopedToGroup0 = false;
};

// c of the k-th frame of a fade of length frames: old * (0.5 + c) + new * (0.5 - c).
inline double fadeWeight(int32_t k, int32_t frames)
{
    return 0.5 * std::cos(3.141592653589793 * k / frames);
}

class ModuleTest : public ProcessGraphTest {
protected:
    void SetUp() override
    {
        ProcessGraphTest::SetUp();
        makeConverters();
    }

    // A definition of class Def under the shared root, named defName, with attrs and the given
    // parameters (defined for the process "plugin.<defName>").
    template <class Def>
    Def* makeModuleDef(const char* defName, const Attrs& attrs, const std::vector<ModuleParam>& params)
    {
        m_classes.emplace_back(std::make_unique<CObjectClass>());
        Def::registerHandlers(m_classes.back().get());
        auto* definition = static_cast<Def*>(Def::create(m_classes.back().get()));
        EXPECT_EQ(nullptr, shared->linkChild(definition, CString("test:module-def"), CString(defName), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, definition->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, definition->init());
        EXPECT_EQ(nullptr, definition->postInit());
        for (const ModuleParam& p : params) {
            make<CAudioParamDef>(definition, "audio:param", p.name,
                                 {{"element-size", "1"},
                                  {"converter", "cvt-real"},
                                  {"min-values", "-100000"},
                                  {"max-values", "100000"},
                                  {"def-values", p.defaults},
                                  {"is-global", "true"}});
            make<CAudioParamAllocDef>(definition, "audio:param-alloc", p.name,
                                      {{"param-name", p.name}, {"index", p.index}});
            if (p.scopedToGroup0)
                make<CAudioParamScopeDef>(definition, "audio:param-scope", p.name,
                                          {{"param-name", p.name}, {"is-group0", "true"}});
        }
        EXPECT_EQ(nullptr, definition->initChilds());
        std::string processName = std::string("plugin.") + defName;
        definition->defineParams(CString(processName.c_str()), collector, 0.0);
        collector->applyPending(0.0);
        return definition;
    }

    // The definition's process "plugin.<defName>" as the graph makes it (createProcess: parameters
    // of every group, bound, initialised); owned by the test.
    template <class Process>
    Process* makeModuleProcess(CAudioProcessDefBase* definition)
    {
        const CString processName(("plugin." + text8(definition->getAttr(CString("name")))).c_str());
        CAudioProcessBase* process = nullptr;
        EXPECT_EQ(nullptr, definition->createProcess(process, processName, &services, 0.0, 0, 0, false, false, false));
        processes.emplace_back(process);
        auto* made = dynamic_cast<Process*>(process);
        EXPECT_NE(nullptr, made);
        return made;
    }

    // A source with one channel per group given, channel k carrying group groups[k].
    CTestSource* makeSource(const char* sourceName, double rate, const std::vector<int32_t>& groups,
                            int32_t latency = 0)
    {
        auto* source = makeProcess<CTestSource>(sourceName);
        std::vector<CAudioOutputChannel> channels;
        for (size_t k = 0; k < groups.size(); ++k)
            channels.push_back({static_cast<int32_t>(k), groups[k], latency});
        source->setOutputs(rate, channels);
        return source;
    }

    // source -> the definition's process (port 0) -> sink, the source with one channel per group
    // given (channel k of group groups[k], with latency).
    template <class Process>
    Process* wire(CAudioProcessDefBase* definition, double rate, const std::vector<int32_t>& groups,
                  int32_t latency = 0)
    {
        source = makeSource("src", rate, groups, latency);
        auto* process = makeModuleProcess<Process>(definition);
        sink = makeProcess<CTestSink>("sink");
        source->connectTo(process, 0, 0);
        process->connectTo(sink, 0, 0);
        return process;
    }
    // The process, then the sink, over what the sources emitted.
    void pass(CAudioProcessBase* process)
    {
        process->process();
        sink->process();
    }

    // A change of plugin.<process>.<param> for one group, stamped at time (seconds).
    void change(const char* fullName, int32_t group, double value, double time)
    {
        CAudioParam* param = collector->getParam(CString(fullName));
        CAudioParamChangeContext changeContext;
        changeContext.immediate = true;
        changeContext.time = time;
        param->setValues(makeChange(group, 0, {value}, param->values.format()), nullptr, changeContext);
    }

    static CAudioModule* moduleOf(const CAudioProcessTerminalBase* process, int index)
    {
        return process->instanceAt(index)->module;
    }

    CTestSource* source = nullptr;
    CTestSink* sink = nullptr;

private:
    std::vector<std::unique_ptr<CObjectClass>> m_classes;
};

} // namespace qor::test
