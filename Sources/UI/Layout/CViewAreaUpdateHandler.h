// CViewAreaUpdateHandler: how a layout area reports to its view. Every view is one; the view fills
// isDebug (its "debug" attribute) and debugName (its full name) when its placement is set up.
//
// handleViewAreaUpdate receives the area's total rectangle (the whole content in window pixels,
// grown by the spread; for a scrollable area the scrolled content) and its clip rectangle (the part
// that may be drawn); a hidden area reports two empty rectangles. The base logs the debug line
// "handleViewAreaUpdate \"<name>\" Total=<rect> Clip=<rect or no>" when isDebug is set ("no" when
// the clip equals the total) and succeeds. updateCompactSize lets a view whose content changed set
// its compact size; the base does nothing. Both return an error chain, null on success.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Window/CRealRect.h"

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

namespace qor {

class CErrorTrace;

class CViewAreaUpdateHandler : public CCheckedObject {
public:
    virtual ~CViewAreaUpdateHandler() = default;
    virtual CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip);
    virtual CErrorTrace* updateCompactSize();

    bool isDebug = false;
    CString debugName;
};

} // namespace qor
