// CTimer: the described object of the tag "core:timer", the periodic tick of the user interface
// (render passes, caret blinking, auto-repeat, delayed actions, animations). Its owners listen to
// its notification "tick", raised with an empty argument record on every timer message.
//
// The period comes from one of two attributes:
//   "fps"      ticks per second: 60 gives 10 ms, 40 gives 15 ms, 30 gives 20 ms, any other rate its
//              reciprocal (25 gives 40 ms, 120 gives 8 ms); a rate not above 0.0001 counts as 30;
//   "interval" seconds between ticks; a value not above 0.0001 counts as 1/30 s (33 ms).
// The platform timer runs with the period in milliseconds, rounded half away from zero. Setting a
// period equal to the current one (within 2^-52) changes nothing; another period restarts the
// timer. A timer without either attribute never ticks.
//
// Life cycle: init makes the hidden window of the timer class (CTimerClass.h) on the calling
// thread; the attribute setters queued until postInit start the timer there; uninit stops it and
// destroys the window, so no "tick" arrives afterwards, not even from timer messages already
// waiting in the thread's queue. A period set before init is kept and started by init.
//
// Demand: a timer runs only while something waits on its ticks. A tick that finds nobody listening
// to "tick" stops the platform timer and the timer sleeps; binding a listener to its "tick"
// (CObject::listenObject) wakes it. An owner that listens but has nothing to do for a while puts
// it to sleep itself (sleep) and wakes it when work comes (wake). A sleeping timer keeps its
// period: wake starts the platform timer with it, so the first tick comes one period after the
// wake, and a period set while it sleeps is taken up by the next wake. The tick prologue, when
// set, runs before every tick of every timer of the process (the user interface brings its clock
// up to date there, as nothing else may have since the timer woke).
//
// Threading: a timer lives on the thread that created it; its window, and so every "tick", belong
// to that thread's message loop. Its setters and life-cycle operations run there; nothing is locked.
#pragma once

#include "CObject.h"
#include "Platform/PlatformSystem.h"

#include <cstdint>

namespace qor {

class CTimer : public CObject {
public:
    // The id the platform timer is started and stopped with.
    static constexpr uintptr_t kTimerEventId = 0;

    CTimer() = default;
    // Stops the timer and destroys the window when uninit has not, so that no timer message can
    // reach a deleted object.
    ~CTimer() override;

    // The create and registration functions of "core:timer": CObject's names, then the attributes
    // "fps" and "interval".
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* postInit() override;
    void uninit() override;

    // Attribute setters ("fps", "interval"), in registration order. A platform timer that cannot
    // be started returns "Timer creation error <code>."; the timer then keeps the new period and
    // stays stopped until a later setter succeeds.
    [[nodiscard]] virtual CErrorTrace* attrFps(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrInterval(CAttrValue& value);

    // The window procedure of the timer class: every timer message of a window whose user data
    // holds a timer raises "tick" on it (a chain from the listeners is logged and deleted), except
    // inside a call to the host that is not settled (CHostCallScope), where the tick is skipped;
    // any other message gets the default handling. Runs under the floating-point guard.
    static intptr_t timerWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                    intptr_t secondParam);

    // Runs the timer with another period in seconds from now on, as the attributes do (an equal
    // period changes nothing; a running timer restarts with it; a sleeping one takes it up at its
    // wake). An owner slows its timer this way while little is to be done and speeds it up again.
    // The chain of a platform timer that cannot be started, as the setters return it.
    [[nodiscard]] CErrorTrace* setPeriod(double seconds);

    // Stops the platform timer until wake; the period stays. Nothing when it sleeps already.
    void sleep();
    // Restarts a sleeping timer's platform timer with its period (nothing without a period or a
    // window); nothing when it does not sleep. A start that fails is logged and the timer stays
    // asleep.
    void wake();

    // The function run before every tick of every timer of the process; null: none.
    using TickPrologue = void (*)();
    static void setTickPrologue(TickPrologue prologue);

    // The period in seconds (0: none), whether a platform timer runs and whether it sleeps.
    double period() const { return m_period; }
    bool isRunning() const { return m_running; }
    bool isSleeping() const { return m_sleeping; }
    platform::WindowHandle window() const { return m_window; }

private:
    // Applies a period: equal to the current one, nothing; otherwise stores it, stops a running
    // timer and, for a period above 0, starts the platform timer with it unless the timer sleeps.
    [[nodiscard]] CErrorTrace* initTimer(double period);
    // Starts the platform timer with the period; the chain of a failure.
    [[nodiscard]] CErrorTrace* startTimer();
    // Whether a listener is bound to this timer's "tick".
    bool hasTickListeners() const;
    void stopTimer();
    void destroyWindow();

    uintptr_t m_timerId = 0;
    platform::WindowHandle m_window = nullptr;
    double m_period = 0.0;
    bool m_running = false;
    bool m_sleeping = false;
};

} // namespace qor
