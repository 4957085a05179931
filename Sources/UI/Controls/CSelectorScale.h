// CSelectorScale ("ui:selector-scale"): the selector (CSelector.h) of the UI scale. Its buttons
// are titled with percentages ("80%", "100%", "125%"); "scale" (bound live to the shared attribute
// of the setting) makes the button whose percentage is nearest to it active (ties: the lower
// index; none when every title is 999 or more away) without storing anything, and a click on
// another button stores its percentage / 100 with four decimals ("1.2500") through the
// CSharedAttribute named by "shared-attribute". The module reads the setting when it is loaded,
// so a choice takes effect at the next load. A scale of 0 or less is never stored: no window can
// be drawn at it (the reader would fall back to 1.0 anyway).
//
// A title reads as a scale with every "%" removed: an optional leading "-", decimal digits, and
// optionally "." or "," and more digits; any other text (a blank included) reads as 0.
//
// Errors of callees come back with a location line naming Sources/UI/Controls/CSelectorScale and
// the selector. Threading: the editor's thread only.
#pragma once

#include "CSelector.h"

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"

namespace qor {

class CSelectorScale : public CSelector {
public:
    CSelectorScale() = default;
    ~CSelectorScale() override;

    static CObject* create(CObjectClass* record);
    // CView's rows, the selector's rows, then the attribute "scale".
    static void registerHandlers(CObjectClass* record);

    // CSelector::initChilds, the shared attribute, then the button nearest to "scale".
    CErrorTrace* initChilds() override;
    // The base selection; a changed choice by the user is stored as its title's scale.
    [[nodiscard]] CErrorTrace* selectButton(int32_t index, bool byUser) override;
    [[nodiscard]] virtual CErrorTrace* attrScale(CAttrValue& value);

    // Sets "active-button" to the button whose title scale is nearest to scale (-1 for none).
    [[nodiscard]] CErrorTrace* selectNearestScale(double scale);
    // The scale a title stands for ("125%" -> 1.25); 0 for a title that is no number.
    static double titleScale(const CString& title);
    // The title scale of a button of the row; 0 for an empty slot.
    double buttonScale(int32_t index) const;

    CTarget<CSharedAttribute> sharedAttributeTarget;
};

} // namespace qor
