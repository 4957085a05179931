// Test support for commands, notifications and event bridges: a queue bridge that keeps copies of
// the posted records until the test pumps them on the bridge thread (as the editor's hidden window
// would), a listener class whose commands log what reaches them and may run a per-object action,
// and a fixture with an editor-like tree: a root with a notify server, its top object "ui" (a
// CStdEventBridge owning the queue bridge, bridge thread = the test's thread) and a part of the
// tree without a bridge ("elsewhere").
#pragma once

#include "CObjectTestFixture.h"

#include "Core/CAttrMap.h"
#include "Core/CLogListener.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CStdEventBridge.h"
#include "Core/Platform/PlatformThread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor::test {

inline void copyRecord(const CAttrMap& from, CAttrMap& to)
{
    for (CAttrMap::CConstIterator it = from.begin(); it.node() != nullptr; ++it)
        to.findOrInsert(it->key)->value = it->value;
}

inline std::string recordText(CAttrMap& record, const char* name)
{
    CAttrMap::CNode* entry = record.find(CString(name));
    return entry != nullptr ? text8(entry->value.toString()) : std::string("<absent>");
}

// Keeps copies of posted records; pump() hands them to the handler in order on the calling thread.
class CTestQueueBridge : public CObjectEventBridge {
public:
    explicit CTestQueueBridge(CObjectEventBridgeHandler* handler) : m_handler(handler) {}

    [[nodiscard]] CErrorTrace* postEvent(const CAttrMap& args) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (failNextPost) {
            failNextPost = false;
            return appendError(nullptr, CString("Tests/Core/CTestQueueBridge"), 1, g_emptyString,
                               CString("@qorstr_test Post message error 5."));
        }
        auto copy = std::make_unique<CAttrMap>();
        copyRecord(args, *copy);
        m_queue.push_back(std::move(copy));
        return nullptr;
    }

    int queued()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(m_queue.size());
    }

    // Runs every queued call (also calls queued while pumping); returns the chains' lines.
    std::vector<std::vector<std::string>> pump()
    {
        std::vector<std::vector<std::string>> failures;
        for (;;) {
            std::unique_ptr<CAttrMap> next;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_queue.empty())
                    break;
                next = std::move(m_queue.front());
                m_queue.erase(m_queue.begin());
            }
            CErrorTrace* error = m_handler->handleBridgedEvent(*next);
            if (error != nullptr)
                failures.push_back(takeChain(error));
        }
        return failures;
    }

    // The queued records, for inspection (copies).
    std::vector<std::unique_ptr<CAttrMap>> snapshot()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::unique_ptr<CAttrMap>> copies;
        for (const auto& record : m_queue) {
            copies.push_back(std::make_unique<CAttrMap>());
            copyRecord(*record, *copies.back());
        }
        return copies;
    }

    bool failNextPost = false;

private:
    CObjectEventBridgeHandler* m_handler;
    std::mutex m_lock;
    std::vector<std::unique_ptr<CAttrMap>> m_queue;
};

inline const char kListenerSourcePath[] = "Tests/Core/CTestListener";

// Commands: "on-event" (with arguments) and "on-plain" (without) log "<full name> <command>
// <event-name>" and run the object's action, if any; "fail" fails.
class CTestListener : public CObject {
public:
    static CObject* create(CObjectClass* record)
    {
        CTestListener* object = new CTestListener();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }

    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommand("fail", QOR_COMMAND_HANDLER(CTestListener, onFail, kListenerSourcePath));
        record->registerCommandWithArgs("on-event",
                                        QOR_COMMAND_ARGS_HANDLER(CTestListener, onEvent, kListenerSourcePath));
        record->registerCommand("on-plain", QOR_COMMAND_HANDLER(CTestListener, onPlain, kListenerSourcePath));
    }

    [[nodiscard]] virtual CErrorTrace* onFail()
    {
        objectLog().push_back(text8(fullName) + " fail");
        return appendError(nullptr, CString("Tests/Core/CTestListener.cpp"), 7, g_emptyString,
                           CString("@qorstr_test_fail Command failed."));
    }
    [[nodiscard]] virtual CErrorTrace* onEvent(CAttrMap& args)
    {
        objectLog().push_back(text8(fullName) + " on-event " + recordText(args, "event-name"));
        lastThread = platform::currentThreadId();
        if (action)
            action(args);
        return nullptr;
    }
    [[nodiscard]] virtual CErrorTrace* onPlain()
    {
        objectLog().push_back(text8(fullName) + " on-plain");
        lastThread = platform::currentThreadId();
        CAttrMap none;
        if (action)
            action(none);
        return nullptr;
    }

    std::function<void(CAttrMap&)> action;
    uint32_t lastThread = 0;
};

class EventTreeTest : public ObjectTreeTest {
protected:
    void SetUp() override
    {
        ObjectTreeTest::SetUp();
        CTestListener::registerHandlers(&listenerClass);
        CObject::registerHandlers(&bridgeClass);

        ui = new CStdEventBridge();
        ui->classRecord = &bridgeClass;
        ui->commandMap = &bridgeClass.commands;
        bridge = new CTestQueueBridge(ui);
        ui->attachBridge(bridge, static_cast<int32_t>(platform::currentThreadId()));
        EXPECT_EQ(nullptr, root->linkChild(ui, CString("ui:ui-event-bridge"), CString("ui"), nullptr));
        ready(ui);
        elsewhere = plainLeaf(root, "elsewhere");
    }

    static void ready(CObject* object)
    {
        EXPECT_EQ(nullptr, object->init());
        EXPECT_EQ(nullptr, object->postInit());
        EXPECT_EQ(nullptr, object->initChilds());
    }

    CTestListener* listener(CObject* parent, const char* name)
    {
        CTestListener* object = static_cast<CTestListener*>(CTestListener::create(&listenerClass));
        EXPECT_EQ(nullptr, parent->linkChild(object, CString("test:listener"), CString(name), nullptr));
        ready(object);
        return object;
    }

    CObjectClass listenerClass;
    CObjectClass bridgeClass;
    CStdEventBridge* ui = nullptr;
    CTestQueueBridge* bridge = nullptr; // owned by ui
    CObject* elsewhere = nullptr;
};

} // namespace qor::test
