/*
 * Checks the common part of parameter filters: resolving name lists to parameters, attaching to
 * the sources, and deriving the destinations again when a source changes. A small summing filter
 * stands in for a real computation, with a and b as sources and sum and kept as destinations.
 * Later tests look at how a filter definition splits its name lists. Tests hold their filter in a
 * local variable, so it is deleted, and leaves its sources, before the fixture is torn down.
 */
#include "Audio/CAudioParamFilter.h"

#include "ParamDefinitionTestSupport.h"

#include "Audio/CAudioParamFilterMBDef.h"
#include "Audio/CAudioParamUndoData.h"

#include "Core/CStringArray.h"

#include <memory>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Element by element: destination 1 takes the sum of the sources, destination 2 is never computed
// (keeps its values).
class CSumFilter : public CAudioParamFilter {
public:
    // Called for one element of one group at a time. A source that yields no value counts as 0.
    // Only out[0] is filled and 1 is returned, even when a second destination is present.
    int computeElement(const CAudioParamFilterSlot* srcSlots, int32_t group, int32_t element, double* out) override
    {
        double sum = 0.0;
        for (int i = 0; i < srcParams.count(); ++i) {
            const double* value = srcSlots[i].storage->readElement(group, element);
            sum += value != nullptr ? value[0] : 0.0;
        }
        out[0] = sum;
        return 1;
    }
};

CStringArray names(const std::vector<std::string>& list)
{
    CStringArray out;
    for (const std::string& name : list)
        out.add(CString(name.c_str()));
    return out;
}

class CAudioParamFilterTest : public ParamDefinitionTest {
protected:
    void SetUp() override
    {
        ParamDefinitionTest::SetUp();
        makeConverters();
        a = define("a", "0");
        b = define("b", "10");
        sum = define("sum", "0");
        kept = define("kept", "-1");
    }

    // Makes a definition with a single default and a live parameter under the same name prefixed
    // with "plugin.".
    CAudioParam* define(const char* name, const char* value)
    {
        CAudioParamDef* definition = makeDef(name, {{"element-size", "1"},
                                                    {"converter", "cvt-real"},
                                                    {"min-values", "-1000"},
                                                    {"max-values", "1000"},
                                                    {"def-values", value}});
        return defineFrom((std::string("plugin.") + name).c_str(), definition);
    }

    // The caller has to keep the returned filter: once it is deleted, the sources no longer drive
    // the sum.
    std::unique_ptr<CSumFilter> attachSum()
    {
        auto filter = std::make_unique<CSumFilter>();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns one.
        EXPECT_EQ(nullptr, filter->init(nullptr, collector, names({"plugin.a", "plugin.b"}),
                                        names({"plugin.sum", "plugin.kept"})));
        filter->attach(0.0);
        return filter;
    }

    // Writes values from element first onwards. With replaceRest the row ends after them; without
    // it the other elements keep their values.
    static void set(CAudioParam* param, int32_t group, int32_t first, const std::vector<double>& values,
                    bool replaceRest, CAudioParamUndoData* undo = nullptr)
    {
        CAudioParamChangeContext context;
        context.undo = undo;
        param->setValues(makeChange(group, first, values, param->values.format(), replaceRest), nullptr, context);
    }

    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
    CAudioParam* sum = nullptr;
    CAudioParam* kept = nullptr;
};

TEST_F(CAudioParamFilterTest, SourceAndDestinationCounts)
{
    // Nine names are the most that either list may hold, as the last row shows; ten are refused.
    // None of these names has to be defined as a parameter beforehand.
    const std::vector<std::string> ten{"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    const struct {
        std::vector<std::string> src;
        std::vector<std::string> dst;
        const char* message;
    } cases[] = {
        {{}, {"d"}, "Not enough source parameters 0 defined in the param filter (required 1)."},
        {ten, {"d"}, "Too many source parameters 10 defined in the param filter."},
        {{"s"}, {}, "Not enough destination parameters 0 defined in the param filter (required 1)."},
        {{"s"}, ten, "Too many destination parameters 10 defined in the param filter."},
        {std::vector<std::string>(ten.begin(), ten.begin() + 9), std::vector<std::string>(ten.begin(), ten.begin() + 9),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CSumFilter filter;
        EXPECT_EQ(c.message, takeMessage(filter.init(nullptr, collector, names(c.src), names(c.dst))));
    }
}

// Names follow the collector's remappings, and names without a parameter make one.
TEST_F(CAudioParamFilterTest, NamesResolveThroughRemappings)
{
    // The remapping has to be in place before init, which resolves the names to parameters.
    collector->addRemap(CString("plugin.alias"), CString("plugin.a"));
    CSumFilter filter;
    ASSERT_EQ(nullptr, filter.init(nullptr, collector, names({"plugin.alias"}), names({"plugin.fresh"})));
    EXPECT_EQ(a, filter.srcParams.get(0));
    EXPECT_EQ(collector->getParam(CString("plugin.fresh")), filter.dstParams.get(0));
    // init only prepares the filter; attach is a separate step.
    EXPECT_FALSE(filter.isAttached);
}

TEST_F(CAudioParamFilterTest, ElementByElementUpToTheLongestSource)
{
    auto filter = attachSum();
    EXPECT_EQ((std::vector<double>{10.0}), rowOf(sum->values, 0)) << "attach derives at once";

    set(b, 0, 0, {10.0, 20.0, 30.0}, true);
    set(a, 0, 0, {1.0}, true);
    // The change of a covers one element; replace-rest widens it to b's three (a reads its shared
    // row, 0, beyond its one element).
    EXPECT_EQ((std::vector<double>{11.0, 20.0, 30.0}), rowOf(sum->values, 0));
    // The row of kept grows to three elements along with sum, filled with its old value -1.
    EXPECT_EQ((std::vector<double>{-1.0, -1.0, -1.0}), rowOf(kept->values, 0)) << "kept values are rewritten";

    // Without replace-rest only the changed range is derived.
    set(a, 0, 1, {5.0}, false);
    // Only element 1 is computed again: 5 + 20 = 25. The neighbours keep 11 and 30.
    EXPECT_EQ((std::vector<double>{11.0, 25.0, 30.0}), rowOf(sum->values, 0));
}

TEST_F(CAudioParamFilterTest, DerivationsAreNotUndoStepsAndReleaseEveryLock)
{
    auto filter = attachSum();
    CAudioParamUndoData undo;
    set(a, 0, 0, {4.0}, true, &undo);
    // 4 from a plus the default 10 of b.
    EXPECT_EQ(14.0, sum->currentValue(0, 0));
    EXPECT_EQ(1, undo.params.count());
    // A run involves the sources as well as the destinations, so all four locks are tested,
    // including that of kept, which is not computed.
    for (CAudioParam* param : {a, b, sum, kept})
        EXPECT_TRUE(lockIsFree(param->lock));
}

TEST_F(CAudioParamFilterTest, UndefinedParameterStopsTheRun)
{
    // "plugin.later" has no definition yet. init accepts the name, but a run needs every parameter
    // defined, so the change of a to 7 leaves the sum at its default 0.
    auto filter = std::make_unique<CSumFilter>();
    ASSERT_EQ(nullptr, filter->init(nullptr, collector, names({"plugin.a", "plugin.later"}), names({"plugin.sum"})));
    filter->attach(0.0);
    set(a, 0, 0, {7.0}, true);
    EXPECT_EQ(0.0, sum->currentValue(0, 0));
    // Defining it later fills the same parameter object that init resolved, so the filter needs no
    // new init; the next change of a derives 8 + 1 = 9.
    CAudioParam* later = define("later", "1");
    EXPECT_EQ(collector->getParam(CString("plugin.later")), later);
    set(a, 0, 0, {8.0}, true);
    EXPECT_EQ(9.0, sum->currentValue(0, 0));
}

TEST_F(CAudioParamFilterTest, DeletedFilterLeavesItsSources)
{
    auto filter = attachSum();
    ASSERT_EQ(1, a->filters.count());
    filter.reset();
    EXPECT_EQ(0, a->filters.count());
    EXPECT_EQ(0, b->filters.count());
    set(a, 0, 0, {100.0}, true);
    // A filter still attached would have made this 110.
    EXPECT_EQ(10.0, sum->currentValue(0, 0));
}

TEST_F(CAudioParamFilterTest, DefinitionNameLists)
{
    // Names are split at commas and empty ones are dropped, but blanks are kept: ",,a,, b," yields
    // "a" and " b" with its leading blank. A list of commas alone counts as empty.
    const struct {
        const char* src;
        const char* dst;
        std::vector<std::string> srcNames;
        const char* message;
    } cases[] = {
        {"a,b", "c", {"a", "b"}, ""},
        {",,a,, b,", "c", {"a", " b"}, ""},
        {",,,", "c", {}, "No source parameters defined."},
        {"", "c", {}, "No source parameters defined."},
        {"a", ",", {}, "No destination parameters defined."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        const std::string name = "filter" + std::to_string(n++);
        std::string failure;
        // The definition only stores the names; nothing called "a" or "c" has to exist here.
        auto* def = make<CAudioParamFilterMBDef>(shared, "audio:param-filter-mb", name.c_str(),
                                                 {{"src", c.src}, {"dst", c.dst}}, &failure);
        EXPECT_EQ(c.message, failure);
        if (def == nullptr)
            continue;
        std::vector<std::string> read;
        for (int i = 0; i < def->srcNames.count(); ++i)
            read.push_back(text8(def->srcNames[i]));
        EXPECT_EQ(c.srcNames, read);
        // Without an "is-iso" attribute the flag is false.
        EXPECT_FALSE(def->isIso);
    }
}

TEST_F(CAudioParamFilterTest, TenSourcesPassTheDefinitionButNotTheFilter)
{
    // The definition checks only that its lists are not empty. The upper limit is enforced by
    // init, so a list that is too long shows up only when a filter is set up from the definition.
    auto* def = make<CAudioParamFilterMBDef>(shared, "audio:param-filter-mb", "wide",
                                             {{"src", "a,b,c,d,e,f,g,h,i,j"}, {"dst", "x"}, {"is-iso", "true"}});
    ASSERT_NE(nullptr, def);
    EXPECT_TRUE(def->isIso);
    std::unique_ptr<CAudioParamFilter> filter(def->createFilter());
    EXPECT_EQ("Too many source parameters 10 defined in the param filter.",
              takeMessage(filter->init(def, collector, def->srcNames, def->dstNames)));
}

} // namespace
} // namespace qor::test
