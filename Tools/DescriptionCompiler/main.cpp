// qordc: compiles one object description from its XML source into the compiled form.
//
//   qordc <source.xml> <output.bin>
//
// Exit status 0 on success; 1 when the source is refused or a file cannot be read or written, with
// one "<file>:<line>:<column>: error: <reason>" line on stderr; 2 on a usage error. The output is
// written under a temporary name and renamed into place, so a failed run leaves no output file
// (an older one is removed) and a build never picks up a half-written description.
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

int fail(const std::string& file, const std::string& message)
{
    std::cerr << file << ": error: " << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::cerr << "usage: qordc <source.xml> <output.bin>\n"
                     "Compiles an object description from its XML source.\n";
        return 2;
    }
    const std::string sourcePath = argv[1];
    const std::string outputPath = argv[2];
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);

    std::string source;
    if (!readFile(sourcePath, source))
        return fail(sourcePath, "cannot read the source: " + systemReason());

    std::vector<std::uint8_t> compiled;
    qordc::SDiagnostic diagnostic;
    if (!qordc::CDescriptionCompiler::compile(source, compiled, diagnostic)) {
        std::cerr << qordc::formatDiagnostic(sourcePath, diagnostic) << '\n';
        return 1;
    }

    const std::string temporaryPath = outputPath + ".tmp";
    if (!writeFile(temporaryPath, compiled)) {
        const std::string reason = systemReason();
        std::filesystem::remove(temporaryPath, ignored);
        return fail(outputPath, "cannot write the output: " + reason);
    }
    std::error_code renamed;
    std::filesystem::rename(temporaryPath, outputPath, renamed);
    if (renamed) {
        std::filesystem::remove(temporaryPath, ignored);
        return fail(outputPath, "cannot write the output: " + renamed.message());
    }
    return 0;
}
