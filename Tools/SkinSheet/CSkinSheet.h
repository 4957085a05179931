// Review sheets of the rendered skin: PNG pictures drawn through the framework's own drawing
// (CLinearBitmap), so what they show is what the editor's views will show.
//   <set>.png         every range of an image set (every image of a set without ranges), at each
//                     UI scale, tinted by a palette: layer slot 0 "Button", 1 "Indicator",
//                     2 "Custom1", 3 "PalIconMilitaryText"; 4-byte layers in their own colours
//   font-<name>.png   a font's repertoire at each UI scale, with its line metrics
//   palette-<scheme>.png
//                     every colour of a palette as its ramp from shade 0 to 255, its name beside it
//   brushes.png       each brush stroked along a curve at each UI scale
#pragma once

#include <string>
#include <vector>

namespace qor::sheet {

// Draws every sheet of the skin in skinFolder (its Imagesets, Fonts, Palettes and Brushes folders)
// into outputFolder, tinted by the palette of scheme. Returns the written files; a data set that
// does not load is reported on standard error and its sheet left out (the return is then false).
bool drawSkinSheets(const std::string& skinFolder, const std::string& outputFolder, const std::string& scheme,
                    std::vector<std::string>& written);

} // namespace qor::sheet
