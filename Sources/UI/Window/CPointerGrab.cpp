/*
 * Keeps per-thread state that a drag and the input queue share: which drag holds the pointer,
 * whether its work at arrival was given up, and the mode for the input handled now.
 */
#include "CPointerGrab.h"

namespace qor {

namespace {

thread_local CPointerGrab* t_current = nullptr;
thread_local bool t_givenUp = false;
thread_local CPointerGrab::PointerMode t_pointerMode = CPointerGrab::PointerMode::System;

} // namespace

CPointerGrab* CPointerGrab::current()
{
    return t_current;
}

void CPointerGrab::setCurrent(CPointerGrab* grab)
{
    t_current = grab;
    t_givenUp = false;
}

CPointerGrab* CPointerGrab::tracked()
{
    return t_givenUp ? nullptr : t_current;
}

void CPointerGrab::giveUp()
{
    t_givenUp = true;
}

void CPointerGrab::forget(const CPointerGrab* grab)
{
    // A drag that ends late must not clear a newer one's registration.
    if (t_current == grab)
        t_current = nullptr;
}

CPointerGrab::PointerMode CPointerGrab::pointerMode()
{
    return t_pointerMode;
}

void CPointerGrab::setPointerMode(PointerMode mode)
{
    t_pointerMode = mode;
}

} // namespace qor
