// CAudioParamStorage: a complete value set of a parameter: one row of elements per group, a shared
// row that stands for every group without values of its own, and the item map that string and raw
// values name. A parameter keeps its current, default and audio-side values in storages; every
// consumer of a parameter keeps its own copy, brought up to date by the same changes.
//
// Reading element e of group g (readElement): nothing while the storage is not defined; element e
// of row g when the group holds it; otherwise element e of the shared row, or its element 0 when the
// shared row is shorter; nothing when the shared row is empty (the caller's fallback applies).
//
// Changes (apply): a change of all groups replaces the whole set: format and shared row become the
// change's, every group is dropped and group 0 is written like an ordinary change. An ordinary
// change is ignored until the storage is defined and whenever its format differs in any field
// (an older definition version included); otherwise it writes its range into its group, extending
// the group from the shared row below the range, and with replace-rest ends the group after the
// range. String and raw elements filled below the range from a shared element that names no item
// (an empty shared row above all) hold id 0, which no map holds and every reader takes for the
// empty item of the data type: a change far into its group costs no item per element it skips.
// Malformed changes (CAudioParamChange::isWellFormed) are ignored, and so is an ordinary
// change after which the storage would hold more than CAudioParamChange::maxValues values in all
// its groups together: one change of a few bytes may fill its group up to that limit, but a
// series of them must not do so in each of the 1024 groups.
//
// Stored set (save/load; little-endian): int32 version 1, element size, data type, group count G,
// string and raw data: an item map holding the items of every element below under ids 1, 2, ...;
// then per group an int32 element count n and n x element size doubles (float) or n int32 ids. The
// shared row, the flags, the definition version and the defined flag are not part of it.
//
// Threading: no lock; the owner guards it (a parameter's storages: its lock; the audio-side
// storages: the audio thread). apply allocates only when a group grows past its block, when the
// group arrays grow, and for string and raw data one item per written element (and per element
// filled below the range from a shared element with an item; such items share the shared
// element's characters or bytes rather than copying them).
#pragma once

#include "CAudioParamData.h"
#include "CAudioParamFormat.h"
#include "CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioParamChange;
class CAudioParamInfo;
class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioParamStorage {
public:
    // Empty, not defined, no groups, empty shared row and item map.
    CAudioParamStorage() = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    ~CAudioParamStorage();

    // clear, then installs format and becomes defined.
    void reset(const CAudioParamFormat& format);
    // Drops every group, every item (lastId 0) and the shared row; keeps format and defined flag.
    void clear();
    // Applies one change (see above); a change that does not fit is dropped without a trace.
    void apply(const CAudioParamChange& change);
    // Makes the group count n: surplus groups are dropped with their items and blocks; new groups
    // hold no elements. A negative n counts as 0.
    void setGroupCount(int32_t n);
    // Rebuilds the set from a definition's defaults: format and defined flag from info, the shared
    // row from default row 0, then each default row i (only groupFilter when it is not -1) written
    // to group i with replace-rest, as many elements as the row holds, or elementFilter + 1 when
    // that filter is not -1 and below that number.
    void initFromInfo(const CAudioParamInfo& info, int32_t groupFilter, int32_t elementFilter);
    // Replaces the shared row by length values; string and raw ids are copied from items into this
    // storage's map under fresh ids (the old shared row's items are removed).
    void setSharedRow(const double* row, int32_t length, const CAudioParamData& items);
    // Clamps every value of every group, component j into the closed range spanned by the info's
    // minimum and maximum of component j (whichever is smaller forms the lower end). The shared row
    // and the items are untouched.
    void clampToInfo(const CAudioParamInfo& info);

    // Writes the stored set of every group (group -1) or of one existing group (written as the
    // only group). Another group index fails.
    [[nodiscard]] CErrorTrace* save(COutputStream& stream, int32_t group) const;
    // Reads a stored set; the format must already be installed. A version other than 1 fails
    // ("Unsupported data set version %1."), an element size or data type other than the format's
    // with the format error. Counts are checked against the bytes left, group counts against
    // CAudioParamChange::kMaxGroupCount, values for being finite and ids for being in the set's
    // item map. The set is read completely before it replaces the groups, so after any failure the
    // storage is unchanged. The format, the defined flag and the shared row stay.
    [[nodiscard]] CErrorTrace* load(CInputStream& stream);

    bool isDefined() const { return m_defined; }
    const CAudioParamFormat& format() const { return m_format; }
    const CAudioParamData& items() const { return m_items; }
    int32_t groupCount() const { return m_rows.count(); }
    // Elements held by group g; 0 for a group index outside the storage.
    int32_t elementCount(int32_t group) const;
    // The values of group g (elementCount x element size doubles), or null when it holds none.
    const double* row(int32_t group) const;
    const double* sharedRow() const { return m_sharedRow.data(); }
    // Doubles in the shared row, and whole elements in it.
    int32_t sharedRowLength() const { return m_sharedRow.count(); }
    int32_t sharedElementCount() const;
    // The element size values of element e of group g by the reading rule above, or null.
    const double* readElement(int32_t group, int32_t element) const;

private:
    struct CRow {
        double* block;    // capacity x element size doubles, or null
        int32_t count;    // elements held
        int32_t capacity; // elements the block holds
    };

    // Whether the storage holds at most CAudioParamChange::maxValues values in all groups once the
    // ordinary change is written, or no more than before.
    bool keepsTotalBound(const CAudioParamChange& change) const;
    // Writes a change of one group (format already accepted).
    void writeGroup(int32_t group, const CAudioParamChange& change);
    // Grows group's block to exactly elements elements (keeping the values) when it is smaller.
    void reserveElements(CRow& row, int32_t elements);
    // Removes the items named by elements [from, to) of row.
    void removeItems(const CRow& row, int32_t from, int32_t to);
    // Element i of the shared row (element 0 when shorter) into dest; zeros when the shared row is
    // empty. Items are copied within m_items; a shared element that names no item gives id 0.
    void fillFromShared(double* dest, int32_t element);
    void freeRow(CRow& row);

    CAudioParamFormat m_format;
    CAudioParamData m_items;
    CInlineArray<CRow, 4> m_rows;
    bool m_defined = false;
    CInlineArray<double, 16> m_sharedRow;
};

} // namespace qor
