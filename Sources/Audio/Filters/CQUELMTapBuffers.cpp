/*
 * Splits a filter's taps into context buffers and links the pieces in tap order; assign starts
 * with release, so an object can be refilled.
 */
#include "Audio/Filters/CQUELMTapBuffers.h"

#include "Audio/CQUELMContext.h"

#include <algorithm>
#include <cstring>

namespace qor {

bool CQUELMTapBuffers::assign(CQUELMContext* context, const double* taps, int32_t count)
{
    release();
    m_context = context;
    // Rounds up without overflow: 65536 taps make one piece, 70000 make two, of 65536 and 4464. A
    // count of zero or less makes none, and assign still succeeds.
    const int32_t pieces = count > 0 ? (count - 1) / kMaxPieceTaps + 1 : 0;
    m_pieces.setCount(pieces, false);
    for (int32_t i = 0; i < pieces; ++i) {
        const int32_t first = i * kMaxPieceTaps;
        const int32_t n = std::min(kMaxPieceTaps, count - first);
        const int32_t buffer = context->allocBuffer(n * int32_t(sizeof(double)));
        m_pieces[i] = {nullptr, buffer, n};
        auto* memory = static_cast<double*>(context->address(buffer));
        if (memory == nullptr) {
            // Cut to the entries filled so far, so release doesn't read handles that were not set.
            m_pieces.setCount(i + 1);
            release();
            return false;
        }
        // A fresh buffer that no call refers to yet, so it is written directly.
        std::memcpy(memory, taps + first, sizeof(double) * size_t(n));
    }
    // The links, once the array no longer moves.
    for (int32_t i = 0; i + 1 < pieces; ++i)
        m_pieces[i].next = &m_pieces[i + 1];
    m_total = count > 0 ? count : 0;
    return true;
}

void CQUELMTapBuffers::release()
{
    for (int32_t i = 0; i < m_pieces.count(); ++i)
        m_context->releaseBuffer(m_pieces[i].buffer);
    m_pieces.setCount(0);
    m_total = 0;
}

} // namespace qor
