/*
 * Opens a named resource, then has the derived class's read parse it, stopping at the first error.
 */
#include "CDataSet.h"

#include "CErrorTrace.h"
#include "CResourceReader.h"
#include "CString.h"

namespace qor {

CErrorTrace* CDataSet::load(const CString& resourceName)
{
    // Lives only for this call, so read must not keep a reference to it.
    CResourceReader reader;
    if (CErrorTrace* chain = reader.open(resourceName))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = read(reader))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace qor
