// Test support for the parameter model: byte helpers for stream forms, change builders, a tree with
// a shared root and an instance whose "plugin" object holds an audio environment and a parameter
// collector (as the instance template makes them), and recording listeners for the bridges and the
// host that the parameters notify.
#pragma once

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamNotification.h"
#include "Audio/CAudioParamStorage.h"

#include "Core/CBridge.h"
#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/CObjectClass.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor::test {

using Bytes = std::vector<uint8_t>;

// Takes a chain and returns its first line (the message), deleting the chain; "" for null.
inline std::string takeMessage(CErrorTrace* chain)
{
    if (chain == nullptr)
        return std::string();
    std::string line = text8(chain->line(0));
    delete chain;
    return line;
}

inline Bytes takeBytes(CMemoryWriteBuffer& buffer)
{
    CByteBuffer out;
    buffer.takeBytes(out, true);
    return Bytes(out.data(), out.data() + out.size());
}

// Little-endian builders of stream forms.
struct ByteWriter {
    Bytes bytes;
    ByteWriter& i32(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        return *this;
    }
    ByteWriter& f64(double v)
    {
        uint64_t u = 0;
        std::memcpy(&u, &v, 8);
        for (int k = 0; k < 8; ++k)
            bytes.push_back(static_cast<uint8_t>(u >> (8 * k)));
        return *this;
    }
    ByteWriter& raw(std::initializer_list<uint8_t> list)
    {
        bytes.insert(bytes.end(), list.begin(), list.end());
        return *this;
    }
    ByteWriter& str(const char* text)
    {
        const int32_t n = static_cast<int32_t>(std::strlen(text));
        i32(n);
        bytes.insert(bytes.end(), text, text + n);
        return *this;
    }
    ByteWriter& append(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline CAudioParamFormat floatFormat(int32_t elementSize = 1, int32_t version = 1)
{
    CAudioParamFormat format;
    format.elementSize = elementSize;
    format.dataType = CAudioParamFormat::kFloat;
    format.version = version;
    return format;
}

inline CAudioParamFormat stringFormat(int32_t version = 1)
{
    CAudioParamFormat format;
    format.elementSize = 1;
    format.dataType = CAudioParamFormat::kString;
    format.version = version;
    return format;
}

inline CAudioParamChange makeChange(int32_t group, int32_t first, const std::vector<double>& values,
                                    const CAudioParamFormat& format, bool replaceRest = false,
                                    const CAudioParamData* items = nullptr)
{
    CAudioParamChange change;
    change.group = group;
    change.first = first;
    change.count = format.elementSize > 0 ? static_cast<int32_t>(values.size()) / format.elementSize : 0;
    change.replaceRest = replaceRest;
    change.format = format;
    change.values = values.empty() ? nullptr : values.data();
    change.items = items;
    return change;
}

// The elements of group g as the reading rule gives them (element size 1), up to count elements.
inline std::vector<double> readGroup(const CAudioParamStorage& storage, int32_t group, int32_t count)
{
    std::vector<double> out;
    for (int32_t e = 0; e < count; ++e) {
        const double* value = storage.readElement(group, e);
        out.push_back(value != nullptr ? *value : -999.0);
    }
    return out;
}

inline std::vector<double> rowOf(const CAudioParamStorage& storage, int32_t group)
{
    const double* row = storage.row(group);
    const int32_t n = storage.elementCount(group) * storage.format().elementSize;
    return row == nullptr ? std::vector<double>() : std::vector<double>(row, row + n);
}

// Texts of the string elements of a group (element size 1).
inline std::vector<std::string> groupTexts(const CAudioParamStorage& storage, int32_t group)
{
    std::vector<std::string> out;
    for (double id : rowOf(storage, group))
        out.push_back(text8(storage.items().getString(CAudioParamData::idFromValue(id))));
    return out;
}

// Whether another thread can take the lock now (it is not held by anybody).
inline bool lockIsFree(CCriticalSection& lock)
{
    bool free = false;
    std::thread probe([&] {
        free = lock.tryEnter();
        if (free)
            lock.leave();
    });
    probe.join();
    return free;
}

// A host parameter as the tests need it: attached under one parameter, it announces every change
// not made by itself to the outermost lock scope; the host side records the calls it receives and
// whether the parameter's lock was free at that moment.
class RecordingHostParam : public CBridge, public CAudioExtParamHostBridge {
public:
    struct Call {
        int32_t index;
        double value;
        bool lockFree;
    };

    RecordingHostParam(int32_t index, CAudioParam* watched) : m_index(index), m_param(watched) {}
    ~RecordingHostParam() override { connect(nullptr, nullptr); }

    void onNotify(const CBridgeNotification* record) override
    {
        const CAudioParamNotification* notification = CAudioParamNotification::from(record);
        notifications.push_back(notification->change->group);
        if (notification->sender == static_cast<CAudioExtParamHostBridge*>(this))
            return;
        notification->lock->addDeferredCall(this, m_index, notification->param->currentValue(0, 0));
    }
    void notifyHostParamChange(int32_t index, double value) override
    {
        calls.push_back({index, value, lockIsFree(m_param->lock)});
    }
    // The host moving the control: a change whose source is this host parameter.
    void hostSet(double value)
    {
        std::vector<double> values{value};
        CAudioParamChange change = makeChange(0, 0, values, m_param->values.format());
        change.source = static_cast<CAudioExtParamHostBridge*>(this);
        m_param->setValues(change, nullptr, CAudioParamChangeContext());
    }

    std::vector<int32_t> notifications;
    std::vector<Call> calls;

private:
    int32_t m_index;
    CAudioParam* m_param;
};

// A bridge that records the notifications of one parameter (group, first, count, source).
class RecordingBridge : public CBridge {
public:
    struct Seen {
        int32_t group;
        int32_t first;
        int32_t count;
        void* source;
    };
    ~RecordingBridge() override { connect(nullptr, nullptr); }
    void onNotify(const CBridgeNotification* record) override
    {
        const CAudioParamNotification* n = CAudioParamNotification::from(record);
        seen.push_back({n->change->group, n->change->first, n->change->count, n->sender});
    }
    std::vector<Seen> seen;
};

// A shared root (as after start-up) and an instance root holding "plugin" with its "audio-env" and
// "param-collector" (env "^audio-env").
class AudioTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        CObject::registerHandlers(&plainClass);
        CAudioEnv::registerHandlers(&envClass);
        CAudioParamCollector::registerHandlers(&collectorClass);

        shared = makeRoot(true);
        root = makeRoot(false);
        plugin = add(root, CObject::create(&plainClass), "core:object", "plugin", {});
        env = static_cast<CAudioEnv*>(
            add(plugin, CAudioEnv::create(&envClass), "audio:audio-env", "audio-env", {{"viz-fps", "30"}}));
        collector = static_cast<CAudioParamCollector*>(add(plugin, CAudioParamCollector::create(&collectorClass),
                                                           "audio:param-collector", "param-collector",
                                                           {{"env", "^audio-env"}}));
    }

    void TearDown() override
    {
        CObject::destroyTree(root);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
    }

    // A root without notify server, initialised without a description; the shared root is
    // registered first, so that no object becomes read-only.
    static CObject* makeRoot(bool asShared)
    {
        CObject* object = new CObject();
        if (asShared)
            CObject::setSharedObject(object);
        object->initAsRoot();
        object->setNotifyServer(nullptr);
        EXPECT_EQ(nullptr, object->init());
        EXPECT_EQ(nullptr, object->postInit());
        EXPECT_EQ(nullptr, object->initChilds());
        return object;
    }

    // Links child under parent with its attributes and runs its life cycle up to initChilds;
    // returns it (its init chain, if any, lands in lastInitError).
    CObject* add(CObject* parent, CObject* child, const char* tag, const char* name,
                 const std::vector<std::pair<const char*, const char*>>& attrs)
    {
        EXPECT_EQ(nullptr, parent->linkChild(child, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, child->setAttributeText(CString(key), CString(value), false));
        lastInitError = takeMessage(child->init());
        EXPECT_EQ(nullptr, child->postInit());
        EXPECT_EQ(nullptr, child->initChilds());
        return child;
    }

    // Defines a parameter of the collector with one default row per group.
    CAudioParam* defineParam(const char* name, const std::vector<std::vector<double>>& rows, int32_t elementSize = 1)
    {
        CAudioParamInfo definition;
        definition.name = name;
        definition.format = floatFormat(elementSize, 0);
        definition.setDefaultRowCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
            definition.defaultRows.at(static_cast<int>(r))->assign(rows[r].data(), static_cast<int>(rows[r].size()));
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }

    // Defines the parameter name of the collector, under definitionName, as a text of one group
    // whose default is text.
    CAudioParam* defineTextParam(const char* name, const char* definitionName, const char* text)
    {
        CAudioParamInfo definition;
        definition.name = definitionName;
        definition.format = stringFormat(0);
        definition.setDefaultRowCount(1);
        definition.defaultRows.at(0)->append(definition.items.addString(text));
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }

    CObjectClass plainClass;
    CObjectClass envClass;
    CObjectClass collectorClass;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CObject* plugin = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* collector = nullptr;
    std::string lastInitError;
};

} // namespace qor::test
