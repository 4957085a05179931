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

} // namespace qor::test
