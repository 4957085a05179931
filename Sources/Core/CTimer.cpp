#include "CTimer.h"

#include "CEntryScope.h"
#include "CFloatGuard.h"
#include "CHostCallScope.h"
#include "CLogListener.h"
#include "CNotifyServer.h"
#include "CTimerClass.h"
#include "Platform/PlatformWindow.h"
#include "RoundHalfAway.h"

#include <atomic>
#include <cmath>

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Core/CTimer";

// Periods compare equal within this.
constexpr double kPeriodTolerance = 0x1p-52;
// Rates and intervals not above this take their defaults.
constexpr double kSmallestValue = 0.0001;
// The system's longest timer elapse (USER_TIMER_MAXIMUM).
constexpr double kLongestElapseMs = 2147483647.0;

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= kPeriodTolerance;
}

// The period of a rate in ticks per second; the three common rates get the periods the render
// loop was tuned for rather than their reciprocals.
double periodOfRate(double fps)
{
    if (!(fps > kSmallestValue))
        fps = 30.0;
    if (nearlyEqual(fps, 60.0))
        return 0.010;
    if (nearlyEqual(fps, 40.0))
        return 0.015;
    if (nearlyEqual(fps, 30.0))
        return 0.020;
    return std::fabs(1.0 / fps);
}

// Set by the user interface on its thread, read by every timer's tick (timers of other threads too).
std::atomic<CTimer::TickPrologue>& tickPrologue()
{
    static std::atomic<CTimer::TickPrologue> prologue{nullptr};
    return prologue;
}

uint32_t elapseOfPeriod(double period)
{
    const double ms = roundHalfAway(period * 1000.0);
    if (!(ms < kLongestElapseMs))
        return static_cast<uint32_t>(kLongestElapseMs);
    return static_cast<uint32_t>(ms);
}

} // namespace

CTimer::~CTimer()
{
    stopTimer();
    destroyWindow();
}

CObject* CTimer::create(CObjectClass* record)
{
    CTimer* object = new CTimer();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CTimer::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("fps", QOR_ATTR_SETTER(CTimer, attrFps, kSourcePath));
    record->registerAttribute("interval", QOR_ATTR_SETTER(CTimer, attrInterval, kSourcePath));
}

CErrorTrace* CTimer::init()
{
    CErrorTrace* error = CObject::init();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);

    uint32_t systemError = 0;
    m_window = platform::createHiddenToolWindow(CTimerClass::processClass().name(), systemError);
    if (m_window == nullptr)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CTimer_init_CreateWindow Timer window creation error %1.",
                           CString::fromInt(static_cast<int>(systemError)));
    platform::setWindowUserData(m_window, this);

    // A period applied before the window existed started nothing; start it now.
    const double pending = m_period;
    m_period = 0.0;
    error = initTimer(pending);
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CTimer::postInit()
{
    CErrorTrace* error = CObject::postInit();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    if (m_period == 0.0 && m_running)
        stopTimer();
    return nullptr;
}

void CTimer::uninit()
{
    stopTimer();
    destroyWindow();
    CObject::uninit();
}

CErrorTrace* CTimer::attrFps(CAttrValue& value)
{
    return initTimer(periodOfRate(value.getDouble(0.0)));
}

CErrorTrace* CTimer::attrInterval(CAttrValue& value)
{
    const double seconds = value.getDouble(0.0);
    return initTimer(seconds > kSmallestValue ? seconds : 1.0 / 30.0);
}

CErrorTrace* CTimer::initTimer(double period)
{
    if (nearlyEqual(period, m_period))
        return nullptr;
    m_period = period;
    stopTimer();
    if (!(period > 0.0) || m_window == nullptr || m_sleeping)
        return nullptr;
    return startTimer();
}

CErrorTrace* CTimer::startTimer()
{
    uint32_t systemError = 0;
    if (platform::startWindowTimer(m_window, kTimerEventId, elapseOfPeriod(m_period), systemError) == 0)
        return appendError(nullptr, QOR_HERE, fullName, "@qorstr_CTimer_initTimer_createTimer Timer creation error %1.",
                           CString::fromInt(static_cast<int>(systemError)));
    // A window timer is stopped by the id it was started with; the system's non-zero answer only
    // says that it runs.
    m_timerId = kTimerEventId;
    m_running = true;
    return nullptr;
}

CErrorTrace* CTimer::setPeriod(double seconds)
{
    if (CErrorTrace* error = initTimer(seconds))
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CTimer::sleep()
{
    if (m_sleeping)
        return;
    m_sleeping = true;
    stopTimer();
}

void CTimer::wake()
{
    if (!m_sleeping)
        return;
    m_sleeping = false;
    if (!(m_period > 0.0) || m_window == nullptr || m_running)
        return;
    if (CErrorTrace* error = startTimer()) {
        m_sleeping = true;
        error = appendError(error, CString(kSourcePath), __LINE__, fullName, g_emptyString);
        logErrors(error);
        delete error;
    }
}

void CTimer::setTickPrologue(TickPrologue prologue)
{
    tickPrologue().store(prologue, std::memory_order_relaxed);
}

bool CTimer::hasTickListeners() const
{
    static const CString tickName("tick");
    return notifyServer != nullptr && notifyServer->hasListeners(fullName, tickName);
}

void CTimer::stopTimer()
{
    if (!m_running)
        return;
    platform::stopWindowTimer(m_window, m_timerId);
    m_running = false;
}

void CTimer::destroyWindow()
{
    if (m_window == nullptr)
        return;
    platform::setWindowUserData(m_window, nullptr);
    platform::destroyWindow(m_window);
    m_window = nullptr;
}

intptr_t CTimer::timerWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                 intptr_t secondParam)
{
    CFloatGuard guard;
    CEntryScope entry;
    CTimer* timer = static_cast<CTimer*>(platform::windowUserData(window));
    if (timer == nullptr || message != platform::kMessageTimer)
        return platform::defaultWindowProc(window, message, firstParam, secondParam);
    // A host that pumps the thread's messages inside a call made from code of the editor's still
    // under way would run the tick's work under that code; the tick comes again once the call is
    // over. Inside a settled call (an edit leaving) the tick runs.
    if (CHostCallScope::isInsideUnsettled())
        return 0;
    if (!timer->hasTickListeners()) {
        timer->sleep();
        return 0;
    }
    if (TickPrologue prologue = tickPrologue().load(std::memory_order_relaxed))
        prologue();
    // A listener may end the timer inside the delivery; the location line must not read it then.
    const CString name(timer->fullName);
    CErrorTrace* error = timer->notify("tick", false);
    if (error != nullptr) {
        error = appendError(error, CString(kSourcePath), __LINE__, name, g_emptyString);
        logErrors(error);
        delete error;
    }
    return 0;
}

} // namespace qor
