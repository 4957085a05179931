// The brush set from its readable source (Gfx/Brushes/brushes.txt):
//   subpixel-bits <b>        phases per axis: 2^b
//   supersample <n>          n x n samples per pixel decide a pixel's coverage
//   scales <scale>...        one variant per UI scale
//   brush <diameter>         one brush (diameter in pixels at UI scale 1), in file order
// A variant at scale s has side ceil(diameter x s) + 2 and centre offset 0.5 + diameter x s / 2;
// its image of phase (x, y) holds the disc of that diameter centred at the offset plus x / 2^b and
// y / 2^b, each pixel's coverage being 255 x the share of its samples inside the disc, rounded.
#pragma once

#include <string>
#include <vector>

namespace skinc {

// The bytes of the ".bs" data set. Refusals are CSkinError.
std::vector<unsigned char> compileBrushes(const std::string& path);

} // namespace skinc
