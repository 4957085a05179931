/*
 * Gives each distinct text a number on first request and later writes the collected texts as one
 * block. A hash map answers repeated requests, while a vector in index order feeds the writer.
 * Both gain one entry per new text, and serialising sorts a separate list of indices, so numbers
 * already handed out stay valid.
 */
#include "CTextPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qordc {

namespace {

void appendInt32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Byte order, the first differing byte compared unsigned, a prefix before its extensions.
bool bytesLess(const std::string& a, const std::string& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    if (order != 0)
        return order < 0;
    return a.size() < b.size();
}

} // namespace

CTextPool::CTextPool()
{
    std::uint16_t empty = 0;
    intern(std::string_view(), empty);
}

bool CTextPool::intern(std::string_view text, std::uint16_t& index)
{
    const std::string key(text);
    const auto found = m_indexByText.find(key);
    if (found != m_indexByText.end()) {
        index = found->second;
        return true;
    }
    if (m_texts.size() >= kMaxTexts)
        return false;
    // The limit check keeps the size at 65535 or less here, so the cast loses nothing.
    index = static_cast<std::uint16_t>(m_texts.size());
    m_indexByText.emplace(key, index);
    m_texts.push_back(key);
    return true;
}

bool CTextPool::serialize(std::vector<std::uint8_t>& out) const
{
    const std::size_t count = m_texts.size();
    std::vector<std::size_t> sorted(count);
    for (std::size_t i = 0; i < count; ++i)
        sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [this](std::size_t a, std::size_t b) { return bytesLess(m_texts[a], m_texts[b]); });

    // Place the texts in sorted order behind the offset table; offsets count from the table's start.
    std::vector<std::uint64_t> offsets(count);
    // For the texts "", "b", "a" the table takes 12 bytes, the offsets by index become 12, 15, 13,
    // and the area ends at 17.
    std::uint64_t area = 4 * static_cast<std::uint64_t>(count);
    for (std::size_t index : sorted) {
        offsets[index] = area;
        area += m_texts[index].size() + 1;
    }
    // Tested before the first append, so a refusal leaves the output untouched.
    if (area > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return false;

    out.reserve(out.size() + 8 + static_cast<std::size_t>(area));
    appendInt32(out, static_cast<std::uint32_t>(count));
    appendInt32(out, static_cast<std::uint32_t>(area));
    for (std::uint64_t offset : offsets)
        appendInt32(out, static_cast<std::uint32_t>(offset));
    // Must walk the same order as the offset loop, or the offsets would point at the wrong texts.
    for (std::size_t index : sorted) {
        const std::string& text = m_texts[index];
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    return true;
}

} // namespace qordc
