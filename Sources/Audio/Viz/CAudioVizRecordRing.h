// CAudioVizRecordRing: the records of one visualisation entry that wait for the next reply, oldest
// first, at most 1024; a record posted into a full ring pushes the oldest one out. The ring is a
// fixed block of 1024 record pointers with a moving start, so a post costs the same whether the
// ring is full or not (no shifting).
//
// The storage is made at the first push (or by reserve) and kept until the ring is destroyed;
// swapWith exchanges two rings' storage and contents without allocating, which is how a reply takes
// all of an entry's records at once while the audio thread goes on posting into the other block.
//
// Ownership: the ring owns the records it holds. Threading: no lock; the owner guards it.
#pragma once

#include <cstdint>

namespace qor {

class CAudioVizData;

class CAudioVizRecordRing {
public:
    static constexpr int32_t kCapacity = 1024;

    CAudioVizRecordRing() = default;
    // Deletes the records, then the storage.
    ~CAudioVizRecordRing();
    CAudioVizRecordRing(const CAudioVizRecordRing&) = delete;
    CAudioVizRecordRing& operator=(const CAudioVizRecordRing&) = delete;

    // Appends record as the newest (taking it over). When the ring was full, the oldest record
    // leaves it and is returned for the caller to delete; otherwise null. Makes the storage when
    // there is none.
    CAudioVizData* push(CAudioVizData* record);
    // Record index, 0 being the oldest; index must be below count().
    CAudioVizData* at(int32_t index) const { return m_slots[(m_first + index) % kCapacity]; }
    int32_t count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    bool hasStorage() const { return m_slots != nullptr; }

    // Makes the storage when there is none.
    void reserve();
    // Deletes every record; the storage stays.
    void deleteAll();
    // Exchanges storage and contents with other.
    void swapWith(CAudioVizRecordRing& other);

private:
    CAudioVizData** m_slots = nullptr; // kCapacity entries once made
    int32_t m_first = 0;
    int32_t m_count = 0;
};

} // namespace qor
