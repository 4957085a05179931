// Compiles the readable XML form of an object description into the compiled form that the object
// model reads from the module's resources.
//
// Source form:
//   - The document element stands for the object that the description is loaded into. Its element
//     name is not written (the root prefix holds text 0 twice); its attributes are the root node's.
//   - Every other element is one child object: its element name is the child's tag, written as it
//     stands ("audio:param" included); its "name" attribute is the child's name (absent: the empty
//     text) and is not written among the attributes; every other attribute is written in source
//     order with its value as text.
//   - An element named "template" is written as a content node. It carries only its "name" and
//     holds exactly one element, the template's body: the body's element name is the content tag,
//     its attributes and children become those of every object made from the template. The body
//     has no "name" of its own (a created object takes the name its creator gives).
//   - An element named "include" stands for the children of another file: <include file="path"/>,
//     the path relative to the including file's folder, written with '/', never absolute and never
//     leading out of the folder of the file compiled. The included file holds one document element
//     <fragment> without attributes, whose children take the include's place (includes inside it
//     are expanded in turn; a file that includes itself, directly or not, is refused). The compiled
//     bytes are those of the same description written as one file.
//   - Comments, processing instructions, the XML declaration and whitespace between elements are
//     ignored; any other text content is an error, as are texts the object model cannot hold.
//
// Compiled form (all integers little-endian, no padding): int32 text count N, int32 area size A,
// N int32 offsets counted from byte 8, the texts (UTF-8, zero-terminated, standing sorted ascending
// by their bytes, each once), then the root prefix (uint16 tag 0, uint16 name 0) and the root node.
// Texts are numbered in the order in which the node bytes first refer to them, text 0 being the
// empty text. Element node: byte 0, uint16 attribute count, {uint16 name, uint16 value}..., uint16
// child count, {uint16 tag, uint16 name, node}.... Content node: byte 1, uint16 content tag,
// uint32 length L, then L bytes: a nested root prefix (uint16 content tag, uint16 0) and the
// body's node. The output depends on nothing but the source bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qordc {

// Where and why a source was refused. Lines and columns count from 1 (columns in bytes);
// line 0 means the fault has no position in the source.
struct SDiagnostic {
    std::string file; // the included file at fault; empty for the source compiled itself
    int line = 0;
    int column = 0;
    std::string message;
};

class CDescriptionCompiler {
public:
    // Objects nested deeper than this (the document element being level 1, a template's body one
    // level below its template) are refused, so that no reader of the result needs a deeper stack.
    static constexpr int kMaxDepth = 64;

    // Compiles the bytes of one source file (UTF-8, an optional byte-order mark). On success returns
    // true and replaces `output` with the compiled description; on failure returns false, clears
    // `output` and describes the first fault in `diagnostic`.
    // A source given in memory has no folder, so it may hold no include.
    static bool compile(std::string_view source, std::vector<std::uint8_t>& output, SDiagnostic& diagnostic);

    // Reads the bytes of one file into `bytes`; on failure returns false with the reason.
    using FileReader = std::function<bool(const std::string& path, std::string& bytes, std::string& reason)>;

    // Compiles the file at `path`, reading it and every file it includes through `reader` (an
    // included path is the top file's folder joined with the path below it, '/' separated). On
    // success `files` lists every file read, the top file first, each once, in the order of first
    // reading. On failure as `compile`; `diagnostic.file` names an included file at fault.
    static bool compileFile(const std::string& path, const FileReader& reader, std::vector<std::uint8_t>& output,
                            SDiagnostic& diagnostic, std::vector<std::string>& files);
};

// "<file>:<line>:<column>: error: <message>", or "<file>: error: <message>" without a position;
// <file> is the diagnostic's own file when it names one, else `sourceName`.
std::string formatDiagnostic(const std::string& sourceName, const SDiagnostic& diagnostic);

} // namespace qordc
