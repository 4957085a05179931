// CSelector: the common base of the button-row selectors (no tag of its own; the palette and the
// scale selector derive from it). It builds one button per title of the value list named by
// "button-title-list" (or "button-count" buttons titled "?" without a list), keeps the index of the
// one active button and shows it through the buttons' "is-active" (integer 1 or 0). Each button
// gets a parameter block "run-event-params" holding its index and seven view commands that
// forward its release, right-button, enter, exit and extra-button events to the selector's
// "button-*" commands; only the left release ("button-released") selects. What a choice means,
// and where it is stored, is the derived class's: selectButton with byUser set is a user's
// choice.
//
// Titles: "shown", or "shown<separator>key"; the button shows the part before the last
// occurrence of "separator-char" (taken once in initChilds) and the key identifies the entry
// across rebuilds. A rebuild (the list's "values-changed", or "rebuild-buttons") releases the old
// buttons through the tree's event bridge and builds a new row; when the entry at the active index
// changed its key, the first button becomes the active one as a user choice.
//
// Registration: a derived class's registerHandlers runs CView::registerHandlers, then
// registerSelectorRows, then its own rows. Errors of callees come back with a location line naming
// Sources/UI/Controls/CSelector and the selector. Threading: the editor's thread only.
#pragma once

#include "UI/Parameters/CValueList.h"
#include "UI/View/CView.h"

#include "Core/CTargetListened.h"

#include <cstdint>
#include <vector>

namespace qor {

class CSelector : public CView {
public:
    CSelector() = default;
    ~CSelector() override;

    // The nine selector rows: "active-button", the seven "button-*" commands (with arguments) and
    // "rebuild-buttons".
    static void registerSelectorRows(CObjectClass* record);

    // CView::initChilds, the separator, the title list, the first row and "active-button".
    CErrorTrace* initChilds() override;

    // selectButton with the current index, not by the user.
    [[nodiscard]] virtual CErrorTrace* updateActiveButton();
    // Makes button index the active one (every button inactive for an index outside the row);
    // an unchanged index changes nothing. Derived classes store the choice when byUser is set.
    [[nodiscard]] virtual CErrorTrace* selectButton(int32_t index, bool byUser);
    [[nodiscard]] virtual CErrorTrace* attrActiveButton(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onButtonEnter(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onButtonExit(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onButtonCancelledR(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onButtonPressedR(CAttrMap& args);
    // A click: selectButton with the argument "index" (-1 when it is no integer), by the user.
    [[nodiscard]] virtual CErrorTrace* onButtonReleased(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onButtonReleasedR(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onButtonXbutton(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onRebuildButtons();

    // Releases the current row and builds a new one. A creation that fails stops the rebuild and
    // leaves the slots of the remaining indexes empty (null).
    [[nodiscard]] CErrorTrace* rebuildButtons();

    // The button of an index; null outside the row and for a slot a failed rebuild left empty.
    CView* buttonAt(int32_t index) const;
    int32_t buttonCount() const { return static_cast<int32_t>(buttons.size()); }

    // The part of a title after the last occurrence of the separator; the whole title when the
    // separator is empty or absent from it.
    static CString titleKey(const CString& title, const CString& separator);
    // The part of a title before the last occurrence of the separator (the whole title likewise).
    static CString shownTitle(const CString& title, const CString& separator);

    // -2 after construction and while a re-selection is forced, -1 with no button active.
    int32_t activeButton = -2;
    std::vector<CView*> buttons; // children of the selector; the object tree owns them
    CTargetListened<CValueList> titleListTarget;
    CString separator;

private:
    // The run-event parameter block and the seven view commands of a new button.
    [[nodiscard]] CErrorTrace* addButtonCommands(CView* button, int32_t index);
};

} // namespace qor
