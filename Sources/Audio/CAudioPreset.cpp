/*
 * Stores a preset as a name and a map from key to raw bytes, and copies, writes and reads it back.
 * The bytes stay opaque except for the routing test, which parses certain entries as float sets
 * and looks for values that differ from an unused routing. Writing and reading use the same order:
 * name, count, then key and bytes in pairs. Loading from a resource unpacks the block into memory
 * and then uses the same read.
 */
#include "CAudioPreset.h"

#include "CAudioParamFormat.h"
#include "CAudioParamStorage.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"
#include "Core/RoundHalfAway.h"

#include <vector>

namespace qor {

namespace {

// The rounded values of the first group of an entry read as a one-component float set; false when
// the entry does not read so, stores no group or its first group holds no element.
bool firstGroupValues(const CByteBuffer& entry, std::vector<double>& out)
{
    CMemoryReader in(entry.data(), entry.size());
    // The stored name comes before the value set, so it has to be read to reach the values, though
    // it is not used.
    CString storedName;
    if (CErrorTrace* e = in.readString(storedName)) {
        delete e;
        return false;
    }
    CAudioParamFormat format;
    format.elementSize = 1;
    format.dataType = CAudioParamFormat::kFloat;
    format.version = 1;
    CAudioParamStorage storage;
    storage.reset(format);
    if (CErrorTrace* e = storage.load(in)) {
        delete e;
        return false;
    }
    if (storage.groupCount() == 0 || storage.elementCount(0) <= 0 || storage.row(0) == nullptr)
        return false;
    const double* row = storage.row(0);
    out.clear();
    // Rounding makes the comparison with whole numbers in entryTests exact: a stored 0.4 counts as
    // 0, a stored 0.5 as 1.
    for (int32_t i = 0; i < storage.elementCount(0); ++i)
        out.push_back(roundHalfAway(row[i]));
    return true;
}

// Rule A: some value is not 0. Rule B (identity = false): some value differs from its position.
bool entryTests(const CNameDataMap& entries, const char* key, bool identityRule)
{
    const auto* node = entries.find(CString(key));
    std::vector<double> values;
    if (node == nullptr || !firstGroupValues(node->value, values))
        return false;
    for (size_t i = 0; i < values.size(); ++i) {
        // With identityRule true the values 0, 1, 2 match their positions and give false, while 0,
        // 1, 1 gives true at index 2. With identityRule false the first non-zero value gives true.
        if (values[i] != (identityRule ? static_cast<double>(i) : 0.0))
            return true;
    }
    return false;
}

} // namespace

bool CAudioPreset::getRoutingFlags(bool msPairsAllowed, bool sidechainAllowed) const
{
    const bool usesMsPairs = entryTests(entries, "ms-pairs", false);
    const bool usesSidechain = entryTests(entries, "sidechain", true) || entryTests(entries, "sidechain-mute", false);
    // A used feature only counts against the preset when it is not allowed: with a non-zero
    // "ms-pairs" value, msPairsAllowed = false gives false, while true leaves the answer to the
    // sidechain half.
    return !(usesMsPairs && !msPairsAllowed) && !(usesSidechain && !sidechainAllowed);
}

CString CAudioPreset::composeName(const CString& registryId, const CString& displayName)
{
    CString name = registryId;
    name.appendChar(':');
    name.append(displayName);
    // The cut is made on the joined text, so the bound covers id, colon and display name together.
    return COutputStream::readableString(name);
}

void CAudioPreset::copyEntries(CNameDataMap& to, const CNameDataMap& from)
{
    // The two maps must be different objects, as this would empty the source too; assign rules
    // that out with its self test.
    to.clear();
    for (const auto& node : from)
        to.findOrInsert(node.key)->value = node.value;
}

void CAudioPreset::assign(const CAudioPreset& other)
{
    if (&other == this)
        return;
    name = other.name;
    copyEntries(entries, other.entries);
}

CErrorTrace* CAudioPreset::save(COutputStream& out) const
{
    if (CErrorTrace* e = out.writeString(name))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    // The count goes ahead of the pairs because read has no end mark and relies on it to know when
    // to stop.
    if (CErrorTrace* e = out.writeInt32(entries.count()))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& node : entries) {
        if (CErrorTrace* e = out.writeString(node.key))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* e = out.writeByteBuffer(node.value))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CAudioPreset::read(CInputStream& in)
{
    // Done before the name is read, so a failure there already leaves the preset without entries.
    entries.clear();
    if (CErrorTrace* e = in.readString(name))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    int32_t count = 0;
    if (CErrorTrace* e = in.readInt32(count))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    // Nothing is allocated ahead of the entries: each one is read (and bounded by the stream) before
    // the next, so a huge count ends at the end of the data.
    for (int32_t i = 0; i < count; ++i) {
        CString key;
        if (CErrorTrace* e = in.readString(key))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
        CByteBuffer bytes;
        if (CErrorTrace* e = in.readByteBuffer(bytes))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
        // A repeated key finds its existing node: pairs with the keys a, b, a leave two entries,
        // and a holds the bytes of the third pair.
        entries.findOrInsert(key)->value = static_cast<CByteBuffer&&>(bytes);
    }
    return nullptr;
}

CErrorTrace* CAudioPreset::loadResource(const CString& resourceName)
{
    CResourceReader reader;
    if (CErrorTrace* e = reader.open(resourceName))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    CByteBuffer block;
    if (CErrorTrace* e = reader.readCompressedData(block, kTagPreset, kMaxStoredBlockBytes))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    CMemoryReader memory(block.data(), block.size());
    // Bytes left in the block after the last entry are not looked at and cause no error.
    if (CErrorTrace* e = read(memory))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
