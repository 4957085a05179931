/*
 * Collects item states lazily and answers lookups from them. getItems clears a list's states and
 * has collectItems rebuild them through recordItem, while the lookups go through statesOf, which
 * collects only when the list has no entry in itemStates. notifyListUpdated empties that map, so
 * the next lookup collects again.
 */
#include "CDynList.h"

namespace qor {

namespace {

const char kMark[] = "[N/A]";
constexpr int kMarkLength = 5;

bool hasMark(const CString& text)
{
    if (text.length() < kMarkLength)
        return false;
    for (int i = 0; i < kMarkLength; ++i) {
        if (text.charAt(i) != static_cast<unsigned char>(kMark[i]))
            return false;
    }
    return true;
}

} // namespace

// Marking twice leaves one mark: "Gain" becomes "[N/A]Gain" and stays so. Removal skips the five
// mark characters and gives "Gain" back.
CString markNotAvailable(const CString& text, bool remove)
{
    if (!remove) {
        if (hasMark(text))
            return text;
        CString marked(kMark);
        marked.append(text);
        return marked;
    }
    return hasMark(text) ? text.mid(kMarkLength, -1) : text;
}

CErrorTrace* CDynList::getItemAttributes(int32_t, int32_t, CStringMap& out)
{
    out.clear();
    return nullptr;
}

void CDynList::updateItemStates(int32_t listId)
{
    CStringArray texts;
    // The entry is made even when collectItems records nothing, so statesOf finds an empty map
    // next time and does not collect again.
    itemStates.findOrInsert(listId);
    collectItems(listId, texts);
}

void CDynList::getItems(int32_t listId, CStringArray& out, bool flag)
{
    out.clear();
    itemStates.findOrInsert(listId)->value.clear();
    // Set before collecting so that collectItems can read it; updateItemStates leaves the previous
    // flag in place.
    lastFlag = flag;
    collectItems(listId, out);
}

CDynListItemState& CDynList::recordItem(int32_t listId, int32_t item)
{
    return itemStates.findOrInsert(listId)->value.findOrInsert(item)->value;
}

const CDynList::CItemStates* CDynList::statesOf(int32_t listId)
{
    if (itemStates.find(listId) == nullptr)
        updateItemStates(listId);
    const auto* node = itemStates.find(listId);
    return node != nullptr ? &node->value : nullptr;
}

bool CDynList::isItemDisabled(int32_t listId, int32_t item)
{
    const CItemStates* states = statesOf(listId);
    const auto* node = states != nullptr ? states->find(item) : nullptr;
    return node != nullptr && node->value.isDisabled;
}

int32_t CDynList::getItemValue(int32_t listId, int32_t item)
{
    const CItemStates* states = statesOf(listId);
    const auto* node = states != nullptr ? states->find(item) : nullptr;
    return node != nullptr ? node->value.value : -1;
}

int32_t CDynList::findItemByValue(int32_t listId, int32_t value)
{
    const CItemStates* states = statesOf(listId);
    if (states == nullptr)
        return -1;
    for (const auto& node : *states) {
        if (node.value.value == value)
            return node.key;
    }
    return -1;
}

CErrorTrace* CDynListObject::notifyListUpdated()
{
    // The states go first, so a listener that queries the list during the notification gets
    // freshly collected ones.
    itemStates.clear();
    if (CErrorTrace* chain = notify(CString("dynamic-list-updated"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
