// CSelectorPalette ("ui:selector-palette"): the selector (CSelector.h) of the colour scheme. One
// button per child of the shared container "shared::pal" (the palette names are taken once in
// initChilds), each coloured "PalIcon" followed by its palette's name. "palette-name" (bound live
// to the shared attribute of the setting) makes the button of that palette active without storing
// anything; a click on another button stores that palette's name through the CSharedAttribute
// named by "shared-attribute", whose echo then finds the button already active. Names compare by
// character code ("red" is not "Red").
//
// Without "shared::pal" initChilds fails with "Unable to locate palette object 'shared::pal'." and
// builds no row. Without a shared attribute clicks only move the active button. Errors of callees
// come back with a location line naming Sources/UI/Controls/CSelectorPalette and the selector.
// Threading: the editor's thread only.
#pragma once

#include "CSelector.h"

#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"

namespace qor {

class CSelectorPalette : public CSelector {
public:
    CSelectorPalette() = default;
    ~CSelectorPalette() override;

    static CObject* create(CObjectClass* record);
    // CView's rows, the selector's rows, then the attribute "palette-name".
    static void registerHandlers(CObjectClass* record);

    // The palette names and "button-count", CSelector::initChilds, the buttons' colours, the shared
    // attribute and the button of "palette-name".
    CErrorTrace* initChilds() override;
    // The base selection; a changed choice by the user is stored as the palette's name.
    [[nodiscard]] CErrorTrace* selectButton(int32_t index, bool byUser) override;
    [[nodiscard]] virtual CErrorTrace* attrPaletteName(CAttrValue& value);

    // The index of the first palette of that name, -1 when none.
    int32_t findPalette(const CString& name) const;

    CStringArray paletteNames;
    CTarget<CSharedAttribute> sharedAttributeTarget;
};

} // namespace qor
