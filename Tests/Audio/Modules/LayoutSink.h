// Test support for the processes that lay out channels: a sink that records, for every sub-block,
// what reached each channel of its port 0: channel id, group, latency, the buffer's handle and its
// first sample. Handles show where outputs share one buffer; the rest shows the layout.
#pragma once

#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessBase.h"

#include <cstdint>
#include <vector>

namespace qor::test {

struct ReceivedChannel {
    int32_t key;
    int32_t group;
    int32_t latency;
    int32_t handle;
    double first; // sample 0 of the sub-block (NaN when the buffer has no memory)
};

class CLayoutSink : public CAudioProcessBase {
public:
    void process() override
    {
        while (beginSubBlock()) {
            std::vector<ReceivedChannel> channels;
            for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
                const CAudioLinkBlock& entry = defaultPort->channels[k].block;
                const int32_t handle = defaultPort->channelNodes[k]->handle;
                const auto* data = static_cast<const double*>(context->address(handle));
                channels.push_back(
                    {entry.key, entry.ordinal, entry.latency, handle, data != nullptr ? data[0] : __builtin_nan("")});
            }
            subBlocks.push_back(channels);
            advanceClock();
            if (endSubBlock())
                break;
        }
    }
    // The channels of the last sub-block (none before the first).
    std::vector<ReceivedChannel> last() const
    {
        return subBlocks.empty() ? std::vector<ReceivedChannel>{} : subBlocks.back();
    }
    std::vector<int32_t> keys() const
    {
        std::vector<int32_t> out;
        for (const ReceivedChannel& c : last())
            out.push_back(c.key);
        return out;
    }
    std::vector<int32_t> groups() const
    {
        std::vector<int32_t> out;
        for (const ReceivedChannel& c : last())
            out.push_back(c.group);
        return out;
    }
    std::vector<double> firsts() const
    {
        std::vector<double> out;
        for (const ReceivedChannel& c : last())
            out.push_back(c.first);
        return out;
    }

    std::vector<std::vector<ReceivedChannel>> subBlocks;
};

} // namespace qor::test
