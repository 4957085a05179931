// CStateSwitch ("ui:state-switch"): changes other objects of the editor tree by conditions over
// parameter values. Its "ui:state-data" children (anywhere below it) each describe one state:
//   "if"            the condition (grammar below); empty: the fallback state
//   "state-target"  object paths separated by blanks, relative to the switch
//   "state-attrs"   names of attributes of the state-data, separated by single blanks, whose values
//                   the state gives its targets
//   "state-tag"     a run-time template that replaces the objects of the switch's "target"
// Whenever a parameter named in a condition changes, every state is evaluated in document order
// and every state that holds is applied in that order (a later one wins for a shared target and
// attribute); when none holds the fallback state is applied. All state-data without a condition
// merge into the one fallback record (later ones win).
//
// Condition grammar: groups separated by "|" ("||" alike) of conditions separated by "&" ("&"
// binds tighter, no parentheses); a condition is [bridge [ "[" element "]" ] [ "!" ]] "=" ["!"]
// values ("==" alike; "!=" and "=!" both negate), or only ["!"] values, which compares the switch's
// "bridge"; values are integers separated by blanks (decimal, or hexadecimal after "0x", "0X", "#"
// or "$"). A condition holds when the rounded (half away from zero) first stored value of its
// element is among the values, or, negated, when it is not.
//
// The switch reads the parameters through UI parameters it creates as its children ("ui-param-
// dynamic" from the run-time template "ui:ui-param"), one per bridge; they are filed by the
// bridge's full name, so a bridge named by a relative path is found like one named from the root.
//
// Attributes read by name: "target" and "bridge" (at initChilds), "group-selector" (copied into
// each created UI parameter), "element" (bound live into each created UI parameter).
//
// Threading: the editor's thread only.
#pragma once

#include "CIntArray.h"
#include "CUIParamUpdateHandler.h"

#include "Core/CAttrMap.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CStateSwitch;

// One condition.
struct CStateSwitchItem {
    CString bridgeName; // as written (or the default bridge name), without "!" and element index
    int32_t element = 0;
    bool negated = false;
    CIntArray values;
    CString paramKey; // the bridge's full name, once its UI parameter exists
};

// One condition group: holds when every condition holds. Owns its items.
class CStateSwitchItemArray {
public:
    CStateSwitchItemArray() = default;
    CStateSwitchItemArray(const CStateSwitchItemArray&) = delete;
    CStateSwitchItemArray& operator=(const CStateSwitchItemArray&) = delete;
    ~CStateSwitchItemArray();

    CStateSwitchItem& addItem();
    int count() const { return items.count(); }
    CStateSwitchItem& item(int index) const { return *items.getAs<CStateSwitchItem>(index); }

    CPtrArray items;
};

// One state: holds when any group holds. Owns its groups.
class CStateSwitchData {
public:
    CStateSwitchData() = default;
    CStateSwitchData(const CStateSwitchData&) = delete;
    CStateSwitchData& operator=(const CStateSwitchData&) = delete;
    ~CStateSwitchData();

    CStateSwitchItemArray& addGroup();
    int groupCount() const { return groups.count(); }
    CStateSwitchItemArray& group(int index) const { return *groups.getAs<CStateSwitchItemArray>(index); }

    CPtrArray groups;
    CMap<CString, CAttrMap> targets; // state-target text as written -> attributes to set
    CString stateTag;
};

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    ~CStateSwitch() override;

    // Resolves the targets, builds every state, creates the UI parameters and applies the first
    // outcome. Fails on a target, state-target or bridge that names nothing, on a bridge of
    // another class, on a malformed condition and on a state-data with reserved or no attributes.
    [[nodiscard]] CErrorTrace* initChilds() override;

    void onRegisterUIParam(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // Parses a condition text into record (appending its groups). Each parsed condition is handed
    // to owner->createUIParam when owner is given; a parse without owner only checks the grammar.
    // objectName names the state in error lines.
    [[nodiscard]] static CErrorTrace* parseExpression(const CString& text, const CString& defaultBridge,
                                                      CStateSwitchData& record, CStateSwitch* owner,
                                                      const CString& objectName);

    // Evaluates every state and applies the outcome; unless forced, only once the switch is loaded.
    [[nodiscard]] CErrorTrace* updateStates(bool forced);
    // Whether one state holds now.
    bool holds(const CStateSwitchData& record);

    int conditionalCount() const { return conditionals.count(); }
    CStateSwitchData& conditional(int index) const { return *conditionals.getAs<CStateSwitchData>(index); }

    // The longest "No UIParam for ..." line without and with the switch's full name appended.
    static constexpr int kMaxLogLine = 1023;
    static constexpr int kMaxLogLineWithName = 2047;

    CString defaultBridge;
    CStateSwitchData fallback;
    CString currentStateTag;
    CPtrArray conditionals;                // CStateSwitchData*, owned, in document order
    CPtrArray targets;                     // CObject*, not owned; a slot may be null after a failed replacement
    CMap<CString, CUIParam*> paramsByName; // bridge full name -> UI parameter (a child; not owned)

protected:
    CStateSwitch() = default;

private:
    [[nodiscard]] CErrorTrace* registerState(CObject* object);
    [[nodiscard]] CErrorTrace* createUIParam(CStateSwitchItem& item);
    [[nodiscard]] CErrorTrace* applyStateData(const CStateSwitchData& record);
    [[nodiscard]] CErrorTrace* setStateTag(const CString& tag);
    CStateSwitchData& addStateData();
    bool conditionHolds(const CStateSwitchItem& item);
};

} // namespace qor
