// CTextParagraphHandle: a paragraph's slot in a document's paragraph list (CTextWrapper::paragraphs).
// It owns its paragraph and counts, in the document's paragraphMoves, every time a paragraph goes
// from one handle to another: a move construction or move assignment adds one, a swap two. Whatever
// the list does to make room or close a gap (grow, insert, erase, rotate), its cost in moves is
// counted where it happens, not worked out from sizes afterwards.
//
// Ownership: the handle owns its paragraph (null only after it was moved from); the count belongs
// to the document, which outlives its handles and never moves. Every handle of a document counts
// in the same place, so a move between two of them may count in either's.
#pragma once

#include "CTextParagraph.h"

#include <cstdint>
#include <memory>

namespace qor {

class CTextParagraphHandle {
public:
    // A new empty paragraph whose moves count in moves.
    explicit CTextParagraphHandle(int64_t& moves) : paragraph(std::make_unique<CTextParagraph>()), moves(&moves) {}
    CTextParagraphHandle(CTextParagraphHandle&& other) noexcept
        : paragraph(std::move(other.paragraph)), moves(other.moves)
    {
        ++*moves;
    }
    CTextParagraphHandle& operator=(CTextParagraphHandle&& other) noexcept
    {
        paragraph = std::move(other.paragraph);
        ++*moves;
        return *this;
    }
    CTextParagraphHandle(const CTextParagraphHandle&) = delete;
    CTextParagraphHandle& operator=(const CTextParagraphHandle&) = delete;
    ~CTextParagraphHandle() = default;

    friend void swap(CTextParagraphHandle& a, CTextParagraphHandle& b) noexcept
    {
        a.paragraph.swap(b.paragraph);
        *a.moves += 2;
    }

    CTextParagraph* get() const { return paragraph.get(); }
    CTextParagraph& operator*() const { return *paragraph; }
    CTextParagraph* operator->() const { return paragraph.get(); }

private:
    std::unique_ptr<CTextParagraph> paragraph;
    int64_t* moves;
};

} // namespace qor
