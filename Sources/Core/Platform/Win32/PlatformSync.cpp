/*
 * Supplies locks, lock-free lists, process heap memory, tick counts and a fatal stop on top of
 * Win32. The lock and the list head live in storage that the caller's objects provide and that is
 * cast to the system types, which is why their sizes are checked at compile time.
 */
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformHeap.h"

#include <windows.h>

namespace qor {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "the storage of CCriticalSection is too small");
static_assert(sizeof(SLIST_HEADER) == sizeof(platform::SListHead), "SListHead must match SLIST_HEADER");
static_assert(alignof(SLIST_HEADER) <= alignof(platform::SListHead), "SListHead alignment");

namespace {
CRITICAL_SECTION* criticalSection(unsigned char* storage)
{
    return reinterpret_cast<CRITICAL_SECTION*>(storage);
}
} // namespace

CCriticalSection::CCriticalSection(uint32_t spinCount)
{
    // Never fails on the supported systems (Vista and later).
    InitializeCriticalSectionAndSpinCount(criticalSection(m_storage), spinCount);
}

CCriticalSection::~CCriticalSection()
{
    DeleteCriticalSection(criticalSection(m_storage));
}

void CCriticalSection::enter()
{
    EnterCriticalSection(criticalSection(m_storage));
}

// Returns at once instead of waiting. The owning thread may enter again, and each successful entry
// needs its own leave.
bool CCriticalSection::tryEnter()
{
    return TryEnterCriticalSection(criticalSection(m_storage)) != FALSE;
}

void CCriticalSection::leave()
{
    LeaveCriticalSection(criticalSection(m_storage));
}

namespace platform {

// The link is stored in the first bytes of the entry itself, so these are overwritten. Entries
// must be aligned as SLIST_ENTRY requires, 16 bytes on 64-bit Windows.
void sListPush(SListHead& head, void* entry)
{
    InterlockedPushEntrySList(reinterpret_cast<PSLIST_HEADER>(&head), static_cast<PSLIST_ENTRY>(entry));
}

// Takes the entry pushed last, or returns null when the list is empty.
void* sListPop(SListHead& head)
{
    return InterlockedPopEntrySList(reinterpret_cast<PSLIST_HEADER>(&head));
}

void* heapAlloc(size_t bytes)
{
    // The process heap returns 16-byte aligned blocks on 64-bit Windows.
    return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes);
}

void heapFree(void* block)
{
    if (block != nullptr)
        HeapFree(GetProcessHeap(), 0, block);
}

// The block must come from heapAlloc. On failure the result is null and the old block stays valid,
// so keep the old pointer until the result is checked.
void* heapRealloc(void* block, size_t bytes)
{
    return HeapReAlloc(GetProcessHeap(), 0, block, bytes == 0 ? 1 : bytes);
}

// Wraps to 0 after about 49.7 days; unsigned subtraction still gives the right elapsed time across
// one wrap.
uint32_t tickCount()
{
    return GetTickCount();
}

uint64_t tickCount64()
{
    return GetTickCount64();
}

void fatalStop(const char* message)
{
    OutputDebugStringA(message);
    OutputDebugStringA("\n");
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    // A process without standard handles gets null here, and then only the debugger output carries
    // the message.
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(err, message, static_cast<DWORD>(lstrlenA(message)), &written, nullptr);
        WriteFile(err, "\r\n", 2, &written, nullptr);
    }
    // Exit code 3, as abort() gives, without the run time's abort dialog.
    TerminateProcess(GetCurrentProcess(), 3);
    // Keeps control from returning to the caller, whatever the call above does.
    for (;;)
        Sleep(INFINITE);
}

} // namespace platform
} // namespace qor
