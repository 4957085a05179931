// CString's clipboard transfers (Unicode text form), kept apart from the string itself.
#include "CString.h"

#include "Platform/PlatformSystem.h"

namespace qor {

void CString::getFromClipboard()
{
    setWidthEmpty(false);
    platform::clipboardPasteText(*this);
}

void CString::copyToClipboard() const
{
    platform::clipboardCopyText(*this);
}

} // namespace qor
