// Brace references in attribute texts, as CObject::setAttributeText evaluates them.
//
// A reference is "{" part "}" or "{" part "?" default "}". The part begins with "@" (exact: no
// search of ancestors), "*" (a live binding) or neither; the rest is an attribute name, or "/" and
// an object path optionally followed by one blank and an attribute name; an empty part names the
// attribute being set. The default is everything after the first "?" up to the "}" (further "?"
// belong to it). No blank is trimmed anywhere.
//
// Evaluation always takes the last "{" of the text with the first "}" after it, so the innermost
// of nested references and the last of several in a row go first, and the text is scanned again
// after each replacement. When the last "{" has no "}" after it, evaluation stops and the rest of
// the text stays as written. (CObject::evaluateReferences gets the same order without scanning
// the text again: its time grows with the text and the replacements, not with their product.)
#pragma once

#include "CString.h"

namespace qor {

struct CAttrReference {
    enum Kind { plain, exact, binding };

    int open = -1;  // index of the "{"
    int close = -1; // index of the "}"
    Kind kind = plain;
    CString target; // the part without its "@" or "*"
    CString defaultText;

    // Finds the reference to evaluate next in text; false when there is none to evaluate.
    static bool findNext(const CString& text, CAttrReference& out);
    // Sets kind, target and defaultText from the text between the braces (open and close stay).
    void readPart(const CString& part);
};

} // namespace qor
