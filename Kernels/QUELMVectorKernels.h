// Element-wise kernels over vectors of doubles, and the raised-cosine crossfade.
//
// Every buffer is a vector of at least `frames` doubles (except the few single values named
// below). Only buffer 0 is written, and the crossfade's state (its buffer 1). With frames 0 or
// below nothing is written. A written buffer may be the same vector as a read one; when it
// overlaps a read buffer in any other way the elements are computed one at a time in ascending
// order, each stored before the next is read. Each product and sum is rounded by itself, in the
// order the parentheses give, so every processor level gives the same bits.
//
//   QUELM_copy     b0[i] = b1[i]
//   QUELM_fill0    b0[i] = +0.0
//   QUELM_fillc    b0[i] = c                     (bit pattern of c, NaN and -0.0 included)
//   QUELM_filld    b0[i] = b1[0]                 (bit pattern of b1[0])
//   QUELM_addcid   b0[i] = b0[i] + b1[0]
//   QUELM_add2     b0[i] = b1[i] + b2[i]
//   QUELM_add2i    b0[i] = b1[i] + b0[i]
//   QUELM_add3     b0[i] = (b1[i] + b2[i]) + b3[i]
//   QUELM_add4     b0[i] = ((b1[i] + b2[i]) + b3[i]) + b4[i]
//   QUELM_add2mul  b0[i] = (b1[i] + b2[i]) * c
//   QUELM_add3mul  b0[i] = ((b1[i] + b2[i]) + b3[i]) * c
//   QUELM_mulc     b0[i] = b1[i] * c
//   QUELM_mulci    b0[i] = b0[i] * c
//   QUELM_mul2     b0[i] = b1[i] * b2[i]
//   QUELM_mul2addi b0[i] = b1[i] * b2[i] + b0[i]
//   QUELM_mix      b0[i] = (b1[i] - b2[i]) * c + b2[i]     (c = 1 gives b1, c = 0 gives b2)
//   QUELM_mix2     b0[i] = b1[i] * b3[0] + b2[i] * b3[1]
//   QUELM_xfadei   sets up the crossfade state b0 for a fade of n frames from phase c
//   QUELM_xfade    b0[i] = (0.5 - t) * b2[i] + (0.5 + t) * b3[i]; b1 is the crossfade state
// Single values (b1[0] of addcid and filld, b3[0..1] of mix2) are read once, before any write.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

namespace qor {

// Position of a running crossfade. The weight term follows t_j = 0.5 * sin(phi + j * pi / L)
// with phi = (2 * phase + 0.5) * pi, by the recursion t_next = k * t - tPrev, k = 2 * cos(pi / L).
// Phase 0 moves the output from b3 to b2 over L frames, phase 0.5 from b2 to b3. The recursion
// does not stop after L frames: callers switch to plain copies when the fade is over.
struct CQUELMXfadeState {
    double t;
    double tPrev;
    double k;
};

extern const CQUELMKernelDesc QUELM_copy;
extern const CQUELMKernelDesc QUELM_fill0;
extern const CQUELMKernelDesc QUELM_fillc;
extern const CQUELMKernelDesc QUELM_filld;
extern const CQUELMKernelDesc QUELM_addcid;
extern const CQUELMKernelDesc QUELM_add2;
extern const CQUELMKernelDesc QUELM_add2i;
extern const CQUELMKernelDesc QUELM_add3;
extern const CQUELMKernelDesc QUELM_add4;
extern const CQUELMKernelDesc QUELM_add2mul;
extern const CQUELMKernelDesc QUELM_add3mul;
extern const CQUELMKernelDesc QUELM_mulc;
extern const CQUELMKernelDesc QUELM_mulci;
extern const CQUELMKernelDesc QUELM_mul2;
extern const CQUELMKernelDesc QUELM_mul2addi;
extern const CQUELMKernelDesc QUELM_mix;
extern const CQUELMKernelDesc QUELM_mix2;
extern const CQUELMKernelDesc QUELM_xfadei;
extern const CQUELMKernelDesc QUELM_xfade;

} // namespace qor
