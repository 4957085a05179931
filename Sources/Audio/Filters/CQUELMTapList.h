// The taps a convolution is built from, as the caller holds them: a total count and a singly
// linked list of pieces in tap order, each a kernel-context buffer of consecutive taps (doubles)
// with their count. The caller owns the pieces and their buffers; a convolver reads them only
// while it is built (CQUELMConvolver::build).
#pragma once

#include <cstdint>

namespace qor {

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
