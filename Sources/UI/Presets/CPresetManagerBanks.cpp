// The preset manager's user banks: the stored bank list, the bank commands and the files.
#include "CPresetManager.h"
#include "PresetManagerPrivate.h"

#include "CFileDialog.h"
#include "CStoredBankList.h"

#include "Audio/CAudioPresetBankList.h"
#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Text/CTextView.h"

#include "Core/CApplicationData.h"
#include "Core/CFileWriter.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"
#include "Core/Platform/PlatformFile.h"
#include "Core/Platform/PlatformThread.h"

#include <algorithm>

namespace qor {

// Edits the user banks in memory, stores them as one value, and moves single banks to and from
// files. The editing commands change banks first and then call writeBankList; they leave the
// rebuilding of the lists to the read that the store's notification brings about. File commands
// run in two halves: one asks for the dialog, and its result event later starts the perform
// command, which looks at the selection afresh. User bank i is paragraph i + 2 throughout.
constexpr const char* kSourcePath = presetmanager::kPresetManagerSourcePath;
using presetmanager::logPassed;
using presetmanager::passUpManager;

namespace {

// Loading and saving share the file type and the other fixed arguments; the two dialogs differ
// here only in mode and result event.
CFileDialogRequest bankDialogRequest(int32_t mode, const char* resultEvent)
{
    return presetmanager::fileDialogRequest(mode, resultEvent, "cbf", "Compressed bank files", "defpath-bank");
}

} // namespace

// --- the stored bank list --------------------------------------------------------------------------

CErrorTrace* CPresetManager::writeBankList()
{
    const CString storeName(getAttr(CString("store-name")));
    // Without a key the banks live only in this window's memory, and callers see success.
    if (storeName.isEmpty())
        return nullptr;
    // A stored list that does not read may still be recovered by hand: it is written over only once
    // a copy of it is kept under a key of its own.
    if (!CStoredBankList(store(), storeName, this).prepareWrite()) {
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           "@qorstr_CPresetManager_writeBankList_Damaged The stored bank list '%1' cannot "
                           "be read; it is not overwritten.",
                           storeName);
    }
    // The whole list is serialised before the store is touched, so a failure here leaves the
    // stored value as it was.
    CByteBuffer bytes;
    if (CErrorTrace* chain = CAudioPresetBankList::write(banks, bytes))
        return passUpManager(chain, __LINE__, this);
    store().writeValue(storeName, bytes, this, kTagPresetList);
    return nullptr;
}

CErrorTrace* CPresetManager::readBankList(bool force)
{
    const CString storeName(getAttr(CString("store-name")));
    if (storeName.isEmpty())
        return nullptr;
    // Read into a local list, so that banks stays untouched when there is nothing to take over.
    COwnedPtrArray<CAudioPresetBank> read;
    CErrorTrace* damaged = nullptr;
    if (!CStoredBankList(store(), storeName, this).read(force, read, damaged))
        return nullptr;
    // The whole array is exchanged: an index or reference into banks taken before this call may no
    // longer fit.
    banks = std::move(read);
    // The lists are rebuilt even after a damaged read, so the user sees the banks that could be
    // read. Only one error chain can be returned; when the update fails, its chain wins and the
    // damage error, owned here, is deleted.
    if (CErrorTrace* chain = onPresetUpdate()) {
        delete damaged;
        return passUpManager(chain, __LINE__, this);
    }
    if (damaged != nullptr)
        return passUpManager(damaged, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onSharedBanksUpdate()
{
    logPassed(readBankList(false), __LINE__, this);
    return nullptr;
}

// --- files -----------------------------------------------------------------------------------------

CErrorTrace* CPresetManager::writeBlockFile(const CString& path, const CByteBuffer& bytes, uint32_t tag)
{
    // Beside the target, so that the move stays on one volume; the thread id keeps two writers of
    // one name apart.
    CString temporary(path);
    // The suffix is the thread id in hexadecimal, masked to stay non-negative as an int: thread
    // 4660 writing "lead.cbf" uses "lead.cbf.1234.tmp".
    temporary.appendChar('.');
    temporary.append(CString::fromInt(static_cast<int>(platform::currentThreadId() & 0x7FFFFFFF), 0, 16));
    temporary.appendC(".tmp");

    uint32_t error = 0;
    CFileWriter writer;
    if (CErrorTrace* chain = writer.open(temporary, 0, false))
        return appendError(chain, CString(kSourcePath), __LINE__, g_emptyString, g_emptyString);
    CErrorTrace* chain = writer.writeCompressedData(bytes, tag);
    // A file that cannot be closed may not hold all its bytes: it must not replace the old one.
    CErrorTrace* closed = writer.close();
    // The file is closed whether or not the write succeeded, before it is deleted or moved. The
    // first error is kept, and a later one from closing is deleted so that it does not leak.
    if (chain == nullptr)
        chain = closed;
    else
        delete closed;
    if (chain != nullptr) {
        platform::deleteFile(temporary, error);
        return appendError(chain, CString(kSourcePath), __LINE__, g_emptyString, g_emptyString);
    }
    if (!platform::replaceFile(temporary, path, error)) {
        // The code is turned into text before the clean-up, because deleteFile is handed the same
        // error variable and could overwrite the reason the move failed.
        const CString code = CString::fromInt(static_cast<int>(error));
        platform::deleteFile(temporary, error);
        return appendError(nullptr, CString(kSourcePath), __LINE__, g_emptyString,
                           "@qorstr_CPresetManager_writeBlockFile_Replace Unable to move '%1' into place as '%2' "
                           "(error %3).",
                           temporary, path, code);
    }
    return nullptr;
}

// Errors end here: the chain is logged and deleted, and the caller learns only that it failed,
// which is enough to raise the user's message.
bool CPresetManager::saveBankFile(const CString& path, const CAudioPresetBank& bank)
{
    CMemoryWriteBuffer buffer;
    if (CErrorTrace* chain = bank.save(buffer)) {
        logErrorsAndDelete(chain);
        return false;
    }
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    if (CErrorTrace* chain = writeBlockFile(path, bytes, kTagBank)) {
        logErrorsAndDelete(chain);
        return false;
    }
    return true;
}

CErrorTrace* CPresetManager::writePresetFile(const CString& path, const CByteBuffer& bytes)
{
    // The file error is consumed by the log, so a null return does not mean that the file was
    // written.
    if (CErrorTrace* chain = writeBlockFile(path, bytes, kTagPreset)) {
        logErrorsAndDelete(chain);
        return raiseOrPass("error-preset-save", __LINE__);
    }
    return nullptr;
}

// --- bank commands -----------------------------------------------------------------------------------

CErrorTrace* CPresetManager::onBankAdd(CAttrMap& args)
{
    if (bankList == nullptr)
        return nullptr;
    const bool isInsert = args[CString("is-insert")].getBool(false);
    const int32_t s = selectedBank();
    int32_t position = banks.count();
    // An insertion takes the selected bank's place: paragraph 3 gives position 1, while paragraphs
    // 0 and 1 are raised to 2 and give position 0. Otherwise the new bank goes to the end.
    if (isInsert)
        position = std::min(std::max(s, 2) - 2, banks.count());
    banks.insertNew(position)->name = getAttr(CString("defbankname"));
    logPassed(writeBankList(), __LINE__, this);
    selectParagraph(bankList, position + 2);
    // Only a flag is set, because the list does not show the new bank yet; onPresetUpdate opens
    // the rename once it has rebuilt the list.
    isBankRenamePending = true;
    return nullptr;
}

CErrorTrace* CPresetManager::onBankCanRename()
{
    // Paragraphs 0 and 1 are not user banks, so their names cannot be edited.
    if (bankList == nullptr || selectedBank() < 2 || isFileDialogUp())
        return nullptr;
    if (CErrorTrace* chain = bankList->requestEditBox(-1, false))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onBankDelete()
{
    if (bankList == nullptr)
        return nullptr;
    const int32_t i = selectedUserBank();
    if (i < 0)
        return nullptr;
    // The removal stands in memory even if storing fails, since that error is only logged.
    banks.removeAt(i);
    logPassed(writeBankList(), __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onBankRename()
{
    if (bankList == nullptr || bankList->wrapper == nullptr)
        return nullptr;
    const int32_t i = selectedUserBank();
    if (i < 0)
        return nullptr;
    // The list must still be in step with banks, as banks[1] takes its name from paragraph 3. The
    // text is unescaped first; otherwise the inert form of "[" would be stored as part of the
    // name.
    banks.at(i)->name = COutputStream::readableString(unescapeText(bankList->wrapper->getParagraph(i + 2)->text));
    logPassed(writeBankList(), __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onBankLoad()
{
    if (CErrorTrace* chain = requestFileDialog(bankDialogRequest(CFileDialog::kModeOpen, "on-bank-load")))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onBankSave()
{
    CFileDialogRequest request = bankDialogRequest(CFileDialog::kModeSave, "on-bank-save");
    request.defaultFileName = getAttr(CString("filename-prefix"));
    const int32_t s = selectedBank();
    // The proposal is the prefix plus the bank's name, so a bank "Bass: Deep?" adds "Bass_ Deep_".
    // If no existing bank is selected, the prefix stands alone.
    if (s == 0)
        request.defaultFileName.appendC("Session Bank");
    else if (s == 1)
        request.defaultFileName.appendC("Factory ROM");
    else if (selectedUserBank() >= 0)
        request.defaultFileName.append(fileNameOf(banks.at(selectedUserBank())->name));
    if (CErrorTrace* chain = requestFileDialog(request))
        return passUpManager(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CPresetManager::onPerformBankLoad(CAttrMap& args)
{
    // The loaded bank goes behind the selected one. With four banks and paragraph 3 selected,
    // anchor is 1, the bank becomes banks[2] and paragraph 4 is selected. For paragraphs 0 and 1
    // anchor is -1, which puts it first.
    int32_t anchor = std::min(std::max(selectedBank() - 2, -1), banks.count() - 1);
    const CString path = presetmanager::dialogResultPath(args);
    if (path.isEmpty())
        return nullptr;
    CAudioPresetBank loaded;
    if (CErrorTrace* chain = loaded.loadResource(path)) {
        logErrorsAndDelete(chain);
        return raiseOrPass("error-bank-load", __LINE__);
    }
    // Each preset must carry this window's registry name before its colon; a single foreign one
    // refuses the whole bank. The check runs on the local copy, so a refusal leaves banks
    // unchanged. A bank without presets passes.
    for (int i = 0; i < loaded.count(); ++i) {
        CString before;
        CString after;
        loaded.at(i)->name.splitAtColon(before, after);
        if (before.compare(registryName) != 0)
            return raiseOrPass("error-bank-load", __LINE__);
    }
    banks.insertNew(anchor + 1)->assign(loaded);
    logPassed(writeBankList(), __LINE__, this);
    selectParagraph(bankList, anchor + 3);
    return nullptr;
}

CErrorTrace* CPresetManager::onPerformBankSave(CAttrMap& args)
{
    const CString path = presetmanager::dialogResultPath(args);
    if (path.isEmpty())
        return nullptr;
    const int32_t s = selectedBank();
    if (s == 0 || s == 1) {
        if (registryListenerId == -1)
            return nullptr;
        // The request is filled in before it is sent, so that onBankData finds the path and
        // purpose under its id. The file is written when the answer arrives, not here.
        CPresetManagerRequest& request = newRequest();
        request.isSaveBankFile = true;
        request.filePath = path;
        if (CAudioInterfaceClient* c = client())
            c->requestBank(registryListenerId, request.requestId, s == 1);
        return nullptr;
    }
    const int32_t i = selectedUserBank();
    if (i < 0)
        return nullptr;
    // A user bank is already in memory and is written at once, without a request.
    if (!saveBankFile(path, *banks.at(i)))
        logPassed(tell("error-bank-save"), __LINE__, this);
    return nullptr;
}

} // namespace qor
