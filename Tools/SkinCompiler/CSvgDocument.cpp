/*
 * Wraps a librsvg handle: the constructor parses the text and fixes the document's size, and
 * render draws one element into a cairo surface and returns its pixels as tightly packed rows. The
 * handle is owned by the object and released in the destructor.
 */
#include "CSvgDocument.h"

#include "CSkinText.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace skinc {

CSvgDocument::CSvgDocument(const std::string& text, const std::string& source) : m_source(source)
{
    GError* error = nullptr;
    m_handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), gsize(text.size()), &error);
    if (m_handle == nullptr) {
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        if (error != nullptr)
            g_error_free(error);
        throw CSkinError(source + ": error: not an SVG document librsvg reads (" + reason + ")");
    }
    // Has to precede the size query, which uses it to turn physical units into pixels: a width of
    // 1in becomes 96.
    rsvg_handle_set_dpi(m_handle, 96.0);
    gdouble width = 0.0, height = 0.0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(m_handle, &width, &height) || width <= 0.0 || height <= 0.0) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        g_object_unref(m_handle);
        throw CSkinError(source + ": error: the document needs a width and a height");
    }
    m_width = width;
    m_height = height;
}

CSvgDocument::~CSvgDocument()
{
    g_object_unref(m_handle);
}

bool CSvgDocument::hasElement(const std::string& id) const
{
    // librsvg addresses an element by its id with "#" in front.
    return rsvg_handle_has_sub(m_handle, ("#" + id).c_str()) != FALSE;
}

std::vector<uint8_t> CSvgDocument::render(const std::string& id, double scale, int originX, int originY, int width,
                                          int height) const
{
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, 0);
    if (width <= 0 || height <= 0)
        return out;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The scale, though set later, applies to the drawing's coordinates first, so x lands at x *
    // scale - originX: with scale 2 and originX 10, x = 8 falls on pixel 6.
    cairo_translate(cr, -originX, -originY);
    cairo_scale(cr, scale, scale);
    const RsvgRectangle viewport{0.0, 0.0, m_width, m_height};
    GError* error = nullptr;
    const gboolean rendered = rsvg_handle_render_layer(m_handle, cr, ("#" + id).c_str(), &viewport, &error);
    cairo_destroy(cr);
    // Drawing may still be pending; cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface);
    if (!rendered) {
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        if (error != nullptr)
            g_error_free(error);
        cairo_surface_destroy(surface);
        throw CSkinError(m_source + ": error: element '" + id + "' does not render (" + reason + ")");
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes, so rows are copied one by one to drop any padding.
    const int stride = cairo_image_surface_get_stride(surface);
    // ARGB32 is a native-endian 32-bit word: blue, green, red, alpha in memory on this machine.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[size_t(y) * size_t(width) * 4], data + size_t(y) * size_t(stride), size_t(width) * 4);
    cairo_surface_destroy(surface);
    return out;
}

} // namespace skinc
