/*
 * Implements a string that stores its characters in 8 or 16 bits each, inside the object while
 * they fit and in a heap block after that. resize and toWide obtain larger storage; capacity is
 * counted in bytes, length in characters, and a terminator of the current width follows the text.
 * Appending a 16-bit string or a character above 255 widens the text, while assigning takes over
 * the width of the source. Searching, splitting, wildcard matching, formatting and number
 * conversion build on these primitives and deliver new strings where they produce text.
 */
#include "CString.h"

#include "CMemPool.h"
#include "CPtrArray.h"
#include "CStringArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qor {

// constinit makes these constants ready before any dynamic initialiser runs, so other globals may
// use them while they are being constructed.
constinit const CString g_emptyString;
constinit const CString g_notAvailableString(CString::ConstantTag{}, "[N/A]");
constinit const CString g_actionImageString(CString::ConstantTag{}, "[IMG=is.button#HR:Action]");

namespace {

// Spare bytes a heap block gets when it grows, per width.
constexpr int kSlackNarrow = 8;
// Sixteen bytes are eight 16-bit characters, the same spare room in characters as the narrow
// slack.
constexpr int kSlackWide = 16;

int byteLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

bool isBlank(unsigned code)
{
    return code == ' ' || code == '\t' || code == '\n' || code == '\r';
}

// Value of a digit character in radix 10 or 16, or -1.
int digitValue(unsigned code, int radix)
{
    int value = -1;
    if (code >= '0' && code <= '9')
        value = static_cast<int>(code - '0');
    else if (code >= 'a' && code <= 'f')
        value = static_cast<int>(code - 'a') + 10;
    else if (code >= 'A' && code <= 'F')
        value = static_cast<int>(code - 'A') + 10;
    // A letter is valued first and then rejected by the radix: 'a' gives 10, which passes in radix
    // 16 but yields -1 in radix 10.
    return value < radix ? value : -1;
}

// Accepts an optional minus, then decimal digits or hexadecimal ones after "0x", "#" or "$". A
// leading zero does not mean octal: "010" is 10, "-0x10" is -16 and "#ff" is 255. The whole text
// must parse, so blanks, a plus sign or trailing characters make it fail with 0 and *ok false. ok
// may be null. Values beyond 32 bits wrap, as the sum is kept in unsigned arithmetic: "4294967295"
// gives -1.
template <typename Char>
int parseInteger(const Char* text, bool* ok)
{
    auto fail = [ok]() {
        if (ok)
            *ok = false;
        return 0;
    };
    if (!text)
        return fail();
    int i = 0;
    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        ++i;
    }
    int radix = 10;
    if (text[i] == '0') {
        // A lone zero is answered here; dropping it as a prefix would leave no digits and count as
        // a failure.
        if (text[i + 1] == 0) {
            if (ok)
                *ok = true;
            return 0;
        }
        if (text[i + 1] == 'x' || text[i + 1] == 'X') {
            radix = 16;
            i += 2;
        } else {
            i += 1;
        }
    } else if (text[i] == '#' || text[i] == '$') {
        radix = 16;
        i += 1;
    }
    // Catches the empty text and a bare "-", "0x" or "#", which have no digit to read.
    if (text[i] == 0)
        return fail();
    uint32_t value = 0;
    for (; text[i] != 0; ++i) {
        int digit = digitValue(static_cast<unsigned>(text[i]), radix);
        if (digit < 0)
            return fail();
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    }
    // Negating as unsigned also covers the lowest int: "-2147483648" reaches 0x80000000, and its
    // negation is the same bit pattern.
    if (negative)
        value = 0u - value;
    if (ok)
        *ok = true;
    return static_cast<int>(value);
}

// Decimal digits of a non-negative whole double (any magnitude), most significant first.
// Doubles from 2^53 on are whole numbers: mantissa x 2^exponent, written exactly with a small
// base-10^9 big number.
CString wholeDoubleDigits(double value)
{
    // The value must be zero or at least 2^53, because the loop below only doubles and cannot
    // apply a negative exponent. For 2^63, frexp gives 0.5 and 64, so bits becomes 2^52 and 11
    // doublings remain.
    int exponent = 0;
    double mantissa = std::frexp(value, &exponent); // value = mantissa x 2^exponent, 0.5 <= m < 1
    uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 53));
    exponent -= 53;
    // Up to 309 decimal digits: 35 limbs of 9 digits.
    constexpr int kMaxLimbs = 40;
    // Limbs are stored least significant first, each below 10^9.
    uint32_t limbs[kMaxLimbs] = {};
    int used = 0;
    while (bits != 0) {
        limbs[used++] = static_cast<uint32_t>(bits % 1000000000u);
        bits /= 1000000000u;
    }
    // Each pass doubles the whole number. A doubled limb plus carry stays below 2 x 10^9, so the
    // carry is 0 or 1 and a new top limb appears only when the highest one overflows.
    for (int e = 0; e < exponent; ++e) {
        uint32_t carry = 0;
        for (int k = 0; k < used; ++k) {
            uint64_t v = static_cast<uint64_t>(limbs[k]) * 2u + carry;
            limbs[k] = static_cast<uint32_t>(v % 1000000000u);
            carry = static_cast<uint32_t>(v / 1000000000u);
        }
        if (carry != 0 && used < kMaxLimbs)
            limbs[used++] = carry;
    }
    CString digits;
    if (used == 0) {
        digits.appendChar('0');
        return digits;
    }
    // Limbs are written from the top. Only the top one loses its leading zeros, the others keep
    // all nine digits: the limbs {5, 12} give "12000000005".
    for (int k = used - 1; k >= 0; --k) {
        char group[10];
        uint32_t v = limbs[k];
        for (int d = 8; d >= 0; --d) {
            group[d] = static_cast<char>('0' + v % 10u);
            v /= 10u;
        }
        group[9] = 0;
        const char* start = group;
        if (k == used - 1) {
            while (*start == '0' && start[1] != 0)
                ++start;
        }
        digits.appendC(start);
    }
    return digits;
}

} // namespace

int parseIntegerA(const char* text, bool* ok)
{
    return parseInteger(reinterpret_cast<const unsigned char*>(text), ok);
}

int parseIntegerW(const char16_t* text, bool* ok)
{
    return parseInteger(text, ok);
}

// --- construction and storage -----------------------------------------------------------------

CString::CString(const char* text) : CString()
{
    // The delegated default constructor has already made a valid empty string, which assignC needs
    // because it looks at the current width and storage.
    assignC(text);
}

CString::CString(const CString& other) : CString()
{
    assign(other);
}

CString::~CString()
{
    if (!isInline())
        memFree(m_data);
}

// Writes the terminator in the current width; the caller must already have room for newLength + 1
// characters.
void CString::storeLength(int newLength)
{
    m_length = newLength;
    if (m_wide)
        buffer16()[newLength] = 0;
    else
        buffer8()[newLength] = 0;
}

// Sets the length and makes the storage fit it. With keep the old characters survive up to the new
// length; without it their content is undefined and the caller fills them in. Characters added by
// growing are not initialised either, only the terminator is written. A negative length counts as
// 0. Any pointer into the text may be invalid afterwards.
void CString::resize(int newLength, bool keep)
{
    if (newLength < 0)
        newLength = 0;
    const int unit = m_wide ? 2 : 1;
    // Bytes including the terminator: ten 16-bit characters need 22.
    const int need = (newLength + 1) * unit;
    const int slack = m_wide ? kSlackWide : kSlackNarrow;
    if (isInline()) {
        // Inline text moves to the heap only when it no longer fits. The other branch never moves
        // it back, so a string that went to the heap keeps a heap block when it shrinks here.
        if (need > kInlineBytes) {
            void* block = memAlloc(static_cast<size_t>(need + slack));
            if (keep)
                std::memcpy(block, m_data, static_cast<size_t>((m_length + 1) * unit));
            m_data = block;
            m_capacity = need + slack;
        }
    } else if (m_capacity < need || m_capacity >= 2 * need) {
        // A growing block takes half its size again (at least the slack), so that text appended a
        // piece at a time is copied a bounded number of times per character; it stays below twice
        // what is needed, so the shrink rule does not undo it.
        int size = need;
        // An 8-bit block of 40 bytes that needs 41 grows to 60, the larger of 41 + 8 and 40 + 20.
        // It is cut to the exact need once that falls to 30 bytes or less.
        if (m_capacity < need) {
            const int64_t grown = static_cast<int64_t>(m_capacity) + m_capacity / 2;
            size = static_cast<int>(std::min<int64_t>(std::max<int64_t>(need + int64_t{slack}, grown), INT32_MAX));
        }
        if (keep) {
            m_data = memRealloc(m_data, static_cast<size_t>(size));
        } else {
            // The old content is not wanted, so the block is released first; this saves the copy
            // and avoids holding both blocks at once.
            memFree(m_data);
            m_data = memAlloc(static_cast<size_t>(size));
        }
        m_capacity = size;
    }
    storeLength(newLength);
}

void CString::setWidthEmpty(bool wide)
{
    // Emptied in the old width first, so no characters have to be converted. A heap block may
    // shrink to one byte here for the 8-bit terminator, and the second sizing then brings it to 18
    // bytes, 2 needed plus 16 slack, for the 16-bit one.
    resize(0, false);
    if (m_wide == static_cast<uint8_t>(wide))
        return;
    m_wide = wide ? 1 : 0;
    // Sizing again in the new width gives the terminator the room it needs there.
    resize(0, false);
}

void CString::assign(const CString& other)
{
    // Without this test the resize below could free the very block it is about to copy from.
    if (&other == this)
        return;
    if (m_wide != other.m_wide)
        setWidthEmpty(other.m_wide != 0);
    resize(other.m_length, false);
    // The terminator is left out of the copy because resize has already written it.
    std::memcpy(m_data, other.m_data, static_cast<size_t>(other.m_length) * (m_wide ? 2 : 1));
}

// Makes the string 8-bit whatever it was before; null gives the empty string.
void CString::assignC(const char* text)
{
    const char* own = data8();
    // text may point into this string's own buffer, for example at its fourth character. resize
    // could free that buffer, so the part is copied out first.
    if (text && !m_wide && text >= own && text <= own + m_length) {
        CString copy(text);
        assign(copy);
        return;
    }
    if (m_wide)
        setWidthEmpty(false);
    const int count = byteLength(text);
    resize(count, false);
    if (count > 0)
        std::memcpy(m_data, text, static_cast<size_t>(count));
}

void CString::assignUtf16(const char16_t* text, int count)
{
    // A negative count means that text ends at its zero.
    if (count < 0) {
        count = 0;
        while (text && text[count] != 0)
            ++count;
    }
    if (!text)
        count = 0;
    // Built in a separate string, so text may lie inside this string's own buffer. The result is
    // 16-bit even when it is empty.
    CString result;
    result.setWidthEmpty(true);
    result.resize(count, false);
    if (count > 0)
        std::memcpy(result.m_data, text, static_cast<size_t>(count) * 2);
    assign(result);
}

// Decodes into a separate string that stays 8-bit until the first code above 255. The bytes C3 A9
// give 0xE9 and keep it narrow; E2 82 AC give 0x20AC and widen it. Null text gives the empty
// string.
void CString::assignUtf8(const char* text)
{
    CString result;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int count = 0;
    while (p) {
        const unsigned lead = *p;
        unsigned code = lead;
        int continuation = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) {
                continuation = 1;
                code = lead & 0x1F;
            } else if ((lead & 0xF0) == 0xE0) {
                continuation = 2;
                code = lead & 0x0F;
            } else if ((lead & 0xF8) == 0xF0) {
                continuation = 3;
                code = lead & 0x07;
            } else {
                ++p; // a stray continuation byte or 0xF8..0xFF stands alone and is skipped
                continue;
            }
        }
        // A sequence cut short by the terminator ends the text: never read past the zero.
        bool truncated = false;
        // Each continuation byte adds its low six bits: for C3 A9 the lead leaves 3, and 3 x 64 +
        // 0x29 is 0xE9.
        for (int k = 1; k <= continuation; ++k) {
            if (p[k] == 0) {
                truncated = true;
                break;
            }
            code = (code << 6) | (p[k] & 0x3Fu);
        }
        // A zero code is the terminator; a sequence that was cut short is dropped with it.
        if (truncated || code == 0)
            break;
        p += continuation + 1;
        // While decoding, m_length is the room obtained so far, 32 characters at a time, and count
        // is the number really written. The resize after the loop sets the true length.
        if (count == result.m_length)
            result.resize(result.m_length + 32, true);
        if (!result.m_wide && code > 255)
            result.toWide();
        if (result.m_wide)
            result.buffer16()[count] = static_cast<char16_t>(code & 0xFFFFu);
        else
            result.buffer8()[count] = static_cast<char>(code);
        ++count;
    }
    result.resize(count, true);
    assign(result);
}

// Converts in place and keeps the characters and the length. The storage is enlarged to exactly
// what the wide text needs, without slack; a later append obtains its own.
void CString::toWide()
{
    if (m_wide)
        return;
    const int need = 2 * m_length + 2;
    if (isInline()) {
        if (need > kInlineBytes) {
            void* block = memAlloc(static_cast<size_t>(need));
            // Only the 8-bit characters and their terminator are copied; the loop below spreads
            // them out within the new block.
            std::memcpy(block, m_data, static_cast<size_t>(m_length + 1));
            m_data = block;
            m_capacity = need;
        }
    } else if (m_capacity < need) {
        m_data = memRealloc(m_data, static_cast<size_t>(need));
        m_capacity = need;
    }
    // Widen from the terminator down to the first character, so no byte is overwritten unread.
    unsigned char* bytes = static_cast<unsigned char*>(m_data);
    for (int i = m_length; i >= 0; --i) {
        const char16_t code = bytes[i];
        std::memcpy(bytes + 2 * i, &code, 2);
    }
    m_wide = 1;
}

void CString::toNarrow()
{
    if (!m_wide)
        return;
    // Only the low byte of each character is kept, so 0x20AC becomes 0xAC. Going upwards is right
    // here: byte i is written when the pair at 2 x i has been read, so no unread character is
    // overwritten. The storage keeps its size.
    unsigned char* bytes = static_cast<unsigned char*>(m_data);
    for (int i = 0; i <= m_length; ++i) {
        char16_t code;
        std::memcpy(&code, bytes + 2 * i, 2);
        bytes[i] = static_cast<unsigned char>(code & 0xFFu);
    }
    m_wide = 0;
}

void CString::append(const CString& other)
{
    const int added = other.m_length;
    if (added == 0)
        return;
    if (&other == this) {
        CString copy(other);
        append(copy);
        return;
    }
    // The target is widened rather than the source narrowed, so no character is lost.
    if (other.m_wide && !m_wide)
        toWide();
    const int oldLength = m_length;
    resize(oldLength + added, true);
    if (m_wide == other.m_wide) {
        std::memcpy(static_cast<char*>(m_data) + oldLength * (m_wide ? 2 : 1), other.m_data,
                    static_cast<size_t>(added) * (m_wide ? 2 : 1));
        return;
    }
    // What remains is a 16-bit target with an 8-bit source. The cast to unsigned char prevents
    // sign extension, which would turn 0xE9 into 0xFFE9 where char is signed.
    char16_t* target = buffer16() + oldLength;
    for (int i = 0; i < added; ++i)
        target[i] = static_cast<unsigned char>(other.data8()[i]);
}

void CString::appendC(const char* text)
{
    const int added = byteLength(text);
    if (added == 0)
        return;
    const char* own = data8();
    // text may be part of this string, and resize may move the buffer it points into, so it is
    // copied before the string grows.
    if (!m_wide && text >= own && text <= own + m_length) {
        CString copy(text);
        append(copy);
        return;
    }
    const int oldLength = m_length;
    resize(oldLength + added, true);
    if (!m_wide) {
        std::memcpy(buffer8() + oldLength, text, static_cast<size_t>(added));
        return;
    }
    char16_t* target = buffer16() + oldLength;
    for (int i = 0; i < added; ++i)
        target[i] = static_cast<unsigned char>(text[i]);
}

void CString::appendChar(unsigned code)
{
    code &= 0xFFFFu;
    // Zero is ignored, so no terminator ends up in the middle of the text.
    if (code == 0)
        return;
    if (code > 255 && !m_wide)
        toWide();
    const int oldLength = m_length;
    resize(oldLength + 1, true);
    if (m_wide)
        buffer16()[oldLength] = static_cast<char16_t>(code);
    else
        buffer8()[oldLength] = static_cast<char>(code);
}

// --- queries ----------------------------------------------------------------------------------

int CString::compare(const CString& other) const
{
    // Orders by character code, so the same text in 8 and in 16 bits compares equal. If the common
    // part matches, the shorter string comes first: "ab" is less than "abc". The result is exactly
    // -1, 0 or 1.
    const int common = m_length < other.m_length ? m_length : other.m_length;
    if (!m_wide && !other.m_wide) {
        const int r = std::memcmp(m_data, other.m_data, static_cast<size_t>(common));
        if (r != 0)
            return r < 0 ? -1 : 1;
    } else {
        for (int i = 0; i < common; ++i) {
            const unsigned a = charAt(i);
            const unsigned b = other.charAt(i);
            if (a != b)
                return a < b ? -1 : 1;
        }
    }
    if (m_length == other.m_length)
        return 0;
    return m_length < other.m_length ? -1 : 1;
}

bool CString::equals(const char* text) const
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    int i = 0;
    for (; i < m_length; ++i) {
        // Testing for zero first stops the loop at the end of a shorter text, so nothing behind
        // its terminator is read.
        if (bytes[i] == 0 || bytes[i] != charAt(i))
            return false;
    }
    // After all own characters matched, text must end here too; otherwise it is longer.
    return bytes[i] == 0;
}

// Clamps its arguments: a negative index counts as 0, and a negative or too large count takes the
// rest. A non-empty part keeps the width of the source, an empty one is g_emptyString.
CString CString::mid(int index, int count) const
{
    if (index < 0)
        index = 0;
    if (index >= m_length)
        return g_emptyString;
    // Compared with the remaining length instead of adding index and count, a sum that could
    // overflow.
    if (count < 0 || count > m_length - index)
        count = m_length - index;
    if (count == 0)
        return g_emptyString;
    CString result;
    if (m_wide)
        result.setWidthEmpty(true);
    result.resize(count, false);
    const int unit = m_wide ? 2 : 1;
    std::memcpy(result.m_data, static_cast<const char*>(m_data) + index * unit, static_cast<size_t>(count) * unit);
    return result;
}

// Returns the first position at or after start, or -1; a start behind the end finds nothing.
int CString::find(unsigned code, int start) const
{
    if (start < 0)
        start = 0;
    for (int i = start; i < m_length; ++i) {
        if (charAt(i) == code)
            return i;
    }
    return -1;
}

namespace {

// Searches backwards for the last match that begins at or before start; -1 means from the end, and
// an empty pattern is never found. In "a/b/c" the pattern "/" gives 3 with start -1 and 1 with
// start 2. Text and pattern may differ in width, as characters are compared as unsigned codes.
template <typename Text, typename Pattern>
int findLastIn(const Text* text, int textLength, const Pattern* pattern, int patternLength, int start)
{
    if (patternLength <= 0 || patternLength > textLength || start < -1)
        return -1;
    const int last = textLength - patternLength;
    // No match can begin after last, so a larger start is pulled back and text[i + k] stays inside
    // the text.
    const int from = (start == -1 || start > last) ? last : start;
    for (int i = from; i >= 0; --i) {
        int k = 0;
        while (k < patternLength && static_cast<unsigned>(text[i + k]) == static_cast<unsigned>(pattern[k]))
            ++k;
        if (k == patternLength)
            return i;
    }
    return -1;
}

} // namespace

int CString::findLast(const char* pattern, int patternLength, int start) const
{
    // Read as unsigned bytes, so that codes from 128 up equal their 16-bit counterparts.
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    if (m_wide)
        return findLastIn(data16(), m_length, p, patternLength, start);
    return findLastIn(reinterpret_cast<const unsigned char*>(data8()), m_length, p, patternLength, start);
}

int CString::findLast(const char16_t* pattern, int patternLength, int start) const
{
    if (m_wide)
        return findLastIn(data16(), m_length, pattern, patternLength, start);
    return findLastIn(reinterpret_cast<const unsigned char*>(data8()), m_length, pattern, patternLength, start);
}

int CString::findLast(const CString& pattern, int start) const
{
    if (pattern.m_wide)
        return findLast(pattern.data16(), pattern.m_length, start);
    return findLast(pattern.data8(), pattern.m_length, start);
}

CString CString::trimmed() const
{
    int first = 0;
    while (first < m_length && isBlank(charAt(first)))
        ++first;
    int end = m_length;
    while (end > first && isBlank(charAt(end - 1)))
        --end;
    // With nothing to trim, the whole string is copied in its own width. Text made only of blanks
    // reaches mid with a count of 0 and becomes empty.
    if (first == 0 && end == m_length)
        return *this;
    return mid(first, end - first);
}

// Splitting "a,,b," at ',' gives "a", "", "b" and "", or just "a" and "b" with skipEmpty. An empty
// string gives no parts at all. Earlier contents of out are dropped.
void CString::split(CStringArray& out, unsigned separator, bool skipEmpty) const
{
    out.clear();
    int start = 0;
    while (start < m_length) {
        const int at = find(separator, start);
        if (at < 0) {
            out.add(mid(start, -1));
            return;
        }
        if (at > start) {
            out.add(mid(start, at - start));
        } else if (!skipEmpty) {
            // Empty parts are given the width of the source, which mid would not do.
            CString empty;
            if (m_wide)
                empty.setWidthEmpty(true);
            out.add(empty);
        }
        start = at + 1;
    }
    // Reached with text only when it ended in a separator, as the last part without one returns
    // from inside the loop. The separator at the end therefore adds one more empty part.
    if (m_length > 0 && !skipEmpty) {
        CString empty;
        if (m_wide)
            empty.setWidthEmpty(true);
        out.add(empty);
    }
}

// Splits at the first colon only: "a:b:c" gives "a" and "b:c". Without a colon the whole text goes
// to after, and before becomes empty.
void CString::splitAtColon(CString& before, CString& after) const
{
    const CString source(*this); // before or after may be this string
    const int at = source.find(':', 0);
    CString head;
    CString tail;
    if (source.m_wide) {
        head.setWidthEmpty(true);
        tail.setWidthEmpty(true);
    }
    if (at < 0) {
        tail.assign(source);
    } else {
        // Appended rather than assigned: mid returns an 8-bit empty string for an empty part, and
        // assigning that would undo the width set above.
        head.append(source.mid(0, at));
        tail.append(source.mid(at + 1, -1));
    }
    before.assign(head);
    after.assign(tail);
}

// Replaces count characters from position: "abcdef" with 2, 3 and "X" becomes "abXf". A count of 0
// inserts, and a position behind the end appends. The result is built apart, so text may point
// into this string.
void CString::replace(int position, int count, const char* text)
{
    if (position < 0)
        position = 0;
    if (count < 0)
        count = 0;
    const int keepHead = position < m_length ? position : m_length;
    CString result;
    if (m_wide)
        result.setWidthEmpty(true);
    result.append(mid(0, keepHead));
    result.appendC(text);
    // Added in 64 bits, as a large count could overflow int; once the test has passed, the int sum
    // below is known to be less than m_length.
    if (static_cast<int64_t>(position) + count < m_length)
        result.append(mid(position + count, -1));
    assign(result);
}

// Matches the text from t against the pattern from p, both to their ends. '?' stands for exactly
// one character and '*' for any run, including none; case matters. For "a.txt" and "*.t*" the star
// skips "a", the recursive call matches ".t", and the closing star takes "xt".
bool CString::matchWildcard(const CString& pattern, int t, int p) const
{
    const int textLength = m_length;
    const int patternLength = pattern.m_length;
    if (p >= patternLength)
        return t >= textLength;
    while (pattern.charAt(p) != '*') {
        if (t >= textLength)
            return false;
        const unsigned c = pattern.charAt(p);
        if (c != '?' && c != charAt(t))
            return false;
        ++t;
        ++p;
        if (p >= patternLength)
            return t >= textLength;
    }
    // Several stars in a row mean the same as one, and skipping them together saves needless
    // recursion.
    while (p < patternLength && pattern.charAt(p) == '*')
        ++p;
    if (p >= patternLength)
        return true;
    const unsigned c = pattern.charAt(p);
    if (t >= textLength)
        return false;
    // Tries each place where the star could end, recursing only where the next pattern character
    // fits. Every further star nests another such search, so patterns with many stars can become
    // slow on long text.
    for (int u = t; u < textLength; ++u) {
        if ((c == '?' || charAt(u) == c) && matchWildcard(pattern, u, p))
            return true;
    }
    return false;
}

// --- conversions ------------------------------------------------------------------------------

CString CString::format(const CPtrArray& arguments) const
{
    // The array must hold CString pointers; entries after the ninth are ignored, as placeholders
    // have a single digit.
    const int count = arguments.count();
    const CString* inlineArgs[9] = {};
    const int used = count < 9 ? count : 9;
    for (int i = 0; i < used; ++i)
        inlineArgs[i] = static_cast<const CString*>(arguments.get(i));
    return format(inlineArgs, used);
}

// Replaces %1 to %9 with the arguments and %% with a percent sign: "%1 of %2: 100%%" with "3" and
// "8" gives "3 of 8: 100%". A placeholder whose argument is absent or null inserts nothing, and a
// percent sign before any other character vanishes with that character. Inserted text is not
// scanned again, so percent signs in arguments stay as they are.
CString CString::format(const CString* const* arguments, int count) const
{
    CString result;
    int runStart = 0;
    // Literal characters: an 8-bit pattern copies runs; a 16-bit pattern widens the result only
    // with a character above 255.
    auto flushRun = [&](int end) {
        if (end <= runStart)
            return;
        if (!m_wide) {
            result.append(mid(runStart, end - runStart));
            return;
        }
        for (int k = runStart; k < end; ++k)
            result.appendChar(charAt(k));
    };
    int i = 0;
    while (i < m_length) {
        if (charAt(i) != '%') {
            ++i;
            continue;
        }
        flushRun(i);
        // A single percent sign at the very end is dropped.
        if (i + 1 >= m_length)
            return result;
        const unsigned next = charAt(i + 1);
        if (next == '%') {
            result.appendChar('%');
        } else if (next >= '1' && next <= '9') {
            const int index = static_cast<int>(next - '1');
            if (index < count && arguments[index])
                result.append(*arguments[index]);
        }
        // Steps over the percent sign and the character after it; the next literal run begins
        // there.
        i += 2;
        runStart = i;
    }
    flushRun(m_length);
    return result;
}

// minDigits counts digits without the sign, so -5 with 3 digits gives "-005". A radix outside 2 to
// 36 counts as 10, and digits above 9 are capital letters.
CString CString::fromInt(int value, int minDigits, int radix)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest int has no positive counterpart; it yields
    // 2147483648.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[40];
    int n = 0;
    do {
        const uint32_t d = magnitude % static_cast<uint32_t>(radix);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    // Limits the padding so that sign, digits and terminator fit in text. The digits themselves
    // number at most 32, in radix 2.
    const int maxDigits = negative ? 38 : 39;
    if (minDigits > maxDigits)
        minDigits = maxDigits;
    char text[41];
    int k = 0;
    if (negative)
        text[k++] = '-';
    for (int pad = n; pad < minDigits; ++pad)
        text[k++] = '0';
    while (n > 0)
        text[k++] = digits[--n];
    text[k] = 0;
    return CString(text);
}

// Scales the value to a whole number, rounds it, and puts the point back into its digits. Halves
// round away from zero: 1.25 with one decimal scales to 12.5, rounds to 13 and gives "1.3", and
// -1.25 gives "-1.3". decimals is held within 0 to 20.
CString CString::fromDouble(double value, int decimals)
{
    static constexpr double kPowers[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                           1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    if (decimals < 0)
        decimals = 0;
    if (decimals > 20)
        decimals = 20;
    if (std::isnan(value))
        return CString("nan");
    if (std::isinf(value))
        return CString(value < 0 ? "-inf" : "inf");

    const double scaled = value * kPowers[decimals];
    bool negative = false;
    CString digits;
    int trailingZeros = 0; // decimals not carried by digits (the scaled value overflowed)
    if (std::isinf(scaled)) {
        // Only a huge finite value gets here; it is whole, so its decimals are all zero.
        negative = value < 0;
        digits = wholeDoubleDigits(std::fabs(value));
        trailingZeros = decimals;
    } else {
        const double rounded = scaled >= 0 ? std::floor(scaled + 0.5) : -std::floor(0.5 - scaled);
        // The sign comes from the rounded number, so -0.04 with one decimal prints "0.0" without a
        // minus.
        negative = rounded < 0;
        // Below 2^63 the number fits an int64_t; converting a larger one would be undefined, so it
        // goes through the big number instead.
        if (std::fabs(rounded) < 9223372036854775808.0) {
            const int64_t whole = static_cast<int64_t>(rounded);
            uint64_t magnitude = whole < 0 ? 0u - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);
            char buffer[24];
            int n = 23;
            buffer[n] = 0;
            do {
                buffer[--n] = static_cast<char>('0' + magnitude % 10u);
                magnitude /= 10u;
            } while (magnitude != 0);
            digits.assignC(buffer + n);
        } else {
            digits = wholeDoubleDigits(std::fabs(rounded));
        }
    }

    CString text;
    if (negative)
        text.appendChar('-');
    // Zero when no decimals were asked for or when the scaling overflowed; in both cases digits is
    // purely the whole part.
    const int fractionInDigits = decimals - trailingZeros;
    if (fractionInDigits == 0) {
        text.append(digits);
    } else {
        // Zeros in front ensure enough digits for the fraction: 0.05 with two decimals has the
        // digits "5", padded to "05", and prints "0.05". For 12.5 the digits "1250" split into
        // "12" and "50".
        CString padded;
        for (int pad = digits.length(); pad < fractionInDigits; ++pad)
            padded.appendChar('0');
        padded.append(digits);
        const int intLength = padded.length() - fractionInDigits;
        if (intLength > 0)
            text.append(padded.mid(0, intLength));
        else
            text.appendChar('0');
        text.appendChar('.');
        text.append(padded.mid(intLength, -1));
    }
    if (trailingZeros > 0) {
        text.appendChar('.');
        for (int z = 0; z < trailingZeros; ++z)
            text.appendChar('0');
    }
    return text;
}

// defaultValue is returned only when parsing fails, and ok, which may be null, tells a parsed
// value from an equal default.
int CString::toInt(int defaultValue, bool* ok) const
{
    bool parsed = false;
    const int value = m_wide ? parseIntegerW(data16(), &parsed) : parseIntegerA(data8(), &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : defaultValue;
}

} // namespace qor
