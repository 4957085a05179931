// CObjectContent: the body of a template, kept by the object that stands for a content node of a
// compiled object description (CObject::content, owned by that object). An object holds a content
// exactly when it is a template. The description reader fills and reads the record; the object
// model only tests for its presence and deletes it with its object.
#pragma once

#include "CCheckedObject.h"

namespace qor {

class CObjectContent : public CCheckedObject {
public:
    CObjectContent() = default;
    ~CObjectContent() = default;
    CObjectContent(const CObjectContent&) = delete;
    CObjectContent& operator=(const CObjectContent&) = delete;
};

} // namespace qor
