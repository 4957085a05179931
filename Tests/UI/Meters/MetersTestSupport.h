// Test support for the meters: editors whose "ui" holds a visualisation exchange (its requests
// recorded by a CRecordingClientConnector that reaches nothing), a group selector, owner objects
// of level meter listeners that record what they hear, recording visualisation listeners, and
// builders of "viz-data" replies.
#pragma once

#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CLevelMeterListenerOwner.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/UiClock.h"

#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizDataMeter.h"

#include "Core/CMemoryReader.h"
#include "Core/CTimer.h"

#include <memory>
#include <string>
#include <vector>

namespace qor::test {

// One Meter record as a typed frame.
struct MeterRecord {
    int32_t channel = 0;
    int32_t group = 0;
    int32_t band = 0;
    double time = 0.0;
    double level = 0.0;
    double peak = 0.0;
    int32_t exportSlot = -1;
};

inline Bytes meterFrame(const MeterRecord& r)
{
    ByteWriter w;
    w.i32(CAudioVizData::kKindMeter).i32(CAudioVizDataMeter::kBodyBytes);
    w.i32(r.channel).i32(r.group).i32(r.band).f64(r.time).i32(r.exportSlot).f64(r.level).f64(r.peak);
    return w.bytes;
}

// One Meter record read back from its frame, as the exchange hands it to its listeners.
inline std::unique_ptr<CAudioVizData> readMeterRecord(const MeterRecord& r)
{
    const Bytes frame = meterFrame(r);
    CMemoryReader in(frame.data(), static_cast<int32_t>(frame.size()));
    CAudioVizData* read = nullptr;
    EXPECT_EQ(nullptr, CAudioVizData::readTyped(in, read));
    return std::unique_ptr<CAudioVizData>(read);
}

// A "viz-data" reply: the packet time, then one group per (name, records), then the end marker.
struct VizGroup {
    const char* name;
    std::vector<MeterRecord> records;
};

inline Bytes vizReply(double packetTime, const std::vector<VizGroup>& groups)
{
    ByteWriter w;
    w.f64(packetTime);
    for (const VizGroup& group : groups) {
        w.i32(static_cast<int32_t>(group.records.size())).str(group.name);
        for (const MeterRecord& r : group.records)
            w.append(meterFrame(r));
    }
    w.i32(0);
    return w.bytes;
}

// A visualisation listener that writes what reaches it as text: "clear" or "name@time". Each
// record changes what it shows unless the test says otherwise (shows).
class RecordingVizListener : public CVizListener {
public:
    void clearVizData() override { heard.push_back("clear"); }
    bool processVizData(const CString& name, CAudioVizData* record) override
    {
        char time[32];
        std::snprintf(time, sizeof time, "%g", record->time);
        heard.push_back(text8(name) + "@" + time);
        return shows;
    }
    std::vector<std::string> heard;
    bool shows = true;
};

// An owner of level meter listeners that records its reports: "channel I C", "band I B",
// "changed", "count I".
class CMeterOwner : public CObject, public CLevelMeterListenerOwner {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CMeterOwner();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CObject::registerHandlers(record); }
    CErrorTrace* onValuesChanged() override
    {
        heard.push_back("changed");
        return nullptr;
    }
    void onBandValue(int32_t index, int32_t band, double) override
    {
        heard.push_back("band " + std::to_string(index) + " " + std::to_string(band));
    }
    void onChannelValue(int32_t index, int32_t channel, double) override
    {
        heard.push_back("channel " + std::to_string(index) + " " + std::to_string(channel));
    }
    void onChannelCountChange(int32_t index) override { heard.push_back("count " + std::to_string(index)); }
    bool isRawData() override { return rawData; }
    bool isMultibandDisplay() override { return multiband; }
    bool rawData = false;
    bool multiband = false;
    std::vector<std::string> heard;
};

class MetersTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        CCreateFunction create = nullptr;
        CObjectClass* found = nullptr;
        if (!CObject::findCreator(CString("core:timer"), create, found)) {
            CTimer::registerHandlers(&timerClass);
            delete CObject::registerCreator(CString("core:timer"), &CTimer::create, &timerClass);
        }
        setUiTickSource(&tickSource);
        resetUiClock();
        nowMs = 0;
        advanceUiClock();
    }
    void TearDown() override
    {
        closeEditors();
        setUiTickSource(nullptr);
        resetUiClock();
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // The UI clock at seconds (the first render pass took the origin at 0).
    static void setClock(double seconds)
    {
        nowMs = static_cast<uint64_t>(seconds * 1000.0 + 0.5);
        advanceUiClock();
    }

    // An editor whose requests are recorded, with its exchange and group selector (group 0).
    Editor& openMeterEditor(const char* fps = "30.0")
    {
        Editor& editor = openEditor({}, true, Transport::none);
        exchange = make<CVizExchange>(
            editor.ui, "ui:viz-exchange", "viz-exchange",
            {{"interface-client", "^interface-client"}, {"viz-fps", fps}, {"timer-tag", "core:timer"}});
        selector = make<CParamGroupSelector>(editor.ui, "ui:param-group-selector", "groupsel",
                                             {{"interface-client", "ui.interface-client"}, {"group-index", "0"}});
        return editor;
    }
    // Hands a reply to the exchange; the message of a failure, or "".
    std::string feed(const Bytes& reply)
    {
        CMemoryReader in(reply.data(), static_cast<int32_t>(reply.size()));
        return takeMessage(exchange->onVizData(in));
    }
    CMeterOwner* meterOwner(const Editor& editor, const char* name = "meter")
    {
        return make<CMeterOwner>(editor.ui, "test:meter-owner", name, {});
    }
    CLevelMeterListener* listener(CObject* owner, const Attrs& attrs, std::string* failure = nullptr)
    {
        Attrs all = {{"group-selector", "ui.groupsel"}, {"viz-name", "m"}, {"timer-tag", "core:timer"}};
        for (const auto& attr : attrs) {
            bool replaced = false;
            for (auto& existing : all)
                if (std::string(existing.first) == attr.first) {
                    existing.second = attr.second;
                    replaced = true;
                }
            if (!replaced)
                all.push_back(attr);
        }
        return make<CLevelMeterListener>(owner, "ui:level-meter-listener", "listener", all, failure);
    }

    CVizExchange* exchange = nullptr;
    CParamGroupSelector* selector = nullptr;
    CObjectClass timerClass;

private:
    static uint64_t tickSource() { return nowMs; }
    static inline uint64_t nowMs = 0;
};

} // namespace qor::test
