// The framework string: one value holds either 8-bit characters (codes 0..255, ISO 8859-1) or
// 16-bit characters (code units; the string's own operations never form surrogate pairs, but it
// holds those a stream string read makes, CInputStream::decodeString) and widens on its own
// when a character above 255 arrives. Up to 35 8-bit or 17 16-bit characters live in the value
// itself; longer texts live in a heap block of the pool allocator. The text is always
// zero-terminated in its own width, so the data pointer can go straight to a system call.
//
// Threading: a value has no lock and is used by one thread at a time; copy it to hand it over.
// The shared constant strings below are read-only and may be read from any thread.
#pragma once

#include <cstdint>

namespace qor {

class CPtrArray;
class CStringArray;

class CString {
public:
    // Empty, 8-bit, inline. constexpr so that process-wide strings need no dynamic initialiser.
    constexpr CString() : m_inline{}, m_data(m_inline.narrow), m_capacity(0), m_length(0), m_wide(0) {}
    // The bytes of a zero-terminated 8-bit text, taken one for one (no UTF-8 decoding); null gives "".
    CString(const char* text);
    // Deep copy of the same width.
    CString(const CString& other);
    ~CString();

    CString& operator=(const CString& other)
    {
        assign(other);
        return *this;
    }
    CString& operator=(const char* text)
    {
        assignC(text);
        return *this;
    }

    // Process-wide constants made without a dynamic initialiser; texts of at most 35 characters.
    struct ConstantTag {};
    template <int N>
    constexpr CString(ConstantTag, const char (&text)[N])
        : m_inline{}, m_data(m_inline.narrow), m_capacity(0), m_length(N - 1), m_wide(0)
    {
        static_assert(N <= kInlineBytes, "a constant string must fit the inline buffer");
        for (int i = 0; i < N; ++i)
            m_inline.narrow[i] = text[i];
    }

    // --- construction, assignment, storage --------------------------------------------------
    // Takes over the other string's width and characters; assigning a string to itself is a no-op.
    void assign(const CString& other);
    // Becomes 8-bit and holds the bytes of a zero-terminated text; null gives "".
    void assignC(const char* text);
    // Decodes zero-terminated UTF-8: 8-bit while every code point is at most 255, else 16-bit;
    // code points above U+FFFF keep their low 16 bits. Invalid lead bytes are skipped; a sequence
    // cut short by the terminator ends the text there (nothing past the terminator is read).
    void assignUtf8(const char* text);
    // Becomes 16-bit and holds count code units (count -1: up to the first zero unit; null gives "").
    void assignUtf16(const char16_t* text, int count = -1);
    // Sets the length and writes the terminator; with keep the first min(old, new) characters stay,
    // without it the contents are undefined and the caller fills them. Negative lengths count as 0.
    void resize(int newLength, bool keep);
    // In-place widening of an 8-bit string (every code kept); a 16-bit string is left alone.
    void toWide();
    // In-place narrowing of a 16-bit string to the low 8 bits of each character (lossy above 255);
    // an 8-bit string is left alone.
    void toNarrow();
    // Appends the other string's characters as they were before the call (so s.append(s) doubles s);
    // the result is 16-bit when either side is.
    void append(const CString& other);
    // Appends the bytes of a zero-terminated 8-bit text (null appends nothing).
    void appendC(const char* text);
    // Appends one character code (0..65535); a code above 255 widens the string. Code 0 is ignored.
    void appendChar(unsigned code);

    // --- queries ------------------------------------------------------------------------------
    int length() const { return m_length; }
    bool isEmpty() const { return m_length == 0; }
    bool isWide() const { return m_wide != 0; }
    bool isInline() const { return m_data == static_cast<const void*>(m_inline.narrow); }
    // Size in bytes of the heap block; 0 while inline.
    int capacity() const { return isInline() ? 0 : m_capacity; }
    // The text in its width: data8 for 8-bit strings, data16 for 16-bit ones, zero-terminated.
    const char* data8() const { return static_cast<const char*>(m_data); }
    const char16_t* data16() const { return static_cast<const char16_t*>(m_data); }
    // Writable views for filling after resize(); the terminator at length() must stay zero.
    char* buffer8() { return static_cast<char*>(m_data); }
    char16_t* buffer16() { return static_cast<char16_t*>(m_data); }
    // Character code at index (0..length, the terminator included); no range check.
    unsigned charAt(int index) const
    {
        return m_wide ? static_cast<unsigned>(data16()[index])
                      : static_cast<unsigned>(static_cast<unsigned char>(data8()[index]));
    }

    // -1, 0 or 1 by unsigned character code across widths; a proper prefix is smaller.
    int compare(const CString& other) const;
    // True when the characters equal the bytes of a zero-terminated 8-bit text (null counts as "").
    bool equals(const char* text) const;
    // count characters from index (count -1 or past the end: to the end); same width;
    // nothing left gives a copy of the shared empty string.
    CString mid(int index, int count) const;
    // First index at or after start holding the code, or -1.
    int find(unsigned code, int start) const;
    // Start of the last occurrence of the pattern beginning at or before start (start -1: anywhere);
    // -1 when absent or when the pattern is empty.
    int findLast(const CString& pattern, int start) const;
    int findLast(const char* pattern, int patternLength, int start) const;
    int findLast(const char16_t* pattern, int patternLength, int start) const;
    // Without leading and trailing space, tab, line feed and carriage return; width kept.
    CString trimmed() const;
    // Empties out (deleting its strings, last first) and fills it with the pieces between
    // separators; skipEmpty drops empty pieces. An empty text gives no pieces.
    void split(CStringArray& out, unsigned separator, bool skipEmpty) const;
    // Cuts at the first ':'. Without one, before becomes empty and after the whole text.
    void splitAtColon(CString& before, CString& after) const;
    // Replaces count characters at position by a zero-terminated 8-bit text; a position past the end
    // appends.
    void replace(int position, int count, const char* text);
    // '?' matches one character, '*' any run (also an empty one); case matters.
    bool matchWildcard(const CString& pattern, int textPosition = 0, int patternPosition = 0) const;

    // --- conversions --------------------------------------------------------------------------
    // The receiver is a pattern: "%1".."%9" insert the arguments (entries of CString pointers; a
    // number beyond the count inserts nothing), "%%" gives "%", "%" and any other character vanish,
    // a trailing "%" is dropped.
    CString format(const CPtrArray& arguments) const;
    CString format(const CString* const* arguments, int count) const;
    // Digits in radix 2..36 ("0"-"9", "A"-"Z"), zero-padded to minDigits, "-" for negative values.
    static CString fromInt(int value, int minDigits = 0, int radix = 10);
    // Exactly decimals (0..20) digits after a "." (no "." for 0), rounded half away from zero.
    // NaN gives "nan", infinities "inf" and "-inf"; a value whose scaled magnitude reaches 2^63
    // is written from its integral digits (no 64-bit overflow).
    static CString fromDouble(double value, int decimals);
    // Optional "-", then decimal digits or hexadecimal after "0x", "0X", "#" or "$"; nothing else.
    // Success stores true in ok (when given) and returns the value (wrapping in 32 bits); failure
    // stores false and returns defaultValue.
    int toInt(int defaultValue, bool* ok = nullptr) const;

    // --- folders (CStringFolders.cpp) -----------------------------------------------------------
    // Creates every missing folder along the path ('/' or '\' separated) and returns true when all
    // exist afterwards. Never touches the process's current folder.
    bool createDirectories() const;

    // --- clipboard (CStringClipboard.cpp; Unicode text form; run on the editor's thread) --------
    // Replaces the value with the clipboard's text; empty when there is none or it is held elsewhere.
    void getFromClipboard();
    // Puts the text on the clipboard; does nothing when the clipboard cannot be opened.
    void copyToClipboard() const;

    bool operator==(const CString& other) const { return compare(other) == 0; }
    bool operator!=(const CString& other) const { return compare(other) != 0; }
    bool operator<(const CString& other) const { return compare(other) < 0; }
    bool operator==(const char* text) const { return equals(text); }
    bool operator!=(const char* text) const { return !equals(text); }

    static constexpr int kInlineBytes = 36;

private:
    void setWidthEmpty(bool wide);
    void storeLength(int newLength);

    union Inline {
        char narrow[kInlineBytes];
        char16_t wide[kInlineBytes / 2];
    };
    Inline m_inline;
    void* m_data;
    int32_t m_capacity;
    int32_t m_length;
    uint8_t m_wide;
};

// The integer grammar of CString::toInt on plain zero-terminated texts; 0 on failure.
int parseIntegerA(const char* text, bool* ok);
int parseIntegerW(const char16_t* text, bool* ok);

// The shared empty string: read-only, 8-bit, alive from before the first global constructor
// until after the last global destructor. Pass it for absent string arguments.
extern const CString g_emptyString;
// "[N/A]": shown for a value that is not available.
extern const CString g_notAvailableString;
// "[IMG=is.button#HR:Action]": the inline image mark-up of the action button.
extern const CString g_actionImageString;

} // namespace qor
