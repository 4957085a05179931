// CBrushSetObject ("brushset"): the described object of the shared tree that holds a brush set
// (bs.brushes): the brushes the control surface strokes its segments with. Its attribute "file"
// names the data set to load (CDataSet::load: an embedded resource of exactly that name, else a
// file). An empty name, or any name once the object is read-only, changes nothing; a name that does
// not load returns the load's chain and keeps the previous data set.
//
// Readers resolve the object by path with a class check and read brushSet directly; null means
// nothing to draw. The data set lives as long as the object.
//
// Threading: loaded on the thread that builds the shared tree, read-only afterwards.
#pragma once

#include "Core/CObject.h"
#include "Other/CBrushSet.h"

namespace qor {

class CBrushSetObject : public CObject {
public:
    CBrushSetObject() = default;
    // Deletes the data set.
    ~CBrushSetObject() override;

    static CObject* create(CObjectClass* record);
    // CObject's names, then "file".
    static void registerHandlers(CObjectClass* record);

    virtual CErrorTrace* attrFile(CAttrValue& value);

    CBrushSet* brushSet = nullptr;
};

} // namespace qor
