// The taps a convolution is built from, as the caller holds them: a total count and a singly
// linked list of pieces in tap order, each a kernel-context buffer of consecutive taps (doubles)
// with their count. The caller owns the pieces and their buffers; a convolver reads them only
// while it is built (CQUELMConvolver::build).
//
// A handle reaches at most CQUELMContext::kMaxHandleFrames + 1 = 65536 doubles into its buffer, so
// longer filters (at 192 kHz, Hilbert lengths above 341 ms) come in several pieces of at most
// kMaxPieceTaps taps, each in its own buffer (CQUELMTapBuffers makes them). Taps a convolver
// cannot reach count as zeros (a broken contract).
#pragma once

#include <cstdint>

namespace qor {

// The longest piece whose every run of taps a convolution can reach (CQUELMContext handles).
inline constexpr int32_t kMaxPieceTaps = 65536;

struct CQUELMTapPiece {
    const CQUELMTapPiece* next; // null after the last piece
    int32_t buffer;             // context buffer handle of the taps
    int32_t count;              // taps in this piece
};

struct CQUELMTapList {
    int32_t total;               // taps in all pieces; what the partition is chosen for
    const CQUELMTapPiece* first; // null when there are none
};

} // namespace qor
