/*
 * Loads, checks, encodes and stores run-length coded pixel layers. Reading takes the one block
 * chosen for the UI scale, borrowed from the stream's memory or copied, and keeps it only if
 * isValidBlock accepts it. Encoding sorts source pixels into alpha classes and feeds them to a run
 * writer, whose finished block becomes either the layer's own block or a variant in the map.
 * Writing emits that map alone, so a block held only as the own or borrowed one is not stored.
 */
#include "CImageLayer.h"

#include "SkinVariants.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/QorAssert.h"
#include "Core/RoundHalfAway.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {

namespace {

// These values are the low two bits of a run header, so they are part of the stored format. The
// fourth value, 3, is rejected by isValidBlock.
enum RunClass : uint32_t { runTransparent = 0, runTranslucent = 1, runOpaque = 2 };

uint32_t readLe16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// The field order is the stream format and must match writeGeometry; advance is a double between
// int32 fields.
CErrorTrace* readGeometry(CInputStream& stream, CImageLayerGeometry& out)
{
    if (CErrorTrace* chain = stream.readInt32(out.fullWidth))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(out.fullHeight))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readDouble(out.advance))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(out.x))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(out.y))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(out.width))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(out.height))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* writeGeometry(COutputStream& stream, const CImageLayerGeometry& geometry)
{
    if (CErrorTrace* chain = stream.writeInt32(geometry.fullWidth))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(geometry.fullHeight))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeDouble(geometry.advance))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(geometry.x))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(geometry.y))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(geometry.width))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(geometry.height))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

// The block being built by the encoder, with the open run and its staged pixel bytes.
class CRunWriter {
public:
    CRunWriter(int32_t width, int32_t height, int32_t bytesPerPixel)
        : m_width(width), m_staged(size_t(kStageRun) * bytesPerPixel)
    {
        // Reserves the row count and the offset table, zero filled; runs are appended behind them.
        // With a height of 2 the first run lands at offset 10.
        m_block.resize(2 + 4 * size_t(height));
        m_block[0] = uint8_t(height);
        m_block[1] = uint8_t(height >> 8);
    }

    void startRow(int32_t row)
    {
        m_row = row;
        m_length = 0;
        m_stagedBytes = 0;
        // Runs are only ever appended, so the current block size is where this row's first header
        // will go.
        writeLe32(m_block.data() + 2 + 4 * size_t(row), uint32_t(m_block.size()));
    }

    // Adds a pixel of its class; its bytes (already reduced to what the class keeps) follow.
    void addPixel(uint32_t pixelClass, const uint8_t* bytes, int32_t count)
    {
        // A change of class or a full run forces a new header. An opaque row of 10000 pixels
        // becomes runs of 8191 and 1809. The limit also keeps the staged bytes inside m_staged,
        // which is sized for one longest run.
        if (pixelClass != m_class || m_length >= CImageLayer::kMaxRunLength) {
            closeRun();
            m_class = pixelClass;
        }
        std::memcpy(m_staged.data() + m_stagedBytes, bytes, size_t(count));
        m_stagedBytes += count;
        ++m_length;
    }

    // Closes the run and starts an empty one of the same class.
    void closeRun()
    {
        // An empty transparent run writes nothing. An empty run of another class does write a
        // header: when one row ends opaque and the next starts transparent, the next row opens
        // with the byte 2 (length 0, class 2). Decoders must therefore accept zero-length runs.
        if (m_class == runTransparent && m_length == 0)
            return;
        const uint32_t length = uint32_t(m_length);
        if (m_length <= 31) {
            m_block.push_back(uint8_t(length * 8 + m_class));
        } else {
            // Bit 2 marks the two-byte form. 40 opaque pixels give 40 * 8 + 4 + 2 = 326, stored as
            // 0x46, 0x01. The longest run gives at most 65534, which still fits 16 bits.
            const uint32_t header = length * 8 + 4 + m_class;
            m_block.push_back(uint8_t(header));
            m_block.push_back(uint8_t(header >> 8));
        }
        m_block.insert(m_block.end(), m_staged.begin(), m_staged.begin() + m_stagedBytes);
        // A single transparent run over the full width has nothing to draw, so the row's offset
        // becomes 0 and decoders skip it. A clear row wider than kMaxRunLength is split into
        // several runs and keeps its offset.
        if (m_class == runTransparent && m_length == m_width)
            writeLe32(m_block.data() + 2 + 4 * size_t(m_row), 0);
        // m_class stays as it was, also across rows, which is where the zero-length opening runs
        // come from.
        m_length = 0;
        m_stagedBytes = 0;
    }

    const std::vector<uint8_t>& bytes() const { return m_block; }

private:
    static constexpr int32_t kStageRun = CImageLayer::kMaxRunLength;

    int32_t m_width;
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_staged;
    int32_t m_stagedBytes = 0;
    uint32_t m_class = runTransparent;
    int32_t m_length = 0;
    int32_t m_row = 0;
};

// The class decides whether the alpha byte survives: an alpha of 250 is classed opaque, loses its
// byte and counts as 255 from then on.
uint32_t classOfAlpha(uint32_t alpha)
{
    if (alpha <= 3)
        return runTransparent;
    if (alpha <= 248)
        return runTranslucent;
    return runOpaque;
}

} // namespace

const uint8_t* CImageLayer::block() const
{
    // The borrowed block wins whenever it is set, so code that fills ownBlock must also reset
    // borrowedBlock.
    return borrowedBlock != nullptr ? borrowedBlock : ownBlock.data();
}

int32_t CImageLayer::blockSize() const
{
    return borrowedBlock != nullptr ? borrowedSize : ownBlock.size();
}

CImageLayerRef CImageLayer::toRef() const
{
    CImageLayerRef ref;
    // The default record has null data, which drawing takes as no pixels. Otherwise the record
    // points into the block in use and must not outlive a clear, read or encode of this layer.
    if (!hasPixels())
        return ref;
    ref.data = block();
    ref.size = blockSize();
    ref.bytesPerPixel = bytesPerPixel;
    ref.offsetX = geometry.x;
    ref.offsetY = geometry.y;
    ref.width = geometry.width;
    ref.height = geometry.height;
    return ref;
}

void CImageLayer::clear()
{
    ownBlock.release();
    // Borrowed bytes belong to the resource, so they are forgotten and not freed.
    borrowedBlock = nullptr;
    borrowedSize = 0;
    geometry = CImageLayerGeometry();
}

CErrorTrace* CImageLayer::read(CInputStream& stream)
{
    clear();
    int32_t variantCount = 0;
    int32_t selected = -1;
    if (CErrorTrace* chain = stream.readInt32(slot))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(bytesPerPixel))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.readInt32(variantCount))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = selectNearestScale(stream, variantCount, selected))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    // Every variant is passed over, not just the selected one, so that the stream ends up behind
    // this layer, where the next one begins.
    for (int32_t i = 0; i < variantCount; ++i) {
        CImageLayerGeometry read;
        CErrorTrace* chain = readGeometry(stream, read);
        int32_t size = 0;
        const uint8_t* place = nullptr;
        if (chain == nullptr && i == selected) {
            geometry = read;
            // The pointer is taken before the size field is consumed. Null means the stream has no
            // memory to borrow from, and the block is copied instead.
            place = stream.getDataPointer();
            if (place == nullptr)
                chain = stream.readByteBuffer(ownBlock);
        }
        // A copied block has already been consumed by readByteBuffer; passing over it again would
        // swallow the next variant. The other blocks are skipped here, and for a borrowed one this
        // also yields its size.
        if (chain == nullptr && (i != selected || place != nullptr))
            chain = passSizedBlock(stream, size);
        if (chain != nullptr) {
            // The geometry, and perhaps a block, of the selected variant may already be set, so a
            // later failure has to undo them.
            clear();
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
        if (place != nullptr) {
            // Only now are the bytes known to be there.
            borrowedBlock = place + 4;
            // The pointer was moved 4 bytes on, past the int32 size field, so the size counts only
            // the block's own bytes.
            borrowedSize = size;
        }
    }

    // Also covers the case where no variant was selected: the block is then null and fails the
    // check. A rejected block is not an error, so read still succeeds with an empty layer.
    if (!isValidBlock(block(), blockSize(), geometry.width, geometry.height, bytesPerPixel))
        clear();
    // Taken after the check, so a dropped block gives the neutral sample and not one from bad
    // data.
    shadeSample = hasPixels() ? shadeSampleOf(block(), blockSize()) : kNeutralShadeSample;
    return nullptr;
}

CErrorTrace* CImageLayer::write(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeInt32(slot))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = stream.writeInt32(bytesPerPixel))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = writeScales(stream, variants))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // read pairs scales and blocks by index, so this loop has to follow the order in which the
    // scales were written.
    for (const auto& entry : variants) {
        if (CErrorTrace* chain = writeGeometry(stream, entry.value.geometry))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* chain = stream.writeByteBuffer(entry.value.block))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

// Walks each row's runs as a decoder would and tests every position before reading it. Take a 3 x
// 1 block of 10 bytes with D = 2: the row offset is 6, and the header 26 there means class 2,
// length 3. Three shade bytes move the position from 7 to 10, equal to the size, and 3 pixels are
// covered, so the block passes.
bool CImageLayer::isValidBlock(const uint8_t* block, int64_t size, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (block == nullptr || size < 2 || width < 0 || height < 0 || height > kMaxHeight)
        return false;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        return false;
    const int64_t rows = readLe16(block);
    // The size must cover the whole offset table before the loop reads entries from it.
    if (rows != height || size < 2 + 4 * rows)
        return false;
    for (int64_t row = 0; row < rows; ++row) {
        int64_t at = readLe32(block + 2 + 4 * row);
        if (at == 0)
            continue;
        // Such an offset would point into the row count or the offset table instead of at runs.
        if (at < 2 + 4 * rows)
            return false;
        int64_t covered = 0;
        // Zero-length runs add no coverage, but each header moves the position forward, so the
        // loop ends at the block's end at the latest.
        while (covered < width) {
            if (at >= size)
                return false;
            uint32_t header = block[at++];
            if (header & 4) {
                if (at >= size)
                    return false;
                header |= uint32_t(block[at++]) << 8;
            }
            const uint32_t runClass = header & 3;
            if (runClass == 3)
                return false;
            const int64_t length = header >> 3;
            const int64_t pixelBytes =
                runClass == runTransparent ? 0 : (runClass == runTranslucent ? bytesPerPixel : bytesPerPixel - 1);
            at += length * pixelBytes;
            covered += length;
            // Reaching size exactly is fine, since the last run may end the block. Covering more
            // than the width would let a decoder draw past the row.
            if (at > size || covered > width)
                return false;
        }
    }
    return true;
}

bool CImageLayer::isOpaqueBlock(const uint8_t* block, int64_t size, int32_t width, int32_t height,
                                int32_t bytesPerPixel)
{
    // This check must come first: the walk below reads headers without bounds tests and relies on
    // it.
    if (width <= 0 || height <= 0 || !isValidBlock(block, size, width, height, bytesPerPixel))
        return false;
    for (int64_t row = 0; row < height; ++row) {
        int64_t at = readLe32(block + 2 + 4 * row);
        // Offset 0 marks a row with nothing to draw, so what lies behind it shows through.
        if (at == 0)
            return false;
        int64_t covered = 0;
        while (covered < width) {
            uint32_t header = block[at++];
            if (header & 4)
                header |= uint32_t(block[at++]) << 8;
            const int64_t length = header >> 3;
            // Zero-length runs of other classes cover no pixel and are ignored; the encoder can
            // open a row with one.
            if (length > 0 && (header & 3) != runOpaque)
                return false;
            // The opaque pixel size fits every run that gets here, because a run of another class
            // has length 0 and adds nothing.
            at += length * (bytesPerPixel - 1);
            covered += length;
        }
    }
    return true;
}

bool CImageLayer::isOpaque() const
{
    return hasPixels() && isOpaqueBlock(block(), blockSize(), geometry.width, geometry.height, bytesPerPixel);
}

// A rough probe, not a decoder: it steps two bytes at a time and may take pixel bytes for headers.
// If row 0 starts with a two-byte header of class 1 or 2, the result is the first byte after that
// header. If row 0 is marked empty, start is 0 and the probe runs over the row count and offset
// table.
uint32_t CImageLayer::shadeSampleOf(const uint8_t* block, int64_t size)
{
    if (block == nullptr || size < 2)
        return kNeutralShadeSample;
    const int64_t rows = readLe16(block);
    if (rows == 0)
        return 255;
    const int64_t start = size >= 6 ? readLe32(block + 2) : 0;
    for (int64_t i = 0; i < 10; ++i) {
        const int64_t at = start + 2 * i;
        // Ensures that both the tested byte and the one two positions on lie inside the block.
        if (at + 2 >= size)
            break;
        const uint32_t runClass = block[at] & 3;
        if (runClass == runTranslucent || runClass == runOpaque)
            return block[at + 2];
    }
    return kNeutralShadeSample;
}

void CImageLayer::encode(double scale, int32_t slotValue, const uint8_t* pixels, int32_t width, int32_t height,
                         int32_t bitsPerPixel, int32_t x, int32_t y, int32_t extraWidth, int32_t extraHeight,
                         double advance, int32_t bytesPerPixelValue, bool fileByScale)
{
    QOR_ASSERT(width >= 0 && height >= 0 && height <= kMaxHeight, "encode: size outside 0..65535 rows");
    QOR_ASSERT(bitsPerPixel >= 8 && bitsPerPixel <= 32 && bitsPerPixel % 8 == 0, "encode: unsupported source depth");
    QOR_ASSERT(bytesPerPixelValue == 1 || bytesPerPixelValue == 2 || bytesPerPixelValue == 4,
               "encode: bytes per pixel must be 1, 2 or 4");
    QOR_ASSERT(pixels != nullptr || width == 0 || height == 0, "encode: no source pixels");

    const int32_t sourceBytes = bitsPerPixel / 8;
    CRunWriter writer(width, height, bytesPerPixelValue);
    for (int32_t row = 0; row < height; ++row) {
        writer.startRow(row);
        // Source rows are packed without padding. The casts to size_t keep the product from
        // overflowing 32 bits on large images.
        const uint8_t* source = pixels + size_t(row) * size_t(width) * size_t(sourceBytes);
        for (int32_t column = 0; column < width; ++column, source += sourceBytes) {
            const uint8_t blue = source[0];
            // Sources with fewer channels reuse the first byte: an 8-bit pixel of 90 reads as
            // blue, green and red 90 with alpha 255.
            const uint8_t green = source[sourceBytes > 1 ? 1 : 0];
            const uint8_t red = source[sourceBytes > 2 ? 2 : 0];
            const uint8_t alpha = sourceBytes == 4 ? source[3] : 255;
            const uint32_t pixelClass = classOfAlpha(alpha);
            // Transparent pixels leave count at 0, so only their run length is stored.
            uint8_t kept[4] = {0, 0, 0, 0};
            int32_t count = 0;
            if (pixelClass == runTranslucent) {
                if (bytesPerPixelValue == 1) {
                    kept[count++] = alpha;
                } else if (bytesPerPixelValue == 2) {
                    kept[count++] = blue;
                    kept[count++] = alpha;
                } else {
                    kept[count++] = blue;
                    kept[count++] = green;
                    kept[count++] = red;
                    kept[count++] = alpha;
                }
            } else if (pixelClass == runOpaque) {
                // With one byte per pixel an opaque pixel stores nothing, as alpha was its only
                // byte and the run class already implies it.
                if (bytesPerPixelValue >= 2)
                    kept[count++] = blue;
                if (bytesPerPixelValue == 4) {
                    kept[count++] = green;
                    kept[count++] = red;
                }
            }
            writer.addPixel(pixelClass, kept, count);
        }
        // Runs may not cross rows, because each row is found through its own offset.
        writer.closeRun();
    }

    const std::vector<uint8_t>& bytes = writer.bytes();
    CImageLayerGeometry encoded;
    encoded.fullWidth = width + extraWidth;
    encoded.fullHeight = height + extraHeight;
    encoded.advance = roundHalfAway(advance);
    encoded.x = x;
    encoded.y = y;
    encoded.width = width;
    encoded.height = height;
    slot = slotValue;
    bytesPerPixel = bytesPerPixelValue;
    if (fileByScale) {
        // Encoding again under the same scale replaces that variant. The block and geometry in use
        // are left alone, but slot and bytesPerPixel above are shared by all variants, so they
        // should be encoded with the same values.
        CImageLayerVariant& variant = variants.findOrInsert(scale)->value;
        variant.block.assign(bytes.data(), int(bytes.size()));
        variant.geometry = encoded;
        return;
    }
    ownBlock.assign(bytes.data(), int(bytes.size()));
    // Without this reset block() would go on returning the old borrowed bytes beside the new
    // geometry.
    borrowedBlock = nullptr;
    borrowedSize = 0;
    geometry = encoded;
}

} // namespace qor
