// CInputQueue: the editor's input that arrives while its thread is inside a call to the host
// (CHostCallScope). A host that pumps the plug-in's window messages inside its begin edit, automate
// or end edit would otherwise hand the user's next moves, presses and keys to the editor while the
// edit that called it is still under way below. Such input waits instead, as the UI window
// procedure made it: the window's handle, the event's name and its integer attributes (position,
// buttons and modifiers as they were when the message came). Input that arrives while some waits
// queues behind it, so that nothing overtakes. Once the outermost call into the editor's trees has
// returned (CEntryScope), the waiting events are raised on their windows' renderers in the order
// they came, one after the other, each as if it came then; what arrives meanwhile queues behind.
//
// Nothing is held across the wait but the window's handle: an event whose window has been destroyed
// or forgotten (its editor closed) is dropped.
//
// Threading: each thread's queue holds the input of that thread's windows.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformSystem.h"

namespace qor {

class CInputQueue {
public:
    // Whether input that arrives now waits: a host call is under way, or input waits already.
    static bool mustWait();
    // Whether any input waits (a release among it decides the press it is for).
    static bool isWaiting();
    // Queues an event for a window: its name (a literal) and the integer values of its attributes.
    static void push(platform::WindowHandle window, const char* event, CAttrMap& args);
    // Drops the waiting input of a window.
    static void forget(platform::WindowHandle window);

private:
    // Raises the waiting events in order until none waits (deferred work of the entry scope).
    static void raiseWaiting(void* context);
};

} // namespace qor
