// One SVG document, parsed by librsvg, whose elements are rendered one at a time with cairo. The
// document's size (its width and height, in user units at 96 dpi) is the viewport every element is
// rendered in, so elements keep the places the drawing gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _RsvgHandle RsvgHandle;

namespace skinc {

class CSvgDocument {
public:
    // Parses text; source names the file in messages. Refused (CSkinError) when librsvg refuses it
    // or the document has no size.
    CSvgDocument(const std::string& text, const std::string& source);
    ~CSvgDocument();
    CSvgDocument(const CSvgDocument&) = delete;
    CSvgDocument& operator=(const CSvgDocument&) = delete;

    bool hasElement(const std::string& id) const;
    // Renders the element of that id alone at scale into width x height pixels whose pixel (0, 0)
    // lies at (originX, originY) pixels of the scaled document: premultiplied blue, green, red,
    // alpha, 4 bytes a pixel, rows top-down without padding.
    std::vector<uint8_t> render(const std::string& id, double scale, int originX, int originY, int width,
                                int height) const;

    double width() const { return m_width; }
    double height() const { return m_height; }

private:
    RsvgHandle* m_handle = nullptr;
    std::string m_source;
    double m_width = 0.0;
    double m_height = 0.0;
};

} // namespace skinc
