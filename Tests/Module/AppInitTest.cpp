// Start-up and shut-down of the module with the product's tables, and with test steps for what a
// test machine cannot show by itself (a processor without SSE2, a tag that stands twice, a window
// class that cannot be registered). The settings stores point at a test folder throughout.
#include "Core/CObjectTestFixture.h"
#include "Core/SettingsTestRoots.h"

#include "Audio/Modules/NoiseSeed.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CFloatGuard.h"
#include "Core/CLogListener.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformFloat.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/UiScale.h"
#include "Kernels/FakeCpuidSource.h"
#include "Module/AppInit.h"
#include "Module/CModuleHolder.h"
#include "Module/FactoryTable.h"
#include "UI/Window/CFileDialogClass.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Every tag an object description of the product may name. The factory table grows towards this
// list as the classes arrive.
const char* const kProductTags[] = {
    "audio:audio-env",
    "audio:cctable",
    "audio:cvt-bw",
    "audio:cvt-enum",
    "audio:cvt-freq",
    "audio:cvt-gain",
    "audio:cvt-percent",
    "audio:cvt-preset",
    "audio:cvt-real",
    "audio:cvt-text",
    "audio:cvt-time",
    "audio:ext-param",
    "audio:ext-param-list",
    "audio:fltgen-array",
    "audio:fltgen-array-item",
    "audio:fltgen-firhilb",
    "audio:fltgen-magnus",
    "audio:fltgen-rbj",
    "audio:fltgen-serial",
    "audio:fltgen-serial-item",
    "audio:interface-base",
    "audio:interface-base-connector-vst",
    "audio:interface-client",
    "audio:interface-client-connector-vst",
    "audio:modBypass",
    "audio:modDelay",
    "audio:modDenorm",
    "audio:modDualMono",
    "audio:modFilterFIR",
    "audio:modFilterIIR",
    "audio:modForceMono",
    "audio:modGain",
    "audio:modHilbertMix",
    "audio:modLatencyUniformer",
    "audio:modMSMod",
    "audio:modMeter",
    "audio:modMeterCorr",
    "audio:modMeterCorrRemap",
    "audio:modMono",
    "audio:modNode",
    "audio:modOutput",
    "audio:modPhaseInv",
    "audio:modSidechain",
    "audio:modSidechainMute",
    "audio:param",
    "audio:param-alloc",
    "audio:param-collector",
    "audio:param-filter-mb",
    "audio:param-registry",
    "audio:param-remap",
    "audio:param-scope",
    "audio:process-bypass-state",
    "audio:process-def",
    "audio:process-link",
    "audio:quelm-context",
    "audio:viz-collector",
    "brushset",
    "core:attr-doubler",
    "core:object",
    "core:shared-attribute",
    "core:timer",
    "font",
    "imageset",
    "palette",
    "ui:button-ab",
    "ui:button-base",
    "ui:calculator-delay-time",
    "ui:color-swatch",
    "ui:control-array",
    "ui:control-surface",
    "ui:control-surface-layer",
    "ui:dynlist-presets",
    "ui:dynlist-value-list",
    "ui:dynlist-whats-new",
    "ui:frame",
    "ui:global-settings",
    "ui:history",
    "ui:knob",
    "ui:knob-labels",
    "ui:last-check-date",
    "ui:level-meter",
    "ui:level-meter-base",
    "ui:level-meter-listener",
    "ui:min-max",
    "ui:overlay-global-light",
    "ui:overlay-gradient",
    "ui:param-bridge",
    "ui:param-data",
    "ui:param-group-controller",
    "ui:param-group-selector",
    "ui:picture",
    "ui:plugin-control",
    "ui:preset-manager",
    "ui:readout",
    "ui:ruler",
    "ui:sample-rate-monitor",
    "ui:scroller-bar",
    "ui:selector-palette",
    "ui:selector-scale",
    "ui:shadow",
    "ui:state-data",
    "ui:state-switch",
    "ui:style",
    "ui:textview",
    "ui:textview-p",
    "ui:ui-event-bridge",
    "ui:ui-param",
    "ui:ui-param-controller",
    "ui:url-opener",
    "ui:value-list",
    "ui:value-list-manual",
    "ui:view",
    "ui:view-color-slot",
    "ui:view-command",
    "ui:view-state",
    "ui:viz-exchange",
    "ui:win-error-message",
    "ui:window-closer",
    "ui:window-drag",
    "ui:window-opener",
    "ui:window-renderer",
    "ui:window-shared-data",
};

class CCapturingLog : public CLogListener {
public:
    CCapturingLog() : previous(logListener) { logListener = this; }
    ~CCapturingLog() override { logListener = previous; }
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    int count(const std::string& line) const { return static_cast<int>(std::count(lines.begin(), lines.end(), line)); }
    std::vector<std::string> lines;
    CLogListener* previous;
};

// What the fatal error window was asked to show.
std::vector<std::string>& fatalWindows()
{
    static std::vector<std::string> details;
    return details;
}

void recordFatalWindow(const platform::FatalWindowInfo& info)
{
    fatalWindows().push_back(text8(info.details));
}

// What the test steps saw when start-up selected the dispatch level.
struct DispatchProbe {
    int calls = 0;
    uint32_t controlWord = 0;
    std::string modulePath;
    double uiScale = 0.0;
};
DispatchProbe g_probe;

int32_t probeDispatch()
{
    ++g_probe.calls;
    g_probe.controlWord = platform::controlFloatingPoint(0, 0);
    g_probe.modulePath = text8(modulePath);
    g_probe.uiScale = uiScale;
    return 36; // a status start-up must ignore
}

bool withSse2()
{
    return true;
}

bool withoutSse2()
{
    return false;
}

const CFactoryEntry kTwiceATag[] = {
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_CLASS("core:timer", CObject),
    QOR_FACTORY_CLASS("core:object", CObject),
    QOR_FACTORY_END,
};

uint32_t refuseUiWindowClass(const CString& name)
{
    return name.equals("Halvorn LYR-305 UIWindow") ? 5 : 0;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The word the host runs with in these tests: rounding towards zero, so the guard has work to do.
constexpr uint32_t kHostRounding = 0x300;

class AppInitTest : public ::testing::Test {
protected:
    AppInitTest() : settings("appinit") {}

    void SetUp() override
    {
        ASSERT_EQ(nullptr, CObject::sharedObject());
        g_probe = DispatchProbe();
        fatalWindows().clear();
        platform::setFatalWindowHook(recordFatalWindow);
        uiScale = 1.0;
        hostWord = platform::controlFloatingPoint(0, 0);
        platform::controlFloatingPoint(kHostRounding, 0x300);
    }

    void TearDown() override
    {
        platform::controlFloatingPoint(hostWord, CFloatGuard::kGuardedMask);
        platform::setFatalWindowHook(nullptr);
        platform::setWindowClassHook(nullptr);
        moduleProcessDetach();
        finalizeApplication();
        CApplication::releaseProcessState();
        uiScale = 1.0;
    }

    // The product's steps with the processor probe, the dispatch or the table replaced.
    static CStartupSteps steps(bool (*sse2)() = withSse2, const CFactoryEntry* table = qorFactoryTable)
    {
        CStartupSteps result = productStartupSteps();
        result.hasSse2 = sse2;
        result.selectDispatchLevel = probeDispatch;
        result.factoryTable = table;
        return result;
    }

    static uint32_t controlWord() { return platform::controlFloatingPoint(0, 0); }

    SettingsTestRoots settings;
    CCapturingLog log;
    uint32_t hostWord = 0;
};

TEST_F(AppInitTest, TheProductStartsUpAndShutsDown)
{
    CLocalData.writeStringValue(CString("ui-scale"), CString("1,5"), nullptr);
    settings.forgetCaches();
    seedNoiseCounter(-12345);
    const uint32_t ticksBefore = platform::tickCount();

    ASSERT_TRUE(moduleProcessAttach(nullptr, steps()));
    // The noise seed counter starts from the millisecond tick count of the start-up.
    const uint32_t seed = static_cast<uint32_t>(takeNoiseSeed());
    EXPECT_LE(seed - ticksBefore, platform::tickCount() - ticksBefore);
    ASSERT_NE(nullptr, moduleHolder());
    EXPECT_FALSE(moduleHolder()->startupFailed);
    EXPECT_NE(nullptr, currentApplication());
    EXPECT_TRUE(fatalWindows().empty());
    EXPECT_EQ(1, log.count("Initializing application..."));

    // Step by step: module path before the dispatch level, the UI scale after it.
    EXPECT_EQ(1, g_probe.calls);
    EXPECT_FALSE(g_probe.modulePath.empty());
    EXPECT_EQ(1.0, g_probe.uiScale);
    EXPECT_EQ(1.5, uiScale);
    EXPECT_EQ("Halvorn LYR-305 vst Timer", text8(CTimerClass::processClass().name()));
    EXPECT_EQ("Halvorn LYR-305 UIWindow", text8(CWindowClass::processClasses().uiClassName()));
    EXPECT_EQ("Halvorn LYR-305 Bridge", text8(CWindowClass::processClasses().bridgeClassName()));
    EXPECT_EQ("Halvorn LYR-305 vst FileDialog", text8(CFileDialogClass::processClass().name()));

    // The shared tree was read from the embedded "SharedData.xml" without a failure.
    ASSERT_NE(nullptr, CObject::sharedObject());
    for (const std::string& line : log.lines)
        EXPECT_FALSE(startsWith(line, "Sources/")) << line;
    const void* data = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(findResource("SharedData.xml", data, size));

    // The host's control word is back after start-up.
    EXPECT_EQ(kHostRounding, controlWord() & 0x300);

    moduleProcessDetach();
    EXPECT_EQ(nullptr, moduleHolder());
    EXPECT_EQ(nullptr, currentApplication());
    EXPECT_EQ(1, log.count("Finalizing application..."));
    EXPECT_EQ(kHostRounding, controlWord() & 0x300);
    // What start-up built stays until process exit.
    EXPECT_NE(nullptr, CObject::sharedObject());
}

// Every row of the product's table: a tag of the product, once, in tag order, whose create
// function makes an object of the tag's own class record.
TEST_F(AppInitTest, EveryFactoryRowIsAProductTagThatMakesItsObjects)
{
    const std::set<std::string> known(std::begin(kProductTags), std::end(kProductTags));
    ASSERT_EQ(122u, known.size());
    std::vector<std::string> tags;
    for (const CFactoryEntry* entry = qorFactoryTable; entry->create != nullptr; ++entry) {
        tags.push_back(entry->tag);
        EXPECT_EQ(1u, known.count(entry->tag)) << entry->tag;
        EXPECT_NE(nullptr, entry->registerHandlers) << entry->tag;
    }
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
    EXPECT_EQ(tags.size(), std::set<std::string>(tags.begin(), tags.end()).size());

    ASSERT_EQ(nullptr, runStartup(steps()));
    EXPECT_EQ(static_cast<int>(tags.size()), CApplication::classRecordCount());
    for (const std::string& tag : tags) {
        SCOPED_TRACE(tag);
        CCreateFunction create = nullptr;
        CObjectClass* record = nullptr;
        ASSERT_TRUE(CObject::findCreator(CString(tag.c_str()), create, record));
        CObject* object = create(record);
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(record, object->classRecord);
        EXPECT_EQ(&record->commands, object->commandMap);
        EXPECT_NE(nullptr, record->findCommand("release-child-bridged"));
        delete object;
    }
}

// The audio description may name every "audio:" tag: each has its class in the product's table.
TEST_F(AppInitTest, EveryAudioTagHasItsClass)
{
    ASSERT_EQ(nullptr, runStartup(steps()));
    for (const char* tag : kProductTags) {
        if (!startsWith(tag, "audio:"))
            continue;
        CCreateFunction create = nullptr;
        CObjectClass* record = nullptr;
        EXPECT_TRUE(CObject::findCreator(CString(tag), create, record)) << tag;
    }
}

// Without SSE2 only the chain is made: no guard, no module path, no dispatch, no UI scale, no
// window class, no application.
TEST_F(AppInitTest, WithoutSse2NothingButTheChainIsMade)
{
    uiScale = 3.0;
    const std::vector<std::string> lines = takeChain(runStartup(steps(withoutSse2)));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("SSE2 instruction set is required, but is not available on this computer.", lines[0]);
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/Application( ")) << lines[1];
    EXPECT_EQ(0, g_probe.calls);
    EXPECT_EQ(3.0, uiScale);
    EXPECT_EQ(nullptr, currentApplication());
    EXPECT_EQ(0, CApplication::classRecordCount());
    EXPECT_EQ(nullptr, CObject::sharedObject());
    EXPECT_EQ(0, log.count("Initializing application..."));
    EXPECT_EQ(kHostRounding, controlWord() & 0x300);
}

// The product's own probe asks the processor through the CPUID source that the kernels and the
// stream strings ask too: a processor without SSE2 stops the product's start-up at once.
TEST_F(AppInitTest, TheProductsProbeAsksTheCpuidSource)
{
    struct {
        const char* what;
        uint32_t leaf1Edx;
        bool sse2;
    } const cases[] = {
        {"SSE2", 1u << 26, true},
        {"every feature but SSE2", ~(1u << 26), false},
        {"no feature", 0, false},
    };
    for (const auto& c : cases) {
        FakeCpuidSource cpu;
        cpu.setFeatures(0, c.leaf1Edx);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(c.sse2, productStartupSteps().hasSse2()) << c.what;
    }
    FakeCpuidSource withoutSse2;
    ScopedDspCpuidSource scope(withoutSse2);
    const std::vector<std::string> lines = takeChain(AppInit());
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("SSE2 instruction set is required, but is not available on this computer.", lines[0]);
    EXPECT_EQ(nullptr, currentApplication());
}

// A tag that stands twice: the application is finalised, the fatal error window shows the chain,
// the holder records the failure and the load fails; the detach has nothing left to finalise.
TEST_F(AppInitTest, AFailedStartUpShowsTheFatalWindowAndFailsTheAttach)
{
    EXPECT_FALSE(moduleProcessAttach(nullptr, steps(withSse2, kTwiceATag)));
    ASSERT_NE(nullptr, moduleHolder());
    EXPECT_TRUE(moduleHolder()->startupFailed);
    EXPECT_EQ(nullptr, currentApplication());
    EXPECT_EQ(1, log.count("Finalizing application..."));
    ASSERT_EQ(1u, fatalWindows().size());
    EXPECT_TRUE(startsWith(fatalWindows()[0], "Creator for 'core:object' has already been registered.\r\n"))
        << fatalWindows()[0];
    EXPECT_NE(std::string::npos, fatalWindows()[0].find("Sources/Core/CApplication( ")) << fatalWindows()[0];
    // The guard was entered for the steps and left on the way out.
    EXPECT_EQ(CFloatGuard::kGuardedWord, g_probe.controlWord & CFloatGuard::kGuardedMask);
    EXPECT_EQ(kHostRounding, controlWord() & 0x300);

    moduleProcessDetach();
    EXPECT_EQ(nullptr, moduleHolder());
    EXPECT_EQ(1, log.count("Finalizing application..."));
}

TEST_F(AppInitTest, AWindowClassThatCannotBeRegisteredStopsStartUp)
{
    platform::setWindowClassHook(refuseUiWindowClass);
    const std::vector<std::string> lines = takeChain(runStartup(steps()));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Unable to register window class 'Halvorn LYR-305 UIWindow' (error 5).", lines[0]);
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/CWindowClass.cpp( ")) << lines[1];
    EXPECT_TRUE(startsWith(lines[2], "Sources/Core/Application( ")) << lines[2];
    EXPECT_EQ(1, g_probe.calls);
    EXPECT_EQ(nullptr, currentApplication());
    EXPECT_EQ(0, CApplication::classRecordCount());
    EXPECT_EQ(kHostRounding, controlWord() & 0x300);
}

} // namespace
} // namespace qor::test
