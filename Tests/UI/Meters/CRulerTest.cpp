// The ruler view beside a plain ruled view: label size at a UI scale, the "ruler-stepping" grammar,
// hairline points and their images, label views made once and then hidden or shown again, and a
// drawn ruler.
#include "UI/View/ViewDrawTestSupport.h"

#include "CWindowSnapshot.h"
#include "Core/CAttrMap.h"
#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/StreamTestFolder.h"
#include "Core/UiScale.h"
#include "UI/Meters/CRuler.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CValueList.h"

#include <cstring>
#include <algorithm>
#include <set>
#include <string>

namespace qor {
// The table has no length of its own: it ends at an entry whose data is null, which is what the
// loop in SetUp stops on.
extern const EmbeddedResource qorUiTestResources[];
}

namespace qor::test {
namespace {

// Copies by length, not up to a terminator, so that a comparison covers the whole string and a
// failure prints readable text.
std::string textOf(const CString& s)
{
    return std::string(s.data8(), size_t(s.length()));
}

// Fixture with one window's view tree. SetUp registers the classes and builds a fresh root under
// an event bridge, makeRuler hangs a box with a range, a ruled view and a ruler below that root,
// and titles reads the resulting labels back as text.
class RulerTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        // Handlers go into each class object before a creator is registered with it, because the
        // creator gets the same object by address and builds views from it.
        CRuler::registerHandlers(&rulerClass);
        CMinMax::registerHandlers(&minMaxClass);
        CValueList::registerHandlers(&valueListClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &valueListClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ruler", CRuler::create, &rulerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:min-max", CMinMax::create, &minMaxClass));
        for (int i = 0; qorUiTestResources[i].data != nullptr; ++i) {
            if (std::strcmp(qorUiTestResources[i].name, "Meters.xml") != 0)
                continue;
            int32_t size = 0;
            // An embedded entry begins with a four-byte size, followed by the payload. memcpy
            // reads that size without asking the data to be aligned for an int32_t, and the
            // payload therefore starts at data + 4.
            std::memcpy(&size, qorUiTestResources[i].data, 4);
            registerResource(CString("Meters.xml"), qorUiTestResources[i].data + 4, size);
        }
        // An empty chain means success. Comparing the chain's text instead of a null pointer makes
        // a failed load print its messages.
        ASSERT_EQ(std::vector<std::string>{}, chainText(top->loadFromResource(CString("Meters.xml"), false)));
        // Notifications (the ruled view's area updates) reach listeners below an event bridge: the
        // views stand in a window of their own under one.
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CObject::registerHandlers(&bridgeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        // From here on root is this view below the bridge, so what makeRuler and the tests attach
        // to root can hear notifications.
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
        // Image k of the set is a 6 x 3 block of grey 60 + 8k, so a pixel tells which image drew it.
        for (int32_t k = 0; k < 24; ++k)
            imageSetObject->imageSet->setImage(k, blockImage(6, 3, uint8_t(60 + 8 * k), uint8_t(60 + 8 * k)));
    }
    void TearDown() override
    {
        // The scale is set outside the fixture's own fields and would carry over into the next
        // test, so it goes back to 1.0 whatever the test did.
        uiScale = 1.0;
        clearResources();
        ViewDrawTest::TearDown();
    }

    // A box of 200 x 100 at (50, 50) holding the ruled view (full) and a range of -1..1; the ruler
    // stands at `side` of the ruled view.
    CRuler* makeRuler(const char* side, AttrInits attrs, const char* min = "-1", const char* max = "1")
    {
        // The range and the ruled view are made before the ruler, whose "^ruled" and "^range"
        // attributes name them as children of the same box.
        box = view(root, "box", {{"placement", "overlay"}, {"width", "200"}, {"height", "100"}}, "ui:view");
        range = dynamic_cast<CMinMax*>(
            child(box, "ui:min-max", "range", {{"min", min}, {"max", max}, {"scale-power", "1"}}));
        // A width of 180 out of the box's 200 leaves 20 for a ruler at the left or right, which is
        // exactly the default ruler-size.
        ruled = view(box, "ruled", {{"placement", "left"}, {"width", "180"}, {"height", "full"}}, "ui:view");
        using Pair = std::pair<const char*, const char*>;
        // A ruler at the left or right runs down the ruled view and fills the height. For the
        // other placements, "overlay" included, the width is filled instead.
        const bool across = std::string(side) == "left" || std::string(side) == "right";
        std::vector<Pair> all = {{"placement", side},
                                 {across ? "height" : "width", "full"},
                                 {"ruled-view", "^ruled"},
                                 {"min-max", "^range"},
                                 {"image-set", "shared::is.tiles"},
                                 {"is-show-hairlines", "true"},
                                 {"is-show-labels", "true"},
                                 {"label-tag", "test:ruler-label"},
                                 {"label-format", "%.2f"},
                                 {"ruler-size", "20"},
                                 {"label-size", "12"},
                                 {"ruler-stepping", "0.25/0.5"}};
        // The caller's attributes come after the defaults, and the loop below writes both into one
        // map by key, so the later value wins: with {"label-size", "13"} the default 12 is stored
        // first and then overwritten by 13.
        for (const auto& attr : attrs)
            all.push_back(attr);
        CAttrMap args;
        for (const auto& [key, value] : all)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CObject* made = nullptr;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a pointer. After a failure the cast below gives null for a
        // null object.
        EXPECT_EQ(std::vector<std::string>{},
                  chainText(box->createChild(made, CString("ui:ruler"), CString("ruler"), false, nullptr, &args)));
        auto* ruler = dynamic_cast<CRuler*>(made);
        // Laying out here means that the returned ruler can be inspected at once; a test that
        // changes an attribute or the range calls layout again before it reads labels.
        layout();
        return ruler;
    }
    // Reads the titles in the order of labelViews, which is the order of labelling and not of
    // position. A hidden label stays in that list with opacity 0, so shownOnly decides by opacity;
    // without it, the titles left on hidden labels are returned too.
    static std::vector<std::string> titles(const CRuler* ruler, bool shownOnly)
    {
        std::vector<std::string> out;
        for (CView* label : ruler->labelViews)
            if (!shownOnly || label->getAttrDouble(CString("opacity")) > 0.5)
                out.push_back(textOf(label->getAttr(CString("title"))));
        return out;
    }

    // Creators are registered with the addresses of these objects, so they have to outlive the
    // views. As members they do: they are destroyed after TearDown has run.
    CObjectClass rulerClass, minMaxClass, bridgeClass, valueListClass;
    // These point into the view tree and do not own anything. Each makeRuler call sets them to the
    // newest box and its children.
    CView* box = nullptr;
    CView* ruled = nullptr;
    CMinMax* range = nullptr;
};

TEST_F(RulerTest, LabelSizeFollowsTheUiScaleAndALaterSizeKeepsTheStepSpacing)
{
    // Set before the ruler is made, so that the sizes in its attributes are read at this scale: 13
    // x 1.5 = 19.5, which becomes 20, and 1.2 x 20 gives the step spacing of 24.
    uiScale = 1.5;
    CRuler* ruler = makeRuler("left", {{"label-size", "13"}});
    EXPECT_EQ(20.0, ruler->scale.labelSize) << "19.5 rounds away from zero";
    EXPECT_EQ(24.0, ruler->scale.minStepSpacing);
    // 20 x 1.5 = 30. The spacing keeps its 24 from the creation; derived anew it would be 36.
    EXPECT_EQ(std::vector<std::string>{}, set(ruler, "label-size", "20"));
    EXPECT_EQ(30.0, ruler->scale.labelSize);
    EXPECT_EQ(24.0, ruler->scale.minStepSpacing);
    layout();
    // A layout must not apply the scale a second time, which would turn 30 into 45.
    EXPECT_EQ(30.0, ruler->scale.labelSize);
    EXPECT_EQ(30.0, ruler->labelViews.at(0)->totalRect.height) << "label height along the axis";
}

TEST_F(RulerTest, SteppingEntriesAreReadUntilABadToken)
{
    // For a failing text, entries holds what is left in the ruler afterwards: "1/3 4" keeps the
    // pair read before the bad token, while "1/3/6" and "1/" leave nothing.
    struct Case {
        const char* text;
        std::vector<std::pair<double, double>> entries;
        bool fails;
    };
    const Case cases[] = {
        {"1/3 3/6 6/12", {{1, 3}, {3, 6}, {6, 12}}, false},
        {"  1/3   3/6 ", {{1, 3}, {3, 6}}, false},
        {"1,5/3", {{1.5, 3}}, false},
        {"a/b", {{0, 0}}, false},
        {"1//3", {{1, 3}}, false},
        {".5/-", {{0.5, 0}}, false},
        {"1.2.3/2", {{0, 2}}, false},
        // Digits past the 18th no longer count (a 64-bit accumulator); the setter does not fail.
        {"1234567890123456789012/0.1234567890123456789", {{123456789012345678.0, 0.123456789012345678}}, false},
        {"1/3 4", {{1, 3}}, true},
        {"1/3/6", {}, true},
        {"1/", {}, true},
    };
    CRuler* ruler = makeRuler("left", {});
    for (const Case& c : cases) {
        // One ruler takes all the texts in turn, so the size check below also shows that a new
        // text replaces the old entries: three after the first case, two after the second, not
        // five.
        const std::vector<std::string> failure = set(ruler, "ruler-stepping", c.text);
        EXPECT_EQ(c.fails, !failure.empty()) << c.text;
        if (c.fails) {
            EXPECT_NE(std::string::npos, failure.front().find("Invalid ruler-stepping format.")) << c.text;
        }
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(c.entries.size(), ruler->scale.stepping.size()) << c.text;
        for (size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.entries[i].first, ruler->scale.stepping[i].minorStep) << c.text;
            EXPECT_DOUBLE_EQ(c.entries[i].second, ruler->scale.stepping[i].majorStep) << c.text;
        }
    }
}

TEST_F(RulerTest, HairlineImagesFollowLevelSideAndDirection)
{
    // The arguments are the level, the side as numbered by side() (2 is left, 3 is right) and
    // whether the hairline points inward.
    EXPECT_EQ(15, CRuler::hairlineImage(1, 3, false)) << "right, outward, level 1";
    EXPECT_EQ(4, CRuler::hairlineImage(0, 2, true)) << "left, inward, level 0";
    struct Case {
        const char* side;
        int32_t index;
    };
    // "overlay" names no edge and shares index 0 with "top".
    for (const Case& c : {Case{"top", 0}, Case{"bottom", 1}, Case{"left", 2}, Case{"right", 3}, Case{"overlay", 0}}) {
        CRuler* ruler = makeRuler(c.side, {});
        EXPECT_EQ(c.index, ruler->side()) << c.side;
        // Destroying the box takes its ruled view, range and ruler along, so the next round can
        // reuse the same names below root.
        CObject::destroyTree(box);
    }
}

TEST_F(RulerTest, ALeftRulerMarksTheRuledViewsEdgeAndLabelsBesideIt)
{
    CRuler* ruler = makeRuler("left", {});
    // The ruled view: x 0..180, y 0..100; the scale runs from y 0 (max) to 99.
    EXPECT_EQ(180.0, ruled->totalRect.width);
    EXPECT_EQ(20.0, ruler->totalRect.width);
    EXPECT_TRUE(ruler->isVertical);
    // The end is the last pixel inside the height of 100, not the height itself.
    EXPECT_EQ(99.0, ruler->scale.end);
    // The points are turned into text just to be printed when the label check below fails.
    std::vector<std::string> points;
    for (const auto& level : ruler->hairlinePoints)
        for (const CRulerPoint& p : level.value)
            points.push_back(std::to_string(level.key) + ":" + std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_FALSE(points.empty());
    for (const auto& level : ruler->hairlinePoints)
        for (const CRulerPoint& p : level.value) {
            // A vertical ruler's points share one x, the ruled view's left edge, and differ in y
            // alone.
            EXPECT_EQ(0, p.x);
            EXPECT_LE(0, p.y);
            EXPECT_GE(99, p.y);
        }
    // Edges and zero first, then the major and the minor steps.
    EXPECT_EQ((std::vector<std::string>{"1.00", "-1.00", "0.00", "0.50", "-0.50", "0.75", "0.25", "-0.25", "-0.75"}),
              titles(ruler, true))
        << testing::PrintToString(points);
    EXPECT_TRUE(ruler->prepareToPaint());
    ASSERT_EQ(nullptr, ruler->setAttributeText(CString("is-show-hairlines"), CString("false"), true));
    // The field is also written directly, so the next check rests on the flag itself and not on
    // how the attribute reaches it.
    ruler->isShowHairlines = false;
    EXPECT_FALSE(ruler->prepareToPaint()) << "points exist, hairlines are off";
}

TEST_F(RulerTest, FewerTicksHideTheSurplusLabelsKeepingTheirTitles)
{
    // The range of 2 covers 99 pixels, so half steps lie 24.75 apart and have room for labels of
    // 20, while quarter steps at about 12.4 do not. That leaves the two edges, zero and the two
    // halves: five labels.
    CRuler* ruler = makeRuler("left", {{"label-size", "20"}});
    ASSERT_EQ(5u, ruler->labelViews.size());
    const std::vector<std::string> five = titles(ruler, false);
    // Kept to compare the address at the end: an equal title alone would not tell a reused view
    // from a new one.
    CView* fourth = ruler->labelViews[3];
    ASSERT_EQ((std::vector<std::string>{"1.00", "-1.00", "0.00", "0.50", "-0.50"}), five);
    // A coarser stepping leaves the edges and zero.
    ASSERT_EQ(std::vector<std::string>{}, set(ruler, "ruler-stepping", "1/2"));
    layout();
    ASSERT_EQ(5u, ruler->labelViews.size()) << "labels are never destroyed";
    // Steps of 1 in a range of -1..1 fall on the edges and zero, so two of the five labels are
    // surplus.
    EXPECT_EQ(3u, titles(ruler, true).size());
    EXPECT_EQ(0.0, ruler->labelViews[3]->getAttrDouble(CString("opacity")));
    EXPECT_EQ(0.0, ruler->labelViews[4]->getAttrDouble(CString("opacity")));
    // Hiding changes the opacity and leaves the title, which is why titles is asked for the hidden
    // labels too.
    EXPECT_EQ(five[3], titles(ruler, false)[3]);
    EXPECT_EQ(five[4], titles(ruler, false)[4]);
    ASSERT_EQ(std::vector<std::string>{}, set(ruler, "ruler-stepping", "0.25/0.5"));
    layout();
    EXPECT_EQ(five, titles(ruler, true));
    EXPECT_EQ(fourth, ruler->labelViews[3]) << "the same view shown again";
}

// What a description may ask for without bounds (a label size of 0 with fine steps over a wide
// range, a scale power below 0) builds a ruler with one label per text, in bounded work.
TEST_F(RulerTest, UnboundedDescriptionsBuildRulersWithOneLabelPerText)
{
    // The field most bounds the number of labels by the whole numbers in the range, since "%.0f"
    // prints no others. From -1 to 848 there are 850 and the bound is 851; from -2047 to -1 there
    // are 2047 and the bound is 2049. In these rows min is greater than max, so the ranges run
    // downwards.
    struct Case {
        const char* name;
        const char* min;
        const char* max;
        const char* power;
        const char* stepping;
        size_t most;
    } cases[] = {
        {"label size 0, fine steps", "848", "-1", "1", "0.1875/0.25", 849 + 2},
        {"power -7", "-1", "-2047", "-7", "1/4", 2047 + 2},
        {"power 0", "-1", "-2047", "0", "1/4", 2047 + 2},
    };
    // With "%.0f" many fine steps share a text: 0.1875 and 0.375 both print as 0, and just one of
    // them may get the label.
    CRuler* ruler = makeRuler("left", {{"label-size", "0"}, {"label-format", "%.0f"}});
    ASSERT_NE(nullptr, ruler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Min and max are set one after the other, so the range passes through a mixed state. In
        // the second row min becomes -1 while max is still -1 from the first, and that empty range
        // has to be accepted without an error.
        ASSERT_EQ(std::vector<std::string>{}, set(range, "min", c.min));
        ASSERT_EQ(std::vector<std::string>{}, set(range, "max", c.max));
        ASSERT_EQ(std::vector<std::string>{}, set(range, "scale-power", c.power));
        ASSERT_EQ(std::vector<std::string>{}, set(ruler, "ruler-stepping", c.stepping));
        layout();
        const std::vector<std::string> shown = titles(ruler, true);
        EXPECT_GE(shown.size(), 100u) << "a label size of 0 labels every step";
        EXPECT_LE(shown.size(), c.most);
        // A set drops repeated texts, so equal sizes mean that no text is shown twice.
        EXPECT_EQ(shown.size(), std::set<std::string>(shown.begin(), shown.end()).size()) << "one label per text";
    }
}

TEST_F(RulerTest, WithoutARuledViewNothingChanges)
{
    CRuler* ruler = makeRuler("left", {});
    // Counts taken while the ruler still has its ruled view, to compare with after the updates
    // below.
    const size_t labels = ruler->labelViews.size();
    const int points = ruler->hairlinePoints.count();
    // The box has no child of that name, so the reference finds no view.
    ASSERT_EQ(std::vector<std::string>{}, set(ruler, "ruled-view", "^nothing"));
    ASSERT_EQ(std::vector<std::string>{}, set(range, "min", "0"));
    // Called directly as well as through layout, so that the update itself is seen to return
    // without an error and to leave the ruler as it was.
    ASSERT_EQ(nullptr, ruler->onUpdateRuler());
    layout();
    EXPECT_EQ(labels, ruler->labelViews.size());
    EXPECT_EQ(points, ruler->hairlinePoints.count());
    EXPECT_EQ(-1.0, ruler->scale.min) << "the range is read only with a ruled view";
}

TEST_F(RulerTest, TheHintNamesTheRoutedChannels)
{
    // The list hangs on root, two levels above the ruler, hence "^^routing" below, where a child
    // of the box would take a single "^".
    auto* routing = dynamic_cast<CValueList*>(child(root, "ui:value-list-manual", "routing", {}));
    CStringArray values;
    values.add(CString("L"));
    values.add(CString("R"));
    ASSERT_EQ(nullptr, routing->setValues(values));
    CRuler* ruler = makeRuler(
        "left",
        {{"is-export-channels-to-hint", "true"}, {"audio-routing-labels", "^^routing"}, {"hint", "In: %s / %s%"}});
    // Each %s takes the whole list joined with ", ", and the lone % at the end stays as it is.
    EXPECT_EQ("In: L, R / L, R%", textOf(ruler->getAttr(CString("hint"))));
    // The labels are set as they are: a brace is no reference here.
    values.clear();
    values.add(CString("{hint}"));
    // An empty label still counts as an entry: its separator remains, which gives "{hint}, " with
    // nothing after it.
    values.add(CString(""));
    ASSERT_EQ(nullptr, routing->setValues(values));
    EXPECT_EQ("In: {hint},  / {hint}, %", textOf(ruler->getAttr(CString("hint"))));
    values.clear();
    ASSERT_EQ(nullptr, routing->setValues(values));
    // A list without entries gives N/A in both places, unlike a list that holds an empty label.
    EXPECT_EQ("In: N/A / N/A%", textOf(ruler->getAttr(CString("hint"))));
}

TEST_F(RulerTest, ABottomRulerLabelsItsColumnsWithTheTitlesAndFollowsTheirChanges)
{
    auto* freqs = dynamic_cast<CValueList*>(child(root, "ui:value-list-manual", "freqs", {}));
    CStringArray values;
    for (const char* text : {"100", "1k", "10k"})
        values.add(CString(text));
    ASSERT_EQ(nullptr, freqs->setValues(values));
    // The texts now come from the list behind "titles", not from label-format and the range.
    CRuler* ruler = makeRuler("bottom", {{"titles", "^^freqs"}, {"is-labels-linear", "true"}, {"label-size", "40"}});
    EXPECT_FALSE(ruler->isVertical);
    EXPECT_EQ(20.0, ruler->totalRect.height) << "the ruler's thickness";
    EXPECT_EQ((std::vector<std::string>{"100", "1k", "10k"}), titles(ruler, true));
    values.clear();
    for (const char* text : {"50", "500"})
        values.add(CString(text));
    // Nothing is set on the ruler here: the change of the list alone must reach it by the next
    // layout. Going from three titles to two also checks that no stale third label stays visible.
    ASSERT_EQ(nullptr, freqs->setValues(values));
    layout();
    EXPECT_EQ((std::vector<std::string>{"50", "500"}), titles(ruler, true));
}

// Titles spread closer than a label's room are thinned: from the first on, a title gets a label
// only at the least step spacing (1.2 x label-size, 48) or more from the last one labelled; each
// label then takes the room up to the next (whole pixels), never less than the label size, and no
// two label boxes overlap. The ruled view is 180 wide: its titles stand 179 / (n - 1) apart.
TEST_F(RulerTest, TitlesCloserThanALabelsRoomAreLabelledOnlyWhereTheLabelsDoNotOverlap)
{
    auto* freqs = dynamic_cast<CValueList*>(child(root, "ui:value-list-manual", "freqs", {}));
    // Made while the list is still empty; each row below fills it afterwards.
    CRuler* ruler = makeRuler("bottom", {{"titles", "^^freqs"}, {"is-labels-linear", "true"}, {"label-size", "40"}});
    struct Row {
        int count;
        std::vector<std::string> shown;
        double width; // of each label
    };
    const Row rows[] = {{3, {"t0", "t1", "t2"}, 89.0},          // 89.5 apart: every title
                        {4, {"t0", "t1", "t2", "t3"}, 59.0},    // 59.7 apart: every title
                        {5, {"t0", "t2", "t4"}, 89.0},          // 44.75 apart: every second
                        {10, {"t0", "t3", "t6", "t9"}, 59.0},   // 19.9 apart: two make 39.8, every third
                        {30, {"t0", "t8", "t16", "t24"}, 49.0}, // 6.17 apart: seven make 43.2, every eighth
                        {2, {"t0", "t1"}, 179.0}};
    // The rows share one ruler, so the number of labels rises and falls between them and surplus
    // labels of an earlier row must be hidden. With 30 titles the last label is t24, since the
    // next eighth one, t32, does not exist.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        CStringArray values;
        for (int i = 0; i < row.count; ++i)
            values.add(CString(("t" + std::to_string(i)).c_str()));
        ASSERT_EQ(nullptr, freqs->setValues(values));
        layout();
        EXPECT_EQ(row.shown, titles(ruler, true));
        std::vector<std::pair<double, double>> boxes;
        for (CView* label : ruler->labelViews)
            if (label->getAttrDouble(CString("opacity")) > 0.5) {
                EXPECT_EQ(row.width, label->totalRect.width) << textOf(label->getAttr(CString("title")));
                boxes.emplace_back(label->totalRect.x, label->totalRect.x + label->totalRect.width);
            }
        // The order of labelViews is not taken to run from left to right, so the boxes are sorted
        // by their left edge before neighbours are compared. Boxes that just touch pass.
        std::sort(boxes.begin(), boxes.end());
        for (size_t i = 1; i < boxes.size(); ++i)
            EXPECT_LE(boxes[i - 1].second, boxes[i].first) << "labels " << i - 1 << " and " << i << " overlap";
    }
}

TEST_F(RulerTest, WithoutLabelsNoLabelViewIsMade)
{
    CRuler* ruler = makeRuler("left", {{"is-show-labels", "false"}});
    EXPECT_TRUE(ruler->labelViews.empty());
    // Turning labels off empties the tick list but not the hairline points, so the two are filled
    // independently.
    EXPECT_TRUE(ruler->scale.ticks.empty());
    EXPECT_GT(ruler->hairlinePoints.count(), 0);
}

TEST_F(RulerTest, ARightRulerDrawsItsHairlineImagesAtTheRuledViewsEdge)
{
    CRuler* ruler = makeRuler("right", {});
    // The ruled view: x 0..180, y 0..100; the ruler from x 180, in sector 1 (window x 128..255).
    EXPECT_EQ(180.0, ruler->totalRect.x);
    render(ruler, 1);
    // Static, so the folder object lives until the program ends and not just for this test.
    static streamtest::TestFolder folder("ruler");
    EXPECT_EQ(std::vector<std::string>{}, chainText(CWindowSnapshot::writePng(tile, folder.path("right.png"))));
    int found = 0;
    for (const auto& level : ruler->hairlinePoints)
        for (const CRulerPoint& p : level.value) {
            ASSERT_EQ(180, p.x);
            // A block is three rows high, from p.y to p.y + 2, and is left out when its last row
            // falls below the 128 rows of the tile.
            if (p.y + 2 >= 128)
                continue;
            // The sample is the block's top left pixel, in tile column 180 - 128 = 52. A level 1
            // hairline is image 15, so its grey is 60 + 8 x 15 = 180. Column 51 has to stay 0,
            // which shows that the image starts at the point and is not centred on it.
            EXPECT_EQ(60 + 8 * CRuler::hairlineImage(level.key, 3, false), grey(p.x - 128, p.y)) << p.y;
            EXPECT_EQ(0, grey(p.x - 128 - 1, p.y)) << "nothing left of the point";
            ++found;
        }
    // Guards against an empty pass: without a point inside the tile, the checks in the loop would
    // never have run.
    EXPECT_GT(found, 0);
}

} // namespace
} // namespace qor::test
