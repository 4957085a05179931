// A view tree for the drawing tests, built in memory: a shared tree with two palettes ("pal.Test",
// "pal.Other"), an image set and a brush set, and an editor tree with the window's shared data
// (its tile buffers) and a root view of 300 x 200 that draws with "Test". Colours are flat: every
// shade of a colour is one grey level, so a pixel tells which colour drew it.
#pragma once

#include "LogCapture.h"

#include "Core/CErrorTrace.h"
#include "Core/CNotifyServer.h"
#include "Other/CBrushSet.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/View/CDrawItem.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/View/CView.h"
#include "UI/Layout/CViewArea.h"
#include "UI/View/CViewColorSlot.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// Builds the trees the drawing tests work on, lays them out, paints a view into one tile and reads
// single pixels back as grey levels. The fixture first fills the shared tree with palettes and
// sets, then creates the editor tree, whose root view names one of those palettes. A test adds
// views below that root, calls render and then grey, or looks at what CPaintView recorded. Error
// chains go through chainText, which accepts null, copies each line and deletes the chain, so a
// chain must not be used after it.
inline std::vector<std::string> chainText(CErrorTrace* chain)
{
    std::vector<std::string> lines;
    for (int i = 0; chain != nullptr && i < chain->count(); ++i) {
        std::string text;
        const CString& line = chain->line(i);
        for (int k = 0; k < line.length(); ++k)
            text.push_back(static_cast<char>(line.charAt(k)));
        lines.push_back(text);
    }
    delete chain;
    return lines;
}

// A colour whose every shade is the grey level `grey`.
inline void setFlatColor(CPalette& palette, const char* name, int grey, double opacity = 1.0)
{
    CColor* color = new CColor();
    // The same byte fills the whole table, so whichever shade and channel is drawn, the pixel
    // shows this grey.
    std::memset(color->makeOwnTable(), grey, CColor::kTableBytes);
    color->opacity = opacity;
    auto* node = palette.colors.findOrInsert(CString(name));
    // Setting a name again replaces its colour, as the fixture does with "Panel" in the second
    // palette. For a new name the value is null and the delete does nothing.
    delete node->value;
    node->value = color;
    if (std::strcmp(name, "Default") == 0) {
        delete palette.defaultColor;
        // The default colour is a copy of its own. If it shared the object in the map, setting
        // "Default" again would delete that object twice.
        palette.defaultColor = new CColor(*color);
    }
}

inline int greyOf(const CColor* color)
{
    // The first byte speaks for the whole table because the colours are flat. The value -1 cannot
    // be mistaken for a grey level from 0 to 255.
    return color == nullptr || color->table() == nullptr ? -1 : color->table()[0];
}

// A view whose paint runs the test's hook and records the visual state it was painted in.
class CPaintView : public CView {
public:
    // The creator ties the object to the record it was registered with, so attributes and commands
    // a test adds to paintClass work on these views.
    static CObject* create(CObjectClass* record)
    {
        CPaintView* object = new CPaintView();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    void paint() override
    {
        // The entry is the image range and the name of the current colour row, joined by a slash.
        // It is added before the hook runs, so the hook already finds its own paint in the list.
        painted.push_back(text(drawingRangeName) + "/" + text(colorSlots->rowNames[colorSlots->currentRow]));
        if (onPaint)
            onPaint(this);
    }
    // Each character is cut to one byte, which is enough for the plain ASCII texts of the tests.
    static std::string text(const CString& s)
    {
        std::string out;
        for (int i = 0; i < s.length(); ++i)
            out.push_back(static_cast<char>(s.charAt(i)));
        return out;
    }
    // Entries pile up over all paints; a test that wants only the latest ones has to clear the
    // list first.
    std::vector<std::string> painted;
    std::function<void(CPaintView*)> onPaint;
};

using AttrInits = std::initializer_list<std::pair<const char*, const char*>>;

// An image of one layer of width x height pixels, every pixel grey `fill` except the first of each
// row (`marker`). Layers of 1 or 2 bytes a pixel take their colour from the image slot.
inline CImage* blockImage(int32_t width, int32_t height, uint8_t marker, uint8_t fill, int32_t slot = 0,
                          int32_t bytesPerPixel = 4)
{
    // Everything starts at 255 and the loop writes only three bytes of each pixel, so the fourth
    // stays 255. The four spare bytes keep the buffer from being empty for an image without
    // pixels.
    std::vector<uint8_t> pixels(size_t(width) * height * 4 + 4, 255);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) {
            // With a width of 8, the pixel at row 1, x 2 starts at byte (8 + 2) * 4 = 40.
            uint8_t* p = &pixels[(size_t(row) * width + x) * 4];
            p[0] = p[1] = p[2] = x == 0 ? marker : fill;
        }
    }
    CImage* image = new CImage();
    CImageLayer* layer = new CImageLayer();
    // The source always has 4 bytes a pixel; bytesPerPixel only tells the layer how to store it.
    layer->encode(1.0, slot, pixels.data(), width, height, 32, 0, 0, 0, 0, 0.0, bytesPerPixel, false);
    image->layers.adopt(layer);
    return image;
}

class ViewDrawTest : public ::testing::Test {
protected:
    void SetUp() override { build(true); }
    void TearDown() override { teardown(); }

    // This is separate from SetUp so that a derived fixture can build the tree without the
    // window's shared data; sharedData then stays null.
    void build(bool withSharedData)
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        CObject::registerHandlers(&plainClass);
        CView::registerHandlers(&viewClass);
        // Both view classes get the same handlers but have separate records, so what a test
        // registers on paintClass does not reach "ui:view".
        CView::registerHandlers(&paintClass);
        CPaletteObject::registerHandlers(&paletteClass);
        CImageSetObject::registerHandlers(&imageSetClass);
        CBrushSetObject::registerHandlers(&brushSetClass);
        CWindowSharedData::registerHandlers(&sharedDataClass);
        CObject::registerHandlers(&slotClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("core:object", CObject::create, &plainClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view", CView::create, &viewClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:paint-view", CPaintView::create, &paintClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("palette", CPaletteObject::create, &paletteClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("imageset", CImageSetObject::create, &imageSetClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("brushset", CBrushSetObject::create, &brushSetClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("ui:window-shared-data", CWindowSharedData::create, &sharedDataClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-color-slot", CViewColorSlot::create, &slotClass));

        shared = new CObject();
        shared->initAsRoot();
        // The shared tree is set and filled before the editor tree is created, because the root
        // view asks for the palette "Test" at its creation.
        CObject::setSharedObject(shared);
        CObject* pal = child(shared, "core:object", "pal", {});
        testPalette = addPalette(pal, "Test");
        otherPalette = addPalette(pal, "Other");
        // Only "Panel" differs between the palettes, 150 here against 200, so that colour shows
        // which palette a view drew with.
        setFlatColor(*otherPalette, "Panel", 150);
        CObject* is = child(shared, "core:object", "is", {});
        imageSetObject = dynamic_cast<CImageSetObject*>(child(is, "imageset", "tiles", {}));
        // The image set and the brush set start empty; a test adds what it draws.
        imageSetObject->imageSet = new CImageSet();
        CObject* bs = child(shared, "core:object", "bs", {});
        brushSetObject = dynamic_cast<CBrushSetObject*>(child(bs, "brushset", "brushes", {}));
        brushSetObject->brushSet = new CBrushSet();

        top = new CObject();
        top->initAsRoot();
        top->setNotifyServer(new CNotifyServer());
        ASSERT_EQ(nullptr, top->init());
        ASSERT_EQ(nullptr, top->postInit());
        ASSERT_EQ(nullptr, top->initChilds());
        if (withSharedData) {
            CObject* ui = child(top, "core:object", "ui", {});
            sharedData = dynamic_cast<CWindowSharedData*>(child(ui, "ui:window-shared-data", "window-shared-data", {}));
        }
        // The root is a plain view and records nothing, so recorded paints come from the views the
        // test adds.
        root = view(top, "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}},
                    "ui:view");
    }

    void teardown()
    {
        // The editor tree goes first, while the shared tree with the palette of its root view
        // still exists.
        CObject::destroyTree(top);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
        CObject::clearCreators();
    }

    CPalette* addPalette(CObject* pal, const char* name)
    {
        CPaletteObject* object = dynamic_cast<CPaletteObject*>(child(pal, "palette", name, {}));
        object->palette = new CPalette();
        // The levels within a palette are all different, so a pixel identifies its colour: 40 can
        // only be "Panel_Hover".
        setFlatColor(*object->palette, "Default", 11);
        setFlatColor(*object->palette, "Panel", 200);
        setFlatColor(*object->palette, "Panel_Hover", 40);
        setFlatColor(*object->palette, "PanelText", 60);
        setFlatColor(*object->palette, "Disabled", 77);
        setFlatColor(*object->palette, "DisabledText", 88);
        setFlatColor(*object->palette, "Red", 230);
        setFlatColor(*object->palette, "Red_Hover", 231);
        return object->palette;
    }

    CObject* child(CObject* parent, const char* tag, const char* name, AttrInits attrs)
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        // An error fails the test without stopping it, and the result may then be null. The texts
        // stay in lastErrors until the next child is created.
        lastErrors = chainText(parent->createChild(made, CString(tag), CString(name), false, nullptr, &args));
        EXPECT_EQ(std::vector<std::string>{}, lastErrors) << name;
        return made;
    }

    template <class T = CView>
    T* view(CObject* parent, const char* name, AttrInits attrs, const char* tag = "test:paint-view")
    {
        // The result is null when the tag creates another type, for example when a CPaintView is
        // asked for with the tag "ui:view".
        return dynamic_cast<T*>(child(parent, tag, name, attrs));
    }

    CPaintView* paintView(const char* name, AttrInits attrs) { return view<CPaintView>(root, name, attrs); }

    std::vector<std::string> set(CObject* object, const char* name, const char* text)
    {
        // The errors are returned and not checked, so a test can also expect a failure.
        return chainText(object->setAttributeText(CString(name), CString(text), true));
    }

    void layout() { EXPECT_EQ(std::vector<std::string>{}, chainText(root->updateArea())); }

    // The tile of a sector after v painted into it over the grey level background.
    void render(CView* v, int32_t sector, int background = 0)
    {
        // Areas must be up to date before painting, so changes made since the last render take
        // effect here.
        layout();
        // The window renderer sizes the sector map; here the tests stand in for it.
        if (root->sectorMap->columns() == 0) {
            ASSERT_EQ(std::vector<std::string>{}, chainText(root->sectorMap->resize(root, 300, 200)));
        }
        ASSERT_EQ(nullptr, tile.resize(128, 128));
        // The tile is reused between renders, so it is filled anew each time. Filling by stride
        // covers any padding at the row ends too.
        std::memset(tile.pixels(), background, size_t(tile.stride()) * 128);
        v->renderTile(tile, sector, CIntRect{0, 0, 128, 128});
    }

    // Reads the first byte of a 4-byte pixel, in tile coordinates. There is no range check, so x
    // and y must lie from 0 to 127, and render must have run.
    int grey(int x, int y) const { return tile.pixels()[y * tile.stride() + 4 * x]; }

    // The objects point to these records, which therefore have to outlive both trees; teardown
    // destroys the trees before the members go.
    CObjectClass plainClass, viewClass, paintClass, paletteClass, imageSetClass, brushSetClass, sharedDataClass,
        slotClass;
    // The raw pointers from here on refer to objects inside the two trees or are their roots. They
    // are not reset by teardown and must not be used after it.
    CObject* shared = nullptr;
    CObject* top = nullptr;
    CView* root = nullptr;
    CWindowSharedData* sharedData = nullptr;
    CPalette* testPalette = nullptr;
    CPalette* otherPalette = nullptr;
    CImageSetObject* imageSetObject = nullptr;
    CBrushSetObject* brushSetObject = nullptr;
    std::vector<std::string> lastErrors;
    CLinearBitmap tile;
};

} // namespace qor::test
