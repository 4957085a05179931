// The product's meters as a user meets them in a host: the effect made through its entry point, the
// editor opened by the host (the description and skin the module embeds), audio through the
// process call, and the meters' records fetched by the editor's own visualisation exchange on its
// timer. What is checked is what the windows draw and show: the correlation read-out's and the
// correlation meter window's pixels light above the centre for channels of one sign and below it
// for opposite channels, and the output section's read-outs give the levels of the audio.
//
// Beside them a check of every name through which the editor asks the audio side for something:
// each meter listener of the editor receives the records that the running instance posts under its
// name, and each parameter bridge finds its parameter defined on the instance.
#include "VstInstanceTestSupport.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Core/CTimer.h"
#include "Core/Platform/PlatformWindow.h"
#include "NoiseSignal.h"
#include "TestText.h"
#include "UI/Meters/CLevelMeter.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CRuler.h"
#include "UI/Meters/CVizExchange.h"
#include "UI/Parameters/CParamBridgeAudio.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qor::test {
namespace {

using testhost::TestHost;

constexpr int32_t kMeterTestBlock = 512;
constexpr double kMeterTestRate = 44100.0;
// The exchange asks about 30 times a second: every third host block.
constexpr int32_t kMeterTestBlocksPerTick = 3;

constexpr const char* kReadOutPath = "ui.main-window.c.meters.correlation-meter";
constexpr const char* kReadOutMeterPath = ".c.meters.correlation-meter.meter-box.object0.level-meter";
constexpr const char* kWindowMeterPath = ".c.meter-box.object0.level-meter";
constexpr const char* kLevelsPath = "ui.main-window.c.output.levels";

// How many pixels of the meter's upper and lower half differ from a picture taken before.
struct MeterLitHalves {
    int upper = 0;
    int lower = 0;
};

// The pixels of a window as its renderer last drew them into its tiles (what a paint copies into
// the system window), one 0xRRGGBB value per pixel, row by row.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

WindowPicture takeWindowPicture(const CWindowRenderer& renderer)
{
    WindowPicture out;
    const CSectorMap* map = renderer.sectorMap;
    if (map == nullptr || map->columns() == 0)
        return out;
    out.width = map->columns() * CSectorMap::kSectorSize;
    out.height = map->rows() * CSectorMap::kSectorSize;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const CSectorMap::CSector* sector =
                map->sector((x >> CSectorMap::kSectorShift) + (y >> CSectorMap::kSectorShift) * map->columns());
            const CLinearBitmap& tile = sector->tile;
            const int tx = x & (CSectorMap::kSectorSize - 1), ty = y & (CSectorMap::kSectorSize - 1);
            if (tx >= tile.width() || ty >= tile.height())
                continue;
            const uint8_t* p = tile.pixels() + static_cast<size_t>(ty) * tile.stride() + 4 * tx;
            out.pixels[static_cast<size_t>(y) * out.width + x] = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
    }
    return out;
}

bool pixelDiffers(uint32_t a, uint32_t b)
{
    int sum = 0;
    for (int shift : {0, 8, 16})
        sum += std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
    return sum > 24;
}

// The meter's rectangle without its frame's edge and the rows at the centre, split at the centre
// (correlation 0): the pixels of each half that changed against the picture before.
MeterLitHalves meterLitHalves(const CView& meter, const WindowPicture& before, const WindowPicture& now)
{
    MeterLitHalves lit;
    const CRealRect r = meter.totalRect;
    const int x0 = int(std::ceil(r.x)) + 3, x1 = int(std::floor(r.x + r.width)) - 3;
    const int y0 = int(std::ceil(r.y)) + 3, y1 = int(std::floor(r.y + r.height)) - 3;
    const int mid = int(std::lround(r.y + r.height / 2));
    for (int y = y0; y < y1; ++y) {
        if (std::abs(y - mid) <= 2)
            continue;
        for (int x = x0; x < x1; ++x)
            if (pixelDiffers(before.at(x, y), now.at(x, y)))
                ++(y < mid ? lit.upper : lit.lower);
    }
    return lit;
}

double readOutNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == 0 ? value : NAN;
}

class ProductMetersTest : public VstInstanceTest {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-meters"); }
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        root = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor())->editorRoot();
        ASSERT_NE(nullptr, root);
        exchange = dynamic_cast<CVizExchange*>(root->findObjectByPath(CString("ui.viz-exchange")));
        ASSERT_NE(nullptr, exchange);
        timer = dynamic_cast<CTimer*>(exchange->findChild(CString("timer")));
        ASSERT_NE(nullptr, timer);
        host.idleEditor();
    }
    void TearDown() override
    {
        host.closeEditor();
        host.close();
        EXPECT_TRUE(fatalWindows().empty());
    }
    CWindowRenderer* mainRenderer()
    {
        return dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor())->renderer();
    }

    // Runs seconds of audio through the effect: the left channel the noise times leftFactor, the
    // right one the noise times rightFactor; every third block the exchange's timer ticks (the
    // request, then the reply as the editor's thread delivers it), the UI clock follows the audio's
    // time and afterTick runs.
    void play(double seconds, double rightFactor, double leftFactor = 1.0,
              const std::function<void()>& afterTick = nullptr)
    {
        const int32_t blocks = static_cast<int32_t>(std::ceil(seconds * kMeterTestRate / kMeterTestBlock));
        std::vector<float> in[4], out[4];
        float* inputs[4];
        float* outputs[4];
        for (int c = 0; c < 4; ++c) {
            in[c].assign(kMeterTestBlock, 0.0f);
            out[c].assign(kMeterTestBlock, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < kMeterTestBlock; ++i) {
                const float x = static_cast<float>(kAmplitude * signal[(played + i) % signal.size()]);
                in[0][i] = static_cast<float>(leftFactor) * x;
                in[1][i] = static_cast<float>(rightFactor) * x;
            }
            host.process(inputs, outputs, kMeterTestBlock);
            played += kMeterTestBlock;
            if (b % kMeterTestBlocksPerTick != kMeterTestBlocksPerTick - 1)
                continue;
            clock.at(static_cast<uint64_t>(std::llround(1000.0 * played / kMeterTestRate)));
            ASSERT_EQ("", firstLine(timer->notify(CString("tick"), false)));
            for (int i = 0; i < 4; ++i)
                platform::pumpThreadMessages();
            host.idleEditor();
            if (afterTick)
                afterTick();
        }
    }
    // A render pass of the window, as its render timer or the host's idle call runs it.
    static WindowPicture draw(CWindowRenderer& renderer)
    {
        EXPECT_EQ("", firstLine(renderer.render()));
        return takeWindowPicture(renderer);
    }
    std::string shown(const char* path)
    {
        CObject* view = root->findObjectByPath(CString(path));
        return view != nullptr ? text8(view->getAttr(CString("title"))) : std::string("(no view)");
    }
    // The correlation meter window, opened by a click on the read-out as the window delivers it.
    CWindowRenderer* openMeterWindow()
    {
        CWindowRenderer* renderer = mainRenderer();
        auto* readOut = dynamic_cast<CView*>(root->findObjectByPath(CString(kReadOutPath)));
        if (renderer == nullptr || readOut == nullptr)
            return nullptr;
        const double x = readOut->totalRect.x + readOut->totalRect.width / 2;
        const double y = readOut->totalRect.y + readOut->totalRect.height / 2;
        EXPECT_EQ("", firstLine(sendPointerInput(*renderer, "mouse-move", x, y, {})));
        EXPECT_EQ(
            "", firstLine(sendPointerInput(*renderer, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}})));
        EXPECT_EQ(
            "", firstLine(sendPointerInput(*renderer, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}})));
        host.idleEditor();
        if (readOut->popupWindowName.isEmpty())
            return nullptr;
        return dynamic_cast<CWindowRenderer*>(readOut->findObjectByPath(readOut->popupWindowName));
    }

    static constexpr double kAmplitude = 0.5;

    TestUiClock clock;
    TestHost host;
    CObject* root = nullptr;
    CVizExchange* exchange = nullptr;
    CTimer* timer = nullptr;
    std::vector<double> signal = noise(static_cast<size_t>(kMeterTestRate), 7);
    int64_t played = 0;
};

// Channels of one sign light the columns of both correlation meters above the centre and leave the
// lower half as it was; opposite channels light the lower half instead. The pictures compare with
// the meters' own look before any audio.
TEST_F(ProductMetersTest, BothCorrelationMetersLightTheSideOfTheChannelsCorrelation)
{
    CWindowRenderer* main = mainRenderer();
    ASSERT_NE(nullptr, main);
    CWindowRenderer* meterWindow = openMeterWindow();
    ASSERT_NE(nullptr, meterWindow) << "a click on the read-out opens the correlation meter window";
    struct Shown {
        const char* name;
        CWindowRenderer* renderer;
        CView* meter;
        WindowPicture dark;
    };
    std::vector<Shown> meters = {
        {"read-out", main, dynamic_cast<CView*>(main->rootView->findObjectByPath(CString(kReadOutMeterPath))), {}},
        {"window",
         meterWindow,
         dynamic_cast<CView*>(meterWindow->rootView->findObjectByPath(CString(kWindowMeterPath))),
         {}}};
    for (Shown& m : meters) {
        ASSERT_NE(nullptr, m.meter) << m.name;
        m.dark = draw(*m.renderer);
        ASSERT_GT(m.dark.width, 0) << m.name;
    }
    const struct {
        const char* name;
        double rightFactor;
        bool upper;
    } cases[] = {{"L = R", 1.0, true}, {"L = -R", -1.0, false}, {"L = R again", 1.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(2.5, c.rightFactor);
        for (Shown& m : meters) {
            SCOPED_TRACE(m.name);
            const MeterLitHalves lit = meterLitHalves(*m.meter, m.dark, draw(*m.renderer));
            const int half = int(m.meter->totalRect.width * m.meter->totalRect.height / 2);
            EXPECT_GT(c.upper ? lit.upper : lit.lower, half / 3);
            EXPECT_LT(c.upper ? lit.lower : lit.upper, half / 50);
        }
    }
}

// The render pass leaves out what the opaque panels of a window hide. With the meters moving (passes
// of the dynamic views over the backgrounds kept for them) and after whole passes, both windows
// show exactly what a pass that draws every view whole shows.
TEST_F(ProductMetersTest, LeavingOutWhatPanelsHideChangesNoPixel)
{
    CWindowRenderer* main = mainRenderer();
    ASSERT_NE(nullptr, main);
    CWindowRenderer* meterWindow = openMeterWindow();
    ASSERT_NE(nullptr, meterWindow);
    const auto drawWhole = [](CWindowRenderer& renderer, bool hiding) {
        renderer.hidesCoveredViews = hiding;
        renderer.rootView->invalidate();
        const WindowPicture picture = draw(renderer);
        renderer.hidesCoveredViews = true;
        return picture;
    };
    for (double rightFactor : {0.0, 1.0, -1.0, 0.5}) {
        SCOPED_TRACE(rightFactor);
        play(0.5, rightFactor);
        for (CWindowRenderer* renderer : {main, meterWindow}) {
            SCOPED_TRACE(text8(renderer->fullName));
            const WindowPicture moved = draw(*renderer);
            const WindowPicture everyView = drawWhole(*renderer, false);
            ASSERT_GT(everyView.width, 0);
            EXPECT_TRUE(moved.pixels == everyView.pixels);
            EXPECT_TRUE(drawWhole(*renderer, true).pixels == everyView.pixels);
        }
    }
    EXPECT_GT(main->coveredViewCount, 0) << "the main window's panels hide the views beneath them";
    EXPECT_GT(meterWindow->coveredViewCount, 0);
}

// The output section's read-outs: one level per channel and the right channel's level relative to
// the left, in dB with one decimal, as the audio gives them; with the right channel at half the
// left's amplitude they read about 6 dB apart, and the difference reads about -6.
TEST_F(ProductMetersTest, TheOutputLevelReadOutsShowTheLevelsOfTheAudio)
{
    const std::string left = std::string(kLevelsPath) + ".output-level.control-array.object0.text";
    const std::string right = std::string(kLevelsPath) + ".output-level.control-array.object1.text";
    const std::string difference = std::string(kLevelsPath) + ".difference.value";
    EXPECT_EQ("-inf", shown(difference.c_str())) << "no reading yet";
    double sum = 0.0;
    for (double x : signal)
        sum += x * x;
    const double level = 20.0 * std::log10(kAmplitude * std::sqrt(sum / signal.size()));
    const struct {
        double rightFactor;
        double leftDb;
        double rightDb;
        double differenceDb;
    } cases[] = {{0.5, level, level - 6.02, -6.02}, {1.0, level, level, 0.0}, {-0.25, level, level - 12.04, -12.04}};
    for (const auto& c : cases) {
        SCOPED_TRACE("right channel times " + std::to_string(c.rightFactor));
        // The meters integrate over seconds (the difference settles last, after about five).
        play(6.0, c.rightFactor);
        EXPECT_NEAR(c.leftDb, readOutNumber(shown(left.c_str())), 0.2) << shown(left.c_str());
        EXPECT_NEAR(c.rightDb, readOutNumber(shown(right.c_str())), 0.2) << shown(right.c_str());
        EXPECT_NEAR(c.differenceDb, readOutNumber(shown(difference.c_str())), 0.2) << shown(difference.c_str());
    }
    // The texts are drawn in the output section: its pixels change with them.
    CWindowRenderer* main = mainRenderer();
    ASSERT_NE(nullptr, main);
    auto* levels = dynamic_cast<CView*>(root->findObjectByPath(CString(kLevelsPath)));
    ASSERT_NE(nullptr, levels);
    const WindowPicture before = draw(*main);
    play(2.0, 0.1);
    const WindowPicture after = draw(*main);
    int changed = 0;
    const CRealRect r = levels->totalRect;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
        for (int x = int(r.x); x < int(r.x + r.width); ++x)
            changed += pixelDiffers(before.at(x, y), after.at(x, y)) ? 1 : 0;
    EXPECT_GT(changed, 20);
}

// After the audio stops, the output levels fall with the meters' release and stop at the read-outs'
// floor of -120 dB: every text read along the way, at every tick, is a level of -120 or more or
// "-inf", and once the levels have fallen through it the channels read "-inf" rather than counting
// down through -172.9 and lower for ever. The difference of two falling channels keeps its reading.
TEST_F(ProductMetersTest, AfterTheAudioStopsTheLevelsFallToTheFloorAndStopThere)
{
    const std::string left = std::string(kLevelsPath) + ".output-level.control-array.object0.text";
    const std::string right = std::string(kLevelsPath) + ".output-level.control-array.object1.text";
    const std::string difference = std::string(kLevelsPath) + ".difference.value";
    play(6.0, 0.5);
    ASSERT_FALSE(std::isnan(readOutNumber(shown(left.c_str())))) << shown(left.c_str());
    std::set<std::string> outside;
    double lowest = 0.0;
    play(30.0, 0.0, 0.0, [&] {
        for (const std::string& path : {left, right, difference}) {
            const std::string text = shown(path.c_str());
            if (text == "-inf")
                continue;
            const double level = readOutNumber(text);
            if (std::isnan(level) || level < -120.0)
                outside.insert(text);
            else
                lowest = std::min(lowest, level);
        }
    });
    std::string texts;
    for (const std::string& text : outside)
        texts += " \"" + text + "\"";
    EXPECT_TRUE(outside.empty()) << "read below the floor:" << texts;
    EXPECT_LT(lowest, -110.0) << "the levels fall through the read-outs' range to the floor";
    EXPECT_EQ("-inf", shown(left.c_str()));
    EXPECT_EQ("-inf", shown(right.c_str()));
    EXPECT_NEAR(-6.02, readOutNumber(shown(difference.c_str())), 0.2) << shown(difference.c_str());
}

// The right channel's level relative to the left reads "0.0" at every tick while the channels
// are equal or a hair apart either way: never "-0.0", whichever side of zero the ratio lies.
TEST_F(ProductMetersTest, TheDifferenceOfChannelsAHairApartReadsZeroWithoutASign)
{
    const std::string difference = std::string(kLevelsPath) + ".difference.value";
    play(1.0, 1.0);
    ASSERT_EQ("0.0", shown(difference.c_str()));
    const struct {
        const char* name;
        double rightFactor;
    } rows[] = {{"right a hair lower", 0.9999},
                {"right equal", 1.0},
                {"right a hair higher", 1.0001},
                {"right a hair lower again", 0.9999}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::set<std::string> seen;
        play(3.0, row.rightFactor, 1.0, [&] { seen.insert(shown(difference.c_str())); });
        EXPECT_EQ(std::set<std::string>{"0.0"}, seen);
    }
}

// The band labels under both correlation meters, the main window's read-out and the window a click
// on it opens, at the finest band spacings (1/3 and 1/2 octave) and at one octave: the texts of the
// labels that show are whole and stand at least 4 pixels apart, never over or against each other;
// the lowest band is labelled, each label reads the frequency of a band, from the lowest up, and at
// one octave every band is labelled.
TEST_F(ProductMetersTest, TheBandLabelsOfBothMetersNeverOverlap)
{
    constexpr double kLabelGap = 4.0;
    CWindowRenderer* main = mainRenderer();
    ASSERT_NE(nullptr, main);
    CWindowRenderer* meterWindow = openMeterWindow();
    ASSERT_NE(nullptr, meterWindow);
    auto* bridge = dynamic_cast<CParamBridge*>(root->findObjectByPath(CString("ui.corr-bands-bridge")));
    ASSERT_NE(nullptr, bridge);
    const struct {
        const char* name;
        int index; // of the spacing in the "Bands" list
        int minBands;
        bool everyBand; // labelled
    } rows[] = {{"1/3 oct", 0, 25, false}, {"1/2 oct", 1, 16, false}, {"1 oct", 4, 8, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // What the "Bands" button's list hands its array: the chosen item's index, which the array
        // sets through the parameter's bridge.
        bridge->setValueFromText(0, 0, 0, CString::fromInt(row.index));
        play(0.5, 1.0);
        CString spacing;
        bridge->getValueText(0, 0, 0, spacing, 0);
        ASSERT_EQ(row.name, text8(spacing));
        for (const auto& [renderer, box] :
             {std::pair{main, std::string(kReadOutMeterPath)}, std::pair{meterWindow, std::string(kWindowMeterPath)}}) {
            SCOPED_TRACE(text8(renderer->fullName));
            ASSERT_EQ("", firstLine(renderer->rootView->updateLayout()));
            draw(*renderer);
            const std::string boxPath = box.substr(0, box.rfind('.'));
            auto* ruler = dynamic_cast<CRuler*>(
                renderer->rootView->findObjectByPath(CString((boxPath + ".ruler-corr-freqs").c_str())));
            ASSERT_NE(nullptr, ruler);
            auto* list = dynamic_cast<CValueList*>(ruler->findObjectByPath(CString(".corr-freqs-list")));
            ASSERT_NE(nullptr, list);
            ASSERT_GE(list->values.count(), row.minBands);
            // Each label's text as it is drawn: its line's extent, at the nearest pixel; the text
            // is whole when it lies within its label's box (the label draws nothing beyond).
            struct Shown {
                double left;
                double right;
                std::string text;
            };
            std::vector<Shown> labels;
            for (size_t i = 0; i < ruler->labelViews.size(); ++i) {
                auto* label = dynamic_cast<CTextView*>(ruler->labelViews[i]);
                if (label == nullptr || label->getAttrDouble(CString("opacity")) < 0.5)
                    continue;
                label->wrapper->layout();
                const std::string title = text8(ruler->labelTitles[static_cast<int>(i)]);
                ASSERT_EQ(1, label->wrapper->getParagraph(0)->lineCount()) << title;
                const CTextLine& line = *label->wrapper->getParagraph(0)->line(0);
                const double left = std::floor(label->totalRect.x + line.x + 0.5);
                labels.push_back({left, left + line.width, title});
                EXPECT_GE(left, std::floor(label->totalRect.x)) << "\"" << title << "\" is cut";
                EXPECT_LE(left + line.width, std::ceil(label->totalRect.x + label->totalRect.width))
                    << "\"" << title << "\" is cut";
            }
            ASSERT_GE(labels.size(), 4u);
            if (row.everyBand) {
                EXPECT_EQ(static_cast<size_t>(list->values.count()), labels.size());
            }
            EXPECT_EQ(text8(list->values[0]), labels.front().text) << "the lowest band is labelled";
            int lastBand = -1;
            for (const Shown& label : labels) {
                int band = lastBand + 1;
                while (band < list->values.count() && text8(list->values[band]) != label.text)
                    ++band;
                EXPECT_LT(band, list->values.count()) << label.text << " is no band's frequency, or out of order";
                lastBand = band;
            }
            std::sort(labels.begin(), labels.end(), [](const Shown& a, const Shown& b) { return a.left < b.left; });
            // Two texts closer than a space's width read as one.
            for (size_t i = 1; i < labels.size(); ++i)
                EXPECT_GE(labels[i].left - labels[i - 1].right, kLabelGap)
                    << "\"" << labels[i - 1].text << "\" runs into \"" << labels[i].text << "\"";
        }
    }
}

// Every name under which the editor asks the audio side for data is one the audio side answers:
// each meter listener of the main window and of the correlation meter window, named by the
// shipped description, receives records of the running instance under its name; each parameter
// bridge finds its parameter defined.
TEST_F(ProductMetersTest, EveryNameTheEditorAsksForIsOneTheAudioSideServes)
{
    ASSERT_NE(nullptr, openMeterWindow());
    std::vector<CLevelMeterListener*> listeners;
    std::vector<CParamBridgeAudio*> bridges;
    std::function<void(CObject*)> collect = [&](CObject* object) {
        if (auto* listener = dynamic_cast<CLevelMeterListener*>(object))
            listeners.push_back(listener);
        if (auto* bridge = dynamic_cast<CParamBridgeAudio*>(object))
            bridges.push_back(bridge);
        for (int i = 0; i < object->children.count(); ++i)
            collect(object->children.getAs<CObject>(i));
    };
    collect(root);
    std::set<std::string> names;
    for (CLevelMeterListener* listener : listeners)
        names.insert(text8(listener->vizName));
    EXPECT_EQ(4u, listeners.size()) << "two correlation meters, the output level and the difference";
    EXPECT_EQ(3u, names.size());

    play(1.0, 0.5);
    for (CLevelMeterListener* listener : listeners) {
        SCOPED_TRACE(text8(listener->fullName));
        int fresh = 0;
        for (const auto& channel : listener->channelCellMap.map)
            for (const auto& cell : channel.value)
                fresh += cell.value.fresh ? 1 : 0;
        EXPECT_GT(fresh, 0) << "nothing arrived under \"" << text8(listener->vizName) << "\"";
    }
    // The one bridge without a parameter: the UI-style controller's colours, which the audio side
    // does not define and no control of the product drives.
    const std::set<std::string> undefined = {"ui.uistyle-colors-bridge"};
    EXPECT_GT(bridges.size(), 10u);
    for (CParamBridgeAudio* bridge : bridges)
        EXPECT_EQ(undefined.count(text8(bridge->fullName)) == 0, bridge->isActive())
            << text8(bridge->fullName) << ": " << text8(bridge->getAttr(CString("param")));
}

} // namespace
} // namespace qor::test
