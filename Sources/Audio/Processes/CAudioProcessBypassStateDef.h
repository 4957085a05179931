// CAudioProcessBypassStateDef ("audio:process-bypass-state"): a condition on one parameter, or on
// two, declared among the children of a composite process definition. While the condition holds
// the state is active, and the composite takes out of its graph every child whose
// "bypass-state-id" names the state and every explicit link that lists it in its
// "bypass-state-id". Each composite process keeps its own runtime copy of each state
// (CAudioBypassStateCopy) that evaluates it.
//
// Attributes, read by name in init (no setters are registered):
//   "id" (int, 0)             the id that process and link definitions name
//   "param" (text, required)  the parameter tested, relative to the composite
//   "value" (number, 0)       compared with when there is no "range" (|x - value| <= 0.1)
//   "range" (range text)      the range the parameter must lie in (CAudioValueRange)
//   "and-param", "and-value", "and-range"  a second condition; with "and-param" both must hold
//   "is-inverted"             active while the condition does not hold
//   "is-group0", "is-and-group0"  read group 0 instead of the composite's group
//   "is-multiband"            read the composite's element instead of element 0
// "value" is read only when "range" is empty or absent (else 0), the same for the second pair;
// an invalid "and-range" fails init even without "and-param".
//
// Failures of init (in this order): an empty "param" ("Invalid parameter name specified."), an
// invalid "range" ("Invalid 'range' attribute value '%1' specified.", %1 the text), an invalid
// "and-range" (the same for 'and-range').
//
// Threading: written while the shared tree is built, read-only afterwards from any thread.
#pragma once

#include "CAudioValueRange.h"

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioProcessBypassStateDef : public CObject {
public:
    static constexpr const char* kTag = "audio:process-bypass-state";
    // The largest difference at which a value test still holds.
    static constexpr double kValueTolerance = 0.1;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioProcessBypassStateDef() = default;
    ~CAudioProcessBypassStateDef() override = default;

    // CObject::init, then the attributes (see above).
    CErrorTrace* init() override;

    int32_t id = 0;
    CString param;
    double value = 0.0;
    CAudioValueRange range;
    CString andParam;
    double andValue = 0.0;
    CAudioValueRange andRange;
    bool isMultiband = false;
    bool isInverted = false;
    bool isGroup0 = false;
    bool isAndGroup0 = false;
};

} // namespace qor
