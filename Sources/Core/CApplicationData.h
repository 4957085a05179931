// CApplicationData: a process-wide settings store. Each value is kept under a text key (its name)
// as one file named by the key, holding one compressed block whose 4-character tag is the value's
// type ("dstr" text, "aprs" preset, "alst" preset or bank list, "adat" data record). A value read
// with another tag than the one it holds, or whose block announces more than kMaxStoredBlockBytes,
// reads as absent.
//
// Reading looks, in this order, at the per-user file (the user's application-data folder + the
// store path + the key), the same path under the all-users application-data folder, the module's
// folder + the module sub-folder + the key, and finally the embedded default resource named by the
// default-resource prefix and the key (or a file of that name, as CResourceReader opens it). The
// first source that opens decides: a damaged file, or one holding another tag, means no value and
// hides the later sources. What is found is cached per key for the life of the process, and a
// cached key is served without touching the disk unless a reload is asked for.
//
// Writing caches the value, then writes the per-user file (creating missing folders) through a
// temporary file in the same folder that is moved into place, so a crash mid-write leaves the old
// file or the new one, never a damaged one. After a successful write the bridges attached to the
// key are notified; a failed write is logged, keeps the new cached value and notifies no one.
//
// Keys are file names: a key that is empty, is ".", or holds "/", "\", ":" or ".." is refused
// (reads give no value, writes do nothing; both are logged).
//
// The store is a bridge base: CBridge::connect(&store, &name) attaches a bridge under the key's
// index (see CApplicationDataBridge.h). Every name used by a read, a write or an attachment gets an
// index for the life of the process, in order of first use, starting at 1.
//
// Folders: the per-user and all-users application-data folders come from the platform layer and
// the module's folder from moduleFolder, unless setFolderRoots (tests, or start-up when configured)
// points the store elsewhere. When the per-user folder cannot be found, reads still use the other
// sources; when it cannot be found or created, writes are refused (logged) for the rest of the
// process or until setFolderRoots.
//
// Threading: one store lock guards the folders, the name map and the cache; every operation runs
// under it, file access included. The store lock is never held while a bridge or base lock is
// taken: bridges are notified after it has been left. Errors are never returned to the caller.
#pragma once

#include <cstdint>

#include "CBridgeBase.h"
#include "CByteBuffer.h"
#include "CMap.h"
#include "CString.h"
#include "Platform/PlatformSync.h"

namespace qor {

class CErrorTrace;

class CApplicationData : public CBridgeBase {
public:
    // Folders a store uses instead of the system's: the application-data folders of the user and of
    // all users (the store path is appended to them) and the module's folder (the module sub-folder
    // is appended). Backslashes count as slashes; a trailing slash is optional. An empty text means
    // that the folder does not exist.
    struct CFolderRoots {
        CString perUser;
        CString allUsers;
        CString module;
    };

    // storePath: the store's folder below an application-data folder, with a trailing slash.
    // moduleSubFolder: its folder below the module's folder, with a trailing slash, or empty.
    // defaultPrefix: the prefix of the embedded default resources. roots: null for the system's
    // folders. Nothing touches the disk before the first read or write.
    CApplicationData(const CString& storePath, const CString& moduleSubFolder, const CString& defaultPrefix,
                     const CFolderRoots* roots = nullptr);
    // Frees the cache, the names and the lock, then cuts loose every bridge still attached.
    ~CApplicationData() override;

    // Fills out with the bytes of the value name holds under tag (makeStreamTag form), or empties it
    // when there is none. A cached value is served from the cache (empty when cached under another
    // tag) unless reload is set; a reload that finds no readable value serves the cached bytes
    // (whatever their tag) when there are any. damaged, when given, is emptied, or filled with the
    // bytes of the file that decided and did not read (a block cut short, corrupt, too long or of
    // another tag), as they are on disk (at most kMaxStoredBlockBytes of them): a reader that keeps
    // a copy of a damaged value before it is written over takes them from there. A value served from
    // the cache touches no file and reports no damage.
    void readValue(const CString& name, CByteBuffer& out, uint32_t tag, bool reload, CByteBuffer* damaged = nullptr);
    // Stores bytes under name with tag (see above). sender is handed unchanged to the bridges as the
    // notification's sender; the key is the name's index.
    void writeValue(const CString& name, const CByteBuffer& bytes, void* sender, uint32_t tag);
    // Writes bytes as they are, without a block around them, as the per-user file of name (as
    // writeValue writes its files), and forgets a cached value of name; notifies no one. For a copy
    // of a damaged file. False when it could not be written (logged).
    bool writeFileBytes(const CString& name, const CByteBuffer& bytes);

    // The text of the "dstr" value of name, or a copy of defaultText when there is none (an
    // unreadable text gives an empty result and is logged). result may be defaultText itself.
    void readStringValue(CString& result, const CString& name, const CString& defaultText);
    // Writes text as the "dstr" value of name (one stream string), as writeValue does: the start of
    // text that the stream string reads back (COutputStream::readableString), so that what every
    // setting writes, readStringValue reads.
    void writeStringValue(const CString& name, const CString& text, void* sender);

    // The name's index, a new one when it has none. Names compare by character code across widths.
    int32_t findValue(const CString& name);
    // The bridge key of an attachment: argument is the value name (a const CString*); null gives 0,
    // a key no value has.
    int64_t keyFor(const void* argument) override;

    // Determines the per-user and the all-users folder of the store (either may stay empty); false
    // when the per-user application-data folder cannot be obtained. Runs on its own at first use.
    bool initFolder();
    // Points the store at other folders (null: the system's again), forgets the folders determined
    // so far and empties the cache. Names keep their indexes, bridges stay attached.
    void setFolderRoots(const CFolderRoots* roots);

    // The store's per-user and all-users folders as determined so far, with a trailing slash; empty
    // before first use or when there is none.
    CString perUserFolder();
    CString allUsersFolder();

    // Whether name can be used as a value's file name (see above).
    static bool isUsableName(const CString& name);

private:
    struct CCachedValue {
        uint32_t tag = 0;
        CByteBuffer bytes;
    };

    void determineFoldersLocked();
    bool foldersReadyForWritingLocked();
    bool rootFolder(bool allUsers, CString& out) const;
    int32_t indexOfLocked(const CString& name);
    bool readSourcesLocked(const CString& name, uint32_t tag, CByteBuffer& out, CByteBuffer* damaged);
    // tag 0: bytes are written as they are.
    [[nodiscard]] CErrorTrace* writeLocked(const CString& name, const CByteBuffer& bytes, uint32_t tag, int32_t& index);

    CString m_storePath;
    CString m_moduleSubFolder;
    CString m_perUserFolder;
    CString m_allUsersFolder;
    CString m_defaultPrefix;
    bool m_foldersDetermined = false;
    bool m_creationTried = false;
    bool m_foldersReady = false;
    bool m_hasRoots = false;
    CFolderRoots m_roots;
    CCriticalSection m_storeLock;
    int32_t m_lastIndex = 0;
    CMap<CString, int32_t> m_names;
    CMap<int32_t, CCachedValue> m_cache;
};

// The two process-wide stores, made before the module's entry point runs and destroyed at unload.
// Global: shared by all of the maker's plug-ins ("Halvorn/Audio Plug-Ins/", defaults
// "AppDataGlobal_" + key). Local: this product's ("Halvorn/Audio Plug-Ins/LYR-305/", module
// sub-folder "LYR-305/", defaults "AppDataLocal_" + key).
extern CApplicationData CGlobalData;
extern CApplicationData CLocalData;

} // namespace qor
