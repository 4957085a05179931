#include "CDescriptionCompiler.h"

#include "CTextPool.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <limits>
#include <set>

namespace qordc {

namespace {

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();
constexpr const char* kTemplateTag = "template";
constexpr const char* kNameAttribute = "name";

// The first fault found; compilation stops there.
struct SFault {
    std::size_t offset; // byte offset into the source, kNoPosition when there is none
    std::string message;
};

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::string codePointText(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

// Strict UTF-8 decoding of one character at text[pos]: no overlong forms, no surrogates, nothing
// above U+10FFFF. Returns the sequence length, 0 when the bytes there are no valid character.
std::size_t decodeUtf8(std::string_view text, std::size_t pos, std::uint32_t& code)
{
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byteAt(pos);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byteAt(pos + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Object names, tags and attribute texts become framework strings, which hold UCS-2 at most.
bool isUnrepresentable(std::uint32_t code)
{
    return code == 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF);
}

class CCompilation {
public:
    CCompilation(std::string_view source, std::vector<std::uint8_t>& output)
        : m_source(source), m_buffer(source), m_output(output)
    {}

    void run()
    {
        checkSourceBytes();

        pugi::xml_document document;
        const unsigned options = pugi::parse_default | pugi::parse_fragment;
        const pugi::xml_parse_result parsed =
            document.load_buffer_inplace(m_buffer.data(), m_buffer.size(), options, pugi::encoding_utf8);
        if (!parsed)
            throw SFault{static_cast<std::size_t>(parsed.offset),
                         std::string("malformed XML: ") + parsed.description()};

        const pugi::xml_node root = documentElement(document);
        if (std::strcmp(root.name(), kTemplateTag) == 0)
            throw SFault{positionOf(root.name()), "the document element cannot be a template"};

        std::vector<std::uint8_t> nodes;
        m_nodes = &nodes;
        writeUint16(0); // root prefix: the root's tag and name are those of the object loaded into
        writeUint16(0);
        writeElementNode(root, 1, ENameRule::refused);

        if (!m_pool.serialize(m_output))
            throw SFault{kNoPosition, "the texts take more than 2 GiB"};
        m_output.insert(m_output.end(), nodes.begin(), nodes.end());
        if (m_output.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw SFault{kNoPosition, "the compiled description would exceed 2 GiB"};
    }

private:
    // What an element's "name" attribute means: the child's name (kept out of its attributes), or
    // refused where the object takes its name from elsewhere (the document element, a template's body).
    enum class ENameRule { childName, refused };

    std::size_t positionOf(const char* pointer) const
    {
        const char* begin = m_buffer.data();
        if (pointer < begin || pointer > begin + m_buffer.size())
            return kNoPosition;
        return static_cast<std::size_t>(pointer - begin);
    }

    void checkSourceBytes() const
    {
        for (std::size_t pos = 0; pos < m_source.size();) {
            if (m_source[pos] == 0)
                throw SFault{pos, "the source holds a zero byte"};
            std::uint32_t code = 0;
            const std::size_t length = decodeUtf8(m_source, pos, code);
            if (length == 0)
                throw SFault{pos, "the source is not valid UTF-8"};
            pos += length;
        }
    }

    pugi::xml_node documentElement(const pugi::xml_document& document) const
    {
        pugi::xml_node root;
        for (const pugi::xml_node node : document.children()) {
            checkNotText(node);
            if (node.type() != pugi::node_element)
                continue;
            if (root)
                throw SFault{positionOf(node.name()), "a second document element " + quoted(node.name())};
            root = node;
        }
        if (!root)
            throw SFault{kNoPosition, "malformed XML: no document element"};
        return root;
    }

    void checkNotText(const pugi::xml_node& node) const
    {
        if (node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata)
            return;
        const char* text = node.value();
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
            ++text;
        throw SFault{positionOf(text), "text content has no place in a description; give texts as attribute values"};
    }

    // Every text that is written: a framework string holds UCS-2 characters, and no zero.
    void checkText(std::string_view text, std::size_t position) const
    {
        for (std::size_t pos = 0; pos < text.size();) {
            std::uint32_t code = 0;
            const std::size_t length = decodeUtf8(text, pos, code);
            if (length == 0)
                throw SFault{position, "the text " + quoted(text) + " is not valid UTF-8"};
            if (isUnrepresentable(code))
                throw SFault{position,
                             "the character " + codePointText(code) + " in " + quoted(text) +
                                 " cannot be held by the object model's texts (U+0001 to U+FFFF, no surrogates)"};
            pos += length;
        }
    }

    // The parser lets a few faults of attribute values through (a raw "<", a stray "&", undeclared
    // entities, a character reference to U+0000 that would cut the text short); the value as it
    // stands in the source is checked for them.
    void checkRawAttributeValue(const pugi::xml_attribute& attribute) const
    {
        const std::size_t start = positionOf(attribute.value());
        if (start == kNoPosition || start == 0 || start > m_source.size())
            return;
        const char quote = m_source[start - 1];
        if (quote != '"' && quote != '\'')
            return;
        const std::size_t end = m_source.find(quote, start);
        const std::string_view raw =
            m_source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<')
                throw SFault{start + i, "a '<' in the value of " + quoted(attribute.name()) + " must be written &lt;"};
            if (raw[i] == '&')
                checkReference(raw, i, start);
        }
    }

    void checkReference(std::string_view raw, std::size_t at, std::size_t rawStart) const
    {
        const std::size_t semicolon = raw.find(';', at);
        const std::string_view reference =
            raw.substr(at + 1, semicolon == std::string_view::npos ? 0 : semicolon - at - 1);
        static const char* const kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};
        for (const char* name : kPredefined)
            if (reference == name)
                return;
        const std::size_t position = rawStart + at;
        if (reference.size() < 2 || reference[0] != '#')
            throw SFault{position, "a stray '&' or an undeclared entity (write '&' as &amp;; only &lt; &gt; "
                                   "&amp; &apos; &quot; and character references are known)"};
        const bool hex = reference[1] == 'x';
        const std::string_view digits = reference.substr(hex ? 2 : 1);
        std::uint32_t code = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                throw SFault{position, "a malformed character reference"};
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (code > 0x10FFFF)
                throw SFault{position, "a character reference beyond U+10FFFF"};
        }
        if (digits.empty())
            throw SFault{position, "a malformed character reference"};
        if (isUnrepresentable(code))
            throw SFault{position, "the character " + codePointText(code) +
                                       " cannot be held by the object model's texts (U+0001 to U+FFFF, no surrogates)"};
    }

    std::uint16_t textIndex(std::string_view text, std::size_t position)
    {
        checkText(text, position);
        std::uint16_t index = 0;
        if (!m_pool.intern(text, index))
            throw SFault{position, "more than 65536 different texts"};
        return index;
    }

    void writeByte(std::uint8_t value) { m_nodes->push_back(value); }

    void writeUint16(std::uint16_t value)
    {
        m_nodes->push_back(static_cast<std::uint8_t>(value));
        m_nodes->push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void patchUint32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            (*m_nodes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // The element's child elements, refusing text content on the way.
    std::vector<pugi::xml_node> childElements(const pugi::xml_node& element) const
    {
        std::vector<pugi::xml_node> children;
        for (const pugi::xml_node node : element.children()) {
            checkNotText(node);
            if (node.type() == pugi::node_element)
                children.push_back(node);
        }
        return children;
    }

    void checkDepth(const pugi::xml_node& element, int depth) const
    {
        if (depth <= CDescriptionCompiler::kMaxDepth)
            return;
        throw SFault{positionOf(element.name()),
                     "objects nest deeper than " + std::to_string(CDescriptionCompiler::kMaxDepth) + " levels"};
    }

    void writeElementNode(const pugi::xml_node& element, int depth, ENameRule nameRule)
    {
        checkDepth(element, depth);
        std::vector<pugi::xml_attribute> attributes;
        std::set<std::string_view> seen;
        for (const pugi::xml_attribute attribute : element.attributes()) {
            const std::size_t position = positionOf(attribute.name());
            if (!seen.insert(attribute.name()).second)
                throw SFault{position, "the attribute " + quoted(attribute.name()) + " is given twice"};
            checkRawAttributeValue(attribute);
            if (std::strcmp(attribute.name(), kNameAttribute) != 0) {
                attributes.push_back(attribute);
                continue;
            }
            if (nameRule == ENameRule::refused)
                throw SFault{position,
                             "the element " + quoted(element.name()) +
                                 " takes its name from where it is loaded or created; it cannot carry a \"name\""};
        }
        const std::vector<pugi::xml_node> children = childElements(element);
        if (attributes.size() > 0xFFFF)
            throw SFault{positionOf(element.name()), "more than 65535 attributes"};
        if (children.size() > 0xFFFF)
            throw SFault{positionOf(element.name()), "more than 65535 children"};

        writeByte(0);
        writeUint16(static_cast<std::uint16_t>(attributes.size()));
        for (const pugi::xml_attribute& attribute : attributes) {
            const std::size_t position = positionOf(attribute.name());
            writeUint16(textIndex(attribute.name(), position));
            writeUint16(textIndex(attribute.value(), position));
        }
        writeUint16(static_cast<std::uint16_t>(children.size()));
        for (const pugi::xml_node& child : children)
            writeChild(child, depth + 1);
    }

    void writeChild(const pugi::xml_node& child, int depth)
    {
        checkDepth(child, depth);
        const std::size_t position = positionOf(child.name());
        const pugi::xml_attribute name = child.attribute(kNameAttribute);
        writeUint16(textIndex(child.name(), position));
        writeUint16(textIndex(name.value(), name ? positionOf(name.value()) : position));
        if (std::strcmp(child.name(), kTemplateTag) == 0) {
            writeContentNode(child, depth);
            return;
        }
        writeElementNode(child, depth, ENameRule::childName);
    }

    void writeContentNode(const pugi::xml_node& templ, int depth)
    {
        const std::size_t position = positionOf(templ.name());
        const std::string name = templ.attribute(kNameAttribute).value();
        if (!templ.attribute(kNameAttribute))
            throw SFault{position, "a template needs a \"name\", by which creators ask for it"};
        for (const pugi::xml_attribute attribute : templ.attributes()) {
            if (std::strcmp(attribute.name(), kNameAttribute) != 0)
                throw SFault{positionOf(attribute.name()),
                             "the template " + quoted(name) + " carries only its \"name\"; the attribute " +
                                 quoted(attribute.name()) + " belongs on its body element"};
        }
        const std::vector<pugi::xml_node> body = childElements(templ);
        if (body.empty())
            throw SFault{position, "the template " + quoted(name) +
                                       " has no body: it must hold one element, whose element name is the tag of the "
                                       "objects made from it"};
        if (body.size() > 1)
            throw SFault{positionOf(body[1].name()), "the template " + quoted(name) + " holds more than one element"};
        const pugi::xml_node& root = body.front();
        if (std::strcmp(root.name(), kTemplateTag) == 0)
            throw SFault{positionOf(root.name()), "the body of the template " + quoted(name) + " cannot be a template"};

        const std::uint16_t contentTag = textIndex(root.name(), positionOf(root.name()));
        writeByte(1);
        writeUint16(contentTag);
        const std::size_t lengthAt = m_nodes->size();
        m_nodes->resize(lengthAt + 4);
        writeUint16(contentTag); // nested root prefix: the content's tag, name text 0
        writeUint16(0);
        writeElementNode(root, depth + 1, ENameRule::refused);
        const std::size_t length = m_nodes->size() - lengthAt - 4;
        if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw SFault{position, "the body of the template " + quoted(name) + " exceeds 2 GiB"};
        patchUint32(lengthAt, static_cast<std::uint32_t>(length));
    }

    std::string_view m_source; // the bytes as given, for positions and raw values
    std::string m_buffer;      // the copy that the parser works in
    std::vector<std::uint8_t>& m_output;
    std::vector<std::uint8_t>* m_nodes = nullptr;
    CTextPool m_pool;
};

void locate(std::string_view source, std::size_t offset, SDiagnostic& diagnostic)
{
    if (offset == kNoPosition || offset > source.size())
        return;
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (source[i] != '\n')
            continue;
        ++line;
        lineStart = i + 1;
    }
    diagnostic.line = line;
    diagnostic.column = static_cast<int>(offset - lineStart) + 1;
}

} // namespace

bool CDescriptionCompiler::compile(std::string_view source, std::vector<std::uint8_t>& output, SDiagnostic& diagnostic)
{
    output.clear();
    diagnostic = SDiagnostic();
    try {
        CCompilation(source, output).run();
        return true;
    } catch (const SFault& fault) {
        output.clear();
        diagnostic.message = fault.message;
        locate(source, fault.offset, diagnostic);
        return false;
    }
}

std::string formatDiagnostic(const std::string& fileName, const SDiagnostic& diagnostic)
{
    if (diagnostic.line == 0)
        return fileName + ": error: " + diagnostic.message;
    return fileName + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
           ": error: " + diagnostic.message;
}

} // namespace qordc
