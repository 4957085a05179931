// The product's chain as a host runs it: instances of the module's own shared description,
// driven through their host parameters on real buffers. At default settings the output is the
// input delayed by the reported latency; each control then does what the host's name for it says.
#include "InstanceTestSupport.h"

#include "NoiseSignal.h"
#include "ProductHostParams.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Core/CApplicationData.h"
#include "Core/CAttrMap.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CNotifyServer.h"
#include "Core/CObjectClass.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Meters/CLevelMeterListener.h"
#include "UI/Meters/CLevelMeterListenerOwner.h"
#include "UI/Meters/CVizExchange.h"

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

using testhost::HostParam;
using enum testhost::HostParam;

// The owner of one level meter listener, as a meter view would be: takes the values as they come.
class MeterOwner : public CObject, public CLevelMeterListenerOwner {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new MeterOwner();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    bool isRawData() override { return true; }
};

// An editor of an instance, built from the product's tags as its description builds it: the
// client connector and client, the visualisation exchange, the group selector, and a meter owner
// whose listener takes the records of name.
struct MeterEditor {
    MeterEditor(CAudioWrapper* instance, const char* name)
    {
        instanceRoot = instance->rootObject;
        root = new CObject();
        root->initAsRoot();
        root->setNotifyServer(new CNotifyServer());
        EXPECT_EQ(nullptr, root->init());
        EXPECT_EQ(nullptr, root->postInit());
        EXPECT_EQ(nullptr, root->initChilds());
        CAttrValue pointer;
        pointer.setPointer(&instanceRoot);
        EXPECT_EQ(nullptr, root->setAttributeValue(CString("PluginRootPtrVar"), pointer, false));
        CObject* ui = make(root, "ui:ui-event-bridge", "ui", {});
        make(ui, "audio:interface-client-connector-vst", "interface-client-connector",
             {{"base-connector", "plugin.interface-base-connector"}});
        make(ui, "audio:interface-client", "interface-client", {{"client-connector", "^interface-client-connector"}});
        exchange = dynamic_cast<CVizExchange*>(
            make(ui, "ui:viz-exchange", "viz-exchange",
                 {{"interface-client", "^interface-client"}, {"viz-fps", "30.0"}, {"timer-tag", "core:timer"}}));
        make(ui, "ui:param-group-selector", "groupsel",
             {{"interface-client", "ui.interface-client"}, {"group-index", "0"}});
        CObject::registerHandlers(&ownerClass);
        owner = static_cast<MeterOwner*>(MeterOwner::create(&ownerClass));
        EXPECT_EQ(nullptr, ui->linkChild(owner, CString("test:meter-owner"), CString("meter"), nullptr));
        EXPECT_EQ(nullptr, owner->init());
        EXPECT_EQ(nullptr, owner->postInit());
        owner->comboMode = CLevelMeterListenerOwner::comboAvg;
        listener = dynamic_cast<CLevelMeterListener*>(
            make(owner, "ui:level-meter-listener", "listener",
                 {{"viz-name", name}, {"init-band-count", "1"}, {"group-selector", "ui.groupsel"}}));
        EXPECT_EQ(nullptr, owner->initChilds());
        if (listener != nullptr)
            listener->attachToOwner(0, nullptr);
    }
    ~MeterEditor() { CObject::destroyTree(root); }

    static CObject* make(CObject* parent, const char* tag, const char* name,
                         std::initializer_list<std::pair<const char*, const char*>> attrs)
    {
        CAttrMap arguments;
        for (const auto& [key, value] : attrs)
            arguments[CString(key)].setText(CString(value));
        CObject* made = nullptr;
        EXPECT_EQ("", chainText(parent->createChild(made, CString(tag), CString(name), false, nullptr, &arguments)))
            << tag;
        return made;
    }
    // One tick of the exchange: the request, then the reply as the editor's thread delivers it.
    void tick()
    {
        EXPECT_EQ(nullptr, exchange->onTimer());
        for (int i = 0; i < 4; ++i)
            platform::pumpThreadMessages();
    }

    CObject* instanceRoot = nullptr;
    CObject* root = nullptr;
    CVizExchange* exchange = nullptr;
    CObjectClass ownerClass;
    MeterOwner* owner = nullptr;
    CLevelMeterListener* listener = nullptr;
};

class ProductChainTest : public InstanceTest {
protected:
    ProductChainTest() { resources = qorEmbeddedResources; }

    // A started instance, resumed at rate with two inputs and two outputs in double precision,
    // after the given host parameters took the values of the texts typed for them.
    HostedInstance* run(double rate, std::initializer_list<std::pair<HostParam, const char*>> settings = {})
    {
        HostedInstance* instance = makeInstance();
        instance->start();
        for (const auto& [index, text] : settings) {
            CAudioExtParam* param = instance->hostParam(index);
            param->setNormalizedValue(param->parseNormalizedValue(CString(text)));
            // Switches are typed as numbers and shown by their state names.
            const std::string shown = std::string(text) == "1" ? "On" : text;
            EXPECT_EQ(shown, narrow(param->getCurrentValueText())) << narrow(param->extName);
        }
        instance->setBlockSize(512);
        instance->setSampleRate(rate);
        instance->setIOChannelCounts(2, 2);
        instance->setDoublePrecision(true, true);
        instance->resume();
        instance->clearLatencyChange();
        return instance;
    }

    // Runs left and right through the instance in host blocks of 512 frames.
    static void process(HostedInstance* instance, const std::vector<double>& left, const std::vector<double>& right,
                        std::vector<double>& outLeft, std::vector<double>& outRight)
    {
        outLeft.assign(left.size(), -7.0);
        outRight.assign(left.size(), -7.0);
        for (size_t at = 0; at < left.size(); at += 512) {
            const int32_t frames = static_cast<int32_t>(std::min<size_t>(512, left.size() - at));
            const void* inputs[] = {left.data() + at, right.data() + at};
            void* outputs[] = {outLeft.data() + at, outRight.data() + at};
            instance->processBlock(inputs, outputs, frames);
        }
    }
};

// The uniform latency of each sample rate, in frames.
const struct {
    double rate;
    int32_t latency;
} kLatencies[] = {{44100, 2114},  {48000, 2289},  {88200, 4099},   {96000, 4450},
                  {176400, 8069}, {192000, 8771}, {352800, 16009}, {384000, 17413}};

// At default settings an impulse on each channel comes out at the reported latency, unchanged,
// on its own channel, and nothing else comes out. With the phase rotation and the delay on (at 0)
// the chain before the uniformer has exactly the target latency (Hilbert delay + 128-frame
// convolution block + 20 ms), and the impulse still comes out at the same frame.
TEST_F(ProductChainTest, AnImpulseComesOutAtTheLatencyOfEveryRate)
{
    for (const bool stagesOn : {false, true}) {
        for (const auto& row : kLatencies) {
            SCOPED_TRACE(std::to_string(row.rate) + (stagesOn ? " phase and delay on" : " defaults"));
            HostedInstance* instance = stagesOn ? run(row.rate, {{kPhEnab, "1"}, {kDlyEnab, "1"}}) : run(row.rate);
            ASSERT_EQ(row.latency, instance->latency());
            const size_t frames = static_cast<size_t>(row.latency) + 1024;
            std::vector<double> left(frames, 0.0), right(frames, 0.0), outLeft, outRight;
            left[100] = 1.0;
            right[300] = -0.5;
            process(instance, left, right, outLeft, outRight);
            for (size_t f = 0; f < frames; ++f) {
                const size_t at = f - static_cast<size_t>(row.latency);
                ASSERT_EQ(at == 100 ? 1.0 : 0.0, outLeft[f]) << "frame " << f;
                ASSERT_EQ(at == 300 ? -0.5 : 0.0, outRight[f]) << "frame " << f;
            }
            instances.clear();
        }
    }
}

// Each control on a noise signal, measured once its change has settled: the output frame f is
// a function of the input frames f - latency - shift.
TEST_F(ProductChainTest, EachControlDoesWhatItsNameSays)
{
    constexpr double kRate = 48000.0;
    constexpr int32_t kLatency = 2289;
    constexpr int32_t k20ms = 960;
    const struct {
        const char* name;
        std::initializer_list<std::pair<HostParam, const char*>> settings;
        int32_t shiftLeft, shiftRight; // extra delay of each input channel
        double (*left)(double l, double r);
        double (*right)(double l, double r);
        double tolerance;
    } cases[] = {
        {"delay left +20 ms",
         {{kDlyEnab, "1"}, {kDelayL, "20.000"}},
         k20ms,
         0,
         [](double l, double) { return l; },
         [](double, double r) { return r; },
         0.0},
        {"delay right -20 ms",
         {{kDlyEnab, "1"}, {kDelayR, "-20.000"}},
         0,
         -k20ms,
         [](double l, double) { return l; },
         [](double, double r) { return r; },
         0.0},
        {"polarity left",
         {{kPhInvL, "1"}},
         0,
         0,
         [](double l, double) { return -l; },
         [](double, double r) { return r; },
         0.0},
        {"polarity right through the phase path",
         {{kPhEnab, "1"}, {kPhInvR, "1"}},
         0,
         0,
         [](double l, double) { return l; },
         [](double, double r) { return -r; },
         0.0},
        {"swap", {{kLRSwap, "1"}}, 0, 0, [](double, double r) { return r; }, [](double l, double) { return l; }, 0.0},
        {"force mono",
         {{kFMono, "1"}},
         0,
         0,
         [](double l, double) { return l; },
         [](double l, double) { return l; },
         0.0},
        {"side mix 0 %",
         {{kSideMix, "0.0"}},
         0,
         0,
         [](double l, double r) { return 0.5 * (l + r); },
         [](double l, double r) { return 0.5 * (l + r); },
         1e-15},
        {"output gain -6 dB",
         {{kOGain, "-6.0"}},
         0,
         0,
         [](double l, double) { return 0.5011872336272722 * l; },
         [](double, double r) { return 0.5011872336272722 * r; },
         1e-15},
        {"bypass",
         {{kBypass, "1"}, {kPhInvL, "1"}, {kLRSwap, "1"}, {kOGain, "-6.0"}},
         0,
         0,
         [](double l, double) { return l; },
         [](double, double r) { return r; },
         0.0},
    };

    const size_t frames = 16384;
    const std::vector<double> left = noise(frames, 11), right = noise(frames, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostedInstance* instance = run(kRate, c.settings);
        ASSERT_EQ(kLatency, instance->latency());
        std::vector<double> outLeft, outRight;
        process(instance, left, right, outLeft, outRight);
        // Cross-fades of the change are over long before the last 8192 frames.
        for (size_t f = frames - 8192; f < frames; ++f) {
            const size_t l = f - static_cast<size_t>(kLatency + c.shiftLeft);
            const size_t r = f - static_cast<size_t>(kLatency + c.shiftRight);
            const double inL = left[l], inR = right[r];
            // Channel-mixing cases read both inputs at the same frame.
            const double expectedLeft = c.left(inL, right[l]);
            const double expectedRight = c.right(left[r], inR);
            ASSERT_NEAR(expectedLeft, outLeft[f], c.tolerance) << "frame " << f;
            ASSERT_NEAR(expectedRight, outRight[f], c.tolerance) << "frame " << f;
        }
        instances.clear();
    }
}

// Phase +90 degrees on a sine: a positive phase makes the channel lag by that angle, so sin(wt)
// comes out as sin(wt - 90 degrees) = -cos(wt) after the latency; the other channel is untouched.
TEST_F(ProductChainTest, PhasePlus90MakesASineLagByAQuarterPeriod)
{
    constexpr double kRate = 48000.0;
    constexpr int32_t kLatency = 2289;
    HostedInstance* instance = run(kRate, {{kPhEnab, "1"}, {kPhaseL, "90.0"}});
    ASSERT_EQ(kLatency, instance->latency());
    const size_t frames = 24576;
    const double w = 2.0 * kPi * 1000.0 / kRate;
    std::vector<double> sine(frames), outLeft, outRight;
    for (size_t n = 0; n < frames; ++n)
        sine[n] = std::sin(w * static_cast<double>(n));
    process(instance, sine, sine, outLeft, outRight);
    double error = 0.0, power = 0.0;
    for (size_t f = frames - 8192; f < frames; ++f) {
        const double t = static_cast<double>(f - kLatency);
        error = std::max(error, std::fabs(outLeft[f] + std::cos(w * t)));
        power = std::max(power, std::fabs(outLeft[f]));
        ASSERT_EQ(sine[f - kLatency], outRight[f]) << "frame " << f;
    }
    // The transformer's error at 1 kHz stays below -100 dB of the signal.
    EXPECT_LT(20.0 * std::log10(error), -100.0) << error;
    EXPECT_NEAR(1.0, power, 1e-3);
}

// The product's settings switches follow the stores across instances and are stored as texts
// that read back.
TEST_F(ProductChainTest, SettingsSwitchesFollowTheStoresAcrossInstances)
{
    const struct {
        const char* param;
        const char* key;
        CApplicationData& store;
        double value;
        const char* stored;
    } rows[] = {
        {"plugin.modMain.denorm-enable", "denorm-enable", CGlobalData, 0.0, "0"},
        {"plugin.modMain.lp-oversampling-enable", "lp-oversampling-enable", CLocalData, 1.0, "1"},
    };
    HostedInstance* a = makeInstance();
    HostedInstance* b = makeInstance();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.param);
        setFromEditor(a->collector->getParam(CString(row.param)), row.value);
        EXPECT_EQ(row.value, b->paramValue(row.param));
        CString stored;
        row.store.readStringValue(stored, CString(row.key), CString("none"));
        EXPECT_EQ(row.stored, narrow(stored));
        EXPECT_EQ(row.value, makeInstance()->paramValue(row.param));
    }
}

// The product's meters reach the instance's visualisation collector: while an editor watches the
// output meter, readings of it pile up for the "viz-data" reply; unwatched, none are made.
TEST_F(ProductChainTest, AWatchedMeterPostsItsReadingsToTheInstancesCollector)
{
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        HostedInstance* instance = run(48000);
        CAudioVizEntry* entry = instance->vizCollector->getVizEntry(CString("plugin.modMain.modLYR305.modMeterOut"));
        if (watched)
            instance->vizCollector->listenViz(entry);
        std::vector<double> left = noise(48000, 1), right = noise(48000, 2), outLeft, outRight;
        process(instance, left, right, outLeft, outRight);
        CMemoryWriteBuffer reply;
        ASSERT_EQ(nullptr, instance->vizCollector->writeVizData(reply));
        int64_t size = 0;
        ASSERT_EQ(nullptr, reply.getSize(size));
        const int64_t empty = 8 + 4; // the clock, then the end marker
        if (watched)
            EXPECT_GT(size, empty + 30 * 48);
        else
            EXPECT_EQ(empty, size);
        instances.clear();
    }
}

// The correlation meter as an editor reads it through its visualisation exchange: equal channels
// read 1 in every band, one channel negated reads -1.
TEST_F(ProductChainTest, TheEditorsExchangeReadsTheCorrelationOfTheChannels)
{
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        HostedInstance* instance = run(48000);
        {
            MeterEditor editor(instance, "plugin.modMain.modLYR305.modCorr.mod");
            ASSERT_NE(nullptr, editor.exchange);
            ASSERT_NE(nullptr, editor.listener);
            std::vector<double> left = noise(48000, 3), right(left.size()), outLeft, outRight;
            for (size_t i = 0; i < left.size(); ++i)
                right[i] = sign * left[i];
            process(instance, left, right, outLeft, outRight);
            editor.tick();
            process(instance, left, right, outLeft, outRight);
            editor.tick();
            CLevelMeterListener* listener = editor.listener;
            ASSERT_GE(listener->bandCount(), 1);
            for (int32_t band = 0; band < listener->bandCount(); ++band)
                EXPECT_NEAR(sign, listener->bandLevels[band], 1e-3) << band;
            CLevelMeterListener::CMeterValue value;
            EXPECT_TRUE(listener->getChannelValue(0, false, value));
            EXPECT_NEAR(sign, value.value, 1e-3);
        }
        instances.clear();
    }
}

} // namespace
} // namespace qor::test
