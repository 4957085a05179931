// CTimerClass: the window class of the hidden windows that drive the framework's timers (CTimer.h).
// One process-wide holder registers it once at start-up and unregisters it at unload; a class of
// the same name that already exists in the process (registered by another copy of the module) is
// used as it is and left registered.
//
// Threading: init runs once on the loading thread before the first timer exists; the name is
// read-only afterwards.
#pragma once

#include "CCheckedObject.h"
#include "CSingleWindowClass.h"
#include "CString.h"

namespace qor {

class CErrorTrace;

class CTimerClass : public CCheckedObject {
public:
    constexpr CTimerClass() = default;
    // Unregisters the class when this holder registered it (through the member holder).
    ~CTimerClass() = default;
    CTimerClass(const CTimerClass&) = delete;
    CTimerClass& operator=(const CTimerClass&) = delete;

    // The one holder of the process.
    static CTimerClass& processClass();

    // Registers the class named baseName followed by "Timer" (UTF-16) with the timers' window
    // procedure under the module instance. A class of that name that already exists counts as
    // success (and is not unregistered by this holder). Any other failure: the chain
    // "Unable to register timer window class '<name>': error <code>.".
    [[nodiscard]] CErrorTrace* init(const CString& baseName);

    // The class name (empty before init).
    const CString& name() const { return m_class.name(); }
    // Whether this holder registered the class.
    bool isRegistered() const { return m_class.isRegistered(); }

private:
    CSingleWindowClass m_class;
};

} // namespace qor
