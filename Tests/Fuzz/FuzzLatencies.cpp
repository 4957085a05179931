// The latency table of the latency uniformer (CLatencyDef::parse): the input is the text of a
// definition's "latencies" attribute (up to its first zero byte, as an attribute holds it). Every
// entry kept must be in range, written back as "rate=latency;..." it must read as the same table,
// and the lookup by rate must find, for each entry's rate, the first entry at or above it.
#include "FuzzSupport.h"

#include "Audio/Modules/CLatencyDef.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qor::fuzz {
namespace {

using Entries = std::vector<std::pair<int32_t, int32_t>>;

Entries entriesOf(const CLatencyDef& table)
{
    Entries out;
    for (const CLatencyEntry& entry : table.latencies)
        out.emplace_back(entry.rate, entry.targetLatency);
    return out;
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    const std::string text(reinterpret_cast<const char*>(data), std::find(data, data + size, 0) - data);
    CLatencyDef table;
    table.parse(CString(text.c_str()));
    const fuzz::Entries entries = fuzz::entriesOf(table);
    fuzz::check(entries.size() <= static_cast<size_t>(std::count(text.begin(), text.end(), '=')),
                "no more entries than rate-latency pairs");
    std::string written;
    for (const auto& [rate, latency] : entries) {
        fuzz::check(rate >= 1 && latency >= 0, "entries in range");
        written += std::to_string(rate) + "=" + std::to_string(latency) + ";";
        const CLatencyEntry* found = table.findForRate(rate);
        fuzz::check(found != nullptr && found->rate >= rate, "an entry's own rate finds an entry at or above it");
    }
    CLatencyDef again;
    again.parse(CString(written.c_str()));
    fuzz::check(fuzz::entriesOf(again) == entries, "a table written back reads the same");
    return 0;
}
