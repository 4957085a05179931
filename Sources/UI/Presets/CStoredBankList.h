// CStoredBankList: the stored list of user banks as the editor's views read and write it: the
// preset manager and the preset selector's list read it here, and the manager checks it here
// before it writes over it, so that both treat a damaged list alike.
//
// A list is damaged when its value does not read to its end: inside the block (a bank cut short, a
// count beyond the bytes) or as a file (a block cut short, a corrupt stream, another tag). Its
// banks that read whole are shown (of a cut file, those whose bytes still inflate). Before anything
// is written over it, a copy of it as it was is kept under the first free key
// "<store-name>-damaged", "<store-name>-damaged-2", ... up to kMaxKeptCopies (a copy that holds the
// same bytes already serves): a damaged value as the value it was, a damaged file as the bytes of
// the file. The user is told once per editor and damage, through the telling view's error window:
// that the list cannot be read and where the copy is, or that none could be kept and the banks are
// not stored until the list is repaired or removed.
//
// Threading: the editor's thread; the settings store locks itself.
#pragma once

#include "Audio/CAudioPresetBank.h"

#include "Core/CByteBuffer.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CApplicationData;
class CErrorTrace;
class CView;

class CStoredBankList {
public:
    // How many copies of damaged lists are kept before none is kept any more.
    static constexpr int kMaxKeptCopies = 9;

    // store: the settings store of the list; storeName: its key; teller: the view whose error window
    // tells the user (null: the log only).
    CStoredBankList(CApplicationData& store, const CString& storeName, CView* teller);

    // Reads the list (reload: from the files, else the store's cached value). False when there is
    // no value, neither readable nor damaged: banks is left as it is. Otherwise banks gets the banks
    // that read whole; a damaged list is kept aside and told (see above), and fault receives its
    // chain (the caller frees it; null for a list that reads).
    bool read(bool reload, COwnedPtrArray<CAudioPresetBank>& banks, CErrorTrace*& fault);
    // Before banks are written over the stored list: looks at it on disk, and keeps a damaged one
    // aside (told as a read tells it). False when it is damaged and no copy could be kept: the
    // list must not be written over.
    bool prepareWrite();

    // The key of copy number copy (1 first).
    static CString copyName(const CString& storeName, int copy);

private:
    // What is damaged: the value's bytes (isFile false) or the file's (isFile true).
    struct CDamage {
        bool isFile = false;
        CByteBuffer bytes;
    };
    // Finds or makes a copy of damage; false when none could be kept.
    bool keep(const CDamage& damage, CString& keptAs);
    // Keeps damage aside and tells the user once; false when no copy could be kept.
    bool handle(const CDamage& damage);
    // The error window's message.
    CString message(const CString& keptAs) const;

    CApplicationData& m_store;
    CString m_storeName;
    CView* m_teller;
};

} // namespace qor
