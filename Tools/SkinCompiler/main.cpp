// skinc: renders the product's skin from its readable sources (CSkinCompiler.h).
//
//   skinc <Gfx folder> <output folder> <font face folder> [<cache folder>]
//
// Exit status 0 on success; 1 when a source is refused or a file cannot be read or written, with one
// "<file>:<line>: <reason>" line on stderr; 2 on a usage error.
#include "CSkinCompiler.h"
#include "CSkinText.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: skinc <Gfx folder> <output folder> <font face folder> [<cache folder>]\n";
        return 2;
    }
    skinc::CSkinOptions options;
    options.gfxFolder = argv[1];
    options.outputFolder = argv[2];
    options.faceFolder = argv[3];
    if (argc == 5)
        options.cacheFolder = argv[4];
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    options.toolPath = error ? std::string(argv[0]) : self.string();
    try {
        skinc::compileSkin(options);
    } catch (const std::exception& refusal) {
        std::cerr << refusal.what() << '\n';
        return 1;
    }
    return 0;
}
