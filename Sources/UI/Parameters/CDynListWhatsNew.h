// CDynListWhatsNew ("ui:dynlist-whats-new"): the version history of the shared tree as mark-up
// paragraphs for a read-only text view. Each child of the shared root whose "name" matches
// "whatsnew*" is one version ("version", "date"); its children are paragraphs whose children
// ("value") are the sentences of the changes. Items, for every list id: a rule before every entry
// that is not the root's first child, the bold heading "Version <version>, <date>", then one
// marked item per sentence. Built afresh at every request; the list never changes, so it never
// raises "dynamic-list-updated".
//
// Registered names: "release-child-bridged".
// Threading: the editor's thread only.
#pragma once

#include "CDynList.h"

namespace qor {

class CDynListWhatsNew : public CDynListObject {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    void collectItems(int32_t listId, CStringArray& out) override;

protected:
    CDynListWhatsNew() = default;
};

} // namespace qor
