// The main window's correlation read-out and the correlation meter window as "UserInterface.xml"
// describes them: recorded replies of the correlation meter reach both meters through the
// editor's visualisation exchange and light each band's column from the centre (correlation 0) up
// or down to the band's value; both band rulers take their labels from the band frequencies' list.
// The tree has no instance (the audio side's stand-in), so the tests give the listeners the band
// count and the frequency list the texts that the audio side's band frequencies would, and the
// meters' range the ends that the correlation scale's "Full" preset would. The replies carry the
// records under the name the audio side posts them under (its correlation meter's band process),
// not under the name the description asks for: the two must agree for the meters to light, and
// Tests/Plugin/ProductMetersTest.cpp checks the same with a running instance.
#include "EditorTreeFixture.h"

#include "UI/Meters/MetersTestSupport.h"

#include "UI/Meters/CLevelMeter.h"
#include "UI/Meters/CRuler.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CWindowRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr const char* kReadOut = "ui.main-window.c.meters.correlation-meter";
// Where the meter with its rulers stands: the single object of a control array in each window.
constexpr const char* kReadOutBox = ".c.meters.correlation-meter.meter-box.object0";
constexpr const char* kWindowBox = ".c.meter-box.object0";
// The entry of the audio side's correlation meter: each band's meter process "mod" of "modCorr".
constexpr const char* kCorrelationEntry = "plugin.modMain.modLYR305.modCorr.mod";

class CorrelationReadOutTest : public EditorTreeTest {
protected:
    CorrelationReadOutTest() : EditorTreeTest("correlation-read-out") {}

    template <class T>
    T* at(CObject* from, const char* path) const
    {
        return dynamic_cast<T*>(from->findObjectByPath(CString(path)));
    }
    std::string feed(const Bytes& reply) const
    {
        auto* exchange = at<CVizExchange>(root, "ui.viz-exchange");
        if (exchange == nullptr)
            return "no exchange";
        CMemoryReader in(reply.data(), static_cast<int32_t>(reply.size()));
        return firstLine(exchange->onVizData(in));
    }
    // The full range of correlation, as the scale's ends give it with an audio side.
    void fullRange()
    {
        CObject* range = root->findObjectByPath(CString("ui.meter-min-max-corr"));
        ASSERT_NE(nullptr, range);
        ASSERT_EQ("", firstLine(range->setAttrDouble(CString("min"), -1.0, true)));
        ASSERT_EQ("", firstLine(range->setAttrDouble(CString("max"), 1.0, true)));
    }
    // The correlation meter window, opened as the read-out opens it; its root view.
    CView* openWindow()
    {
        CView* readOut = view(kReadOut);
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-correlation-meter");
        EXPECT_EQ("", firstLine(readOut->runEvent(CString("popup-toggle"), args)));
        auto* renderer = at<CWindowRenderer>(root, text8(readOut->popupWindowName).c_str());
        if (renderer == nullptr)
            return nullptr;
        EXPECT_EQ("", firstLine(renderer->rootView->updateLayout()));
        return renderer->rootView;
    }
};

// Per column, the rows lit at full strength as fractions of the meter's height: (first, last + 1).
std::map<int32_t, std::pair<double, double>> litSpans(const CLevelMeter& meter)
{
    std::map<int32_t, std::pair<double, double>> spans;
    const double height = meter.totalRect.height;
    for (const auto& record : meter.drawList) {
        if (record.layer == nullptr || record.opacity < 1.0)
            continue;
        const double top = record.rect.y / height, bottom = (record.rect.y + record.rect.height) / height;
        auto [it, fresh] = spans.try_emplace(record.x, top, bottom);
        if (!fresh)
            it->second = {std::min(it->second.first, top), std::max(it->second.second, bottom)};
    }
    return spans;
}

TEST_F(CorrelationReadOutTest, RepliesLightEachBandFromTheCentreToItsCorrelation)
{
    CLogCapture log;
    fullRange();
    ASSERT_EQ("", firstLine(window->updateLayout()));
    CView* meterWindow = openWindow();
    ASSERT_NE(nullptr, meterWindow);
    std::vector<CLevelMeter*> meters = {
        at<CLevelMeter>(window, (std::string(kReadOutBox) + ".level-meter").c_str()),
        at<CLevelMeter>(meterWindow, (std::string(kWindowBox) + ".level-meter").c_str())};
    for (CLevelMeter* meter : meters) {
        ASSERT_NE(nullptr, meter);
        ASSERT_EQ(1u, meter->listeners.size());
        meter->listeners[0]->setBandCount(2, true);
    }
    const struct {
        double time;
        double bands[2];
    } replies[] = {{1.0, {0.75, -0.5}}, {1.1, {-1.0, 0.25}}, {1.2, {0.5, 1.0}}};
    for (const auto& reply : replies) {
        SCOPED_TRACE("reply at " + std::to_string(reply.time));
        std::vector<MeterRecord> records;
        for (int32_t band = 0; band < 2; ++band)
            records.push_back(MeterRecord{.band = band, .time = reply.time, .level = reply.bands[band], .peak = 1.0});
        ASSERT_EQ("", feed(vizReply(reply.time, {{kCorrelationEntry, records}})));
        for (CLevelMeter* meter : meters) {
            SCOPED_TRACE(text8(meter->fullName));
            ASSERT_TRUE(meter->prepareToPaint());
            const auto spans = litSpans(*meter);
            ASSERT_EQ(2u, spans.size());
            // Correlation 1 at the top, 0 half-way, -1 at the bottom; within one lamp.
            const double lamp = meter->lampHeight / meter->totalRect.height;
            int32_t band = 0;
            for (const auto& [x, span] : spans) {
                const double level = (1.0 - reply.bands[band]) / 2.0;
                EXPECT_NEAR(std::min(level, 0.5), span.first, lamp) << "band " << band;
                EXPECT_NEAR(std::max(level, 0.5), span.second, lamp) << "band " << band;
                ++band;
            }
        }
    }
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

TEST_F(CorrelationReadOutTest, TheBandRulersAreLabelledWithTheBandFrequencies)
{
    CLogCapture log;
    fullRange();
    ASSERT_EQ("", firstLine(window->updateLayout()));
    CView* meterWindow = openWindow();
    ASSERT_NE(nullptr, meterWindow);
    const struct {
        CView* top;
        const char* box;
    } rulers[] = {{window, kReadOutBox}, {meterWindow, kWindowBox}};
    for (const auto& where : rulers) {
        SCOPED_TRACE(where.box);
        auto* ruler = at<CRuler>(where.top, (std::string(where.box) + ".ruler-corr-freqs").c_str());
        ASSERT_NE(nullptr, ruler);
        auto* list = at<CValueList>(ruler, ".corr-freqs-list");
        ASSERT_NE(nullptr, list);
        auto* meter = at<CLevelMeter>(where.top, (std::string(where.box) + ".level-meter").c_str());
        ASSERT_NE(nullptr, meter);
        for (const std::vector<const char*>& texts :
             {std::vector<const char*>{"120", "1.20k", "6.00k"}, std::vector<const char*>{"250", "4.00k"}}) {
            CStringArray values;
            for (const char* text : texts)
                values.add(CString(text));
            // One column per band frequency, as the band frequencies' parameter gives the meter.
            meter->listeners[0]->setBandCount(values.count(), true);
            meter->prepareToPaint();
            ASSERT_EQ("", firstLine(list->setValues(values)));
            ASSERT_EQ("", firstLine(where.top->updateLayout()));
            std::vector<std::string> shown;
            for (size_t i = 0; i < ruler->labelViews.size(); ++i)
                if (ruler->labelViews[i] != nullptr && ruler->labelViews[i]->getAttrDouble(CString("opacity")) > 0.5)
                    shown.push_back(text8(ruler->labelTitles[static_cast<int>(i)]));
            EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), shown);
        }
    }
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

// Both meters are made from the one template, each by its own array, and take what differs from
// it: the meter and rulers let presses through in both (to the read-out, which opens the window,
// and to the window's drag area); the window's band labels are in the small font, the read-out's
// in the base font.
TEST_F(CorrelationReadOutTest, BothMetersComeFromOneTemplateWithTheirOwnPressesAndLabelFont)
{
    CLogCapture log;
    ASSERT_EQ("", firstLine(window->updateLayout()));
    CView* meterWindow = openWindow();
    ASSERT_NE(nullptr, meterWindow);
    const struct {
        CView* top;
        const char* box;
        bool clickThrough;
        const char* bandFont;
    } boxes[] = {{window, kReadOutBox, true, "shared::font.base"},
                 {meterWindow, kWindowBox, true, "shared::font.small"}};
    const CObject* made = nullptr;
    for (const auto& where : boxes) {
        SCOPED_TRACE(where.box);
        auto* box = at<CView>(where.top, where.box);
        ASSERT_NE(nullptr, box);
        ASSERT_NE(nullptr, box->templateObject);
        if (made != nullptr) {
            EXPECT_EQ(made, box->templateObject);
        }
        made = box->templateObject;
        for (const char* part : {"", ".level-meter", ".ruler-scale", ".ruler-corr-freqs"}) {
            auto* view = at<CView>(box, part[0] == 0 ? "." : part);
            ASSERT_NE(nullptr, view) << part;
            EXPECT_EQ(where.clickThrough, view->isClickThrough) << part;
        }
        auto* bands = at<CRuler>(box, ".ruler-corr-freqs");
        ASSERT_NE(nullptr, bands);
        int labelled = 0;
        for (CView* label : bands->labelViews) {
            if (label == nullptr)
                continue;
            EXPECT_EQ(where.bandFont, text8(label->getAttr(CString("font-name"))));
            ++labelled;
        }
        EXPECT_GT(labelled, 0);
    }
    EXPECT_EQ(std::vector<std::string>{}, log.lines);
}

} // namespace
} // namespace qor::test
