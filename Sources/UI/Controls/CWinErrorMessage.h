// CWinErrorMessage ("ui:win-error-message"): the root view of the error message window, a window
// drag area (CWinDrag.h) with one command of its own: "copy-to-clipboard" puts the window's
// "title-message" (empty when absent) on the clipboard as text. It always succeeds: a clipboard
// that cannot be had is simply not written.
#pragma once

#include "CWinDrag.h"

namespace qor {

class CWinErrorMessage : public CWinDrag {
public:
    CWinErrorMessage() = default;

    static CObject* create(CObjectClass* record);
    // CWinDrag's names, then "copy-to-clipboard".
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] virtual CErrorTrace* onCopyToClipboard();
};

} // namespace qor
