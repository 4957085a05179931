#include "CLatencyDef.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

namespace {

// One part of a piece by the integer grammar of CString::toInt. toInt wraps in 32 bits, so the
// digits are also summed in 64 bits: a part beyond the int32 range is rejected, not read wrapped
// (99999999999 is no rate of 1215752191).
bool readPart(const CString& text, int32_t& value)
{
    bool ok = false;
    value = text.toInt(0, &ok);
    if (!ok)
        return false;
    const int length = text.length();
    int position = 0;
    if (position < length && text.charAt(position) == '-')
        ++position;
    int64_t radix = 10;
    if (position < length && (text.charAt(position) == '#' || text.charAt(position) == '$')) {
        radix = 16;
        position += 1;
    } else if (position + 1 < length && text.charAt(position) == '0' &&
               (text.charAt(position + 1) == 'x' || text.charAt(position + 1) == 'X')) {
        radix = 16;
        position += 2;
    }
    int64_t magnitude = 0;
    for (; position < length; ++position) {
        const unsigned c = text.charAt(position);
        const int64_t digit = c <= '9' ? c - '0' : (c | 0x20u) - 'a' + 10;
        magnitude = magnitude * radix + digit;
        if (magnitude > INT32_MAX)
            return false;
    }
    return true;
}

} // namespace

void CLatencyDef::parse(const CString& text)
{
    CStringArray pieces;
    text.split(pieces, ';', true);
    CStringArray parts;
    for (int i = 0; i < pieces.count(); ++i) {
        pieces[i].split(parts, '=', true);
        if (parts.count() < 2)
            continue;
        int32_t rate = 0;
        int32_t latency = 0;
        if (!readPart(parts[0], rate) || !readPart(parts[1], latency) || rate < 1 || latency < 0)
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
