// Link definitions: sources and destinations with their ports, state ids and bypass ids, and every
// message of a bad attribute.
#include "Audio/Processes/CAudioProcessLinkDef.h"

#include "Audio/ParamDefinitionTestSupport.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Builds link definitions one by one from their attributes and compares the parsed fields or the
// failure message. The three tests divide the input into accepted ends, refused attributes and id
// lists, and together they show where parsing is strict and where it is lenient: a bad port makes
// the whole definition fail, while an unreadable piece of the bypass list is just left out. Each
// case makes its own link, so the order of the cases does not matter.
class CAudioProcessLinkDefTest : public ParamDefinitionTest {};

TEST_F(CAudioProcessLinkDefTest, EndsAndPorts)
{
    // The text before the slash is the process and the text after it the port; without a slash the
    // port is 0. "0x", "0X", "#" and "$" introduce hexadecimal digits, so "#1F" is 31 and "$a" is
    // 10, and leading zeros are accepted. "*" is stored as a name like the others.
    const struct {
        const char* src;
        const char* dst;
        const char* srcName;
        int32_t srcPort;
        const char* dstName;
        int32_t dstPort;
    } cases[] = {
        {"modHilb", "modHilbertMix/1", "modHilb", 0, "modHilbertMix", 1},
        {"x/0x10", "y/#1F", "x", 16, "y", 31},
        {"x/$a", "y/0X0", "x", 10, "y", 0},
        {"*/1", "*", "*", 1, "*", 0},
        {"x/007", "y/0", "x", 7, "y", 0},
    };
    for (const auto& c : cases) {
        auto* link = make<CAudioProcessLinkDef>(shared, "audio:process-link", "l", {{"src", c.src}, {"dst", c.dst}});
        ASSERT_NE(nullptr, link) << c.src;
        EXPECT_EQ(c.srcName, text8(link->sourceProcess));
        EXPECT_EQ(c.srcPort, link->sourcePort) << c.src;
        EXPECT_EQ(c.dstName, text8(link->destProcess));
        EXPECT_EQ(c.dstPort, link->destPort) << c.dst;
        // With neither id attribute given, the state id is -1 and the bypass list is empty.
        EXPECT_EQ(-1, link->stateId);
        EXPECT_TRUE(link->bypassStateIds.isEmpty());
    }
}

TEST_F(CAudioProcessLinkDefTest, BadAttributesFailWithTheirMessage)
{
    // An empty "src" or "dst" end without a usable name is refused, and the port is checked before
    // the process: "/x" lacks a name as well, yet its message is about the port. The whole text
    // after the slash has to be a number, so "1a", " 1", "b/c" and an empty port fail, as do
    // negative ones.
    const struct {
        Attrs attrs;
        const char* message;
    } cases[] = {
        {{}, "No 'src' attribute defined."},
        {{{"dst", "b"}}, "No 'src' attribute defined."},
        {{{"src", "a"}}, "No 'dst' attribute defined."},
        {{{"src", "a"}, {"dst", ""}}, "No 'dst' attribute defined."},
        {{{"src", "a/"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/' specified."},
        {{{"src", "a/1a"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/1a' specified."},
        {{{"src", "a/-1"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/-1' specified."},
        {{{"src", "a/b/c"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/b/c' specified."},
        {{{"src", "a/ 1"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value 'a/ 1' specified."},
        {{{"src", "/1"}, {"dst", "b"}}, "Invalid process in the 'src' attribute value '/1' specified."},
        {{{"src", "/x"}, {"dst", "b"}}, "Invalid port in the 'src' attribute value '/x' specified."},
        {{{"src", "a"}, {"dst", "b/"}}, "Invalid port in the 'dst' attribute value 'b/' specified."},
        {{{"src", "a"}, {"dst", "b/-2"}}, "Invalid port in the 'dst' attribute value 'b/-2' specified."},
        {{{"src", "a"}, {"dst", "/2"}}, "Invalid process in the 'dst' attribute value '/2' specified."},
        {{{"src", "a"}, {"dst", "b"}, {"state-id", "-2"}}, "Invalid state identifier '-2' specified."},
    };
    for (const auto& c : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, make<CAudioProcessLinkDef>(shared, "audio:process-link", "l", c.attrs, &failure));
        EXPECT_EQ(c.message, failure);
    }
}

TEST_F(CAudioProcessLinkDefTest, StateAndBypassIds)
{
    const struct {
        // Text that is no number, and empty text, give -1 just like an explicit "-1". Only numbers
        // below that are errors, as the "-2" in the test above shows.
        const char* stateId;
        int32_t state;
        // Pieces are separated by spaces, and extra spaces add nothing. "4 x -1  7" loses "x" and
        // the negative number and gives {4, 7}; "1.5" is dropped whole rather than read as 1. Zero
        // is a valid id and is kept.
        const char* bypass;
        std::vector<int32_t> ids;
    } cases[] = {
        {"abc", -1, "4 x -1  7", {4, 7}}, {"", -1, "", {}},     {"-1", -1, "0x10 #2 1.5 3", {16, 2, 3}},
        {"0", 0, "  5  ", {5}},           {"12", 12, "0", {0}},
    };
    for (const auto& c : cases) {
        auto* link = make<CAudioProcessLinkDef>(
            shared, "audio:process-link", "l",
            {{"src", "a"}, {"dst", "b"}, {"state-id", c.stateId}, {"bypass-state-id", c.bypass}});
        ASSERT_NE(nullptr, link) << c.stateId;
        EXPECT_EQ(c.state, link->stateId) << c.stateId;
        // Copied into a vector so that one comparison covers the length, the values and their
        // order.
        EXPECT_EQ(c.ids, std::vector<int32_t>(link->bypassStateIds.begin(), link->bypassStateIds.end())) << c.bypass;
    }
}

} // namespace
} // namespace qor::test
