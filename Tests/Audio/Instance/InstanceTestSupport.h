// Test support for the plug-in instance: the product's factory table started up over the shared
// tree of Fixtures/SharedData.xml (served under the product's name "SharedData.xml"), settings
// stores in a folder of the test's own, and an instance whose host is a recording stand-in.
#pragma once

#include "Core/SettingsTestRoots.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CQUELMContext.h"
#include "Audio/Instance/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Module/FactoryTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qor {
extern const EmbeddedResource qorInstanceTestResources[];
} // namespace qor

namespace qor::test {

inline std::string narrow(const CString& text)
{
    std::string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char>(text.charAt(i)));
    return out;
}

// The text of a chain (all lines), which is deleted; "" for null.
inline std::string chainText(CErrorTrace* chain)
{
    CString text;
    if (!errorsToString(chain, text, true))
        return "";
    return narrow(text);
}

// An instance whose host answers as the test sets it and records what it is told.
class HostedInstance : public CAudioWrapper {
public:
    void notifyHostParamChange(int32_t index, double value) override { automated.emplace_back(index, value); }
    int64_t requestHostDisplayUpdate() override { return ++displayUpdates; }
    int64_t beginHostEdit(int32_t index) override
    {
        edits.push_back(index);
        return 0;
    }
    int64_t endHostEdit(int32_t index) override
    {
        edits.push_back(-1 - index);
        return 0;
    }
    bool isHostOffline() override { return hostOffline; }
    bool getHostTimeInfo(int32_t filter, CHostTimeInfo& out) override
    {
        timeFilters.push_back(filter);
        if (!hasTimeInfo)
            return false;
        out = timeInfo;
        return true;
    }
    int64_t hostIOChanged() override
    {
        ++ioChangedCalls;
        return 0;
    }

    // The current value of element 0 of group 0 of a parameter of the instance.
    double paramValue(const char* name)
    {
        CAudioParam* param = collector->getParam(CString(name));
        CCriticalSection::CScope scope(param->lock);
        return param->currentValue(0, 0);
    }

    std::vector<std::pair<int32_t, double>> automated;
    std::vector<int32_t> edits;
    std::vector<int32_t> timeFilters;
    int64_t displayUpdates = 0;
    int ioChangedCalls = 0;
    bool hostOffline = false;
    bool hasTimeInfo = false;
    CHostTimeInfo timeInfo;
};

class InstanceTest : public ::testing::Test {
protected:
    static constexpr double kRate = 48000.0;

    InstanceTest() : settings("instance") {}

    void SetUp() override
    {
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        auto* application = new CApplication();
        ASSERT_EQ("", chainText(application->init(qorFactoryTable, resources)));
        application->finalize();
        project = CObject::sharedObject()->findObjectByPath(CString("shared::project"));
        ASSERT_NE(nullptr, project);
    }

    void TearDown() override
    {
        instances.clear();
        CApplication::releaseProcessState();
    }

    // A new instance after init; the message of a failed init goes to *failure (the instance is
    // still returned, for the destructor).
    HostedInstance* makeInstance(std::string* failure = nullptr)
    {
        instances.push_back(std::make_unique<HostedInstance>());
        HostedInstance* instance = instances.back().get();
        const std::string message = chainText(instance->init());
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ("", message);
        return instance;
    }

    // An instance started and resumed as the host does it: inputs and outputs, kRate, 512.
    HostedInstance* makeRunning(int32_t inputs = 2, int32_t outputs = 2, bool doubles = false)
    {
        HostedInstance* instance = makeInstance();
        instance->start();
        instance->setBlockSize(512);
        instance->setSampleRate(kRate);
        instance->setIOChannelCounts(inputs, outputs);
        instance->setDoublePrecision(doubles, doubles);
        instance->resume();
        instance->clearLatencyChange();
        return instance;
    }

    void setProjectAttr(const char* name, const char* value)
    {
        ASSERT_EQ(nullptr, project->setAttributeText(CString(name), CString(value), true));
    }

    SettingsTestRoots settings;
    // The embedded resources the application starts with: the test's shared tree unless a
    // derived test starts the product's own.
    const EmbeddedResource* resources = qorInstanceTestResources;
    CObject* project = nullptr;
    std::vector<std::unique_ptr<HostedInstance>> instances;
};

// Sets element 0 of group 0 of a parameter from the editor's side (another source, no undo) on
// the calling thread.
inline void setOnThread(CAudioParam* param, double value)
{
    CAudioParamLock scope(param->lock, nullptr);
    CAudioParamChange change;
    change.count = 1;
    change.replaceRest = true;
    change.format = param->values.format();
    change.values = &value;
    change.items = &param->values.items();
    param->setValues(change, &scope, CAudioParamChangeContext());
}

// The same on a thread of its own: a test thread that has processed audio hands its settings
// writes to the settings writer, an editor's thread writes them itself.
inline void setFromEditor(CAudioParam* param, double value)
{
    std::thread editor([&] { setOnThread(param, value); });
    editor.join();
}

} // namespace qor::test
