// CColorSwatch ("ui:color-swatch"): numbers colour names, so that knobs, the control surface and
// value lists pick a colour name by an integer index (the name then goes into one of their colour
// slots and resolves through the palette). It holds names, not colours.
//
// Its entries are children: plain objects with "is-color" true, "index" (0 when absent) and
// "color" (empty when absent); other children are ignored, and a later child of an index replaces
// an earlier one. The table is built once, at initChilds; later changes of the children are not
// seen.
//
// Threading: the editor's thread.
#pragma once

#include "Core/CMapTypes.h"
#include "Core/CObject.h"

namespace qor {

class CColorSwatch : public CObject {
public:
    CColorSwatch() = default;

    static CObject* create(CObjectClass* record);

    // CObject::initChilds, then the colour table from the children.
    CErrorTrace* initChilds() override;

    // The colour name of an index; the empty name when the index has no entry.
    const CString& colorName(int64_t index) const;

    CIdStringMap colors;
};

} // namespace qor
