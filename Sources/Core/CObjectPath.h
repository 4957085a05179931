// Names of children and their selectors, shared by the linking of children and by the lookup of
// object paths (CObject::linkChild, CObject::findChild, CObject::findObjectByPath).
//
// A child's name is its base name, or the base name, "#" and its number when that is not 0
// ("knob", "knob#1"). In a lookup the part after "#" is a selector: a number, "+" and a count
// (counted up from the lowest number) or "-" and a count (counted down from the highest); a text
// that is no integer (CString::toInt) counts as 0.
#pragma once

#include "CString.h"

#include <cstdint>

namespace qor {

// A name split at its first "#": the base name and the number read after it (0 when there is no
// "#" or the rest is no integer).
struct CChildName {
    CString base;
    int32_t number = 0;

    // Whether a child may be asked for under name: without "#", or with decimal digits only after
    // its first "#" that make a number up to 2147483647 ("x", "x#0", "x#12"). Any other number part
    // ("x#-1", "x#0x10", "x#b", "x#") would give the child a name that a lookup reads otherwise.
    static bool isValid(const CString& name);
    static CChildName split(const CString& name);
    // The name a child of this base and number bears.
    CString compose() const;
};

// How CObject::findChild picks among the children of one base name.
struct CChildSelector {
    enum Mode { fromFirst, fromLast, byNumber };

    CString key;
    Mode mode = fromFirst;
    int32_t count = 0; // the step count (fromFirst, fromLast) or the number (byNumber)

    static CChildSelector parse(const CString& name);
};

} // namespace qor
