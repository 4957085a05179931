// Headless graphics: bitmaps are zeroed memory blocks, memory contexts hold the bitmap selected
// into them, window contexts draw into the window's surface in the stand-in's window table.
#include "Core/Platform/PlatformGraphics.h"

#include "WindowSystemPrivate.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace qor::platform {

using posix::Window;
using posix::WindowSystem;
using posix::windowSystem;

namespace {

// Pixels take 4 bytes each, row after row without padding, so pixels holds width * height * 4
// bytes. The same layout is assumed for window surfaces in blit.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// One type serves both kinds of context: isWindow tells whether selected or window is in use. A
// logical coordinate minus the origin is the position on the surface. The selected bitmap is not
// owned.
struct Context {
    bool isWindow = false;
    Bitmap* selected = nullptr; // memory contexts
    // An id instead of a pointer: the window is looked up again at each drawing, so a context that
    // outlives its window finds no surface.
    uintptr_t window = 0;       // window contexts
    bool clipped = false;
    PixelRect clip; // logical coordinates, when clipped
    int32_t originX = 0;
    int32_t originY = 0;
};

// What a new memory context holds before anything else is selected (the stock 1 x 1 bitmap).
Bitmap g_stockBitmap{1, 1, std::vector<uint8_t>(4, 0)};

GraphicsFailureHook g_failureHook = nullptr;
BlitHook g_blitHook = nullptr;
// Counts memory contexts and created bitmaps; window contexts and the stock bitmap are left out.
std::atomic<int> g_liveObjects{0};

uint32_t refusedByHook(GraphicsCall call)
{
    return g_failureHook ? g_failureHook(call) : 0;
}

Context* contextOf(DeviceContext context)
{
    return static_cast<Context*>(context);
}

// The caller must hold the system's lock, and use the returned pointer only while holding it,
// because it points into the shared table.
Window* uiWindow(WindowSystem& system, uintptr_t id)
{
    auto it = system.windows.find(id);
    return it == system.windows.end() || !it->second.isUi ? nullptr : &it->second;
}

// The pixels a context draws into or reads from (under the window table's lock for window
// contexts); false when there are none.
bool surfaceOf(WindowSystem& system, Context& context, uint8_t*& pixels, int32_t& width, int32_t& height)
{
    if (!context.isWindow) {
        if (!context.selected || context.selected->pixels.empty())
            return false;
        pixels = context.selected->pixels.data();
        width = context.selected->width;
        height = context.selected->height;
        return true;
    }
    Window* window = uiWindow(system, context.window);
    if (!window || window->surface.empty())
        return false;
    pixels = window->surface.data();
    width = window->rect.right - window->rect.left;
    height = window->rect.bottom - window->rect.top;
    return true;
}

Context* makeWindowContext(uintptr_t window)
{
    Context* context = new Context();
    context->isWindow = true;
    context->window = window;
    return context;
}

} // namespace

DeviceContext createMemoryContext(uint32_t& error)
{
    error = refusedByHook(GraphicsCall::createMemoryContext);
    if (error != 0)
        return nullptr;
    Context* context = new Context();
    context->selected = &g_stockBitmap;
    ++g_liveObjects;
    return context;
}

void deleteContext(DeviceContext context)
{
    if (!context)
        return;
    // Only for memory contexts: window contexts were never counted and go to releaseWindowContext
    // or endPaint. The selected bitmap lives on until deleteObject.
    delete contextOf(context);
    --g_liveObjects;
}

GraphicsObject createDibSection(DeviceContext context, int32_t width, int32_t height, void*& pixels, uint32_t& error)
{
    pixels = nullptr;
    error = refusedByHook(GraphicsCall::createDibSection);
    if (error != 0)
        return nullptr;
    if (!context || width <= 0 || height <= 0) {
        error = 87; // ERROR_INVALID_PARAMETER
        return nullptr;
    }
    Bitmap* bitmap = new Bitmap{width, height, {}};
    // Widened before multiplying, since 40000 x 20000 x 4 is 3.2 billion and does not fit in 32
    // bits. The vector is not resized later, so the address given to the caller holds until
    // deleteObject.
    bitmap->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    pixels = bitmap->pixels.data();
    ++g_liveObjects;
    return bitmap;
}

GraphicsObject selectObject(DeviceContext context, GraphicsObject object, uint32_t& error)
{
    error = refusedByHook(GraphicsCall::selectObject);
    if (error != 0)
        return nullptr;
    Context* target = contextOf(context);
    if (!target || target->isWindow || !object) {
        error = 87;
        return nullptr;
    }
    Bitmap* previous = target->selected;
    // The previous bitmap goes back to the caller, who can select it again before deleting this
    // one.
    target->selected = static_cast<Bitmap*>(object);
    return previous;
}

void deleteObject(GraphicsObject object)
{
    if (!object || object == &g_stockBitmap)
        return;
    // Contexts hold plain pointers, so a bitmap must be selected out of its context before it is
    // deleted.
    delete static_cast<Bitmap*>(object);
    --g_liveObjects;
}

void flushGraphics() {}

bool blit(DeviceContext target, int32_t x, int32_t y, int32_t width, int32_t height, DeviceContext source)
{
    Context* to = contextOf(target);
    Context* from = contextOf(source);
    if (!to || !from)
        return false;
    WindowSystem& system = windowSystem();
    {
        // Held for the whole copy, because window surfaces live in the shared table. It is
        // released before the hook runs, so the hook may call functions that take this
        // non-recursive lock.
        std::lock_guard<std::mutex> guard(system.lock);
        uint8_t* toPixels = nullptr;
        uint8_t* fromPixels = nullptr;
        int32_t toWidth = 0, toHeight = 0, fromWidth = 0, fromHeight = 0;
        if (surfaceOf(system, *to, toPixels, toWidth, toHeight) &&
            surfaceOf(system, *from, fromPixels, fromWidth, fromHeight)) {
            // The destination rectangle in logical coordinates, cut by the clip, then by the
            // surface (device coordinates) and by the source's size.
            PixelRect part{x, y, x + std::min(width, fromWidth), y + std::min(height, fromHeight)};
            // Example: a 100 x 50 copy to (10, 20) from an 80 x 60 source starts as {10, 20, 90,
            // 70}; a clip of {0, 0, 50, 40} cuts it to {10, 20, 50, 40}.
            if (to->clipped)
                part = PixelRect{std::max(part.left, to->clip.left), std::max(part.top, to->clip.top),
                                 std::min(part.right, to->clip.right), std::min(part.bottom, to->clip.bottom)};
            part =
                PixelRect{std::max(part.left, to->originX), std::max(part.top, to->originY),
                          std::min(part.right, to->originX + toWidth), std::min(part.bottom, to->originY + toHeight)};
            for (int32_t row = part.top; row < part.bottom; ++row) {
                // Continuing the example with origin (5, 5) and a surface 200 wide, row 20 starts
                // at (15 * 200 + 5) * 4 = 12020 in the target and at 0 in the source. The cuts
                // only shrink the rectangle, so neither offset is negative for a non-empty part.
                // The source's own origin and clip play no role.
                uint8_t* out =
                    toPixels + (static_cast<size_t>(row - to->originY) * toWidth + (part.left - to->originX)) * 4;
                const uint8_t* in = fromPixels + (static_cast<size_t>(row - y) * fromWidth + (part.left - x)) * 4;
                if (part.right > part.left)
                    std::memcpy(out, in, static_cast<size_t>(part.right - part.left) * 4);
            }
        }
    }
    if (g_blitHook)
        g_blitHook(target, x, y, width, height);
    // True even when a surface was missing or nothing remained to copy; only a null context gives
    // false.
    return true;
}

DeviceContext windowContext(WindowHandle window)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    if (!uiWindow(system, posix::idOf(window)))
        return nullptr;
    return makeWindowContext(posix::idOf(window));
}

void releaseWindowContext(WindowHandle, DeviceContext context)
{
    delete contextOf(context);
}

bool getUpdateRect(WindowHandle window, PixelRect& out)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* entry = uiWindow(system, posix::idOf(window));
    out = entry ? entry->update : PixelRect{};
    return !out.isEmpty();
}

DeviceContext beginPaint(WindowHandle window, PaintState& state)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* entry = uiWindow(system, posix::idOf(window));
    if (!entry)
        return nullptr;
    Context* context = makeWindowContext(posix::idOf(window));
    context->clipped = true;
    context->clip = entry->update;
    // The state holds the context pointer first and the update rectangle right after it; endPaint
    // and paintRect read from these same offsets. When the window is missing the state is not
    // written, so endPaint belongs only to a successful beginPaint.
    std::memcpy(state.bytes, &context, sizeof(context));
    std::memcpy(state.bytes + sizeof(context), &entry->update, sizeof(PixelRect));
    // Emptied only after the clip and the state have their copies; from here getUpdateRect reports
    // nothing until a new area is marked.
    entry->update = PixelRect{};
    return context;
}

void endPaint(WindowHandle, PaintState& state)
{
    Context* context = nullptr;
    std::memcpy(&context, state.bytes, sizeof(context));
    delete context;
}

PixelRect paintRect(const PaintState& state)
{
    PixelRect rect;
    std::memcpy(&rect, state.bytes + sizeof(Context*), sizeof(rect));
    return rect;
}

void setContextOrigin(DeviceContext context, int32_t x, int32_t y)
{
    Context* target = contextOf(context);
    if (!target)
        return;
    // Moves the clip with the origin so that it covers the same surface pixels: going from origin
    // (0, 0) to (10, 20) turns {0, 0, 50, 40} into {10, 20, 60, 60}. The old origin is needed
    // here, so it is replaced afterwards.
    if (target->clipped) {
        target->clip.left += x - target->originX;
        target->clip.right += x - target->originX;
        target->clip.top += y - target->originY;
        target->clip.bottom += y - target->originY;
    }
    target->originX = x;
    target->originY = y;
}

void intersectContextClip(DeviceContext context, const PixelRect& rect)
{
    Context* target = contextOf(context);
    if (!target)
        return;
    if (!target->clipped) {
        target->clipped = true;
        target->clip = rect;
        return;
    }
    // The clip can only shrink. Rectangles that do not meet leave left beyond right or top beyond
    // bottom, and blit then copies nothing.
    target->clip = PixelRect{std::max(target->clip.left, rect.left), std::max(target->clip.top, rect.top),
                             std::min(target->clip.right, rect.right), std::min(target->clip.bottom, rect.bottom)};
}

void setGraphicsFailureHook(GraphicsFailureHook hook)
{
    g_failureHook = hook;
}

void setBlitHook(BlitHook hook)
{
    g_blitHook = hook;
}

int liveGraphicsObjects()
{
    return g_liveObjects.load();
}

} // namespace qor::platform
