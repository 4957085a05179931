// CDynListValueList ("ui:dynlist-value-list"): a flat dynamic list over one value list (CValueList,
// named by "value-list"), so that a view configured with either kind of list can treat both
// alike. Item i is value i of the list; with the list's "separator-char" s occurring in it, the
// item shows the text before the last s and carries the integer after it as its number (its
// value and source index, CDynList.h); otherwise it shows the whole text and carries i. Every
// "values-changed" of the value list drops the item states and raises "dynamic-list-updated".
//
// findValueList is how views bind to a list named by one of their attributes: a dynamic list is
// bound as it is; a value list gets an adapter of this class made under the view (child
// "dynlist-value-list", template "dynlist-value-list-tag") and the view binds to that.
//
// Registered names: "release-child-bridged", "value-list", "values-changed".
// Threading: the editor's thread only.
#pragma once

#include "CDynList.h"

#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CValueList;

class CDynListValueList : public CDynListObject {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the value list target (reported when missing), resolved at once.
    [[nodiscard]] CErrorTrace* init() override;
    // "values-changed": notifyListUpdated.
    [[nodiscard]] virtual CErrorTrace* onValuesChanged();
    // Every list id gives the same items.
    void collectItems(int32_t listId, CStringArray& out) override;

    // One value text split at the last occurrence of separator: label gets the text before it and
    // number the integer after the separator's first character (CString::toInt: optional "-",
    // decimal or "0x"/"0X"/"#"/"$" hexadecimal). Without the separator, or when that part does not
    // read as an integer, number is fallback; without the separator the label is the whole text.
    static void splitValue(const CString& value, const CString& separator, int32_t fallback, CString& label,
                           int32_t& number);

    // Makes target (the owner's) follow the dynamic list that the owner's attribute attrName names;
    // a value list there gets an adapter child "dynlist-value-list" made from the template named by
    // the owner's "dynlist-value-list-tag" (with "value-list" = the value list's full name), and the
    // target follows that child. A change of target runs command on the owner, and with a command
    // the list's "dynamic-list-updated" runs it too. Nothing found: an error with report set, else
    // success with the target empty. A failed adapter creation is returned.
    [[nodiscard]] static CErrorTrace* findValueList(CObject* owner, CTargetListened<CDynListObject>& target,
                                                    const CString& attrName, const CString& command, bool report);

    CTargetListened<CValueList> valueList;

protected:
    CDynListValueList() = default;
};

} // namespace qor
