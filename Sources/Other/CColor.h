// CColor: a named colour of the skin. A tint that maps a shade (0..255) to red, green and blue
// through three 256-entry ramps, with an opacity factor that drawing multiplies into its own.
//
// Ramp table: 768 bytes, red ramp (bytes 0-255), green (256-511), blue (512-767); entry s of a ramp
// is that channel's value at shade s. The table in use is the own table when set, else the borrowed
// one, which lies in the bytes of an embedded resource (living as long as the module).
//
// Stream layout of a colour: the opacity (double), then the 768-byte table.
//
// Copies take the opacity, share a borrowed table and duplicate an own table. Destroying a colour
// frees its own table only. Threading: none of its own.
#pragma once

#include "CDrawSources.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CColor {
public:
    static constexpr int32_t kTableBytes = 768;

    CColor() = default;
    CColor(const CColor& other);
    CColor& operator=(const CColor& other);
    ~CColor();

    // Reads the opacity and the table: borrowed in place from a memory-backed stream (after the 768
    // bytes were found there), else copied into an own table.
    CErrorTrace* read(CInputStream& stream);
    // Writes the opacity and the table in use (768 zero bytes without one).
    CErrorTrace* write(COutputStream& stream) const;

    // The table in use; null before a table was read or made.
    const uint8_t* table() const { return ownTable != nullptr ? ownTable : borrowedTable; }
    // Makes an own table (all ramps zero) when there is none, forgets a borrowed one; returns it.
    uint8_t* makeOwnTable();
    // The colour as the bitmap drawing takes it.
    CColorRef toRef() const { return CColorRef{opacity, table()}; }
    // A colour that may be missing: without one the drawing draws nothing.
    static CColorRef refOf(const CColor* color) { return color != nullptr ? color->toRef() : CColorRef{1.0, nullptr}; }

    double opacity = 1.0;
    const uint8_t* borrowedTable = nullptr;
    uint8_t* ownTable = nullptr;
};

} // namespace qor
