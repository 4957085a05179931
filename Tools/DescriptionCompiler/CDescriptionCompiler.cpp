/*
 * Turns an XML description into bytes: the pool of texts first, then a stream of nodes that refer
 * to those texts by 16-bit index. Each entry point at the end of the code makes one CCompilation,
 * whose run() parses the top file and walks its elements depth first, expanding includes as it
 * meets them. Parsed names and values point into the buffers of the source files, and fault
 * positions are computed from those pointers, so the buffers must stay in place until the end. A
 * fault is thrown as SFault; the entry point catches it, empties the output and turns the place
 * into line and column.
 */
#include "CDescriptionCompiler.h"

#include "CTextPool.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>

namespace qordc {

namespace {

constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();
constexpr const char* kTemplateTag = "template";
constexpr const char* kNameAttribute = "name";
constexpr const char* kIncludeTag = "include";
constexpr const char* kFileAttribute = "file";
constexpr const char* kFragmentTag = "fragment";

// A byte of one source file: `source` indexes the compilation's files (0 the file compiled).
struct SPlace {
    // Must index an existing file even when the offset is kNoOffset, because describe() looks the
    // file up first.
    std::size_t source;
    std::size_t offset; // kNoOffset when the fault has no position
};

// For faults that belong to no byte. Source 0 exists from the constructor on, so describe() can
// still look it up.
constexpr SPlace kNowhere{0, kNoOffset};

// The first fault found; compilation stops there.
struct SFault {
    SPlace place;
    std::string message;
};

// One file of the compilation: the bytes as read (for positions and raw values) and the copy the
// parser works in.
struct SSourceFile {
    std::string path;     // as reported in diagnostics and the dependency list
    std::string relative; // the path below the top file's folder ("" for a source given in memory)
    // Kept unchanged, because parsing in place overwrites the other copy with terminators and
    // decoded characters.
    std::string source;
    // The document's names and values point into these bytes; resizing or replacing them after
    // parsing would leave the nodes dangling.
    std::string buffer;
    pugi::xml_document document;
};

// The includes an element was reached through, innermost first; lets a cycle be seen.
struct SIncludeChain {
    std::string relative;
    // Not owned. It is null for the top file; otherwise it points to run()'s local chain or to an
    // entry of m_chains.
    const SIncludeChain* outer;
};

// A child element and the include chain it was reached through.
struct SChild {
    pugi::xml_node node;
    const SIncludeChain* chain;
};

std::string inQuotes(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    quoted += text;
    quoted += '\'';
    return quoted;
}

// Pads to four hex digits but lets longer codes through: 0 gives "U+0000", 0x1F600 gives
// "U+1F600".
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
    // Needs pos below text.size(), since the lead byte is read without a check.
    const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byteAt(pos);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // C0 and C1 are left out because they could only start overlong forms of codes below 0x80;
    // bytes 80 to BF are continuation bytes, and F5 upwards would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // The smallest code that needs three bytes. E0 9F BF would decode to 0x7FF, which fits in
        // two bytes, and is refused by the comparison with this minimum.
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
        // Each continuation byte adds six bits. For E2 82 AC the code goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Some sequences with a valid lead still fail here: ED A0 80 gives the surrogate 0xD800, and
    // F4 90 80 80 gives 0x110000.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Object names, tags and attribute texts become framework strings, which hold UCS-2 at most.
bool isUnrepresentable(std::uint32_t code)
{
    // The surrogate test matters for character references such as &#xD800;, since decodeUtf8
    // already refuses surrogates written as bytes.
    return code == 0 || code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF);
}

// Resolves the "file" of an include against the folder of the including file, both below the top
// file's folder. Refuses what would leave that folder: absolute paths, drive or device names,
// backslashes (a path is written with '/') and ".." that climbs above it.
std::string resolveInclude(const std::string& includer, const std::string& file, std::string& reason)
{
    // An empty result means refusal, with the reason filled in; a resolved path is never empty.
    if (file.empty()) {
        reason = "an include needs a non-empty \"file\"";
        return {};
    }
    if (file.find('\\') != std::string::npos || file.find(':') != std::string::npos) {
        reason = "the include path " + inQuotes(file) + " must be written with '/' and hold no ':' or '\\'";
        return {};
    }
    const std::filesystem::path given(file);
    if (given.is_absolute() || file[0] == '/') {
        reason = "the include path " + inQuotes(file) + " is absolute; give it relative to the including file";
        return {};
    }
    // Works on the text alone, without touching the disk. From "parts/a.xml", "../b.xml" becomes
    // "b.xml"; from "a.xml" the same include stays "../b.xml" and is refused below. The normal
    // form also serves as the file's identity in the cycle check and in loadFragment, so two
    // spellings of one path must come out equal.
    const std::filesystem::path resolved = (std::filesystem::path(includer).parent_path() / given).lexically_normal();
    const std::string text = resolved.generic_string();
    // Catches paths that end at a folder: "x/.." normalises to ".", and "parts/" has an empty file
    // name.
    if (text.empty() || text == "." || resolved.filename().empty()) {
        reason = "the include path " + inQuotes(file) + " names no file";
        return {};
    }
    // After normalising, a climb can remain only at the front. The slash in the prefix keeps a
    // file named "..x" acceptable.
    if (text == ".." || text.rfind("../", 0) == 0) {
        reason = "the include path " + inQuotes(file) + " leads out of the descriptions folder";
        return {};
    }
    return text;
}

// The state of a single compilation. It keeps references to the caller's output and reader, which
// must outlive it. A compilation made from a path needs readTop() to succeed before run().
class CCompilation {
public:
    // A source given in memory (includes are refused: they need the source's folder).
    CCompilation(std::string_view source, std::vector<std::uint8_t>& output) : m_output(output)
    {
        auto file = std::make_unique<SSourceFile>();
        file->source = std::string(source);
        file->buffer = file->source;
        m_files.push_back(std::move(file));
    }

    // A source file; includes are read through `reader`, relative to the file's folder.
    CCompilation(const std::string& path, const CDescriptionCompiler::FileReader& reader,
                 std::vector<std::uint8_t>& output)
        : m_output(output), m_reader(&reader)
    {
        // Nothing is read yet. The relative name is the bare file name, so includes in the top
        // file resolve against its own folder.
        const std::filesystem::path given(path);
        m_folder = given.parent_path();
        auto file = std::make_unique<SSourceFile>();
        file->path = path;
        file->relative = given.filename().generic_string();
        m_files.push_back(std::move(file));
    }

    const std::vector<std::unique_ptr<SSourceFile>>& files() const { return m_files; }

    // Reads the top file through the reader; false with the reason when it cannot be read.
    bool readTop(std::string& reason)
    {
        // Valid only after the constructor that takes a reader, because m_reader is used without a
        // null check.
        SSourceFile& top = *m_files.front();
        if (!(*m_reader)(top.path, top.source, reason))
            return false;
        top.buffer = top.source;
        return true;
    }

    void run()
    {
        // The texts must precede the nodes in the output, but the pool is complete only when the
        // walk has ended. The nodes are therefore gathered in a buffer of their own and appended
        // last.
        SSourceFile& top = *m_files.front();
        const pugi::xml_node root = parse(0, top);
        if (std::strcmp(root.name(), kTemplateTag) == 0)
            throw SFault{positionOf(root.name()), "the document element cannot be a template"};
        if (std::strcmp(root.name(), kIncludeTag) == 0)
            throw SFault{positionOf(root.name()), "the document element cannot be an include"};

        // The outermost link of each include chain. It lives on this stack frame, which lasts as
        // long as the walk that follows the links.
        const SIncludeChain topChain{top.relative, nullptr};
        std::vector<std::uint8_t> nodes;
        // The write helpers append through this pointer, so they can be called only while run() is
        // active.
        m_nodes = &nodes;
        writeUint16(0); // root prefix: the root's tag and name are those of the object loaded into
        writeUint16(0);
        writeElementNode(SChild{root, &topChain}, 1, ENameRule::refused);

        if (!m_pool.serialize(m_output))
            throw SFault{kNowhere, "the texts take more than 2 GiB"};
        m_output.insert(m_output.end(), nodes.begin(), nodes.end());
        // The limit is 2147483647 bytes, the largest signed 32-bit value. The output is already
        // filled here; the entry points clear it when the fault arrives.
        if (m_output.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw SFault{kNowhere, "the compiled description would exceed 2 GiB"};
    }

private:
    // What an element's "name" attribute means: the child's name (kept out of its attributes), or
    // refused where the object takes its name from elsewhere (the document element, a template's body).
    enum class ENameRule { childName, refused };

    // Maps a pointer into a parsed buffer to the same offset in the unchanged source. This works
    // because in-place parsing leaves the start of each name and value where it was: in <a b="x"/>
    // the value of b starts at offset 6 in both copies. A pointer outside the buffers, such as the
    // empty text of a missing attribute, gives kNowhere.
    SPlace positionOf(const char* pointer) const
    {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            const char* begin = m_files[i]->buffer.data();
            if (pointer >= begin && pointer <= begin + m_files[i]->buffer.size())
                return SPlace{i, static_cast<std::size_t>(pointer - begin)};
        }
        return kNowhere;
    }

    // Checks and parses one file; returns its document element.
    pugi::xml_node parse(std::size_t index, SSourceFile& file) const
    {
        // Must run before the parser, which writes into its copy and does not itself refuse
        // invalid UTF-8.
        checkSourceBytes(index, file.source);
        // The fragment option makes the parser accept top-level text and several or no top-level
        // elements, so that documentElement can refuse them with its own message and position.
        const unsigned options = pugi::parse_default | pugi::parse_fragment;
        // The parser takes no copy: the nodes refer directly to file.buffer.
        const pugi::xml_parse_result parsed =
            file.document.load_buffer_inplace(file.buffer.data(), file.buffer.size(), options, pugi::encoding_utf8);
        if (!parsed)
            throw SFault{SPlace{index, static_cast<std::size_t>(parsed.offset)},
                         std::string("malformed XML: ") + parsed.description()};
        return documentElement(index, file.document);
    }

    // Covers the whole file, comments included. Zero is tested separately because decodeUtf8
    // accepts it as a valid one-byte character.
    static void checkSourceBytes(std::size_t index, std::string_view source)
    {
        for (std::size_t pos = 0; pos < source.size();) {
            if (source[pos] == 0)
                throw SFault{SPlace{index, pos}, "the source holds a zero byte"};
            std::uint32_t code = 0;
            const std::size_t length = decodeUtf8(source, pos, code);
            if (length == 0)
                throw SFault{SPlace{index, pos}, "the source is not valid UTF-8"};
            pos += length;
        }
    }

    // Requires exactly one top-level element. Nodes that are neither elements nor text are
    // skipped. It also serves to fetch the root of an included file that is already parsed.
    pugi::xml_node documentElement(std::size_t index, const pugi::xml_document& document) const
    {
        pugi::xml_node root;
        for (const pugi::xml_node node : document.children()) {
            checkNotText(node);
            if (node.type() != pugi::node_element)
                continue;
            if (root)
                throw SFault{positionOf(node.name()), "a second document element " + inQuotes(node.name())};
            root = node;
        }
        if (!root)
            throw SFault{SPlace{index, kNoOffset}, "malformed XML: no document element"};
        return root;
    }

    // Whitespace between elements does not get here, as the parser drops text nodes made of
    // whitespace alone by default. A CDATA section is refused whatever it holds.
    void checkNotText(const pugi::xml_node& node) const
    {
        if (node.type() != pugi::node_pcdata && node.type() != pugi::node_cdata)
            return;
        const char* text = node.value();
        // Moves the reported position to the first visible character; the terminating zero ends
        // the loop.
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
            ++text;
        throw SFault{positionOf(text), "text content has no place in a description; give texts as attribute values"};
    }

    // Every text that is written: a framework string holds UCS-2 characters, and no zero.
    void checkText(std::string_view text, SPlace place) const
    {
        // Receives decoded text, so it judges characters after references are resolved. U+1F600
        // passes checkSourceBytes and may stand in an XML comment, but is refused in a name or
        // value. The place reported is that of the whole text, not of the character.
        for (std::size_t pos = 0; pos < text.size();) {
            std::uint32_t code = 0;
            const std::size_t length = decodeUtf8(text, pos, code);
            if (length == 0)
                throw SFault{place, "the text " + inQuotes(text) + " is not valid UTF-8"};
            if (isUnrepresentable(code))
                throw SFault{place,
                             "the character " + codePointText(code) + " in " + inQuotes(text) +
                                 " cannot be held by the object model's texts (U+0001 to U+FFFF, no surrogates)"};
            pos += length;
        }
    }

    // The parser lets a few faults of attribute values through (a raw "<", a stray "&", undeclared
    // entities, a character reference to U+0000 that would cut the text short); the value as it
    // stands in the source is checked for them.
    void checkRawAttributeValue(const pugi::xml_attribute& attribute) const
    {
        // The decoded value no longer shows how it was written, so its start offset is used to
        // find the raw spelling in the source.
        const SPlace place = positionOf(attribute.value());
        const std::string_view source = m_files[place.source]->source;
        const std::size_t start = place.offset;
        if (start == kNoOffset || start == 0 || start > source.size())
            return;
        // The character before a value is its opening quote. If there is none at that spot, the
        // raw value cannot be delimited and the check is skipped.
        const char quote = source[start - 1];
        if (quote != '"' && quote != '\'')
            return;
        // The value ends at the next quote of the same kind, since XML allows that quote inside
        // only as a reference.
        const std::size_t end = source.find(quote, start);
        const std::string_view raw =
            source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<')
                throw SFault{SPlace{place.source, start + i},
                             "a '<' in the value of " + inQuotes(attribute.name()) + " must be written &lt;"};
            if (raw[i] == '&')
                checkReference(raw, i, place);
        }
    }

    void checkReference(std::string_view raw, std::size_t at, SPlace rawStart) const
    {
        // Without a semicolon the reference becomes empty and is refused as a stray '&'. In "&a
        // &lt;" the text up to the semicolon is "a &lt", which matches nothing and is refused too.
        const std::size_t semicolon = raw.find(';', at);
        const std::string_view reference =
            raw.substr(at + 1, semicolon == std::string_view::npos ? 0 : semicolon - at - 1);
        static const char* const kPredefined[] = {"lt", "gt", "amp", "apos", "quot"};
        for (const char* name : kPredefined)
            if (reference == name)
                return;
        const SPlace position{rawStart.source, rawStart.offset + at};
        if (reference.size() < 2 || reference[0] != '#')
            throw SFault{position, "a stray '&' or an undeclared entity (write '&' as &amp;; only &lt; &gt; "
                                   "&amp; &apos; &quot; and character references are known)"};
        // Only a small x marks hexadecimal, as in XML. In "&#X41;" the X is taken for a digit and
        // refused.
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
            // Testing after each digit keeps the code small enough that the next multiplication by
            // 16 cannot overflow 32 bits, however many digits follow.
            if (code > 0x10FFFF)
                throw SFault{position, "a character reference beyond U+10FFFF"};
        }
        // Reached by "&#x;", which has a prefix but no digits. "&#;" is already refused above for
        // its length.
        if (digits.empty())
            throw SFault{position, "a malformed character reference"};
        // "&#0;" ends up here with code 0, and "&#x1F600;" with a code above U+FFFF.
        if (isUnrepresentable(code))
            throw SFault{position, "the character " + codePointText(code) +
                                       " cannot be held by the object model's texts (U+0001 to U+FFFF, no surrogates)"};
    }

    // The way by which names, values and tags enter the pool. Checking first ensures that no text
    // the object model cannot hold gets an index.
    std::uint16_t textIndex(std::string_view text, SPlace place)
    {
        checkText(text, place);
        std::uint16_t index = 0;
        if (!m_pool.intern(text, index))
            throw SFault{place, "more than 65536 different texts"};
        return index;
    }

    void writeByte(std::uint8_t value) { m_nodes->push_back(value); }

    // Low byte first: 0x1234 is written as 34 12.
    void writeUint16(std::uint16_t value)
    {
        m_nodes->push_back(static_cast<std::uint8_t>(value));
        m_nodes->push_back(static_cast<std::uint8_t>(value >> 8));
    }

    // Overwrites four bytes that must already exist, low byte first: 300 becomes 2C 01 00 00.
    void patchUint32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            (*m_nodes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    // The element's child elements, refusing text content on the way; an include stands for the
    // children of the fragment it names.
    std::vector<SChild> childElements(const SChild& element)
    {
        std::vector<SChild> children;
        collectChildren(element, children);
        return children;
    }

    // Recurses with expandInclude, so the elements of a fragment land in the list at the place of
    // the include, in document order, and nested includes are expanded as well.
    void collectChildren(const SChild& element, std::vector<SChild>& children)
    {
        for (const pugi::xml_node node : element.node.children()) {
            checkNotText(node);
            if (node.type() != pugi::node_element)
                continue;
            if (std::strcmp(node.name(), kIncludeTag) == 0) {
                expandInclude(SChild{node, element.chain}, children);
                continue;
            }
            // Each child keeps the chain of the file it was written in, so that includes below it
            // resolve against that file's folder rather than the top file's.
            children.push_back(SChild{node, element.chain});
        }
    }

    // Appends the fragment's elements to the caller's list. The include itself leaves no node in
    // the output and adds no nesting level.
    void expandInclude(const SChild& include, std::vector<SChild>& children)
    {
        const pugi::xml_node& node = include.node;
        const SPlace position = positionOf(node.name());
        if (m_reader == nullptr)
            throw SFault{position, "an include is resolved against the source's folder; compile the source as a file"};
        for (const pugi::xml_attribute attribute : node.attributes())
            if (std::strcmp(attribute.name(), kFileAttribute) != 0)
                throw SFault{positionOf(attribute.name()),
                             "an include carries only its \"file\", not " + inQuotes(attribute.name())};
        for (const pugi::xml_node inner : node.children()) {
            checkNotText(inner);
            if (inner.type() == pugi::node_element)
                throw SFault{positionOf(inner.name()), "an include holds no elements"};
        }
        // When the attribute is missing its value reads as empty, which resolveInclude refuses;
        // the fault then points at the include element instead of the value.
        const pugi::xml_attribute file = node.attribute(kFileAttribute);
        std::string reason;
        const std::string relative = resolveInclude(include.chain->relative, file.value(), reason);
        if (relative.empty())
            throw SFault{file ? positionOf(file.value()) : position, reason};
        // Looks only at the files that enclose this include, so including one fragment twice side
        // by side is allowed. Without this check a cycle would recurse without end.
        for (const SIncludeChain* link = include.chain; link != nullptr; link = link->outer) {
            if (link->relative != relative)
                continue;
            // Builds the path backwards from the repeated file. If a.xml includes b.xml and b.xml
            // includes a.xml, the loop yields "b.xml -> a.xml" and the message reads "a.xml ->
            // b.xml -> a.xml".
            std::string cycle = relative;
            for (const SIncludeChain* step = include.chain; step != link; step = step->outer)
                cycle = step->relative + " -> " + cycle;
            throw SFault{positionOf(file.value()), "an include cycle: " + link->relative + " -> " + cycle};
        }

        const pugi::xml_node fragment = loadFragment(relative, position);
        // The loop is only a way to reach the first attribute, if there is one; it throws at once.
        for (const pugi::xml_attribute attribute : fragment.attributes())
            throw SFault{positionOf(attribute.name()), "a fragment carries no attributes"};
        // The collected children keep pointers to this entry after the call returns, so it must
        // live in m_chains and not on the stack.
        m_chains.push_back(SIncludeChain{relative, include.chain});
        collectChildren(SChild{fragment, &m_chains.back()}, children);
    }

    // The document element of an included file, read and parsed once per compilation.
    pugi::xml_node loadFragment(const std::string& relative, SPlace includedAt)
    {
        // Starts at 1 because the top file is in each include chain, so including it has already
        // been refused as a cycle. A file found here passed the <fragment> test when it was first
        // loaded, since a failure would have ended the compilation.
        for (std::size_t i = 1; i < m_files.size(); ++i)
            if (m_files[i]->relative == relative)
                return documentElement(i, m_files[i]->document);
        auto file = std::make_unique<SSourceFile>();
        file->relative = relative;
        file->path = (m_folder / relative).generic_string();
        std::string reason;
        // The fault points at the include element in the including file, as the unread file has no
        // position to show.
        if (!(*m_reader)(file->path, file->source, reason))
            throw SFault{includedAt, "cannot read the included file " + inQuotes(file->path) + ": " + reason};
        file->buffer = file->source;
        const std::size_t index = m_files.size();
        // The file must be in the list before it is parsed: positionOf searches m_files, and a
        // parse fault carries the index that describe() looks up.
        m_files.push_back(std::move(file));
        const pugi::xml_node root = parse(index, *m_files.back());
        if (std::strcmp(root.name(), kFragmentTag) != 0)
            throw SFault{positionOf(root.name()),
                         "an included file holds one <fragment> element, not " + inQuotes(root.name())};
        return root;
    }

    // Bounds the recursion of the writers. Template bodies count as levels of their own.
    void checkDepth(const pugi::xml_node& element, int depth) const
    {
        if (depth <= CDescriptionCompiler::kMaxDepth)
            return;
        throw SFault{positionOf(element.name()),
                     "objects nest deeper than " + std::to_string(CDescriptionCompiler::kMaxDepth) + " levels"};
    }

    // Writes the kind byte 0, the attribute count, a name and value index per attribute, the child
    // count and then the children. The caller has already written the tag and name. A child with
    // one attribute and no children takes 13 bytes: 4 for tag and name, 1 for the kind, 2 for each
    // count and 4 for the attribute.
    void writeElementNode(const SChild& child, int depth, ENameRule nameRule)
    {
        const pugi::xml_node& element = child.node;
        checkDepth(element, depth);
        std::vector<pugi::xml_attribute> attributes;
        // The views point into the source buffer, which outlives this set.
        std::set<std::string_view> seen;
        for (const pugi::xml_attribute attribute : element.attributes()) {
            const SPlace position = positionOf(attribute.name());
            // The parser accepts repeated attributes, so they are caught here; "name" is covered
            // too.
            if (!seen.insert(attribute.name()).second)
                throw SFault{position, "the attribute " + inQuotes(attribute.name()) + " is given twice"};
            // Comes before the test for "name", so that the raw spelling of a name is checked as
            // well.
            checkRawAttributeValue(attribute);
            if (std::strcmp(attribute.name(), kNameAttribute) != 0) {
                attributes.push_back(attribute);
                continue;
            }
            if (nameRule == ENameRule::refused)
                throw SFault{position,
                             "the element " + inQuotes(element.name()) +
                                 " takes its name from where it is loaded or created; it cannot carry a \"name\""};
        }
        // The list is needed in full before anything is written, because the count stands ahead of
        // the children and includes change that count.
        const std::vector<SChild> children = childElements(child);
        // The counts are written as 16 bits; a larger number would be cut by the casts below.
        if (attributes.size() > 0xFFFF)
            throw SFault{positionOf(element.name()), "more than 65535 attributes"};
        if (children.size() > 0xFFFF)
            throw SFault{positionOf(element.name()), "more than 65535 children"};

        // The kind byte: 0 for an element, 1 for the template content that writeContentNode
        // writes.
        writeByte(0);
        writeUint16(static_cast<std::uint16_t>(attributes.size()));
        for (const pugi::xml_attribute& attribute : attributes) {
            const SPlace position = positionOf(attribute.name());
            writeUint16(textIndex(attribute.name(), position));
            writeUint16(textIndex(attribute.value(), position));
        }
        writeUint16(static_cast<std::uint16_t>(children.size()));
        for (const SChild& grandChild : children)
            writeChild(grandChild, depth + 1);
    }

    // Writes the tag and name that precede each child, then the node itself. A child without a
    // name gets the index of the empty text.
    void writeChild(const SChild& child, int depth)
    {
        checkDepth(child.node, depth);
        const SPlace position = positionOf(child.node.name());
        const pugi::xml_attribute name = child.node.attribute(kNameAttribute);
        writeUint16(textIndex(child.node.name(), position));
        writeUint16(textIndex(name.value(), name ? positionOf(name.value()) : position));
        if (std::strcmp(child.node.name(), kTemplateTag) == 0) {
            writeContentNode(child, depth);
            return;
        }
        // The name was written just above, so the element node leaves it out of its attributes.
        writeElementNode(child, depth, ENameRule::childName);
    }

    // Writes the kind byte 1, the tag of the body, a 32-bit byte length and then the body as a
    // nested description with its own root prefix. The length lets a reader step over the body
    // without decoding it.
    void writeContentNode(const SChild& child, int depth)
    {
        const pugi::xml_node& templ = child.node;
        const SPlace position = positionOf(templ.name());
        const std::string name = templ.attribute(kNameAttribute).value();
        if (!templ.attribute(kNameAttribute))
            throw SFault{position, "a template needs a \"name\", by which creators ask for it"};
        for (const pugi::xml_attribute attribute : templ.attributes()) {
            if (std::strcmp(attribute.name(), kNameAttribute) != 0)
                throw SFault{positionOf(attribute.name()),
                             "the template " + inQuotes(name) + " carries only its \"name\"; the attribute " +
                                 inQuotes(attribute.name()) + " belongs on its body element"};
        }
        // Includes are expanded first, so a fragment with a single element can supply the body.
        const std::vector<SChild> body = childElements(child);
        if (body.empty())
            throw SFault{position, "the template " + inQuotes(name) +
                                       " has no body: it must hold one element, whose element name is the tag of the "
                                       "objects made from it"};
        if (body.size() > 1)
            throw SFault{positionOf(body[1].node.name()),
                         "the template " + inQuotes(name) + " holds more than one element"};
        const SChild& root = body.front();
        if (std::strcmp(root.node.name(), kTemplateTag) == 0)
            throw SFault{positionOf(root.node.name()),
                         "the body of the template " + inQuotes(name) + " cannot be a template"};

        const std::uint16_t contentTag = textIndex(root.node.name(), positionOf(root.node.name()));
        writeByte(1);
        writeUint16(contentTag);
        // The length is known only after the body is written, so four zero bytes hold its place.
        // An index is kept rather than a pointer, because the buffer may move as it grows.
        const std::size_t lengthAt = m_nodes->size();
        m_nodes->resize(lengthAt + 4);
        writeUint16(contentTag); // nested root prefix: the content's tag, name text 0
        writeUint16(0);
        writeElementNode(root, depth + 1, ENameRule::refused);
        // Counts what follows the length field. A body without attributes or children takes 4
        // bytes of prefix, 1 of kind and 4 of counts, so the field holds 9.
        const std::size_t length = m_nodes->size() - lengthAt - 4;
        if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw SFault{position, "the body of the template " + inQuotes(name) + " exceeds 2 GiB"};
        patchUint32(lengthAt, static_cast<std::uint32_t>(length));
    }

    // Held by pointer so that a file's buffers keep their address when the vector grows; nodes and
    // positions depend on it.
    std::vector<std::unique_ptr<SSourceFile>> m_files; // [0] the file compiled, then the included ones
    std::filesystem::path m_folder;                    // the top file's folder; includes stay below it
    std::vector<std::uint8_t>& m_output;
    // Null for a source given in memory, which is how expandInclude knows to refuse.
    const CDescriptionCompiler::FileReader* m_reader = nullptr;
    std::vector<std::uint8_t>* m_nodes = nullptr;
    std::deque<SIncludeChain> m_chains; // stable addresses for the chains children point to
    // One pool serves the whole description, template bodies included, so all text indexes share
    // one numbering.
    CTextPool m_pool;
};

void locate(std::string_view source, std::size_t offset, SDiagnostic& diagnostic)
{
    if (offset == kNoOffset || offset > source.size())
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

void describe(const CCompilation& compilation, const SFault& fault, SDiagnostic& diagnostic)
{
    // Positions are worked out on the source, since parsing has altered the buffer.
    const SSourceFile& file = *compilation.files().at(fault.place.source);
    diagnostic.message = fault.message;
    // For the top file the name stays unset, and formatDiagnostic falls back on the name its
    // caller gives.
    if (fault.place.source != 0)
        diagnostic.file = file.path;
    locate(file.source, fault.place.offset, diagnostic);
}

} // namespace

// Returns true with the output filled, or false with the output empty and the first fault
// described.
bool CDescriptionCompiler::compile(std::string_view source, std::vector<std::uint8_t>& output, SDiagnostic& diagnostic)
{
    output.clear();
    diagnostic = SDiagnostic();
    // Made outside the try block because the handler still needs its files to locate the fault.
    CCompilation compilation(source, output);
    try {
        compilation.run();
        return true;
    } catch (const SFault& fault) {
        output.clear();
        describe(compilation, fault, diagnostic);
        return false;
    }
}

// Works as compile does, and on success also lists the files read: the top file first, then each
// included file once, in the order of first loading. After a failure the list stays empty.
bool CDescriptionCompiler::compileFile(const std::string& path, const FileReader& reader,
                                       std::vector<std::uint8_t>& output, SDiagnostic& diagnostic,
                                       std::vector<std::string>& files)
{
    output.clear();
    files.clear();
    diagnostic = SDiagnostic();
    CCompilation compilation(path, reader, output);
    std::string reason;
    if (!compilation.readTop(reason)) {
        // The fault concerns the file as a whole, so no line is set and the message prints without
        // a position.
        diagnostic.message = "cannot read the source: " + reason;
        return false;
    }
    try {
        compilation.run();
    } catch (const SFault& fault) {
        output.clear();
        describe(compilation, fault, diagnostic);
        return false;
    }
    for (const auto& file : compilation.files())
        files.push_back(file->path);
    return true;
}

std::string formatDiagnostic(const std::string& sourceName, const SDiagnostic& diagnostic)
{
    const std::string& fileName = diagnostic.file.empty() ? sourceName : diagnostic.file;
    if (diagnostic.line == 0)
        return fileName + ": error: " + diagnostic.message;
    return fileName + ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column) +
           ": error: " + diagnostic.message;
}

} // namespace qordc
