// The parameter objects of the product's editor tree: the client and its connector, one bridge per
// shown parameter, the channel-group selectors, the correlation meter's range and the UI-scale
// titles. Built without an instance (the audio side's stand-in), every bridge stays inactive.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CParamBridgeAudio.h"
#include "UI/Parameters/CParamGroupController.h"
#include "UI/Parameters/CParamGroupSelector.h"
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
    EXPECT_EQ(bridges, 32);
    auto* groupsel = at<CParamGroupSelector>("ui.groupsel");
    auto* groupsel2 = at<CParamGroupSelector>("ui.groupsel2");
    ASSERT_NE(nullptr, groupsel);
    ASSERT_NE(nullptr, groupsel2);
    EXPECT_EQ(groupsel->groupIndex, 0);
    EXPECT_EQ(groupsel2->groupIndex, 1);
    EXPECT_NE(nullptr, groupsel->namedParam(groupsel->groupParamId));
    auto* range = at<CMinMax>("ui.meter-min-max-corr");
    ASSERT_NE(nullptr, range);
    EXPECT_EQ(range->min, -1.0);
    EXPECT_EQ(range->max, 1.0);
    EXPECT_EQ(range->scalePower, 1.0);
    auto* titles = at<CValueList>("ui.ui-scale-titles");
    ASSERT_NE(nullptr, titles);
    ASSERT_EQ(titles->values.count(), 3);
    EXPECT_EQ(text8(titles->values[0]), "80%");
    EXPECT_EQ(text8(titles->values[1]), "100%");
    EXPECT_EQ(text8(titles->values[2]), "125%");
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
