// A composite process of the shape of the product's processing chain ("modLYR305": 15 members, one
// node, 8 explicit links, bypass states 0 to 7), its members pass-through processes that publish
// their input buffers, 2 channels on each of its two input ports, 512-frame host blocks. Two
// contenders of 100 host blocks each: one plain, one whose first block switches the phase-shift
// parameter (bypass states 4 and 5: three members leave and three come, with their links): ns per
// block of each. Then the time of one rebuild (the parameter change, the graph update with the
// processes it makes and deletes, and the new processes' first link updates): single blocks timed
// one by one, the block that switches against the block after it (medians; a difference of two
// best batches is lost in the noise of a shared machine).
#include "GraphCompositeBench.h"

#include "BenchContender.h"
#include "GraphBenchProcess.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioLinkGeneration.h"
#include "Audio/Processes/CAudioLinkOutput.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qor::bench {
namespace {

// Builds a tree of process definitions, creates one composite process from it and times its host
// blocks with and without a parameter switch. The constructor of Composite prepares two object
// trees, one holding the definition and one the plug-in's environment and parameters, then creates
// the composite, opens its inputs and connects a drain to its output. After that, toggle() changes
// the phase-shift parameter and run() applies pending changes, feeds the inputs and processes one
// block. The parameters and the definition must be complete before the composite is created, and
// the composite must go before the trees.
constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;
// One call of a contender runs this many blocks, so its time per call is divided by it for the
// table.
constexpr int kBlocksPerRound = 100;
// Each timed switch runs two blocks, 8000 in all. The even count gives both directions of the
// switch the same share of the medians.
constexpr int kTimedSwitches = 4000;

// Definition of the composite's members. Its processes are CCopyProcess with copy off, which
// publish their input buffer with one more reference, so no copy kernel hides the cost of the
// graph.
class CPassDef : public CAudioProcessDefBase {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CPassDef();
        object->classRecord = record;
        // This points into the record, which must therefore outlive the object. Composite keeps
        // the records as members and destroys the trees in its destructor's body, before its
        // members go.
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CAudioProcessBase* newProcess() override
    {
        auto* process = new CCopyProcess();
        process->copy = false;
        return process;
    }
};

// Takes what arrives and drops it.
class CDrain : public CAudioProcessBase {
public:
    void process() override
    {
        while (beginSubBlock()) {
            advanceClock();
            if (endSubBlock())
                break;
        }
    }
};

using Attributes = std::vector<std::pair<const char*, const char*>>;

// A null chain means success. Any other chain is printed and ends the program with status 1, so
// the code after a check can rely on the step having worked.
void check(CErrorTrace* chain)
{
    if (chain == nullptr)
        return;
    CString text;
    errorsToString(chain, text, true);
    std::fprintf(stderr, "bench_graph: %s\n", text.data8());
    std::exit(1);
}

// Holds both trees, the composite and its drain. The services, the drain and the class records are
// handed out by address, so the object must stay where it was built; the unique_ptr member and the
// declared destructor rule out copying and moving.
struct Composite {
    Composite()
    {
        CObject::registerHandlers(&CObject::staticClassRecord());
        for (CObjectClass* record :
             {&plainClass, &envClass, &collectorClass, &defClass, &passClass, &linkClass, &stateClass})
            CObject::registerHandlers(record);
        // Each record has received CObject's handlers by now; the environment and the collector
        // add those of their own class on top.
        CAudioEnv::registerHandlers(&envClass);
        CAudioParamCollector::registerHandlers(&collectorClass);

        // The shared root comes first; the definition is linked under it, while the plug-in object
        // goes under the second root.
        shared = makeRoot(true);
        root = makeRoot(false);
        CObject* plugin = add(root, CObject::create(&plainClass), "core:object", "plugin", {}, true);
        add(plugin, CAudioEnv::create(&envClass), "audio:audio-env", "audio-env", {{"viz-fps", "30"}}, true);
        collector = static_cast<CAudioParamCollector*>(add(plugin, CAudioParamCollector::create(&collectorClass),
                                                           "audio:param-collector", "param-collector",
                                                           {{"env", "^audio-env"}}, true));
        buildDefinition();
        // Names containing "enable" start at 1, forcemono and monomix at 0. The phase shift
        // therefore begins switched on, in step with the initial value of shift.
        for (const char* name : {"forcemono", "monomix", "shift-enable", "delay-enable", "modMeterRLDiff-enable",
                                 "modMeterOut-enable", "modCorr.mod-enable"})
            defineParam(name, std::string(name).find("enable") != std::string::npos ? 1.0 : 0.0);
        // Anything the definitions left pending is applied before the composite is created.
        collector->applyPending(0.0);

        services.env = static_cast<CAudioEnv*>(plugin->findChild(CString("audio-env")));
        services.context = context.get();
        services.collector = collector;
        // The path "plugin.p" is also the prefix that defineParam() and toggle() put before a
        // parameter's name, so the three must agree.
        check(definition->createProcess(top, CString("plugin.p"), &services, 0.0, 0, 0, false, true, false));
        for (int32_t port = 0; port < 2; ++port) {
            CAudioLinkGeneration* generation = top->getInputPort(port, 0, 0.0)->beginGeneration(kRate);
            generation->addChannel(0, 0, 0);
            generation->addChannel(1, 1, 0);
            // Kept so that run() can queue buffers on both ports; Composite does not delete the
            // generations itself.
            inputs.push_back(generation);
        }
        CAudioProcessSetup setup;
        setup.services = &services;
        drain.configure(setup);
        // Gives the output a consumer, so that the published blocks take the path of a connected
        // process instead of being dropped at once.
        top->connectTo(&drain, 0, 0);
    }

    ~Composite()
    {
        // The composite is unlinked from the drain and deleted while the drain, the context, the
        // services and the definition still exist. Only then do the trees go, and the shared
        // pointer is cleared last so that it does not keep pointing at a destroyed object.
        top->disconnectOutputs();
        delete top;
        CObject::destroyTree(root);
        CObject::destroyTree(shared);
        CObject::setSharedObject(nullptr);
    }

    static CObject* makeRoot(bool asShared)
    {
        CObject* object = new CObject();
        // Set before the life cycle runs, so the object is already the shared one during its own
        // init steps.
        if (asShared)
            CObject::setSharedObject(object);
        object->initAsRoot();
        object->setNotifyServer(nullptr);
        check(object->init());
        check(object->postInit());
        check(object->initChilds());
        return object;
    }

    // Links child under parent with its attributes; with finish, runs its life cycle to the end
    // (else up to postInit, for a parent whose children follow).
    static CObject* add(CObject* parent, CObject* child, const char* tag, const char* name, const Attributes& attrs,
                        bool finish)
    {
        // Linking comes first, then the attributes, then init(), so the life-cycle steps find the
        // child in its place with its attributes set. The child is destroyed with the tree it
        // joins.
        check(parent->linkChild(child, CString(tag), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            check(child->setAttributeText(CString(key), CString(value), false));
        check(child->init());
        check(child->postInit());
        if (finish)
            check(child->initChilds());
        return child;
    }

    // Fills the definition with members, links and bypass states, which refer to each other by
    // text: links name members, and members and links name a state's id. A renamed member or
    // renumbered state must be changed in every table.
    void buildDefinition()
    {
        definition =
            static_cast<CAudioProcessDef*>(add(shared, CAudioProcessDef::create(&defClass), "audio:process-def",
                                               "modLYR305", {{"is-auto-links", "true"}}, false));
        // A bypass of "-1" matches none of the state ids 0 to 7 defined below.
        const struct {
            const char* name;
            const char* bypass;
            bool outOfOrder;
            bool node;
        } members[] = {
            {"modForceMono", "-1", false, false},  {"modPhaseInv", "5", false, false},
            {"modHilb", "-1", true, false},        {"modHilbertMix", "4", false, false},
            {"modDelay", "6", false, false},       {"modDualMono", "-1", false, false},
            {"modMSMod", "0", false, false},       {"modNodeCorr", "7", false, true},
            {"modMono", "2", false, false},        {"modOutGain", "-1", false, false},
            {"modMeterRLDiff", "-1", true, false}, {"modMeterOut", "-1", true, false},
            {"modCorrRemap", "-1", true, false},   {"modCorrDenorm", "-1", true, false},
            {"modCorr", "-1", true, false},
        };
        // All members share one class and one record; the node differs from the others only in its
        // tag.
        for (const auto& m : members)
            add(definition, CPassDef::create(&passClass), m.node ? "audio:modNode" : "bench:pass", m.name,
                {{"bypass-state-id", m.bypass}, {"is-outoforder", m.outOfOrder ? "true" : "false"}}, true);
        // The links into and out of modHilb carry state 4, as modHilbertMix does, so they all
        // depend on the same parameter.
        const struct {
            const char* src;
            const char* dst;
            const char* bypass;
        } links[] = {
            {"modForceMono", "modHilb", "4"},       {"modHilb", "modHilbertMix/1", "4"},
            {"modOutGain", "modMeterRLDiff", "1"},  {"modOutGain", "modMeterOut", "3"},
            {"modNodeCorr", "modCorrRemap", "7"},   {"*/1", "modCorrRemap/1", "7"},
            {"modCorrRemap", "modCorrDenorm", "7"}, {"modCorrDenorm", "modCorr", "7"},
        };
        int index = 0;
        for (const auto& l : links) {
            const std::string name = "link" + std::to_string(index++);
            add(definition, CAudioProcessLinkDef::create(&linkClass), "audio:process-link", name.c_str(),
                {{"src", l.src}, {"dst", l.dst}, {"bypass-state-id", l.bypass}}, true);
        }
        // States 4 and 5 test shift-enable for the same value, 4 inverted, so a toggle changes
        // both together: at 1 the test of state 5 holds and that of state 4 does not, at 0 the
        // reverse.
        const Attributes states[] = {
            {{"id", "0"}, {"param", "forcemono"}, {"value", "1"}},
            {{"id", "1"},
             {"param", "modMeterRLDiff-enable"},
             {"value", "1"},
             {"is-inverted", "true"},
             {"is-group0", "true"}},
            {{"id", "2"},
             {"param", "monomix"},
             {"range", "[0.5;*)"},
             {"and-param", "forcemono"},
             {"and-range", "(*;0.5)"},
             {"is-inverted", "true"}},
            {{"id", "3"},
             {"param", "modMeterOut-enable"},
             {"value", "1"},
             {"is-inverted", "true"},
             {"is-group0", "true"}},
            {{"id", "4"}, {"param", "shift-enable"}, {"value", "1"}, {"is-inverted", "true"}},
            {{"id", "5"}, {"param", "shift-enable"}, {"value", "1"}},
            {{"id", "6"}, {"param", "delay-enable"}, {"value", "1"}, {"is-inverted", "true"}},
            {{"id", "7"},
             {"param", "modCorr.mod-enable"},
             {"value", "1"},
             {"is-inverted", "true"},
             {"is-group0", "true"}},
        };
        index = 0;
        for (const Attributes& state : states) {
            const std::string name = "state" + std::to_string(index++);
            add(definition, CAudioProcessBypassStateDef::create(&stateClass), "audio:process-bypass-state",
                name.c_str(), state, true);
        }
        // Held back until now, which is why add() was called with finish false: the members, links
        // and states must be in place before the definition goes through its children.
        check(definition->initChilds());
    }

    // Defines a parameter with a single float value: one row of one element, whose default is
    // value.
    void defineParam(const char* name, double value)
    {
        CAudioParamInfo info;
        info.name = CString(name);
        info.format.elementSize = 1;
        info.format.dataType = CAudioParamFormat::kFloat;
        info.setDefaultRowCount(1);
        info.defaultRows.at(0)->assign(&value, 1);
        CString fullName("plugin.p.");
        fullName.append(CString(name));
        collector->getParam(fullName)->define(info, nullptr, CAudioParamChangeContext());
    }

    // Flips the phase shift on or off, at the composite's current time.
    void toggle()
    {
        // Alternates between 1 and 0. The first call gives 1 - 1 = 0 and so is a real change; with
        // a starting value that differed from the parameter's default it would set what is already
        // there.
        shift = 1.0 - shift;
        CAudioParam* param = collector->getParam(CString("plugin.p.shift-enable"));
        CAudioParamChange change;
        change.group = CAudioParamChange::kAllGroups;
        change.first = 0;
        change.count = 1;
        change.replaceRest = true;
        change.format = param->values.format();
        // Points at the member, so the value remains valid after toggle() returns.
        change.values = &shift;
        CAudioParamChangeContext changeContext;
        changeContext.immediate = true;
        changeContext.time = top->clock;
        param->setValues(change, nullptr, changeContext);
    }

    // One host block: the inputs, the composite, what reaches its consumer.
    void run()
    {
        // Comes before the inputs and the processing, so a change still pending from toggle()
        // takes effect in this block and its cost falls within the time of run().
        collector->applyPending(0.0);
        for (CAudioLinkGeneration* generation : inputs) {
            for (int32_t c = 0; c < 2; ++c) {
                // Four buffers of 512 * 8 = 4096 bytes per block, one for each port and channel.
                // Their handles go to the generations and run() releases none. This cost is part
                // of every block timed here, and drops out of the rebuild's difference.
                const int32_t handle = context->allocBuffer(kFrames * 8);
                context->callKernel(QUELM_fillc, kFrames, 0.25, handle);
                generation->queue(c, handle, kFrames);
            }
        }
        top->process();
        // Runs after the composite in the same block, so that output does not pile up from block
        // to block.
        drain.process();
    }

    // Declared first and therefore destroyed last, after the objects that refer to them.
    CObjectClass plainClass, envClass, collectorClass, defClass, passClass, linkClass, stateClass;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioProcessDef* definition = nullptr;
    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    CAudioProcessServices services;
    CAudioProcessBase* top = nullptr;
    std::vector<CAudioLinkGeneration*> inputs;
    // Declared after the context and the services it was configured with, so it is destroyed
    // before them.
    CDrain drain;
    double shift = 1.0;
};

} // namespace

void runCompositeBench(int batches)
{
    Composite composite;
    // Toggles at blocks 0, 8, ... 56, eight times, so both shapes have run before any timing and
    // the shift ends switched on again.
    for (int warm = 0; warm < 64; ++warm) {
        if (warm % 8 == 0)
            composite.toggle();
        composite.run();
    }
    auto* top = static_cast<CAudioProcess*>(composite.top);
    Contender plain{[&] {
        for (int block = 0; block < kBlocksPerRound; ++block)
            composite.run();
    }};
    // Calibration calls this 1 + 1 + 2 + ... + n = 2n times, an even number, so it leaves the
    // shift as it was. Later batches of n calls do the same whenever n, a power of two, is at
    // least 2, and the plain batches between them then run in one shape.
    Contender switching{[&] {
        composite.toggle();
        for (int block = 0; block < kBlocksPerRound; ++block)
            composite.run();
    }};
    measure({&plain, &switching}, batches);

    // The rebuild on its own: the block that switches against the block after it, medians of many.
    std::vector<double> switchBlocks;
    std::vector<double> plainBlocks;
    int running[2] = {};
    for (int round = 0; round < kTimedSwitches; ++round) {
        // Outside the timed span: the first interval holds only what run() does about the change,
        // not the call that sets the parameter.
        composite.toggle();
        const auto t0 = std::chrono::steady_clock::now();
        composite.run();
        const auto t1 = std::chrono::steady_clock::now();
        // Runs in the shape the switch has just produced, so subtracting its time leaves the extra
        // cost of switching.
        composite.run();
        const auto t2 = std::chrono::steady_clock::now();
        switchBlocks.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        plainBlocks.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        // Even and odd rounds leave the shift in opposite states. Which index means "on" depends
        // on the toggles made before the loop, so the report orders the two counts with min and
        // max.
        running[round & 1] = top->sequence.count();
    }
    auto median = [](std::vector<double>& v) {
        // Reorders the vector in place, so the order of the rounds is lost. For 4000 values it
        // picks index 2000, the upper of the two middle ones.
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double switchMedian = median(switchBlocks);
    const double plainMedian = median(plainBlocks);

    // The best is in seconds per call of 100 blocks: 0.0005 s gives 500000 ns, or 5000 ns per
    // block.
    const double plainNs = plain.best * 1e9 / kBlocksPerRound;
    const double switchingNs = switching.best * 1e9 / kBlocksPerRound;
    std::printf("\nComposite of the product chain's shape: %d pass-through members (%d or %d running), 2 x 2 "
                "channels, %d-frame host blocks\n\n",
                top->memberOrder.count(), std::min(running[0], running[1]), std::max(running[0], running[1]), kFrames);
    std::printf("| composite | ns per host block |\n|---|---:|\n");
    std::printf("| no switch (best of %d batches of %d blocks) | %.0f |\n", batches, kBlocksPerRound, plainNs);
    std::printf("| phase shift switched every %d blocks (the same) | %.0f |\n", kBlocksPerRound, switchingNs);
    std::printf("| a block that switches (median of %d) | %.0f |\n", kTimedSwitches, switchMedian);
    std::printf("| the block after it (median of %d) | %.0f |\n", kTimedSwitches, plainMedian);
    std::printf("| one rebuild: the difference of the two | %.0f |\n", switchMedian - plainMedian);
}

} // namespace qor::bench
