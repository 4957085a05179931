/*
 * Turns the version entries of the shared tree into a flat run of mark-up items, walking three
 * levels: entry, paragraph, sentence. It records no item states, so getItemValue gives -1 and
 * isItemDisabled gives false for its items.
 */
#include "CDynListWhatsNew.h"

namespace qor {

namespace {

const char kRule[] = "[IMG=is.button#HR:Action]";
const char kMarker[] = "[IMG=is.button#DynListCircle:ListItemMarker] ";

} // namespace

CObject* CDynListWhatsNew::create(CObjectClass* record)
{
    auto* object = new CDynListWhatsNew();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CDynListWhatsNew::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

void CDynListWhatsNew::collectItems(int32_t, CStringArray& out)
{
    out.clear();
    const CObject* shared = sharedObject();
    // No shared tree gives an empty list, not an error.
    if (shared == nullptr)
        return;
    const CString pattern("whatsnew*");
    for (int j = 0; j < shared->children.count(); ++j) {
        const auto* entry = shared->children.getAs<CObject>(j);
        if (!entry->getAttr(CString("name")).matchWildcard(pattern))
            continue;
        // Tests the position among all children, not the number of versions written: a first match
        // at position 2 still starts with a rule.
        if (j > 0)
            out.add(CString(kRule));
        CString heading("[B]Version ");
        heading.append(entry->getAttr(CString("version")));
        heading.appendC(", ");
        heading.append(entry->getAttr(CString("date")));
        heading.appendC("[/B]");
        out.add(heading);
        for (int p = 0; p < entry->children.count(); ++p) {
            const auto* paragraph = entry->children.getAs<CObject>(p);
            // Sentences of successive paragraphs follow each other directly; paragraph borders
            // leave no item.
            for (int s = 0; s < paragraph->children.count(); ++s) {
                CString item(kMarker);
                item.append(paragraph->children.getAs<CObject>(s)->getAttr(CString("value")));
                out.add(item);
            }
        }
    }
}

} // namespace qor
