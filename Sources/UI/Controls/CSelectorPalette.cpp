/*
 * Offers the palettes found under "shared::pal" as a row of coloured buttons and saves the name of
 * the one the user picks in a shared attribute. Palette names and buttons are matched by index, so
 * the names are collected before the base class builds the row. A palette name set from outside is
 * turned into an index and shown through "active-button", while a user's choice goes through
 * selectButton, which also saves it.
 */
#include "CSelectorPalette.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CSelectorPalette";
const char kNoPalettes[] =
    "@qorstr_CSelectorPalette_initChilds_NoPalette Unable to locate palette object 'shared::pal'.";

CErrorTrace* passUpPalette(CErrorTrace* chain, int line, const CObject* selector)
{
    return appendError(chain, CString(kSourcePath), line, selector->fullName, g_emptyString);
}

} // namespace

CSelectorPalette::~CSelectorPalette() = default;

CObject* CSelectorPalette::create(CObjectClass* record)
{
    auto* object = new CSelectorPalette();
    object->classRecord = record;
    // The object points into the class record, so the record must outlive it.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CSelectorPalette::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    // registerSelectorRows does not register CView's names itself, hence the separate call before
    // it.
    registerSelectorRows(record);
    record->registerAttribute("palette-name", QOR_ATTR_SETTER(CSelectorPalette, attrPaletteName, kSourcePath));
}

// With duplicate names the first one wins. The result -1 for an unknown name leaves no button
// active.
int32_t CSelectorPalette::findPalette(const CString& name) const
{
    for (int32_t i = 0; i < paletteNames.count(); ++i) {
        if (paletteNames[i] == name)
            return i;
    }
    return -1;
}

CErrorTrace* CSelectorPalette::initChilds()
{
    const CObject* palettes = findObjectByPath(CString("shared::pal"));
    if (palettes == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName, CString(kNoPalettes));
    // Emptied first so that a repeated initChilds does not list the palettes twice.
    paletteNames.clear();
    for (int i = 0; i < palettes->children.count(); ++i)
        paletteNames.add(palettes->children.getAs<CObject>(i)->getAttr(CString("name")));
    // Must be set before CSelector::initChilds, which builds the row from it when no title list is
    // found.
    if (CErrorTrace* chain = setAttrInt(CString("button-count"), paletteNames.count(), false))
        return passUpPalette(chain, __LINE__, this);
    if (CErrorTrace* chain = CSelector::initChilds())
        return passUpPalette(chain, __LINE__, this);
    // A title list longer than the palettes leaves the extra buttons in their template's colour.
    for (int32_t i = 0; i < buttonCount() && i < paletteNames.count(); ++i) {
        CView* button = buttonAt(i);
        if (button == nullptr)
            continue;
        // A palette named "Red" gives the colour "PalIconRed".
        CString color("PalIcon");
        color.append(paletteNames[i]);
        if (CErrorTrace* chain = button->setAttributeText(CString("color"), color, true))
            return passUpPalette(chain, __LINE__, this);
    }
    sharedAttributeTarget.setup(this, CString("shared-attribute"), true);
    sharedAttributeTarget.setReportMissing(false);
    const int32_t index = findPalette(getAttr(CString("palette-name")));
    if (CErrorTrace* chain = setAttrInt(CString("active-button"), index, true))
        return passUpPalette(chain, __LINE__, this);
    return nullptr;
}

// Before initChilds the name list is empty and the lookup gives -1; initChilds therefore looks the
// name up again once the row exists.
CErrorTrace* CSelectorPalette::attrPaletteName(CAttrValue& value)
{
    if (CErrorTrace* chain = setAttrInt(CString("active-button"), findPalette(value.toString()), true))
        return passUpPalette(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CSelectorPalette::selectButton(int32_t index, bool byUser)
{
    // The base returns null whether or not anything changed, so the old index is kept for
    // comparison. A click on the active button 1 leaves 1 and saves nothing; a re-selection forced
    // by a rebuild starts from -2, so button 0 is saved.
    const int32_t before = activeButton;
    if (CErrorTrace* chain = CSelector::selectButton(index, byUser))
        return passUpPalette(chain, __LINE__, this);
    // An index of no palette (an event of a button released by a rebuild) stores nothing.
    if (activeButton == before || !byUser || index < 0 || index >= paletteNames.count())
        return nullptr;
    // Without a shared attribute the choice is still shown, just not saved.
    CSharedAttribute* shared = sharedAttributeTarget.resolve();
    if (shared == nullptr)
        return nullptr;
    if (CErrorTrace* chain = shared->save(paletteNames[index]))
        return passUpPalette(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
