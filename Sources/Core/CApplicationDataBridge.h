// CApplicationDataBridge<T>: an owned bridge that its owner attaches to one of the settings stores
// (CGlobalData, CLocalData) under a value name. Its onNotify, supplied by the owner's class, runs
// after every successful write of that value, on the writer's thread, with a record whose sender is
// the writer's sender pointer and whose key is the value's index in the store.
#pragma once

#include "CApplicationData.h"
#include "COwnedBridge.h"
#include "CString.h"

namespace qor {

template <class T>
class CApplicationDataBridge : public COwnedBridge<T> {
public:
    explicit CApplicationDataBridge(T* owner = nullptr) : COwnedBridge<T>(owner) {}

    // connect(&store, &name): the bridge then hears every successful write of that value.
    void attach(CApplicationData& store, const CString& name) { this->connect(&store, &name); }
};

} // namespace qor
