/*
 * Keeps named settings values as files, with an in-memory cache in front of up to four sources.
 * The public reads and writes check the name, take the store lock and call the helpers ending in
 * Locked, which expect that lock to be held. A read turns the name into an index, tries the cache
 * under it and then the sources. A write updates the cache, fills a temporary file and moves it
 * into place, and the bridges are told once the lock has been left. The text functions only encode
 * and decode around the byte functions. Error chains end here, logged or dropped, and callers see
 * just the outcome.
 */
#include "CApplicationData.h"

#include <utility>

#include "CErrorTrace.h"
#include "CFileReader.h"
#include "CFileWriter.h"
#include "CInputStream.h"
#include "CLogListener.h"
#include "CMemoryReader.h"
#include "CMemoryWriteBuffer.h"
#include "COutputStream.h"
#include "CResourceReader.h"
#include "CSystem.h"
#include "Platform/PlatformFile.h"
#include "Platform/PlatformSystem.h"
#include "Platform/PlatformThread.h"

namespace qor {

// Neither store passes roots, so both ask the platform layer for their folders. The empty
// sub-folder makes the first store look for its module files directly in the module's folder.
CApplicationData CGlobalData(CString("Halvorn/Audio Plug-Ins/"), g_emptyString, CString("AppDataGlobal_"));
CApplicationData CLocalData(CString("Halvorn/Audio Plug-Ins/LYR-305/"), CString("LYR-305/"), CString("AppDataLocal_"));

namespace {

// Adds no separator, so a folder passed as first must already end in a slash.
CString joined(const CString& first, const CString& second)
{
    CString out(first);
    out.append(second);
    return out;
}

// A folder as the store writes it: slashes only and exactly one trailing slash; empty stays empty.
CString folderWithSlash(const CString& folder)
{
    CString out;
    if (folder.isEmpty())
        return out;
    for (int i = 0; i < folder.length(); ++i) {
        const unsigned c = folder.charAt(i);
        out.appendChar(c == '\\' ? '/' : c);
    }
    // Cuts the whole run of trailing slashes before one is put back: "C:\Data\\" becomes
    // "C:/Data//", then "C:/Data", then "C:/Data/". A text of slashes alone ends as "/".
    int end = out.length();
    while (end > 0 && out.charAt(end - 1) == '/')
        --end;
    out = out.mid(0, end);
    out.appendChar('/');
    return out;
}

// Takes ownership of chain. Null is accepted so that a call's result, such as that of
// file.close(), can be passed straight in.
void logAndDelete(CErrorTrace* chain)
{
    if (chain == nullptr)
        return;
    logErrors(chain);
    delete chain;
}

// Opens path for reading; a failure is no error here (the next source is tried).
bool openQuietly(CFileReader& file, const CString& path)
{
    CErrorTrace* chain = file.open(path, 0);
    delete chain;
    return chain == nullptr;
}

// Writes one compressed block into a new file at path; tag 0 writes the bytes as they are.
[[nodiscard]] CErrorTrace* writeBlockFile(const CString& path, const CByteBuffer& bytes, uint32_t tag)
{
    CFileWriter writer;
    if (CErrorTrace* chain = writer.open(path, 0, false))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // With tag 0 and no bytes nothing is written, which leaves an empty file and counts as
    // success.
    CErrorTrace* written = tag != 0 ? writer.writeCompressedData(bytes, tag)
                                    : (bytes.isEmpty() ? nullptr : writer.write(bytes.data(), bytes.size()));
    if (CErrorTrace* chain = written) {
        // The write error is the one to report, so an error from this close is dropped.
        delete writer.close();
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    // A file that cannot be closed may not hold all its bytes: it must not replace the old one.
    if (CErrorTrace* chain = writer.close())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

// The bytes of an open file from its start, at most kMaxStoredBlockBytes of them; empty when it
// cannot be read.
void readWholeFile(CFileReader& file, CByteBuffer& out)
{
    out.release();
    int64_t size = 0;
    // The failed block read has already moved the file position, so it must go back to 0 or the
    // copy would lack its beginning.
    CErrorTrace* chain = file.getSize(size);
    if (chain == nullptr)
        chain = file.setPosition(0);
    if (chain != nullptr || size <= 0) {
        delete chain;
        return;
    }
    const int32_t count = size < kMaxStoredBlockBytes ? static_cast<int32_t>(size) : kMaxStoredBlockBytes;
    out.setSize(count);
    if (CErrorTrace* failed = file.read(out.data(), count)) {
        delete failed;
        // A failed read gives an empty buffer instead of one that is only partly filled.
        out.release();
    }
}

} // namespace

CApplicationData::CApplicationData(const CString& storePath, const CString& moduleSubFolder,
                                   const CString& defaultPrefix, const CFolderRoots* roots)
    : m_storePath(storePath), m_moduleSubFolder(moduleSubFolder), m_defaultPrefix(defaultPrefix)
{
    // The roots are copied, so the caller's struct need not outlive the call. The separate flag is
    // needed because an empty folder text means "no such folder", not "ask the system".
    if (roots != nullptr) {
        m_hasRoots = true;
        m_roots = *roots;
    }
}

CApplicationData::~CApplicationData() = default;

bool CApplicationData::isUsableName(const CString& name)
{
    if (name.isEmpty() || name == ".")
        return false;
    for (int i = 0; i < name.length(); ++i) {
        const unsigned c = name.charAt(i);
        if (c == '/' || c == '\\' || c == ':')
            return false;
        // Refuses two dots in a row anywhere: "a..b" fails while "a.b" passes. Together with the
        // separator check this keeps the joined path directly inside the store's folder, and the
        // temporary names in writeLocked rely on it too.
        if (c == '.' && name.charAt(i + 1) == '.')
            return false;
    }
    return true;
}

bool CApplicationData::rootFolder(bool allUsers, CString& out) const
{
    // Once roots are set the platform is not asked, even when the wanted root is empty.
    if (m_hasRoots) {
        out = allUsers ? m_roots.allUsers : m_roots.perUser;
        return !out.isEmpty();
    }
    return platform::getAppDataFolder(allUsers, out) && !out.isEmpty();
}

bool CApplicationData::initFolder()
{
    // determineFoldersLocked calls this with the store lock already held, so the lock has to allow
    // a second entry by the same thread.
    CCriticalSection::CScope scope(m_storeLock);
    m_perUserFolder = g_emptyString;
    m_allUsersFolder = g_emptyString;
    CString root;
    if (rootFolder(false, root))
        m_perUserFolder = joined(folderWithSlash(root), m_storePath);
    // Looked up even without a per-user folder, so reads can still fall back to it.
    if (rootFolder(true, root))
        m_allUsersFolder = joined(folderWithSlash(root), m_storePath);
    return !m_perUserFolder.isEmpty();
}

void CApplicationData::setFolderRoots(const CFolderRoots* roots)
{
    CCriticalSection::CScope scope(m_storeLock);
    m_hasRoots = roots != nullptr;
    m_roots = roots != nullptr ? *roots : CFolderRoots();
    m_foldersDetermined = false;
    m_creationTried = false;
    m_foldersReady = false;
    m_perUserFolder = g_emptyString;
    m_allUsersFolder = g_emptyString;
    // Cached values came from the old folders and would otherwise hide those of the new ones.
    m_cache.clear();
}

CString CApplicationData::perUserFolder()
{
    CCriticalSection::CScope scope(m_storeLock);
    return m_perUserFolder;
}

CString CApplicationData::allUsersFolder()
{
    CCriticalSection::CScope scope(m_storeLock);
    return m_allUsersFolder;
}

void CApplicationData::determineFoldersLocked()
{
    if (m_foldersDetermined)
        return;
    // Set before the lookup and whatever its result, so a failed lookup is not repeated by later
    // reads and writes. An empty m_perUserFolder is what records the failure.
    m_foldersDetermined = true;
    initFolder();
}

bool CApplicationData::foldersReadyForWritingLocked()
{
    determineFoldersLocked();
    if (m_creationTried)
        return m_foldersReady;
    // Creation is tried once and its result remembered. After a failure, writes are refused
    // without touching the disk until setFolderRoots clears the flags.
    m_creationTried = true;
    m_foldersReady = !m_perUserFolder.isEmpty() && m_perUserFolder.createDirectories();
    return m_foldersReady;
}

int32_t CApplicationData::indexOfLocked(const CString& name)
{
    bool inserted = false;
    auto* node = m_names.findOrInsert(name, &inserted);
    // Counting up before storing makes the first index 1, which leaves 0 free for keyFor's null
    // argument. Using "A", "B" and "A" again gives 1, 2 and 1.
    if (inserted)
        node->value = ++m_lastIndex;
    return node->value;
}

int32_t CApplicationData::findValue(const CString& name)
{
    CCriticalSection::CScope scope(m_storeLock);
    return indexOfLocked(name);
}

int64_t CApplicationData::keyFor(const void* argument)
{
    if (argument == nullptr)
        return 0;
    // The cast is unchecked: argument must really point to a CString.
    return findValue(*static_cast<const CString*>(argument));
}

bool CApplicationData::readSourcesLocked(const CString& name, uint32_t tag, CByteBuffer& out, CByteBuffer* damaged)
{
    CFileReader file;
    CResourceReader resource;
    // Stays null until a source opens. Each later step tests it first, and that test is what keeps
    // the order of precedence.
    CInputStream* source = nullptr;
    const CString& moduleRoot = m_hasRoots ? m_roots.module : moduleFolder;

    if (!m_perUserFolder.isEmpty() && openQuietly(file, joined(m_perUserFolder, name)))
        source = &file;
    if (source == nullptr && !m_allUsersFolder.isEmpty() && openQuietly(file, joined(m_allUsersFolder, name)))
        source = &file;
    if (source == nullptr && !moduleRoot.isEmpty() &&
        openQuietly(file, joined(joined(folderWithSlash(moduleRoot), m_moduleSubFolder), name)))
        source = &file;
    if (source == nullptr) {
        CErrorTrace* chain = resource.open(joined(m_defaultPrefix, name));
        delete chain;
        if (chain == nullptr)
            source = &resource;
    }

    bool found = false;
    // Only the source that opened is read. If its block fails, the search does not go on to the
    // next one.
    if (source != nullptr) {
        CErrorTrace* chain = source->readCompressedData(out, tag, kMaxStoredBlockBytes);
        delete chain;
        found = chain == nullptr;
    }
    // Only files can be reported as damaged. A default resource that fails to read leaves damaged
    // empty.
    if (!found && damaged != nullptr && source == &file)
        readWholeFile(file, *damaged);
    logAndDelete(file.close());
    return found;
}

void CApplicationData::readValue(const CString& name, CByteBuffer& out, uint32_t tag, bool reload, CByteBuffer* damaged)
{
    // Emptied before any return, so a refused name or a value served from the cache cannot leave
    // old bytes in it.
    if (damaged != nullptr)
        damaged->release();
    if (!isUsableName(name)) {
        out.release();
        logAndDelete(appendError(nullptr, QOR_HERE, g_emptyString,
                                 "@qorstr_CApplicationData_readValue_BadName Settings value name '%1' "
                                 "cannot be used as a file name.",
                                 name));
        return;
    }
    CCriticalSection::CScope scope(m_storeLock);
    determineFoldersLocked();
    const int32_t index = indexOfLocked(name);
    auto* cached = m_cache.find(index);
    if (cached != nullptr && !reload) {
        // A value cached under "dstr" and asked for as "aprs" gives an empty result here, without
        // a look at the disk.
        if (cached->value.tag == tag)
            out = cached->value.bytes;
        else
            out.release();
        return;
    }
    CByteBuffer value;
    // A miss is not cached, so the next read of the name searches the sources again and can find a
    // file that has appeared since.
    if (!readSourcesLocked(name, tag, value, damaged)) {
        if (reload && cached != nullptr)
            out = cached->value.bytes;
        else
            out.release();
        return;
    }
    auto* entry = m_cache.findOrInsert(index);
    entry->value.tag = tag;
    entry->value.bytes = value;
    // Moved out only after the cache has its copy; the other way round the cache would be given a
    // moved-from buffer.
    out = std::move(value);
}

CErrorTrace* CApplicationData::writeLocked(const CString& name, const CByteBuffer& bytes, uint32_t tag, int32_t& index)
{
    if (!foldersReadyForWritingLocked()) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CApplicationData_writeValue_NoFolder Unable to write settings value "
                           "'%1': the settings folder '%2' cannot be found or created.",
                           name, m_perUserFolder);
    }
    // Set only once the folder check has passed, so callers may use index only when null is
    // returned.
    index = indexOfLocked(name);
    // Raw bytes have no tag to be cached under, so the old entry is dropped and the next read goes
    // to the sources. A tagged value enters the cache before the file is written, which is why it
    // stays there when the write fails.
    if (tag == 0) {
        if (auto* cached = m_cache.find(index))
            m_cache.erase(cached);
    } else {
        auto* entry = m_cache.findOrInsert(index);
        entry->value.tag = tag;
        entry->value.bytes = bytes;
    }

    // The temporary name holds "..", which no value name may hold, so it never hides a value;
    // the thread id keeps writers of other processes apart.
    const CString target = joined(m_perUserFolder, name);
    CString temporary(target);
    temporary.appendChar('.');
    // The mask clears the top bit, so the id cannot turn negative in the cast to int.
    temporary.append(CString::fromInt(static_cast<int>(platform::currentThreadId() & 0x7FFFFFFF), 0, 16));
    temporary.appendC("..tmp");

    uint32_t error = 0;
    if (CErrorTrace* chain = writeBlockFile(temporary, bytes, tag)) {
        platform::deleteFile(temporary, error);
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    if (!platform::replaceFile(temporary, target, error)) {
        // The code is turned into text first, because deleteFile is handed the same variable and
        // may overwrite it.
        const CString code = CString::fromInt(static_cast<int>(error));
        platform::deleteFile(temporary, error);
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CApplicationData_writeValue_ReplaceError Unable to move '%1' into "
                           "place as '%2' (error %3).",
                           temporary, target, code);
    }
    return nullptr;
}

void CApplicationData::writeValue(const CString& name, const CByteBuffer& bytes, void* sender, uint32_t tag)
{
    if (!isUsableName(name)) {
        logAndDelete(appendError(nullptr, QOR_HERE, g_emptyString,
                                 "@qorstr_CApplicationData_writeValue_BadName Settings value name '%1' "
                                 "cannot be used as a file name.",
                                 name));
        return;
    }
    int32_t index = 0;
    CErrorTrace* chain = nullptr;
    {
        CCriticalSection::CScope scope(m_storeLock);
        chain = writeLocked(name, bytes, tag, index);
    }
    if (chain != nullptr) {
        logAndDelete(chain);
        return;
    }
    // Outside the store lock: bridges take their own and the base's locks.
    CBridgeNotification record;
    record.sender = sender;
    // The same index that keyFor returns for this name, so the notification carries the key under
    // which its bridges were attached.
    record.key = index;
    notifyBridges(&record);
}

bool CApplicationData::writeFileBytes(const CString& name, const CByteBuffer& bytes)
{
    if (!isUsableName(name)) {
        logAndDelete(appendError(nullptr, QOR_HERE, g_emptyString,
                                 "@qorstr_CApplicationData_writeValue_BadName Settings value name '%1' "
                                 "cannot be used as a file name.",
                                 name));
        return false;
    }
    int32_t index = 0;
    CErrorTrace* chain = nullptr;
    {
        CCriticalSection::CScope scope(m_storeLock);
        // Tag 0 selects the raw form in writeLocked. The index it hands back goes unused, as no
        // bridge is notified.
        chain = writeLocked(name, bytes, 0, index);
    }
    if (chain == nullptr)
        return true;
    logAndDelete(chain);
    return false;
}

void CApplicationData::readStringValue(CString& result, const CString& name, const CString& defaultText)
{
    CByteBuffer buffer;
    readValue(name, buffer, kTagTextSetting, false);
    // An absent value, one under another tag and a refused name all arrive as an empty buffer, so
    // each of them gives the default.
    if (buffer.isEmpty()) {
        result = defaultText;
        return;
    }
    CMemoryReader reader(buffer.data(), buffer.size());
    // Decoded into a local first, so result is assigned once, with either the whole text or an
    // empty one.
    CString text;
    if (CErrorTrace* chain = reader.readString(text)) {
        logAndDelete(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
        text = g_emptyString;
    }
    result = text;
}

void CApplicationData::writeStringValue(const CString& name, const CString& text, void* sender)
{
    CMemoryWriteBuffer stream;
    // A text that cannot be encoded returns before writeValue, leaving the cache and the file as
    // they were.
    if (CErrorTrace* chain = stream.writeString(COutputStream::readableString(text))) {
        logAndDelete(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
        return;
    }
    CByteBuffer bytes;
    stream.takeBytes(bytes, false);
    // The cache receives the same encoded string that the file's block holds, so readStringValue
    // decodes both in the same way.
    writeValue(name, bytes, sender, kTagTextSetting);
}

} // namespace qor
