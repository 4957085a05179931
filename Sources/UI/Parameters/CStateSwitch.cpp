/*
 * Shows different states of a piece of interface depending on parameter values. At initChilds the
 * state-data elements below the switch are parsed into records, each pairing a condition with a
 * template tag and attributes for target objects, and a UI parameter is created for a bridge that
 * has none yet. A parameter change then makes updateStates judge the conditional records and apply
 * those that hold, or the fallback if none does. Applying a record may rebuild the targets from
 * another template before attributes are set.
 */
#include "CStateSwitch.h"

#include "CParamBridge.h"
#include "CUIParam.h"

#include "Core/CLogListener.h"
#include "Core/CStringArray.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

constexpr const char* kStateDataTag = "ui:state-data";
constexpr const char* kUIParamTag = "ui:ui-param";
// Names that steer a state-data element itself; registerState refuses them in "state-attrs", so
// they are not passed on to targets.
constexpr const char* kReservedNames[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

bool isReservedName(const CString& name)
{
    for (const char* reserved : kReservedNames) {
        if (name == reserved)
            return true;
    }
    return false;
}

bool startsWith(const CString& text, unsigned code)
{
    // The empty test comes first because there is no character to read in an empty text.
    return !text.isEmpty() && text.charAt(0) == code;
}

bool endsWith(const CString& text, unsigned code)
{
    return !text.isEmpty() && text.charAt(text.length() - 1) == code;
}

// Parses one condition (a piece between "&") into item, without looking at any object.
CErrorTrace* parseCondition(const CString& condition, const CString& defaultBridge, CStateSwitchItem& item,
                            const CString& objectName)
{
    CStringArray sides;
    // Splitting at "=" also covers "!=": "mode!=1 2" becomes "mode!" and "1 2", and the "!" left
    // on the bridge side is picked up below, giving bridge "mode", negated, with values 1 and 2.
    condition.split(sides, '=', true);
    CString bridgePart;
    CString valuePart;
    if (sides.count() == 1) {
        if (defaultBridge.isEmpty())
            return appendError(
                nullptr, QOR_HERE, objectName,
                CString("@qorstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set."));
        bridgePart = defaultBridge;
        valuePart = sides[0].trimmed();
    } else if (sides.count() == 2) {
        bridgePart = sides[0].trimmed();
        valuePart = sides[1].trimmed();
    } else {
        return appendError(nullptr, QOR_HERE, objectName,
                           CString("@qorstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax."));
    }
    // Taken off before the brackets are read, so the order to write is "mode[2]!=1". A "!" on both
    // sides sets the same flag twice and does not cancel out.
    if (endsWith(bridgePart, '!')) {
        item.negated = true;
        bridgePart = bridgePart.mid(0, bridgePart.length() - 1).trimmed();
    }
    // For "mode[2]", open is 4 and close is 6, so the one character between them gives element 2
    // and the name is cut to "mode". Without a closing bracket the name is left whole and the
    // element keeps its default.
    const int open = bridgePart.find('[', 0);
    const int close = open >= 0 ? bridgePart.find(']', open + 1) : -1;
    if (close >= 0) {
        item.element = bridgePart.mid(open + 1, close - open - 1).toInt(0);
        bridgePart = bridgePart.mid(0, open).trimmed();
    }
    if (startsWith(valuePart, '!')) {
        item.negated = true;
        valuePart = valuePart.mid(1, -1).trimmed();
    }
    item.bridgeName = bridgePart;
    CStringArray pieces;
    valuePart.split(pieces, ' ', true);
    if (pieces.count() == 0)
        return appendError(nullptr, QOR_HERE, objectName,
                           CString("@qorstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'"),
                           condition);
    // The values are alternatives, and a negation covers the whole list, which is why "1 !2" is
    // refused instead of being read as a mix.
    for (int i = 0; i < pieces.count(); ++i) {
        if (startsWith(pieces[i], '!'))
            return appendError(nullptr, QOR_HERE, objectName,
                               CString("@qorstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only "
                                       "allowed before the list of values: '%1'"),
                               valuePart);
        bool ok = false;
        const int value = pieces[i].toInt(0, &ok);
        if (!ok)
            return appendError(nullptr, QOR_HERE, objectName,
                               CString("@qorstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'"),
                               pieces[i]);
        item.values.add(value);
    }
    return nullptr;
}

// The text cut to at most limit characters.
CString bounded(const CString& text, int limit)
{
    return text.length() <= limit ? text : text.mid(0, limit);
}

} // namespace

CStateSwitchItemArray::~CStateSwitchItemArray()
{
    // The array stores untyped pointers, so the cast is needed for the item's destructor to run.
    // The same holds for the two other owning lists in this file.
    for (void* item : items)
        delete static_cast<CStateSwitchItem*>(item);
}

CStateSwitchItem& CStateSwitchItemArray::addItem()
{
    // Allocated singly, so the returned reference stays valid when later additions make the
    // pointer array grow.
    auto* item = new CStateSwitchItem();
    items.append(item);
    return *item;
}

CStateSwitchData::~CStateSwitchData()
{
    for (void* group : groups)
        delete static_cast<CStateSwitchItemArray*>(group);
}

CStateSwitchItemArray& CStateSwitchData::addGroup()
{
    auto* group = new CStateSwitchItemArray();
    groups.append(group);
    return *group;
}

CObject* CStateSwitch::create(CObjectClass* record)
{
    auto* object = new CStateSwitch();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CStateSwitch::registerHandlers(CObjectClass* record)
{
    // Adds no commands of its own; after loading, the switch is driven by the UI parameter
    // callbacks.
    CObject::registerHandlers(record);
}

CStateSwitch::~CStateSwitch()
{
    for (void* record : conditionals)
        delete static_cast<CStateSwitchData*>(record);
}

CStateSwitchData& CStateSwitch::addStateData()
{
    auto* record = new CStateSwitchData();
    conditionals.append(record);
    return *record;
}

CErrorTrace* CStateSwitch::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    CStringArray paths;
    getAttr(CString("target")).split(paths, ' ', true);
    for (int i = 0; i < paths.count(); ++i) {
        CObject* target = nullptr;
        // One path that cannot be resolved ends the loading with an error, so setStateTag starts
        // out with a complete list.
        if (CErrorTrace* chain = findObjectChecked(target, paths[i]))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        targets.append(target);
    }
    // Must be set before registerState, whose parser uses it for conditions that name no bridge,
    // such as "1 2".
    defaultBridge = getAttr(CString("bridge"));
    if (CErrorTrace* chain = registerState(this))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Forced, because updateStates otherwise ignores calls until the switch is past stateReady;
    // this gives the targets their first state.
    if (CErrorTrace* chain = updateStates(true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CStateSwitch::registerState(CObject* object)
{
    if (object->tag == kStateDataTag) {
        const CString condition(object->getAttr(CString("if")));
        const CString stateTag(object->getAttr(CString("state-tag")));
        const CString stateTarget(object->getAttr(CString("state-target")));
        CStringArray names;
        object->getAttr(CString("state-attrs")).split(names, ' ', false);
        if (names.count() == 0 && stateTag.isEmpty())
            return appendError(
                nullptr, QOR_HERE, fullName,
                CString(
                    "@qorstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1"),
                object->fullName);
        // Collected before a record is made, so a reserved name is reported without leaving a
        // half-filled record behind.
        CAttrMap values;
        for (int i = 0; i < names.count(); ++i) {
            if (isReservedName(names[i]))
                return appendError(nullptr, QOR_HERE, fullName,
                                   CString("@qorstr_CStateSwitch_registerState_ReservedStateName Reserved attribute "
                                           "name specified in state-attrs in %1"),
                                   object->fullName);
            values[names[i]].setFromText(object->getAttr(names[i]));
        }
        // Elements without an "if" share the one fallback record and merge there, while each
        // condition gets a record of its own.
        CStateSwitchData* record = &fallback;
        if (!condition.isEmpty()) {
            record = &addStateData();
            if (CErrorTrace* chain = parseExpression(condition, defaultBridge, *record, this, fullName))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        // An untagged element leaves the tag alone, so in the fallback an earlier tag survives a
        // later element that sets attributes only.
        if (!stateTag.isEmpty())
            record->stateTag = stateTag;
        // The key is the attribute's text as written, possibly several paths, which applyStateData
        // splits. Fallback elements with the same text share an entry, and for the same attribute
        // the later value wins.
        CAttrMap& entry = record->targets.findOrInsert(stateTarget)->value;
        for (auto it = values.begin(); it != values.end(); ++it)
            entry[it->key] = it->value;
    }
    // Children appended meanwhile (the UI parameters) are visited too.
    for (int i = 0; i < object->children.count(); ++i) {
        if (CErrorTrace* chain = registerState(object->children.getAs<CObject>(i)))
            return chain;
    }
    return nullptr;
}

CErrorTrace* CStateSwitch::parseExpression(const CString& text, const CString& defaultBridge, CStateSwitchData& record,
                                           CStateSwitch* owner, const CString& objectName)
{
    CStringArray groupTexts;
    // "|" binds more loosely than "&": "a=1&b=2|c=3" gives two groups, one with a and b, one with
    // c. One complete group is enough for the record to hold.
    text.split(groupTexts, '|', true);
    if (groupTexts.count() == 0)
        return appendError(
            nullptr, QOR_HERE, objectName,
            CString("@qorstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'"),
            text);
    for (int g = 0; g < groupTexts.count(); ++g) {
        // Added before its text is checked, so after an error the record keeps what was read up to
        // that point and should not be evaluated.
        CStateSwitchItemArray& group = record.addGroup();
        CStringArray conditions;
        groupTexts[g].split(conditions, '&', true);
        if (conditions.count() == 0)
            return appendError(
                nullptr, QOR_HERE, objectName,
                CString("@qorstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'"),
                groupTexts[g]);
        for (int c = 0; c < conditions.count(); ++c) {
            CStateSwitchItem& item = group.addItem();
            if (CErrorTrace* chain = parseCondition(conditions[c], defaultBridge, item, objectName))
                return chain;
            // Without an owner the text is only parsed: no bridge is looked up, no parameter is
            // created and paramKey is not set here.
            if (owner == nullptr)
                continue;
            if (CErrorTrace* chain = owner->createUIParam(item))
                return appendError(chain, QOR_HERE, objectName, g_emptyString);
        }
    }
    return nullptr;
}

CErrorTrace* CStateSwitch::createUIParam(CStateSwitchItem& item)
{
    CParamBridge* bridge = nullptr;
    if (CErrorTrace* chain = findObjectChecked(bridge, item.bridgeName))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Filed and looked up by the full name, whatever path the condition wrote.
    item.paramKey = bridge->fullName;
    // One parameter serves all conditions on the same bridge, even for different elements, because
    // conditionHolds passes the element when it reads the value.
    if (paramsByName.find(item.paramKey) != nullptr)
        return nullptr;
    CAttrMap arguments;
    arguments[CString("bridge")].setFromText(bridge->fullName);
    arguments[CString("element")].setFromText(CString("{*/^ element}"));
    // Hands the switch's own selector setting to the new parameter, so that its current group is
    // chosen the same way.
    arguments[CString("group-selector")].setFromText(getAttr(CString("group-selector")));
    CUIParam* param = nullptr;
    // The new parameter is not filed here; paramsByName is filled by onRegisterUIParam.
    if (CErrorTrace* chain =
            createChild(param, CString(kUIParamTag), CString("ui-param-dynamic"), true, nullptr, &arguments))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CStateSwitch::onRegisterUIParam(CUIParam* param)
{
    // Only parameters bound to a bridge can answer a condition.
    if (param->bridge == nullptr)
        return;
    // A second parameter for the same bridge replaces the first, so conditions read the one
    // registered last.
    paramsByName.findOrInsert(param->bridge->fullName)->value = param;
}

CErrorTrace* CStateSwitch::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    // Which parameter changed does not matter, since a record can depend on several; the whole set
    // is judged again.
    if (CErrorTrace* chain = updateStates(false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

bool CStateSwitch::conditionHolds(const CStateSwitchItem& item)
{
    const auto* node = item.paramKey.isEmpty() ? nullptr : paramsByName.find(item.paramKey);
    // An unanswerable condition is logged and counts as true, negated or not, so the other
    // conditions in its group decide the outcome.
    if (node == nullptr) {
        CString line("No UIParam for ");
        line.append(item.bridgeName);
        line = bounded(line, kMaxLogLine);
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(fullName);
            line = bounded(line, kMaxLogLineWithName);
        }
        logLine(line);
        return true;
    }
    const CParamValueRecord stored = node->value->getStoredValues(item.element, -1);
    const bool found = item.values.contains(roundHalfAwayToInt32(stored.v[0]));
    // True when exactly one of the two is set. A stored 1.6 rounds to 2, so with values 2 and 3
    // the condition holds, and its negated form does not.
    return found != item.negated;
}

bool CStateSwitch::holds(const CStateSwitchData& record)
{
    for (int g = 0; g < record.groupCount(); ++g) {
        const CStateSwitchItemArray& group = record.group(g);
        // Evaluation stops at the first failing condition and at the first group that holds. A
        // record without groups never holds, whereas an empty group would; parseExpression reports
        // an error for empty lists.
        bool all = true;
        for (int i = 0; i < group.count() && all; ++i)
            all = conditionHolds(group.item(i));
        if (all)
            return true;
    }
    return false;
}

CErrorTrace* CStateSwitch::updateStates(bool forced)
{
    if (!forced && state <= stateReady)
        return nullptr;
    // Conditions are judged before anything is applied, so the changes made by one record cannot
    // alter the verdict on another in the same pass.
    CIntArray holding;
    for (int i = 0; i < conditionals.count(); ++i) {
        if (holds(conditional(i)))
            holding.add(i);
    }
    if (holding.isEmpty()) {
        if (CErrorTrace* chain = applyStateData(fallback))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    // Several records can hold at once. They are applied in the order they were registered, so
    // where two set the same attribute on a target the later one prevails.
    for (int i = 0; i < holding.count(); ++i) {
        if (CErrorTrace* chain = applyStateData(conditional(holding[i])))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CStateSwitch::applyStateData(const CStateSwitchData& record)
{
    // The tag goes first because it may destroy and rebuild targets; attributes set earlier would
    // be lost with the old objects.
    if (!record.stateTag.isEmpty()) {
        if (CErrorTrace* chain = setStateTag(record.stateTag))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    for (auto it = record.targets.begin(); it != record.targets.end(); ++it) {
        CStringArray paths;
        it->key.split(paths, ' ', true);
        for (int i = 0; i < paths.count(); ++i) {
            CObject* target = nullptr;
            // Looked up on each application instead of being cached, since a tag change can put a
            // new object at the same path.
            if (CErrorTrace* chain = findObjectChecked(target, paths[i]))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            if (CErrorTrace* chain = target->applyAttributes(it->value, true))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    return nullptr;
}

CErrorTrace* CStateSwitch::setStateTag(const CString& tag)
{
    if (tag == currentStateTag)
        return nullptr;
    for (int i = 0; i < targets.count(); ++i) {
        auto* target = targets.getAs<CObject>(i);
        // A slot emptied by a failed replacement has no parent left to build in, nor has a root.
        if (target == nullptr || target->parent == nullptr)
            continue;
        CObject* parent = target->parent;
        // Copied out, together with the parent pointer, because the target is about to be
        // destroyed and its replacement must take over the name.
        const CString name(target->getAttr(CString("name")));
        // A missing template is refused before anything is made, so the target stays.
        if (!parent->hasTemplate(tag)) {
            CObject* none = nullptr;
            // Called for the error it returns, to which this switch's position is then added.
            return appendError(parent->createChild(none, tag, name, true, nullptr, nullptr), QOR_HERE, fullName,
                               g_emptyString);
        }
        // The old object goes first and its slot is emptied at once, so targets holds no dangling
        // pointer while createChild runs.
        CObject::destroyTree(target);
        *targets.at(i) = nullptr;
        CObject* made = nullptr;
        CErrorTrace* chain = parent->createChild(made, tag, name, true, nullptr, nullptr);
        // A replacement whose life cycle failed stays linked under the parent, so it stays the target.
        *targets.at(i) = made;
        // Stops here, leaving the remaining targets on their previous template.
        if (chain != nullptr)
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    // Recorded only after the loop has finished, so after a failure the same tag is not taken as
    // current and the next update tries it again.
    currentStateTag = tag;
    return nullptr;
}

} // namespace qor
