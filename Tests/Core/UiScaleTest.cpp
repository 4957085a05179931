// The UI scale factor: the grammar of the "ui-scale" text, and the factor start-up takes from the
// local settings store (1.0 when nothing usable is stored).
#include "SettingsTestRoots.h"

#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Core/UiScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor::test {
namespace {

struct ParseCase {
    const char* text;
    bool valid;
    double value;
};

TEST(UiScaleTest, ParsesTheGrammarOfTheText)
{
    const ParseCase cases[] = {
        {"1.25", true, 1.25},
        {"1,5", true, 1.5},
        {"2", true, 2.0},
        {"1.", true, 1.0},
        {",75", true, 0.75},
        {"007.50", true, 7.5},
        {"-1.5", true, -1.5},
        {"", true, 0.0},
        {"-", true, 0.0},
        {".", true, 0.0},
        {"0", true, 0.0},
        // Fraction digits beyond the 18th change nothing.
        {"1.2500000000000000000000001", true, 1.25},
        {"9223372036854775807", true, 9223372036854775807.0},
        {"abc", false, 0},
        {"1.5x", false, 0},
        {"1.2.3", false, 0},
        {"1,2.3", false, 0},
        {"+1", false, 0},
        {"2e1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"--1", false, 0},
        {"1-", false, 0},
        // Integral digits that do not fit 63 bits.
        {"9223372036854775808", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        double value = -42.0;
        EXPECT_EQ(c.valid, parseUiScale(CString(c.text), value));
        EXPECT_EQ(c.valid ? c.value : -42.0, value);

        CString wide(c.text);
        wide.toWide();
        double wideValue = -42.0;
        EXPECT_EQ(c.valid, parseUiScale(wide, wideValue));
        EXPECT_EQ(c.valid ? c.value : -42.0, wideValue);
    }
}

TEST(UiScaleTest, ParsesAWideTextWithCharactersAboveLatin1AsInvalid)
{
    CString text("1.5");
    text.appendChar(0x0661); // ARABIC-INDIC DIGIT ONE is no decimal digit here
    double value = -42.0;
    EXPECT_FALSE(parseUiScale(text, value));
    EXPECT_EQ(-42.0, value);
}

struct StoredCase {
    const char* text; // null: nothing stored
    double factor;
};

TEST(UiScaleTest, ReadsTheFactorFromTheLocalStore)
{
    const StoredCase cases[] = {
        {nullptr, 1.0},
        {"1.25", 1.25},
        {"1,5", 1.5},
        {"2", 2.0},
        {"1.", 1.0},
        {"abc", 1.0},
        {"1.5x", 1.0},
        {"1.2.3", 1.0},
        {"+1", 1.0},
        {"2e1", 1.0},
        {" 1", 1.0},
        // Factors of 0 or below cannot be drawn at.
        {"", 1.0},
        {"0", 1.0},
        {"-", 1.0},
        {".", 1.0},
        {"-2", 1.0},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        SettingsTestRoots roots("uiscale");
        if (c.text != nullptr)
            CLocalData.writeStringValue(CString("ui-scale"), CString(c.text), nullptr);
        roots.forgetCaches(); // read back from the file, as start-up does
        double factor = -42.0;
        readUiScale(factor);
        EXPECT_EQ(c.factor, factor);
    }
}

TEST(UiScaleTest, AValueThatIsNoTextOrNoStreamStringGivesOne)
{
    struct Case {
        uint32_t tag;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // A stream string "2" stored as a data record: no text value.
        {kTagDataRecord, {1, 0, 0, 0, '2'}},
        // A text value whose length runs past its bytes: read as the empty text.
        {kTagTextSetting, {0x10, 0, 0, 0, '2'}},
    };
    for (const Case& c : cases) {
        SettingsTestRoots roots("uiscale-bad");
        CByteBuffer bytes;
        bytes.assign(c.bytes.data(), static_cast<int>(c.bytes.size()));
        CLocalData.writeValue(CString("ui-scale"), bytes, nullptr, c.tag);
        roots.forgetCaches();
        double factor = -42.0;
        readUiScale(factor);
        EXPECT_EQ(1.0, factor);
    }
}

} // namespace
} // namespace qor::test
