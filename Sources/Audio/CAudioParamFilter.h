// CAudioParamFilter: a parameter filter derives the values of destination parameters from source
// parameters. A source parameter runs every filter attached to it (CAudioParam::addFilter) after
// each change, under the source's lock scope, with the change and its context; the filter writes
// its destinations through their own setValues. A filter that goes away removes itself from its
// sources (CAudioParam::removeFilter). Filters are owned by the processes that made them.
#pragma once

#include "Core/CCheckedObject.h"

namespace qor {

class CAudioParam;
class CAudioParamChange;
struct CAudioParamChangeContext;

class CAudioParamFilter : public CCheckedObject {
public:
    virtual ~CAudioParamFilter() = default;

    virtual void onSourceChange(CAudioParam* source, const CAudioParamChange& change,
                                const CAudioParamChangeContext& context) = 0;
};

} // namespace qor
