// Image sets from their readable sources: Gfx/Imagesets/<set>.svg holds the drawing, each layer of
// image N an element with the id "img-N.layer-i" (the bottom layer first), and <set>.txt the
// manifest of numbers, ranges and layer slots:
//
//   bytes <1|2|4>            bytes per pixel of every layer (2, shade and alpha, when not given;
//                            4 stores the colours untinted)
//   scales <scale>...        the variants (0.8 1.0 1.25 when not given)
//   range <name> <first> <last>
//                            a named range ("" is the default range)
//   image <n> <x> <y> <w> <h> [slots <slot>...] [bleed <b>]
//                            image n: its cell in the drawing (user units), the slots of its
//                            layers (one layer of slot 0 when not given) and how far its ink may
//                            reach beyond the cell (0: the ink is cut at the cell)
//   frame <first> <x> <y> <w> <h> <left> <top> <right> <bottom> [fill] [bleed <b>]
//                            the eight images first .. first + 7 of a framed panel drawn in that
//                            rectangle, cut by the border widths in the frame view's order: 0 the
//                            bottom edge, 1 the left edge, 2 the right edge, 3 the top edge, then
//                            the corners 4 bottom left, 5 bottom right, 6 top left, 7 top right
//                            (edges are drawn tiled, so their drawing repeats along them). With
//                            fill the panel's centre is filled with the shade of image first + 5,
//                            whose first row must open with two opaque pixels of that shade.
//   film <first> <last> <x> <y> <w> <h> slots <slot>... angle <from> <to> arc <from> <to>
//                           [bleed <b>]
//                            frames first .. last drawn from the layers of image first: in the
//                            SVG text "{angle}" and "{arc}" stand for values that run evenly from
//                            their first to their last value over the frames
//
// Each layer is rendered alone at every scale (the cell's edges rounded half away from zero in
// pixels), cut to its ink (alpha 4 and above) and encoded with the framework's run-length encoder.
#pragma once

#include <string>
#include <vector>

namespace skinc {

// The bytes of the ".is" data set of one set of the folder. Refusals are CSkinError.
std::vector<unsigned char> compileImageSet(const std::string& folder, const std::string& set);

} // namespace skinc
