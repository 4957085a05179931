// Small system services: posting a window message with error reporting, and the module's own
// file path and folder, found once at start-up.
#pragma once

#include "CCheckedObject.h"
#include "CString.h"
#include "Platform/PlatformSystem.h"

namespace qor {

class CErrorTrace;

class CSystem : public CCheckedObject {
public:
    // Posts message to the window's queue with 0 as the first and argument (sign-extended) as the
    // second message parameter, without waiting for it to be handled. Returns null when posted,
    // else the chain "Post message error <system error code>.". Any thread.
    [[nodiscard]] static CErrorTrace* sendEvent(platform::WindowHandle window, uint32_t message, int32_t argument);
};

// The module's file path with slashes (16-bit), and its folder up to and including the last
// slash; both empty until initModulePath has run, and both empty when the path could not be read
// or is longer than 511 characters. Set once on the loading thread, read-only afterwards.
extern CString modulePath;
extern CString moduleFolder;

// Sets modulePath and moduleFolder from the file name of this module (the instance handed to the
// platform layer by the entry point; the program itself when none was). bufferUnits is the size of
// the name buffer in 16-bit units: a name that does not fit with its terminator is not used.
void initModulePath(int bufferUnits = 512);

} // namespace qor
