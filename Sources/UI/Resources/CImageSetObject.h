// CImageSetObject ("imageset"): the described object of the shared tree that holds an image set
// (is.button, is.knob, ...): the pictures views name by "image-set". Its attribute "file" names the
// data set to load (CDataSet::load: an embedded resource of exactly that name, else a file). An
// empty name, or any name once the object is read-only, changes nothing; a name that does not load
// returns the load's chain and keeps the previous data set.
//
// An image set of the program's own table of embedded resources is read at its first use
// (ResourceObjectPrivate.h); any other is read when the name is set. Readers resolve the object by
// path with a class check and ask loadedImageSet(); null means nothing to draw. The data set lives
// as long as the object.
//
// Threading: the name is set on the thread that builds the shared tree; loadedImageSet() from any
// thread.
#pragma once

#include "Core/CObject.h"
#include "Other/CImageSet.h"

namespace qor {

class CImageSetObject : public CObject {
public:
    CImageSetObject() = default;
    // Deletes the data set.
    ~CImageSetObject() override;

    static CObject* create(CObjectClass* record);
    // CObject's names, then "file".
    static void registerHandlers(CObjectClass* record);

    virtual CErrorTrace* attrFile(CAttrValue& value);

    // The image a range names, for text views (drop-down arrows, inline "[IMG=...]" images): path
    // is resolved from the shared tree's root and must name an image-set object that holds a set
    // (else null). A range found gives its first image (a negative first goes to the fallback); a
    // name that is no range gives image 0, after the debug line "Range not found <name>" unless the
    // name is empty. That image is returned when stored; otherwise, with fallback and a non-empty
    // image array, entry 0 (null when no image 0 is stored); else null.
    static CImage* findRange(const CString& path, const CString& rangeName, bool fallback);

    // The data set, read now when it waits for its first use (null when there is none, or when that
    // read fails, which is logged).
    CImageSet* loadedImageSet();

    CImageSet* imageSet = nullptr; // null while a data set of the program's table waits
    CString pendingFile;           // the name of that data set
};

} // namespace qor
