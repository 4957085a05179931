// The window a host gives an effect's editor as its parent (the editor frame), one source file
// per platform (chosen by CMake). On Windows a visible top-level window of a class of the test
// host's own, sized so that its client area is the editor's rectangle; pump dispatches the
// thread's messages. Natively there is no window system: the frame is null, which the effect's
// editor takes as "no parent".
#pragma once

#include <string>

namespace qor::testhost {

class HostFrame {
public:
    ~HostFrame() { destroy(); }
    // False with the system's error in error() when the window cannot be made.
    bool create(int width, int height);
    // Gives the client area a new size (the effect's size-window call).
    void resize(int width, int height);
    // Dispatches the messages waiting for this thread's windows.
    static void pump();
    // Dispatches every message of this thread as it comes, for the milliseconds given, as a host
    // that runs its windows' messages inside a call from the effect does (natively: sleeps).
    static void pumpFor(int milliseconds);
    // Waits until a message arrives for this thread or the milliseconds have passed, as a host's
    // message loop waits (natively: sleeps).
    static void waitForMessages(int milliseconds);
    // Calls tick(data) every `milliseconds` from a timer of this thread (WM_TIMER), which whatever
    // message loop runs on the thread dispatches: the host's own, a pump, or one the effect runs
    // itself (a system dialog), as the timers of a host's windows run; one timer at a time, ended by
    // stopTimer (natively: never called).
    static void startTimer(int milliseconds, void (*tick)(void*), void* data);
    static void stopTimer();
    // A message box of the host's own ("Save changes?" with OK and Cancel, or the buttons given),
    // owned by the window given (a window of the host's, the active window as many hosts choose,
    // which may be the effect's dialog, or null), as a host asks a question while the effect's
    // windows stand: its loop runs the thread's messages until it is answered. Returns the button
    // that answered it (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7), or 0 when it could not be shown
    // (natively: always, at once).
    enum class BoxButtons { OkCancel, YesNo, YesNoCancel };
    static int showMessageBox(void* owner, const char* text, BoxButtons buttons = BoxButtons::OkCancel);
    // The thread's active window (an effect's modal dialog while one is up, as its loop activates
    // it), as a host reads it to own its questions, its title in title when given; null when the
    // thread has none (natively: always).
    static void* activeWindow(std::string* title = nullptr);
    // The buttons of the host's own boxes that this thread shows (their title is the host's),
    // "TEXT at X,Y" each, the middle of the button on the screen, separated by "; ", so that a hand
    // from outside can click one (natively: empty).
    static std::string boxButtons();
    void destroy();
    // Where the client area's top left corner stands on the screen; false without a window.
    bool clientOrigin(int& x, int& y) const;
    // The window's outer rectangle on the screen (its frame and caption included); false without a
    // window.
    bool outerRect(int& x, int& y, int& width, int& height) const;
    // Moves the window so that its outer top left corner stands at x,y on the screen.
    void moveTo(int x, int y);
    void* handle() const { return m_handle; }
    unsigned long error() const { return m_error; }

private:
    void* m_handle = nullptr;
    unsigned long m_error = 0;
};

} // namespace qor::testhost
