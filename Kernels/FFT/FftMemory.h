#pragma once
// Bulk-memory helpers of the FFT: zero fills and block copies per processor level that switch to
// non-temporal (cache-bypassing) stores for blocks larger than the cache (FftCacheSize.h).
//
// All helpers are reentrant and take no lock. Fills and copies other than the checked entries
// check nothing: the count must be at least 1 and source and destination must not overlap. Every
// fill and copy writes exactly the bytes asked for.

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

// Checked entries of the SSE2 level (levels 0 and 1). dspZeroVec writes +0.0 into n doubles;
// dspCopyBytes copies nbytes from src to dst (no overlap). kDspErrNull for a null pointer,
// kDspErrLength for a count below 1, else kDspOk.
int32_t dspZeroVec(double* data, int32_t n);
int32_t dspCopyBytes(const void* src, void* dst, int32_t nbytes);
// The same entries over the fills and copies of the other levels.
int32_t dspZeroVecSsse3(double* data, int32_t n);
int32_t dspZeroVecSsse3Movbe(double* data, int32_t n);
int32_t dspZeroVecSse41(double* data, int32_t n);
int32_t dspZeroVecAvx(double* data, int32_t n);
int32_t dspCopyBytesSsse3(const void* src, void* dst, int32_t nbytes);
int32_t dspCopyBytesSsse3Movbe(const void* src, void* dst, int32_t nbytes);
int32_t dspCopyBytesSse41(const void* src, void* dst, int32_t nbytes);
int32_t dspCopyBytesAvx(const void* src, void* dst, int32_t nbytes);

// Zero fill with argument tests, one member per level, used by the FFT state initialisation:
// kDspErrNull when dst is null, kDspErrLength when len < 1, else clears len bytes with the level's
// fill and returns kDspOk.
int32_t dspZeroBytesSse2(uint8_t* dst, int32_t len);
int32_t dspZeroBytesSsse3(uint8_t* dst, int32_t len);
int32_t dspZeroBytesSsse3Movbe(uint8_t* dst, int32_t len);
int32_t dspZeroBytesSse41(uint8_t* dst, int32_t len);
int32_t dspZeroBytesAvx(uint8_t* dst, int32_t len);

// Zero fill of levels 0 to 4 (16-byte stores; non-temporal above 524288 bytes when the block is at
// least the cache size found in the leaf-2 descriptors). dspZeroFill is the same routine under the
// name levels 2 to 4 use. Returns dst.
void* dspZeroSse2(void* dst, int64_t nbytes);
void* dspZeroFill(void* dst, int64_t nbytes);
// Zero fill of level 5 with 32-byte stores. Returns dst.
void* dspZeroFillAvx(void* dst, int64_t nbytes);
// Level-5 fill for large blocks: non-temporal stores when nbytes > 2097152 and the kept cache size
// is known and smaller than nbytes, else dspZeroFillAvx. Returns dst.
void* dspZeroFillLarge(void* dst, int64_t nbytes);

// Block copies of levels 0 to 4 (forwards unless the page-offset rule says otherwise; non-temporal
// stores for large blocks relative to the cache size of the leaf-2 descriptors). Return dst.
void* dspCopyBlockSse2(const void* src, void* dst, int64_t nbytes);
void* dspCopyBlockSsse3(const void* src, void* dst, int64_t nbytes);
void* dspCopyBlockSsse3Movbe(const void* src, void* dst, int64_t nbytes);
void* dspCopyBlockSse41(const void* src, void* dst, int64_t nbytes);
// Level-5 copy with 32-byte moves. Returns dst.
void* dspCopyAvx(const void* src, void* dst, int64_t nbytes);
// Level-5 copy for large blocks: non-temporal when nbytes > 1048576 and the kept cache size is
// known and smaller than nbytes, else dspCopyAvx. Returns dst.
void* dspCopyBlockAvx(const void* src, void* dst, int64_t nbytes);

// The zero fill and the block copy a processor level uses (level 5 picks its large variants by size).
void* dspZeroFillForLevel(int32_t level, void* dst, int64_t nbytes);
void* dspCopyBlockForLevel(int32_t level, const void* src, void* dst, int64_t nbytes);

} // namespace qor
