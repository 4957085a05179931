// CAudioVizData: one visualisation record, a measurement on its way from the audio side to the
// editors: what was measured (channel, group, position), when (audio time), whether it came through
// another instance's export slot, and the kind's own values. This class is the plain record (kind
// 2, the header alone); CAudioVizDataMeter (0), CAudioVizDataInfo (1) and CAudioVizDataSpectrum (3)
// add their fields. The meters create Meter records only; the other kinds are carried, saved, read
// and copied like them.
//
// Body (what save writes and read reads), little-endian: channel (int32), group (int32), position
// (int32), time (8-byte IEEE 754 binary64), exportSlot (int32): 24 bytes, then the kind's fields.
// Typed frame: int32 kind, int32 body length in bytes, the body. There is no version field.
//
// Ownership: a record has one owner at a time (a collector's pending list, an export slot, the
// caller of readTyped). Threading: no lock; made on the audio thread, then guarded by its owner.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class CMemoryWriteBuffer;
class COutputStream;

class CAudioVizData : public CCheckedObject {
public:
    static constexpr int32_t kKindMeter = 0;
    static constexpr int32_t kKindInfo = 1;
    static constexpr int32_t kKindPlain = 2;
    static constexpr int32_t kKindSpectrum = 3;
    // Bytes of the header that begins every body.
    static constexpr int32_t kHeaderBytes = 24;

    // A plain record: kind 2, channel, group and position 0, time 0.0, exportSlot -1.
    CAudioVizData() : CAudioVizData(kKindPlain) {}
    virtual ~CAudioVizData() = default;
    CAudioVizData(const CAudioVizData&) = delete;
    CAudioVizData& operator=(const CAudioVizData&) = delete;

    // Writes the body field by field; the stream's chain (with a location line) stops at the
    // failing field.
    virtual CErrorTrace* save(COutputStream& out) const;
    // Reads the body into this record. On failure the fields read before the failing one keep
    // their new values.
    virtual CErrorTrace* read(CInputStream& in);
    // A new record of the same kind with channel, group, position and the kind's values copied;
    // time 0.0 and exportSlot -1 (the caller sets them). The plain record copies as a plain record.
    virtual CAudioVizData* clone() const;

    // Reads one typed frame. Kinds 0, 1 and 3: a new record of that kind reads its body (the
    // body's own layout decides how many bytes are read); on success the record that record held
    // (null or a record the caller passes in) is deleted and replaced by the new one. Any other
    // kind: the frame is skipped by its length and record becomes null (its record deleted). A
    // length that is negative or larger than the bytes the stream has left is refused before
    // anything is read or allocated. On any failure record keeps what it held.
    static CErrorTrace* readTyped(CInputStream& in, CAudioVizData*& record);
    // Writes the typed frame: the body is saved into scratch first to learn its length (scratch is
    // emptied before and after), then kind, length and the bytes go to out.
    CErrorTrace* saveTyped(COutputStream& out, CMemoryWriteBuffer& scratch) const;

    const int32_t kind;
    // The measured input channel when the meter runs one module per channel; 0 when one module
    // measures the whole process. Readers treat -1 as "every channel".
    int32_t channel = 0;
    // The channel group (0..7 in this system; other values are carried, never used as an index).
    int32_t group = 0;
    // The measuring process's band number, stack index or parent's position.
    int32_t position = 0;
    // Audio time in seconds at the end of the sub-block that made the record; 0.0 for export copies.
    double time = 0.0;
    // -1 for the instance's own records; the export slot 0..47 for a copy published in a slot.
    int32_t exportSlot = -1;

protected:
    explicit CAudioVizData(int32_t recordKind) : kind(recordKind) {}
    // Copies channel, group and position into a record made by clone.
    void copyHeaderTo(CAudioVizData& copy) const;
};

} // namespace qor
