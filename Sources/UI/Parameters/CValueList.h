// CValueList ("ui:value-list-manual"): an ordered list of texts that other objects show or choose
// from. It draws nothing. values holds the texts as shown, fullValues the same entries as
// collected: with a "separator-char" (any text, matched whole) an entry is shown up to the last
// occurrence of the separator and kept whole in fullValues.
//
// A rebuild makes the list: "---" first with "add-empty-value", the content items with
// "is-add-manual-items", then the collected values (collectValues: the content children here, the
// audio side in CValueListAudio), of which at most "max-capacity" are kept (0: no limit). It raises
// "values-changed" only when a shown or a full text changed. The first fill (initChilds) raises
// "value-list-ready".
//
// Content children by tag: "content" ("value": a piece of text), "ui:textview-br" ("[BR]"),
// "ui:textview-p" (a paragraph: its "content", then its own children as paragraphs of their own).
//
// Registered names: "release-child-bridged", "max-capacity", "update-values". Read once at init:
// "add-empty-value", "is-add-manual-items", "separator-char".
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

class CValueList : public CObject {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    // CObject::initChilds, the first rebuild, "value-list-ready".
    [[nodiscard]] CErrorTrace* initChilds() override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrMaxCapacity(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onUpdateValues();
    // Appends the collected values; here the content children.
    [[nodiscard]] virtual CErrorTrace* collectValues(CStringArray& out);

    [[nodiscard]] CErrorTrace* rebuild();
    // Replaces both lists with copies of list (no separator cut) and raises "values-changed".
    [[nodiscard]] CErrorTrace* setValues(const CStringArray& list);
    // Appends the paragraphs made of source's content children to out.
    static void readContent(const CObject* source, CStringArray& out);

    int32_t fixedCount = 0;
    bool isAddEmptyValue = false;
    bool isAddManualItems = false;
    int32_t maxCapacity = 0;
    CString separator;
    CStringArray values;
    CStringArray fullValues;

protected:
    CValueList() = default;
};

} // namespace qor
