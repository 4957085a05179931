/*
 * Stores the values of one audio parameter and passes each accepted change on to those that depend
 * on it. setValues is the way in: it checks the change, fills any gap before it and applies it,
 * with undo capture if asked. announceChange then serves the change list or collector, the
 * registry, the bridges and the filters, in that order. Definitions, resets, strings and preset
 * names are turned into changes and take the same path. Nested calls hand on their lock scope as
 * the outer one, so one operation stays under one lock.
 */
#include "CAudioParam.h"

#include "CAudioParamChange.h"
#include "CAudioParamCollector.h"
#include "CAudioParamConsumer.h"
#include "CAudioParamFilter.h"
#include "CAudioParamLock.h"
#include "CAudioParamNotification.h"
#include "CAudioParamRegistry.h"
#include "CAudioParamUndoData.h"
#include "CInlineArray.h"

#include "Core/CMemPool.h"

#include <new>

namespace qor {

namespace {

const CString kUserPresetName(CString::ConstantTag{}, "User");

// Elements held by group g of a storage (0 for a group it does not have).
int32_t elementsOf(const CAudioParamStorage& storage, int32_t group)
{
    return storage.elementCount(group);
}

} // namespace

CAudioParam::CAudioParam() : name(&g_emptyString) {}

CAudioParam::~CAudioParam()
{
    audioBatch.releaseAll();
    // Every consumer record, free or in use, lies inside one of these blocks, so pointers from
    // takeConsumerRecord end with the parameter.
    for (int i = 0; i < m_consumerBlocks.count(); ++i)
        memFree(m_consumerBlocks.get(i));
}

// Appends one element as the shared values give it. Items are copied into localItems, so the
// appended ids are valid in that map and not in the one they came from; the caller has to pass
// localItems on together with out.
template <class Array>
void CAudioParam::appendSharedElement(int32_t element, Array& out, CAudioParamData& localItems) const
{
    const CAudioParamFormat& format = values.format();
    const int32_t size = format.elementSize;
    const double* source = nullptr;
    const CAudioParamData* sourceItems = &values.items();
    if (values.sharedElementCount() > 0) {
        source = values.readElement(-1, element);
    } else if (const CAudioParamValueRow* row = info.defaultRow(0);
               row != nullptr && size > 0 && row->count() >= size) {
        // Nothing shared yet (an empty group-9999 change, say): the definition's default stands in.
        const int32_t available = row->count() / size;
        // An element beyond the default row takes the row's first element. With an element size of
        // 2 and a row of 6 values there are 3 elements: element 2 starts at value 4, element 5 at
        // value 0.
        const int32_t index = element >= 0 && element < available ? element : 0;
        source = row->data() + static_cast<int64_t>(index) * size;
        sourceItems = &info.items;
    }
    // One value is appended for each component even when no source was found, so out always grows
    // by a whole element.
    for (int32_t j = 0; j < size; ++j) {
        const double value = source != nullptr ? source[j] : 0.0;
        if (!format.holdsItems()) {
            out.append(value);
            continue;
        }
        out.append(localItems.addItemCopyOrEmpty(CAudioParamData::idFromValue(value), *sourceItems, format.dataType));
    }
}

double CAudioParam::currentValue(int32_t group, int32_t element, int32_t component) const
{
    if (!values.isDefined())
        return 0.0;
    const int32_t size = values.format().elementSize;
    if (component < 0 || component >= size)
        return 0.0;
    // The storage answers first; only when it has nothing to read does the definition's default
    // row stand in, and after that 0.0.
    if (const double* value = values.readElement(group, element))
        return value[component];
    const CAudioParamValueRow* row = info.defaultRow(0);
    // The component check above has made sure that size is at least 1, so this test leaves at
    // least one whole element in the row and the division below is valid.
    if (row == nullptr || row->count() < size)
        return 0.0;
    const int32_t available = row->count() / size;
    const int32_t index = element >= 0 && element < available ? element : 0;
    return (*row)[index * size + component];
}

void CAudioParam::setValues(const CAudioParamChange& change, CAudioParamLock* outer,
                            const CAudioParamChangeContext& context)
{
    // A malformed change or one with a value that is not finite is dropped whole, before the lock
    // is taken: nothing is stored, captured for undo or announced.
    if (!change.isWellFormed() || !change.hasFiniteValues())
        return;
    CAudioParamLock scope(lock, outer);

    // A change that starts beyond the group's elements is widened down to them, the gap taking the
    // shared values, so that every copy of the values sees the same elements.
    const int32_t held = change.isAllGroups() ? 0 : elementsOf(values, change.group);
    // The formats have to match because the gap's values, in the storage's format, and the
    // change's own values end up in one array.
    if (!change.isAllGroups() && change.first > held && values.isDefined() && values.format() == change.format) {
        const int32_t size = change.format.elementSize;
        // With 2 elements held, a change with first 5 and count 1 gets elements 2, 3 and 4 put in
        // front and becomes first 2, count 4.
        CInlineArray<double, 4> widened;
        CAudioParamData localItems;
        // The change's ids are reused as they stand, so its items have to be in localItems before
        // the gap's items are added to the same map.
        if (change.format.holdsItems() && change.items != nullptr)
            localItems.assign(*change.items);
        for (int32_t e = held; e < change.first; ++e)
            appendSharedElement(e, widened, localItems);
        for (int32_t i = 0; i < change.count * size; ++i)
            widened.append(change.values[i]);
        CAudioParamChange wide = change;
        wide.first = held;
        wide.count = change.first - held + change.count;
        wide.values = widened.data();
        wide.items = change.format.holdsItems() ? &localItems : change.items;
        // This goes one level deep: the lock is still held and the wide change starts exactly at
        // held, so the nested call finds no gap. widened and localItems live until it returns.
        setValues(wide, &scope, context);
        return;
    }

    // Undo needs the group's values from both sides of apply, taken under the same lock so that no
    // other change slips in between.
    if (context.undo != nullptr && !info.isUndoDisabled) {
        context.undo->captureBefore(*name, change.group, values, false);
        values.apply(change);
        context.undo->captureAfter(*name, change.group, values, false);
    } else {
        values.apply(change);
    }

    // Announcing comes after storing because receivers read the parameter itself, as
    // CAudioExtParam::onNotify does through currentValue.
    announceChange(change, scope, context, true);
}

void CAudioParam::announceChange(const CAudioParamChange& change, CAudioParamLock& scope,
                                 const CAudioParamChangeContext& context, bool withRegistryHook)
{
    // A change list from the caller takes the place of delivery by the collector; a change goes to
    // one of the two, not to both.
    if (context.changeList != nullptr)
        context.changeList->create(this, change, context.time);
    else if (collector != nullptr)
        collector->deliverChange(this, change, context.immediate, context.time);

    if (withRegistryHook && registry != nullptr)
        registry->applyPresetByParamValue(change, context);

    if (collector != nullptr) {
        // The notification lives only for this call and points to the caller's change and lock
        // scope. A receiver with work to do outside the lock has to queue it on that scope.
        CAudioParamNotification notification;
        notification.sender = change.source;
        notification.key = reinterpret_cast<int64_t>(this);
        notification.param = this;
        notification.change = &change;
        notification.lock = &scope;
        static_cast<CBridgeBase*>(collector)->notifyBridges(&notification);
    }

    // A filter may remove itself (or others) while it runs: the count is read again each time.
    for (int i = 0; i < filters.count(); ++i)
        filters.getAs<CAudioParamFilter>(i)->onSourceChange(this, change, context);
}

void CAudioParam::define(const CAudioParamInfo& definition, CAudioParamLock* outer,
                         const CAudioParamChangeContext& context)
{
    CAudioParamLock scope(lock, outer);
    // A definition with the same name, element size and data type counts as the one already held,
    // so defining again does not reset the current values. Other differences are not looked at.
    if (info.isDefined && definition.name == info.name && definition.format.elementSize == info.format.elementSize &&
        definition.format.dataType == info.format.dataType)
        return;
    // The version counts on across definitions instead of coming from the new one: 3 before the
    // call becomes 4.
    const int32_t version = info.format.version;
    info.assign(definition);
    info.format.version = version + 1;
    info.isDefined = true;

    // Cleared first so that a registry of the previous definition does not stay when the new one
    // names none or is not a float of element size 1. A path that leads to an object of another
    // type also gives null.
    registry = nullptr;
    if (!info.registryName.isEmpty() && info.format.elementSize == 1 &&
        info.format.dataType == CAudioParamFormat::kFloat && collector != nullptr)
        registry = dynamic_cast<CAudioParamRegistry*>(collector->findObjectByPath(info.registryName));

    // The undo data of the caller is left out on purpose of this copy, so setting the default
    // values records no undo step.
    CAudioParamChangeContext announce;
    announce.changeList = context.changeList;
    announce.immediate = context.immediate;
    announce.time = context.time;
    const int32_t size = info.format.elementSize;
    // Row 0 is sent first, as a change of all groups; each later row then goes to the group of its
    // own index, so row 2 is for group 2. Group 0 has no row of its own here.
    for (int k = 0; k < info.defaultRows.count(); ++k) {
        const CAudioParamValueRow& row = *info.defaultRows.at(k);
        CAudioParamChange change;
        change.group = k == 0 ? CAudioParamChange::kAllGroups : k;
        change.first = 0;
        change.count = size > 0 ? row.count() / size : 0;
        change.replaceRest = true;
        change.source = this;
        change.format = info.format;
        change.values = row.data();
        change.items = &info.items;
        setValues(change, &scope, announce);
        // The same change is also kept in defaults, without any announcement. The reset functions
        // read their values from there.
        defaults.apply(change);
    }
}

CAudioParamChange CAudioParam::groupResetChange(int32_t group) const
{
    CAudioParamChange change;
    change.group = group;
    change.first = 0;
    change.replaceRest = true;
    change.source = const_cast<CAudioParam*>(this);
    change.format = defaults.format();
    change.items = &defaults.items();
    // The change points into defaults without a copy, so it holds only as long as defaults is not
    // changed.
    if (defaults.isDefined() && elementsOf(defaults, group) > 0) {
        change.count = elementsOf(defaults, group);
        change.values = defaults.row(group);
    }
    return change;
}

// The returned change may point into fallback and localItems, so the caller owns both and has to
// keep them alive until the change has been used.
CAudioParamChange CAudioParam::elementResetChange(int32_t group, int32_t element, bool useFirstElement,
                                                  CInlineArray<double, 4>& fallback, CAudioParamData& localItems) const
{
    // The elements between the group's last and this one take the shared values: setValues widens
    // the change down to them, so the reset is one change however far the element lies.
    const int32_t d = useFirstElement ? 0 : group;
    // With useFirstElement, a reset of element 4 in group 3 takes the default of element 0 in
    // group 0, while the change still targets element 4 of group 3.
    const int32_t c = useFirstElement ? 0 : element;
    CAudioParamChange change;
    change.group = group;
    change.first = element;
    change.count = 1;
    change.source = const_cast<CAudioParam*>(this);
    if (defaults.isDefined() && c < elementsOf(defaults, d)) {
        change.format = defaults.format();
        change.items = &defaults.items();
        change.values = defaults.row(d) + static_cast<int64_t>(c) * defaults.format().elementSize;
        return change;
    }
    appendSharedElement(c, fallback, localItems);
    // The format follows the origin of the values: the fallback was built in the format of the
    // current values, the branch above uses that of the defaults.
    change.format = values.format();
    change.values = fallback.data();
    change.items = &localItems;
    return change;
}

void CAudioParam::resetToDefault(int32_t group, int32_t element, CAudioParamLock* outer,
                                 const CAudioParamChangeContext& context, bool useFirstElement)
{
    CAudioParamLock scope(lock, outer);
    // One scope spans all the changes, so another thread that takes the lock does not meet a
    // half-finished reset.
    forEachResetChange(group, element, useFirstElement,
                       [&](const CAudioParamChange& change) { setValues(change, &scope, context); });
}

bool CAudioParam::changeAlters(const CAudioParamChange& change, int32_t group, int32_t element) const
{
    if (!values.isDefined() || !change.isWellFormed() || !change.hasFiniteValues())
        return false;
    // A change of all groups counts as altering without a comparison, so the answer can be true
    // even when the values are equal.
    if (change.isAllGroups())
        return true;
    if (change.group != group || !(change.format == values.format()) || element < 0)
        return false;
    const int32_t size = change.format.elementSize;
    if (element >= change.first && element - change.first < change.count) {
        // Ids from the change and from the storage may name items in different maps, so comparing
        // the numbers would prove nothing; a covered element counts as altered.
        if (change.format.holdsItems())
            return true;
        // The values start at the change's first element: for first 2, element 4 begins at 2 *
        // size.
        const double* next = change.values + static_cast<int64_t>(element - change.first) * size;
        for (int32_t k = 0; k < size; ++k) {
            if (next[k] != currentValue(group, element, k))
                return true;
        }
        return false;
    }
    // Ended by replace-rest, the element reads the shared values from then on.
    if (!change.replaceRest || element < change.first + change.count || element >= elementsOf(values, group))
        return false;
    if (change.format.holdsItems())
        return true;
    // Group -1 reads the shared values at the same index. If they equal what the group holds now,
    // losing the element changes nothing.
    for (int32_t k = 0; k < size; ++k) {
        if (currentValue(-1, element, k) != currentValue(group, element, k))
            return true;
    }
    return false;
}

bool CAudioParam::resetAlters(int32_t group, int32_t element, bool useFirstElement, int32_t keyGroup,
                              int32_t keyElement) const
{
    if (!info.isDefined || group >= values.groupCount())
        return false;
    // A negative group stands for a reset of all groups. The larger count is used because a group
    // may exist on one side only: with 2 groups in defaults and 4 in values, keyGroup 3 is still
    // examined.
    if (group < 0) {
        const int32_t groups =
            defaults.groupCount() > values.groupCount() ? defaults.groupCount() : values.groupCount();
        return keyGroup >= 0 && keyGroup < groups && changeAlters(groupResetChange(keyGroup), keyGroup, keyElement);
    }
    if (keyGroup != group)
        return false;
    // Element -1 stands for the whole group; other negative elements match nothing.
    if (element == -1)
        return changeAlters(groupResetChange(group), keyGroup, keyElement);
    if (element < 0 || keyElement != element)
        return false;
    CInlineArray<double, 4> fallback;
    CAudioParamData localItems;
    return changeAlters(elementResetChange(group, element, useFirstElement, fallback, localItems), keyGroup,
                        keyElement);
}

void CAudioParam::setString(int32_t group, int32_t element, const CString& text, void* source,
                            CAudioParamUndoData* undo, CAudioParamChangeList* changeList)
{
    CAudioParamData localItems;
    const double id = localItems.addString(text);
    CAudioParamLock scope(lock, nullptr);
    // Checked under the lock because define may replace the type from another thread. An undefined
    // parameter or one of another type ignores the text.
    if (!info.isDefined || info.format.dataType != CAudioParamFormat::kString)
        return;
    CAudioParamChange change;
    change.group = group;
    change.first = element;
    change.count = 1;
    change.source = source;
    change.format = info.format;
    change.values = &id;
    change.items = &localItems;
    CAudioParamChangeContext context;
    context.undo = undo;
    context.changeList = changeList;
    setValues(change, &scope, context);
}

CString CAudioParam::getValueText(int32_t group, int32_t element) const
{
    if (!info.isDefined || info.format.dataType != CAudioParamFormat::kString)
        return CString();
    const int32_t id = CAudioParamData::idFromValue(currentValue(group, element));
    // An id has meaning only in the map it came from. When the storage has no value here,
    // currentValue took the id from the definition's default row, so the text is looked up among
    // the definition's items.
    if (values.readElement(group, element) == nullptr)
        return info.items.getString(id);
    return values.items().getString(id);
}

void CAudioParam::setPresetNamesToUser(int32_t group, CAudioParamUndoData* undo)
{
    // Held for the whole walk so that addLinkedNameParam cannot change the array meanwhile; each
    // linked parameter's own lock is taken inside it.
    CCriticalSection::CScope links(linkLock);
    for (int i = 0; i < linkedNameParams.count(); ++i) {
        auto* linked = linkedNameParams.getAs<CAudioParam>(i);
        CAudioParamLock scope(linked->lock, nullptr);
        if (!linked->info.isDefined || linked->info.format.dataType != CAudioParamFormat::kString)
            continue;
        double value = 0.0;
        // The group's first element decides; a group without elements shows the first shared
        // value.
        if (linked->values.isDefined()) {
            if (elementsOf(linked->values, group) > 0)
                value = linked->values.row(group)[0];
            else if (linked->values.sharedRowLength() > 0)
                value = linked->values.sharedRow()[0];
        }
        // A parameter that already shows this name is left alone, so it gets no needless undo step
        // or announcement.
        if (linked->values.items().getString(CAudioParamData::idFromValue(value)) == kUserPresetName)
            continue;
        CAudioParamData localItems;
        const double id = localItems.addString(kUserPresetName);
        CAudioParamChange change;
        change.group = group;
        change.count = 1;
        change.source = this;
        change.format = linked->info.format;
        change.values = &id;
        change.items = &localItems;
        CAudioParamChangeContext context;
        context.undo = undo;
        linked->setValues(change, &scope, context);
    }
}

void CAudioParam::addLinkedNameParam(CAudioParam* param)
{
    CCriticalSection::CScope links(linkLock);
    if (linkedNameParams.indexOf(param) < 0)
        linkedNameParams.append(param);
}

void CAudioParam::addFilter(CAudioParamFilter* filter, double time)
{
    filters.append(filter);
    // The current values are replayed to the new filter alone, not through announceChange, so no
    // other receiver sees them. The shared values go first, as a change of all groups, and the
    // groups follow in order.
    CAudioParamChangeContext seed;
    seed.immediate = true;
    seed.time = time;
    const int32_t size = values.format().elementSize;
    CAudioParamChange change;
    change.group = CAudioParamChange::kAllGroups;
    change.first = 0;
    // The row length counts values and the change counts elements: 6 values of element size 2 give
    // 3.
    change.count = size > 0 ? values.sharedRowLength() / size : 0;
    change.replaceRest = true;
    change.source = this;
    change.format = info.format;
    change.values = change.count > 0 ? values.sharedRow() : nullptr;
    // The ids of the current values name items of the values' own map.
    change.items = &values.items();
    filter->onSourceChange(this, change, seed);
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        change.group = g;
        change.count = values.elementCount(g);
        change.values = values.row(g);
        filter->onSourceChange(this, change, seed);
    }
}

void CAudioParam::removeFilter(CAudioParamFilter* filter)
{
    // Running downwards keeps a removal from shifting entries not yet visited, and a filter that
    // was added twice is removed completely.
    for (int i = filters.count() - 1; i >= 0; --i) {
        if (filters.get(i) == filter)
            filters.removeAt(i);
    }
}

CAudioParamConsumer* CAudioParam::takeConsumerRecord()
{
    if (m_freeConsumers == nullptr) {
        // Callers have to expect null: once the free list is empty and the block limit is reached,
        // no more records are made.
        if (m_consumerBlocks.count() >= kMaxConsumerBlocks)
            return nullptr;
        auto* block = static_cast<CAudioParamConsumer*>(memAlloc(sizeof(CAudioParamConsumer) * kConsumerBlockSize));
        // Each record is chained to its neighbour and the last one ends the list, so the whole
        // block becomes the free list. Records never move, which keeps pointers to them valid.
        for (int i = 0; i < kConsumerBlockSize; ++i) {
            new (&block[i]) CAudioParamConsumer();
            block[i].next = i + 1 < kConsumerBlockSize ? &block[i + 1] : nullptr;
        }
        m_consumerBlocks.append(block);
        m_freeConsumers = block;
    }
    CAudioParamConsumer* consumer = m_freeConsumers;
    // The free list has to move on before the record is reset, because the reset overwrites next.
    m_freeConsumers = consumer->next;
    *consumer = CAudioParamConsumer();
    consumer->param = this;
    consumer->next = consumers;
    consumers = consumer;
    return consumer;
}

void CAudioParam::removeConsumer(CAudioParamConsumer* consumer)
{
    // link is the address of the pointer that leads to the current record, so removing the head
    // needs no special case. A record that is not in the list leaves both lists unchanged.
    for (CAudioParamConsumer** link = &consumers; *link != nullptr; link = &(*link)->next) {
        if (*link != consumer)
            continue;
        *link = consumer->next;
        *consumer = CAudioParamConsumer();
        // The record goes to the front of the free list and is the next one handed out; its memory
        // stays allocated until the parameter is destroyed.
        consumer->next = m_freeConsumers;
        m_freeConsumers = consumer;
        return;
    }
}

} // namespace qor
