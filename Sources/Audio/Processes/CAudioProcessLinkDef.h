// CAudioProcessLinkDef ("audio:process-link"): an explicit link among the children of a composite
// process definition, from the output of one child (or the composite's own input) into an input
// port of another child (or to the composite's own output). The composite process applies its
// linking rules to these definitions whenever it relinks (CAudioProcess).
//
// Attributes, read by name in init (no setters are registered):
//   "src"  (required)  a child's name, or "*" for the composite's input, optionally "/" and a port
//   "dst"  (required)  the same; "*" is the composite's output
//   "state-id"         link group, -1 when absent, empty or not a number; below -1 fails
//   "bypass-state-id"  integers separated by blanks: bypass states of the composite that drop the
//                      link while active; pieces that are not integers of 0 or more are ignored
// Ports and integers use the framework's integer syntax (CString::toInt: optional "-", decimal
// digits or hexadecimal after "0x", "0X", "#" or "$", the whole text consumed). A name is the text
// before the first "/" (the whole text without one); the port is the text after it (port 0 without
// "/"), which must be an integer of 0 or more. Names are looked up only when the composite links.
//
// Failures of init, the first one ends it: "No 'src' attribute defined.", "No 'dst' attribute
// defined.", then for "src" and "dst" in turn "Invalid port in the '...' attribute value '%1'
// specified." and "Invalid process in the '...' attribute value '%1' specified." (%1 the whole
// text), then "Invalid state identifier '%1' specified." (%1 the "state-id" text).
//
// Threading: written while the shared tree is built, read-only afterwards from any thread.
#pragma once

#include "Audio/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioProcessLinkDef : public CObject {
public:
    static constexpr const char* kTag = "audio:process-link";
    // The one name that stands for the composite's own input (as source) or output (as destination).
    static constexpr const char* kCompositeEnd = "*";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioProcessLinkDef() = default;
    ~CAudioProcessLinkDef() override = default;

    // CObject::init, then the attributes (see above).
    CErrorTrace* init() override;

    int32_t stateId = -1;
    CInlineArray<int32_t, 4> bypassStateIds; // in attribute order, each 0 or more
    CString sourceProcess;
    int32_t sourcePort = 0;
    CString destProcess;
    int32_t destPort = 0;
};

} // namespace qor
