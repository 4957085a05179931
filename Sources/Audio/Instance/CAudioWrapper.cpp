/*
 * Runs one plug-in instance between the host and the processing graph. init builds the object
 * tree, the top and output processes and the map of host parameters; start, resume and suspend
 * then switch the instance on and off. processBlock cuts host audio into sub-blocks, which
 * runSubBlock queues as doubles on the input link, passes through the top process and hands to
 * writeOutputs. Rate and channel changes set a mark under the environment's lock, and reconfigure
 * turns that mark into a new input generation. init has to succeed first, since the other steps
 * use the objects it finds.
 */
#include "CAudioWrapper.h"

#include "AudioThreadMark.h"
#include "CSettingsWriter.h"
#include "InstanceParamWrite.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamNotification.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CQUELMContext.h"
#include "Audio/CQUELMContextObject.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Audio/Modules/CModOutput.h"
#include "Audio/Processes/CAudioLinkGeneration.h"
#include "Audio/Processes/CAudioLinkOutput.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace qor {

namespace {

// "0"/"false" false, "1" true, any other text true exactly when it is "true".
bool settingFlag(const CString& text)
{
    if (text.equals("1"))
        return true;
    return text.equals("true");
}

// An optionally negative integer, decimal or hexadecimal after "0x", "0X", "#" or "$"; ok false
// for an empty text or any other character.
int32_t parseVersionPiece(const CString& text, bool& ok)
{
    // Stays false until the whole text has been read, so every early return below reports failure.
    ok = false;
    int index = 0;
    const int length = text.length();
    bool negative = false;
    if (index < length && text.charAt(index) == '-') {
        negative = true;
        ++index;
    }
    int radix = 10;
    if (index + 1 < length && text.charAt(index) == '0' &&
        (text.charAt(index + 1) == 'x' || text.charAt(index + 1) == 'X')) {
        radix = 16;
        index += 2;
    } else if (index < length && (text.charAt(index) == '#' || text.charAt(index) == '$')) {
        radix = 16;
        ++index;
    }
    // Also catches a prefix with nothing behind it, such as "-", "0x" or "$".
    if (index >= length)
        return 0;
    int64_t value = 0;
    for (; index < length; ++index) {
        const unsigned c = text.charAt(index);
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = static_cast<int>(c - '0');
        else if (radix == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<int>(c - 'a' + 10);
        else if (radix == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<int>(c - 'A' + 10);
        if (digit < 0)
            return 0;
        value = value * radix + digit;
        // Tested after each digit, so the 64-bit value can't overflow however long the text is;
        // 2147483647 passes and 2147483648 fails.
        if (value > 0x7FFFFFFF)
            return 0;
    }
    ok = true;
    return static_cast<int32_t>(negative ? -value : value);
}

bool holdsNumbers(const CAudioParam* param)
{
    // Callers hold the parameter's lock, since the definition and the format are read here and
    // must still be true when the value is written.
    return param != nullptr && param->info.isDefined && !param->values.format().holdsItems();
}

const char* const kInitSource = "Sources/Audio/Instance/CAudioWrapper";

} // namespace

CAudioWrapper::CAudioWrapper() : programChangeBridge(this)
{
    settingsWriter::retain();
}

CAudioWrapper::~CAudioWrapper()
{
    // context is set late in init, so it is null when init failed before that point. Otherwise the
    // queued calls run while the processes and their buffers still exist.
    if (context != nullptr)
        context->run();
    // The bridge is a member and outlives this body, while the registry it listens to goes with
    // the tree, so it is disconnected first.
    programChangeBridge.connect(nullptr, nullptr);
    if (winSizeListener)
        winSizeListener->connect(nullptr, nullptr);
    // The processes hold buffers of the context that the tree owns: they go first.
    CAudioProcessBase* top = topProcess;
    CAudioProcessBase* output = outputProcess;
    topProcess = nullptr;
    outputProcess = nullptr;
    outputModule = nullptr;
    inputLink = nullptr;
    inputGeneration = nullptr;
    if (top != nullptr)
        top->disconnectOutputs();
    delete top;
    delete output;
    // The settings-bound parameters listen to parameters of the tree: they are cut loose before it
    // goes (last first).
    while (!globalParams.empty())
        globalParams.pop_back();
    winSizeListener.reset();
    if (rootObject != nullptr) {
        CObject* root = rootObject;
        rootObject = nullptr;
        CObject::destroyTree(root);
    }
    {
        CCriticalSection::CScope scope(wrapperLock);
        channelNames.clear();
    }
    settingsWriter::release();
}

int64_t CAudioWrapper::resizeHostWindow(int32_t, int32_t)
{
    // This and the next three functions give the neutral answers: no resize, not offline, no time
    // information, nothing changed. With them processBlock leaves tempo and recording as they are.
    return 0;
}
bool CAudioWrapper::isHostOffline()
{
    return false;
}
bool CAudioWrapper::getHostTimeInfo(int32_t, CHostTimeInfo&)
{
    return false;
}
int64_t CAudioWrapper::hostIOChanged()
{
    return 0;
}

// --- init ------------------------------------------------------------------------------------------

CErrorTrace* CAudioWrapper::init()
{
    const CString source(kInitSource);
    // Adds this function's line to a chain that came from a deeper call, so the trace shows the
    // path of the failure. An early return leaves what was built so far in the members, and the
    // destructor takes it down.
    auto fail = [&](CErrorTrace* chain, int line) {
        return appendError(chain, source, line, g_emptyString, g_emptyString);
    };

    if (CObject::sharedObject() == nullptr)
        return appendError(nullptr, source, __LINE__, g_emptyString,
                           "@qorstr_CAudioWrapper_init_NoApp No application object created.");
    if (CErrorTrace* chain = CApplication::initRootObject(rootObject, g_emptyString))
        return fail(chain, __LINE__);

    CObject* audio = nullptr;
    if (CErrorTrace* chain = rootObject->findObjectChecked(audio, CString("shared::audio")))
        return fail(chain, __LINE__);
    CObject* plugin = nullptr;
    // The attribute names the tag to create, while the child itself is called "plugin"; the
    // "plugin." paths below are looked up under that name, so they work after this step.
    const CString pluginTag = audio->getAttr(CString("plugin-tag"));
    if (CErrorTrace* chain = rootObject->createChild(plugin, pluginTag, CString("plugin"), true, nullptr, nullptr))
        return fail(chain, __LINE__);

    if (CErrorTrace* chain = rootObject->findObjectChecked(pluginObject, CString("plugin")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(projectObject, CString("shared::project")))
        return fail(chain, __LINE__);

    appName = projectObject->getAttr(CString("app-name"));
    if (appName.isEmpty())
        return appendError(nullptr, source, __LINE__, g_emptyString,
                           "@qorstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    appVendor = projectObject->getAttr(CString("app-vendor"));
    if (appVendor.isEmpty())
        return appendError(nullptr, source, __LINE__, g_emptyString,
                           "@qorstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");

    intChannelCount = projectObject->getAttrInt(CString("plugin-intchannel-count"));
    if (intChannelCount < 1 || intChannelCount > kMaxInternalChannels)
        return appendError(
            nullptr, source, __LINE__, g_emptyString,
            "@qorstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute value.");
    paramGroupCount = projectObject->getAttrInt(CString("plugin-group-count"));
    if (paramGroupCount < 1 || paramGroupCount > kMaxGroups)
        return appendError(
            nullptr, source, __LINE__, g_emptyString,
            "@qorstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");

    if (CErrorTrace* chain = acquirePluginCode())
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = parseVersion())
        return fail(chain, __LINE__);

    if (CErrorTrace* chain = rootObject->findObjectChecked(contextObject, CString("plugin.quelm-context")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(env, CString("plugin.audio-env")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(collector, CString("plugin.param-collector")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(vizCollector, CString("plugin.viz-collector")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(interfaceBase, CString("plugin.interface-base")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(extParamList, CString("plugin.ext-param-list")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(ccTable, CString("plugin.cctable")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(masterRegistry, CString("plugin.param-registry")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(mainDefinition, CString("shared::audio.modMain")))
        return fail(chain, __LINE__);
    if (CErrorTrace* chain = rootObject->findObjectChecked(outputDefinition, CString("shared::audio.modOutput")))
        return fail(chain, __LINE__);

    // The processes are given this object's address when they are created, so it is filled first
    // and stays a member as long as they live.
    services = std::make_unique<CAudioProcessServices>();
    services->env = env;
    services->context = contextObject->context();
    services->collector = collector;
    services->vizCollector = vizCollector;
    context = services->context;

    // These pointers are kept so that the host state can be written without a lookup by path;
    // setHostStateParam ignores a null one.
    paramOversamplingMode = collector->getParam(CString("plugin.modMain.host-oversampling-mode"));
    paramOffline = collector->getParam(CString("plugin.modMain.host-offline"));
    paramLatencyChange = collector->getParam(CString("plugin.modMain.host-latency-change"));
    paramBypassEnable = collector->getParam(CString("plugin.modMain.modBypass.enable"));

    realtimeOversamplingMode = projectObject->getAttrInt(CString("auto-oversampling-rtmode"));
    useHostTempo = projectObject->getAttrBool(CString("use-host-bpm")) ? 1 : 0;
    if (useHostTempo != 0) {
        // No valid tempo equals -1, so the first one the host reports differs from it and gets
        // written.
        hostTempo = -1.0;
        paramBpm = collector->getParam(CString("plugin.modMain.host-bpm"));
    }
    useHostRecording = projectObject->getAttrBool(CString("use-host-recording")) ? 1 : 0;
    if (useHostRecording != 0) {
        // Starts as "not recording", so the parameter is first written when the host reports a
        // recording.
        hostRecording = 0;
        paramRec = collector->getParam(CString("plugin.modMain.host-rec"));
    }

    mainProcessName = CString("plugin.modMain");
    if (CErrorTrace* chain =
            mainDefinition->createProcess(topProcess, mainProcessName, services.get(), 0.0, 0, 0, false, true, false))
        return fail(chain, __LINE__);
    outputProcessName = CString("plugin.modOutput");
    if (CErrorTrace* chain = outputDefinition->createProcess(outputProcess, outputProcessName, services.get(), 0.0, 0,
                                                             0, false, true, false))
        return fail(chain, __LINE__);
    // createProcess gives the base type, but writeOutputs needs the sub-block calls of CModOutput;
    // another type ends init here instead of failing during audio.
    outputModule = dynamic_cast<CModOutput*>(outputProcess);
    if (outputModule == nullptr)
        return appendError(nullptr, source, __LINE__, g_emptyString,
                           "@qorstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                           "'shared::audio.modOutput' is not of required 'CModOutput' type.");

    // Scaled and rounded in the same way as in updateWindowSize, so that equal sizes compare equal
    // there: 800 at a scale of 1.25 is stored as 1000.
    windowWidth =
        static_cast<uint32_t>(roundHalfAwayToInt32(uiScale * projectObject->getAttrDouble(CString("window-width"))));
    windowHeight =
        static_cast<uint32_t>(roundHalfAwayToInt32(uiScale * projectObject->getAttrDouble(CString("window-height"))));
    useWindowResizing = projectObject->getAttrBool(CString("use-window-resizing")) ? 1 : 0;
    if (useWindowResizing != 0) {
        paramWindowSize = collector->getParam(CString("plugin.modMain.main-window-size"));
        // Takes over a size already held by the parameter. started is still 0, so the host is not
        // asked to resize; the listener connected below follows later changes.
        updateWindowSize();
        winSizeListener = std::make_unique<CWinSizeParamListener>(this);
        winSizeListener->connect(collector, paramWindowSize);
    }

    struct Binding {
        const char* path;
        const char* key;
        bool global;
    };
    // Each row ties a parameter to a settings key; the last column picks CGlobalData when true and
    // CLocalData when false.
    static constexpr Binding kBindings[] = {
        {"plugin.modMain.lp-oversampling-enable", "lp-oversampling-enable", false},
        {"plugin.modMain.meter-rmstime", "integration-time", false},
        {"plugin.modMain.meter-releasetime", "release-time", false},
        {"plugin.modMain.meter-peaktime", "peak-level-hold-time", false},
        {"plugin.modMain.denorm-enable", "denorm-enable", true},
    };
    for (const Binding& binding : kBindings)
        addGlobalParam()->bind(binding.global ? CGlobalData : CLocalData, collector, CString(binding.path),
                               CString(binding.key));

    // The link is kept because reconfigure begins its input generations on it; no audio can enter
    // the graph until the first of them exists.
    inputLink = topProcess->getInputPort(0, 0, 0.0);
    topProcess->connectTo(outputProcess, 0, 0);

    extParamList->attachHost(this);
    for (int32_t i = 0; i < extParamList->count(); ++i) {
        CAudioExtParam* hostParameter = extParamList->at(i);
        // Group and element share one key, group + element * 256, so group 2 with element 3 gives
        // 770. The key is unique as long as the group stays below 256, and findHostIndex has to
        // build it the same way.
        hostParamMap[hostParameter->audioParam][hostParameter->groupIndex + hostParameter->elementIndex * 256] = i;
    }

    {
        CCriticalSection::CScope scope(env->lock);
        // Starts as one channel in and one out, until the host says otherwise. The mark makes the
        // first reconfigure build the input generation.
        inputChannelCount = 1;
        outputChannelCount = 1;
        apartInputCount = 0;
        reconfigureFlag = 1;
    }

    CString text;
    // A missing setting reads as "1", and a text that is not an integer falls back to 1 as well.
    // The level matters for offline rendering, where oversamplingMode adjusts it to the sample
    // rate.
    CGlobalData.readStringValue(text, CString("oversampling-level"), CString("1"));
    bool ok = false;
    const int level = text.isWide() ? parseIntegerW(text.data16(), &ok) : parseIntegerA(text.data8(), &ok);
    oversamplingLevel = ok ? level : 1;

    CGlobalData.readStringValue(text, CString("force-2ch"), CString("0"));
    forceTwoChannels = settingFlag(text) ? 1 : 0;

    // The attribute is one above the mode, so 1 means mode 0. This is what oversamplingMode gives
    // while not offline, and it is written now so that the parameter is right before the first
    // block.
    const int32_t mode = realtimeOversamplingMode - 1;
    if (mode != oversamplingModeSent) {
        oversamplingModeSent = mode;
        setHostStateParam(paramOversamplingMode, mode, true);
    }
    return nullptr;
}

CErrorTrace* CAudioWrapper::acquirePluginCode()
{
    const CString& text = projectObject->getAttr(CString("plugin-code"));
    if (text.length() != 4)
        return appendError(
            nullptr, CString(kInitSource), __LINE__, g_emptyString,
            "@qorstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.", text);
    // The first character goes into the highest byte, so "ABCD" becomes 0x41424344. The mask keeps
    // the low byte of a wide character, so that it can't spill into its neighbour.
    pluginCode = (text.charAt(0) & 0xFFu) << 24 | (text.charAt(1) & 0xFFu) << 16 | (text.charAt(2) & 0xFFu) << 8 |
                 (text.charAt(3) & 0xFFu);
    return nullptr;
}

CErrorTrace* CAudioWrapper::parseVersion()
{
    const CString text = projectObject->getAttr(CString("app-version"));
    CStringArray pieces;
    text.split(pieces, '.', false);
    auto failure = [&]() {
        return appendError(nullptr, CString(kInitSource), __LINE__, g_emptyString,
                           "@qorstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string "
                           "'%1'.",
                           text);
    };
    // This bound also protects targets, which has three entries.
    if (pieces.count() != 2 && pieces.count() != 3)
        return failure();
    int32_t* targets[3] = {&versionMajor, &versionMinor, &versionThird};
    // Set first because a text of two pieces leaves it out: "1.2" becomes 1, 2, 0.
    versionThird = 0;
    for (int i = 0; i < pieces.count(); ++i) {
        bool ok = false;
        // A piece that can't be read is stored as -1, so the test after the loop catches it
        // together with pieces that are really negative, such as "-3".
        const int32_t value = parseVersionPiece(pieces[i], ok);
        *targets[i] = ok ? value : -1;
    }
    if (versionMajor < 0 || versionMinor < 0 || versionThird < 0)
        return failure();
    return nullptr;
}

CAudioWrapper::CGlobalParam* CAudioWrapper::addGlobalParam()
{
    // Each binding is allocated on its own, so its address holds when the vector grows; the caller
    // goes on to bind the returned object.
    globalParams.push_back(std::make_unique<CGlobalParam>());
    return globalParams.back().get();
}

// --- life --------------------------------------------------------------------------------------------

void CAudioWrapper::start()
{
    // The interface and the registries are connected before anything runs. One resume and suspend
    // then pass single frames through the graph, so its latency is known before the host's first
    // block, and the instance is left inactive. started comes last, which keeps display updates
    // and window resizes from reaching the host during all this.
    interfaceBase->attach(this);
    programChangeBridge.connect(masterRegistry, nullptr);
    collector->attachParamsToRegistries();
    resume();
    suspend();
    started = 1;
}

void CAudioWrapper::resume()
{
    {
        CCriticalSection::CScope scope(env->lock);
        // A repeated resume does nothing. The lock covers just the flag and is let go before
        // reconfigure, which takes it again for its own state and then runs the graph.
        if (env->isActive != 0)
            return;
        env->isActive = 1;
    }
    reconfigure();
    // The graph's first blocks give memory to the buffers it uses then; a later block in which
    // more buffers are in use at once (the cross-fades of several stages overlapping for the first
    // time) would otherwise take a slot without memory and allocate on the processing thread.
    context->reserveFreeSlots(kReservedBufferSlots);
}

void CAudioWrapper::suspend()
{
    {
        CCriticalSection::CScope scope(env->lock);
        if (env->isActive == 0)
            return;
        env->isActive = 0;
    }
    // Runs one more frame with the environment already inactive, and then clears the history of
    // both processes, so that the next resume doesn't start with the tail of the old audio.
    reconfigure();
    topProcess->flush();
    outputProcess->flush();
    vizCollector->resetExports();
    interfaceBase->sendClearClient();
    // Nothing else runs the context while the instance is suspended, so calls still queued are
    // worked off here.
    context->run();
}

void CAudioWrapper::reconfigure()
{
    bool marked = false;
    int32_t inputs = 0;
    {
        CCriticalSection::CScope scope(env->lock);
        // The mark and the input count are taken together under the lock, and the mark is cleared
        // before the work. A change that arrives during the work sets it again and is not lost.
        // processBlock doesn't look at the mark, so a change during playback waits for the next
        // suspend or resume.
        marked = reconfigureFlag != 0;
        reconfigureFlag = 0;
        inputs = inputChannelCount;
    }
    if (marked) {
        interfaceBase->sendIOChannelCounts(-1);
        // A changed rate or channel count can't be applied to a running generation, so a new one
        // begins with one channel per host input, keyed by its index.
        CAudioLinkGeneration* generation = inputLink->beginGeneration(env->sampleRate);
        for (int32_t i = 0; i < inputs; ++i)
            generation->addChannel(i, 0, 0);
        inputGeneration = generation;
    }
    vizCollector->update();
    collector->applyPending(env->time);
    const int32_t before = env->outputLatency;
    // One frame of silence: null inputs are queued as zeros and null outputs are not written. It
    // lets the graph apply the new state and report its latency without a host block.
    runSubBlock(nullptr, nullptr, 1, 0);
    // The frame counts as time that has passed, which keeps the clock in step with what the graph
    // has processed.
    env->time += 1.0 / env->sampleRate;
    if (env->outputLatency != before) {
        // The host is not called from here; the flag waits until the next processBlock takes it
        // and calls hostIOChanged.
        ioChanged.store(1);
        latencyCleared = 0;
        setHostStateParam(paramLatencyChange, 1.0, false);
    }
}

// --- configuration ---------------------------------------------------------------------------------

void CAudioWrapper::setSampleRate(double rate)
{
    // Turns away NaN, infinity, zero and negative rates, because the clock is advanced by dividing
    // by the rate.
    if (!std::isfinite(rate) || rate <= 0.0)
        return;
    {
        CCriticalSection::CScope scope(env->lock);
        if (rate == env->sampleRate)
            return;
        env->sampleRate = rate;
        reconfigureFlag = 1;
    }
    // Sent after the lock is released, so the interface's work doesn't hold up threads waiting for
    // the environment.
    interfaceBase->sendSampleRate(-1);
}

void CAudioWrapper::setBlockSize(int32_t frames)
{
    env->blockSize = frames;
}

void CAudioWrapper::setIOChannelCounts(int32_t inputs, int32_t outputs)
{
    // Counts are held to 0 .. kMaxInternalChannels. writeOutputs relies on this: its written array
    // has that many entries and is indexed by output channel.
    inputs = inputs < 0 ? 0 : (inputs > kMaxInternalChannels ? kMaxInternalChannels : inputs);
    outputs = outputs < 0 ? 0 : (outputs > kMaxInternalChannels ? kMaxInternalChannels : outputs);
    CCriticalSection::CScope scope(env->lock);
    // Inputs set here are all ordinary ones, so a nonzero apartInputCount is reset and calls for a
    // new generation even when the count stays the same.
    if (inputs != inputChannelCount || apartInputCount != 0) {
        inputChannelCount = inputs;
        apartInputCount = 0;
        reconfigureFlag = 1;
    }
    if (outputs != outputChannelCount) {
        outputChannelCount = outputs;
        reconfigureFlag = 1;
    }
    if (outputModule != nullptr)
        outputModule->outputChannelCount = outputChannelCount;
}

void CAudioWrapper::setDoublePrecision(bool inputs, bool outputs)
{
    doubleInput = inputs ? 1 : 0;
    doubleOutput = outputs ? 1 : 0;
    if (outputModule == nullptr)
        return;
    // writeOutputs reads the sample format from the module, so the flag is copied there. The
    // layout is not interleaved because the host gives one pointer per channel.
    outputModule->isDoubleOutput = doubleOutput;
    outputModule->isInterleavedOutput = 0;
}

void CAudioWrapper::setChannelNames(const std::vector<CString>& names)
{
    // The names are replaced as a whole under the lock, so importChannelLabels can't see a mix of
    // old and new ones.
    CCriticalSection::CScope scope(wrapperLock);
    channelNames.clear();
    for (const CString& name : names)
        channelNames.add(name);
}

void CAudioWrapper::ioChannelCounts(int32_t& inputs, int32_t& outputs, int32_t& apartInputs)
{
    CCriticalSection::CScope scope(env->lock);
    inputs = inputChannelCount;
    outputs = outputChannelCount;
    apartInputs = apartInputCount;
}

double CAudioWrapper::sampleRate()
{
    CCriticalSection::CScope scope(env->lock);
    return env->sampleRate;
}

int32_t CAudioWrapper::latency() const
{
    // Reads 0 before init has found the environment.
    return env != nullptr ? env->outputLatency : 0;
}

// --- host state ------------------------------------------------------------------------------------

void CAudioWrapper::setHostStateParam(CAudioParam* param, double value, bool stamped)
{
    if (param == nullptr)
        return;
    CAudioParamLock scope(param->lock, nullptr);
    // Checked under the lock, so the format can't change between the check and the write. A
    // parameter that is undefined or holds items is left alone.
    if (!holdsNumbers(param))
        return;
    CAudioParamChangeContext changeContext;
    // A stamped change carries the clock as it stands before the block, since processBlock moves
    // env->time after its last sub-block. The latency flag is written with time 0 instead.
    changeContext.time = stamped ? env->time : 0.0;
    writeFirstElement(param, scope, value, param, changeContext);
}

void CAudioWrapper::setHostTempo(double bpm)
{
    // processBlock reports the tempo with every block, so an unchanged one is dropped here and the
    // parameter is written just on a change. The range test keeps NaN, zero and negative tempos
    // away from the graph.
    if (useHostTempo == 0 || !std::isfinite(bpm) || bpm <= 0.0 || bpm == hostTempo)
        return;
    hostTempo = bpm;
    setHostStateParam(paramBpm, bpm, true);
}

void CAudioWrapper::setHostRecording(bool recording)
{
    if (useHostRecording == 0 || (recording ? 1 : 0) == hostRecording)
        return;
    hostRecording = recording ? 1 : 0;
    setHostStateParam(paramRec, recording ? 1.0 : 0.0, true);
}

int32_t CAudioWrapper::oversamplingMode() const
{
    if (offline == 0)
        return realtimeOversamplingMode - 1;
    const double rate = env->sampleRate;
    // The level is meant for rates from 72 to below 144 kHz and moves one step against the rate
    // outside them. Level 1 gives mode 2 at 44100, 1 at 96000 and 0 at 192000. The result is held
    // to 0 .. 3, so level 3 at 48000 stays at 3 and level 0 at 192000 stays at 0.
    int32_t m = oversamplingLevel;
    if (rate < 72000.0)
        m = oversamplingLevel + 1;
    else if (rate >= 144000.0)
        m = oversamplingLevel - 1;
    return m < 0 ? 0 : (m > 3 ? 3 : m);
}

void CAudioWrapper::setOffline(bool isOffline)
{
    if ((isOffline ? 1 : 0) != offline) {
        offline = isOffline ? 1 : 0;
        setHostStateParam(paramOffline, isOffline ? 1.0 : 0.0, true);
    }
    // Worked out on each call, even when the offline state is the same, because while offline the
    // mode also depends on the sample rate. The comparison with the last mode sent prevents
    // repeated writes.
    const int32_t mode = oversamplingMode();
    if (mode == oversamplingModeSent)
        return;
    oversamplingModeSent = mode;
    setHostStateParam(paramOversamplingMode, mode, true);
}

void CAudioWrapper::notifyLatencyChange()
{
    ioChanged.store(1);
    // Arms clearLatencyChange, which does its work once for each notification.
    latencyCleared = 0;
    setHostStateParam(paramLatencyChange, 1.0, false);
}

void CAudioWrapper::clearLatencyChange()
{
    if (latencyCleared != 0)
        return;
    // Also withdraws a request that processBlock has not yet passed to the host.
    ioChanged.store(0);
    latencyCleared = 1;
    setHostStateParam(paramLatencyChange, 0.0, false);
}

// --- audio -------------------------------------------------------------------------------------------

void CAudioWrapper::processBlock(const void* const* inputs, void* const* outputs, int32_t frames)
{
    // Marked before any parameter is written, so work started by those writes already sees that it
    // is on an audio thread.
    markAudioThread();
    setOffline(isHostOffline());

    // Asks the host just for the fields in use; with neither in use the query is skipped
    // altogether.
    const int32_t filter =
        (useHostTempo != 0 ? kTimeFilterTempo : 0) + (useHostRecording != 0 ? kTimeFilterTransport : 0);
    CHostTimeInfo info;
    if (filter != 0 && getHostTimeInfo(filter, info)) {
        // A host that gives no valid tempo leaves the last one in force.
        if ((info.flags & CHostTimeInfo::kTempoValid) != 0)
            setHostTempo(info.tempo);
        if (useHostRecording != 0)
            setHostRecording((info.flags & CHostTimeInfo::kRecording) != 0);
    }

    // Compared once after the whole block, so several latency changes within it make one
    // notification, and a latency that ends where it began makes none.
    const int32_t before = env->outputLatency;
    vizCollector->update();
    // Comes after the host-state writes and before the first sub-block, so the graph starts the
    // block with its parameters settled.
    collector->applyPending(env->time);

    // Long blocks are cut so that no sub-block exceeds kMaxSubBlockFrames; were that 512, 1000
    // frames would run as 512 at offset 0 and 488 at offset 512. Zero frames skip the loop, and
    // the call then just applies parameters.
    for (int32_t offset = 0; offset < frames;) {
        const int32_t m = frames - offset < kMaxSubBlockFrames ? frames - offset : kMaxSubBlockFrames;
        runSubBlock(inputs, outputs, m, offset);
        offset += m;
    }
    // Advanced once for the whole block: 480 frames at 48000 add 0.01 seconds.
    if (frames > 0)
        env->time += static_cast<double>(frames) / env->sampleRate;
    if (env->outputLatency != before)
        notifyLatencyChange();
    // Comes after notifyLatencyChange, so a change found in this block reaches the host in the
    // same call. The exchange reads and clears in one step, so a flag set by another thread in
    // between is not lost.
    if (ioChanged.exchange(0) != 0)
        hostIOChanged();
}

void CAudioWrapper::runSubBlock(const void* const* inputs, void* const* outputs, int32_t frames, int32_t offset)
{
    // Follows the generation and not the host's current count: the graph expects data on every
    // channel its generation declared. Before the first reconfigure there is none, and nothing is
    // queued.
    const int32_t channels = inputGeneration != nullptr ? inputGeneration->channelCount : 0;
    for (int32_t i = 0; i < channels; ++i) {
        // Eight bytes per frame, since the graph works in doubles whatever the host sends. The
        // handle is passed on with queue below and is not released here.
        const int32_t handle = context->allocBuffer(frames * 8);
        auto* target = static_cast<double*>(context->address(handle));
        // A channel without host data is filled with silence: in the runs without a host buffer,
        // and when the input count has dropped below that of the generation since it began.
        const void* hostChannel = inputs != nullptr && i < inputChannelCount ? inputs[i] : nullptr;
        if (hostChannel == nullptr) {
            std::memset(target, 0, sizeof(double) * static_cast<size_t>(frames));
        } else if (doubleInput != 0) {
            // The pointer is cast before the offset is added, so the offset counts samples:
            // doubles here, floats in the other branch.
            std::memcpy(target, static_cast<const double*>(hostChannel) + offset,
                        sizeof(double) * static_cast<size_t>(frames));
        } else {
            const float* samples = static_cast<const float*>(hostChannel) + offset;
            for (int32_t f = 0; f < frames; ++f)
                target[f] = samples[f];
        }
        inputGeneration->queue(i, handle, frames);
    }
    // All channels are queued by now, so the graph can work through the sub-block with every input
    // at the same length.
    topProcess->process();
    writeOutputs(outputs, frames, offset);
}

void CAudioWrapper::writeOutputs(void* const* outputs, int32_t frames, int32_t offset)
{
    // Without host buffers no channel is copied, but the loop below still runs, so the output
    // module takes its sub-blocks and its clock moves on.
    const int32_t outputCount = outputs != nullptr ? outputModule->outputChannelCount : 0;
    // Frames delivered so far, per channel, because the graph may hand out the sub-block in
    // several parts.
    int32_t written[kMaxInternalChannels] = {};
    while (outputModule->beginSubBlock()) {
        // The graph's work is queued as kernel calls; they have to run before the samples are read
        // below.
        context->run();
        const int32_t available = outputModule->subBlockFrames;
        for (int32_t k = 0; k < outputModule->inputCount(); ++k) {
            const int32_t c = outputModule->inputKey(k);
            // A key outside the host's channels has no buffer to go to, and the check also keeps
            // written within its bounds.
            if (c < 0 || c >= outputCount)
                continue;
            // Stops at the end of the host's sub-block: with 256 frames, 192 written and 128
            // available, 64 are taken.
            const int32_t n = frames - written[c] < available ? frames - written[c] : available;
            if (n <= 0)
                continue;
            const double* samples = outputModule->inputSamples(k);
            void* hostChannel = outputs[c];
            if (hostChannel != nullptr && samples != nullptr) {
                if (outputModule->isDoubleOutput != 0) {
                    std::memcpy(static_cast<double*>(hostChannel) + offset + written[c], samples,
                                sizeof(double) * static_cast<size_t>(n));
                } else {
                    // Values below the smallest normal float (the graph's ±1e-11 denormal noise
                    // worked down by a gain, say) would reach the host as subnormal samples, which
                    // slow its own processing unless its thread flushes them: they become zero.
                    float* target = static_cast<float*>(hostChannel) + offset + written[c];
                    for (int32_t f = 0; f < n; ++f)
                        target[f] = std::fabs(samples[f]) < static_cast<double>(FLT_MIN)
                                        ? 0.0f
                                        : static_cast<float>(samples[f]);
                }
            }
            written[c] += n;
        }
        // The clock moves on after every input has been copied, since the samples belong to the
        // sub-block that ends here.
        outputModule->advanceClock();
        if (outputModule->endSubBlock())
            break;
    }
    // Whatever the graph didn't deliver becomes silence, so the host finds no leftovers in its
    // buffer. With 256 frames and 192 written the last 64 are zeroed; a channel that no key
    // reached is zeroed for the full length.
    for (int32_t c = 0; c < outputCount; ++c) {
        void* hostChannel = outputs[c];
        if (hostChannel == nullptr || written[c] >= frames)
            continue;
        const size_t rest = static_cast<size_t>(frames - written[c]);
        if (outputModule->isDoubleOutput != 0)
            std::memset(static_cast<double*>(hostChannel) + offset + written[c], 0, sizeof(double) * rest);
        else
            std::memset(static_cast<float*>(hostChannel) + offset + written[c], 0, sizeof(float) * rest);
    }
}

// --- parameters --------------------------------------------------------------------------------------

int32_t CAudioWrapper::hostParamCount() const
{
    return extParamList != nullptr ? extParamList->count() : 0;
}

CAudioExtParam* CAudioWrapper::hostParam(int32_t index) const
{
    return extParamList != nullptr ? extParamList->at(index) : nullptr;
}

int32_t CAudioWrapper::findHostIndex(CAudioParam* param, int32_t group, int32_t element) const
{
    // Gives -1 for a parameter, group or element that the host doesn't know, and beginParamEdit
    // and endParamEdit then tell the host nothing.
    const auto outer = hostParamMap.find(param);
    if (outer == hostParamMap.end())
        return -1;
    const auto inner = outer->second.find(group + element * 256);
    return inner != outer->second.end() ? inner->second : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t index = findHostIndex(param, group, element);
    if (index >= 0)
        beginHostEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t index = findHostIndex(param, group, element);
    if (index >= 0)
        endHostEdit(index);
}

void CAudioWrapper::importChannelLabels()
{
    CAudioParam* param = collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));
    // The parameter's lock is taken before wrapperLock; code that needs both has to keep this
    // order, or two threads can block each other.
    CAudioParamLock paramScope(param->lock, nullptr);
    wrapperLock.enter();
    const int32_t count = channelNames.count();
    bool equal = true;
    for (int32_t i = 0; i < count && equal; ++i)
        equal = param->getValueText(0, i).compare(channelNames[i]) == 0;
    // With no names, or names that match the labels already there, nothing is written and no undo
    // step appears.
    if (count == 0 || equal) {
        wrapperLock.leave();
        return;
    }
    // The names are copied into items while wrapperLock is held, and ids holds the number that
    // stands for each string. After that the lock can go, and setValues runs without it.
    CAudioParamData items;
    std::vector<double> ids;
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(items.addString(channelNames[i]));
    wrapperLock.leave();
    // The ids make sense just to a parameter with one string per element; another format leaves
    // the labels as they are.
    if (!param->info.isDefined || param->values.format().dataType != CAudioParamFormat::kString ||
        param->values.format().elementSize != 1)
        return;
    auto* undo = new CAudioParamUndoData(CString("Channel label import"), false, 0);
    CAudioParamChange change;
    change.group = 0;
    change.first = 0;
    change.count = count;
    // Labels beyond the new count are covered by the change too, so a shorter list doesn't keep
    // old names at its end.
    change.replaceRest = true;
    change.source = static_cast<CAudioExtParamHostBridge*>(this);
    change.format = param->values.format();
    // change points into ids and items, so both locals have to live until setValues returns.
    change.values = ids.data();
    change.items = &items;
    CAudioParamChangeContext changeContext;
    changeContext.undo = undo;
    param->setValues(change, &paramScope, changeContext);
    // Added after setValues has filled the step, and still under the parameter's lock, so no other
    // change to it can slip in between.
    interfaceBase->addStep(undo);
}

// --- window size -------------------------------------------------------------------------------------

int CAudioWrapper::updateWindowSize(CAudioParamLock* outer)
{
    if (useWindowResizing == 0 || paramWindowSize == nullptr)
        return 0;
    // A caller that already holds this lock passes its scope as outer; without one the lock is
    // taken afresh.
    CAudioParamLock scope(paramWindowSize->lock, outer);
    if (!paramWindowSize->info.isDefined)
        return 0;
    const CAudioParamStorage& values = paramWindowSize->values;
    const CAudioParamStorage& defaults = paramWindowSize->defaults;
    // A short default row repeats its last value, so a single 600 stands for 600 by 600; an empty
    // row gives 0.
    auto defaultAt = [&](int32_t element) {
        const int32_t length = defaults.sharedRowLength();
        if (length <= 0)
            return 0.0;
        return defaults.sharedRow()[element < length ? element : length - 1];
    };
    const bool hasGroup = values.groupCount() > 0;
    const int32_t elements = hasGroup ? values.elementCount(0) : 0;
    // Width and height fall back on their own: with one stored element the width comes from the
    // value and the height from the default.
    const double widthValue = elements >= 1 ? values.row(0)[0] : defaultAt(0);
    const double heightValue = elements >= 2 ? values.row(0)[1] : defaultAt(1);
    const auto width = static_cast<uint32_t>(roundHalfAwayToInt32(uiScale * widthValue));
    const auto height = static_cast<uint32_t>(roundHalfAwayToInt32(uiScale * heightValue));
    // An unchanged size ends here, so setting the same value again doesn't ask the host for a
    // resize.
    if (width == windowWidth && height == windowHeight)
        return 0;
    // Stored before the host is asked, so a call back into this method during the resize finds the
    // size equal and stops.
    windowWidth = width;
    windowHeight = height;
    // The host may call back into the parameters while it resizes: it is asked after the lock.
    if (started != 0)
        scope.addDeferredCall(&resizeCall, static_cast<int32_t>(width), static_cast<double>(height));
    return 1;
}

void CAudioWrapper::CResizeCall::notifyHostParamChange(int32_t width, double height)
{
    // A deferred call carries an int32_t and a double, so the height travels as the double and is
    // turned back here; a whole number of that size survives the trip exactly.
    m_owner->resizeHostWindow(width, static_cast<int32_t>(height));
}

CAudioWrapper::CWinSizeParamListener::~CWinSizeParamListener()
{
    // Disconnected here, while the object is still a complete listener; once this destructor ends,
    // its onNotify can no longer be called.
    connect(nullptr, nullptr);
}

void CAudioWrapper::CWinSizeParamListener::onNotify(const CBridgeNotification* record)
{
    // The change's scope still holds the parameter's lock: the size is read inside it.
    const CAudioParamNotification* change = CAudioParamNotification::from(record);
    // The change's scope is passed on as the outer lock; a record that is not a parameter change
    // passes null, and updateWindowSize then locks for itself.
    if (owner() != nullptr)
        owner()->updateWindowSize(change != nullptr ? change->lock : nullptr);
}

CAudioWrapper::CProgramChangeBridge::~CProgramChangeBridge()
{
    connect(nullptr, nullptr);
}

void CAudioWrapper::CProgramChangeBridge::onNotify(const CBridgeNotification* record)
{
    CAudioWrapper* instance = owner();
    // Changes that this instance sent itself are skipped, so it doesn't answer its own
    // notification. The sender is compared as a plain address, so it has to be stored as a
    // CAudioWrapper pointer and not as one of its bases.
    if (instance == nullptr || (record != nullptr && record->sender == static_cast<void*>(instance)))
        return;
    // Before start has finished, the host is not asked to refresh its display.
    if (instance->started != 0)
        instance->requestHostDisplayUpdate();
}

} // namespace qor
