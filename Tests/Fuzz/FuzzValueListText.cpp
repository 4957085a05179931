// The reader of a value list's entries as the value-list adapter shows them
// (CDynListValueList::splitValue): the label before the last separator and the number after it.
// Input: one byte whose low two bits give the separator's length n, then n bytes of separator,
// then the entry; both texts are taken byte for byte and decoded from UTF-8 as attribute texts
// are. The label must be the entry up to the last separator (the whole entry without one), and
// the number what an independent reading of the integer grammar gives (optional "-", decimal
// digits, or hexadecimal digits after "0x", "0X", "#" or "$", wrapping in 32 bits), else the
// fallback.
#include "FuzzSupport.h"

#include "UI/Parameters/CDynListValueList.h"

#include <cstdint>
#include <string>

namespace qor::fuzz {
namespace {

constexpr int32_t kFallback = 0x5EED;

int digitOf(unsigned c, int radix)
{
    int d = 99;
    if (c >= '0' && c <= '9')
        d = static_cast<int>(c - '0');
    else if (c >= 'a' && c <= 'z')
        d = static_cast<int>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z')
        d = static_cast<int>(c - 'A') + 10;
    return d < radix ? d : -1;
}

bool readInteger(const std::u16string& text, int32_t& out)
{
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    int radix = 10;
    if (text.compare(i, 2, u"0x") == 0 || text.compare(i, 2, u"0X") == 0) {
        radix = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == '#' || text[i] == '$')) {
        radix = 16;
        ++i;
    }
    if (i >= text.size())
        return false;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitOf(text[i], radix);
        if (d < 0)
            return false;
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    }
    out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

void checkEntry(const CString& entry, const CString& separator)
{
    CString label("stale");
    int32_t number = -1;
    CDynListValueList::splitValue(entry, separator, kFallback, label, number);
    const std::u16string text = codes(entry);
    const std::u16string sep = codes(separator);
    const size_t at = sep.empty() ? std::u16string::npos : text.rfind(sep);
    if (at == std::u16string::npos) {
        check(codes(label) == text, "an entry without the separator shows whole");
        check(number == kFallback, "an entry without the separator keeps its index");
        return;
    }
    check(codes(label) == text.substr(0, at), "the label ends at the last separator");
    // The integer reader stops at a zero character, as it does on every attribute text.
    std::u16string tail = text.substr(at + 1);
    tail = tail.substr(0, tail.find(u'\0'));
    int32_t expected = kFallback;
    if (!readInteger(tail, expected))
        expected = kFallback;
    check(number == expected, "the number is the integer after the separator, else the index");
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    if (size == 0)
        return 0;
    const size_t n = data[0] & 3u;
    if (size < 1 + n)
        return 0;
    const uint8_t* sepBytes = data + 1;
    const uint8_t* entryBytes = data + 1 + n;
    const size_t entrySize = size - 1 - n;
    fuzz::checkEntry(fuzz::narrow(entryBytes, entrySize), fuzz::narrow(sepBytes, n));
    const std::string entry(reinterpret_cast<const char*>(entryBytes), entrySize);
    const std::string sep(reinterpret_cast<const char*>(sepBytes), n);
    CString decodedEntry;
    decodedEntry.assignUtf8(entry.c_str());
    CString decodedSep;
    decodedSep.assignUtf8(sep.c_str());
    fuzz::checkEntry(decodedEntry, decodedSep);
    return 0;
}
