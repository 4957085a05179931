// Pictures, global textures and gradients: alignment and crop, the compact size, the window-wide
// texture position and the gradient strip.
#include "UI/View/ViewDrawTestSupport.h"

#include "Core/UiScale.h"
#include "UI/Controls/CPicture.h"

namespace qor::test {
namespace {

// Builds picture, global-texture and gradient views under a drawing fixture's root and checks both
// their laid-out numbers and the grey values they draw. SetUp ties each class to a tag, so a test
// makes a view from that tag and a list of attributes. A test that reads coordinates or strip rows
// calls layout() first, because the expected numbers belong to the finished layout. The picture
// and texture tests replace image 0 of the shared set before making the view, so the image size in
// their sums is known.
class PictureTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        // Each record gets its handlers before it is registered with its tag. registerCreator
        // returns null on success, and a failed ASSERT here skips the test body.
        CView::registerHandlers(&pictureClass);
        CView::registerHandlers(&textureClass);
        CView::registerHandlers(&gradientClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:picture", CPicture::create, &pictureClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:overlay-global-light", CGlobalTexture::create, &textureClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:overlay-gradient", CGradient::create, &gradientClass));
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        // The compact-size test changes the scale. Resetting it here covers a test that ends early
        // on an ASSERT, so later tests start from 1.0 again.
        uiScale = 1.0;
    }

    // The creators are given pointers to these records, so each tag needs a record of its own that
    // lives as long as views are made from it.
    CObjectClass pictureClass, textureClass, gradientClass;
};

TEST_F(PictureTest, AlignmentAndCropPlaceTheImage)
{
    // Wider than the item, so the crop shows: centred at 10 + (81 - 100) / 2 = 0.5, rounded to 1.
    imageSetObject->imageSet->setImage(0, blockImage(100, 10, 90, 90));
    struct Case {
        const char* crop; // null: absent
        int32_t item;
        CRealRect itemRect;
        int32_t x;
    };
    // "LR2" takes 2 from the left and right: 10 + 2 = 12 and 81 - 4 = 77. The image stays put,
    // since 12 + (77 - 100) / 2 is again 0.5, rounded to 1.
    const Case cases[] = {
        {"0", 1, {10, 0, 81, 20}, 1},
        {nullptr, 2, {10, 0, 81, 20}, 1},
        {"LR2", 2, {12, 0, 77, 20}, 1},
    };
    for (const Case& c : cases) {
        CPicture* p = nullptr;
        // An absent crop is a different case from "0": it selects item 2 instead of item 1, though
        // the rectangle is the same. The attribute must therefore be left out, not passed empty.
        if (c.crop != nullptr)
            p = view<CPicture>(root, "p",
                               {{"placement", "overlay"},
                                {"outer-border", "L10"},
                                {"width", "81"},
                                {"height", "20"},
                                {"image-set", "shared::is.tiles"},
                                {"pic-alignment-h", "center"},
                                {"crop", c.crop}},
                               "ui:picture");
        else
            p = view<CPicture>(root, "p",
                               {{"placement", "overlay"},
                                {"outer-border", "L10"},
                                {"width", "81"},
                                {"height", "20"},
                                {"image-set", "shared::is.tiles"},
                                {"pic-alignment-h", "center"}},
                               "ui:picture");
        layout();
        EXPECT_EQ(c.item, p->pictureItem) << (c.crop ? c.crop : "absent");
        EXPECT_EQ(c.itemRect, p->item(p->pictureItem)->requested) << (c.crop ? c.crop : "absent");
        EXPECT_EQ(c.x, p->imageCoords[0]);
        render(p, 0);
        const bool inset = c.crop != nullptr && c.crop[0] == 'L';
        // The full item covers columns 10 to 90 and the inset one 12 to 88, so columns 10 and 90
        // tell them apart. Column 9 stays 0 although the image starts at 1, which shows the
        // clipping.
        EXPECT_EQ(inset ? 0 : 90, grey(10, 5)) << (c.crop ? c.crop : "absent");
        EXPECT_EQ(inset ? 0 : 90, grey(90, 5)) << (c.crop ? c.crop : "absent");
        EXPECT_EQ(90, grey(12, 5)) << (c.crop ? c.crop : "absent");
        EXPECT_EQ(0, grey(9, 5)) << (c.crop ? c.crop : "absent");
        // Removes this picture before the next case, so that its wider crop can't show under the
        // inset one.
        CObject::destroyTree(p);
    }
}

TEST_F(PictureTest, TheCompactSizeIsTheImagesInPixels)
{
    uiScale = 1.5;
    imageSetObject->imageSet->setImage(0, blockImage(24, 12, 1, 1));
    CPicture* p = view<CPicture>(root, "p", {{"image-set", "shared::is.tiles"}, {"crop", "0"}}, "ui:picture");
    // The attributes are in unscaled units, 24 / 1.5 = 16 and 12 / 1.5 = 8, while compactWidth()
    // gives the scaled 24.
    EXPECT_DOUBLE_EQ(16.0, p->getAttrDouble("compact-width"));
    EXPECT_DOUBLE_EQ(8.0, p->getAttrDouble("compact-height"));
    EXPECT_DOUBLE_EQ(24.0, p->compactWidth());
}

TEST_F(PictureTest, AGlobalTextureCentresOnTheWindowShiftedByAQuarterOfItsPlace)
{
    ASSERT_EQ(std::vector<std::string>{}, set(root, "width", "530"));
    ASSERT_EQ(std::vector<std::string>{}, set(root, "height", "241"));
    imageSetObject->imageSet->setImage(0, blockImage(400, 300, 1, 1));
    CGlobalTexture* t = view<CGlobalTexture>(root, "light",
                                             {{"placement", "overlay"},
                                              {"outer-border", "L100 T40"},
                                              {"width", "50"},
                                              {"height", "50"},
                                              {"image-set", "shared::is.tiles"},
                                              {"crop", "0"},
                                              {"pos-x", "0.5"},
                                              {"pos-y", "0.5"}},
                                             "ui:overlay-global-light");
    layout();
    // Across: (530 - 400) / 2 = 65, plus 100 / 4 = 25, gives 90. Down: (241 - 300) / 2 = -29.5,
    // plus 40 / 4 = 10, gives -19.5, rounded away from zero to -20. The view's own 50 by 50 size
    // doesn't enter.
    EXPECT_EQ(90, t->imageCoords[0]);
    EXPECT_EQ(-20, t->imageCoords[1]);
}

TEST_F(PictureTest, TheGradientStripFollowsTheHeightInStepsOfTwoRows)
{
    // Alpha climbs from 0 to 255 at row (rows + 1) / 2 and falls at the same rate, with fractions
    // dropped. Five rows peak at row 3, so row 4 is 255 * 2 / 3 = 170.
    const std::vector<int> four = {0, 127, 255, 127};
    const std::vector<int> five = {0, 85, 170, 255, 170};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(four[k], CGradient::rowAlpha(4, k)) << k;
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(five[k], CGradient::rowAlpha(5, k)) << k;
    EXPECT_EQ(255, CGradient::rowAlpha(300, 150));
    EXPECT_EQ(1, CGradient::rowAlpha(300, 299));

    CGradient* g = view<CGradient>(root, "g",
                                   {{"placement", "overlay"},
                                    {"width", "40"},
                                    {"height", "300"},
                                    {"crop", "0"},
                                    {"image-set", "shared::is.tiles"}},
                                   "ui:overlay-gradient");
    // The gradient's own image set is in use even though an image-set attribute was given.
    EXPECT_EQ(g->gradientImageSet, g->imageSet);
    struct Step {
        const char* height;
        int32_t rows;
    };
    // An odd height uses the even number below it, and 512 rows is the ceiling, so 700 still gives
    // 512.
    const Step steps[] = {{"300", 300}, {"301", 300}, {"302", 302}, {"700", 512}};
    for (const Step& s : steps) {
        ASSERT_EQ(std::vector<std::string>{}, set(g, "height", s.height));
        layout();
        EXPECT_EQ(s.rows, g->lastHeight) << s.height;
        EXPECT_EQ(s.rows, g->gradientLayer->geometry.fullHeight) << s.height;
    }
    // Drawn tiled in slot 0's colour ("Panel", 200), opaque at the strip's middle row.
    CGradient* shown = view<CGradient>(
        root, "shown",
        {{"placement", "overlay"}, {"width", "100"}, {"height", "100"}, {"crop", "0"}, {"is-tiling-x", "true"}},
        "ui:overlay-gradient");
    render(shown, 0);
    EXPECT_EQ(200, grey(70, 50));
    EXPECT_EQ(0, grey(70, 0));
    EXPECT_EQ(0, grey(110, 50));

    CGradient* flat = view<CGradient>(root, "flat", {{"placement", "overlay"}, {"width", "40"}, {"height", "1"}},
                                      "ui:overlay-gradient");
    layout();
    // Height 1 comes down to zero rows, and the layer then has no pixels at all.
    EXPECT_EQ(0, flat->lastHeight);
    EXPECT_FALSE(flat->gradientLayer->hasPixels());
}

} // namespace
} // namespace qor::test
