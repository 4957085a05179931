// Test support for the visualisation data: the fixture descriptions compiled from
// Tests/Audio/Viz/Fixtures (embedded in this program), a start-up with the classes they name, plug-in
// instances made from them, record builders, typed-frame helpers, and an output stream that fails
// after a given number of bytes.
#pragma once

#include "Audio/AudioParamTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"
#include "Audio/Viz/CAudioVizSlotManager.h"

#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/EmbeddedResource.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

namespace qor {
extern const EmbeddedResource qorVizTestResources[];
extern const int qorVizTestResourcesCount;
} // namespace qor

namespace qor::test {

// The typed frame of a record as CAudioVizData::saveTyped writes it.
inline Bytes frameOf(const CAudioVizData& record)
{
    CMemoryWriteBuffer out;
    CMemoryWriteBuffer scratch;
    EXPECT_EQ("", takeMessage(record.saveTyped(out, scratch)));
    return takeBytes(out);
}

inline CAudioVizDataMeter* makeMeter(int32_t channel, int32_t group, int32_t position, double time, double first,
                                     double second)
{
    auto* record = new CAudioVizDataMeter();
    record->channel = channel;
    record->group = group;
    record->position = position;
    record->time = time;
    record->firstValue = first;
    record->secondValue = second;
    return record;
}

// A "viz-data" payload read back: the clock and the groups with their records.
struct VizReply {
    struct Group {
        std::string name;
        std::vector<std::unique_ptr<CAudioVizData>> records;
    };
    double clock = 0.0;
    std::vector<Group> groups;
    bool complete = false; // the end marker was read and nothing followed
};

inline VizReply parseReply(const Bytes& bytes)
{
    VizReply reply;
    CMemoryReader in(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (!takeMessage(in.readDouble(reply.clock)).empty())
        return reply;
    for (;;) {
        int32_t count = 0;
        if (!takeMessage(in.readInt32(count)).empty())
            return reply;
        if (count == 0)
            break;
        VizReply::Group group;
        CString name;
        if (!takeMessage(in.readString(name)).empty())
            return reply;
        group.name = text8(name);
        for (int32_t i = 0; i < count; ++i) {
            CAudioVizData* record = nullptr;
            if (!takeMessage(CAudioVizData::readTyped(in, record)).empty())
                return reply;
            group.records.emplace_back(record);
        }
        reply.groups.push_back(std::move(group));
    }
    int64_t position = 0;
    delete in.getPosition(position);
    reply.complete = position == static_cast<int64_t>(bytes.size());
    return reply;
}

inline double firstValueOf(const CAudioVizData* record)
{
    auto* meter = dynamic_cast<const CAudioVizDataMeter*>(record);
    return meter != nullptr ? meter->firstValue : -999.0;
}

// A bridge attached to a collector's bridge base under key 0, counting its notifications.
class CountingBridge : public CBridge {
public:
    ~CountingBridge() override { connect(nullptr, nullptr); }
    void onNotify(const CBridgeNotification*) override { ++count; }
    int count = 0;
};

// An output stream that takes limit bytes and fails on the write that would pass them.
class CFailingOutput : public COutputStream {
public:
    explicit CFailingOutput(int32_t limit) : m_limit(limit) {}
    CErrorTrace* write(const void* bytes, int32_t count) override
    {
        if (written + count > m_limit)
            return appendError(nullptr, QOR_HERE, g_emptyString, "Test stream full after %1 bytes.",
                               CString::fromInt(written));
        written += count;
        (void)bytes;
        return nullptr;
    }
    int32_t written = 0;

private:
    int32_t m_limit;
};

// Start-up with the classes the fixture descriptions name and the fixtures as resources (the
// shared tree from "SharedData.xml"); instances are made from "Instance.xml" (no export) or
// "ExportingInstance.xml". Every test ends with no slot manager and no start-up state.
class VizInstanceTest : public ::testing::Test {
protected:
    struct Instance {
        CObject* root = nullptr;
        CAudioEnv* env = nullptr;
        CAudioParamCollector* params = nullptr;
        CAudioVizCollector* viz = nullptr;
    };

    void SetUp() override
    {
        static const CFactoryEntry kTable[] = {
            QOR_FACTORY_CLASS("audio:audio-env", CAudioEnv),
            QOR_FACTORY_CLASS("audio:cvt-enum", CAudioParamConverterEnum),
            QOR_FACTORY_CLASS("audio:cvt-real", CAudioParamConverterReal),
            QOR_FACTORY_CLASS("audio:param", CAudioParamDef),
            QOR_FACTORY_CLASS("audio:param-collector", CAudioParamCollector),
            QOR_FACTORY_CLASS("audio:viz-collector", CAudioVizCollector),
            QOR_FACTORY_CLASS("core:object", CObject),
            QOR_FACTORY_END,
        };
        auto* application = new CApplication();
        ASSERT_EQ("", takeMessage(application->init(kTable, qorVizTestResources)));
        application->finalize();
    }

    void TearDown() override
    {
        for (Instance& instance : m_instances) {
            if (instance.root != nullptr)
                CObject::destroyTree(instance.root);
        }
        m_instances.clear();
        CAudioVizSlotManager::releaseProcessManager();
        CApplication::releaseProcessState();
    }

    Instance& makeInstance(const char* resource)
    {
        Instance instance;
        EXPECT_EQ("", takeMessage(CApplication::initRootObject(instance.root, CString(resource))));
        if (instance.root == nullptr) {
            ADD_FAILURE() << "no instance from " << resource;
            m_instances.push_back(instance);
            return m_instances.back();
        }
        instance.env = dynamic_cast<CAudioEnv*>(instance.root->findObjectByPath(CString("plugin.audio-env")));
        instance.params =
            dynamic_cast<CAudioParamCollector*>(instance.root->findObjectByPath(CString("plugin.param-collector")));
        instance.viz =
            dynamic_cast<CAudioVizCollector*>(instance.root->findObjectByPath(CString("plugin.viz-collector")));
        EXPECT_NE(nullptr, instance.env);
        EXPECT_NE(nullptr, instance.params);
        EXPECT_NE(nullptr, instance.viz);
        m_instances.push_back(instance);
        return m_instances.back();
    }

    // Destroys an instance's tree before the test ends (its collector's uninit runs).
    void destroyInstance(Instance& instance)
    {
        CObject::destroyTree(instance.root);
        instance = Instance();
    }

    // A definition of the shared "audio" object.
    static const CAudioParamDef* sharedDef(const char* name)
    {
        CString path("audio.");
        path.appendC(name);
        auto* def = dynamic_cast<CAudioParamDef*>(CObject::sharedObject()->findObjectByPath(path));
        EXPECT_NE(nullptr, def) << name;
        return def;
    }

    // The instance's parameter name, defined from the shared definition defName when it has none.
    static CAudioParam* param(Instance& instance, const char* name, const char* defName)
    {
        CAudioParam* p = instance.params->getParam(CString(name));
        if (!p->info.isDefined)
            p->define(sharedDef(defName)->info, nullptr, CAudioParamChangeContext());
        return p;
    }

    // Sets element 0 of group of a float parameter, as an editor would.
    static void setValue(CAudioParam* p, int32_t group, double value)
    {
        p->setValues(makeChange(group, 0, {value}, p->info.format), nullptr, CAudioParamChangeContext());
    }

    // The "viz-data" payload of a reply.
    static Bytes reply(CAudioVizCollector* viz)
    {
        CMemoryWriteBuffer out;
        EXPECT_EQ("", takeMessage(viz->writeVizData(out)));
        return takeBytes(out);
    }

    static Bytes slotNames(CAudioVizCollector* viz)
    {
        CMemoryWriteBuffer out;
        EXPECT_EQ("", takeMessage(viz->writeExportSlotNames(out)));
        return takeBytes(out);
    }

private:
    std::deque<Instance> m_instances; // stable addresses for the references handed out
};

} // namespace qor::test
