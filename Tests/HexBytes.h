// Bytes written as hexadecimal text, as fault reports and fuzzer findings give them: pairs of hex
// digits, blanks anywhere between pairs ("04000000 ffffff7f"). A malformed text is a fault of the
// test itself and stops it with an exception.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor::test {

inline std::vector<uint8_t> hexBytes(const std::string& text)
{
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw std::invalid_argument("not a hex digit in a hex byte text");
    };
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ' || text[i] == '\n') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size())
            throw std::invalid_argument("odd number of hex digits");
        out.push_back(static_cast<uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
        i += 2;
    }
    return out;
}

} // namespace qor::test
