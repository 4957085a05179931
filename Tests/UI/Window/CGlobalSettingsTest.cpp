// The global UI preferences as ready values: the precision curves, the switches, and what a value
// that does not convert gives.
#include "UI/Window/CGlobalSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qor {
namespace {

// Each test writes preferences as attribute text and reads back the converted fields of one
// settings object. The object comes straight from its creator, without a tree or a creator
// registry, so the handlers have to be registered on the record first.
class GlobalSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobalSettings::registerHandlers(&settingsClass);
        settings.reset(static_cast<CGlobalSettings*>(CGlobalSettings::create(&settingsClass)));
    }
    void set(const char* name, const char* text)
    {
        // Text that does not convert must be accepted without an error as well; the tests see its
        // effect in the field.
        ASSERT_EQ(nullptr, settings->setAttributeText(CString(name), CString(text), true)) << name;
    }

    CObjectClass settingsClass;
    // Declared after the record, so the settings object is destroyed before the record it was
    // created with.
    std::unique_ptr<CGlobalSettings> settings;
};

TEST_F(GlobalSettingsTest, AFreshObjectShowsLabelsAndTheKeyboard)
{
    EXPECT_TRUE(settings->isShowKnobLabels);
    EXPECT_TRUE(settings->isShowVirtualKeyboard);
    EXPECT_FALSE(settings->isBuiltinRefresh);
    EXPECT_FALSE(settings->isRadialKnobMode);
    EXPECT_FALSE(settings->isTabletMode);
    // The factor is 0 only until the attribute is first set; setting "0" gives 0.05.
    EXPECT_EQ(0.0, settings->dragFactor);
}

TEST_F(GlobalSettingsTest, PrecisionCurves)
{
    struct Case {
        const char* value;
        double drag, wheel, shift;
    };
    // Each curve falls by a constant ratio between its values at 0 and 1. For the drag that is
    // 0.05 * (0.001 / 0.05)^p, so 0.5 gives the square root of 0.05 * 0.001, about 0.0070711.
    const Case cases[] = {
        {"0", 0.05, 0.2, 0.6666667}, {"0.5", 0.0070711, 0.0316228, 0.2581989}, {"0.8", 0.0021867, 0.0104564, 0.1461443},
        {"1", 0.001, 0.005, 0.1},    {"fine", 0.05, 0.2, 0.6666667}, // not a number: as 0
    };
    for (const Case& c : cases) {
        set("drag-precision", c.value);
        set("mouse-wheel-precision", c.value);
        set("shift-key-precision", c.value);
        EXPECT_NEAR(c.drag, settings->dragFactor, 5e-8) << c.value;
        EXPECT_NEAR(c.wheel, settings->wheelStep, 5e-8) << c.value;
        EXPECT_NEAR(c.shift, settings->shiftFactor, 5e-8) << c.value;
    }
    set("drag-precision", "0.8");
    // The table allows for its rounded numbers; these checks hold the results to nearly full
    // double precision.
    EXPECT_DOUBLE_EQ(0.002186724147886556, settings->dragFactor);
    set("shift-key-precision", "0.5");
    EXPECT_DOUBLE_EQ(0.2581988897471611, settings->shiftFactor);
    set("mouse-wheel-precision", "0.5");
    EXPECT_DOUBLE_EQ(0.0316227766016838, settings->wheelStep);
}

TEST_F(GlobalSettingsTest, SwitchesAndTheirUnconvertibleValues)
{
    for (const char* name :
         {"builtin-refresh", "radial-knob-mode", "tablet-mode", "show-knob-labels", "show-virtual-keyboard"}) {
        set(name, "true");
        set("oversampling-level", "3");
    }
    EXPECT_TRUE(settings->isBuiltinRefresh && settings->isRadialKnobMode && settings->isTabletMode);
    EXPECT_EQ(3, settings->oversamplingLevel);
    set("show-knob-labels", "yes");
    set("oversampling-level", "lots");
    // The switch was on, both by default and from the loop, so "yes" turns it off and does not
    // leave it unchanged.
    EXPECT_FALSE(settings->isShowKnobLabels);
    // Likewise the earlier level of 3 is not kept: text that is no number gives 0.
    EXPECT_EQ(0, settings->oversamplingLevel);
}

} // namespace
} // namespace qor
