// Generator arrays and serial chains as the description builds them: items entered by index,
// item errors, the "adjust" factors and how a serial chain scales the values by position.
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"

namespace qor::test {
namespace {

// Sets up a small tree of real generators and checks how arrays and serial chains refer to them.
// Each container is opened with begin, given its items while open, and closed with finish before
// its entries or its design are looked at. Array lookups are checked by pointer against the
// fixture's generators, while serial chains run a recording generator that keeps the values each
// item passes on. The parsing and parameter lookup tests call static functions and need no
// container.
class GenArrayTest : public FilterTreeTest {
protected:
    void SetUp() override
    {
        FilterTreeTest::SetUp();
        // Made first because it is the parent of the generators below, which item paths such as
        // "shared::flt.lp" then reach through it.
        flt = make<CObject>(shared, "core:object", "flt");
        lowPass = make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "lp", {{"type", "0"}});
        highPass = make<CAudioFilterRBJGen>(flt, CAudioFilterRBJGen::kTag, "hp", {{"type", "1"}});
        hilbert = make<CAudioFilterFIRHilbGen>(flt, CAudioFilterFIRHilbGen::kTag, "hilb");
    }

    // A null index leaves the attribute out altogether, which is a different case from passing
    // "0". With failure given, a failing item returns null and its error lines land there.
    CAudioFilterGenArrayItem* item(CObject* parent, const char* name, const char* generator, const char* index,
                                   std::vector<std::string>* failure = nullptr)
    {
        Attrs attrs = {{"fltgen", generator}};
        if (index != nullptr)
            attrs.emplace_back("index", index);
        return make<CAudioFilterGenArrayItem>(parent, CAudioFilterGenArrayItem::kTag, name, attrs, failure);
    }

    CObject* flt = nullptr;
    CAudioFilterRBJGen* lowPass = nullptr;
    CAudioFilterRBJGen* highPass = nullptr;
    CAudioFilterFIRHilbGen* hilbert = nullptr;
};

// Items 0 and 2 only, two items at index 2 (the later wins), one at a negative index (ignored),
// one without "index" (0, replacing the first), and a child of another class (ignored).
TEST_F(GenArrayTest, ItemsAreEnteredByIndexAndGapsAndOutsideIndexesGiveNull)
{
    auto* array = begin<CAudioFilterGenArray>(shared, CAudioFilterGenArray::kTag, "bandpass");
    item(array, "a", "shared::flt.lp", "0");
    item(array, "b", "shared::flt.lp", "2");
    // Shares index 2 with the item before it but names the other generator, so the lookup below
    // shows which of the two was kept.
    item(array, "c", "shared::flt.hp", "2");
    item(array, "d", "shared::flt.hp", "-1");
    make<CObject>(array, "core:object", "other");
    finish(array);

    // The count is the highest index plus one, here 2 + 1 = 3, so the gap at 1 is counted while
    // the item at -1 adds nothing.
    EXPECT_EQ(array->entryCount(), 3);
    const struct {
        int32_t index;
        CAudioFilterGen* expected;
    } cases[] = {{-1, nullptr}, {0, lowPass}, {1, nullptr}, {2, highPass}, {3, nullptr}, {1 << 30, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(array->getGenerator(c.index), c.expected) << c.index;

    auto* implicit = begin<CAudioFilterGenArray>(shared, CAudioFilterGenArray::kTag, "firhilb");
    // The two carets climb from the item past its array to the shared root, where flt is found.
    item(implicit, "a", "^^flt.hilb", nullptr);
    finish(implicit);
    EXPECT_EQ(implicit->getGenerator(0), hilbert);
}

// Each failing item init: its message, then its own location line naming the array's source.
TEST_F(GenArrayTest, ItemErrorsNameTheFieldAndTheItemIsDropped)
{
    auto* array = begin<CAudioFilterGenArray>(shared, CAudioFilterGenArray::kTag, "arr");
    const struct {
        const char* generator;
        const char* message;
    } cases[] = {
        {"", "Object name attribute 'fltgen' cannot be empty."},
        {"shared::flt.nothing", "Name attribute 'fltgen' refers to a non-existent object 'shared::flt.nothing' "
                                "('flt.nothing')"},
        {"shared::flt", "Name attribute 'fltgen' refers to object 'shared::flt' ('flt') of incompatible type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.generator);
        std::vector<std::string> lines;
        EXPECT_EQ(item(array, "bad", c.generator, "0", &lines), nullptr);
        // Only the first and last lines are compared, so the chain may hold any number of lines
        // between them.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], c.message);
        // rfind with position 0 is a prefix test, so whatever follows the bracket, such as a line
        // number, may change freely.
        EXPECT_EQ(lines.back().rfind("Sources/Audio/Filters/CAudioFilterGenArray.cpp( ", 0), 0u) << lines.back();
    }
    finish(array);
    EXPECT_EQ(array->entryCount(), 0);

    std::vector<std::string> lines;
    // The generator path is valid here, which leaves the parent's class as the only thing that can
    // fail.
    EXPECT_EQ(item(flt, "orphan", "shared::flt.lp", "0", &lines), nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "CAudioFilterGenArray class parent expected.");
}

// An empty piece is dropped and later factors move up, so "2,,0.5" applies 0.5 to the second
// value. A piece that is not a plain decimal number keeps its place as 1.0: the space in " 0.5"
// and the exponent in "1e3" are both enough for that.
TEST_F(GenArrayTest, AdjustTextGivesOneFactorPerNonEmptyPiece)
{
    const struct {
        const char* text;
        std::vector<double> factors;
    } cases[] = {
        {"", {}},
        {"1.0,1.0,0.924825", {1.0, 1.0, 0.924825}},
        {"2,,0.5", {2.0, 0.5}},
        {",2,0.5,", {2.0, 0.5}},
        {"2, 0.5", {2.0, 1.0}},
        {"5.", {5.0}},
        {".5", {0.5}},
        {"-1.25", {-1.25}},
        {"1e3,x,--1,1.2.3", {1.0, 1.0, 1.0, 1.0}},
        {"007.0500", {7.05}},
    };
    for (const auto& c : cases) {
        CAudioFilterSerialGenItem::CFactorList factors;
        CAudioFilterSerialGenItem::parseFactors(CString(c.text), factors);
        EXPECT_EQ(std::vector<double>(factors.begin(), factors.end()), c.factors) << "'" << c.text << "'";
    }
}

// A recording generator shows what each item's design receives.
class CRecordingGen : public CAudioFilterGen {
public:
    static CObject* create(CObjectClass* record)
    {
        // The command map points into the record, so the record must outlive the object.
        auto* object = new CRecordingGen();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    static void registerHandlers(CObjectClass* record) { CObject::registerHandlers(record); }
    void design(CAudioFilterDesc& desc, double sampleRate, const double* values, int32_t valueCount,
                const CAudioFilterParamNames& names, CQUELMContext* context, const double* points) const override
    {
        // Copies the values, because the array passed in need not outlive the call. It also comes
        // before the section is added, so the first call is numbered 1.
        calls.emplace_back(values, values + valueCount);
        // Kept only to compare addresses; the points are never read through it.
        seenPoints = points;
        desc.addSection()->numerator.append(double(calls.size()));
    }
    // Mutable because design is const and still has to record.
    mutable std::vector<std::vector<double>> calls;
    mutable const double* seenPoints = nullptr;
};

TEST_F(GenArrayTest, SerialChainScalesValuesByPositionAndAppendsEveryItemsSections)
{
    auto* recorder = make<CRecordingGen>(flt, "test:recording", "rec");
    auto* chain = begin<CAudioFilterSerialGen>(flt, CAudioFilterSerialGen::kTag, "chain");
    // Three factors against four values: 10, 20, 30, 40 becomes 20, 10, -30, 40, the last one
    // passing unscaled.
    make<CAudioFilterSerialGenItem>(chain, CAudioFilterSerialGenItem::kTag, "a",
                                    {{"fltgen", "^^rec"}, {"adjust", "2,0.5,-1"}});
    make<CAudioFilterSerialGenItem>(chain, CAudioFilterSerialGenItem::kTag, "b", {{"fltgen", "^^rec"}});
    // Only the sixth factor changes anything. Four values never reach it; with six, the last goes
    // from 6 to 18.
    make<CAudioFilterSerialGenItem>(chain, CAudioFilterSerialGenItem::kTag, "c",
                                    {{"fltgen", "^^rec"}, {"adjust", "1,1,1,1,1,3"}});
    finish(chain);
    ASSERT_EQ(chain->itemCount(), 3);

    // Four values (more than the first item's factors) and then six (more than fit inline).
    for (const std::vector<double>& values :
         {std::vector<double>{10, 20, 30, 40}, std::vector<double>{1, 2, 3, 4, 5, 6}}) {
        // Restarts the recorder's numbering, so the sections of each round are again 1, 2, 3.
        recorder->calls.clear();
        CAudioFilterDesc desc;
        const double points[2] = {7.0, 8.0};
        chain->design(desc, 44100.0, values.data(), int32_t(values.size()), CAudioFilterParamNames(), nullptr, points);
        ASSERT_EQ(recorder->calls.size(), 3u);
        std::vector<double> first = values;
        first[0] *= 2.0;
        first[1] *= 0.5;
        first[2] *= -1.0;
        EXPECT_EQ(recorder->calls[0], first);
        // The second item sees the original values although the first one scaled its own, so
        // factors do not build up along the chain.
        EXPECT_EQ(recorder->calls[1], values);
        std::vector<double> third = values;
        if (third.size() > 5)
            third[5] *= 3.0;
        EXPECT_EQ(recorder->calls[2], third);
        EXPECT_EQ(recorder->seenPoints, points);
        ASSERT_EQ(desc.sections.count(), 3);
        // The recorder stores its call number as the coefficient, so this proves the sections
        // stand in item order.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(desc.sections[i].numerator[0], double(i + 1));
    }

    auto* empty = make<CAudioFilterSerialGen>(flt, CAudioFilterSerialGen::kTag, "empty");
    CAudioFilterDesc desc;
    const double value = 1.0;
    // A chain without items is valid and adds no section.
    empty->design(desc, 44100.0, &value, 1, CAudioFilterParamNames(), nullptr, nullptr);
    EXPECT_EQ(desc.sections.count(), 0);
}

TEST_F(GenArrayTest, SerialItemNeedsAGenerator)
{
    auto* chain = begin<CAudioFilterSerialGen>(flt, CAudioFilterSerialGen::kTag, "chain");
    std::vector<std::string> lines;
    EXPECT_EQ(make<CAudioFilterSerialGenItem>(chain, CAudioFilterSerialGenItem::kTag, "a",
                                              {{"fltgen", "^^nothing"}, {"adjust", "2"}}, &lines),
              nullptr);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Name attribute 'fltgen' refers to a non-existent object '^^nothing'", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Sources/Audio/Filters/CAudioFilterSerialGen.cpp( ", 0), 0u) << lines[2];
    finish(chain);
    EXPECT_EQ(chain->itemCount(), 0);
}

// A parameter is present only with a name in the map and an index inside the values.
TEST(FilterGenParamAccess, NameMustMapInsideTheValues)
{
    // The map gives an index into the values. With two values, 2 is just past the end and -1 is
    // before the start; "length" is not entered at all.
    CAudioFilterParamNames names;
    names.findOrInsert(CString("freq"))->value = 0;
    names.findOrInsert(CString("gain"))->value = 2;
    names.findOrInsert(CString("bw"))->value = -1;
    const double values[2] = {1000.0, 2.0};
    double out = -7.0;
    EXPECT_TRUE(CAudioFilterGen::findValue(values, 2, names, CAudioFilterGen::kFreqName, out));
    EXPECT_EQ(out, 1000.0);
    // A marker unlike either value, to show that a failed lookup leaves the output untouched.
    out = -7.0;
    for (const CString* name :
         {&CAudioFilterGen::kGainName, &CAudioFilterGen::kBandwidthName, &CAudioFilterGen::kLengthName}) {
        EXPECT_FALSE(CAudioFilterGen::findValue(values, 2, names, *name, out));
        EXPECT_EQ(out, -7.0);
    }
}

} // namespace
} // namespace qor::test
