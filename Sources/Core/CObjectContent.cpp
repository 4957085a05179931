/*
 * Builds and frees the record of a template body: it points at the given bytes or copies them, and
 * holds a reference to the string table until it is destroyed.
 */
#include "CObjectContent.h"

#include "CDescriptionStrings.h"

#include <cstring>

namespace qor {

CObjectContent::CObjectContent(const CString& contentTag, CDescriptionStrings* stringTable, const uint8_t* body,
                               int32_t length, bool inPlace)
    : byteCount(length), memoryBacked(inPlace), tag(contentTag), strings(stringTable)
{
    if (strings != nullptr)
        strings->addRef();
    if (inPlace) {
        cursor = body;
        return;
    }
    bytes = length <= kInlineBytes ? inlineBytes : new uint8_t[length];
    if (length > 0)
        std::memcpy(bytes, body, static_cast<size_t>(length));
    cursor = bytes;
}

CObjectContent::~CObjectContent()
{
    if (strings != nullptr)
        strings->release();
    strings = nullptr;
    // inlineBytes is part of the record itself, so just a heap block goes to delete[].
    if (bytes != nullptr && bytes != inlineBytes)
        delete[] bytes;
    bytes = nullptr;
}

} // namespace qor
