/*
 * Checks how a parameter scope definition reads two optional flags, each into one field that tells
 * whether it was given and one that holds its value, and that a missing parameter name is refused.
 */
#include "Audio/CAudioParamScopeDef.h"

#include "ParamDefinitionTestSupport.h"

#include <string>

namespace qor::test {
namespace {

using CAudioParamScopeDefTest = ParamDefinitionTest;

// A flag counts as given when its text is not empty, and is true only for exactly "1" or "true".
TEST_F(CAudioParamScopeDefTest, OptionalFlags)
{
    const struct {
        const char* text;
        bool given;
        bool value;
    } cases[] = {
        {nullptr, false, false}, {"", false, false},     {"1", true, true},     {"true", true, true},
        {"0", true, false},      {"false", true, false}, {"TRUE", true, false}, {"yes", true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(absent)");
        Attrs attrs{{"param-name", "freq"}};
        // A null text leaves both attributes out, so an absent flag and an empty one are tested
        // separately and must give the same result.
        if (c.text != nullptr) {
            attrs.push_back({"is-group0", c.text});
            attrs.push_back({"is-element0", c.text});
        }
        const std::string name = "scope" + std::to_string(n++);
        auto* scope = make<CAudioParamScopeDef>(shared, "audio:param-scope", name.c_str(), attrs);
        ASSERT_NE(nullptr, scope);
        EXPECT_EQ(c.given, scope->hasGroup0);
        EXPECT_EQ(c.value, scope->isGroup0);
        EXPECT_EQ(c.given, scope->hasElement0);
        EXPECT_EQ(c.value, scope->isElement0);
    }
    // The flag given here is valid, which leaves the missing "param-name" as the cause of the
    // refusal.
    std::string failure;
    EXPECT_EQ(nullptr, make<CAudioParamScopeDef>(shared, "audio:param-scope", "none", {{"is-group0", "1"}}, &failure));
    EXPECT_EQ("Invalid parameter name specified.", failure);
}

} // namespace
} // namespace qor::test
