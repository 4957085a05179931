#include "CLatencyDef.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"

namespace qor {

void CLatencyDef::parse(const CString& text)
{
    CStringArray pieces;
    text.split(pieces, ';', true);
    CStringArray parts;
    for (int i = 0; i < pieces.count(); ++i) {
        pieces[i].split(parts, '=', true);
        if (parts.count() < 2)
            continue;
        bool rateOk = false;
        bool latencyOk = false;
        const int32_t rate = parts[0].toInt(0, &rateOk);
        const int32_t latency = parts[1].toInt(0, &latencyOk);
        if (!rateOk || !latencyOk || rate < 1 || latency < 0)
            continue;
        latencies.append(CLatencyEntry{rate, latency});
    }
}

const CLatencyEntry* CLatencyDef::findForRate(int32_t rate) const
{
    for (const CLatencyEntry& entry : latencies) {
        if (entry.rate >= rate)
            return &entry;
    }
    return nullptr;
}

} // namespace qor
