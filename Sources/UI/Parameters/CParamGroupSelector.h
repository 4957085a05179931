// CParamGroupSelector ("ui:param-group-selector"): holds the current channel group of every object
// that names it in a "group-selector" attribute. Followers read groupIndex when they bind and
// follow the notification "group-change" ("index": the new index) afterwards; it is raised only
// when the index changes. "group-selector-ready" is raised once the children are loaded.
//
// setGroupIndex keeps the requested index and bounds it by the optional value list at
// "active-groups-list": an entry names group n - 1 when its shown text ends in ";" and a positive
// number n; a request that no entry names falls back to the first named group, or 0. Without a
// list, and for a negative request, the index is taken as asked. Each "update-group-count" (from
// the client at "interface-client", from the list's "values-changed" and from a change of the
// list) applies the requested index again.
//
// Mirroring: the child "ui-param-group" (a CUIParam, registered by name) receives every index the
// selector takes, as element 0's value; a value arriving from the audio side selects its group
// (rounded half away from zero), so the editor follows the instance.
//
// Registered names: "release-child-bridged", "group-index" (attribute), "update-group-count".
//
// Threading: the editor's thread only.
#pragma once

#include "CUIParamUpdateHandler.h"

#include "Core/CObject.h"
#include "Core/CTargetListened.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CValueList;

class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrGroupIndex(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onUpdateGroupCount();

    [[nodiscard]] CErrorTrace* onNamedUIParamChange(const CNamedChange& change) override;

    // Keeps, bounds and publishes an index.
    [[nodiscard]] CErrorTrace* setGroupIndex(int32_t index);
    // The group an entry of the list names, or -1.
    static int32_t entryGroup(const CString& entry);

    CTargetListened<CValueList> activeGroupsList;
    int32_t groupIndex = 0;
    int32_t requestedGroupIndex = 0;
    CTargetListened<CAudioInterfaceClient> interfaceClient;
    int32_t groupParamId = -1;

protected:
    CParamGroupSelector() = default;
};

} // namespace qor
