// CParamGroupController ("ui:param-group-controller"): group-wide operations on a list of parameter
// bridges, each one undo step on the audio side. It follows the current index of the group selector
// at "group-selector" and, on command, copies every value of that group of each listed bridge into
// another group ("copy-group", argument "text": a group number counted from 1, or any text whose part
// after the last ";" is one), or resets that group of each bridge to its defaults ("reset-group").
// Titles: "Group <current> to <destination> copy" with " (<title>)" after it, and
// "<title> (<current>) reset", or "Group <current> reset" without a "title"; names come from the
// interface client at "interface-client".
//
// The bridges are collected once, at initChilds, from the children in order: a child's "bridge"
// (a path from the child) names a bridge; otherwise its "object" (a path from the controller)
// names another controller whose bridges, as it holds them then, are appended. Duplicates stay,
// and are acted on twice. A bridge whose parameter is inactive or single-group ignores the copy;
// a transaction that carried no change leaves no undo step.
//
// A missing selector is reported and leaves the group at 0; without a client (reported) the
// commands do nothing.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTargetListened.h"

#include <cstdint>
#include <vector>

namespace qor {

class CAudioInterfaceClient;
class CParamBridge;
class CParamGroupSelector;

class CParamGroupController : public CObject {
public:
    CParamGroupController() = default;
    ~CParamGroupController() override;

    static CObject* create(CObjectClass* record);
    // The object's names, then "group-change", "copy-group" and "reset-group".
    static void registerHandlers(CObjectClass* record);

    // CObject::initChilds, the selector and client links, the current group, the bridge list.
    [[nodiscard]] CErrorTrace* initChilds() override;

    // "group-change": the group becomes "index" (0 when absent or not a number).
    [[nodiscard]] virtual CErrorTrace* onGroupChange(CAttrMap& args);
    // "copy-group": see the header comment. Own group, a number of 0 or less or no number: nothing.
    [[nodiscard]] virtual CErrorTrace* onCopyGroup(CAttrMap& args);
    // "reset-group".
    [[nodiscard]] virtual CErrorTrace* onResetGroup();

    // The group a "copy-group" text names (its number after the last ";" minus 1), or -1.
    static int32_t destinationGroup(const CString& text);

    std::vector<CParamBridge*> bridges; // not owned: they belong to the editor tree
    CTargetListened<CParamGroupSelector> groupSelector;
    CTarget<CAudioInterfaceClient> interfaceClient;
    int32_t groupIndex = 0;
};

} // namespace qor
