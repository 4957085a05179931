/*
 * Turns a process declaration's attributes and child elements into the fields, tables and index
 * lists that graph building reads later. init fills the flags and texts; initChilds then sorts the
 * children by type and, once all are known, joins scopes, declared parameters and smooth-update
 * names to allocations by name. The other functions only read that result: defineParams walks the
 * records initChilds left behind and so defines nothing before it has run, while resolveName works
 * on its two strings alone.
 */
#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Core/CErrorTrace.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

const CString kMultibandFreqParamAttr(CString::ConstantTag{}, "multiband-freq-param");
const CString kMultibandCountParamAttr(CString::ConstantTag{}, "multiband-count-param");
const CString kStackParamAttr(CString::ConstantTag{}, "stack-param");
const CString kIsStackedAttr(CString::ConstantTag{}, "is-stacked");
const CString kIsSmoothUpdateAttr(CString::ConstantTag{}, "is-smooth-update");
const CString kStackIndexShiftAttr(CString::ConstantTag{}, "stack-index-shift");
const CString kIsMultibandAttr(CString::ConstantTag{}, "is-multiband");
const CString kIsTerminalWholeAttr(CString::ConstantTag{}, "is-terminal-whole");
const CString kIsChannelStackAttr(CString::ConstantTag{}, "is-channel-stack");
const CString kIsPrototypeAttr(CString::ConstantTag{}, "is-prototype");
const CString kIsOutOfOrderAttr(CString::ConstantTag{}, "is-outoforder");
const CString kIsGroup0Attr(CString::ConstantTag{}, "is-group0");
const CString kIsElement0Attr(CString::ConstantTag{}, "is-element0");
const CString kBypassStateIdAttr(CString::ConstantTag{}, "bypass-state-id");
const CString kUseAllParamGroupsAttr(CString::ConstantTag{}, "use-all-param-groups");
const CString kUseAllParamElementsAttr(CString::ConstantTag{}, "use-all-param-elements");
const CString kUseTimeShiftAttr(CString::ConstantTag{}, "use-time-shift");
const CString kIsWeightedInputAttr(CString::ConstantTag{}, "is-weighted-input");
const CString kSmoothUpdateParamsAttr(CString::ConstantTag{}, "smooth-update-params");
const CString kNameAttr(CString::ConstantTag{}, "name");
const CString kGroupTag(CString::ConstantTag{}, "core:object");

// The leading dot lets the result be appended straight to a process name: "gain" becomes ".gain",
// and "eq" followed by it reads "eq.gain".
CString dotted(const CString& name)
{
    CString path(".");
    path.append(name);
    return path;
}

// The allocation named name in a table of allocations (the later of equal names), or null.
CAudioParamAllocDef* findByName(const CPtrArray& allocs, const CString& name)
{
    // Walking from the back makes the first hit the last one in document order, so a duplicate
    // name needs no further comparison.
    for (int i = allocs.count() - 1; i >= 0; --i) {
        auto* alloc = allocs.getAs<CAudioParamAllocDef>(i);
        if (alloc->paramName == name)
            return alloc;
    }
    return nullptr;
}

} // namespace

void CAudioProcessDefBase::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioProcessDefBase::init()
{
    // A base class failure is passed on with this definition's location added to the chain, and
    // none of the attributes below has been read then.
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    multibandFreqParam = getAttr(kMultibandFreqParamAttr);
    multibandCountParam = getAttr(kMultibandCountParamAttr);
    stackParam = getAttr(kStackParamAttr);
    isStacked = getAttrBool(kIsStackedAttr);
    isSmoothUpdate = getAttrBool(kIsSmoothUpdateAttr);
    stackIndexShift = getAttrInt(kStackIndexShiftAttr);
    isMultiband = getAttrBool(kIsMultibandAttr);
    isTerminalWhole = getAttrBool(kIsTerminalWholeAttr);
    isChannelStack = getAttrBool(kIsChannelStackAttr);
    isPrototype = getAttrBool(kIsPrototypeAttr);
    isOutOfOrder = getAttrBool(kIsOutOfOrderAttr);
    isGroup0 = getAttrBool(kIsGroup0Attr);
    isElement0 = getAttrBool(kIsElement0Attr);
    bypassStateId = getAttrInt(kBypassStateIdAttr);
    useAllParamGroups = getAttrBool(kUseAllParamGroupsAttr);
    useAllParamElements = getAttrBool(kUseAllParamElementsAttr);
    useTimeShift = getAttrBool(kUseTimeShiftAttr);
    isWeightedInput = getAttrBool(kIsWeightedInputAttr);
    // The only range check here; 0, which an absent attribute gives, passes.
    if (stackIndexShift < 0)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift value "
                           "'%1' specified.",
                           CString::fromInt(stackIndexShift));
    return nullptr;
}

CErrorTrace* CAudioProcessDefBase::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Everything collected is emptied first, so a repeated call rebuilds the lists instead of
    // adding the same children twice.
    paramAllocs.clear();
    remapDefs.setCount(0);
    filterDefs.setCount(0);
    smoothUpdateIndices.setCount(0);
    paramRecords.clear();

    // Both lists live only for this call. Linking by name waits until the loop has ended, because
    // a scope or parameter may stand before its allocation among the children.
    CPtrArray allocsByName; // CAudioParamAllocDef*, in document order
    CPtrArray scopes;       // CAudioParamScopeDef*, in document order
    for (int i = 0; i < children.count(); ++i) {
        auto* child = children.getAs<CObject>(i);
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // On a repeated index the earlier allocation loses its place in the table but stays in
            // allocsByName, so it can still be found by name below.
            paramAllocs.findOrInsert(alloc->index)->value = alloc;
            allocsByName.append(alloc);
            continue;
        }
        if (auto* scope = dynamic_cast<CAudioParamScopeDef*>(child)) {
            scopes.append(scope);
            continue;
        }
        if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            remapDefs.append(remap);
            continue;
        }
        if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
            filterDefs.append(filter);
            continue;
        }
        // A group "eq" holding a parameter "gain" yields the path ".eq.gain". The inner loop takes
        // parameter definitions alone, so a group nested in a group is not entered.
        if (child->tag == kGroupTag) {
            CString groupPath = dotted(child->getAttr(kNameAttr));
            groupPath.append(CString("."));
            for (int j = 0; j < child->children.count(); ++j) {
                auto* param = dynamic_cast<CAudioParamDef*>(child->children.getAs<CObject>(j));
                if (param == nullptr)
                    continue;
                // The record belongs to paramRecords, while param stays a borrowed pointer to an
                // object of the definition tree.
                CAudioProcessParamRecord* record = paramRecords.addNew();
                record->param = param;
                record->path = groupPath;
                record->path.append(param->getAttr(kNameAttr));
            }
        }
        if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
            CAudioProcessParamRecord* record = paramRecords.addNew();
            record->param = param;
            record->path = dotted(param->getAttr(kNameAttr));
        }
    }

    // A name without an allocation is dropped without an error, so the index list can be shorter
    // than the attribute; a name given twice adds its index twice.
    CStringArray smoothNames;
    getAttr(kSmoothUpdateParamsAttr).split(smoothNames, ',', true);
    for (int i = 0; i < smoothNames.count(); ++i) {
        if (CAudioParamAllocDef* alloc = findByName(allocsByName, smoothNames[i]))
            smoothUpdateIndices.append(alloc->index);
    }
    // A scope that matches no allocation stays unlinked without an error. Going forward through
    // the list lets a later scope overwrite the link of an earlier one.
    for (int i = 0; i < scopes.count(); ++i) {
        auto* scope = scopes.getAs<CAudioParamScopeDef>(i);
        if (CAudioParamAllocDef* alloc = findByName(allocsByName, scope->paramName))
            alloc->scopeDef = scope;
    }
    // The match uses the bare name and not the path: ".gain" and ".eq.gain" both link to the
    // allocation "gain", and whichever record comes last stays.
    for (int i = 0; i < paramRecords.count(); ++i) {
        CAudioParamDef* param = paramRecords.at(i)->param;
        if (CAudioParamAllocDef* alloc = findByName(allocsByName, param->getAttr(kNameAttr)))
            alloc->paramDef = param;
    }
    return nullptr;
}

CAudioParamAllocDef* CAudioProcessDefBase::findAlloc(int32_t index) const
{
    const auto* node = paramAllocs.find(index);
    return node != nullptr ? node->value : nullptr;
}

CString CAudioProcessDefBase::resolveName(const CString& path, const CString& baseName)
{
    // With baseName "a.b.c", the path "^.x" first cuts to "a.b" and gives "a.b.x"; "^^gain" cuts
    // twice to "a" and gives "a.gain"; plain "gain" gives "a.b.c.gain".
    const int length = path.length();
    if (length > 0 && path.charAt(0) == '/')
        return path.mid(1, -1);
    CString current(baseName);
    int at = 0;
    while (at < length && path.charAt(at) == '^') {
        // Once the name is empty, further "^" leave it empty, and a rest appended afterwards still
        // gets its dot: "^^gain" on "a.b" gives ".gain".
        const int dot = current.findLast(".", 1, -1);
        current = dot >= 0 ? current.mid(0, dot) : CString();
        ++at;
    }
    // Also reached by an empty path, which returns baseName unchanged.
    if (at == length)
        return current;
    if (path.charAt(at) != '.')
        current.append(CString("."));
    current.append(path.mid(at, -1));
    return current;
}

void CAudioProcessDefBase::defineParams(const CString& processName, CAudioParamCollector* collector, double time) const
{
    // One context serves all the definitions below, so they share the same time and are all marked
    // immediate.
    CAudioParamChangeContext context;
    context.immediate = true;
    context.time = time;
    for (int i = 0; i < paramRecords.count(); ++i) {
        const CAudioProcessParamRecord& record = paramRecords[i];
        const CAudioParamInfo& info = record.param->info;
        if (!(info.isGlobal || info.isStorable || info.isPersistent))
            continue;
        // The path already starts with a dot, so "music" and ".eq.gain" join to "music.eq.gain"
        // without a separator.
        CString name(processName);
        name.append(record.path);
        // The check needs the remappings to be in the collector already, which is why
        // createProcess enters them before it calls this method.
        if (collector->isRemapped(name))
            continue;
        collector->getParam(name)->define(info, nullptr, context);
    }
}

} // namespace qor
