// Test support for composite, multi-band and stacked processes: the definitions of
// Fixtures/Graph.xml loaded into the shared tree with the classes their tags name ("test:pass" a
// pass-through definition, "test:fail" one whose processes fail init, "audio:modNode" a
// pass-through definition bearing the node tag), processes made by createProcess as the instance
// makes its top process, inputs fed from outside the graph as the instance feeds the host input,
// and parameters set as the host or the editor sets them.
#pragma once

#include "ProcessTestSupport.h"

#include "Audio/Processes/CAudioLinkGeneration.h"
#include "Audio/Processes/CAudioLinkOutput.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"

#include <memory>
#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorProcessTestResources[];
extern const int qorProcessTestResourcesCount;
} // namespace qor

namespace qor::test {

// Enters the embedded fixtures of the process tests in the resource directory.
inline void registerProcessFixtures()
{
    for (int i = 0; i < qorProcessTestResourcesCount; ++i) {
        const EmbeddedResource& entry = qorProcessTestResources[i];
        const uint32_t size =
            entry.data[0] | entry.data[1] << 8 | entry.data[2] << 16 | static_cast<uint32_t>(entry.data[3]) << 24;
        registerResource(CString(entry.name), entry.data + 4, static_cast<int32_t>(size));
    }
}

class CFailingProcess : public CTestProcess {
public:
    CErrorTrace* init() override
    {
        return appendError(nullptr, QOR_HERE, g_emptyString, "@test_init_Fails Init of a test process failed.");
    }
};

class CFailingProcessDef : public CAudioProcessDefBase {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CFailingProcessDef();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CAudioProcessBase* newProcess() override { return new CFailingProcess(); }
};

class GraphTest : public ProcessGraphTest {
protected:
    static constexpr double kRate = 48000.0;

    void SetUp() override
    {
        ProcessGraphTest::SetUp();
        enter("core:object", CObject::create, CObject::registerHandlers);
        enter("audio:process-def", CAudioProcessDef::create, CAudioProcessDef::registerHandlers);
        enter("audio:process-link", CAudioProcessLinkDef::create, CAudioProcessLinkDef::registerHandlers);
        enter("audio:process-bypass-state", CAudioProcessBypassStateDef::create,
              CAudioProcessBypassStateDef::registerHandlers);
        enter("audio:modNode", CTestProcessDef::create, CAudioProcessDefBase::registerHandlers);
        enter("test:pass", CTestProcessDef::create, CAudioProcessDefBase::registerHandlers);
        enter("test:fail", CFailingProcessDef::create, CAudioProcessDefBase::registerHandlers);
        registerProcessFixtures();
        ASSERT_EQ(nullptr, shared->loadFromResource("Graph.xml", false));
    }

    void TearDown() override
    {
        tearDownGraph();
        ProcessGraphTest::TearDown();
        CObject::clearCreators();
        clearResources();
    }

    template <class T = CAudioProcessDefBase>
    T* def(const char* path)
    {
        T* found = nullptr;
        EXPECT_EQ(nullptr, shared->findObjectChecked(found, CString(path)));
        return found;
    }

    // A process of the definition at path, made as the instance makes its top process (start time
    // 0, group 0, stack index 0, all flags false) and owned by the test; the message of a failure
    // goes to *failure (the process, if any, is still returned).
    template <class T = CAudioProcessBase>
    T* create(const char* path, const char* processName, std::string* failure = nullptr)
    {
        CAudioProcessBase* slot = nullptr;
        CErrorTrace* chain =
            def(path)->createProcess(slot, CString(processName), &services, 0.0, 0, 0, false, true, false);
        const std::string message = takeMessage(chain);
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ("", message);
        if (slot != nullptr)
            processes.emplace_back(slot);
        return dynamic_cast<T*>(slot);
    }

    // An input of a process fed from outside the graph: one channel per entry {key, ordinal} at
    // kRate, latency 0.
    CAudioLinkGeneration* openInput(CAudioProcessBase* process, int32_t port,
                                    const std::vector<std::pair<int32_t, int32_t>>& channels)
    {
        CAudioLinkOutput* view = process->getInputPort(port, 0, 0.0);
        m_inputs.push_back(view);
        return restartInput(view, channels);
    }
    // A new channel layout on an input (a new generation).
    CAudioLinkGeneration* restartInput(CAudioLinkOutput* view, const std::vector<std::pair<int32_t, int32_t>>& channels)
    {
        CAudioLinkGeneration* generation = view->beginGeneration(kRate);
        for (const auto& [key, ordinal] : channels)
            generation->addChannel(key, ordinal, 0);
        return generation;
    }
    CAudioLinkOutput* inputView(int index) const { return m_inputs[static_cast<size_t>(index)]; }

    // One block of frames frames on every channel of an input: channel c holds value + c.
    void feed(CAudioLinkGeneration* generation, int32_t frames, double value)
    {
        for (int32_t c = 0; c < generation->channelCount; ++c) {
            const int32_t handle = context->allocBuffer(frames * 8);
            context->callKernel(QUELM_fillc, frames, value + c, handle);
            generation->queue(generation->fifos[c]->head->key, handle, frames);
        }
    }

    // Sets element 0 of a parameter's group (all groups with CAudioParamChange::kAllGroups) on the
    // audio thread, stamped at time.
    void setParam(const char* paramName, double value, double time, int32_t group = CAudioParamChange::kAllGroups)
    {
        CAudioParam* param = collector->getParam(CString(paramName));
        CAudioParamChangeContext changeContext;
        changeContext.immediate = true;
        changeContext.time = time;
        param->setValues(makeChange(group, 0, {value}, param->values.format()), nullptr, changeContext);
    }

    // The names of processes relative to a prefix ("plugin.c.A" -> "A").
    static std::vector<std::string> namesOf(const CPtrArray& list, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (void* entry : list) {
            std::string name = text8(static_cast<CAudioProcessBase*>(entry)->name);
            out.push_back(name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name);
        }
        return out;
    }

private:
    std::vector<CAudioLinkOutput*> m_inputs;
};

} // namespace qor::test
