/*
 * Reports a failed window-message post as an error chain, and works out the module's path and
 * folder for the two globals below. initModulePath builds the path in a local string and writes
 * the globals only once the name is known to be whole.
 */
#include "CSystem.h"

#include "CErrorTrace.h"

namespace qor {

constinit CString modulePath;
constinit CString moduleFolder;

CErrorTrace* CSystem::sendEvent(platform::WindowHandle window, uint32_t message, int32_t argument)
{
    const uint32_t error = platform::postWindowMessage(window, message, 0, static_cast<intptr_t>(argument));
    if (error == 0)
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString, "@qorstr_CSystem_sendEvent_PostMessage Post message error %1.",
                       CString::fromInt(static_cast<int>(error)));
}

void initModulePath(int bufferUnits)
{
    if (bufferUnits < 1)
        return;
    CString name;
    name.assignUtf16(u"");
    name.resize(bufferUnits, false);
    bool truncated = false;
    const int units = platform::getModuleFileName(name.buffer16(), bufferUnits, &truncated);
    if (units <= 0 || units > bufferUnits || (units == bufferUnits && truncated))
        return;
    name.resize(units, true);
    char16_t* text = name.buffer16();
    for (int i = 0; i < units; ++i) {
        if (text[i] == u'\\')
            text[i] = u'/';
    }
    modulePath.assign(name);
    const int slash = modulePath.findLast(u"/", 1, -1);
    // The slash stays in the folder: for C:/a/b.dll the last slash is at 4, so the first 5
    // characters, C:/a/, are kept.
    if (slash >= 0)
        moduleFolder.assign(modulePath.mid(0, slash + 1));
}

} // namespace qor
