// CAudioPreset: a named snapshot of parameter values, one entry per parameter key (the parameter's
// name below its registry's hierarchy), each entry holding the bytes the parameter itself wrote
// (definition name and stored value set). The record knows nothing of parameters; the registry
// makes presets from the live parameters and applies them.
//
// Name: the id of the registry that made the preset, a colon and the display name ("4934:Default").
// A name is read back up to CInputStream::kMaxStringBytes bytes of UTF-8, so every name the product
// gives a preset is made by composeName: the display name keeps what remains after the id and colon.
//
// Stream form: name (stream string), int32 entry count n, then n times key (stream string), int32
// byte count m and m bytes, in key order. Inside a compressed block the tag is "aprs".
//
// Ownership: the preset owns its entries and name. Threading: no lock; the owner guards it.
#pragma once

#include "Core/CMapTypes.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioPreset {
public:
    CAudioPreset() = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;

    // Becomes a copy of other: the name (keeping its width), then every entry (old entries freed first).
    void assign(const CAudioPreset& other);
    // Frees every entry; the name stays.
    void clearEntries() { entries.clear(); }

    // Writes the stream form; error chain on failure.
    [[nodiscard]] CErrorTrace* save(COutputStream& out) const;
    // Frees every entry, then reads the stream form. A repeated key keeps one entry with the later
    // bytes; a count of 0 or less reads no entries. On failure the entries read so far stay.
    [[nodiscard]] CErrorTrace* read(CInputStream& in);
    // Reads one "aprs" block from the named resource (embedded, else file) and the preset from its
    // bytes. A block with another tag, or one announcing more than kMaxStoredBlockBytes, fails
    // before the preset is touched.
    [[nodiscard]] CErrorTrace* loadResource(const CString& resourceName);

    // Whether the preset manager may offer this routing preset: false when its "ms-pairs" entry
    // holds a non-zero value and mid/side pairs are not allowed, or when its "sidechain" entry is not
    // the identity routing 0, 1, 2, ... (or its "sidechain-mute" entry holds a non-zero value) and
    // a sidechain is not allowed. Entries are read as one-component float sets of their first
    // group; an entry that does not read so counts as unused.
    bool getRoutingFlags(bool msPairsAllowed, bool sidechainAllowed) const;

    // The name registryId ":" displayName as it reads back (COutputStream::readableString): whole
    // when its stream string is within the reader's bound, else cut after the last whole character
    // of the display name that keeps it within.
    static CString composeName(const CString& registryId, const CString& displayName);

    // Copies every node of from into to (emptied first), in key order.
    static void copyEntries(CNameDataMap& to, const CNameDataMap& from);

    CNameDataMap entries;
    CString name;
};

} // namespace qor
