// CAudioParamDef ("audio:param"): the definition of one parameter in the audio description. Its
// init reads the attributes once and fills info (CAudioParamInfo): the value format, the behaviour
// flags, the names, one converter per element with the element's internal minimum and maximum, and
// the default rows with the items that string and raw defaults name. The description writes
// minimum, maximum and default values as display texts; each element's converter turns them into
// internal values.
//
// Attributes, in the order init reads them: "element-size" (at least 1; exactly 1 for string and
// raw data), "data-type" ("string", "str" or "1": strings; "raw": raw items; anything else:
// floating point), "is-single-group", "is-single-element", "is-persistent", "is-storable" (only
// when not persistent), "is-global" (only when neither persistent nor storable; those are global),
// "is-discrete", "is-undo-disabled", "visual-name", "param-registry", "converter", "converter2" ..
// "converterN" (N the element size), "min-values", "max-values", "def-values". The info's name is
// the definition's full name. After init the info is not defined and its version is 0: only the
// copies in live parameters (CAudioParam::define) are.
//
// Threading: written only by init while the shared tree is built; read-only afterwards, from any
// thread. The converters belong to the shared tree and are never owned.
#pragma once

#include "CAudioParamInfo.h"

#include "Core/CObject.h"

#include <cstdint>

namespace qor {

class CAudioParamDef : public CObject {
public:
    static constexpr const char* kTag = "audio:param";
    // An element of more values than one change can carry is refused as an invalid element size.
    static constexpr int32_t kMaxElementSize = 1 << 20;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamDef() = default;
    ~CAudioParamDef() override = default;

    // CObject::init, then the attributes into info (see above). The first failure returns its chain
    // with this definition's location line; the info may then be partly filled.
    [[nodiscard]] CErrorTrace* init() override;

    CAudioParamInfo info;
};

} // namespace qor
