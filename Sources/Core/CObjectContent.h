// CObjectContent: the body of a template, kept by the object that stands for a content node of a
// compiled object description (CObject::content, owned by that object). An object holds a content
// exactly when it is a template. The body is a nested tree of the same shape as a description's
// root: a 4-byte root prefix (uint16 content tag, uint16 name), then one node, whose text indices
// refer to the string pool of the description it was cut from.
//
// An embedded description's body is read in place (memoryBacked); a body cut from bytes that do
// not outlive the load is copied into the record (inline up to 32 bytes, else a heap block). The
// body is read each time an object is made from the template (CObject::init and postInit), within
// [cursor, cursor + byteCount) and checked as it is read.
#pragma once

#include "CCheckedObject.h"
#include "CDescriptionCursor.h"
#include "CString.h"

#include <cstdint>

namespace qor {

class CDescriptionStrings;

class CObjectContent : public CCheckedObject {
public:
    // Keeps the body [body, body + length) and one reference to strings. With memoryBacked the
    // bytes stay where they are (they outlive the record), else they are copied.
    CObjectContent(const CString& contentTag, CDescriptionStrings* stringTable, const uint8_t* body, int32_t length,
                   bool inPlace);
    // Drops the reference to strings (the table goes with its last reference), frees the copy.
    ~CObjectContent();
    CObjectContent(const CObjectContent&) = delete;
    CObjectContent& operator=(const CObjectContent&) = delete;

    // The body's bytes, from its root prefix to its end.
    CDescriptionCursor body() const { return CDescriptionCursor(cursor, cursor + byteCount); }

    static constexpr int32_t kInlineBytes = 32;

    uint8_t inlineBytes[kInlineBytes] = {};
    uint8_t* bytes = nullptr; // the copy (inlineBytes or a heap block); null when in place
    int32_t byteCount = 0;    // the body's length, in place or copied
    bool memoryBacked = false;
    const uint8_t* cursor = nullptr; // the body's first byte (its root prefix)
    CString tag;
    CDescriptionStrings* strings = nullptr; // one reference held
};

} // namespace qor
