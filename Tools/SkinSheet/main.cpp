// skin-sheet: draws review sheets of the rendered skin (CSkinSheet.h).
//
//   SkinSheet <skin folder> <output folder> [<scheme>]
//
// The skin folder is a build tree's Gfx folder (the skin compiler's output); the scheme (default
// "Military") tints the pictures. Exit status 0 when every sheet was drawn, 1 otherwise, 2 on a
// usage error.
#include "CSkinSheet.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: SkinSheet <skin folder> <output folder> [<scheme>]\n";
        return 2;
    }
    std::vector<std::string> written;
    const bool ok = qor::sheet::drawSkinSheets(argv[1], argv[2], argc == 4 ? argv[3] : "Military", written);
    for (const std::string& file : written)
        std::cout << file << '\n';
    return ok ? 0 : 1;
}
