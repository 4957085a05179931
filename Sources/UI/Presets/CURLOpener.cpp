/*
 * Opens a web address held as an attribute when the object's command runs. onOpenUrl() first
 * encodes the blanks, then checks the scheme, and only an address that passes reaches the platform
 * call.
 */
#include "CURLOpener.h"

#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformDialogs.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CURLOpener";

// Whether text starts with prefix, comparing letters without regard to case.
bool startsWithNoCase(const CString& text, const char* prefix)
{
    // Only the letters of text are lowered, so prefix must be given in lower case.
    int i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= text.length())
            return false;
        unsigned code = text.charAt(i);
        if (code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
        if (code != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

CObject* CURLOpener::create(CObjectClass* record)
{
    CURLOpener* object = new CURLOpener();
    object->classRecord = record;
    // The command map belongs to the class record, which must therefore outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CURLOpener::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("open-url", QOR_COMMAND_HANDLER(CURLOpener, onOpenUrl, kSourcePath));
}

CString CURLOpener::encodeBlanks(const CString& address)
{
    CString text(address);
    // The search goes on behind the three inserted characters: in "a b c" the first blank is at 1,
    // the search resumes at 4 and finds the next at 5.
    for (int at = text.find(' ', 0); at >= 0; at = text.find(' ', at + 3))
        text.replace(at, 1, "%20");
    return text;
}

bool CURLOpener::isWebAddress(const CString& address)
{
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://");
}

CErrorTrace* CURLOpener::onOpenUrl()
{
    const CString address = encodeBlanks(getAttr(CString("url")));
    // A leading blank has become "%20" by now, so such an address is refused.
    if (!isWebAddress(address))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CURLOpener_onOpenUrl_NotWeb Only http and https web addresses can be "
                           "opened: '%1'.",
                           address);
    platform::openWebAddress(address);
    return nullptr;
}

} // namespace qor
