// Stand-ins of the editor link's peers, free of the test framework so that the link's tests and
// its fuzz target share them: the plug-in instance with fixed counts, an editor's client connector
// that runs every message on the base connector at once (as the VST variant does), and the
// compressed factory bank a master registry reads.
#pragma once

#include "Audio/CAudioPresetBank.h"
#include "Audio/Link/CAudioInterfaceBaseConnectorVST.h"
#include "Audio/Link/CAudioInterfaceClientConnector.h"
#include "Audio/Link/CAudioInterfaceInstance.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor::test {

// The plug-in instance as the link sees it: counts and rate as set, gestures ignored.
class CountsInstance : public CAudioInterfaceInstance {
public:
    void beginParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void endParamEdit(CAudioParam*, int32_t, int32_t) override {}
    void importChannelLabels() override { ++imports; }
    int32_t internalChannelCount() const override { return internalChannels; }
    int32_t groupCount() const override { return groups; }
    void ioChannelCounts(int32_t& in, int32_t& out, int32_t& apart) override
    {
        in = inputs;
        out = outputs;
        apart = 0;
    }
    double sampleRate() override { return rate; }

    int32_t internalChannels = 4;
    int32_t groups = 8;
    int32_t inputs = 2;
    int32_t outputs = 2;
    double rate = 48000.0;
    int imports = 0;
};

// An editor's client connector registered with a base connector under the next client id; send
// runs the message there on the calling thread and works through the answers before it returns.
class DirectClientConnector : public CAudioInterfaceClientConnector {
public:
    ~DirectClientConnector() override { attachTo(nullptr); }
    void attachTo(CAudioInterfaceBaseConnectorVST* connector)
    {
        if (forward != nullptr)
            forward->unregisterClient(clientId, this);
        forward = connector;
        if (forward != nullptr)
            clientId = forward->registerClient(this);
    }
    void detach() override
    {
        attachTo(nullptr);
        CObject::detach();
    }
    bool send(const CByteBuffer& message) override
    {
        if (forward == nullptr)
            return false;
        beginOwnCommand();
        CErrorTrace* chain = forward->processClientData(message.data(), message.size());
        int64_t position = 0;
        delete forward->reader.getPosition(position);
        lastConsumed = static_cast<size_t>(position);
        endOwnCommand();
        delete chain;
        return chain == nullptr;
    }
    // An update from the audio side, worked through at once on this thread.
    void receive(CByteBuffer& message)
    {
        beginOwnCommand();
        enqueueBaseData(message);
        endOwnCommand();
    }

    CAudioInterfaceBaseConnectorVST* forward = nullptr;
    size_t lastConsumed = 0; // how far the audio side read the last message sent (its reader is not put back)
};

// The bytes of a compressed factory bank holding presets of the given names.
inline CErrorTrace* writeFactoryBank(const std::vector<const char*>& presetNames, std::vector<uint8_t>& out)
{
    CAudioPresetBank bank;
    bank.name = "Factory ROM";
    for (const char* name : presetNames)
        bank.addPreset()->name = name;
    CMemoryWriteBuffer body;
    if (CErrorTrace* chain = bank.save(body))
        return chain;
    CByteBuffer bytes;
    body.takeBytes(bytes, true);
    CMemoryWriteBuffer block;
    if (CErrorTrace* chain = block.writeCompressedData(bytes, kTagBank))
        return chain;
    CByteBuffer compressed;
    block.takeBytes(compressed, true);
    out.assign(compressed.data(), compressed.data() + compressed.size());
    return nullptr;
}

} // namespace qor::test
