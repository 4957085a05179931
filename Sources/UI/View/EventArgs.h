// Readers of an event's or a command's argument record (CAttrMap): the value of one name as a flag,
// a real or a whole number, without inserting the name. A missing name reads as false, 0.0 or 0.
//
// Threading: the thread that owns the record.
#pragma once

#include "Core/CAttrMap.h"

#include <cstdint>

namespace qor {

inline bool argBool(const CAttrMap& args, const char* name)
{
    const CAttrValue* value = args.findValue(CString(name));
    return value != nullptr && value->getBool(false);
}

inline double argDouble(const CAttrMap& args, const char* name)
{
    const CAttrValue* value = args.findValue(CString(name));
    return value != nullptr ? value->getDouble(0.0) : 0.0;
}

inline int32_t argInt(const CAttrMap& args, const char* name)
{
    const CAttrValue* value = args.findValue(CString(name));
    return value != nullptr ? value->getInt(0) : 0;
}

} // namespace qor
