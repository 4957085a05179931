// The whole skin from the readable sources of the Gfx folder into an output folder:
//   Imagesets/<set>.is    for each Imagesets/<set>.txt (CImageSetCompiler.h)
//   Fonts/<name>.fnt      for each font of Fonts/fonts.txt (CFontCompiler.h)
//   Palettes/<scheme>.pal for each Palettes/<scheme>.txt but names.txt (CPaletteCompiler.h)
//   Brushes/brushes.bs    from Brushes/brushes.txt (CBrushCompiler.h)
// The output depends only on the sources, the font faces and the tool, and is the same run to run.
//
// With a cache folder the outputs are kept there under a digest of everything they depend on (the
// sources, the faces and the tool's own file); a later run with the same digest copies them instead
// of rendering again, so two build trees on one machine render the skin once.
#pragma once

#include <string>
#include <vector>

namespace skinc {

struct CSkinOptions {
    std::string gfxFolder;
    std::string outputFolder;
    std::string faceFolder;
    std::string cacheFolder; // empty: no cache
    std::string toolPath;    // the tool's own file, part of the digest
};

// Writes every output; returns the output paths relative to the output folder. Refusals are
// CSkinError.
std::vector<std::string> compileSkin(const CSkinOptions& options);

} // namespace skinc
