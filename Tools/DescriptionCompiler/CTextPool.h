// The string pool of one compiled description.
//
// Texts are numbered in the order in which the writer first asks for them; text 0 is the empty
// text, entered at construction. In the serialised pool the offset table stands in index order,
// while the text bytes themselves stand sorted ascending by their bytes (unsigned comparison), each
// once and followed by one zero byte. So the offsets do not rise with the index, and the empty text,
// the smallest of all, always sits first (its offset is 4 x count).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qordc {

class CTextPool {
public:
    // Indices are 16-bit, so a pool holds at most 65536 texts.
    static constexpr std::size_t kMaxTexts = 65536;

    CTextPool();

    // The index of the text, entering it under the next free index when it is new.
    // Returns false, leaving the pool unchanged, when a new text would not fit (kMaxTexts).
    bool intern(std::string_view text, std::uint16_t& index);

    std::size_t count() const { return m_texts.size(); }
    const std::string& text(std::size_t index) const { return m_texts[index]; }

    // Appends the pool as it stands at the start of a compiled description: int32 count, int32 area
    // size, the offset table (each counted from the first byte of the table), then the texts.
    // Returns false, appending nothing, when the area would not fit an int32.
    bool serialize(std::vector<std::uint8_t>& out) const;

private:
    std::vector<std::string> m_texts; // by index, in order of first use
    std::unordered_map<std::string, std::uint16_t> m_indexByText;
};

} // namespace qordc
