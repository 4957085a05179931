// CAudioCCTable ("audio:cctable"; the child "cctable" of the instance template): maps controller
// numbers 0 to 127 to audio parameters of the instance, filled once from the local settings value
// "ccmap" when the instance's tree is built. The plug-in instance requires an object of this class
// at "plugin.cctable"; nothing else reads the entries and nothing writes "ccmap".
//
// Stored form of "ccmap" (CLocalData, type "adat"; little-endian): int32 count (0 or less: none),
// then per entry an int32 controller number and a stream string holding the object path of the
// parameter, resolved from the table object. A later entry for a controller replaces an earlier
// one. The value is untrusted: entries whose number lies outside 0..127 are skipped, and a value
// that ends early (or a path beyond the stream-string limit) stops the loading, keeping the
// entries read so far; the read error goes to the debug log, never to the caller.
//
// Parameters are not objects of the object tree, so no stored path can name one: every entry
// stays null. The table still reads and checks the value, so that its stored form keeps working
// should parameters become reachable by path.
//
// The bridge part is attached to CLocalData under "ccmap" from initChilds until uninit; its
// notification does nothing, so later writes of the value do not refresh the table.
//
// Threading: tableLock guards params; initChilds runs on the thread that builds the instance.
#pragma once

#include "Core/CApplicationDataBridge.h"
#include "Core/CObject.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioParam;

class CAudioCCTable : public CObject, public CApplicationDataBridge<CObject> {
public:
    static constexpr const char* kTag = "audio:cctable";
    static constexpr int32_t kControllerCount = 128;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioCCTable() : CApplicationDataBridge<CObject>(this) {}
    // Detaches the bridge part first.
    ~CAudioCCTable() override;

    // CObject::initChilds (its chain is the only error), then attaches the bridge part and loads
    // "ccmap" (see above).
    [[nodiscard]] CErrorTrace* initChilds() override;
    // Detaches the bridge part, then CObject::uninit.
    void uninit() override;
    // Later writes of "ccmap" are ignored.
    void onNotify(const CBridgeNotification* record) override;

    // The parameter of controller n; null for an unbound controller or n outside 0..127.
    CAudioParam* paramForController(int32_t n);

    CCriticalSection tableLock;
    CAudioParam* params[kControllerCount] = {}; // not owned

private:
    // Reads the stored entries into params (tableLock held). Returns the read error, if any.
    [[nodiscard]] CErrorTrace* loadEntries(const CByteBuffer& bytes);
};

} // namespace qor
