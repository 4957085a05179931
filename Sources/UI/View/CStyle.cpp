/*
 * Derives nine skin attributes from four look switches and then has the open windows repainted.
 * registerHandlers ties each switch to a setter, and all four setters run the same applyStyle,
 * because several results depend on more than one switch. init sets up the link through which
 * applyStyle finds the windows. Errors travel back as a chain to which each level adds its place.
 */
#include "CStyle.h"

#include "CView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CStyle";

// Callers hand over only a non-null chain; the line is passed in because __LINE__ has to expand at
// the place of the call.
CErrorTrace* passUpStyle(CErrorTrace* chain, int line, const CStyle* style)
{
    return appendError(chain, CString(kSourcePath), line, style->fullName, g_emptyString);
}

} // namespace

CObject* CStyle::create(CObjectClass* record)
{
    CStyle* object = new CStyle();
    object->classRecord = record;
    // Points into the class record instead of copying, so the record must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CStyle::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("ui-flat-panels", QOR_ATTR_SETTER(CStyle, attrUiFlatPanels, kSourcePath));
    record->registerAttribute("ui-shadows", QOR_ATTR_SETTER(CStyle, attrUiShadows, kSourcePath));
    record->registerAttribute("ui-spotlight", QOR_ATTR_SETTER(CStyle, attrUiSpotlight, kSourcePath));
    record->registerAttribute("ui-textures", QOR_ATTR_SETTER(CStyle, attrUiTextures, kSourcePath));
}

CErrorTrace* CStyle::init()
{
    if (CErrorTrace* chain = CObject::init())
        return passUpStyle(chain, __LINE__, this);
    sharedData.setup(this, CString("ui.window-shared-data"), false);
    return nullptr;
}

CErrorTrace* CStyle::attrUiFlatPanels(CAttrValue&)
{
    if (CErrorTrace* chain = applyStyle())
        return passUpStyle(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CStyle::attrUiShadows(CAttrValue&)
{
    if (CErrorTrace* chain = applyStyle())
        return passUpStyle(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CStyle::attrUiSpotlight(CAttrValue&)
{
    if (CErrorTrace* chain = applyStyle())
        return passUpStyle(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CStyle::attrUiTextures(CAttrValue&)
{
    if (CErrorTrace* chain = applyStyle())
        return passUpStyle(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CStyle::applyStyle()
{
    // The switches are read from the stored attributes and not from the setter's value, so the
    // result depends on their state alone and not on which one changed.
    const bool flat = getAttrBool("ui-flat-panels");
    const bool shadows = getAttrBool("ui-shadows");
    const bool spotlight = getAttrBool("ui-spotlight");
    const bool textures = getAttrBool("ui-textures");
    struct CWrite {
        const char* name;
        const char* text; // null: number
        double number;
        bool isInt;
    };
    // With only spotlight and shadows on, the gradient opacity is 0.66, the scroller shadow 0.33,
    // the texture opacity 0 and the panel colour "RealisticPanel". Flat is tested before
    // spotlight, so it forces the gradient to 0 either way.
    const CWrite writes[] = {
        {"button-image-set", flat ? "shared::is.buttonreal" : "shared::is.button", 0.0, false},
        {"is-global-light-hidden", nullptr, spotlight ? 0.0 : 1.0, true},
        {"is-shadow-hidden", nullptr, shadows ? 0.0 : 1.0, true},
        {"title-frame-spread", flat ? "1" : "0", 0.0, false},
        {"overlay-gradient-opacity", nullptr,
         flat        ? 0.0
         : spotlight ? 0.66
                     : 1.0,
         false},
        {"scroller-shadow-opacity", nullptr, shadows ? 0.33 : 0.0, false},
        {"overlay-texture-opacity", nullptr, textures ? (flat ? 0.5 : 1.0) : 0.0, false},
        {"panel-color", textures || flat ? "Panel" : "RealisticPanel", 0.0, false},
        {"panel-gradient-color", textures ? "PanelGradient" : "RealisticPanelGradient", 0.0, false},
    };
    // A non-null text decides the kind of write first, then isInt; a new text entry therefore
    // leaves its number unused. The first failure ends the loop, so later entries keep their
    // former values.
    for (const CWrite& w : writes) {
        CErrorTrace* chain = w.text != nullptr ? setAttributeText(CString(w.name), CString(w.text), true)
                             : w.isInt         ? setAttrInt(CString(w.name), static_cast<int32_t>(w.number), true)
                                               : setAttrDouble(CString(w.name), w.number, true);
        if (chain != nullptr)
            return passUpStyle(chain, __LINE__, this);
    }
    CWindowSharedData* shared = sharedData.get();
    // Not an error here: the attributes are already written, and only the repaint is left out.
    if (shared == nullptr)
        return nullptr;
    for (int i = 0; i < shared->windows.count(); ++i) {
        // The list holds paths, not pointers, so an entry that no longer resolves is skipped.
        CObject* renderer = findObjectByPath(shared->windows[i]);
        if (renderer == nullptr)
            continue;
        // The path leads to the renderer, whose parent is the view to repaint. The cast gives null
        // for a missing parent or one that is no CView, and that window is passed over.
        if (CView* rootView = dynamic_cast<CView*>(renderer->parent))
            rootView->invalidate();
    }
    return nullptr;
}

} // namespace qor
