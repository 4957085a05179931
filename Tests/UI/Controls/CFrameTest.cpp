// The frame: cell geometry from the corner images, the drawable rule, the fill colour of image 5
// and the border images drawn over it.
#include "UI/View/ViewDrawTestSupport.h"

#include "UI/Controls/CFrame.h"

namespace qor::test {
namespace {

class FrameTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        CView::registerHandlers(&frameClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:frame", CFrame::create, &frameClass));
    }
    // Corner images of the given widths (left ones 4 and 6, right ones 5 and 7), 5 px high; edges
    // 1 px; image 5's layer (2 bytes a pixel) names image slot 0, so it gives the fill colour.
    void corners(int32_t left, int32_t right)
    {
        CImageSet* images = imageSetObject->imageSet;
        images->setImage(0, blockImage(1, 5, 30, 30));
        images->setImage(1, blockImage(5, 1, 31, 31));
        images->setImage(2, blockImage(5, 1, 32, 32));
        images->setImage(3, blockImage(1, 5, 33, 33));
        images->setImage(4, blockImage(left, 5, 34, 34));
        images->setImage(5, blockImage(right, 5, 35, 35, 0, 2));
        images->setImage(6, blockImage(left, 5, 36, 36));
        images->setImage(7, blockImage(right, 5, 37, 37));
    }
    CFrame* frame(AttrInits attrs) { return view<CFrame>(root, "frame", attrs, "ui:frame"); }
    static CRealRect cell(const CFrame* f, int c, int r) { return f->item(f->borderItems[c][r])->requested; }

    CObjectClass frameClass;
};

TEST_F(FrameTest, ANarrowFrameSharesTheShortageBetweenItsBorders)
{
    corners(10, 6);
    CFrame* f = frame({{"placement", "overlay"},
                       {"width", "12"},
                       {"height", "30"},
                       {"has-borders", "true"},
                       {"image-set", "shared::is.tiles"}});
    layout();
    ASSERT_TRUE(f->prepareToPaintOnce(1));
    EXPECT_EQ((CRealRect{0, 0, 8, 5}), cell(f, 0, 0));
    EXPECT_EQ((CRealRect{8, 25, 4, 5}), cell(f, 2, 2));
    EXPECT_EQ((CRealRect{}), cell(f, 1, 1)); // the middle column is empty
    render(f, 0);
    EXPECT_EQ(36, grey(1, 1));
    EXPECT_EQ(37, grey(9, 1));

    // At 0.05 pixels high nothing is drawable and the cells stay where they were.
    ASSERT_EQ(std::vector<std::string>{}, set(f, "height", "0.05"));
    layout();
    EXPECT_FALSE(f->prepareToPaintOnce(2));
    EXPECT_EQ((CRealRect{0, 0, 8, 5}), cell(f, 0, 0));
}

TEST_F(FrameTest, AFrameWithoutATopLeftCellDrawsNothingAtAll)
{
    corners(0, 6);
    CFrame* f = frame({{"placement", "overlay"},
                       {"width", "40"},
                       {"height", "30"},
                       {"has-borders", "true"},
                       {"image-set", "shared::is.tiles"}});
    layout();
    EXPECT_FALSE(f->prepareToPaintOnce(1));
    render(f, 0);
    EXPECT_EQ(0, grey(20, 15));
    EXPECT_EQ(0, grey(36, 1));
}

TEST_F(FrameTest, TheFillComesFromImageFiveOfTheRangeOrOfTheSetItself)
{
    corners(10, 6);
    // A range the set lacks: plain image numbers 0 to 7.
    CLogCapture log;
    CFrame* f = frame({{"placement", "overlay"},
                       {"width", "40"},
                       {"height", "30"},
                       {"has-borders", "true"},
                       {"image-set", "shared::is.tiles"},
                       {"image-set-range", "Nope"}});
    layout();
    ASSERT_TRUE(f->prepareToPaintOnce(1));
    render(f, 0);
    EXPECT_EQ(200, grey(20, 15)); // image 5 names slot 0: "Panel"
    EXPECT_EQ(36, grey(1, 1));
    EXPECT_EQ(33, grey(20, 1)); // top edge tiled over the centre
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ("Range not found <Nope>", log.lines[0]);

    // Without borders the whole view is filled, and only while image 5 has a colour.
    CFrame* plain = view<CFrame>(root, "plain",
                                 {{"placement", "overlay"},
                                  {"outer-border", "L60"},
                                  {"width", "20"},
                                  {"height", "20"},
                                  {"image-set", "shared::is.tiles"}},
                                 "ui:frame");
    EXPECT_EQ(2, plain->drawItems.count());
    EXPECT_TRUE(plain->prepareToPaintOnce(1));
    render(plain, 0);
    EXPECT_EQ(200, grey(70, 10));
    imageSetObject->imageSet->setImage(5, nullptr);
    EXPECT_FALSE(plain->prepareToPaintOnce(2));
}

// What a frame tells the render pass it hides is what its drawing covers whatever lies beneath:
// drawn over a black and over a white tile, those pixels come out the same. The centre hides by its
// fill, the border cells by their images where those are opaque and drawn at full strength (the
// side images here are 5 px wide in cells of 10 and 6: 1080 of the frame's 1200 pixels). A frame
// that does not come out opaque hides nothing.
TEST_F(FrameTest, WhatAFrameHidesComesOutTheSameWhateverLiesBeneath)
{
    corners(10, 6);
    const struct {
        const char* name;
        bool hasBorders;
        bool ignoreColorOpacity;
        std::vector<std::pair<const char*, const char*>> set;
        bool translucentDisabled;
        int hiddenArea;
    } cases[] = {
        {"bordered", true, false, {}, false, 1080},
        {"without borders", false, false, {}, false, 1200},
        {"draw-opacity 0.5", true, false, {{"draw-opacity", "0.5"}}, false, 0},
        {"opacity 0.5", true, false, {{"opacity", "0.5"}}, false, 0},
        {"disabled", true, false, {{"is-disabled", "true"}}, false, 1080},
        {"disabled, translucent disabled colour", true, false, {{"is-disabled", "true"}}, true, 0},
        {"the same, borders at full strength", true, true, {{"is-disabled", "true"}}, true, 1080 - 24 * 20},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.translucentDisabled)
            setFlatColor(*testPalette, "Disabled", 77, 0.5);
        const std::string name = "case" + std::to_string(made++);
        CFrame* f = view<CFrame>(root, name.c_str(),
                                 {{"placement", "overlay"},
                                  {"width", "40"},
                                  {"height", "30"},
                                  {"image-set", "shared::is.tiles"},
                                  {"has-borders", c.hasBorders ? "true" : "false"},
                                  {"is-ignore-color-opacity", c.ignoreColorOpacity ? "true" : "false"}},
                                 "ui:frame");
        ASSERT_NE(nullptr, f);
        for (const auto& [attribute, value] : c.set)
            EXPECT_EQ(std::vector<std::string>{}, set(f, attribute, value));
        layout();
        ASSERT_TRUE(f->prepareToPaintOnce(made));
        render(f, 0, 0);
        CIntRect hidden[9];
        const int32_t count = f->opaqueRectsInTile(0, 0, CIntRect{0, 0, 128, 128}, hidden, 9);
        int area = 0;
        std::vector<int> overBlack, overWhite;
        for (int32_t i = 0; i < count; ++i) {
            area += hidden[i].width * hidden[i].height;
            EXPECT_TRUE(hidden[i].intersected(CIntRect{0, 0, 40, 30}) == hidden[i]);
        }
        for (int background : {0, 255}) {
            render(f, 0, background);
            std::vector<int>& pixels = background == 0 ? overBlack : overWhite;
            for (int32_t i = 0; i < count; ++i)
                for (int y = hidden[i].y; y < hidden[i].y + hidden[i].height; ++y)
                    for (int x = hidden[i].x; x < hidden[i].x + hidden[i].width; ++x)
                        pixels.push_back(grey(x, y));
        }
        EXPECT_EQ(c.hiddenArea, area);
        EXPECT_EQ(overBlack, overWhite);
        ASSERT_EQ(nullptr, f->setAttributeText(CString("is-hidden"), CString("true"), true));
    }
}

} // namespace
} // namespace qor::test
