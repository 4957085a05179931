/*
 * Round-trips wide, 8-bit and empty strings through the system clipboard, reusing one destination
 * that holds other text before each read, so that a read which leaves it untouched fails the
 * comparison.
 */
#include "Core/CString.h"

#include <gtest/gtest.h>

using qor::CString;

namespace {

TEST(Clipboard, UnicodeRoundTrip)
{
    CString text;
    text.assignUtf16(u"Gr\u00FC\u00DFe \u20AC 1\r\n2");
    text.copyToClipboard();
    CString pasted("stale");
    pasted.getFromClipboard();
    EXPECT_EQ(pasted, text);

    const CString narrow("caf\xE9 [N/A]");
    narrow.copyToClipboard();
    pasted.getFromClipboard();
    EXPECT_TRUE(pasted.isWide()) << "the clipboard's text comes back as UTF-16";
    EXPECT_EQ(pasted, narrow);

    CString empty;
    empty.copyToClipboard();
    pasted.assignC("stale");
    pasted.getFromClipboard();
    EXPECT_TRUE(pasted.isEmpty());
}

} // namespace
