// Visualisation replies as the editor reads them: the "viz-data" payload
// (CVizExchange::onVizData) delivering into a level meter listener and a recording listener, and
// the "export-slot-names" payload (CVizExchange::onExportSlotNames). The input is a sequence of
// replies, each after a two-byte little-endian header (bit 15: an export-slot name list, else
// "viz-data"; bit 14: a client reset follows; bits 0 to 13: its length, cut to the bytes that
// remain), handed to one exchange in
// an editor tree ("ui" with the exchange, a group selector at group 0 and a meter owner whose
// listener takes the name "m"). Every record delivered must be finite and due (stamped no later
// than its reply's packet time); the pending queue and the listener's channel and band counts keep
// their bounds; the tree's teardown unregisters the listener and frees every queued record.
// Seeds: replies as the collector writes them (due, queued, several names, export copies).
#include "FuzzTree.h"

#include "Audio/Viz/CAudioVizData.h"

#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectClass.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CLevelMeterListenerOwner.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Parameters/CParamGroupSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor::fuzz {
namespace {

class QuietLog : public CLogListener {
public:
    void onLogLine(const CString&) override {}
};

class MeterOwner : public CObject, public CLevelMeterListenerOwner {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new MeterOwner();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
};

// Checks that what reaches it is finite and due.
class DueListener : public CVizListener {
public:
    void clearVizData() override {}
    bool processVizData(const CString&, CAudioVizData* record) override
    {
        check(record != nullptr && std::isfinite(record->time), "a delivered record has a finite time");
        check(record->time <= packetTime, "a delivered record is due");
        return true;
    }
    double packetTime = 0.0;
};

template <class T>
T* link(CObject* parent, const char* tag, const char* name, CObjectClass& record,
        std::initializer_list<std::pair<const char*, const char*>> attrs, bool start = true)
{
    CObject* object = T::create(&record);
    check(succeeded(parent->linkChild(object, CString(tag), CString(name), nullptr)), "an object is linked");
    for (const auto& [key, value] : attrs)
        check(succeeded(object->setAttributeText(CString(key), CString(value), false)), "an attribute is set");
    if (start)
        check(finishObject(object), "an object of the editor starts");
    return static_cast<T*>(object);
}

CObjectClass& classOf(void (*registerHandlers)(CObjectClass*))
{
    auto* record = new CObjectClass();
    registerHandlers(record);
    return *record;
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static qor::fuzz::QuietLog quiet;
    qor::logListener = &quiet;
    qor::fuzz::sharedRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    static CObjectClass& exchangeClass = fuzz::classOf(&CVizExchange::registerHandlers);
    static CObjectClass& selectorClass = fuzz::classOf(&CParamGroupSelector::registerHandlers);
    static CObjectClass& ownerClass = fuzz::classOf(&CObject::registerHandlers);
    static CObjectClass& listenerClass = fuzz::classOf(&CLevelMeterListener::registerHandlers);
    CObject* root = fuzz::makeRoot();
    CObject* ui = fuzz::addPlain(root, CString("ui"));
    // The exchange is not started: it has no client and no timer, and reads replies all the same.
    auto* exchange = fuzz::link<CVizExchange>(ui, "ui:viz-exchange", "viz-exchange", exchangeClass, {}, false);
    fuzz::link<CParamGroupSelector>(ui, "ui:param-group-selector", "groupsel", selectorClass, {{"group-index", "0"}});
    auto* owner = fuzz::link<fuzz::MeterOwner>(ui, "test:meter-owner", "meter", ownerClass, {});
    auto* listener = fuzz::link<CLevelMeterListener>(owner, "ui:level-meter-listener", "listener", listenerClass,
                                                     {{"group-selector", "ui.groupsel"}, {"viz-name", "m"}});
    listener->attachToOwner(0, nullptr);
    owner->listeners.push_back(listener);
    fuzz::DueListener due;
    exchange->addVizListener(&due, CString("m"), -1, -1, -1);
    exchange->addVizListener(&due, CString("n"), 0, -1, 1);
    size_t at = 0;
    while (size - at >= 2) {
        const unsigned header = data[at] | (static_cast<unsigned>(data[at + 1]) << 8);
        at += 2;
        const size_t length = std::min<size_t>(header & 0x3FFF, size - at);
        CMemoryReader in(data + at, static_cast<int32_t>(length));
        if ((header & 0x8000) != 0) {
            delete exchange->onExportSlotNames(in);
        } else {
            if (length >= 8)
                std::memcpy(&due.packetTime, data + at, 8);
            delete exchange->onVizData(in);
        }
        at += length;
        fuzz::check(exchange->pendingCount() <= CVizExchange::kMaxPending, "the pending queue keeps its cap");
        fuzz::check(listener->channelCount() <= CLevelMeterListener::kMaxIndex &&
                        listener->bandCount() <= CLevelMeterListener::kMaxIndex,
                    "a listener's counts keep their bounds");
        if ((header & 0x4000) != 0)
            delete exchange->onClear();
    }
    exchange->removeVizListener(&due, CString("m"));
    exchange->removeVizListener(&due, CString("n"));
    CObject::destroyTree(root);
    return 0;
}
