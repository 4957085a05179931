// Pointer input as a window's renderer receives it from its window procedure: an event
// ("mouse-move", "mouse-button", ...) at a point of the window, in window pixels, with the given
// integer arguments ("button", "is-button-down", "is-button-l", ...).
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "UI/Window/CWindowRenderer.h"

#include <initializer_list>
#include <utility>

namespace qor::test {

[[nodiscard]] inline CErrorTrace* sendPointerInput(CWindowRenderer& renderer, const char* event, double x, double y,
                                                   std::initializer_list<std::pair<const char*, int>> ints)
{
    if (CErrorTrace* chain = renderer.updateActualPosition())
        return chain;
    CAttrMap args;
    args[CString("x")].setDouble(renderer.actualX + x);
    args[CString("y")].setDouble(renderer.actualY + y);
    for (const auto& [name, value] : ints)
        args[CString(name)].setInt(value);
    return renderer.runEvent(CString(event), args);
}

} // namespace qor::test
