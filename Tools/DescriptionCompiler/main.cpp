// qordc: compiles one object description from its XML source into the compiled form.
//
//   qordc <source.xml> <output.bin> [<output.d>]
//
// Exit status 0 on success; 1 when the source is refused or a file cannot be read or written, with
// one "<file>:<line>:<column>: error: <reason>" line on stderr; 2 on a usage error. The output is
// written under a temporary name and renamed into place, so a failed run leaves no output file
// (an older one is removed) and a build never picks up a half-written description. With a third
// argument a dependency file in the make syntax Ninja reads is written beside it the same way:
// the output, then the source and every file it includes, so a build reruns when any changes.
#include "CDescriptionCompiler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The reason of the last failed file operation, as far as the library tells it.
std::string systemReason()
{
    return errno != 0 ? std::strerror(errno) : "input/output error";
}

bool readFile(const std::string& path, std::string& bytes)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// A path as a make rule names it: blanks, '#' and '\\' before them escaped, '$' doubled.
std::string escapedForMake(const std::string& path)
{
    std::string escaped;
    for (const char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            escaped += '\\';
        if (c == '$')
            escaped += '$';
        escaped += c;
    }
    return escaped;
}

std::vector<std::uint8_t> depfileText(const std::string& output, const std::vector<std::string>& files)
{
    std::string text = escapedForMake(output) + ":";
    for (const std::string& file : files)
        text += " \\\n  " + escapedForMake(file);
    text += "\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Writes under a temporary name and renames into place; an empty text on success.
std::string writeInPlace(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ignored;
    const std::string temporaryPath = path + ".tmp";
    if (!writeFile(temporaryPath, bytes)) {
        const std::string reason = systemReason();
        std::filesystem::remove(temporaryPath, ignored);
        return reason;
    }
    std::error_code renamed;
    std::filesystem::rename(temporaryPath, path, renamed);
    if (!renamed)
        return {};
    std::filesystem::remove(temporaryPath, ignored);
    return renamed.message();
}

int fail(const std::string& file, const std::string& message)
{
    std::cerr << file << ": error: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc != 3 && argc != 4) || argv[1][0] == '\0' || argv[2][0] == '\0' || (argc == 4 && argv[3][0] == '\0')) {
        std::cerr << "usage: qordc <source.xml> <output.bin> [<output.d>]\n"
                     "Compiles an object description from its XML source; the third argument names a\n"
                     "dependency file listing the source and the files it includes.\n";
        return 2;
    }
    const std::string sourcePath = argv[1];
    const std::string outputPath = argv[2];
    const std::string depfilePath = argc == 4 ? argv[3] : "";
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    if (!depfilePath.empty())
        std::filesystem::remove(depfilePath, ignored);

    const qordc::CDescriptionCompiler::FileReader reader = [](const std::string& path, std::string& bytes,
                                                              std::string& reason) {
        if (readFile(path, bytes))
            return true;
        reason = systemReason();
        return false;
    };
    std::vector<std::uint8_t> compiled;
    std::vector<std::string> files;
    qordc::SDiagnostic diagnostic;
    if (!qordc::CDescriptionCompiler::compileFile(sourcePath, reader, compiled, diagnostic, files)) {
        std::cerr << qordc::formatDiagnostic(sourcePath, diagnostic) << '\n';
        return 1;
    }

    if (const std::string reason = writeInPlace(outputPath, compiled); !reason.empty())
        return fail(outputPath, "cannot write the output: " + reason);
    if (depfilePath.empty())
        return 0;
    if (const std::string reason = writeInPlace(depfilePath, depfileText(outputPath, files)); !reason.empty()) {
        std::filesystem::remove(outputPath, ignored);
        return fail(depfilePath, "cannot write the dependency file: " + reason);
    }
    return 0;
}
