// CDynamicPalette: a colour source filled at run time, which a root view uses instead of a palette
// when its "palette" attribute is empty (found at "ui.palette"). It answers findColor like
// CPalette: ranges (ordered colours picked by a position between 0 and 1) by name, and entries that
// hold one colour or a range by name; a miss is logged ("Color not found: '<name>' // <full name>")
// and answered with the object's own default colour. Whoever fills it calls notifyUpdated after a
// change, so the colour slots that listen to "dynamic-palette-updated" resolve their names again.
//
// Ownership: the palette owns copies of every colour given to it; the colours it returns belong to
// it and stay valid as long as it lives. Threading: the editor's thread.
#pragma once

#include "CColor.h"

#include "Core/CObject.h"
#include "Core/COwnedPtrArray.h"

namespace qor {

class CDynamicPalette : public CObject {
public:
    static constexpr const char* kUpdatedEvent = "dynamic-palette-updated";

    CDynamicPalette() = default;

    // Position x (n - 1) rounded half away from zero picks colour i of a range of n; an i outside
    // 0..n-1 gives the range's first colour. Ranges are searched before entries.
    CColor* findColor(const CString& name, double position);

    // Makes name a range of copies of the count colours (count >= 1). With asEntry the range goes
    // into the entries, else into the ranges.
    void setRange(const CString& name, const CColor* const* colors, int count, bool asEntry);
    // Makes name an entry holding a copy of color.
    void setColor(const CString& name, const CColor& color);
    // Raises "dynamic-palette-updated".
    CErrorTrace* notifyUpdated();

    CColor defaultColor;

private:
    struct CEntry {
        CColor* single = nullptr;
        CPtrArray range; // CColor*, not owned
    };

    static CColor* pick(const CPtrArray& range, double position);
    CColor* keep(const CColor& color);

    CMap<CString, CPtrArray> m_ranges;
    CMap<CString, CEntry> m_entries;
    COwnedPtrArray<CColor> m_store;
};

} // namespace qor
