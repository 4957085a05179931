// CTextWrapperOwner: what a text document (CTextWrapper) asks of the view that shows it. The text
// view implements it; a document without an owner (tests, measuring) skips these calls.
//
// Rectangles are in the view's coordinates. Threading: the editor's thread only.
#pragma once

#include "UI/Window/CRealRect.h"

namespace qor {

class CTextWrapperOwner {
public:
    // Places the view's draw items for the caret, the selection and the paragraph highlights from
    // the document's current state.
    virtual void updateItemRects() = 0;
    // Queues a rectangle of the view for redrawing; an empty rectangle is ignored.
    virtual void invalidateTextRect(const CRealRect& rect) = 0;
    // Queues the view's area for a forced notification, so that the next layout pass re-measures
    // and redraws the text.
    virtual void forceNotifyTextArea() = 0;

protected:
    ~CTextWrapperOwner() = default;
};

} // namespace qor
