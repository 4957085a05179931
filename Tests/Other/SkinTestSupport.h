// Helpers shared by the skin data set tests: a byte builder for hand-made streams, a log catcher,
// the UI scale set for one test, and a bitmap that tells whether a drawing touched it.
#pragma once

#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CString.h"
#include "Core/StreamTestSupport.h"
#include "Core/UiScale.h"
#include "UI/Window/CLinearBitmap.h"

#include <cstring>
#include <string>
#include <vector>

namespace qor::test {

using streamtest::Bytes;

// Little-endian bytes as the data sets store them.
class ByteBuilder {
public:
    ByteBuilder& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    ByteBuilder& u16(uint32_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    ByteBuilder& u8(uint32_t v)
    {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ByteBuilder& f64(double v)
    {
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
        return *this;
    }
    // A stream string (int32 byte count, then the bytes).
    ByteBuilder& str(const std::string& s)
    {
        i32(int32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& raw(const Bytes& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // An int32 size, then the bytes.
    ByteBuilder& block(const Bytes& b)
    {
        i32(int32_t(b.size()));
        return raw(b);
    }
    Bytes bytes;
};

// The bytes a writer produced.
inline Bytes bytesOf(const CMemoryWriteBuffer& buffer)
{
    CByteBuffer taken;
    const_cast<CMemoryWriteBuffer&>(buffer).takeBytes(taken, true);
    return Bytes(taken.data(), taken.data() + taken.size());
}

// Collects the debug log while it lives.
class CLogCatcher : public CLogListener {
public:
    CLogCatcher() : m_previous(logListener) { logListener = this; }
    ~CLogCatcher() override { logListener = m_previous; }
    void onLogLine(const CString& line) override { lines.push_back(streamtest::text(line)); }
    std::vector<std::string> lines;

private:
    CLogListener* m_previous;
};

// Sets the process UI scale for one test and puts 1.0 back.
class CUiScaleFor {
public:
    explicit CUiScaleFor(double scale) { uiScale = scale; }
    ~CUiScaleFor() { uiScale = 1.0; }
};

// A bitmap filled with one byte value, to see what a drawing changed.
inline void fillBitmap(CLinearBitmap& bitmap, int32_t width, int32_t height, uint8_t value)
{
    bitmap.resize(width, height);
    std::memset(bitmap.pixels(), value, size_t(bitmap.stride()) * size_t(height));
}

inline bool bitmapAll(const CLinearBitmap& bitmap, uint8_t value)
{
    for (int32_t i = 0; i < bitmap.stride() * bitmap.height(); ++i)
        if (bitmap.pixels()[i] != value)
            return false;
    return true;
}

// A grey ramp table (every channel equals the shade), as a colour's 768 bytes.
inline Bytes greyTable()
{
    Bytes table(768);
    for (int i = 0; i < 768; ++i)
        table[i] = uint8_t(i % 256);
    return table;
}

} // namespace qor::test
