// Helpers shared by the stream tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace streamtest {

using Bytes = std::vector<uint8_t>;

// The character codes of a string, one char each (tests use codes up to 0xFF here).
inline std::string text(const qor::CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.charAt(i));
    return out;
}

// The character codes of a string, any width.
inline std::vector<unsigned> codes(const qor::CString& s)
{
    std::vector<unsigned> out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(s.charAt(i));
    return out;
}

// A 16-bit string of the given code units.
inline qor::CString wideString(const std::u16string& units)
{
    qor::CString s;
    s.assignUtf16(units.data(), static_cast<int>(units.size()));
    return s;
}

// The lines of a chain; the chain is deleted. Null gives no lines.
inline std::vector<std::string> takeLines(qor::CErrorTrace* chain)
{
    std::vector<std::string> out;
    if (chain == nullptr)
        return out;
    for (int i = 0; i < chain->count(); ++i)
        out.push_back(text(chain->line(i)));
    delete chain;
    return out;
}

// The first line of a chain (the message), "" for success; the chain is deleted.
inline std::string takeMessage(qor::CErrorTrace* chain)
{
    std::vector<std::string> lines = takeLines(chain);
    return lines.empty() ? std::string() : lines.front();
}

inline Bytes bytesOf(const qor::CByteBuffer& buffer)
{
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

inline qor::CByteBuffer bufferOf(const Bytes& bytes)
{
    qor::CByteBuffer buffer;
    buffer.assign(bytes.data(), static_cast<int>(bytes.size()));
    return buffer;
}

// Deterministic bytes that do not compress (a linear congruential sequence).
inline Bytes noiseBytes(size_t count, uint32_t seed = 12345)
{
    Bytes out(count);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

// A stream string of the bytes: their count in four bytes, least significant first, then the bytes.
inline Bytes withLength(const Bytes& text)
{
    auto n = static_cast<uint32_t>(text.size());
    Bytes out(4 + text.size());
    for (size_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(n >> (8 * i));
    std::copy(text.begin(), text.end(), out.begin() + 4);
    return out;
}

// The stream string of code units, by an encoder of its own: the units up to the first zero, a high
// surrogate followed by a low one as the code point of the pair, any other unit as its own code
// point; each code point in the shortest UTF-8 form its size allows.
inline Bytes referenceStreamString(const std::u16string& units)
{
    Bytes text;
    const auto put = [&text](uint32_t code) {
        if (code < 0x80) {
            text.push_back(static_cast<uint8_t>(code));
            return;
        }
        const int trailing = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        const uint8_t lead[] = {0, 0xC0, 0xE0, 0xF0};
        text.push_back(static_cast<uint8_t>(lead[trailing] | (code >> (6 * trailing))));
        for (int k = trailing - 1; k >= 0; --k)
            text.push_back(static_cast<uint8_t>(0x80 | ((code >> (6 * k)) & 0x3F)));
    };
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const uint32_t unit = units[i];
        const uint32_t next = i + 1 < units.size() ? units[i + 1] : 0;
        if ((unit & 0xFC00) == 0xD800 && (next & 0xFC00) == 0xDC00) {
            put(0x10000 + ((unit & 0x3FF) << 10) + (next & 0x3FF));
            ++i;
        } else {
            put(unit);
        }
    }
    return withLength(text);
}

// An output stream that keeps every byte and the size of every write; it can be told to fail
// from a given write on.
class CollectingOutput : public qor::COutputStream {
public:
    qor::CErrorTrace* write(const void* data, int32_t count) override
    {
        if (failFromWrite >= 0 && static_cast<int>(writes.size()) >= failFromWrite) {
            return qor::appendError(nullptr, QOR_HERE, qor::g_emptyString, "@qorstr_Test_write_Fail Test sink full.");
        }
        writes.push_back(count);
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return nullptr;
    }
    Bytes bytes;
    std::vector<int32_t> writes;
    int failFromWrite = -1;
};

// An input stream without a position or size over bytes in memory; it records the largest count
// asked of read(), so tests can see how much a reader asked for at once.
class UnsizedInput : public qor::CInputStream {
public:
    explicit UnsizedInput(Bytes data) : bytes(std::move(data)) {}
    qor::CErrorTrace* consume(int32_t count) override
    {
        if (count < 0 || static_cast<size_t>(count) > bytes.size() - position)
            return qor::appendError(nullptr, QOR_HERE, qor::g_emptyString, "@qorstr_Test_consume_EOF Test end.");
        position += static_cast<size_t>(count);
        return nullptr;
    }
    qor::CErrorTrace* read(void* buffer, int32_t count) override
    {
        if (count > largestRead)
            largestRead = count;
        if (count < 0 || static_cast<size_t>(count) > bytes.size() - position)
            return qor::appendError(nullptr, QOR_HERE, qor::g_emptyString, "@qorstr_Test_read_EOF Test end.");
        std::copy(bytes.begin() + static_cast<long>(position), bytes.begin() + static_cast<long>(position) + count,
                  static_cast<uint8_t*>(buffer));
        position += static_cast<size_t>(count);
        return nullptr;
    }
    Bytes bytes;
    size_t position = 0;
    int32_t largestRead = 0;
};

} // namespace streamtest
