// CAudioExtParamList ("audio:ext-param-list"): the host parameters of one plug-in instance, in the
// order in which the description adds them as children. A host parameter's position in the list is
// its index for the host; count() is the host's number of parameters.
//
// The entries are the list's children in the object tree and are not owned by the array. The
// description loader adds each child (onAddChild) before the child's own init runs.
//
// Threading: the array changes only while the object tree is built or torn down; the host's calls
// read it afterwards without a lock.
#pragma once

#include "Core/CObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioExtParam;
class CAudioExtParamHostBridge;

class CAudioExtParamList : public CObject {
public:
    static constexpr const char* kTag = "audio:ext-param-list";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioExtParamList() = default;
    ~CAudioExtParamList() override;

    // Appends a child that is a CAudioExtParam; other children are ignored. Always succeeds.
    [[nodiscard]] CErrorTrace* onAddChild(CObject* child) override;
    // Removes the first occurrence of a CAudioExtParam child; the later entries move down.
    void onRemoveChild(CObject* child) override;

    int32_t count() const { return params.count(); }
    // Entry index; null outside 0..count() - 1.
    CAudioExtParam* at(int32_t index) const;
    // The plug-in instance's step after building the list: every entry gets the host bridge and
    // its position as host index.
    void attachHost(CAudioExtParamHostBridge* bridge);

    CPtrArray params; // CAudioExtParam*, not owned
};

} // namespace qor
