/*
 * Parses textual audio parameter definitions and checks what comes out. Each test hands makeDef a
 * list of attribute texts and then inspects either the info of the returned definition or, where
 * null comes back, the failure message. The tests cover format and flags, converters, ranges, and
 * the grammar of default values. The last test follows a definition one step further, through
 * defineFrom into a live parameter. Converters have to exist before the first makeDef, so the
 * fixture makes them in SetUp.
 */
#include "Audio/CAudioParamDef.h"

#include "ParamDefinitionTestSupport.h"

#include "Audio/CAudioParamData.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

class CAudioParamDefTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        // The definitions refer to converters by name, and a name that is not found makes the
        // definition fail, so this has to run before a test calls makeDef.
        makeConverters();
    }

    // Copies the default rows into nested vectors so that a test can compare them with one
    // EXPECT_EQ. The values of a row stay flat: with two values per element, a row of two entries
    // yields four numbers.
    static std::vector<std::vector<double>> rows(const CAudioParamInfo& info)
    {
        std::vector<std::vector<double>> out;
        for (int r = 0; r < info.defaultRows.count(); ++r) {
            const CAudioParamValueRow& row = *info.defaultRows.at(r);
            out.emplace_back(row.begin(), row.end());
        }
        return out;
    }
};

TEST_F(CAudioParamDefTest, FloatDefinitionFillsTheInfo)
{
    // The comma in "12,5" is a decimal separator, because range lists are split at blanks. In
    // "def-values" the comma separates entries instead, so the same text there would mean two
    // values.
    CAudioParamDef* def = makeDef("gain", {{"element-size", "1"},
                                           {"converter", "cvt-real"},
                                           {"min-values", "-24"},
                                           {"max-values", "12,5"},
                                           {"def-values", "0;1.5"},
                                           {"visual-name", "Gain"},
                                           {"param-registry", "plugin.registry"},
                                           {"is-discrete", "true"},
                                           {"is-undo-disabled", "1"},
                                           {"is-single-group", "true"}});
    ASSERT_NE(nullptr, def);
    const CAudioParamInfo& info = def->info;
    // A definition is only a template: it stays undefined at version 0 until a live parameter is
    // defined from it.
    EXPECT_FALSE(info.isDefined);
    EXPECT_EQ(0, info.format.version);
    EXPECT_EQ(1, info.format.elementSize);
    EXPECT_EQ(CAudioParamFormat::kFloat, info.format.dataType);
    EXPECT_TRUE(info.format.isSingleGroup);
    EXPECT_FALSE(info.format.isSingleElement);
    EXPECT_TRUE(info.isDiscrete);
    EXPECT_TRUE(info.isUndoDisabled);
    EXPECT_EQ("gain", text8(info.name));
    EXPECT_EQ("Gain", text8(info.visualName));
    EXPECT_EQ("plugin.registry", text8(info.registryName));
    ASSERT_EQ(1, info.converters.count());
    EXPECT_EQ(-24.0, info.minValues.get(0));
    EXPECT_EQ(12.5, info.maxValues.get(0));
    // The semicolon in "0;1.5" starts a second row, so this gives two rows of one value, not one
    // row of two.
    EXPECT_EQ((std::vector<std::vector<double>>{{0.0}, {1.5}}), rows(info));
}

// Which data type each "data-type" text selects: exact, case-sensitive names.
TEST_F(CAudioParamDefTest, DataTypeNames)
{
    // A text that matches none of the known names is not an error: "String", "RAW" and the empty
    // text all fall back to float.
    const struct {
        const char* text;
        int32_t dataType;
    } cases[] = {
        {"string", CAudioParamFormat::kString}, {"str", CAudioParamFormat::kString},
        {"1", CAudioParamFormat::kString},      {"raw", CAudioParamFormat::kRaw},
        {"String", CAudioParamFormat::kFloat},  {"RAW", CAudioParamFormat::kFloat},
        {"", CAudioParamFormat::kFloat},        {"float", CAudioParamFormat::kFloat},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The counter gives every case its own object name: def0, def1 and so on.
        const std::string name = "def" + std::to_string(n++);
        // Float definitions need a range; string and raw ones ignore it.
        CAudioParamDef* def = makeDef(name.c_str(), {{"element-size", "1"},
                                                     {"data-type", c.text},
                                                     {"converter", "cvt-real"},
                                                     {"min-values", "0"},
                                                     {"max-values", "1"},
                                                     {"def-values", "1"}});
        ASSERT_NE(nullptr, def);
        EXPECT_EQ(c.dataType, def->info.format.dataType);
    }
}

TEST_F(CAudioParamDefTest, StringAndRawDefaultsMakeItemsAndFixedRanges)
{
    // No range is given here, which a float definition would not survive. The blank inside the
    // default text does not split it either: the whole text becomes one item in one row.
    CAudioParamDef* text = makeDef(
        "name",
        {{"element-size", "1"}, {"data-type", "str"}, {"converter", "cvt-real"}, {"def-values", "Unnamed instance"}});
    ASSERT_NE(nullptr, text);
    ASSERT_EQ(1, text->info.defaultRows.count());
    ASSERT_EQ(1, text->info.defaultRows.at(0)->count());
    // For string data the row holds a double that carries an item id, not the text. The id has to
    // be taken out with idFromValue and then looked up in the items.
    const int32_t id = CAudioParamData::idFromValue((*text->info.defaultRows.at(0))[0]);
    EXPECT_EQ("Unnamed instance", text8(text->info.items.getString(id)));

    // Whatever the range texts say, string and raw data span the item ids.
    CAudioParamDef* raw = makeDef("blob", {{"element-size", "1"},
                                           {"data-type", "raw"},
                                           {"converter", "cvt-real"},
                                           {"min-values", "5"},
                                           {"max-values", "5"},
                                           {"def-values", "anything"}});
    // For float data the equal limits 5 and 5 would be refused as a zero difference; for raw data
    // the definition succeeds because the texts are not used.
    ASSERT_NE(nullptr, raw);
    EXPECT_EQ(0.0, raw->info.minValues.get(0));
    EXPECT_EQ(8388608.0, raw->info.maxValues.get(0));
    ASSERT_EQ(1, raw->info.items.count());
    const int32_t rawId = CAudioParamData::idFromValue((*raw->info.defaultRows.at(0))[0]);
    // Finding the item first tells an empty item from a missing one. The default text "anything"
    // does not become the raw content: the item exists with size 0.
    ASSERT_NE(nullptr, raw->info.items.find(rawId));
    EXPECT_EQ(0, raw->info.items.getRaw(rawId).size());
}

TEST_F(CAudioParamDefTest, PersistentAndStorableDefinitionsAreGlobal)
{
    // The flags are read as a chain in which the first true one decides. In the first row
    // "is-storable" is "true" and yet isStorable stays false, because "is-persistent" was met
    // before it. Global is false only when all three are false.
    const struct {
        const char* persistent;
        const char* storable;
        const char* global;
        bool isStorable;
        bool isGlobal;
    } cases[] = {
        {"true", "true", "false", false, true}, // persistent: storable is not read
        {"false", "true", "false", true, true}, // storable: global is not read
        {"false", "false", "true", false, true},
        {"false", "false", "false", false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "flags" + std::to_string(n++);
        SCOPED_TRACE(name);
        CAudioParamDef* def = makeDef(name.c_str(), {{"element-size", "1"},
                                                     {"is-persistent", c.persistent},
                                                     {"is-storable", c.storable},
                                                     {"is-global", c.global},
                                                     {"converter", "cvt-real"},
                                                     {"min-values", "0"},
                                                     {"max-values", "1"},
                                                     {"def-values", "0"}});
        ASSERT_NE(nullptr, def);
        EXPECT_EQ(c.isStorable, def->info.isStorable);
        EXPECT_EQ(c.isGlobal, def->info.isGlobal);
    }
}

TEST_F(CAudioParamDefTest, ConvertersPerElement)
{
    // The first element uses "converter", the following ones "converter2" and "converter3".
    // "converter4" names nothing that exists, yet the definition succeeds, since only as many
    // converters are read as there are elements. The double blank in "min-values" is accepted too,
    // unlike one in "def-values".
    CAudioParamDef* def = makeDef("pair", {{"element-size", "3"},
                                           {"converter", "cvt-real"},
                                           {"converter2", "cvt-enum"},
                                           {"converter3", "cvt-real"},
                                           {"converter4", "missing"},
                                           {"min-values", "0  0 -1"},
                                           {"max-values", "10 1 1"},
                                           {"def-values", "1 1 0"}});
    ASSERT_NE(nullptr, def);
    ASSERT_EQ(3, def->info.converters.count());
    // The list counts from 0, so index 1 holds what "converter2" named.
    EXPECT_EQ(shared->findObjectByPath("cvt-enum"), def->info.converters.get(1));
    EXPECT_EQ(-1.0, def->info.minValues.get(2));

    std::string failure;
    // Two elements but only one converter: the absent "converter2" reads as an empty name, which
    // is why the message quotes nothing.
    EXPECT_EQ(nullptr, makeDef("short",
                               {{"element-size", "2"},
                                {"converter", "cvt-real"},
                                {"min-values", "0 0"},
                                {"max-values", "1 1"},
                                {"def-values", "0 0"}},
                               &failure));
    EXPECT_EQ("Audio parameter converter '' not found.", failure);
}

// Failures of the attributes, in the order init meets them.
TEST_F(CAudioParamDefTest, AttributeFailures)
{
    // Each case gives just enough valid attributes to get past the earlier checks, so adding or
    // moving a check in init can change which message a case meets. A missing element size shows
    // up as the gap between two blanks in the first message. The string case names no converter
    // and still fails on its size, so that check comes before the converter lookup. In "0 3"
    // against "1 3" element 0 spans 0 to 1, and element 1, counted from 0, spans nothing.
    const struct {
        Attrs attrs;
        const char* message;
    } cases[] = {
        {{{"converter", "cvt-real"}, {"def-values", "0"}}, "Invalid element size  specified."},
        {{{"element-size", "0"}, {"converter", "cvt-real"}}, "Invalid element size 0 specified."},
        {{{"element-size", "-3"}}, "Invalid element size -3 specified."},
        {{{"element-size", "2"}, {"data-type", "string"}}, "Invalid element size 2 for non-float data specified."},
        {{{"element-size", "1"}, {"converter", "nowhere"}}, "Audio parameter converter 'nowhere' not found."},
        {{{"element-size", "2"}, {"converter", "cvt-real"}, {"converter2", "cvt-real"}, {"min-values", "1"}},
         "Not enough minimum values defined 1 (should be 2)."},
        {{{"element-size", "2"},
          {"converter", "cvt-real"},
          {"converter2", "cvt-real"},
          {"min-values", "0 0"},
          {"max-values", "1"}},
         "Not enough maximum values defined 1 (should be 2)."},
        {{{"element-size", "2"},
          {"converter", "cvt-real"},
          {"converter2", "cvt-real"},
          {"min-values", "0 3"},
          {"max-values", "1 3"}},
         "Zero default min-max values difference detected in element 1."},
        {{{"element-size", "1"}, {"converter", "cvt-real"}, {"min-values", "0"}, {"max-values", "1"}},
         "Default values parsing error."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string name = "bad" + std::to_string(n++);
        std::string failure;
        EXPECT_EQ(nullptr, makeDef(name.c_str(), c.attrs, &failure));
        EXPECT_EQ(c.message, failure);
    }
}

TEST_F(CAudioParamDefTest, ReversedRangeIsAccepted)
{
    // Only equal limits are refused. A minimum above the maximum has a nonzero difference and is
    // stored as given, without swapping, so code that uses the range cannot assume that the
    // minimum is the smaller one.
    CAudioParamDef* def = makeDef("reversed", {{"element-size", "1"},
                                               {"converter", "cvt-real"},
                                               {"min-values", "10"},
                                               {"max-values", "-10"},
                                               {"def-values", "0"}});
    ASSERT_NE(nullptr, def);
    EXPECT_EQ(10.0, def->info.minValues.get(0));
    EXPECT_EQ(-10.0, def->info.maxValues.get(0));
}

// The grammar of "def-values": rows by ';', entries by ',', the values of an entry by single blanks.
TEST_F(CAudioParamDefTest, DefaultValueGrammar)
{
    // The position in a message is an offset from 0 to where the short entry ends. In "1,2" with
    // size 2 the first entry has one value and ends at the comma, offset 1. In "1 2,3" the second
    // entry ends with the text, offset 5. Too few values are reported this way, while a surplus
    // value as in "1 2 3" is a plain parsing error.
    const struct {
        const char* text;
        const char* elementSize;
        std::vector<std::vector<double>> rows;
        const char* message;
    } cases[] = {
        {"50", "1", {{50}}, ""},
        {"0,1,2,3,4,5,6,7", "1", {{0, 1, 2, 3, 4, 5, 6, 7}}, ""},
        {"0;1", "1", {{0}, {1}}, ""},
        {"-1,5", "1", {{-1, 5}}, ""},
        {"0, 1", "1", {}, "Default values parsing error."}, // " 1" goes to the converter, which refuses it
        {"1;", "1", {}, "Default values parsing error."},
        {"1,,2", "1", {}, "Default values parsing error."},
        {";1", "1", {}, "Default values parsing error."},
        {"", "1", {}, "Default values parsing error."},
        {"x", "1", {}, "Default values parsing error."},
        {"1 2,3 4;5 6", "2", {{1, 2, 3, 4}, {5, 6}}, ""},
        {"1,2", "2", {}, "Not enough default elements at pos 1."},
        {"1 2,3", "2", {}, "Not enough default elements at pos 5."},
        {"1 2;3", "2", {}, "Not enough default elements at pos 5."},
        {"1 2 3", "2", {}, "Default values parsing error."},
        {"1  2", "2", {}, "Default values parsing error."},
        {"1 2 ", "2", {}, "Default values parsing error."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" size " + c.elementSize);
        const std::string name = "rows" + std::to_string(n++);
        // The range lists need one number per element, so they grow with the size. "converter2"
        // can stay in for size 1, where it is not read.
        const bool pair = c.elementSize[0] == '2';
        Attrs attrs{{"element-size", c.elementSize},
                    {"converter", "cvt-real"},
                    {"converter2", "cvt-real"},
                    {"min-values", pair ? "-100 -100" : "-100"},
                    {"max-values", pair ? "100 100" : "100"},
                    {"def-values", c.text}};
        std::string failure;
        CAudioParamDef* def = makeDef(name.c_str(), attrs, &failure);
        // A definition that succeeds leaves the failure text empty, so this one comparison serves
        // both kinds of case.
        EXPECT_EQ(c.message, failure);
        if (def != nullptr) {
            EXPECT_EQ(c.rows, rows(def->info));
        }
    }
}

// A definition becomes a live parameter through define: its defaults become the values.
TEST_F(CAudioParamDefTest, DefinitionDefinesALiveParameter)
{
    CAudioParamDef* def = makeDef("mix", {{"element-size", "1"},
                                          {"converter", "cvt-real"},
                                          {"min-values", "0"},
                                          {"max-values", "100"},
                                          {"def-values", "50;25"}});
    ASSERT_NE(nullptr, def);
    // The parameter gets its own name, "plugin.mix", independent of the definition's name "mix".
    CAudioParam* param = defineFrom("plugin.mix", def);
    EXPECT_TRUE(param->info.isDefined);
    EXPECT_EQ(1, param->info.format.version);
    EXPECT_EQ(50.0, param->currentValue(0, 0));
    EXPECT_EQ(25.0, param->currentValue(1, 0));
    // Rows become groups: row 0 gives 50 to group 0 and row 1 gives 25 to group 1. Group 7 has no
    // row of its own and reads 50, the value of the first row.
    EXPECT_EQ(50.0, param->currentValue(7, 0));
    // Defining the parameter leaves the definition's own info untouched.
    EXPECT_FALSE(def->info.isDefined);
}

} // namespace
} // namespace qor::test
