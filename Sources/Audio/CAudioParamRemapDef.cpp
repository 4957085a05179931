/*
 * Collects name pairs for one definition into remaps. The base initChilds must run first, because
 * the loop afterwards walks the loaded children. The attribute pair goes in ahead of the content
 * pairs, which keep the order of their text. The first malformed piece ends the read with an
 * error.
 */
#include "CAudioParamRemapDef.h"

#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

const CString kOrigAttr(CString::ConstantTag{}, "orig");
const CString kNewAttr(CString::ConstantTag{}, "new");
const CString kValueAttr(CString::ConstantTag{}, "value");

} // namespace

CObject* CAudioParamRemapDef::create(CObjectClass* record)
{
    auto* object = new CAudioParamRemapDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamRemapDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioParamRemapDef::CRemap* CAudioParamRemapDef::addRemap()
{
    return remaps.addNew();
}

CErrorTrace* CAudioParamRemapDef::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);

    const CString& orig = getAttr(kOrigAttr);
    const CString& target = getAttr(kNewAttr);
    // One name without the other adds no pair and is no error by itself; the definition fails
    // later if the content children bring no pair either.
    if (!orig.isEmpty() && !target.isEmpty()) {
        CRemap* remap = addRemap();
        remap->origName = orig;
        remap->newName = target;
    }

    CStringArray pieces;
    CStringArray names;
    for (int i = 0; i < children.count(); ++i) {
        const CObject* child = children.getAs<CObject>(i);
        if (!child->tag.equals("content"))
            continue;
        const CString& text = child->getAttr(kValueAttr);
        if (text.isEmpty())
            continue;
        text.split(pieces, ' ', true);
        for (int p = 0; p < pieces.count(); ++p) {
            // Exactly two names must come out: "a=b" and "a==b" both give a and b, while "a" gives
            // one name and "a=b=c" three, and both of those fail.
            pieces[p].split(names, '=', true);
            if (names.count() != 2)
                return appendError(nullptr, QOR_HERE, fullName,
                                   "@qorstr_CAudioParamRemapDef_init_InvalidRemap Invalid remapping string '%1' "
                                   "defined.",
                                   text);
            CRemap* remap = addRemap();
            remap->origName = names[0];
            remap->newName = names[1];
        }
    }

    if (remaps.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamRemapDef_init_NoRemapsDefined No remappings defined.");
    return nullptr;
}

} // namespace qor
