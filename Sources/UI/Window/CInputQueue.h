// CInputQueue: the editor's input that arrives while its thread is inside a call to the host
// (CHostCallScope). A host that pumps the plug-in's window messages inside its begin edit, automate
// or end edit would otherwise hand the user's next moves, presses and keys to the editor while the
// edit that called it is still under way below. Such input waits instead, as the UI window
// procedure made it: the window's handle, the event's name and its integer attributes (position,
// buttons and modifiers as they were when the message came). Input that arrives while some waits
// queues behind it, so that nothing overtakes. Once the code that made the host call has returned
// (the entry scope that holds the outermost call, CHostCallScope::callerDepth), the waiting events
// are raised on their windows' renderers in the order they came, one after the other, each as if it
// came then; what arrives meanwhile queues behind. A move that comes while the move before it still
// waits with the same buttons and modifiers takes that move's place: a drag reaches a slow host
// once per wait, not once per move, and ends where the pointer ended.
//
// The system's pointer follows the hand as the input comes, not as it is raised: the drag that
// confines it wraps it and lets it go then (CPointerGrab), and the input is raised marked so.
//
// A waiting move carries "held-now" besides its own attributes: the buttons the system held as it
// came (heldMask), which is what a move that reports the pressed button up is measured against.
//
// A key that reaches the window as the system sends it (no view held the keys when it came) waits
// as a key of the key focus: raised, it goes where a key would go then, to the window whose view
// holds the keys once the input before it (the click that opens a box, say) has been handled; with
// no such view, only Escape acts, on its own window.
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
    // Where a waiting event is raised: on its window, or (a key) on the window holding the keys then.
    enum class Target { Window, KeyFocus };

    // Queues an event for a window: its name (a literal) and the integer values of its attributes.
    static void push(platform::WindowHandle window, const char* event, CAttrMap& args, Target target = Target::Window);
    // The bit of a press code's button ('L', 'R', 'M', 'X') in a waiting move's "held-now": the
    // buttons the system held as the move came; 0 for a code of no button.
    static int32_t heldMask(int32_t button);
    // Drops the waiting input of a window.
    static void forget(platform::WindowHandle window);

private:
    // Raises the waiting events in order until none waits (deferred work of the entry scope).
    static void raiseWaiting(void* context);
};

} // namespace qor
