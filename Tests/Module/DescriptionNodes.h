// The product's compiled editor description ("UserInterface.xml" among the module's embedded
// resources) read back as a plain tree, for tests that look at what the description states rather
// than at the objects made from it: each node with its tag, name and attributes, a template as a
// node of tag "template" named after the template whose one child is its body. Templates are read
// where they stand, so an object inside a template body counts once, however often it is made.
#pragma once

#include "Core/CResourceDirectory.h"
#include "Core/CString.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qor::test {

struct DescriptionNode {
    std::string tag;
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<DescriptionNode> children;

    bool isTemplate() const { return tag == "template"; }
    std::string attr(const char* key) const
    {
        const auto found = attributes.find(key);
        return found != attributes.end() ? found->second : std::string();
    }
    // Visits this node and every node below it, depth first, in description order.
    void visit(const std::function<void(const DescriptionNode&)>& each) const
    {
        each(*this);
        for (const DescriptionNode& child : children)
            child.visit(each);
    }
    // How many nodes of this subtree (this one included) match.
    int count(const std::function<bool(const DescriptionNode&)>& match) const
    {
        int n = 0;
        visit([&](const DescriptionNode& node) { n += match(node) ? 1 : 0; });
        return n;
    }
};

// Reads the compiled form (Tools/DescriptionCompiler/CDescriptionCompiler.h) within its bytes;
// false on any fault.
class DescriptionReader {
public:
    DescriptionReader(const uint8_t* bytes, int64_t size) : m_bytes(bytes), m_size(size) {}

    bool read(DescriptionNode& root)
    {
        uint32_t count = 0;
        uint32_t area = 0;
        m_at = 0;
        if (!u32(count) || !u32(area) || 8 + int64_t(area) > m_size || 4 * int64_t(count) > area)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t offset = le32(m_bytes + 8 + 4 * i);
            if (offset >= area)
                return false;
            const char* text = reinterpret_cast<const char*>(m_bytes + 8 + offset);
            const size_t length = strnlen(text, area - offset);
            if (length == area - offset)
                return false;
            m_texts.emplace_back(text, length);
        }
        m_at = 8 + int64_t(area);
        uint16_t tag = 0, name = 0;
        return u16(tag) && u16(name) && node(root, 0);
    }

private:
    static uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
    bool u8(uint8_t& v)
    {
        if (m_at + 1 > m_size)
            return false;
        v = m_bytes[m_at++];
        return true;
    }
    bool u16(uint16_t& v)
    {
        if (m_at + 2 > m_size)
            return false;
        v = uint16_t(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (m_at + 4 > m_size)
            return false;
        v = le32(m_bytes + m_at);
        m_at += 4;
        return true;
    }
    bool text(uint16_t index, std::string& out) const
    {
        if (index >= m_texts.size())
            return false;
        out = m_texts[index];
        return true;
    }
    // One node after its tag and name: an element node, or a content node (a template's body).
    bool node(DescriptionNode& out, int depth)
    {
        uint8_t kind = 0;
        if (depth > 64 || !u8(kind))
            return false;
        if (kind == 1) {
            uint16_t contentTag = 0, bodyTag = 0, zero = 0;
            uint32_t length = 0;
            if (!u16(contentTag) || !u32(length) || m_at + int64_t(length) > m_size)
                return false;
            const int64_t end = m_at + length;
            DescriptionNode body;
            if (!u16(bodyTag) || !u16(zero) || !text(bodyTag, body.tag) || !node(body, depth + 1) || m_at != end)
                return false;
            out.children.push_back(std::move(body));
            return true;
        }
        uint16_t attributeCount = 0;
        if (kind != 0 || !u16(attributeCount))
            return false;
        for (int i = 0; i < attributeCount; ++i) {
            uint16_t key = 0, value = 0;
            std::string keyText, valueText;
            if (!u16(key) || !u16(value) || !text(key, keyText) || !text(value, valueText))
                return false;
            out.attributes[keyText] = valueText;
        }
        uint16_t childCount = 0;
        if (!u16(childCount))
            return false;
        for (int i = 0; i < childCount; ++i) {
            uint16_t tag = 0, name = 0;
            DescriptionNode child;
            if (!u16(tag) || !u16(name) || !text(tag, child.tag) || !text(name, child.name) || !node(child, depth + 1))
                return false;
            out.children.push_back(std::move(child));
        }
        return true;
    }

    const uint8_t* m_bytes;
    int64_t m_size;
    int64_t m_at = 0;
    std::vector<std::string> m_texts;
};

// The embedded description of that name as a tree (the application's resources must be entered);
// false when it is missing or does not read.
inline bool readEmbeddedDescription(const char* resource, DescriptionNode& root)
{
    const void* data = nullptr;
    int32_t size = 0;
    if (!findResource(CString(resource), data, size))
        return false;
    return DescriptionReader(static_cast<const uint8_t*>(data), size).read(root);
}

// The window templates of a description: the templates whose body is a root view.
inline std::vector<std::string> windowTemplates(const DescriptionNode& root)
{
    std::vector<std::string> names;
    root.visit([&](const DescriptionNode& node) {
        if (node.isTemplate() && node.children.size() == 1 && node.children[0].attr("is-root-view") == "true")
            names.push_back(node.name);
    });
    return names;
}

} // namespace qor::test
