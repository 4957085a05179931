/*
 * Builds audio:param-alloc definitions from attribute lists and checks the fields that result.
 * Attributes left out read as 0, false or null, but param-name is required: without it make
 * returns null and fills in the failure text.
 */
#include "Audio/CAudioParamAllocDef.h"

#include "ParamDefinitionTestSupport.h"

#include <string>

namespace qor::test {
namespace {

using CAudioParamAllocDefTest = ParamDefinitionTest;

TEST_F(CAudioParamAllocDefTest, AttributesAndTheRequiredName)
{
    auto* alloc = make<CAudioParamAllocDef>(shared, "audio:param-alloc", "a",
                                            {{"param-name", "time"}, {"index", "3"}, {"use-all-groups", "true"}});
    ASSERT_NE(nullptr, alloc);
    EXPECT_EQ("time", text8(alloc->paramName));
    EXPECT_EQ(3, alloc->index);
    EXPECT_TRUE(alloc->useAllGroups);
    EXPECT_FALSE(alloc->useAllElements);
    // The pointers to other definitions stay null here, since no attribute in the list names one.
    EXPECT_EQ(nullptr, alloc->paramDef);
    EXPECT_EQ(nullptr, alloc->scopeDef);

    auto* plain = make<CAudioParamAllocDef>(shared, "audio:param-alloc", "b", {{"param-name", "gain"}});
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, plain->index);

    std::string failure;
    EXPECT_EQ(nullptr, make<CAudioParamAllocDef>(shared, "audio:param-alloc", "c", {{"index", "1"}}, &failure));
    EXPECT_EQ("Invalid parameter name specified.", failure);
}

} // namespace
} // namespace qor::test
