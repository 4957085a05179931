/*
 * Splits the two attributes that name a filter's sources and destinations into name lists, and
 * fails when either list comes out empty.
 */
#include "CAudioParamFilterDef.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const CString kSrcAttr(CString::ConstantTag{}, "src");
const CString kDstAttr(CString::ConstantTag{}, "dst");

} // namespace

CErrorTrace* CAudioParamFilterDef::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    getAttr(kSrcAttr).split(srcNames, ',', true);
    // The list is tested after the split, so an attribute made only of commas fails like an empty
    // one.
    if (srcNames.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    getAttr(kDstAttr).split(dstNames, ',', true);
    if (dstNames.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return nullptr;
}

} // namespace qor
