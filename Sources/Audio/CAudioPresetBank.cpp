/*
 * Copies, resizes, writes and reads an ordered list of presets. Reading follows the order of
 * saving: name, count, then each preset through its own stream routine, with the count checked
 * before the list is changed. Copying and reading both reuse the presets already there and only
 * add or delete at the end, so an index keeps its preset object as long as it stays below the new
 * count.
 */
#include "CAudioPresetBank.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CResourceReader.h"

namespace qor {

namespace {

// The smallest stream form of a preset: an empty name and an entry count.
constexpr int64_t kMinPresetBytes = 8;

// Callers pass __LINE__ themselves, since the macro used in here would give this function's line
// for every error.
[[nodiscard]] CErrorTrace* located(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

} // namespace

void CAudioPresetBank::setCount(int n)
{
    // n must be 0 or more; read refuses a negative count before it calls this.
    while (presets.count() > n)
        presets.removeAt(presets.count() - 1);
    while (presets.count() < n)
        presets.addNew();
}

void CAudioPresetBank::assign(const CAudioPresetBank& other)
{
    if (&other == this)
        return;
    name = other.name;
    // After this both banks have equal counts, so each index of the loop is valid in both.
    setCount(other.count());
    for (int i = 0; i < other.count(); ++i)
        presets.at(i)->assign(*other.at(i));
}

CErrorTrace* CAudioPresetBank::save(COutputStream& out) const
{
    if (CErrorTrace* e = out.writeString(name))
        return located(e, __LINE__);
    if (CErrorTrace* e = out.writeInt32(presets.count()))
        return located(e, __LINE__);
    for (int i = 0; i < presets.count(); ++i) {
        if (CErrorTrace* e = presets.at(i)->save(out))
            return located(e, __LINE__);
    }
    return nullptr;
}

CErrorTrace* CAudioPresetBank::read(CInputStream& in)
{
    if (CErrorTrace* e = in.readString(name))
        return located(e, __LINE__);
    int32_t n = 0;
    if (CErrorTrace* e = in.readInt32(n))
        return located(e, __LINE__);
    if (n < 0) {
        return appendError(nullptr, QOR_HERE, g_emptyString, CString("Invalid preset count %1 in bank."),
                           CString::fromInt(n));
    }
    if (auto* positional = dynamic_cast<CPosInputStream*>(&in)) {
        int64_t position = 0;
        int64_t size = 0;
        if (CErrorTrace* e = positional->getPosition(position))
            return located(e, __LINE__);
        if (CErrorTrace* e = positional->getSize(size))
            return located(e, __LINE__);
        // With 100 bytes left, 12 presets (96 bytes) pass and 13 (104 bytes) are refused. The
        // product is formed in 64 bits because a large int32 count times 8 would overflow 32.
        if (static_cast<int64_t>(n) * kMinPresetBytes > size - position) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               CString("Preset count %1 exceeds the %2 bytes left in the bank."), CString::fromInt(n),
                               CString::fromInt(static_cast<int>(size - position)));
        }
    }
    // Surplus presets go first; missing ones are made one at a time as their bytes arrive, so a
    // count that a stream of unknown size does not hold ends at the end of the data.
    if (presets.count() > n)
        setCount(n);
    for (int i = 0; i < n; ++i) {
        // A bank of 2 reading n = 5 overwrites presets 0 and 1 and appends three; a bank of 5
        // reading n = 3 has already lost its last two.
        CAudioPreset* preset = i < presets.count() ? presets.at(i) : presets.addNew();
        if (CErrorTrace* e = preset->read(in))
            return located(e, __LINE__);
    }
    return nullptr;
}

CErrorTrace* CAudioPresetBank::loadResource(const CString& resourceName)
{
    CResourceReader reader;
    if (CErrorTrace* e = reader.open(resourceName))
        return located(e, __LINE__);
    CByteBuffer block;
    if (CErrorTrace* e = reader.readCompressedData(block, kTagBank, kMaxStoredBlockBytes))
        return located(e, __LINE__);
    // The bank is still unchanged here; a failure from now on can leave it partly read.
    CMemoryReader memory(block.data(), block.size());
    if (CErrorTrace* e = read(memory))
        return located(e, __LINE__);
    return nullptr;
}

} // namespace qor
