/*
 * Reads and writes a list of banks as a count followed by the banks, and recovers what it can from
 * a damaged compressed block. A stream that is not positional is wrapped in an adapter that counts
 * the bytes taken and reports a fixed limit as its size, so the size checks further down work for
 * it as well. Banks read before a failure stay in the list, while the failing one is dropped.
 * Salvaging checks the block header, inflates piece by piece and returns raw content, which the
 * read from a byte buffer can then parse.
 */
#include "CAudioPresetBankList.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CInputZipStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CPosInputStream.h"

#include <zlib.h>

namespace qor {

namespace {

// A block's header: tag, length, Adler-32 of the length's bytes.
constexpr int32_t kBlockHeaderBytes = 12;
// Inflated at a time while salvaging.
constexpr int32_t kSalvagePiece = 4096;

// Assembled byte by byte, so neither the machine's byte order nor the alignment matters: 01 02 00
// 00 gives 513. Each byte is widened to unsigned first, because a promoted int shifted by 24 could
// run into its sign bit.
uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// A stream that cannot tell its size seen as one of kMaxListBytes: a read that would pass the bound
// fails, and since it tells its size, a bank's preset count and an entry's byte count are weighed
// against the bytes the bound leaves before anything is made for them.
class CBoundedListInput : public CPosInputStream {
public:
    // Keeps only a reference, so the wrapped stream must outlive the adapter.
    explicit CBoundedListInput(CInputStream& in) : m_in(in) {}

    CErrorTrace* consume(int32_t count) override
    {
        if (CErrorTrace* chain = checkBound(count))
            return chain;
        if (CErrorTrace* chain = m_in.consume(count))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // Counted only after the stream below has succeeded; a failed call leaves the position as
        // it was.
        m_position += count;
        return nullptr;
    }
    CErrorTrace* read(void* buffer, int32_t count) override
    {
        if (CErrorTrace* chain = checkBound(count))
            return chain;
        if (CErrorTrace* chain = m_in.read(buffer, count))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        m_position += count;
        return nullptr;
    }
    CErrorTrace* getPosition(int64_t& position) override
    {
        position = m_position;
        return nullptr;
    }
    // Forward only: the stream below cannot go back.
    CErrorTrace* setPosition(int64_t position) override
    {
        if (position < m_position || position > CAudioPresetBankList::kMaxListBytes) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioPresetBankList_read_Seek Position %1 cannot be reached from %2 in the "
                               "bank list.",
                               CString::fromDouble(static_cast<double>(position), 0),
                               CString::fromDouble(static_cast<double>(m_position), 0));
        }
        // Moving forward means skipping: from 100 to 150 consumes 50 bytes, and a move to the
        // current position consumes 0.
        if (CErrorTrace* chain = consume(static_cast<int32_t>(position - m_position)))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    CErrorTrace* getSize(int64_t& size) override
    {
        // An upper limit, not the real length: the data may well end before it.
        size = CAudioPresetBankList::kMaxListBytes;
        return nullptr;
    }

private:
    CErrorTrace* checkBound(int32_t count) const
    {
        // With 10 bytes left up to the bound, a count of 10 passes and 11 fails.
        if (count < 0 || count <= CAudioPresetBankList::kMaxListBytes - m_position)
            return nullptr; // a negative count is the stream's own to refuse
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioPresetBankList_read_Bound %1 bytes at byte %2 go beyond the %3 bytes a bank "
                           "list may take.",
                           CString::fromInt(count), CString::fromDouble(static_cast<double>(m_position), 0),
                           CString::fromDouble(static_cast<double>(CAudioPresetBankList::kMaxListBytes), 0));
    }

    CInputStream& m_in;
    // Bytes taken through this adapter, starting at 0 wherever the stream below stood when it was
    // wrapped.
    int64_t m_position = 0;
};

CErrorTrace* readBanks(CInputStream& in, COwnedPtrArray<CAudioPresetBank>& banks)
{
    // Emptied before the count is read, so old banks are gone even when that fails. A count of 0
    // or less then gives an empty list and no error.
    banks.clear();
    int32_t count = 0;
    if (CErrorTrace* chain = in.readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Not weighed against the bytes left up front: banks without presets take 8 bytes each, so a
    // list cut inside a later bank would lose the whole banks before the cut.
    for (int32_t i = 0; i < count; ++i) {
        if (CErrorTrace* chain = banks.addNew()->read(in)) {
            // The failing bank is the last one, just added. If the third of 5 banks breaks off,
            // the first two stay and the error names bank 3 of 5.
            banks.removeAt(banks.count() - 1);
            return appendError(chain, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioPresetBankList_read_Bank Bank %1 of %2 in the bank list cannot be read.",
                               CString::fromInt(i + 1), CString::fromInt(count));
        }
    }
    return nullptr;
}

} // namespace

CErrorTrace* CAudioPresetBankList::read(CInputStream& in, COwnedPtrArray<CAudioPresetBank>& banks)
{
    // The pointer form of the cast gives null instead of throwing. The adapter is itself a
    // CPosInputStream, so the same test in CAudioPresetBank::read succeeds on it and its count
    // check runs.
    if (dynamic_cast<CPosInputStream*>(&in) == nullptr) {
        CBoundedListInput bounded(in);
        if (CErrorTrace* chain = readBanks(bounded, banks))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    return readBanks(in, banks);
}

CErrorTrace* CAudioPresetBankList::read(const CByteBuffer& content, COwnedPtrArray<CAudioPresetBank>& banks)
{
    CMemoryReader in(content.data(), content.size());
    return read(in, banks);
}

CErrorTrace* CAudioPresetBankList::write(const COwnedPtrArray<CAudioPresetBank>& banks, CByteBuffer& content)
{
    CMemoryWriteBuffer buffer;
    if (CErrorTrace* chain = buffer.writeInt32(banks.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (int i = 0; i < banks.count(); ++i) {
        if (CErrorTrace* chain = banks.at(i)->save(buffer))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    // The first time content is touched: an error above leaves it as the caller passed it.
    buffer.takeBytes(content, true);
    return nullptr;
}

// Reports no errors: each chain is deleted here, and empty content means that nothing was
// recovered. The content may be cut anywhere, even inside a bank.
void CAudioPresetBankList::salvage(const CByteBuffer& block, CByteBuffer& content)
{
    // Released first so that each early return leaves it empty; block must therefore be a
    // different buffer.
    content.release();
    if (block.size() < kBlockHeaderBytes)
        return;
    const uint8_t* header = block.data();
    if (littleEndian32(header) != kTagPresetList)
        return;
    // The inner call with Z_NULL returns Adler-32's start value 1. The sum covers just the four
    // length bytes, so damage in the compressed data does not stop the salvage here. For a length
    // of 4096, bytes 00 10 00 00, it is 0x00340011.
    const uLong sum = ::adler32(::adler32(0L, Z_NULL, 0), header + 4, 4);
    if (static_cast<uint32_t>(sum) != littleEndian32(header + 8))
        return;
    const uint32_t announced = littleEndian32(header + 4);
    // Compared unsigned, so a length with its top bit set counts as huge and is refused instead of
    // passing as negative.
    if (announced > static_cast<uint32_t>(kMaxStoredBlockBytes))
        return;
    CMemoryReader in(header + kBlockHeaderBytes, block.size() - kBlockHeaderBytes);
    CInputZipStream zip;
    if (CErrorTrace* chain = zip.open(in)) {
        delete chain;
        delete zip.close();
        return;
    }
    CMemoryWriteBuffer gathered;
    CByteBuffer piece;
    piece.setSize(kSalvagePiece);
    for (int64_t remaining = announced; remaining > 0;) {
        // An announced length of 10000 is read in steps of 4096, 4096 and 1808.
        const int32_t step = remaining < kSalvagePiece ? static_cast<int32_t>(remaining) : kSalvagePiece;
        CErrorTrace* failed = zip.read(piece.data(), step);
        // Fetched before the error is acted on: a read that fails midway may still have delivered
        // bytes, and these are kept before the loop ends.
        const int32_t got = zip.lastReadCount();
        if (got > 0) {
            if (CErrorTrace* chain = gathered.write(piece.data(), got)) {
                delete chain;
                delete failed;
                break;
            }
        }
        if (failed != nullptr) {
            delete failed;
            break;
        }
        remaining -= step;
    }
    delete zip.close();
    // Also reached after a break, so the bytes gathered up to the damage are handed over.
    gathered.takeBytes(content, true);
}

} // namespace qor
