// CAudioFilterGenArray ("audio:fltgen-array") and its items ("audio:fltgen-array-item"): the list
// of generators a filter module picks from by its rounded "index" parameter.
//
// An item names a generator by the object path in its "fltgen" attribute (required; the generator
// must be created before the item) and takes the position in its "index" attribute (0 when
// absent); its parent must be a generator array. The array collects its items in initChilds: an
// item with a negative index is ignored, a later item with the same index replaces an earlier one,
// positions that no item takes stay empty.
//
// Errors (item init only): the item's parent is no generator array ("CAudioFilterGenArray class
// parent expected."), or "fltgen" is empty, names nothing or names an object that is no generator
// (the object model's lookup messages). The description loader then destroys the item, which is
// then absent from its array.
//
// Threading: both live in the shared tree, built on the loading thread and read-only afterwards;
// getGenerator is called by the modules of every instance at the same time and reads only.
#pragma once

#include "Core/CObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioFilterGen;
class CAudioFilterGenArrayItem;

class CAudioFilterGenArray : public CObject {
public:
    static constexpr const char* kTag = "audio:fltgen-array";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterGenArray() = default;
    ~CAudioFilterGenArray() override = default;

    // CObject::initChilds, then the items are entered at their indexes.
    CErrorTrace* initChilds() override;

    // The generator of the item at index; null for a negative index, one not below entryCount()
    // or a position no item takes.
    CAudioFilterGen* getGenerator(int32_t index) const;
    // One more than the highest index an item takes (0 without items).
    int32_t entryCount() const { return m_entries.count(); }

private:
    CPtrArray m_entries; // CAudioFilterGenArrayItem* by index, null where no item is
};

class CAudioFilterGenArrayItem : public CObject {
public:
    static constexpr const char* kTag = "audio:fltgen-array-item";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioFilterGenArrayItem() = default;
    ~CAudioFilterGenArrayItem() override = default;

    // CObject::init, the parent check, "fltgen" and "index" (see the file comment).
    CErrorTrace* init() override;

    CAudioFilterGen* generator() const { return m_generator; }
    int32_t index() const { return m_index; }

private:
    CAudioFilterGen* m_generator = nullptr;
    int32_t m_index = 0;
};

} // namespace qor
