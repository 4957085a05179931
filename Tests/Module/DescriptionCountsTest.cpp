// What the product's editor description states, counted over its compiled form: the text views
// and the views derived from them, the parameter bridges, the UI parameters by what they are bound
// to, the knobs of each window, the state switches, the scroller bars, the rulers, the control
// surfaces and the meters. A template counts once, where it stands, however often it is made.
#include "DescriptionNodes.h"
#include "EditorTreeFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::test {
namespace {

class DescriptionCountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ("", firstLine(AppInit()));
        ASSERT_TRUE(readEmbeddedDescription("UserInterface.xml", description));
    }
    void TearDown() override
    {
        finalizeApplication();
        CApplication::releaseProcessState();
    }

    // The nodes of a tag anywhere in the description.
    int tagged(const char* tag) const
    {
        return description.count([&](const DescriptionNode& node) { return node.tag == tag; });
    }
    // The nodes of a tag inside one window: the body of the template of that name, or the main
    // window's node.
    int taggedIn(const char* window, const char* tag) const
    {
        int n = -1;
        description.visit([&](const DescriptionNode& node) {
            if (node.name == window && n < 0)
                n = node.count([&](const DescriptionNode& inner) { return inner.tag == tag; });
        });
        return n;
    }
    // The UI parameters whose attribute key is not empty.
    int uiParamsWith(const char* key) const
    {
        return description.count(
            [&](const DescriptionNode& node) { return node.tag == "ui:ui-param" && !node.attr(key).empty(); });
    }

    SettingsTestRoots settings{"description-counts"};
    DescriptionNode description;
};

TEST_F(DescriptionCountsTest, TheDescriptionHoldsWhatTheProductStates)
{
    struct Row {
        const char* what;
        int expected;
        int counted;
    };
    const Row rows[] = {
        // Every caption, label, unit text, list and status text of the product's windows is a text
        // view: the sections' captions and labels, the keys of the two virtual keyboards, the
        // windows' titles (the delay-time calculator's among them), texts and lists, the hints of
        // the main, settings and correlation meter windows' status lines and the templates' texts
        // (176). Six show the output section's levels: the difference's value and the read-out of
        // the level array's template, with the captions "Level", "L", "R" and "R-L". Three label
        // the settings window's survey, global settings and what's-new buttons. Four more show the
        // hints in the status lines of the global settings, what's-new, calculator and preset
        // manager windows.
        {"text views (ui:textview)", 176 + 6 + 3 + 4, tagged("ui:textview")},
        // Read-outs stand under each knob (seven in the main window, three in the settings window,
        // one in the correlation meter window), in the edit box popup's template, as the delay-time
        // calculator's two fields and as the main window's instance name: 15. The preset
        // selector's current name is a sixteenth. The global settings window's values are text
        // views of the settings, not read-outs: no read-out is bound to a shared attribute.
        {"read-outs (ui:readout)", 16, tagged("ui:readout")},
        {"last-check-date views", 1, tagged("ui:last-check-date")},
        // The settings window's openers of the vendor's web site ("app-vendor-url") and of the
        // product's quality survey, and the last-check-date view's of the version check.
        {"URL openers", 3, tagged("ui:url-opener")},
        // One per parameter the editor shows, the two ends of the correlation scale among them.
        {"parameter bridges", 35, tagged("ui:param-bridge")},
        // 31 bridged (two of them the correlation meter's range "meter-min-max-corr" takes its
        // ends from) and 3 of shared attributes, and the body of the template "ui:ui-param" (the
        // UI parameter a state switch makes for itself), bound to nothing.
        {"UI parameters", 34 + 1, tagged("ui:ui-param")},
        {"UI parameters bridged", 31, uiParamsWith("bridge")},
        {"UI parameters of shared attributes", 3, uiParamsWith("shared-attribute")},
        {"knobs of the main window", 7, taggedIn("main-window", "ui:knob")},
        {"knobs of the settings window", 3, taggedIn("ui:win-settings", "ui:knob")},
        {"knobs of the correlation meter window", 1, taggedIn("ui:win-correlation-meter", "ui:knob")},
        {"state switches", 8, tagged("ui:state-switch")},
        // One in each scroller strip written out in a window (the error message's horizontal and
        // vertical strip, the preset manager's two lists, the popup list and the what's-new text),
        // and one in each of the two strip templates ("ui:scroller-h", "ui:scroller-v") that
        // views make their strips from at run time.
        {"scroller bars", 6 + 2, tagged("ui:scroller-bar")},
        // The two of the correlation meter's template, which the correlation meter window and the
        // main window's compact read-out both make, and the two hairline rulers of the control
        // surface's hairlines template, left and right of its centre view (made, sized and scaled
        // by the surface; without a "min-max" of the surface they draw no hairlines).
        {"rulers", 2 + 2, tagged("ui:ruler")},
        {"control surfaces", 3, tagged("ui:control-surface")},
        // The correlation meter, in its template: the correlation meter window and the main
        // window's compact read-out make it at run time.
        {"level meters (ui:level-meter)", 1, tagged("ui:level-meter")},
        {"text-only level meters (ui:level-meter-base)", 2, tagged("ui:level-meter-base")},
        // One for each meter above: the correlation meter's and the two text-only meters'.
        {"level meter listeners", 3, tagged("ui:level-meter-listener")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, row.counted) << row.what;
}

} // namespace
} // namespace qor::test
