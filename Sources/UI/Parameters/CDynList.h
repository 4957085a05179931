// CDynList: the interface of a dynamic list, an object that supplies the item texts of one list
// (or a tree of lists, each with an int32 id) to the views that show lists, and tells them when its
// content changed ("dynamic-list-updated", CDynListObject::notifyListUpdated). Beside the texts it
// keeps, per list, a state record per item it produced: disabled, and the number a value-carrying
// list attaches (-1 for none). That number is also the item's source index, through which the
// controls translate between an item's position and the value it stands for (findItemIndex,
// getSourceIndex). States are collected by getItems and, when asked for before, by
// updateItemStates; every content change drops them.
//
// CDynListObject is the common base of the described dynamic lists (a CObject).
//
// markNotAvailable puts the mark "[N/A]" on an item text (an item that exists but cannot be
// chosen) or takes it off.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CMapTypes.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

struct CDynListItemState {
    bool isDisabled = false;
    int32_t value = -1; // also the item's source index
};

// The text with the mark put at its start (remove false; unchanged when it is there already) or
// taken off its start (remove true).
CString markNotAvailable(const CString& text, bool remove);

class CDynList : public CCheckedObject {
public:
    using CItemStates = CMap<int32_t, CDynListItemState>;

    virtual ~CDynList() = default;
    // The item to show as the active one, -1 for none.
    virtual int32_t getActiveItem(int32_t listId) { return -1; }
    // Name-value pairs added to the result of choosing an item; the base adds none.
    [[nodiscard]] virtual CErrorTrace* getItemAttributes(int32_t listId, int32_t item, CStringMap& out);
    // The list under an item, -1 for none; the invisible root (-1) holds list 0.
    virtual int32_t getSubListId(int32_t parentListId, int32_t parentItem) { return parentListId == -1 ? 0 : -1; }
    // Appends the texts of a list and records the states of its items (recordItem).
    virtual void collectItems(int32_t listId, CStringArray& out) = 0;
    // Collects a list's states without keeping its texts.
    virtual void updateItemStates(int32_t listId);

    // Empties out, drops the list's states, keeps the flag and collects the list into out.
    void getItems(int32_t listId, CStringArray& out, bool flag);
    bool isItemDisabled(int32_t listId, int32_t item);
    int32_t getItemValue(int32_t listId, int32_t item);
    // The lowest item whose record holds the value, -1 for none.
    int32_t findItemByValue(int32_t listId, int32_t value);
    // The lowest item whose source index is sourceIndex, -1 for none (findItemByValue).
    int32_t findItemIndex(int32_t listId, int32_t sourceIndex) { return findItemByValue(listId, sourceIndex); }
    // The source index of an item, -1 when the item has no record (getItemValue).
    int32_t getSourceIndex(int32_t listId, int32_t item) { return getItemValue(listId, item); }

    // For collectItems: the state record of an item of the list being collected.
    CDynListItemState& recordItem(int32_t listId, int32_t item);

    bool lastFlag = false;
    CMap<int32_t, CItemStates> itemStates;

private:
    // The states of a list, collected first when they are not there; null when none arise.
    const CItemStates* statesOf(int32_t listId);
};

class CDynListObject : public CObject, public CDynList {
public:
    // Drops every state and raises "dynamic-list-updated".
    [[nodiscard]] CErrorTrace* notifyListUpdated();
};

} // namespace qor
