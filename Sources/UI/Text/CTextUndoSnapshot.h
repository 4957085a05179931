// CTextUndoSnapshot: one entry of a text document's undo history: the caret and every paragraph's
// text at the time it was taken. Owned by the document's history.
#pragma once

#include "CTextPosition.h"

#include "Core/CStringArray.h"

namespace qor {

struct CTextUndoSnapshot {
    CTextPosition caret;     // copy of the caret
    int32_t lineNumber = -1; // lines before the caret's line in the whole text; -1 without a line
    CStringArray texts;      // every paragraph's text, in order
};

} // namespace qor
