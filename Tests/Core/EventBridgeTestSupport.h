// Test support for the window-side services: the process's window classes registered under a test
// prefix, an editor-like tree (a root with its notify server and a "ui" event bridge object made by
// its create function), a probe class whose commands record what reached them and on which thread,
// a message pump with a time limit and a capture of the debug log.
#pragma once

#include "CObjectTestFixture.h"

#include "Core/CLogListener.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformWindow.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

inline const char kProbeSourcePath[] = "Tests/Core/CTestProbe";

// One call that reached a probe.
struct ProbeCall {
    std::string object;
    std::string command;
    int32_t value = 0;
    uint32_t thread = 0;
};

inline std::vector<ProbeCall>& probeCalls()
{
    static std::vector<ProbeCall> calls;
    return calls;
}

// A described class with the command "probe" (with arguments: records "value") and the command
// "request-view-area-updates" (records the call), as a view would have it.
class CTestProbe : public CObject {
public:
    static CObject* create(CObjectClass* record)
    {
        CTestProbe* object = new CTestProbe();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommandWithArgs("probe", QOR_COMMAND_ARGS_HANDLER(CTestProbe, onProbe, kProbeSourcePath));
        record->registerCommand("request-view-area-updates",
                                QOR_COMMAND_HANDLER(CTestProbe, onRequestViewAreaUpdates, kProbeSourcePath));
    }
    [[nodiscard]] virtual CErrorTrace* onProbe(CAttrMap& args)
    {
        const CAttrValue* value = args.findValue(CString("value"));
        record("probe", value != nullptr ? value->getInt(0) : 0);
        return nullptr;
    }
    [[nodiscard]] virtual CErrorTrace* onRequestViewAreaUpdates()
    {
        record("request-view-area-updates", 0);
        return nullptr;
    }

private:
    void record(const char* command, int32_t value)
    {
        probeCalls().push_back(ProbeCall{text8(fullName), command, value, platform::currentThreadId()});
    }
};

// Collects the debug-log lines while it exists.
class CapturedLog : public CLogListener {
public:
    CapturedLog() { logListener = this; }
    ~CapturedLog() override { logListener = nullptr; }
    void onLogLine(const CString& line) override { lines.push_back(text8(line)); }
    std::vector<std::string> lines;
};

// Pumps the calling thread's messages until done() holds or the time limit passes; returns done().
template <class Done>
bool pumpUntil(Done done, int limitMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        platform::pumpThreadMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Pumps for a while, whatever arrives.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

inline const char kTestClassPrefix[] = "Test LYR-305 ";

// An object tree like an editor's: root (with notify server) -> "ui" (the event bridge object of
// the calling thread) -> whatever the test adds.
class EditorTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        probeCalls().clear();
        // Registering again in the same process counts as success.
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString(kTestClassPrefix)));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CObject::registerHandlers(&bridgeClass);
        CTestProbe::registerHandlers(&probeClass);
        ui = static_cast<CStdEventBridge*>(CStdEventBridge::create(&bridgeClass));
        ASSERT_EQ(nullptr, root->linkChild(ui, CString("ui:ui-event-bridge"), CString("ui"), nullptr));
        ASSERT_EQ(nullptr, ui->init());
        ASSERT_EQ(nullptr, ui->postInit());
        ASSERT_EQ(nullptr, ui->initChilds());
    }

    void TearDown() override
    {
        // Whatever a test left queued is dropped with the tree; nothing may run afterwards.
        ObjectTreeTest::TearDown();
        platform::pumpThreadMessages();
    }

    // A probe made and initialised the way the description reader does it.
    CTestProbe* probe(CObject* parent, const char* name)
    {
        CObject* child = CTestProbe::create(&probeClass);
        EXPECT_EQ(nullptr, parent->linkChild(child, CString("test:probe"), CString(name), nullptr));
        EXPECT_EQ(nullptr, child->init());
        EXPECT_EQ(nullptr, child->postInit());
        EXPECT_EQ(nullptr, child->initChilds());
        return static_cast<CTestProbe*>(child);
    }

public:
    CObjectClass bridgeClass;
    CObjectClass probeClass;
    CStdEventBridge* ui = nullptr;
};

} // namespace qor::test
