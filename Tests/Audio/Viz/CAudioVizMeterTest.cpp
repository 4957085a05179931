// A level meter inside a plug-in instance made from the fixture description: watching its entry
// switches its "-enable" parameter, its readings arrive in the "viz-data" reply under the meter's
// full name, and unwatching switches the parameter off again.
#include "VizTestSupport.h"

#include "Audio/CQUELMContext.h"
#include "Audio/Modules/CModMeterModule.h"
#include "Audio/Processes/CAudioLinkGeneration.h"
#include "Audio/Processes/CAudioLinkOutput.h"
#include "Core/CObjectClass.h"

#include <memory>

namespace qor::test {
namespace {

// Runs a meter process by hand on the services of one fixture instance. Its name ties the parts
// together: setup, viz entry and parameter lookup all use it, the last with "-enable" added. After
// the watch is set and update has run, 100 blocks of a constant go in through the input link and
// the reply is parsed. A block of 441 frames at 44100 Hz is 10 ms, so the blocks make up one
// second.
constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 441;

class CAudioVizMeterTest : public VizInstanceTest {};

TEST_F(CAudioVizMeterTest, WatchedMeterPostsReadingsIntoTheReply)
{
    Instance& instance = makeInstance("Instance.xml");
    ASSERT_NE(nullptr, instance.viz);
    CQUELMContext context;
    CAudioProcessServices services;
    services.env = instance.env;
    services.context = &context;
    services.collector = instance.params;
    services.vizCollector = instance.viz;

    CObjectClass meterClass;
    CModMeterDef::registerHandlers(&meterClass);
    std::unique_ptr<CModMeterDef> definition(static_cast<CModMeterDef*>(CModMeterDef::create(&meterClass)));
    std::unique_ptr<CAudioProcessTerminalBase> meter(static_cast<CAudioProcessTerminalBase*>(definition->newProcess()));
    const char* const name = "plugin.modMain.modLYR305.modMeterOut";
    CAudioProcessSetup setup;
    setup.name = CString(name);
    setup.definition = definition.get();
    setup.services = &services;
    meter->configure(setup);
    meter->bindParams();
    ASSERT_EQ(nullptr, meter->init());
    CAudioLinkGeneration* input = meter->getInputPort(0, 0, 0.0)->beginGeneration(kRate);
    input->addChannel(0, 0, 0);

    CAudioVizEntry* entry = instance.viz->getVizEntry(CString(name));
    instance.viz->listenViz(entry);
    instance.viz->update();
    CAudioParam* enable = instance.params->getParam(CString("plugin.modMain.modLYR305.modMeterOut-enable"));
    EXPECT_EQ(1.0, enable->currentValue(0, 0));

    for (int32_t block = 0; block < 100; ++block) {
        // Room for 441 doubles of 8 bytes each, 3528 bytes. The context gives out a number for the
        // buffer; address turns it into a pointer for filling, while the fifo takes the number.
        const int32_t buffer = context.allocBuffer(kBlock * 8);
        auto* samples = static_cast<double*>(context.address(buffer));
        for (int32_t i = 0; i < kBlock; ++i)
            samples[i] = 0.5;
        input->fifoForKey(0)->push(buffer, kBlock);
        meter->process();
    }
    const VizReply got = parseReply(reply(instance.viz));
    ASSERT_TRUE(got.complete);
    ASSERT_EQ(1u, got.groups.size());
    EXPECT_EQ(name, got.groups[0].name);
    ASSERT_EQ(30u, got.groups[0].records.size()); // one second at 30 readings per second
    const auto* last = dynamic_cast<const CAudioVizDataMeter*>(got.groups[0].records.back().get());
    ASSERT_NE(nullptr, last);
    EXPECT_NEAR(0.5, last->firstValue, 1e-6); // a constant's level is its value
    EXPECT_NEAR(0.5, last->secondValue, 1e-6);
    // Instance.xml has no export, so the record names no slot: -1 lies outside 0..47.
    EXPECT_EQ(-1, last->exportSlot);

    instance.viz->unlistenViz(entry);
    instance.viz->update();
    EXPECT_EQ(0.0, enable->currentValue(0, 0));
    // Destroys the meter while setup still exists; as a later local, setup would otherwise go
    // first.
    meter.reset();
}

} // namespace
} // namespace qor::test
