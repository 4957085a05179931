// CAudioParamChangeRecord: a time-stamped copy of one change of one parameter, shared by reference
// count among the lists that hold it: the collector's pending list, the parameter's audio batch, the
// consumers' lists and the lists callers fill to hand over a batch of changes at once. Its change's
// values point into the record's own buffer (16 values in place) and its items at the record's own
// item map, so the record outlives whatever the original change pointed to.
//
// Reference count: atomic. A record travels between the threads that change parameters and the
// audio thread (a caller's list and the pending list may hold it at once), so it is released safely
// from either side; the last release deletes it. The other fields are written only by the holder
// that owns the record's current stage (the audio thread once the record left the pending list).
#pragma once

#include "CAudioParamChange.h"
#include "CAudioParamData.h"
#include "CInlineArray.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CAudioParam;

class CAudioParamChangeRecord {
public:
    // A new record with reference count 1 holding a copy of change (which must be well formed:
    // CAudioParamChange::isWellFormed); string and raw items are copied under fresh ids.
    static CAudioParamChangeRecord* create(CAudioParam* param, const CAudioParamChange& change, double time);

    CAudioParamChangeRecord(const CAudioParamChangeRecord&) = delete;
    CAudioParamChangeRecord& operator=(const CAudioParamChangeRecord&) = delete;

    void retain() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one deletes the record.
    void release();
    int32_t refCount() const { return m_refCount.load(std::memory_order_acquire); }

    // Merges a later change of the same parameter and group into this record when the formats are
    // equal and the two element ranges touch or overlap (see the implementation for the cases);
    // false leaves the record unchanged.
    bool merge(const CAudioParamChange& change);

    double time = 0.0;
    CAudioParam* param = nullptr;
    CAudioParamChange change;

private:
    CAudioParamChangeRecord() = default;
    ~CAudioParamChangeRecord() = default;

    // Element e of the change as an id copied into this record's items, or the e-th element size
    // values, written to dest.
    void copyElements(double* dest, const CAudioParamChange& source, int32_t from, int32_t count);
    void removeItems(int32_t from, int32_t to);
    void refreshPointers();

    CInlineArray<double, 16> m_values;
    CAudioParamData m_items;
    std::atomic<int32_t> m_refCount{1};
};

} // namespace qor
