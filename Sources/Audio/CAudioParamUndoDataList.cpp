/*
 * Copies a history step by step into newly made records, so the two lists share none.
 */
#include "CAudioParamUndoDataList.h"

namespace qor {

void CAudioParamUndoDataList::assign(const CAudioParamUndoDataList& other)
{
    if (&other == this)
        return;
    steps.clear();
    for (int i = 0; i < other.count(); ++i)
        steps.addNew()->assign(*other.at(i));
    position = other.position;
}

} // namespace qor
