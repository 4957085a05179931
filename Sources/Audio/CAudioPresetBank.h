// CAudioPresetBank: a named, ordered list of owned presets; the index is the program or preset
// number. The registry keeps its factory bank, session bank (the programs) and stored preset lists
// in banks; host chunks, bank files and link messages carry them.
//
// Stream form: name (stream string), int32 preset count n, then n presets in their stream form.
// Inside a compressed block the tag is "abnk".
//
// Ownership: the bank owns its presets (deleted last first) and its name. Threading: no lock; the
// owner guards it.
#pragma once

#include "CAudioPreset.h"

#include "Core/COwnedPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioPresetBank {
public:
    CAudioPresetBank() = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;

    int count() const { return presets.count(); }
    // index must be below count().
    CAudioPreset* at(int index) const { return presets.at(index); }

    // Becomes a copy of other: name, same preset count (new empty presets appended or surplus ones
    // deleted from the end), then every preset assigned from the one at the same index.
    void assign(const CAudioPresetBank& other);
    // Appends a new empty preset and returns it.
    CAudioPreset* addPreset() { return presets.addNew(); }
    // Makes the preset count n: appends empty presets or deletes surplus ones from the end.
    void setCount(int n);

    [[nodiscard]] CErrorTrace* save(COutputStream& out) const;
    // Reads name and count, deletes surplus presets from the end and reads every preset in place,
    // appending each missing preset just before it is read. A negative count, or one that the
    // remaining bytes cannot hold (8 bytes at least per preset) when the stream knows its size,
    // fails before the bank is resized. On a later failure the bank keeps the presets read so far,
    // the one that failed, and the old content of the presets it had beyond them.
    [[nodiscard]] CErrorTrace* read(CInputStream& in);
    // Reads one "abnk" block from the named resource (embedded, else file) and the bank from it; a
    // block announcing more than kMaxStoredBlockBytes fails before the bank is touched.
    [[nodiscard]] CErrorTrace* loadResource(const CString& resourceName);

    COwnedPtrArray<CAudioPreset> presets;
    CString name;
};

} // namespace qor
