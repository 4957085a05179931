/*
 * Runs a level meter base without a surrounding window and checks how it starts, combines its
 * listeners' channels, prints decibel texts, reads thresholds and passes on a freeze. Each test
 * builds the view through makeBase, which follows the start order init, postInit, listener
 * children, initChilds, and then pushes records straight into a listener. The results are read
 * back as attributes, as entries of a value list or from the view's own fields. A test that builds
 * several views destroys each one before making the next, because the fixture keeps a single
 * pointer.
 */
#include "MetersTestSupport.h"

#include "UI/Meters/CLevelMeterBase.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

class LevelMeterBaseTest : public MetersTest {
protected:
    void SetUp() override
    {
        MetersTest::SetUp();
        editor = &openMeterEditor();
        // Registration fills the fixture's own class object, the one makeBase hands to create(),
        // so it has to come before any makeBase call.
        CLevelMeterBase::registerHandlers(&baseClass);
    }
    // A base view made as the description loader makes it, with listenerCount listener children
    // (names "m0", "m1", ...) made before its initChilds. It stands alone, as a root view. The
    // failure message, or "".
    std::string makeBase(Attrs attrs, int listenerCount, const char* threshold = nullptr)
    {
        // attrs is a copy, so the added pair does not reach the caller's list.
        attrs.push_back({"is-root-view", "true"});
        base = static_cast<CLevelMeterBase*>(CLevelMeterBase::create(&baseClass));
        EXPECT_EQ(nullptr, editor->ui->linkChild(base, CString("ui:level-meter-base"), CString("meter"), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, base->setAttributeText(CString(key), CString(value), false));
        // The first failure ends the sequence: each later step runs only while failure is empty.
        // The view stays in base even then, so the caller can still destroy it.
        std::string failure = takeMessage(base->init());
        if (failure.empty())
            failure = takeMessage(base->postInit());
        for (int i = 0; i < listenerCount && failure.empty(); ++i) {
            const std::string name = "m" + std::to_string(i);
            listener(base, {{"viz-name", name.c_str()}});
        }
        // A null threshold makes no parameter child at all, while "" makes one with an empty
        // value. ThresholdsReadPlainDecimalsPerGroupedChannel relies on that difference.
        if (failure.empty() && threshold != nullptr)
            uiParam(base, "ui-param-threshold", {{"is-simple-attr", "true"}, {"shared-attribute-value", threshold}});
        if (failure.empty())
            failure = takeMessage(base->initChilds());
        return failure;
    }
    // Feeds a record directly to one listener under the name makeBase gave it, "m" plus the index.
    // The parsed data is released when this returns.
    void record(int listenerIndex, const MeterRecord& r)
    {
        const std::unique_ptr<CAudioVizData> read = readMeterRecord(r);
        base->listeners[listenerIndex]->processVizData(CString(("m" + std::to_string(listenerIndex)).c_str()),
                                                       read.get());
    }
    std::string attr(const char* name) { return text8(base->getAttr(CString(name))); }

    Editor* editor = nullptr;
    CObjectClass baseClass;
    CLevelMeterBase* base = nullptr;
};

TEST_F(LevelMeterBaseTest, StartNeedsAComboModeAndAListener)
{
    struct Row {
        const char* mode;
        int listeners;
        const char* failure;
        int32_t comboMode;
    };
    // Mode names are matched with their case, so "Sum" fails where "sum" works. The last row has a
    // valid mode and fails only for lack of a listener. The -1 in the failing rows is not
    // compared.
    for (const Row& row :
         {Row{"sum", 1, "", 0}, Row{"rms", 2, "", 4}, Row{"avg", 1, "", 3}, Row{"Sum", 1, "Invalid combo mode.", -1},
          Row{"", 1, "Invalid combo mode.", -1}, Row{"sum", 0, "At least one listener object is required.", -1}}) {
        const std::string failure = makeBase({{"combo-mode", row.mode}}, row.listeners);
        if (*row.failure == 0) {
            EXPECT_EQ("", failure) << row.mode;
            EXPECT_EQ(row.comboMode, base->comboMode);
            ASSERT_EQ(static_cast<size_t>(row.listeners), base->listeners.size());
            for (int i = 0; i < row.listeners; ++i)
                EXPECT_EQ(i, base->listeners[i]->listenerIndex);
        } else {
            // The message is searched for rather than compared whole, since the failure text may
            // carry more than this sentence.
            EXPECT_NE(std::string::npos, failure.find(row.failure)) << row.mode << ": " << failure;
        }
        CObject::destroyTree(base);
    }
}

TEST_F(LevelMeterBaseTest, SumsAreTheSignedQuadraticMeanOfTheCurrentChannels)
{
    struct Row {
        double left;
        double right;
        const char* value;
    };
    // Squares keep the sign of their value. For 0.5 and -0.5 they cancel, 0.25 - 0.25 = 0, which
    // prints "-inf". For 0.5 twice the mean square is 0.25, its root 0.5, and 20 * log10(0.5) =
    // -6.02 prints "-6.0".
    for (const Row& row : {Row{0.5, -0.5, "-inf"}, Row{0.5, 0.5, "-6.0"}, Row{1.0, 1.0, "0.0"}}) {
        ASSERT_EQ("", makeBase({{"combo-mode", "sum"}, {"out-format", "%0.1f"}}, 1));
        record(0, {.channel = 0, .level = row.left, .peak = row.left});
        record(0, {.channel = 1, .level = row.right, .peak = row.right});
        EXPECT_EQ(2, base->completeChannelCount);
        EXPECT_EQ(row.value, attr("sum-value")) << row.left << " " << row.right;
        EXPECT_EQ(row.value, attr("sum-peak"));
        CObject::destroyTree(base);
    }
}

TEST_F(LevelMeterBaseTest, OutputTextsPerChannel)
{
    // The list is made before the view that refers to it as "^texts".
    auto* list = make<CValueList>(editor->ui, "ui:value-list-manual", "texts", {});
    ASSERT_EQ("", makeBase({{"combo-mode", "sum"}, {"out-format", "%s"}, {"out-value-list", "^texts"}}, 1));
    record(0, {.channel = 1, .level = 0.5});
    // Channel 0 is not current: it shows the first current channel's text; an invalid format
    // prints with one decimal.
    ASSERT_EQ(2, list->values.count());
    EXPECT_EQ("-6.0", text8(list->values[0]));
    EXPECT_EQ("-6.0", text8(list->values[1]));
    // Channel 0 becomes current and now shows its own text: 1e-20 is -400 dB, below the default
    // floor of -300.
    record(0, {.channel = 0, .level = 1e-20});
    EXPECT_EQ("-inf", text8(list->values[0]));
    // With no current channel the list empties.
    base->listeners[0]->clearVizData();
    EXPECT_EQ(0, list->values.count());
    EXPECT_EQ("-inf", attr("sum-value"));
}

TEST_F(LevelMeterBaseTest, ThresholdsReadPlainDecimalsPerGroupedChannel)
{
    struct Row {
        const char* text;
        double threshold;
    };
    // A comma counts as the decimal separator. Trailing text spoils the whole number: "3dB" gives
    // 0, not 3.
    for (const Row& row : {Row{"1,5", 1.5}, Row{"-3", -3.0}, Row{"3dB", 0.0}, Row{"", 0.0}}) {
        ASSERT_EQ("", makeBase({{"combo-mode", "sum"}, {"threshold-bridge", "t"}}, 1, row.text));
        CLevelMeterListener* first = base->listeners[0];
        first->setChannelCount(3, 1);
        // Channel 1 has no group: the keys stay consecutive.
        first->groupPerChannel = {0, -1, 0};
        base->rebuildThresholds();
        // Channels 0 and 2 have a group and get keys 0 and 1, so a key is a position among the
        // grouped channels, not a channel number.
        ASSERT_EQ(2, base->thresholds.count()) << row.text;
        EXPECT_DOUBLE_EQ(row.threshold, base->thresholds.find(0)->value) << row.text;
        EXPECT_DOUBLE_EQ(row.threshold, base->thresholds.find(1)->value) << row.text;
        CObject::destroyTree(base);
    }
    // Without a threshold bridge there are no thresholds.
    ASSERT_EQ("", makeBase({{"combo-mode", "sum"}}, 1, "2"));
    // The threshold "2" and a grouped channel are both present here, so the missing bridge is the
    // only reason for the empty map.
    base->listeners[0]->setChannelCount(1, 1);
    base->listeners[0]->groupPerChannel = {0};
    base->rebuildThresholds();
    EXPECT_EQ(0, base->thresholds.count());
}

TEST_F(LevelMeterBaseTest, FreezeFreezesAndUnfreezingClears)
{
    ASSERT_EQ("", makeBase({{"combo-mode", "sum"}}, 2));
    CAttrMap freeze;
    // The state reads the other way round from the event's name: "false" freezes the listeners and
    // "true" releases them.
    freeze[CString("state")].setFromText("false");
    EXPECT_EQ(nullptr, base->runEvent(CString("freeze"), freeze));
    EXPECT_TRUE(base->listeners[0]->frozen);
    EXPECT_TRUE(base->listeners[1]->frozen);
    CAttrMap thaw;
    thaw[CString("state")].setFromText("true");
    EXPECT_EQ(nullptr, base->runEvent(CString("freeze"), thaw));
    EXPECT_FALSE(base->listeners[0]->frozen);
}

TEST_F(LevelMeterBaseTest, FormatsAcceptOneFloatingConversion)
{
    ASSERT_EQ("", makeBase({{"combo-mode", "sum"}}, 1));
    struct Row {
        const char* format;
        double value;
        const char* text;
    };
    // "%d", "%s", "%f%f" and "" are refused and fall back to one decimal, so 1.5 prints "1.5". The
    // "%99.1f" row expects no particular text and checks only the length limit below.
    for (const Row& row :
         {Row{"%0.1f", -6.02, "-6.0"}, Row{"%.2f dB", 1.5, "1.50 dB"}, Row{"%d", 1.5, "1.5"}, Row{"%s", 1.5, "1.5"},
          Row{"%f%f", 1.5, "1.5"}, Row{"", 1.5, "1.5"}, Row{"%99.1f", 1.5, nullptr}, Row{"%.1f", -301.0, "-inf"}}) {
        base->outFormat = CString(row.format);
        const std::string text = text8(base->formatValue(row.value));
        if (row.text != nullptr) {
            EXPECT_EQ(row.text, text) << row.format;
        }
        // Strictly less, which leaves room for a terminating zero within kTextBytes.
        EXPECT_LT(text.size(), static_cast<size_t>(CLevelMeterBase::kTextBytes)) << row.format;
    }
}

// The texts stop at the read-out's floor ("out-floor"; -300 when not given) and never read a
// negative zero: a value that rounds to zero from below reads as one from above.
TEST_F(LevelMeterBaseTest, TextsReadInfBelowTheFloorAndZeroWithoutASign)
{
    ASSERT_EQ("", makeBase({{"combo-mode", "sum"}}, 1));
    EXPECT_EQ(-300.0, base->outFloor) << "no floor given";
    struct Row {
        double floor;
        const char* format;
        double value;
        const char* text;
    };
    // The floor is compared with the value before rounding: at -120, -119.96 still prints as
    // "-120.0" while -120.01 reads "-inf". A floor of -500 does not reach below -300, so -301
    // stays "-inf". The sign goes only when the printed digits are all zero: -0.04 gives "0.0",
    // but -0.06 gives "-0.1" and -1e-9 in exponent form keeps its sign.
    const Row rows[] = {
        {-300.0, "%0.1f", -299.9, "-299.9"},    {-300.0, "%0.1f", -300.1, "-inf"}, {-120.0, "%0.1f", -119.96, "-120.0"},
        {-120.0, "%0.1f", -120.01, "-inf"},     {-120.0, "%0.1f", -400.0, "-inf"}, {-500.0, "%0.1f", -301.0, "-inf"},
        {-300.0, "%0.1f", -0.04, "0.0"},        {-300.0, "%0.1f", 0.04, "0.0"},    {-300.0, "%0.1f", -0.06, "-0.1"},
        {-300.0, "%.2f dB", -0.001, "0.00 dB"}, {-300.0, "%.0f", -0.4, "0"},       {-300.0, "%.1f", -10.04, "-10.0"},
        {-300.0, "%.1e", -1e-9, "-1.0e-09"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.floor) + ", " + row.format + ", " + std::to_string(row.value));
        // One view serves all rows, as formatValue reads the floor and the format anew at each
        // call.
        base->outFloor = row.floor;
        base->outFormat = CString(row.format);
        EXPECT_EQ(row.text, text8(base->formatValue(row.value)));
    }
}

} // namespace
} // namespace qor::test
