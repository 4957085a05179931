// What the tests of gestures on the product's editor share: where the system keeps the pointer
// during a drag, the instance with both stages on taking pointer input at a point of the main window,
// and the knobs that several of their suites drag.
#pragma once

#include "ProductEditorTestSupport.h"

#include "Module/EditorTreeFixture.h"

#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowRenderer.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace qor::test {

// Side, and Delay Right (whose right-button drags move Delay Left along), below the main window's
// root view.
inline constexpr char kSide[] = "c.mix.side-mix.knob.knob-base";
inline constexpr char kDelayR[] = "c.delay.delay-r.knob.knob-base";

// The rectangle the system keeps the pointer in, as "left,top,right,bottom".
inline std::string pointerConfinement()
{
    platform::PixelRect rect;
    if (!platform::getPointerConfinement(rect))
        return "none";
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// Where a drag that hides the pointer keeps it: the dragged view's visible part on the screen and
// 2 pixels around it.
inline std::string confinementOf(CWindowRenderer& window, const CView& view)
{
    EXPECT_EQ("", firstLine(window.updateActualPosition()));
    const CRealRect& r = view.windowRect;
    return std::to_string(int32_t(std::floor(window.actualX + r.x - 2.0))) + "," +
           std::to_string(int32_t(std::floor(window.actualY + r.y - 2.0))) + "," +
           std::to_string(int32_t(std::ceil(window.actualX + r.x + r.width + 2.0))) + "," +
           std::to_string(int32_t(std::ceil(window.actualY + r.y + r.height + 2.0)));
}

// The instance with both stages on; pointer input at a point of the main window.
class GestureEndingFixture : public ProductStagesOnTest {
protected:
    void send(const char* event, double x, double y, std::initializer_list<std::pair<const char*, int>> ints)
    {
        pointer(mainWindow(), event, x, y, ints);
    }
};

} // namespace qor::test
