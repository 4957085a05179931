/*
 * Turns a request into a registered entry with its own owner window, runs the system's dialog
 * later from that window's start message, and raises what was picked as a notification. The path
 * is createDialog, then startDialog and handleEvent, then runDialog, then deliverResult, which
 * releases the entry. Steps find the entry again by id, because it may be cancelled or released
 * between them. The lock guards the entries, the id counter and the queue of delayed starts, and
 * is let go before a dialog runs, a window is destroyed or a result is raised.
 */
#include "CFileDialog.h"

#include "UI/View/CView.h"
#include "UI/Window/CFileDialogClass.h"
#include "UI/Window/CKeyboardHook.h"

#include "Core/CApplicationData.h"
#include "Core/CEntryScope.h"
#include "Core/CErrorTrace.h"
#include "Core/CHostCallScope.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CLoopScope.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformUIWindow.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

// The read of the remembered folder in createDialog and the write in deliverResult both pass this
// tag, so change it for both or for neither.
constexpr uint32_t kTagFolder = makeStreamTag('a', 'd', 'a', 't');

CFileDialog g_fileDialog;

// Empties the target before copying, so passing the same map twice would lose its content;
// CFileDialogRequest's assignment tests for itself first for that reason.
template <class Map>
void copyMap(const Map& from, Map& to)
{
    to.clear();
    for (const auto& node : from)
        to.findOrInsert(node.key)->value = node.value;
}

// Appends text's characters and a terminator to a UTF-16 buffer; false (and nothing appended)
// when they do not fit within limit units.
bool appendZeroTerminated(std::vector<char16_t>& buffer, const CString& text, size_t limit)
{
    // The terminator counts towards the limit: with 10 units used and a text of 5, a limit of 16
    // takes it (10 + 5 + 1) and a limit of 15 refuses it.
    if (buffer.size() + static_cast<size_t>(text.length()) + 1 > limit)
        return false;
    for (int i = 0; i < text.length(); ++i)
        buffer.push_back(static_cast<char16_t>(text.charAt(i)));
    buffer.push_back(0);
    return true;
}

// The filter list of the system dialog: "description (*.ext)" and "*.ext" per filter in key order,
// ended by one more zero. Filters that would not fit the buffer with the final zero are left out.
std::vector<char16_t> filterText(const CStringMap& filters)
{
    std::vector<char16_t> text;
    // One unit is held back for the zero that closes the whole list, so the last push_back still
    // fits.
    const size_t limit = platform::kFileDialogFilterUnits - 1;
    for (const auto& node : filters) {
        CString shown(node.value);
        shown.appendC(" (*.");
        shown.append(node.key);
        shown.appendC(")");
        CString pattern;
        if (!node.key.isEmpty()) {
            pattern.assignC("*.");
            pattern.append(node.key);
        }
        // A description and its pattern go in as a pair. If the pattern does not fit, the
        // description already added is cut off again, as a lone half would break the pairing.
        const size_t before = text.size();
        if (!appendZeroTerminated(text, shown, limit) || !appendZeroTerminated(text, pattern, limit)) {
            text.resize(before);
            break;
        }
    }
    text.push_back(0);
    return text;
}

// "filename1", "extension2" and so on.
CString numbered(const char* name, int number)
{
    CString text(name);
    text.append(CString::fromInt(number));
    return text;
}

void replaceAll(CString& text, unsigned from, unsigned to)
{
    // The loop writes through the 16-bit buffer, so the text is made wide before it starts.
    text.toWide();
    for (int i = 0; i < text.length(); ++i) {
        if (text.charAt(i) == from)
            text.buffer16()[i] = static_cast<char16_t>(to);
    }
}

} // namespace

// The copy constructor runs through here too, so a new field of the request must be added to this
// list or it is lost on the way into the registry.
CFileDialogRequest& CFileDialogRequest::operator=(const CFileDialogRequest& other)
{
    if (this == &other)
        return *this;
    mode = other.mode;
    initialFolder = other.initialFolder;
    defaultFileName = other.defaultFileName;
    defaultExtension = other.defaultExtension;
    copyMap(other.filters, filters);
    isMultiSelect = other.isMultiSelect;
    resultEvent = other.resultEvent;
    copyMap(other.resultArgs, resultArgs);
    folderSettingKey = other.folderSettingKey;
    return *this;
}

CFileDialog::CFileDialog() = default;

CFileDialog::~CFileDialog()
{
    // handleEvent hands this object to CEntryScope as a bare pointer, and createDialog installs
    // the start handler; both ties are cut before the object goes.
    CEntryScope::forget(this);
    CFileDialogClass::setStartHandler(nullptr);
}

CFileDialog& CFileDialog::processDialogs()
{
    return g_fileDialog;
}

CErrorTrace* CFileDialog::startDialog(int32_t dialogId)
{
    return g_fileDialog.handleEvent(dialogId);
}

CErrorTrace* CFileDialog::createDialog(CView& view, const CFileDialogRequest& request)
{
    return createDialog(view, view.getWindowHandle(), request);
}

// The request is taken by value because the default extension and the initial folder are filled in
// below, and the registry must hold the completed copy.
CErrorTrace* CFileDialog::createDialog(CObject& requester, platform::WindowHandle window, CFileDialogRequest request)
{
    platform::PixelRect rect{};
    // Without a window, or when its rectangle cannot be read, the owner window is placed at 0, 0.
    if (window != nullptr && !platform::getWindowRect(window, rect))
        rect = platform::PixelRect{};
    uint32_t error = 0;
    platform::WindowHandle owner =
        platform::createWindow(CFileDialogClass::processClass().name(), platform::kExStyleTopmost,
                               platform::kStylePopup, rect.left, rect.top, 0, 0, nullptr, error);
    if (owner == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileDialog_createDialog_CreateWin Unable to create new window (error %1).",
                           CString::fromInt(static_cast<int>(error)));

    // Filters are walked in key order, so with "wav" and "mid" and no default given, "mid" becomes
    // the default. It later selects the filter shown and completes names typed without an
    // extension.
    if (request.defaultExtension.isEmpty() && !request.filters.isEmpty())
        request.defaultExtension = request.filters.begin()->key;
    if (!request.folderSettingKey.isEmpty()) {
        CByteBuffer stored;
        CLocalData.readValue(request.folderSettingKey, stored, kTagFolder, true);
        // A remembered folder replaces the caller's initialFolder; with nothing stored, the
        // caller's choice stands.
        if (!stored.isEmpty()) {
            CMemoryReader reader(stored.data(), stored.size());
            CString folder;
            if (CErrorTrace* chain = reader.readString(folder)) {
                // No entry exists yet, so releaseDialog could not find this window; it has to be
                // destroyed directly.
                platform::destroyWindow(owner);
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            }
            request.initialFolder = folder;
        }
    }

    int32_t id = 0;
    {
        CCriticalSection::CScope scope(m_lock);
        id = m_nextId++;
        CFileDialogEntry& entry = m_entries.findOrInsert(id)->value;
        entry.ownerWindow = owner;
        entry.request = request;
        // The requester is kept as a name and a server id, not as a pointer, so the entry does not
        // depend on the object living until the dialog closes.
        entry.requesterName = requester.fullName;
        entry.notifyServerId = requester.getNotifyServerId();
    }
    // The keys typed into the dialog, and into whatever it opens over itself, stay the dialog's.
    CKeyboardHook::addDialogOwner(owner);
    CFileDialogClass::setStartHandler(&CFileDialog::startDialog);
    // The entry is registered before this message goes out, since the start looks it up by id. If
    // sending fails, releaseDialog undoes both the entry and the keyboard hook's registration.
    if (CErrorTrace* chain = CSystem::sendEvent(owner, CFileDialogClass::kMessageStartDialog, id)) {
        releaseDialog(id);
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

CFileDialogEntry CFileDialog::findDialog(int32_t dialogId)
{
    CCriticalSection::CScope scope(m_lock);
    const auto* node = m_entries.find(dialogId);
    // Returns a copy, so the caller can read it without the lock. The null ownerWindow of the
    // empty entry is what deliverResult tests.
    return node != nullptr ? node->value : CFileDialogEntry{};
}

int CFileDialog::dialogCount()
{
    CCriticalSection::CScope scope(m_lock);
    return m_entries.count();
}

bool CFileDialog::hasDialogsOf(int32_t notifyServerId)
{
    CCriticalSection::CScope scope(m_lock);
    for (const auto& node : m_entries) {
        // A cancelled dialog that is still closing is not counted here, though dialogCount and
        // dialogIds still include it.
        if (node.value.notifyServerId == notifyServerId && !node.value.isCancelled)
            return true;
    }
    return false;
}

std::vector<int32_t> CFileDialog::dialogIds()
{
    std::vector<int32_t> ids;
    CCriticalSection::CScope scope(m_lock);
    for (const auto& node : m_entries)
        ids.push_back(node.key);
    return ids;
}

void CFileDialog::releaseDialog(int32_t dialogId)
{
    platform::WindowHandle owner = nullptr;
    {
        CCriticalSection::CScope scope(m_lock);
        auto* node = m_entries.find(dialogId);
        if (node == nullptr)
            return;
        // The handle is taken and the entry erased in one locked step, so a second call for the
        // same id finds nothing and the window is destroyed once.
        owner = node->value.ownerWindow;
        m_entries.erase(node);
    }
    CKeyboardHook::removeDialogOwner(owner);
    platform::forgetDialogsOf(owner);
    platform::destroyWindow(owner);
}

void CFileDialog::closeDialogsOf(int32_t notifyServerId)
{
    // The ids are collected first because releaseDialog erases from the map this loop walks.
    std::vector<int32_t> waiting;
    std::vector<platform::WindowHandle> shown;
    {
        CCriticalSection::CScope scope(m_lock);
        for (auto& node : m_entries) {
            CFileDialogEntry& entry = node.value;
            if (entry.notifyServerId != notifyServerId || entry.isCancelled)
                continue;
            // For a shown dialog the mark is all that changes in the entry: runDialog is still
            // inside the dialog's loop, and deliverResult sees the mark and releases the entry
            // when that loop ends.
            entry.isCancelled = true;
            if (entry.isShown)
                shown.push_back(entry.ownerWindow);
            else
                waiting.push_back(node.key);
        }
    }
    for (const int32_t id : waiting)
        releaseDialog(id);
    for (const platform::WindowHandle owner : shown)
        platform::cancelDialogsOf(owner);
}

CErrorTrace* CFileDialog::handleEvent(int32_t dialogId)
{
    // Run directly, an error goes back to the caller. A delayed start returns null here, and
    // startWaiting logs its error later.
    if (!CHostCallScope::isInside())
        return runDialog(dialogId);
    {
        CCriticalSection::CScope scope(m_lock);
        m_waitingStarts.push_back(dialogId);
    }
    CEntryScope::runAtEndOf(CHostCallScope::callerDepth(), &CFileDialog::startWaiting, this);
    return nullptr;
}

void CFileDialog::startWaiting(void* dialogs)
{
    auto* self = static_cast<CFileDialog*>(dialogs);
    int32_t id = 0;
    {
        CCriticalSection::CScope scope(self->m_lock);
        if (self->m_waitingStarts.empty())
            return;
        // The id leaves the queue before its dialog runs. runDialog does not return until the
        // dialog closes, and a further call made meanwhile must take the next id, not this one.
        id = self->m_waitingStarts.front();
        self->m_waitingStarts.erase(self->m_waitingStarts.begin());
    }
    logErrorsAndDelete(self->runDialog(id));
}

CErrorTrace* CFileDialog::runDialog(int32_t dialogId)
{
    CFileDialogEntry entry;
    {
        CCriticalSection::CScope scope(m_lock);
        auto* node = m_entries.find(dialogId);
        // Testing and setting isShown under one lock makes a repeated start do nothing. An id
        // released before its start arrived ends here as well.
        if (node == nullptr || node->value.isShown)
            return nullptr;
        node->value.isShown = true;
        entry = node->value;
    }
    CStringArray results;
    // The system's dialog runs its own message loop until it closes: the editor's windows go on
    // meanwhile, and their edits leave as they would without it.
    CLoopScope loop;
    switch (entry.request.mode) {
    case kModeOpen:
    case kModeSave:
        runFileDialog(entry, results);
        break;
    case kModeFolder: {
        const CString& initial = entry.request.initialFolder;
        CString folder;
        const bool hasInitial = !initial.isEmpty() && initial != ".";
        if (platform::runFolderDialog(entry.ownerWindow, hasInitial ? initial : g_emptyString, folder))
            results.add(folder);
        break;
    }
    default:
        releaseDialog(dialogId);
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CFileDialog_handleEvent_InvalidMode Invalid file dialog mode.");
    }
    // Called with empty results too, since this is also what releases the entry after a cancel.
    deliverResult(dialogId, results);
    return nullptr;
}

void CFileDialog::runFileDialog(const CFileDialogEntry& entry, CStringArray& results)
{
    const CFileDialogRequest& request = entry.request;
    const std::vector<char16_t> filter = filterText(request.filters);
    // The index counts from 1, and 0 means no filter matched: with "aif", "mid" and "wav" and the
    // default "wav", it becomes 3.
    uint32_t filterIndex = 0;
    uint32_t position = 0;
    for (const auto& node : request.filters) {
        ++position;
        if (node.key == request.defaultExtension) {
            filterIndex = position;
            break;
        }
    }

    std::vector<char16_t> fileBuffer(platform::kFileDialogNameUnits, 0);
    // The name is cut to leave at least two zero units at the end of the buffer, which starts out
    // filled with zeros.
    const int nameUnits = std::min(request.defaultFileName.length(), platform::kFileDialogNameUnits - 2);
    for (int i = 0; i < nameUnits; ++i)
        fileBuffer[i] = static_cast<char16_t>(request.defaultFileName.charAt(i));

    // A folder too long for the system's buffer is not passed at all (the system then chooses).
    std::vector<char16_t> folder;
    const CString& initial = request.initialFolder;
    // The strict comparison leaves room for the terminator, so the append cannot be refused.
    if (!initial.isEmpty() && initial != "." && initial.length() < platform::kFileDialogFolderUnits)
        appendZeroTerminated(folder, initial, platform::kFileDialogFolderUnits);

    platform::FileDialogParams params;
    params.owner = entry.ownerWindow;
    params.save = request.mode == kModeSave;
    params.multiSelect = request.mode == kModeOpen && request.isMultiSelect;
    params.filter = request.filters.isEmpty() ? nullptr : filter.data(); // no list: no filter
    params.filterIndex = filterIndex;
    params.initialFolder = folder.empty() ? nullptr : folder.data();
    params.fileBuffer = fileBuffer.data();
    if (!platform::runFileDialog(params))
        return;
    // With several files the buffer holds the folder and then the bare names; with one file it
    // holds a single full path. deliverResult tells them apart by the number of strings.
    if (params.multiSelect) {
        splitResultBuffer(fileBuffer.data(), platform::kFileDialogNameUnits, results);
        return;
    }
    // The single result is one zero-terminated path; the buffer's last unit always ends it.
    fileBuffer.back() = 0;
    CString path;
    path.assignUtf16(fileBuffer.data());
    results.add(path);
}

void CFileDialog::splitResultBuffer(const char16_t* buffer, int units, CStringArray& out)
{
    if (buffer == nullptr)
        return;
    int start = 0;
    // For "ab", zero, "c", zero, zero (6 units), start moves from 0 to 3 to 5. At 5 the string is
    // empty and the walk ends with "ab" and "c".
    while (start < units) {
        int end = start;
        while (end < units && buffer[end] != 0)
            ++end;
        if (end == units || end == start)
            return; // unterminated tail, or the empty string that ends the list
        CString item;
        item.assignUtf16(buffer + start, end - start);
        out.add(item);
        start = end + 1;
    }
}

void CFileDialog::completeFileName(CString& name, CString& extension, const CString& defaultExtension)
{
    // With the default "wav", "Kick.wav" has its dot at 4 and gives "wav" unchanged, while "Kick"
    // becomes "Kick.wav" with the extension "wav".
    const int dot = name.findLast(".", 1, -1);
    extension = dot < 0 ? CString() : name.mid(dot + 1, name.length() - dot - 1);
    if (!extension.isEmpty() || defaultExtension.isEmpty())
        return;
    extension = defaultExtension;
    name.appendC(".");
    name.append(defaultExtension);
}

void CFileDialog::deliverResult(int32_t dialogId, const CStringArray& results)
{
    // Read afresh, because closeDialogsOf may have cancelled the dialog while it was open, which
    // the copy held by runDialog would not show.
    const CFileDialogEntry entry = findDialog(dialogId);
    if (entry.ownerWindow == nullptr)
        return;
    const CFileDialogRequest& request = entry.request;
    if (!entry.isCancelled && results.count() > 0 && !results[0].isEmpty()) {
        CString path(results[0]);
        // Done before the path is split, as the search for the last separator below looks for "/".
        replaceAll(path, '\\', '/');
        CAttrMap args;
        copyMap(request.resultArgs, args);
        // Example with the default "wav": "D:\Kits", "a.wav", "b" gives path "D:/Kits/", filename1
        // "a.wav", filename2 "b.wav" and filecount 2.
        if (results.count() > 1) {
            path.appendC("/");
            int stored = 0;
            for (int i = 1; i < results.count(); ++i) {
                if (results[i].isEmpty())
                    continue;
                CString name(results[i]);
                CString extension;
                completeFileName(name, extension, request.defaultExtension);
                // Advances for non-empty names, so the numbering has no gaps and the last number
                // equals filecount.
                ++stored;
                args[numbered("filename", stored)].setFromText(name);
                args[numbered("extension", stored)].setFromText(extension);
            }
            args[CString("filecount")].setInt(stored);
        } else {
            CString name;
            if (request.mode != kModeFolder) {
                // For "D:/Kits/a.wav" the slash is at 7, giving the name "a.wav" and the path
                // "D:/Kits/". Folder mode skips this, so its path stays whole and its name empty.
                const int slash = path.findLast("/", 1, -1);
                name = path.mid(slash + 1, path.length() - slash - 1);
                path = slash < 0 ? CString() : path.mid(0, slash + 1);
            }
            CString extension;
            if (!name.isEmpty())
                completeFileName(name, extension, request.defaultExtension);
            // The flag decides, not the number of files, so a listener that asked for several
            // reads the same numbered arguments when one is chosen.
            if (request.isMultiSelect) {
                args[CString("filecount")].setInt(1);
                args[CString("filename1")].setFromText(name);
                args[CString("extension1")].setFromText(extension);
            } else {
                args[CString("filename")].setFromText(name);
                args[CString("extension")].setFromText(extension);
            }
        }
        // Set after the copy of resultArgs, so a "path" given there is overwritten by the result.
        args[CString("path")].setFromText(path);

        if (!request.folderSettingKey.isEmpty()) {
            CMemoryWriteBuffer out;
            if (CErrorTrace* chain = out.writeString(path)) {
                // Failing to remember the folder is logged and does not hold back the result.
                logErrorsAndDelete(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
            } else {
                CByteBuffer bytes;
                out.takeBytes(bytes, true);
                CLocalData.writeValue(request.folderSettingKey, bytes, nullptr, kTagFolder);
            }
        }
        if (CErrorTrace* chain =
                CNotifyServer::notifyById(entry.notifyServerId, entry.requesterName, request.resultEvent, args))
            logErrorsAndDelete(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
    }
    // Reached with or without a result; the entry is still registered while the notification above
    // is raised.
    releaseDialog(dialogId);
}

} // namespace qor
