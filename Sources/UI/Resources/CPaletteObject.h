// CPaletteObject ("palette"): the described object of the shared tree that holds a palette
// (pal.Military, pal.Default, ...): one colour scheme, which a root view's "palette" names. Its
// attribute "file" names the data set to load (CDataSet::load: an embedded resource of exactly that
// name, else a file). An empty name, or any name once the object is read-only, changes nothing; a
// name that does not load returns the load's chain and keeps the previous data set.
//
// A palette of the program's own table of embedded resources is read at its first use; any other
// embedded palette is read in full when the name is set (a failure is returned there) and kept
// from its first use on (ResourceObjectPrivate.h): readers resolve the object by path with a class
// check and ask loadedPalette(); null means nothing to draw. The data set lives as long as the
// object.
//
// Threading: the name is set on the thread that builds the shared tree; loadedPalette() from any
// thread.
#pragma once

#include "Core/CObject.h"
#include "Other/CPalette.h"

namespace qor {

class CPaletteObject : public CObject {
public:
    CPaletteObject() = default;
    // Deletes the data set.
    ~CPaletteObject() override;

    static CObject* create(CObjectClass* record);
    // CObject's names, then "file".
    static void registerHandlers(CObjectClass* record);

    virtual CErrorTrace* attrFile(CAttrValue& value);

    // The palette, read now when its embedded data set is still pending.
    CPalette* loadedPalette();

    CPalette* palette = nullptr; // the data set once read (a file's at once)
    CString pendingFile;         // the embedded data set to read at the first loadedPalette()
};

} // namespace qor
