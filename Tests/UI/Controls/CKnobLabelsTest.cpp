// Knob labels: the labels made from the scale list, their places on the arc at two UI scales, the
// rebuild on "values-changed" (old labels released through the event bridge), and a view without
// a scale list.
#include "UI/View/ViewDrawTestSupport.h"

#include "LogCapture.h"
#include "MessagePump.h"

#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/UiScale.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qor {
// The array is defined outside this file. SetUp registers it, and loadFromResource then finds
// Controls.xml in it, the source of the "test:knob-labels-..." tags that the tests create.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

// Narrows the string one character at a time, so it is exact only for characters that fit a char.
// The titles compared here are plain digits, signs and letters.
std::string textOf(const CString& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char>(s.charAt(i)));
    return out;
}

// Builds knob labels from the test resource below an event bridge, so that a test can replace the
// scale list and watch the old text views leave the children once the messages are pumped.
class KnobLabelsTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        CObject::registerHandlers(&bridgeClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        CKnobLabels::registerHandlers(&labelsClass);
        CTextView::registerHandlers(&textViewClass);
        CValueList::registerHandlers(&listClass);
        CObject::registerHandlers(&plainClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:knob-labels", CKnobLabels::create, &labelsClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:textview", CTextView::create, &textViewClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &listClass));
        // This tag makes a plain CObject, not a CTextView, so labelChildren, which goes by
        // dynamic_cast, would not count such an object as a label.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:textview-p", CObject::create, &plainClass));
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(std::vector<std::string>{}, chainText(shared->loadFromResource(CString("Controls.xml"), false)));
        // The release of old labels travels through an event bridge: the views stand below one.
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        // The base fixture's root is replaced here. The view helper is given this root later on,
        // so the labels end up below the bridge that delivers their release.
        root = view(bridge, "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}}, "ui:view");
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        clearResources();
        // The scale is shared by the whole process. The test that raises it to 2.0 would otherwise
        // leave the doubled sizes to whichever test runs next.
        uiScale = 1.0;
    }

    // Creates the view from a resource tag at 20 px from the left and 30 px from the top. The
    // offset keeps the view's own position from being zero, so a label placed without adding it
    // would be noticed.
    CKnobLabels* knobLabels(const char* tag = "test:knob-labels-7")
    {
        return view<CKnobLabels>(root, "knob-labels", {{"outer-border", "L20 T30"}}, tag);
    }
    // Reads the titles from the labels vector, in its order. That vector already holds the new set
    // while the released views are still children, so this and labelChildren can disagree until
    // the bridge has run. A null entry shows up as "(null)" instead of crashing the test.
    static std::vector<std::string> titles(const CKnobLabels* v)
    {
        std::vector<std::string> out;
        for (const CTextView* label : v->labels)
            out.push_back(label != nullptr ? textOf(label->getAttr(CString("title"))) : "(null)");
        return out;
    }
    // The text views among the view's children, released or not.
    static int labelChildren(const CKnobLabels* v)
    {
        int n = 0;
        for (int i = 0; i < v->children.count(); ++i)
            n += dynamic_cast<const CTextView*>(v->children.getAs<CObject>(i)) != nullptr ? 1 : 0;
        return n;
    }
    // Replaces the values of the list found under ".scale". The cast is unchecked, so the view
    // must own such a list; the view made from the unscaled tag does not and must not be passed
    // here.
    CErrorTrace* setScale(CKnobLabels* v, const std::vector<const char*>& values)
    {
        CStringArray list;
        for (const char* value : values)
            list.add(CString(value));
        return static_cast<CValueList*>(v->findObjectByPath(CString(".scale")))->setValues(list);
    }

    CObjectClass bridgeClass, labelsClass, textViewClass, listClass, plainClass;
};

TEST_F(KnobLabelsTest, SevenValuesStandOnTheArcAtEveryScale)
{
    for (double scale : {1.0, 2.0}) {
        // The scale has to be set before the view is made: the radius is compared right after
        // creation, before a layout has run, and must already be 38 or 76.
        uiScale = scale;
        CKnobLabels* v = knobLabels();
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(titles(v), (std::vector<std::string>{"-20", "-10", "-5", "0", "5", "10", "20"}));
        EXPECT_EQ(v->radius, 38.0 * scale);
        // The first pass places the view and, through its forced notification, the labels' offsets;
        // the second lays the labels out there.
        layout();
        layout();
        const CRealRect& own = v->area->totalRect;
        for (size_t i = 0; i < v->labels.size(); ++i) {
            const CRealRect& box = v->labels[i]->area->totalRect;
            EXPECT_NEAR(box.width, 16.0 * scale, 1e-9) << scale << " " << i;
            EXPECT_NEAR(box.height, 12.0 * scale, 1e-9) << scale << " " << i;
            // Clockwise from the lower left (-36 degrees) in steps of 42 degrees.
            const double angle = (-36.0 + 42.0 * static_cast<double>(i)) * std::numbers::pi / 180.0;
            // Both distances run from centre to centre, and y grows downwards. Label 0, at -36
            // degrees, lies about 30.7 px left and 22.3 px below at scale 1; label 3, at -36 + 3 *
            // 42 = 90 degrees, stands straight above; label 6, at 216 degrees, mirrors label 0 on
            // the right.
            const double dx = box.x + box.width * 0.5 - (own.x + own.width * 0.5);
            const double dy = box.y + box.height * 0.5 - (own.y + own.height * 0.5);
            EXPECT_NEAR(dx, -38.0 * scale * std::cos(angle), 1e-4) << scale << " " << i;
            EXPECT_NEAR(dy, -38.0 * scale * std::sin(angle), 1e-4) << scale << " " << i;
        }
        // The next pass creates a view of the same name under the same root, so this one has to go
        // first.
        CObject::destroyTree(v);
    }
}

TEST_F(KnobLabelsTest, ANewScaleReleasesEveryLabelAndMakesOnePerValue)
{
    CKnobLabels* v = knobLabels();
    ASSERT_NE(nullptr, v);
    layout();
    struct Case {
        std::vector<const char*> values;
        // Where the single label's centre lies, relative to the view's centre; unchecked otherwise.
        bool single;
    };
    // The order matters, as the same view is reused: seven labels shrink to three, to one and to
    // none, and then grow again from the empty state.
    const Case cases[] = {{{"a", "b", "c"}, false}, {{"only"}, true}, {{}, false}, {{"x", "y"}, false}};
    int before = labelChildren(v);
    for (const Case& c : cases) {
        ASSERT_EQ(nullptr, setScale(v, c.values));
        // The condition never holds, so this pumps until its limit runs out. The titles are then
        // compared after pending messages had their chance to disturb the new labels.
        pumpUntil([] { return false; }, 20);
        EXPECT_EQ(titles(v), std::vector<std::string>(c.values.begin(), c.values.end()));
        // The old labels go when the bridge delivers their release.
        ASSERT_TRUE(pumpUntil([&] { return labelChildren(v) == static_cast<int>(c.values.size()); }))
            << before << " -> " << c.values.size();
        before = labelChildren(v);
        layout();
        layout();
        if (!c.single)
            continue;
        const CRealRect& own = v->area->totalRect;
        const CRealRect& box = v->labels[0]->area->totalRect;
        // Seven values divide the arc of 252 degrees into six steps of 42. A single value leaves
        // no step to divide by, and its label is expected at the top: same x as the centre, 38 px
        // higher at scale 1.
        EXPECT_NEAR(box.x + box.width * 0.5, own.x + own.width * 0.5, 1e-4);
        EXPECT_NEAR(box.y + box.height * 0.5, own.y + own.height * 0.5 - 38.0, 1e-4);
    }
}

TEST_F(KnobLabelsTest, WithoutAScaleThereAreNoLabelsAndLayoutLeavesThemAlone)
{
    CLogCapture log;
    CKnobLabels* v = knobLabels("test:knob-labels-unscaled");
    ASSERT_NE(nullptr, v);
    // The missing list is reported in the log, yet creation still succeeds and yields a usable
    // view.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Target object not found: .scale"), log.lines.end());
    EXPECT_TRUE(v->labels.empty());
    EXPECT_EQ(labelChildren(v), 0);
    layout();
    // Runs the rebuild by hand, since without a list nothing would announce new values. It must
    // return no error and add no label.
    ASSERT_EQ(nullptr, v->runEvent(CString("scale-values-change")));
    EXPECT_TRUE(v->labels.empty());
    // A changed width makes the next layout place the view anew, which takes the placing of labels
    // through an empty vector.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "width", "90"));
    layout();
}

} // namespace
} // namespace qor::test
