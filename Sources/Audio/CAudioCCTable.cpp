/*
 * Fills a table of parameter slots from a stored byte value and answers lookups by controller
 * number. initChilds runs the base set-up, attaches the bridge, clears the slots and passes the
 * bytes to loadEntries, whose error ends in the log. Filling and lookup take the same lock.
 */
#include "CAudioCCTable.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kValueName(CString::ConstantTag{}, "ccmap");

} // namespace

CObject* CAudioCCTable::create(CObjectClass* record)
{
    auto* object = new CAudioCCTable();
    object->classRecord = record;
    // The object points into the record instead of copying the map, so the record has to outlive
    // it.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioCCTable::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioCCTable::~CAudioCCTable()
{
    // Repeats the detach of uninit, which covers an object destroyed without that call.
    connect(nullptr, nullptr);
}

CErrorTrace* CAudioCCTable::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    attach(CLocalData, kValueName);

    // Held through clearing and loading, so a lookup cannot see a half-filled table.
    CCriticalSection::CScope scope(tableLock);
    for (CAudioParam*& entry : params)
        entry = nullptr;
    CByteBuffer bytes;
    CLocalData.readValue(kValueName, bytes, kTagDataRecord, false);
    if (bytes.size() == 0)
        return nullptr;
    if (CErrorTrace* chain = loadEntries(bytes)) {
        logErrors(appendError(chain, QOR_HERE, fullName, g_emptyString));
        // The chain is freed here and null returned, so a damaged value does not fail the set-up.
        delete chain;
    }
    return nullptr;
}

CErrorTrace* CAudioCCTable::loadEntries(const CByteBuffer& bytes)
{
    CMemoryReader reader(bytes.data(), bytes.size());
    int32_t count = 0;
    if (CErrorTrace* chain = reader.readInt32(count))
        return chain;
    // The count is not trusted: every entry is read from the bytes, and reading stops at the end.
    for (int32_t i = 0; i < count; ++i) {
        int32_t controller = 0;
        if (CErrorTrace* chain = reader.readInt32(controller))
            return chain;
        CString path;
        if (CErrorTrace* chain = reader.readString(path))
            return chain;
        // The range test follows the path read on purpose: skipping earlier would leave the reader
        // in the middle of an entry.
        if (controller < 0 || controller >= kControllerCount)
            continue;
        // No object of the tree is a parameter, so the path resolves to no parameter.
        params[controller] = nullptr;
    }
    return nullptr;
}

void CAudioCCTable::uninit()
{
    connect(nullptr, nullptr);
    CObject::uninit();
}

void CAudioCCTable::onNotify(const CBridgeNotification*) {}

CAudioParam* CAudioCCTable::paramForController(int32_t n)
{
    if (n < 0 || n >= kControllerCount)
        return nullptr;
    CCriticalSection::CScope scope(tableLock);
    return params[n];
}

} // namespace qor
