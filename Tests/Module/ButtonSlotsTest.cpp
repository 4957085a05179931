// The product's buttons as "UserInterface.xml" makes them: each switch and push button fills its
// slot and shows its title in its label, the toggles hold their activity parameter; and the common
// button template "ui:button", made at run time as the selectors and the A/B pair make theirs,
// gives a button with its looks whose label follows its title.
#include "EditorTreeFixture.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "UI/Controls/CButton.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Text/CTextView.h"
#include "UI/View/CView.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::test {
namespace {

class ButtonSlotsTest : public EditorTreeTest {
protected:
    ButtonSlotsTest() : EditorTreeTest("button-slots") {}
};

TEST_F(ButtonSlotsTest, EachButtonFillsItsSlotWithItsTitleAndParameter)
{
    struct Case {
        const char* slot;
        const char* title;
        const char* bridge; // the activity parameter's bridge; empty: a push button
    };
    const Case cases[] = {
        {"window-title.bypass", "Bypass", "ui.bypass-enable-bridge"},
        {"button-row.presets", "Presets", ""},
        {"button-row.reset", "Reset", ""},
        {"button-row.settings", "Settings", ""},
        {"c.delay.delay-active", "On", "ui.delay-enable-bridge"},
        {"c.phase.phase-active", "On", "ui.shift-enable-bridge"},
        {"c.phase.invert-l", "Inv L", "ui.phaseinv-bridge"},
        {"c.phase.invert-r", "Inv R", "ui.phaseinv-bridge"},
        {"c.mix.force-mono", "Force Mono", "ui.forcemono-bridge"},
        {"c.mix.swap", "Swap", "ui.lrswap-bridge"},
        {"c.mix.mono-mix", "Mono Mix", "ui.monomix-bridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const std::string slotPath = std::string("ui.main-window.") + c.slot;
        CView* slot = view(slotPath.c_str());
        auto* button = dynamic_cast<CButton*>(root->findObjectByPath(CString((slotPath + ".button").c_str())));
        ASSERT_TRUE(slot != nullptr && button != nullptr);
        EXPECT_EQ(slot->totalRect.x, button->totalRect.x);
        EXPECT_EQ(slot->totalRect.y, button->totalRect.y);
        EXPECT_EQ(slot->totalRect.width, button->totalRect.width);
        EXPECT_EQ(slot->totalRect.height, button->totalRect.height);
        auto* label = dynamic_cast<CTextView*>(button->findChild(CString("label")));
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(c.title, text8(label->getAttr(CString("title"))));
        auto* param = dynamic_cast<CUIParam*>(button->findChild(CString("ui-param-activity")));
        EXPECT_EQ(c.bridge[0] != 0, param != nullptr);
        if (param != nullptr) {
            EXPECT_EQ(c.bridge, text8(param->getAttr(CString("bridge"))));
            EXPECT_EQ(param, button->namedParam(button->activityParamId));
        }
    }
}

TEST_F(ButtonSlotsTest, TheButtonTemplateMakesAButtonWithItsLooks)
{
    CAttrMap args;
    args[CString("title")].setText(CString("Hello"));
    CButton* button = nullptr;
    // Run-time attributes, as a creator gives them: they win over the template's.
    ASSERT_EQ("", firstLine(window->createChild(button, CString("ui:button"), CString("made"), true, &args, nullptr)));
    ASSERT_NE(nullptr, button);
    button->runtimeAttributes = nullptr;
    EXPECT_TRUE(button->isXButtonAllowed);
    EXPECT_FALSE(button->isPicture);
    for (const char* state : {"active", "error", "hover", "pushed", "temp-pushed"})
        EXPECT_NE(nullptr, button->stateObjects.find(CString(state))) << state;
    for (const char* child : {"shadow-light", "shadow-hard", "label"})
        EXPECT_NE(nullptr, button->findChild(CString(child))) << child;
    auto* label = dynamic_cast<CTextView*>(button->findChild(CString("label")));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("Hello", text8(label->getAttr(CString("title"))));
    ASSERT_EQ("", firstLine(button->setAttributeText(CString("title"), CString("Again"), true)));
    EXPECT_EQ("Again", text8(label->getAttr(CString("title"))));
    // The hard shadow follows the button's published flag.
    auto* hard = dynamic_cast<CView*>(button->findChild(CString("shadow-hard")));
    ASSERT_NE(nullptr, hard);
    ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-press"))));
    EXPECT_TRUE(hard->getAttrBool(CString("is-hidden")));
    ASSERT_EQ("", firstLine(button->runEvent(CString("mouse-cancel"))));
    EXPECT_FALSE(hard->getAttrBool(CString("is-hidden")));
}

} // namespace
} // namespace qor::test
