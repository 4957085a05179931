// CFontObject ("font"): the described object of the shared tree that gathers up to five fonts as
// the styles of one typeface (font.base, font.small, ...); text views name it by "font-name".
//
// Its style children are plain objects named by their style, with "is-font-style" "true" and
// "file" (the font resource). At initChilds the font array becomes exactly five entries, indexed by
// style in alphabetical order: 0 "bold", 1 "bold-italic", 2 "italic", 3 "regular", 4
// "superscript"; an entry without a child is null. Children without "is-font-style" (or with false)
// are ignored; a later child of a style replaces the font of an earlier one.
//
// A font of the program's own table of embedded resources is read at the style's first font(); any
// other embedded font is read in full at initChilds (a failure is returned there) and kept from the
// style's first font() on (ResourceObjectPrivate.h); until then its entry is null.
//
// Threading: built on the thread that builds the shared tree; font() from any thread.
#pragma once

#include "Core/CObject.h"
#include "Core/CPtrArray.h"
#include "Other/CFont.h"

namespace qor {

class CFontObject : public CObject {
public:
    static constexpr int kStyleCount = 5;
    enum Style { styleBold = 0, styleBoldItalic = 1, styleItalic = 2, styleRegular = 3, styleSuperscript = 4 };

    CFontObject() = default;
    // Deletes every font, the last entry first.
    ~CFontObject() override;

    static CObject* create(CObjectClass* record);

    // CObject::initChilds, then the fonts of the style children, in child order. A style name
    // outside the table fails with "Unknown font style '<name>'."; a font that does not load returns
    // the load's chain (it keeps its entry with what was read). Fonts loaded before a failure stay.
    CErrorTrace* initChilds() override;

    // The style index of a name (exact, case-sensitive); -1 when it is none of the five.
    static int styleIndex(const CString& name);
    // The font of a style index, read now when its embedded data set is still pending; null when
    // the style has none.
    CFont* font(int style);

    CPtrArray fonts;                   // CFont*, owned; null while the style's font is pending
    CString pendingFiles[kStyleCount]; // per style: the embedded data set to read at its first font()
};

} // namespace qor
