// The on-screen keyboard of a text view. A text view with "is-virtual-keyboard-allowed" asks for it
// on focus while the global setting "show-virtual-keyboard" is on; its next area update opens it
// (CTextView::openVirtualKeyboard): the keyboard opened last from the same window is closed
// first (the window's renderer keeps its name in "last-virtual-keyboard"), then the view's
// "popup-toggle" opens the template of "virtual-keyboard-tag" as its own popup, aligned
// "bottom-local-center" under the view. Blur closes it again with a plain "popup-toggle".
//
// Every key of the keyboard runs "virtual-keyboard-press" on the text view with "key" (its label)
// and "caps-button" (the path of the keyboard's CAPS key, whose "is-active" is the caps state).
// The label becomes the code a real key gives and goes through the view's own "key-press", so the
// keyboard edits the text exactly as the hardware keyboard does.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace qor::virtualkeyboard {

// What a key label gives: "OK" Enter, "Cancel" Escape, "Bkspace" Backspace, "Tab" Tab (the
// editing codes of CTextWrapper); "CAPS" gives no key (kNoKey); any other label the code of its
// first character, a capital letter A to Z in lower case unless capsOn. The comparison is exact.
inline constexpr int32_t kNoKey = 0;
int32_t keyCodeOf(const CString& label, bool capsOn);

} // namespace qor::virtualkeyboard
