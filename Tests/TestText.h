// The framework's texts as standard strings, for the tests' expectations and messages.
#pragma once

#include "Core/CString.h"

#include <string>

namespace qor::test {

// A text's characters, each as its low byte.
inline std::string text8(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// The character codes of a text of either width, for texts beyond 8 bits.
inline std::u16string text16(const CString& s)
{
    std::u16string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char16_t>(s.charAt(i)));
    return out;
}

// A letter of each length of UTF-8, for texts at the byte bound of a stream string.
struct LetterKind {
    const char* what;
    std::u16string letter;
    int bytes; // of the letter in UTF-8
};
inline const LetterKind kLetterKinds[] = {
    {"ASCII", u"a", 1}, {"e acute", u"\u00E9", 2}, {"CJK", u"\u4E2D", 3}, {"beyond U+FFFF", u"\U0001F3B8", 4}};

// count letters of one kind, 8-bit while they fit in it, as a text field gives them.
inline CString repeatedLetter(const std::u16string& letter, int count)
{
    std::u16string units;
    for (int i = 0; i < count; ++i)
        units += letter;
    CString text;
    text.assignUtf16(units.data(), static_cast<int>(units.size()));
    if (letter[0] <= 0xFF)
        text.toNarrow();
    return text;
}

} // namespace qor::test
