// Test support for the preset panels: texts compared by character code at any width.
#pragma once

#include "Core/CString.h"

#include <string>

namespace qor::test {

// The character codes of a string of either width, for texts beyond 8 bits.
inline std::u16string text16(const CString& s)
{
    std::u16string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char16_t>(s.charAt(i)));
    return out;
}

} // namespace qor::test
