/*
 * Reads the stored bank list, detects damage and decides whether the list may be written over.
 * read() and prepareWrite() both pass what they find damaged to handle(), which has keep() find or
 * make a copy and then tells the user. The bytes in CDamage carry through all of these steps: they
 * are what is copied, compared and identified.
 */
#include "CStoredBankList.h"

#include "Audio/CAudioPresetBankList.h"
#include "UI/View/CView.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"

#include <zlib.h>

namespace qor {

namespace {

// The editor root's attribute that names the damage its user was last told of.
const char kToldAttr[] = "bank-list-damage-told";

} // namespace

// The store is held by reference and the teller as a plain pointer, so both must outlive this
// object.
CStoredBankList::CStoredBankList(CApplicationData& store, const CString& storeName, CView* teller)
    : m_store(store), m_storeName(storeName), m_teller(teller)
{}

CString CStoredBankList::copyName(const CString& storeName, int copy)
{
    CString name(storeName);
    name.appendC("-damaged");
    // The first copy has no number: copy 1 is "<name>-damaged" and copy 2 is "<name>-damaged-2".
    if (copy > 1) {
        name.appendChar('-');
        name.append(CString::fromInt(copy));
    }
    return name;
}

bool CStoredBankList::read(bool reload, COwnedPtrArray<CAudioPresetBank>& banks, CErrorTrace*& fault)
{
    fault = nullptr;
    CByteBuffer value;
    CDamage damage;
    m_store.readValue(m_storeName, value, kTagPresetList, reload, &damage.bytes);
    damage.isFile = !damage.bytes.isEmpty();
    if (value.isEmpty() && !damage.isFile)
        return false;
    // A damaged file still gives the banks whose bytes inflate; a cached value read before the
    // damage gives them all.
    CByteBuffer content(value);
    if (content.isEmpty())
        CAudioPresetBankList::salvage(damage.bytes, content);
    fault = CAudioPresetBankList::read(content, banks);
    // What was salvaged, or a cached value, can read without a fault. One is made up here so that
    // the caller still learns of the damaged file.
    if (damage.isFile && fault == nullptr) {
        fault =
            appendError(nullptr, QOR_HERE, g_emptyString,
                        "@qorstr_CStoredBankList_read_File The stored bank list '%1' is a damaged file.", m_storeName);
    }
    if (fault == nullptr)
        return true;
    // For a damaged file the bytes are already those of the file. Otherwise the value itself is
    // the thing to keep.
    if (!damage.isFile)
        damage.bytes = value;
    // Whether a copy was kept does not matter for reading. prepareWrite() looks again before
    // anything is overwritten.
    handle(damage);
    return true;
}

bool CStoredBankList::prepareWrite()
{
    CByteBuffer value;
    CDamage damage;
    // Reloads from disk, because a cached value from before the damage would hide it.
    m_store.readValue(m_storeName, value, kTagPresetList, true, &damage.bytes);
    damage.isFile = !damage.bytes.isEmpty();
    if (!damage.isFile) {
        if (value.isEmpty())
            return true;
        // The banks read here are thrown away; only whether the value reads to its end counts.
        COwnedPtrArray<CAudioPresetBank> check;
        CErrorTrace* fault = CAudioPresetBankList::read(value, check);
        if (fault == nullptr)
            return true;
        delete fault;
        damage.bytes = value;
    }
    return handle(damage);
}

bool CStoredBankList::keep(const CDamage& damage, CString& keptAs)
{
    for (int copy = 1; copy <= kMaxKeptCopies; ++copy) {
        const CString name = copyName(m_storeName, copy);
        CByteBuffer held;
        CByteBuffer heldFile;
        m_store.readValue(name, held, kTagPresetList, true, &heldFile);
        // A reference, so after the copy is written and read back it shows the new content without
        // being chosen again.
        const CByteBuffer& compared = damage.isFile ? heldFile : held;
        if (!held.isEmpty() || !heldFile.isEmpty()) {
            if (compared == damage.bytes) {
                keptAs = name;
                return true;
            }
            // The name holds something else, which must not be lost, so the next one is tried.
            continue;
        }
        // The store reports no failure: the copy counts once it reads back from the file.
        if (damage.isFile)
            m_store.writeFileBytes(name, damage.bytes);
        else
            m_store.writeValue(name, damage.bytes, nullptr, kTagPresetList);
        m_store.readValue(name, held, kTagPresetList, true, &heldFile);
        if (!(compared == damage.bytes))
            return false;
        keptAs = name;
        return true;
    }
    return false;
}

bool CStoredBankList::handle(const CDamage& damage)
{
    CString keptAs;
    const bool kept = keep(damage, keptAs);
    const CString text = message(keptAs);
    CObject* editor = m_teller != nullptr ? m_teller->root : nullptr;
    // One damage, and where it is kept, is told once in an editor, whichever of its views comes upon
    // it first.
    CString told(m_storeName);
    // The note consists of store name, size, checksum and copy name. Different damage of the same
    // size is therefore told again, and so is damage that could not be kept at first but is kept
    // later.
    told.appendChar(':');
    told.append(CString::fromInt(damage.bytes.size()));
    told.appendChar(':');
    // The mask clears the top bit, so the checksum fits a non-negative int.
    told.append(CString::fromInt(static_cast<int>(
        ::adler32(::adler32(0L, Z_NULL, 0), damage.bytes.data(), static_cast<uInt>(damage.bytes.size())) &
        0x7FFFFFFF)));
    told.appendChar(':');
    told.append(keptAs);
    // Without an editor there is nowhere to note what was told, so the message is logged each
    // time.
    if (editor == nullptr) {
        logLine(text);
        return kept;
    }
    if (editor->getAttr(CString(kToldAttr)) == told)
        return kept;
    logErrorsAndDelete(editor->setAttributeText(CString(kToldAttr), told, false));
    // Posted: the view's window may still be opening, and the message window needs it open.
    m_teller->postErrorMessage(text, CString("Bank list"), true);
    return kept;
}

CString CStoredBankList::message(const CString& keptAs) const
{
    CString text("The stored list of user banks ('");
    text.append(m_storeName);
    text.appendC("') cannot be read. Only the banks that could be read are shown. ");
    if (keptAs.isEmpty()) {
        text.appendC("The list could not be kept aside, so changes to the banks are not stored until it is "
                     "repaired or removed.");
        return text;
    }
    text.appendC("The list as it was is kept as '");
    text.append(m_store.perUserFolder());
    text.append(keptAs);
    text.appendC("'; banks are stored again from now on.");
    return text;
}

} // namespace qor
