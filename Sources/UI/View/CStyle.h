// CStyle ("ui:style"): turns the four look switches of the global settings ("ui-flat-panels",
// "ui-shadows", "ui-spotlight", "ui-textures", each live-bound in the description) into the skin
// attributes that views bind to, and redraws every open window of the editor when a switch changes.
//
// Each switch setter ignores its value (already stored) and runs applyStyle, which writes through
// the object model, so bound view attributes follow at once:
//   "button-image-set"          "shared::is.buttonreal" when flat, else "shared::is.button"
//   "is-global-light-hidden"    1 with the spotlight off
//   "is-shadow-hidden"          1 with shadows off
//   "title-frame-spread"        "1" when flat, else "0"
//   "overlay-gradient-opacity"  0 when flat; else 0.66 with the spotlight, 1.0 without
//   "scroller-shadow-opacity"   0.33 with shadows, else 0
//   "overlay-texture-opacity"   textures on: 0.5 when flat, else 1.0; off: 0
//   "panel-color"               "Panel", or "RealisticPanel" with textures off and flat panels off
//   "panel-gradient-color"      "PanelGradient", or "RealisticPanelGradient" with textures off
// then invalidates the root view of every window that "ui.window-shared-data" lists (without that
// object the link logs its null use and nothing is redrawn). A failing write ends the application
// with its chain; what was written stays and nothing is redrawn.
//
// Threading: the editor's thread.
#pragma once

#include "UI/Window/CWindowSharedData.h"

#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qor {

class CStyle : public CObject {
public:
    CStyle() = default;

    static CObject* create(CObjectClass* record);
    // CObject's names, then the four switches.
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the link to "ui.window-shared-data".
    CErrorTrace* init() override;

    virtual CErrorTrace* attrUiFlatPanels(CAttrValue& value);
    virtual CErrorTrace* attrUiShadows(CAttrValue& value);
    virtual CErrorTrace* attrUiSpotlight(CAttrValue& value);
    virtual CErrorTrace* attrUiTextures(CAttrValue& value);

    CErrorTrace* applyStyle();

    CTarget<CWindowSharedData> sharedData;
};

} // namespace qor
