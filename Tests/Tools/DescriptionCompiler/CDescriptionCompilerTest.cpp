// The description compiler on sources given in memory: what it refuses and where it says the fault
// lies, the limits of the format, and what spellings of one description give the same bytes.
#include "CDescriptionCompiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using qordc::CDescriptionCompiler;
using qordc::SDiagnostic;

// Runs the compiler over tables of small sources and checks either the diagnostic of a refusal or
// the exact bytes of the output. Two readers take the output apart: a text count, the distance to
// the nodes, a table of offsets and zero-terminated texts, which the nodes name by index.
// Generators build sources that sit exactly on a limit or one step past it. The include tests feed
// compileFile from a map in memory, so that paths, the order of reading and the number of reads
// can be checked without a disk. The tests share only constant tables and helpers, so they may run
// in any order.
std::uint32_t readUint32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // Low byte first. The bounds-checked at() throws on an output that is too short. The top byte
    // is widened to unsigned before the shift, since a value from 0x80 up would otherwise reach
    // the sign bit of an int.
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// Looks up a text by its index in the pool. The index must be below the count stored at byte 0, as
// it is not checked here.
std::string textAt(const std::vector<std::uint8_t>& bytes, std::uint32_t index)
{
    // Offsets count from byte 8, where the offset table itself begins. The entry of text 2, for
    // example, is read at 8 + 4 * 2 = 16, and 8 is added to the value found there.
    const std::size_t begin = 8 + readUint32(bytes, 8 + 4 * index);
    std::string text;
    // Ends at the zero byte that closes each text. If it were missing, at() would throw at the end
    // of the output.
    for (std::size_t at = begin; bytes.at(at) != 0; ++at)
        text.push_back(static_cast<char>(bytes[at]));
    return text;
}

// One source the compiler must refuse, with the position and the part of the message expected of
// it.
struct SRefusal {
    const char* label;
    // A std::string and not a plain pointer, because one source holds a zero byte in its middle
    // and needs its length given.
    std::string source;
    int line;           // 0: no position expected
    int column;         // 0: not checked
    const char* reason; // a part of the message
};

// Builds the given number of <o> elements, each inside the one before, all on one line. As every
// opening tag takes three characters, offset 3 * levels is the spot inside the innermost element,
// which FormatLimits uses to insert a template there.
std::string nested(int levels)
{
    std::string source;
    for (int i = 0; i < levels; ++i)
        source += "<o>";
    // The closing tags need no order of their own, since all elements carry the same name.
    for (int i = 0; i < levels; ++i)
        source += "</o>";
    return source;
}

// Lines and columns count from 1. A fault of an element is placed at its name, after the '<', one
// of an attribute at the attribute's name, and one inside a value at the offending character or
// the '&' of the reference. In <r a="x<y"/> the raw '<' is the eighth character, hence column 8.
// An attribute value with a character above U+FFFF written out is the exception: it is placed at
// the attribute's name, column 4 in <a label=...>. In the nesting case 64 opening tags take 192
// columns, so the 65th '<' is at 193 and its name at 194.
const std::vector<SRefusal> kRefusals = {
    {"end tag of another name", "<r>\n  <a>\n  </b>\n</r>", 3, 5, "malformed XML: Start-end tags mismatch"},
    {"unclosed element", "<r>\n<a>\n", 2, 0, "malformed XML"},
    {"attribute without quotes", "<r a=1/>", 1, 0, "malformed XML"},
    {"no document element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", 0, 0, "no document element"},
    {"empty source", "", 0, 0, "no document element"},
    {"second document element", "<r/>\n<s/>", 2, 2, "a second document element 's'"},
    {"text in an element", "<r>\n  <a/>\n  some text\n</r>", 3, 3, "text content has no place"},
    {"text after the document element", "<r/>\ntrailing", 2, 1, "text content has no place"},
    {"CDATA section", "<r><![CDATA[x]]></r>", 1, 0, "text content has no place"},
    {"attribute given twice", "<r>\n<a v=\"1\" w=\"2\" v=\"3\"/></r>", 2, 16, "the attribute 'v' is given twice"},
    {"raw < in a value", "<r a=\"x<y\"/>", 1, 8, "must be written &lt;"},
    {"stray ampersand", "<r a=\"x & y\"/>", 1, 9, "stray '&'"},
    {"undeclared entity", "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r a=\"&e;\"/>", 2, 7, "undeclared entity"},
    {"reference to U+0000", "<r a=\"ab&#0;cd\"/>", 1, 9, "U+0000"},
    {"hexadecimal reference to U+0000", "<r a=\"&#x00;\"/>", 1, 7, "U+0000"},
    {"reference above U+FFFF", "<r a=\"&#x1F600;\"/>", 1, 7, "U+1F600"},
    {"reference to a surrogate", "<r a=\"&#xD800;\"/>", 1, 7, "U+D800"},
    {"reference beyond Unicode", "<r a=\"&#99999999999;\"/>", 1, 7, "beyond U+10FFFF"},
    {"malformed reference", "<r a=\"&#12a;\"/>", 1, 7, "malformed character reference"},
    {"character above U+FFFF written out", "<r>\n<a label=\"\xF0\x9F\x98\x80\"/></r>", 2, 4, "U+1F600"},
    {"tag above U+FFFF", "<r>\n<a\xF0\x9F\x98\x80/></r>", 2, 2, "U+1F600"},
    {"invalid UTF-8, even in a comment", "<r>\n<!-- \xFF -->\n</r>", 2, 6, "not valid UTF-8"},
    {"overlong UTF-8", "<r a=\"\xC0\xAF\"/>", 1, 7, "not valid UTF-8"},
    {"zero byte", std::string("<r a=\"x\0y\"/>", 12), 1, 8, "zero byte"},
    {"name on the document element", "<core:object name=\"root\"/>", 1, 14, "cannot carry a \"name\""},
    {"template as the document element", "<template name=\"t\"><o/></template>", 1, 2, "cannot be a template"},
    {"template without a name", "<r>\n<template><o/></template></r>", 2, 2, "a template needs a \"name\""},
    {"template with a further attribute", "<r><template name=\"t\" x=\"1\"><o/></template></r>", 1, 23,
     "carries only its \"name\""},
    {"template without a body", "<r><template name=\"t\"/></r>", 1, 5, "has no body"},
    {"template with two bodies", "<r><template name=\"t\"><o/>\n<p/></template></r>", 2, 2, "more than one element"},
    {"template body with a name", "<r><template name=\"t\"><o name=\"n\"/></template></r>", 1, 26,
     "cannot carry a \"name\""},
    {"template body that is a template", "<r><template name=\"t\"><template name=\"u\"><o/></template></template></r>",
     1, 24, "cannot be a template"},
    {"text in a template", "<r><template name=\"t\">x<o/></template></r>", 1, 23, "text content has no place"},
    {"nesting one level too deep", nested(CDescriptionCompiler::kMaxDepth + 1), 1,
     3 * CDescriptionCompiler::kMaxDepth + 2, "nest deeper than 64"},
};

// Goes through the whole table with non-fatal checks, so one wrong case does not hide those after
// it.
TEST(DescriptionCompiler, RefusesWithPositionAndReason)
{
    for (const SRefusal& refusal : kRefusals) {
        SCOPED_TRACE(refusal.label);
        // Starts with bytes in it, so that the check for emptiness proves that a refusal clears
        // the caller's vector and not merely that nothing was added.
        std::vector<std::uint8_t> output = {1, 2, 3};
        SDiagnostic diagnostic;
        EXPECT_FALSE(CDescriptionCompiler::compile(refusal.source, output, diagnostic));
        EXPECT_TRUE(output.empty());
        // Only a part of the message is looked for, which leaves its remaining wording free to
        // change.
        EXPECT_NE(diagnostic.message.find(refusal.reason), std::string::npos) << diagnostic.message;
        // The line is compared even when 0 is expected: a source without a document element must
        // report no position at all.
        EXPECT_EQ(diagnostic.line, refusal.line) << diagnostic.message;
        if (refusal.column != 0) {
            EXPECT_EQ(diagnostic.column, refusal.column) << diagnostic.message;
        }
    }
}

// Checks the shape "path:line:column: error: message", which the command's messages on stderr
// share.
TEST(DescriptionCompiler, DiagnosticNamesFileLineAndColumn)
{
    SDiagnostic diagnostic;
    diagnostic.line = 12;
    diagnostic.column = 5;
    diagnostic.message = "the reason";
    EXPECT_EQ(qordc::formatDiagnostic("Dir/Source.xml", diagnostic), "Dir/Source.xml:12:5: error: the reason");
    // A line of 0 drops the column as well, though the column still holds 5 here.
    diagnostic.line = 0;
    EXPECT_EQ(qordc::formatDiagnostic("Dir/Source.xml", diagnostic), "Dir/Source.xml: error: the reason");
}

// Sources of n children <c/> under the root, or of one child with n different names.
std::string manyChildren(int n)
{
    std::string source = "<r>";
    for (int i = 0; i < n; ++i)
        source += "<c/>";
    // All children share the text "c", so the pool stays small and only the number of children can
    // reach a limit.
    return source + "</r>";
}

// Gives n children under the root, each with a different decimal number as its name, so that every
// child adds exactly one text.
std::string manyTexts(int n)
{
    // Texts: "", "c" and the n names.
    std::string source = "<r>";
    for (int i = 0; i < n; ++i)
        source += "<c name=\"" + std::to_string(i) + "\"/>";
    return source + "</r>";
}

// Tries each limit on both sides: the largest source accepted and the smallest one refused.
TEST(DescriptionCompiler, FormatLimits)
{
    struct SCase {
        const char* label;
        std::string source;
        bool accepted;
        const char* reason;
    };
    // Text indices run from 0 to 65535, which allows 65536 texts, while a child count in 16 bits
    // ends at 65535. manyTexts(65535) makes 65537 texts but only 65535 children, so its refusal
    // comes from the texts alone. For the templates, 62 nested elements plus the template and its
    // body make 64 levels, which is accepted; starting from 63 makes 65, which is refused.
    const SCase cases[] = {
        {"65536 texts, the most 16-bit indices reach", manyTexts(65534), true, ""},
        {"65537 texts", manyTexts(65535), false, "more than 65536 different texts"},
        {"65535 children", manyChildren(65535), true, ""},
        {"65536 children", manyChildren(65536), false, "more than 65535 children"},
        {"nesting at the limit", nested(CDescriptionCompiler::kMaxDepth), true, ""},
        {"a template's body counts one level",
         nested(CDescriptionCompiler::kMaxDepth - 2)
             .insert(3 * (CDescriptionCompiler::kMaxDepth - 2), "<template name=\"t\"><o/></template>"),
         true, ""},
        {"a template's body one level too deep",
         nested(CDescriptionCompiler::kMaxDepth - 1)
             .insert(3 * (CDescriptionCompiler::kMaxDepth - 1), "<template name=\"t\"><o/></template>"),
         false, "nest deeper"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::uint8_t> output;
        SDiagnostic diagnostic;
        // The diagnostic is printed with a mismatch, so an unexpected refusal shows its reason at
        // once.
        EXPECT_EQ(CDescriptionCompiler::compile(c.source, output, diagnostic), c.accepted) << diagnostic.message;
        // The reason is compared for refused sources only; it keeps a case from passing through a
        // refusal for some other fault.
        if (!c.accepted) {
            EXPECT_NE(diagnostic.message.find(c.reason), std::string::npos) << diagnostic.message;
        }
    }
}

// Looks into the output of the largest accepted pool, where an index cut short or shifted by one
// would show in the last text.
TEST(DescriptionCompiler, LargestPoolUsesEveryIndex)
{
    std::vector<std::uint8_t> output;
    SDiagnostic diagnostic;
    // Fatal, because the reads below need a complete output and a refused source leaves it empty.
    ASSERT_TRUE(CDescriptionCompiler::compile(manyTexts(65534), output, diagnostic)) << diagnostic.message;
    // The count is one more than 16 bits can hold, so it has to be read as the 32-bit number it
    // is.
    ASSERT_EQ(readUint32(output, 0), 65536u);
    EXPECT_EQ(textAt(output, 1), "c");
    // Name i is text i + 2, after "" and "c", so the last name, 65533, is text 65535.
    EXPECT_EQ(textAt(output, 65535), "65533");
    // The last child entry names text 65535 (FF FF) and ends the description with an empty node.
    const std::vector<std::uint8_t> tail(output.end() - 9, output.end());
    // The entry begins with 01 00, the index of "c" with its low byte first, followed by the index
    // of the name.
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

// Every spelling of the one description <r><c name="n" v="..."/></r> gives the same bytes.
TEST(DescriptionCompiler, SpellingsOfOneDescriptionGiveTheSameBytes)
{
    // The reference for all comparisons, without any white space between the elements.
    const std::string plain = "<r><c name=\"n\" v=\"a&lt;b\"/></r>";
    // Between them the spellings add a byte order mark, an XML declaration, a document type, a
    // comment, a processing instruction, line ends of both kinds, apostrophes as quotes, blanks
    // around '=' and a separate end tag. The '<' in the value is also written as &#60; and &#x3c;,
    // both of which are the code 60.
    const std::string spellings[] = {
        "\xEF\xBB\xBF<r><c name=\"n\" v=\"a&lt;b\"/></r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<r>\n  <c name='n' v='a&#60;b'></c>\n</r>\n",
        "<!DOCTYPE r>\r\n<r>\r\n\t<?pi data?>\r\n\t<c  name = \"n\"  v = \"a&#x3c;b\" />\r\n</r>\r\n",
    };
    std::vector<std::uint8_t> expected;
    SDiagnostic diagnostic;
    ASSERT_TRUE(CDescriptionCompiler::compile(plain, expected, diagnostic)) << diagnostic.message;
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        std::vector<std::uint8_t> output;
        // Fatal, since comparing the bytes of a refused spelling would only add a second failure
        // with no news in it.
        ASSERT_TRUE(CDescriptionCompiler::compile(spelling, output, diagnostic)) << diagnostic.message;
        EXPECT_EQ(output, expected);
    }
}

// Compiles one attribute value at a time and reads it back from the pool, to show which characters
// the compiler resolves and which it leaves alone.
TEST(DescriptionCompiler, AttributeTextsAsTheObjectModelGetsThem)
{
    struct SCase {
        const char* written;
        std::string text;
    };
    // A line break written as &#10; stays a line break, unlike a literal one. References come out
    // as UTF-8, for example &#169; as the bytes C2 A9. Text in braces and words such as FALSE pass
    // through unchanged, since the compiler gives them no meaning of its own.
    const SCase cases[] = {
        {"a&amp;b &quot;q&quot; &apos;s&apos; &gt;", "a&b \"q\" 's' >"},
        {"line&#10;break", "line\nbreak"},
        {"tab\tand\nnewline", "tab and newline"}, // XML turns literal white space into blanks
        {"&#xFFFD; &#169; \xE2\x82\xAC", "\xEF\xBF\xBD \xC2\xA9 \xE2\x82\xAC"},
        {"{/shared::project app-name} Settings", "{/shared::project app-name} Settings"},
        {"FALSE", "FALSE"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.written);
        std::vector<std::uint8_t> output;
        SDiagnostic diagnostic;
        ASSERT_TRUE(CDescriptionCompiler::compile(std::string("<r v=\"") + c.written + "\"/>", output, diagnostic))
            << diagnostic.message;
        // Texts: "" then "v" then the value.
        ASSERT_EQ(readUint32(output, 0), 3u);
        // The value is text 2 because the pool is numbered in order of first use, and the name of
        // the document element is not stored in it.
        EXPECT_EQ(textAt(output, 2), c.text);
    }
}

// A child's name belongs to its entry in the parent and must not be counted among the child's
// attributes; the bytes of the nodes prove both.
TEST(DescriptionCompiler, ChildNameLeavesTheAttributes)
{
    std::vector<std::uint8_t> output;
    SDiagnostic diagnostic;
    ASSERT_TRUE(CDescriptionCompiler::compile("<r><a name=\"x#2\" b=\"\"/><a/></r>", output, diagnostic));
    // The number at byte 4 is the distance from byte 8 to the nodes, so it skips the offset table
    // and the texts together.
    const std::size_t nodes = 8 + readUint32(output, 4);
    // Taken to the very end of the output, so that surplus bytes after the last node fail the
    // comparison too.
    const std::vector<std::uint8_t> tail(output.begin() + static_cast<std::ptrdiff_t>(nodes), output.end());
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, // prefix; root: no attributes, 2 children
        0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, // "a" "x#2": b=""
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         // "a" without a name: text 0
    };
    EXPECT_EQ(tail, expected);
    // Confirms the numbers used in the bytes above: "a" is text 1, its name text 2 and the
    // attribute "b" text 3. The empty value of "b" needs no new text, as text 0 is already the
    // empty one.
    EXPECT_EQ(textAt(output, 2), "x#2");
    EXPECT_EQ(textAt(output, 3), "b");
}

// Compiles one source twice within a process, so a result that depended on leftovers of the first
// call would differ.
TEST(DescriptionCompiler, SameSourceSameBytes)
{
    // Three hundred names push the indices beyond one byte, and the line end after the root must
    // not count as text.
    const std::string source = manyTexts(300) + "\n";
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    SDiagnostic diagnostic;
    ASSERT_TRUE(CDescriptionCompiler::compile(source, first, diagnostic));
    ASSERT_TRUE(CDescriptionCompiler::compile(source, second, diagnostic));
    EXPECT_EQ(first, second);
}

// Files in memory for compileFile, by the path the compiler asks for; counts the reads.
struct SFiles {
    // Keys must be spelled as the compiler asks for them, with the including file's folder in
    // front and "." and ".." resolved.
    std::map<std::string, std::string> bytes;
    // Counts every request, including those for a path that is not in the map.
    int reads = 0;

    // The returned function keeps a pointer to this object, so the object must outlive it and stay
    // where it is.
    CDescriptionCompiler::FileReader reader()
    {
        return [this](const std::string& path, std::string& out, std::string& reason) {
            ++reads;
            const auto found = bytes.find(path);
            if (found == bytes.end()) {
                // The compiler puts this reason at the end of its own message, where the "missing
                // file" case expects to find it.
                reason = "No such file or directory";
                return false;
            }
            out = found->second;
            return true;
        };
    }
};

std::string fragment(const std::string& children)
{
    return "<?xml version=\"1.0\"?>\n<!-- part -->\n<fragment>\n" + children + "\n</fragment>\n";
}

// An include stands for the fragment's children: the bytes equal those of the description written
// as one source, wherever the include sits (among siblings, as a template's body, nested).
TEST(DescriptionCompilerIncludes, SplitSourceGivesTheBytesOfTheOneFile)
{
    SFiles files;
    // Includes windows.xml twice, the second time as "./Parts/windows.xml", which has to be
    // recognized as the same file.
    files.bytes["d/Top.xml"] = "<r a=\"1\">\n  <x name=\"first\"/>\n  <include file=\"Parts/windows.xml\"/>\n"
                               "  <template name=\"t\"><include file=\"Parts/body.xml\"/></template>\n"
                               "  <include file=\"./Parts/windows.xml\"/>\n</r>\n";
    // The path of the nested include starts from the folder of this file and not from that of
    // Top.xml, so it means d/Parts/more/inner.xml.
    files.bytes["d/Parts/windows.xml"] =
        fragment("<w name=\"main\" v=\"&lt;\"><include file=\"more/inner.xml\"/></w><!-- c --><w name=\"pop\"/>");
    // The attribute "back" looks like a path but must be kept as written, since only the "file" of
    // an include is resolved.
    files.bytes["d/Parts/more/inner.xml"] = fragment("<i name=\"deep\" back=\"../../Parts\"/>");
    files.bytes["d/Parts/body.xml"] = fragment("<ui:view k=\"v\"><c/></ui:view>");
    // What windows.xml stands for once its own include is replaced; it is used twice below, once
    // for each include of it.
    const std::string windows = "<w name=\"main\" v=\"&lt;\"><i name=\"deep\" back=\"../../Parts\"/></w>"
                                "<w name=\"pop\"/>";
    const std::string single = "<r a=\"1\"><x name=\"first\"/>" + windows +
                               "<template name=\"t\"><ui:view k=\"v\"><c/></ui:view></template>" + windows + "</r>";
    std::vector<std::uint8_t> expected;
    SDiagnostic diagnostic;
    ASSERT_TRUE(CDescriptionCompiler::compile(single, expected, diagnostic)) << diagnostic.message;

    // The second run starts with an empty list and a counter of zero, and must read the files anew
    // and give the same bytes.
    for (int run = 0; run < 2; ++run) {
        std::vector<std::uint8_t> output;
        std::vector<std::string> read;
        files.reads = 0;
        ASSERT_TRUE(CDescriptionCompiler::compileFile("d/Top.xml", files.reader(), output, diagnostic, read))
            << qordc::formatDiagnostic("d/Top.xml", diagnostic);
        EXPECT_EQ(output, expected);
        // Files are listed in the order they are first read, each include being followed to its
        // end before the next: inner.xml therefore comes before body.xml, and windows.xml appears
        // once.
        EXPECT_EQ(read, (std::vector<std::string>{"d/Top.xml", "d/Parts/windows.xml", "d/Parts/more/inner.xml",
                                                  "d/Parts/body.xml"}));
        EXPECT_EQ(files.reads, 4) << "a file included twice is read once";
    }
}

// Each case is one top file with at most one further file. The diagnostic must name the file that
// holds the fault, which for a bad path is the file with the include and not the one it points to.
TEST(DescriptionCompilerIncludes, RefusedIncludesNameTheFileAndTheReason)
{
    struct SCase {
        const char* label;
        std::string top;   // the body of d/Top.xml's root element
        std::string other; // d/Parts/a.xml, when not empty
        const char* file;  // the file named in the diagnostic (empty: the top file)
        int line;          // 0: not checked
        const char* reason;
    };
    const SCase cases[] = {
        {"missing file", "<include file=\"Parts/none.xml\"/>", "", "", 1,
         "cannot read the included file 'd/Parts/none.xml': No such file or directory"},
        {"absolute path", "<include file=\"/etc/passwd\"/>", "", "", 1, "'/etc/passwd' is absolute"},
        {"escape by ..", "<include file=\"../secret.xml\"/>", "", "", 1, "leads out of the descriptions folder"},
        {"escape through a folder", "<include file=\"Parts/../../secret.xml\"/>", "", "", 1,
         "leads out of the descriptions folder"},
        {"escape from an included file", "<include file=\"Parts/a.xml\"/>", fragment("<include file=\"../../x.xml\"/>"),
         "d/Parts/a.xml", 4, "leads out of the descriptions folder"},
        {"backslashes", "<include file=\"Parts\\a.xml\"/>", "", "", 1, "must be written with '/'"},
        {"drive name", "<include file=\"C:/a.xml\"/>", "", "", 1, "must be written with '/'"},
        {"no file", "<include/>", "", "", 1, "needs a non-empty \"file\""},
        {"a folder", "<include file=\"Parts/\"/>", "", "", 1, "names no file"},
        {"another attribute", "<include file=\"Parts/a.xml\" name=\"x\"/>", fragment(""), "", 1,
         "carries only its \"file\""},
        {"elements inside", "<include file=\"Parts/a.xml\"><o/></include>", fragment(""), "", 1, "holds no elements"},
        {"the top file including itself", "<include file=\"Top.xml\"/>", "", "", 1,
         "an include cycle: Top.xml -> Top.xml"},
        {"including itself", "<include file=\"Parts/a.xml\"/>", fragment("<include file=\"a.xml\"/>"), "d/Parts/a.xml",
         4, "an include cycle: Parts/a.xml -> Parts/a.xml"},
        {"cycle through the top file", "<include file=\"Parts/a.xml\"/>",
         fragment("<o><include file=\"../Top.xml\"/></o>"), "d/Parts/a.xml", 4,
         "an include cycle: Top.xml -> Parts/a.xml -> Top.xml"},
        {"not a fragment", "<include file=\"Parts/a.xml\"/>", "<core:object/>", "d/Parts/a.xml", 1,
         "holds one <fragment> element, not 'core:object'"},
        {"fragment with attributes", "<include file=\"Parts/a.xml\"/>", "<fragment v=\"1\"/>", "d/Parts/a.xml", 1,
         "a fragment carries no attributes"},
        {"fault inside the included file", "<include file=\"Parts/a.xml\"/>", fragment("<o>\n  <p a=\"x<\"/></o>"),
         "d/Parts/a.xml", 5, "must be written &lt;"},
        {"malformed included file", "<include file=\"Parts/a.xml\"/>", "<fragment>\n<o></p>\n</fragment>",
         "d/Parts/a.xml", 2, "malformed XML"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        SFiles files;
        files.bytes["d/Top.xml"] = "<r>" + c.top + "</r>";
        // Were a leading ".." simply dropped, "../secret.xml" would find this readable fragment
        // and compile, and the escape cases would fail.
        files.bytes["d/secret.xml"] = fragment("");
        // Without a second text the file stays absent from the map, as the cases that never get to
        // read it expect.
        if (!c.other.empty())
            files.bytes["d/Parts/a.xml"] = c.other;
        std::vector<std::uint8_t> output = {1};
        std::vector<std::string> read;
        SDiagnostic diagnostic;
        EXPECT_FALSE(CDescriptionCompiler::compileFile("d/Top.xml", files.reader(), output, diagnostic, read));
        EXPECT_TRUE(output.empty());
        EXPECT_NE(diagnostic.message.find(c.reason), std::string::npos) << diagnostic.message;
        // An empty name stands for the top file, whose path the caller already knows.
        EXPECT_EQ(diagnostic.file, c.file);
        if (c.line != 0) {
            EXPECT_EQ(diagnostic.line, c.line) << diagnostic.message;
        }
    }
}

// A source in memory has no folder from which an include could be resolved, so compile refuses it
// and points to the other way in.
TEST(DescriptionCompilerIncludes, SourceInMemoryRefusesIncludes)
{
    std::vector<std::uint8_t> output;
    SDiagnostic diagnostic;
    EXPECT_FALSE(CDescriptionCompiler::compile("<r>\n<include file=\"a.xml\"/></r>", output, diagnostic));
    EXPECT_NE(diagnostic.message.find("compile the source as a file"), std::string::npos) << diagnostic.message;
    EXPECT_EQ(diagnostic.line, 2);
    // Shows that a file named in the diagnostic takes precedence over the path passed to
    // formatDiagnostic.
    SDiagnostic inFile = diagnostic;
    inFile.file = "d/Parts/a.xml";
    // Searching backwards from position 0 makes this a test of the beginning only; column 2 is the
    // name after '<'.
    EXPECT_EQ(qordc::formatDiagnostic("d/Top.xml", inFile).rfind("d/Parts/a.xml:2:2: error: ", 0), 0u);
}

} // namespace
