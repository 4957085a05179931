/*
 * Holds an opacity and a fixed-size byte table that is either owned or borrowed from a stream's
 * memory. Taking an owned table clears the borrowed pointer, and borrowing frees the owned one, so
 * one source is in use at a time. Copying duplicates an owned table but shares a borrowed one,
 * whose memory must therefore outlive each copy.
 */
#include "CColor.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cstring>

namespace qor {

CColor::CColor(const CColor& other)
{
    *this = other;
}

CColor& CColor::operator=(const CColor& other)
{
    if (this == &other)
        return *this;
    opacity = other.opacity;
    if (other.ownTable == nullptr) {
        delete[] ownTable;
        ownTable = nullptr;
        borrowedTable = other.borrowedTable;
        return *this;
    }
    // An existing owned table is reused, so repeated assignment does not allocate again.
    std::memcpy(makeOwnTable(), other.ownTable, kTableBytes);
    return *this;
}

CColor::~CColor()
{
    delete[] ownTable;
}

uint8_t* CColor::makeOwnTable()
{
    if (ownTable == nullptr)
        ownTable = new uint8_t[kTableBytes]();
    borrowedTable = nullptr;
    return ownTable;
}

CErrorTrace* CColor::read(CInputStream& stream)
{
    if (CErrorTrace* chain = stream.readDouble(opacity))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    const uint8_t* place = stream.getDataPointer();
    if (place == nullptr) {
        if (CErrorTrace* chain = stream.read(makeOwnTable(), kTableBytes))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    // The old table is given up only after this succeeds, so a stream that is too short leaves it
    // in place, though the opacity has already changed.
    if (CErrorTrace* chain = stream.consume(kTableBytes))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    delete[] ownTable;
    ownTable = nullptr;
    borrowedTable = place;
    return nullptr;
}

CErrorTrace* CColor::write(COutputStream& stream) const
{
    static const uint8_t kNoTable[kTableBytes] = {};
    if (CErrorTrace* chain = stream.writeDouble(opacity))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // A colour without a table is written as zeros, which keeps the record at the fixed length
    // that read expects.
    const uint8_t* bytes = table() != nullptr ? table() : kNoTable;
    if (CErrorTrace* chain = stream.write(bytes, kTableBytes))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
