// What the text view's sources share: the location of its error lines.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CObject.h"

namespace qor::textview {

inline constexpr char kTextViewSourcePath[] = "Sources/UI/Text/CTextView";

// The chain with a location line of the text view's source naming the object.
inline CErrorTrace* passUpText(CErrorTrace* chain, int line, const CObject* object)
{
    return appendError(chain, CString(kTextViewSourcePath), line, object->fullName, g_emptyString);
}

} // namespace qor::textview
