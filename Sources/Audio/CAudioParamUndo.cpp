#include "CAudioParamUndo.h"

#include "CAudioParam.h"
#include "CAudioParamChange.h"
#include "CAudioParamChangeContext.h"
#include "CAudioParamChangeList.h"
#include "CAudioParamCollector.h"
#include "CAudioParamData.h"
#include "CAudioParamUndoGroup.h"
#include "CAudioParamUndoParam.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

#include <memory>
#include <vector>

namespace qor {

namespace {

const CString kHistoryStart("Undo history start");

bool sameGroupShape(const CAudioParamUndoGroup& a, const CAudioParamUndoGroup& b)
{
    return a.group == b.group && a.afterCount == b.afterCount && a.format == b.format;
}

} // namespace

CObject* CAudioParamUndo::create(CObjectClass* record)
{
    auto* object = new CAudioParamUndo();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamUndo::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioParamUndo::~CAudioParamUndo()
{
    delete steps;
}

CErrorTrace* CAudioParamUndo::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const int32_t configured = getAttrInt(CString("undo-count-max"));
    maxSteps = configured > kMinSteps ? configured : kMinSteps;
    if (collector == nullptr) {
        if (CErrorTrace* chain = findObjectByAttr(collector, CString("param-collector"), false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

bool CAudioParamUndo::canMerge(const CAudioParamUndoData& older, const CAudioParamUndoData& newer)
{
    if (!older.isMergeable || !newer.isMergeable || older.mergeId != newer.mergeId)
        return false;
    if (older.params.count() != newer.params.count())
        return false;
    for (const auto& node : older.params) {
        const auto* other = newer.params.find(node.key);
        if (other == nullptr || other->value.groupCount() != node.value.groupCount())
            return false;
        for (int g = 0; g < node.value.groupCount(); ++g) {
            if (!sameGroupShape(*node.value.groupAt(g), *other->value.groupAt(g)))
                return false;
        }
    }
    return true;
}

void CAudioParamUndo::mergeAfterValues(CAudioParamUndoData& older, const CAudioParamUndoData& newer)
{
    for (auto& node : older.params) {
        const CAudioParamUndoParam& source = newer.params.find(node.key)->value;
        for (int g = 0; g < node.value.groupCount(); ++g) {
            CAudioParamUndoGroup& target = *node.value.groupAt(g);
            const CAudioParamUndoGroup& from = *source.groupAt(g);
            if (!target.format.holdsItems()) {
                target.afterValues.assign(from.afterValues.data(), from.afterValues.count());
                target.afterCount = from.afterCount;
                continue;
            }
            // The before side may name the same items as the after side: only ids no before value
            // names are released.
            for (double id : target.afterValues) {
                bool usedBefore = false;
                for (double before : target.beforeValues)
                    usedBefore = usedBefore || before == id;
                if (!usedBefore)
                    target.items.removeItem(CAudioParamData::idFromValue(id));
            }
            target.afterValues.setCount(from.afterValues.count(), false);
            for (int i = 0; i < from.afterValues.count(); ++i) {
                const int32_t id = CAudioParamData::idFromValue(from.afterValues[i]);
                target.afterValues[i] = target.items.addItemCopyOrEmpty(id, from.items, target.format.dataType);
            }
            target.afterCount = from.afterCount;
        }
    }
}

void CAudioParamUndo::addStep(CAudioParamUndoData* record)
{
    std::unique_ptr<CAudioParamUndoData> owned(record);
    if (owned == nullptr)
        return;
    CCriticalSection::CScope scope(lock);
    // An action that left every value as it found it (a sideways drag on a knob, a reset of values
    // at their defaults, the preset that is already loaded) is nothing to undo, and a step for it
    // would make the next undo seem to do nothing.
    if (owned->changesNothing())
        return;
    if (steps == nullptr)
        steps = new CAudioParamUndoDataList();
    if (steps->position > 0) {
        CAudioParamUndoData& previous = *steps->at(steps->position - 1);
        if (canMerge(previous, *owned)) {
            mergeAfterValues(previous, *owned);
            // A change that brought the values back to where the step began (a wheel notch up, then
            // one down) leaves it nothing to undo: it goes, as a step that changes nothing never comes.
            if (previous.changesNothing()) {
                steps->steps.removeAt(steps->position - 1);
                --steps->position;
                onHistoryChanged();
            }
            return;
        }
    }
    while (steps->count() > steps->position)
        steps->steps.removeAt(steps->count() - 1);
    if (steps->count() >= maxSteps)
        steps->steps.removeAt(0);
    steps->steps.adopt(owned.release());
    steps->position = steps->count();
    onHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringArray& names, int32_t& position)
{
    names.clear();
    names.add(kHistoryStart);
    CCriticalSection::CScope scope(lock);
    position = 0;
    if (steps == nullptr)
        return;
    for (int i = 0; i < steps->count(); ++i)
        names.add(steps->at(i)->label);
    position = steps->position;
}

void CAudioParamUndo::setHistoryPos(int32_t target, bool notify)
{
    // Copies of the records to replay, in replay order, with the side each one replays.
    std::vector<std::pair<std::unique_ptr<CAudioParamUndoData>, bool>> replay;
    {
        CCriticalSection::CScope scope(lock);
        if (steps == nullptr || target < 0 || target > steps->count() || target == steps->position)
            return;
        while (steps->position < target) {
            auto copy = std::make_unique<CAudioParamUndoData>();
            copy->assign(*steps->at(steps->position));
            replay.emplace_back(std::move(copy), true);
            ++steps->position;
        }
        while (steps->position > target) {
            --steps->position;
            auto copy = std::make_unique<CAudioParamUndoData>();
            copy->assign(*steps->at(steps->position));
            replay.emplace_back(std::move(copy), false);
        }
    }
    // The editors hear the new position before the replay calls the host: one that the host runs
    // inside those calls (an Undo clicked again, a Redo) counts from it.
    if (notify)
        onHistoryChanged();
    for (const auto& [record, after] : replay)
        applyStep(*record, after);
}

CAudioParamUndoDataList* CAudioParamUndo::swapSteps(CAudioParamUndoDataList* other)
{
    CCriticalSection::CScope scope(lock);
    CAudioParamUndoDataList* old = steps;
    steps = other;
    return old;
}

void CAudioParamUndo::applyStep(const CAudioParamUndoData& record, bool after)
{
    if (collector == nullptr)
        return;
    auto* list = new CAudioParamChangeList();
    CAudioParamChangeContext context;
    context.changeList = list;
    for (const auto& node : record.params) {
        CAudioParam* param = collector->getParam(node.key);
        if (param == nullptr)
            continue;
        for (int g = 0; g < node.value.groupCount(); ++g) {
            const CAudioParamUndoGroup& group = *node.value.groupAt(g);
            CAudioParamChange change;
            change.group = group.group;
            change.first = 0;
            change.count = after ? group.afterCount : group.beforeCount;
            change.replaceRest = true;
            change.source = const_cast<CAudioParamUndoData*>(&record);
            change.format = group.format;
            change.values = after ? group.afterValues.data() : group.beforeValues.data();
            change.items = &group.items;
            param->setValues(change, nullptr, context);
        }
    }
    collector->queueChanges(list);
    delete list;
}

} // namespace qor
