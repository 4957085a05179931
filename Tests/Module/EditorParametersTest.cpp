// The parameter objects of the product's editor tree: the client and its connector, one bridge per
// shown parameter, the channel-group selectors, the correlation meter's range and the UI-scale
// titles, and state switches over the product's bridges. Built without an instance (the audio
// side's stand-in), every bridge stays inactive.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CParamBridgeAudio.h"
#include "UI/Parameters/CParamGroupController.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CStateSwitch.h"
#include "UI/Parameters/CValueList.h"

namespace qor::test {
namespace {

class EditorParametersTest : public EditorTreeTest {
protected:
    EditorParametersTest() : EditorTreeTest("editor-parameters") {}
    template <class T>
    T* at(const char* path) const
    {
        return dynamic_cast<T*>(root->findObjectByPath(CString(path)));
    }
};

TEST_F(EditorParametersTest, TheTreeHoldsTheClientTheBridgesAndTheSelectors)
{
    ASSERT_NE(nullptr, at<CAudioInterfaceClient>("ui.interface-client"));
    int bridges = 0;
    for (int i = 0; i < root->findObjectByPath(CString("ui"))->children.count(); ++i) {
        auto* bridge =
            dynamic_cast<CParamBridgeAudio*>(root->findObjectByPath(CString("ui"))->children.getAs<CObject>(i));
        if (bridge == nullptr)
            continue;
        ++bridges;
        EXPECT_FALSE(bridge->getAttr(CString("param")).isEmpty()) << text8(bridge->fullName);
        EXPECT_NE(bridge->listenId, -1) << text8(bridge->fullName);
        EXPECT_FALSE(bridge->isActive()) << text8(bridge->fullName);
    }
    EXPECT_EQ(bridges, 35);
    auto* groupsel = at<CParamGroupSelector>("ui.groupsel");
    auto* groupsel2 = at<CParamGroupSelector>("ui.groupsel2");
    ASSERT_NE(nullptr, groupsel);
    ASSERT_NE(nullptr, groupsel2);
    EXPECT_EQ(groupsel->groupIndex, 0);
    EXPECT_EQ(groupsel2->groupIndex, 1);
    EXPECT_NE(nullptr, groupsel->namedParam(groupsel->groupParamId));
    auto* range = at<CMinMax>("ui.meter-min-max-corr");
    ASSERT_NE(nullptr, range);
    // The range follows the scale's two ends; with both inactive (no audio side) it is empty.
    EXPECT_EQ(range->min, 0.0);
    EXPECT_EQ(range->max, 0.0);
    EXPECT_EQ(range->scalePower, 1.0);
    auto* titles = at<CValueList>("ui.ui-scale-titles");
    ASSERT_NE(nullptr, titles);
    ASSERT_EQ(titles->values.count(), 3);
    EXPECT_EQ(text8(titles->values[0]), "80%");
    EXPECT_EQ(text8(titles->values[1]), "100%");
    EXPECT_EQ(text8(titles->values[2]), "125%");
}

// The state switches' conditions over the product's bridges: each switch finds its bridges, makes
// one UI parameter per bridge from the description's template and, every bridge reading 0 while
// inactive, sets its target's attribute as its condition says.
TEST_F(EditorParametersTest, StateSwitchesReadTheProductsBridges)
{
    struct Case {
        const char* condition;
        int params;
        bool set;
    };
    const Case cases[] = {
        {"ui.host-offline-bridge=0", 1, true},
        {"ui.host-latency-change-bridge=0", 1, true},
        {"ui.delay-enable-bridge == 0", 1, true},
        {"ui.forcemono-bridge==1 || ui.delay-enable-bridge == 0", 2, true},
        {"ui.forcemono-bridge != 0", 1, false},
        {"ui.shift-enable-bridge == 0", 1, true},
        {"ui.forcemono-bridge==1 || ui.shift-enable-bridge == 0", 2, true},
    };
    CObject* ui = root->findObjectByPath(CString("ui"));
    CObject* target = nullptr;
    ASSERT_EQ("", firstLine(ui->addChild(target, CString("core:object"), CString("switch-target"), false)));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.condition);
        CObject* made = nullptr;
        ASSERT_EQ("", firstLine(ui->addChild(made, CString("ui:state-switch"), CString("switch"), false)));
        auto* sw = dynamic_cast<CStateSwitch*>(made);
        ASSERT_NE(nullptr, sw);
        for (const auto& [name, value] :
             {std::pair{"bridge", ""}, std::pair{"element", "0"}, std::pair{"group-selector", "ui.groupsel"}})
            ASSERT_EQ("", firstLine(sw->setAttributeText(CString(name), CString(value), false)));
        ASSERT_EQ("", firstLine(sw->init()));
        ASSERT_EQ("", firstLine(sw->postInit()));
        const std::pair<const char*, const char*> states[2][4] = {
            {{"if", k.condition},
             {"state-target", "^switch-target"},
             {"state-attrs", "is-disabled"},
             {"is-disabled", "true"}},
            {{"if", ""}, {"state-target", "^switch-target"}, {"state-attrs", "is-disabled"}, {"is-disabled", "false"}},
        };
        for (const auto& state : states) {
            CObject* data = nullptr;
            ASSERT_EQ("", firstLine(sw->addChild(data, CString("ui:state-data"), CString("state"), false)));
            for (const auto& [name, value] : state)
                ASSERT_EQ("", firstLine(data->setAttributeText(CString(name), CString(value), false)));
            ASSERT_EQ("", firstLine(data->init()));
            ASSERT_EQ("", firstLine(data->postInit()));
            ASSERT_EQ("", firstLine(data->initChilds()));
        }
        ASSERT_EQ("", firstLine(sw->initChilds()));
        EXPECT_EQ(sw->paramsByName.count(), k.params);
        EXPECT_EQ(target->getAttrBool(CString("is-disabled")), k.set);
        CObject::destroyTree(sw);
    }
}

TEST_F(EditorParametersTest, TheUIStyleControllerActsOnTheColourSchemeOfTheFirstSelector)
{
    auto* controller = at<CParamGroupController>("ui.uistyle-controller");
    ASSERT_NE(nullptr, controller);
    auto* colors = at<CParamBridge>("ui.uistyle-colors-bridge");
    ASSERT_NE(nullptr, colors);
    EXPECT_EQ(controller->bridges, std::vector<CParamBridge*>{colors});
    EXPECT_EQ(controller->groupIndex, at<CParamGroupSelector>("ui.groupsel")->groupIndex);
    EXPECT_EQ(controller->groupSelector.target(), at<CParamGroupSelector>("ui.groupsel"));
    EXPECT_EQ(text8(controller->getAttr(CString("title"))), "UI style");
}

} // namespace
} // namespace qor::test
