// The fixture of the instance tests: the module started over the small product description of
// Fixtures (SharedData.xml, and UserInterface.xml for the editor) or over the product's own,
// settings in a folder of the test's own, and the texts of the fatal error windows shown meanwhile.
#pragma once

#include "Plugin/CAudioWrapperVST.h"

#include "Core/CApplication.h"
#include "Core/CObject.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/SettingsTestRoots.h"
#include "Module/AppInit.h"
#include "Module/CModuleHolder.h"

#include "TestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor {
extern const EmbeddedResource qorVstTestResources[];
}

namespace qor::test {

inline std::vector<std::string>& fatalWindows()
{
    static std::vector<std::string> texts;
    return texts;
}

inline void recordFatalWindow(const platform::FatalWindowInfo& info)
{
    std::string text;
    for (int i = 0; i < info.details.length(); ++i)
        text.push_back(static_cast<char>(info.details.charAt(i)));
    fatalWindows().push_back(text);
}

class VstInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startModule(qorVstTestResources, "vst-instance"); }
    // The module's start-up over the given resources (null: the product's own, as the module
    // embeds them), with settings in the named folder.
    static void startModule(const EmbeddedResource* resources, const char* settingsFolder)
    {
        settings = new SettingsTestRoots(settingsFolder);
        platform::setFatalWindowHook(recordFatalWindow);
        CStartupSteps steps = productStartupSteps();
        if (resources != nullptr)
            steps.resources = resources;
        ASSERT_TRUE(moduleProcessAttach(nullptr, steps));
    }
    static void TearDownTestSuite()
    {
        moduleProcessDetach();
        finalizeApplication();
        CApplication::releaseProcessState();
        platform::setFatalWindowHook(nullptr);
        delete settings;
    }
    void SetUp() override { fatalWindows().clear(); }

    static CObject* project() { return CObject::sharedObject()->findObjectByPath(CString("shared::project")); }
    static CAudioWrapperVST& instance(testhost::TestHost& host)
    {
        return *static_cast<CAudioWrapperVST*>(static_cast<AudioEffectX*>(AudioEffect::fromEffect(host.effect())));
    }

    inline static SettingsTestRoots* settings = nullptr;
};

} // namespace qor::test
