/*
 * Builds an ordered list of texts and tells listeners when it changed. rebuild does the work:
 * initChilds runs it for the first fill, and the capacity setter and the "update-values" command
 * run it again. It gathers into local arrays, so values and fullValues keep the old state until
 * the new texts have been compared with them. The entries come from the virtual collectValues,
 * which a derived class can replace while the fixed entries, the limit and the separator cut stay
 * here.
 */
#include "CValueList.h"

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Parameters/CValueList";

bool sameTexts(const CStringArray& a, const CStringArray& b)
{
    // Equal counts also keep the index below in range for both arrays.
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

CObject* CValueList::create(CObjectClass* record)
{
    auto* object = new CValueList();
    object->classRecord = record;
    // The command table is shared with the record, not copied, so the record has to outlive the
    // object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CValueList::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("max-capacity", QOR_ATTR_SETTER(CValueList, attrMaxCapacity, kSourcePath));
    record->registerCommand("update-values", QOR_COMMAND_HANDLER(CValueList, onUpdateValues, kSourcePath));
}

CErrorTrace* CValueList::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isAddEmptyValue = getAttrBool(CString("add-empty-value"));
    isAddManualItems = getAttrBool(CString("is-add-manual-items"));
    separator = getAttr(CString("separator-char"));
    return nullptr;
}

CErrorTrace* CValueList::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Runs after the base call because readContent walks the children. An empty first fill raises
    // no "values-changed", but "value-list-ready" still follows.
    if (CErrorTrace* chain = rebuild())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = notify(CString("value-list-ready"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CValueList::attrMaxCapacity(CAttrValue& value)
{
    const int32_t capacity = value.getInt(0);
    if (capacity == maxCapacity)
        return nullptr;
    maxCapacity = capacity;
    if (CErrorTrace* chain = rebuild())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CValueList::onUpdateValues()
{
    if (CErrorTrace* chain = rebuild())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CValueList::collectValues(CStringArray& out)
{
    readContent(this, out);
    return nullptr;
}

CErrorTrace* CValueList::rebuild()
{
    CStringArray shown;
    if (isAddEmptyValue)
        shown.add(CString("---"));
    if (isAddManualItems)
        readContent(this, shown);
    // Marks the end of the entries the limit leaves alone: with "---" and a capacity of 3, up to 4
    // texts remain, cut from the end.
    fixedCount = shown.count();
    if (CErrorTrace* chain = collectValues(shown))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (maxCapacity > 0) {
        while (shown.count() > fixedCount + maxCapacity)
            shown.removeAt(shown.count() - 1);
    }
    // Copied before the cut so both lists keep the same indices: with separator "|", "A|B|1" is
    // shown as "A|B" and stays whole here.
    CStringArray full(shown);
    if (!separator.isEmpty()) {
        for (int i = 0; i < shown.count(); ++i) {
            CString* entry = shown.at(i);
            const int at = entry->findLast(separator, -1);
            if (at >= 0)
                *entry = entry->mid(0, at);
        }
    }
    // Both lists are compared, since going from "Low|1" to "Low|2" changes only the full text.
    if (sameTexts(shown, values) && sameTexts(full, fullValues))
        return nullptr;
    values.assign(shown);
    fullValues.assign(full);
    if (CErrorTrace* chain = notify(CString("values-changed"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Raises the event even for an equal list, and leaves fixedCount alone. A later rebuild that gives
// other texts replaces what was set.
CErrorTrace* CValueList::setValues(const CStringArray& list)
{
    values.assign(list);
    fullValues.assign(values);
    if (CErrorTrace* chain = notify(CString("values-changed"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Pieces and breaks collect in text until a paragraph or the end of the children closes the entry:
// "A", a break and "B" give the one entry "A[BR]B".
void CValueList::readContent(const CObject* source, CStringArray& out)
{
    CString text;
    for (int i = 0; i < source->children.count(); ++i) {
        const CObject* child = source->children.getAs<CObject>(i);
        if (child->tag == "content") {
            text.append(child->getAttr(CString("value")));
        } else if (child->tag == "ui:textview-br") {
            text.appendC("[BR]");
        } else if (child->tag == "ui:textview-p") {
            text.append(child->getAttr(CString("content")));
            if (!text.isEmpty()) {
                out.add(text);
                text = CString();
            }
            // The nested call starts with its own empty text and runs after the paragraph was
            // added, which keeps the entries in document order.
            readContent(child, out);
        }
    }
    if (!text.isEmpty())
        out.add(text);
}

} // namespace qor
