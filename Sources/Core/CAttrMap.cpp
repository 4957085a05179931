/*
 * Reaches stored values by name: the subscript uses findOrInsert and may add a node, while both
 * findValue forms leave the map unchanged.
 */
#include "CAttrMap.h"

namespace qor {

CAttrValue& CAttrMap::operator[](const char* name)
{
    return findOrInsert(CString(name))->value;
}

CAttrValue* CAttrMap::findValue(const CString& name)
{
    CNode* node = find(name);
    return node != nullptr ? &node->value : nullptr;
}

const CAttrValue* CAttrMap::findValue(const CString& name) const
{
    const CNode* node = find(name);
    return node != nullptr ? &node->value : nullptr;
}

} // namespace qor
