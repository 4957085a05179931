// Palettes from their readable sources (Gfx/Palettes):
//
//   names.txt - the colour names every scheme has, shared by all schemes:
//     suffixes <Suffix>... : <Base>...   each base name, and the base followed by "_" and each
//                                        suffix, is a colour
//     ramp <Name> <steps>                a ramp; its steps are the colours "<Name>|0" .. "|steps-1"
//     opacity <Base> <value>             the opacity of the base and of every colour derived from it
//                                        (1.0 when not given), unless a scheme gives its own
//
//   <Scheme>.txt - one colour scheme:
//     scheme <Scheme>                    the file's own name
//     rule <State> mix #rrggbb <amount>  a state part of colour names ("Hover", "Active", ...)
//                                        moves every anchor that far towards the colour
//     color <Name> <anchor>... [opacity <value>]
//     ramp <Name> <anchors> -> <anchors> [-> <anchors>...]
//                                        the steps run evenly through the stops; every stop has
//                                        the anchors at the same shades
//   An anchor is "shade:#rrggbb" (0..255); a lone "#rrggbb" stands for "0:#000000 255:#rrggbb".
//   The ramp of a colour runs linearly per channel between its anchors and holds the outermost
//   anchors' colours beyond them.
//
// A name that a scheme does not give is derived from the longest given name it extends: the
// state parts after it (split by the scheme's rules, "ActiveHoverHover" as Active, Hover, Hover)
// are applied in order. A scheme that gives a name outside the list, or from which a listed name
// cannot be derived, is refused.
#pragma once

#include <string>
#include <vector>

namespace skinc {

// The bytes of the ".pal" data set of one scheme of the folder. Refusals are CSkinError.
std::vector<unsigned char> compilePalette(const std::string& folder, const std::string& scheme);

} // namespace skinc
