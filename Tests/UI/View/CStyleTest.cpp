// The style: derived attributes from the four switches, bound views following them, and one
// redraw of every open window per application.
#include "ViewDrawTestSupport.h"

#include "UI/View/CStyle.h"

namespace qor::test {
namespace {

// Loads one style object beside the shared data and checks the attributes it derives from its four
// switches. A test changes a switch through setAttributeText, then reads the results from the
// style and from a view whose attributes are bound to it by expressions. The fixture lists a
// window before it creates the style, and the redraw is read off the root view.
class StyleTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        CStyle::registerHandlers(&styleClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:style", CStyle::create, &styleClass));
        renderer = child(root, "core:object", "window-renderer", {});
        sharedData->windows.add(renderer->fullName);
        style = dynamic_cast<CStyle*>(child(
            sharedData->parent, "ui:style", "style",
            {{"ui-flat-panels", "false"}, {"ui-shadows", "true"}, {"ui-spotlight", "true"}, {"ui-textures", "true"}}));
        ASSERT_NE(nullptr, style);
    }
    std::string text(const char* name) const { return CPaintView::text(style->getAttr(name)); }

    CObjectClass styleClass;
    CObject* renderer = nullptr;
    CStyle* style = nullptr;
};

TEST_F(StyleTest, TheDefaultsAfterLoading)
{
    EXPECT_EQ("shared::is.button", text("button-image-set"));
    EXPECT_EQ(0, style->getAttrInt("is-global-light-hidden"));
    EXPECT_EQ(0, style->getAttrInt("is-shadow-hidden"));
    EXPECT_EQ("0", text("title-frame-spread"));
    EXPECT_DOUBLE_EQ(0.66, style->getAttrDouble("overlay-gradient-opacity"));
    EXPECT_DOUBLE_EQ(0.33, style->getAttrDouble("scroller-shadow-opacity"));
    EXPECT_DOUBLE_EQ(1.0, style->getAttrDouble("overlay-texture-opacity"));
    EXPECT_EQ("Panel", text("panel-color"));
    EXPECT_EQ("PanelGradient", text("panel-gradient-color"));
}

TEST_F(StyleTest, SwitchesDriveBoundViewsAndRedrawEveryWindow)
{
    CView* shadow = paintView("shadow", {{"is-hidden", "{*/ui.style is-shadow-hidden}"},
                                         {"draw-opacity", "{*/ui.style scroller-shadow-opacity}"}});
    EXPECT_FALSE(shadow->getAttrBool("is-hidden"));
    // Drops any redraw left from building the views, so that the flag checked below comes from the
    // switch.
    root->clearPendingRedraw();
    ASSERT_EQ(std::vector<std::string>{},
              chainText(style->setAttributeText(CString("ui-shadows"), CString("false"), true)));
    EXPECT_TRUE(shadow->getAttrBool("is-hidden"));
    EXPECT_FALSE(shadow->area->isVisible);
    EXPECT_DOUBLE_EQ(0.0, style->getAttrDouble("scroller-shadow-opacity"));
    EXPECT_DOUBLE_EQ(0.0, shadow->drawOpacity);
    EXPECT_TRUE(root->isWhollyDirty);

    struct Case {
        const char* flat;
        const char* spotlight;
        const char* textures;
        const char* panel;
        double gradient;
        double texture;
    };
    // Flat panels bring the gradient to 0; otherwise it is 0.66 with the spotlight and 1 without.
    // The texture opacity is 0 without textures, else 0.5 on flat panels and 1 on others. The
    // first row differs from the loaded defaults in its textures alone, and that turns "Panel"
    // into "RealisticPanel".
    const Case cases[] = {
        {"false", "true", "false", "RealisticPanel", 0.66, 0.0},
        {"true", "false", "false", "Panel", 0.0, 0.0},
        {"true", "true", "true", "Panel", 0.0, 0.5},
        {"false", "false", "true", "Panel", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        // Each row sets these three switches anew, so its result does not hang on the row before.
        // The mixtures passed through on the way are not checked.
        for (auto [name, value] :
             {std::pair{"ui-flat-panels", c.flat}, {"ui-spotlight", c.spotlight}, {"ui-textures", c.textures}})
            ASSERT_EQ(std::vector<std::string>{},
                      chainText(style->setAttributeText(CString(name), CString(value), true)));
        EXPECT_EQ(c.panel, text("panel-color")) << c.flat << c.spotlight << c.textures;
        EXPECT_DOUBLE_EQ(c.gradient, style->getAttrDouble("overlay-gradient-opacity")) << c.flat << c.spotlight;
        EXPECT_DOUBLE_EQ(c.texture, style->getAttrDouble("overlay-texture-opacity")) << c.flat << c.textures;
    }
}

} // namespace
} // namespace qor::test
