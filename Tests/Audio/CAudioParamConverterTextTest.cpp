/*
 * Checks a converter whose values are ids of items in a CAudioParamData container, not quantities.
 * Display looks the id up among the string items, while typed text is accepted but gives zero.
 * Positions still map linearly over the range.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "ConverterTestSupport.h"

#include "Core/CByteBuffer.h"

namespace qor::convertertest {
namespace {

class CAudioParamConverterTextTest : public ConverterTest {};

// The display text is the string item the value names in the value container's own item map.
TEST_F(CAudioParamConverterTextTest, ShowsTheNamedStringItem)
{
    CAudioParamConverterText* text = make<CAudioParamConverterText>("text", {{"is-discrete", "true"}});
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(text->isDiscrete);
    const RangeInfo info{{0.0, 8388608.0}};
    CAudioParamData items;
    ASSERT_EQ(1, items.addString(CString("first")));
    ASSERT_EQ(2, items.addRaw(CByteBuffer()));
    ASSERT_EQ(3, items.addString(CString("third")));
    struct Case {
        double value;
        const char* expected;
    };
    // The value is rounded to an id first, so 2.5 finds item 3. An id without a string item gives
    // an empty text, as do 0 and -1, because added items are numbered from 1.
    const Case cases[] = {
        {1.0, "first"}, {2.5, "third"}, {2.0, ""} /* a raw item */, {4.0, ""}, {0.0, ""}, {-1.0, ""},
    };
    for (const Case& c : cases) {
        for (int32_t style : {0, 1, 2})
            EXPECT_EQ(c.expected, text8(text->valueToText(info, 0, c.value, items, style))) << c.value;
    }
}

TEST_F(CAudioParamConverterTextTest, TypedTextsAlwaysGiveZero)
{
    CAudioParamConverterText* text = make<CAudioParamConverterText>("text", {});
    ASSERT_NE(nullptr, text);
    const RangeInfo info{{0.0, 8388608.0}};
    bool ok = false;
    EXPECT_EQ(0.0, text->textToValue(info, 0, CString("anything"), &ok));
    EXPECT_TRUE(ok);
    // Reset so that the second call has to set the flag itself.
    ok = false;
    EXPECT_EQ(0.0, text->textToValueUnclamped(info, 0, CString("12"), &ok));
    EXPECT_TRUE(ok);
    // 4194304 is half of 8388608, hence position 0.5.
    EXPECT_EQ(0.5, text->valueToNormalized(info, 0, 4194304.0));
}

} // namespace
} // namespace qor::convertertest
