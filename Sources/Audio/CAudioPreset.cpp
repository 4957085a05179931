#include "CAudioPreset.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"

namespace qor {

void CAudioPreset::copyEntries(CNameDataMap& to, const CNameDataMap& from)
{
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
    if (CErrorTrace* e = reader.readCompressedData(block, kTagPreset))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    CMemoryReader memory(block.data(), block.size());
    if (CErrorTrace* e = read(memory))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
