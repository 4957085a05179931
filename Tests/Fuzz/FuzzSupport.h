// Shared by the fuzz targets: the checks of the properties a target states on top of "no crash,
// no leak, no undefined behaviour, no runaway time or memory", and the small conversions every
// target needs. A failed check prints its text and aborts, so the fuzzer keeps the input.
#pragma once

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/StreamTestSupport.h"
#include "Core/CString.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace qor::fuzz {

using Bytes = std::vector<uint8_t>;

inline void check(bool condition, const char* property)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::abort();
}

// Whether an operation succeeded; its chain (bad input is a normal outcome) is deleted.
inline bool succeeded(CErrorTrace* chain)
{
    delete chain;
    return chain == nullptr;
}

inline Bytes takeBytes(CMemoryWriteBuffer& buffer)
{
    CByteBuffer out;
    buffer.takeBytes(out, true);
    return Bytes(out.data(), out.data() + out.size());
}

// An output stream that counts what is written and keeps none of it, with the memory buffer's
// limit (a stream position never passes 2^31 - 1): for saves whose bytes are not looked at, so
// that a small input whose stored form is large (many elements sharing one long text) costs its
// writes, not the memory to hold them.
class CountingOutput : public COutputStream {
public:
    CErrorTrace* write(const void* bytes, int32_t count) override
    {
        (void)bytes;
        if (count < 0 || count > INT32_MAX - written)
            return appendError(nullptr, QOR_HERE, g_emptyString, "Write of %1 bytes past %2 bytes.",
                               CString::fromInt(count), CString::fromInt(written));
        written += count;
        return nullptr;
    }
    int32_t written = 0;
};

// The stream form a record's save writes (preset, bank, info set); saving what was read never fails.
template <class Record>
Bytes saved(const Record& record)
{
    CMemoryWriteBuffer out;
    check(succeeded(record.save(out)), "a record read can be saved");
    return takeBytes(out);
}

// Reads the input into record from memory and into fromUnsized from a stream that does not know
// its size, where no count can be refused before it is used; read(record, stream) returns the
// chain. Both reads must agree; true when they succeeded, and then form (the bytes that stand for
// a record) gives both the same bytes.
template <class Record, class Read, class Form>
bool readAlike(const uint8_t* data, size_t size, Record& record, Record& fromUnsized, Read read, Form form)
{
    streamtest::UnsizedInput unsized(Bytes(data, data + size));
    const bool readUnsized = succeeded(read(fromUnsized, unsized));
    CMemoryReader in(data, static_cast<int32_t>(size));
    const bool readSized = succeeded(read(record, in));
    check(readSized == readUnsized, "a record reads alike whether or not its stream knows its size");
    if (readSized)
        check(form(fromUnsized) == form(record), "both reads give the same record");
    return readSized;
}

// The same for records that save: both reads save alike.
template <class Record, class Read>
bool readAlike(const uint8_t* data, size_t size, Record& record, Record& fromUnsized, Read read)
{
    return readAlike(data, size, record, fromUnsized, read, [](const Record& r) { return saved(r); });
}

// The character codes of a string, whatever its width.
inline std::u16string codes(const CString& text)
{
    std::u16string out;
    for (int i = 0; i < text.length(); ++i)
        out.push_back(static_cast<char16_t>(text.charAt(i)));
    return out;
}

// An 8-bit string of the bytes, taken one for one (they may hold zeros).
inline CString narrow(const uint8_t* data, size_t size)
{
    CString text;
    text.resize(static_cast<int>(size), false);
    for (size_t i = 0; i < size; ++i)
        text.buffer8()[i] = static_cast<char>(data[i]);
    return text;
}

// The input split at line feeds (an empty input gives no lines).
inline std::vector<std::string> lines(const uint8_t* data, size_t size)
{
    std::vector<std::string> out;
    std::string line;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            line.push_back(static_cast<char>(data[i]));
            continue;
        }
        out.push_back(line);
        line.clear();
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

} // namespace qor::fuzz
