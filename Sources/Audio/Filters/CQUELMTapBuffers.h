// Taps copied into kernel-context buffers of at most kMaxPieceTaps taps each, and the tap list
// over them that a convolution is built from: the form in which a filter of any length reaches
// every tap through buffer handles. The object holds one reference on each buffer until release
// (or its destruction); a convolver built from the list keeps what it needs, so the buffers may
// be given back right after the build.
//
// Threading: used on the thread that builds the convolution; no lock.
#pragma once

#include "Audio/CInlineArray.h"
#include "Audio/Filters/CQUELMTapList.h"

#include <cstdint>

namespace qor {

class CQUELMContext;

class CQUELMTapBuffers {
public:
    CQUELMTapBuffers() = default;
    ~CQUELMTapBuffers() { release(); }
    CQUELMTapBuffers(const CQUELMTapBuffers&) = delete;
    CQUELMTapBuffers& operator=(const CQUELMTapBuffers&) = delete;

    // Gives back what was held, then copies count taps into new buffers of the context. False,
    // holding nothing, when the context cannot supply a buffer.
    bool assign(CQUELMContext* context, const double* taps, int32_t count);
    // Gives back every buffer; the list is then empty.
    void release();

    // The taps held, in pieces; valid until the next assign or release.
    CQUELMTapList list() const { return {m_total, m_pieces.isEmpty() ? nullptr : m_pieces.data()}; }
    int32_t pieceCount() const { return m_pieces.count(); }

private:
    CQUELMContext* m_context = nullptr;
    CInlineArray<CQUELMTapPiece, 2> m_pieces;
    int32_t m_total = 0;
};

} // namespace qor
