// Settings values (CApplicationData): the input is the content of a value's file. The store
// reads it as its embedded default (no folders), once for each value type, and what it serves
// is read the way its users read it: a text ("dstr"), a preset ("aprs"), a preset list ("alst":
// a count, then the first bank) and a data record ("adat", bytes the store only hands on).
#include "FuzzSupport.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    static const CApplicationData::CFolderRoots noFolders;
    static CApplicationData store(CString("Fuzz/"), g_emptyString, CString("FuzzDefault_"), &noFolders);
    const CString name("value");
    registerResource(CString("FuzzDefault_value"), data, static_cast<int32_t>(size));
    // Each read starts from an empty cache, so no value served for one type stands in for another.
    const auto readFresh = [&](uint32_t tag, CByteBuffer& out) {
        store.setFolderRoots(&noFolders);
        store.readValue(name, out, tag, false);
    };

    store.setFolderRoots(&noFolders);
    CString text;
    store.readStringValue(text, name, CString("default"));

    CByteBuffer bytes;
    readFresh(kTagPreset, bytes);
    if (!bytes.isEmpty()) {
        CMemoryReader in(bytes.data(), bytes.size());
        CAudioPreset preset;
        fuzz::succeeded(preset.read(in));
    }
    readFresh(kTagPresetList, bytes);
    if (!bytes.isEmpty()) {
        CMemoryReader in(bytes.data(), bytes.size());
        int32_t banks = 0;
        CAudioPresetBank bank;
        if (fuzz::succeeded(in.readInt32(banks)) && banks > 0)
            fuzz::succeeded(bank.read(in));
    }
    readFresh(kTagDataRecord, bytes);
    registerResource(CString("FuzzDefault_value"), nullptr, 0);
    return 0;
}
