// A small skin for the text document's tests, fuzz target and benchmark, made in memory: a font
// object whose glyphs are images of one empty layer with a chosen advance (codes 32..126), and a
// shared tree holding the image sets "is.button" (range "HR", 50 x 2) and "is.pics" (ranges "Tall"
// 12 x 30, "Small" 6 x 6 and "Empty", an image without layers).
//
// Fonts: regular advance 5 ("*" 4), bold 7, superscript 3; no italic or bold-italic style (they
// fall back to the regular one). Metrics at UI scale 1: ascent 10, descent 3, top inset 2.
#pragma once

#include "Core/CObject.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <memory>

namespace qor::test {

inline CImage* textTestImage(int32_t width, int32_t height, double advance)
{
    auto* image = new CImage();
    if (width < 0)
        return image; // no layer
    CImageLayer* layer = image->layers.addNew();
    layer->geometry.fullWidth = width;
    layer->geometry.fullHeight = height;
    layer->geometry.advance = advance;
    layer->geometry.width = width;
    layer->geometry.height = height;
    return image;
}

inline CFont* textTestFont(double advance)
{
    auto* font = new CFont();
    for (int32_t code = 32; code < 127; ++code)
        font->setImage(code, textTestImage(int32_t(advance), 10, code == '*' ? advance - 1.0 : advance));
    font->ascent = 10;
    font->descent = 3;
    font->topInset = 2;
    return font;
}

// The font object: bold, no bold-italic, no italic, regular, superscript.
inline std::unique_ptr<CFontObject> makeTextTestFonts()
{
    auto fonts = std::make_unique<CFontObject>();
    fonts->fonts.append(textTestFont(7.0));
    fonts->fonts.append(nullptr);
    fonts->fonts.append(nullptr);
    fonts->fonts.append(textTestFont(5.0));
    fonts->fonts.append(textTestFont(3.0));
    return fonts;
}

// The image sets under parent (the shared tree's root): "is" with "button" and "pics".
class CTextTestImages {
public:
    void addTo(CObject* parent)
    {
        CObject::registerHandlers(&m_plainClass);
        CImageSetObject::registerHandlers(&m_imageSetClass);
        CObject* folder = CObject::create(&m_plainClass);
        (void)parent->linkChild(folder, CString("core:object"), CString("is"), nullptr);
        add(folder, "button", {{"HR", 50, 2}});
        add(folder, "pics", {{"Tall", 12, 30}, {"Small", 6, 6}, {"Empty", -1, 0}});
    }

private:
    struct Picture {
        const char* name;
        int32_t width;
        int32_t height;
    };

    void add(CObject* folder, const char* name, std::initializer_list<Picture> pictures)
    {
        auto* object = static_cast<CImageSetObject*>(CImageSetObject::create(&m_imageSetClass));
        (void)folder->linkChild(object, CString("ui:imageset"), CString(name), nullptr);
        object->imageSet = new CImageSet();
        int32_t number = 0;
        for (const Picture& picture : pictures) {
            object->imageSet->setImage(number, textTestImage(picture.width, picture.height, 0.0));
            object->imageSet->ranges.findOrInsert(CString(picture.name))->value = CImageRange{number, number};
            ++number;
        }
    }

    CObjectClass m_plainClass;
    CObjectClass m_imageSetClass;
};

} // namespace qor::test
