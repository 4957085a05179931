// CLatencyDef: a table of target latencies by sample rate, read from a definition's "latencies"
// text, for the latency uniformer (CModLatencyUniformerDef derives from it; its modules reach it
// through their definition).
//
// Text: entries separated by ";", each a rate and a latency separated by "="; empty pieces between
// separators are skipped ("44100==2114;;48000=2289;" gives two entries) and of a piece cut into
// more than two parts the first two count. Both parts take the integer grammar of CString::toInt:
// an optional "-", then decimal digits, or hexadecimal after "0x", "0X", "#" or "$" (no blank, no
// other character, no octal), within the int32 range (not wrapped as toInt would). An entry is
// kept when both parts read, the rate is at least 1 and the latency at least 0; any other piece is
// dropped without a message. Entries stay in text order, duplicates included.
//
// Threading: filled once while the shared tree is built (parse), read-only afterwards from any
// thread.
#pragma once

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CString;

struct CLatencyEntry {
    int32_t rate = 0;          // Hz, at least 1
    int32_t targetLatency = 0; // frames, at least 0
};

class CLatencyDef {
public:
    // Appends the entries of text (see above).
    void parse(const CString& text);
    // The first entry, in table order, whose rate is at least rate (the table need not be sorted,
    // nor the match exact); null when there is none.
    const CLatencyEntry* findForRate(int32_t rate) const;

    CInlineArray<CLatencyEntry, 8> latencies;
};

} // namespace qor
