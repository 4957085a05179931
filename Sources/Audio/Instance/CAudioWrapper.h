// CAudioWrapper: the host-independent core of one plug-in instance. init builds the instance's
// object tree from the "plugin" template that "shared::audio" names, checks the project attributes
// ("shared::project"), finds the objects processing needs and makes the top process
// ("plugin.modMain") and the output process ("plugin.modOutput"). start, resume and suspend drive
// the process graph; processBlock runs one host block through it; the host-state parameters of
// "plugin.modMain" mirror the host's offline state, tempo, recording and latency notices; five
// settings-bound parameters follow the settings stores (CGlobalParam).
//
// It knows no host interface. What it must ask or tell the host goes through the virtual
// operations below, which a host binding implements (the VST binding derives from this class);
// every one that reaches the host answers the host's reply as a signed 64-bit integer. The host
// binding owns the floating-point guard and its processing lock around suspend, resume and
// processBlock.
//
// Life: construct, init (a failure leaves a partly built instance that is only destroyed), start
// (once), then resume / processBlock ... / suspend as the host switches processing. The binding
// sets the block size, sample rate, channel counts and sample formats before each resume
// (setBlockSize, setSampleRate, setIOChannelCounts, setDoublePrecision).
//
// Latency: a change of the graph's output latency found by a block sets "host-latency-change" to 1
// and ends that block with hostIOChanged(); one found by a priming run (start, resume, suspend)
// only sets the parameter. The binding reports latency() as the initial delay at each resume and
// then calls clearLatencyChange().
//
// Threading: init and start on the thread that creates the instance; resume, suspend and the
// setters of the configuration on the host's dispatcher thread; processBlock on the host's
// process thread (serialised with resume and suspend by the binding). The audio environment's
// lock guards the channel counts and the reconfigure flag, the wrapper lock the channel names.
// Settings-bound parameters write their settings files on the thread that changed the parameter,
// after its lock is left, and never on the thread that runs processBlock (see CGlobalParam).
#pragma once

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/Link/CAudioInterfaceInstance.h"
#include "Core/CApplicationDataBridge.h"
#include "Core/CBridge.h"
#include "Core/COwnedBridge.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/Platform/PlatformSync.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qor {

class CApplicationData;
class CAudioCCTable;
class CAudioEnv;
class CAudioExtParam;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioLinkGeneration;
class CAudioLinkOutput;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CAudioVizCollector;
class CErrorTrace;
class CModOutput;
class CObject;
class CQUELMContext;
class CQUELMContextObject;
struct CAudioProcessServices;

// What the host answers to a time-information request (only the fields the instance reads).
struct CHostTimeInfo {
    static constexpr int32_t kTempoValid = 0x400;
    static constexpr int32_t kRecording = 8;
    double tempo = 0.0; // beats per minute
    int32_t flags = 0;
};

class CAudioWrapper : public CAudioExtParamHostBridge, public CAudioInterfaceInstance {
public:
    // Sub-blocks of a host block hold at most this many frames.
    static constexpr int32_t kMaxSubBlockFrames = 512;
    // Free buffer slots given memory at every resume, beyond those the graph used so far.
    static constexpr int32_t kReservedBufferSlots = 64;
    // Time-information filters: tempo, and transport (recording).
    static constexpr int32_t kTimeFilterTempo = 1024;
    static constexpr int32_t kTimeFilterTransport = 14;
    static constexpr int32_t kMaxInternalChannels = 32;
    static constexpr int32_t kMaxGroups = 8;

    // A settings-bound parameter: element 0 of group 0 of one audio parameter and the "dstr" value
    // of one settings key, kept equal both ways. A parameter change (from any instance's thread but
    // the audio thread's own block work) writes the key after the parameter's lock is left; a
    // settings write (from any instance) sets the parameter. Echoes are cut by the source test.
    class CGlobalParam : public CBridge {
    public:
        class CDataBridge : public CApplicationDataBridge<CGlobalParam> {
        public:
            ~CDataBridge() override;
            void onNotify(const CBridgeNotification* record) override;
        };

        // Runs the settings write of a change once the parameter's lock is left (the change's
        // outermost lock scope calls it).
        static constexpr int kMaxWriteAttempts = 4;

        class CWriteCall : public CAudioExtParamHostBridge {
        public:
            explicit CWriteCall(CGlobalParam* owner) : m_owner(owner) {}
            void notifyHostParamChange(int32_t index, double value) override;

        private:
            CGlobalParam* m_owner;
        };

        CGlobalParam();
        ~CGlobalParam() override;

        // Binds param (from collector, made on first use) to key of store; the parameter takes the
        // stored text when there is one that its converter reads.
        void bind(CApplicationData& store, CAudioParamCollector* collector, const CString& path, const CString& key);
        void onNotify(const CBridgeNotification* record) override;

        // The text of element 0 of group 0 through the first converter; false while undefined or
        // empty. The parameter's lock is held by the caller.
        bool currentText(CString& out) const;
        // Sets element 0 of group 0 from a text through the first converter, with this object as
        // the source; nothing when undefined or the text does not convert.
        void applyText(const CString& text);
        // currentText under the parameter's lock.
        bool lockedText(CString& out) const;
        // The stored text, or the default text when the store holds none.
        CString storedText();
        // Writes the text the last change left: at once (one such write at a time in the process),
        // or through the settings writer's thread on a thread that processes audio.
        void writePending();

        CDataBridge dataBridge;
        CWriteCall writeCall;
        CCriticalSection pendingLock; // guards pendingText and hasPending
        CString pendingText;
        bool hasPending = false;
        CAudioParam* param = nullptr;
        CApplicationData* store = nullptr;
        CString key;
        CString defaultText;
    };

    // Follows "plugin.modMain.main-window-size" into the editor size.
    class CWinSizeParamListener : public COwnedBridge<CAudioWrapper> {
    public:
        using COwnedBridge<CAudioWrapper>::COwnedBridge;
        ~CWinSizeParamListener() override;
        void onNotify(const CBridgeNotification* record) override;
    };

    // The host's resize call (index = width, value = height), deferred by a parameter scope until
    // its lock is left.
    class CResizeCall : public CAudioExtParamHostBridge {
    public:
        explicit CResizeCall(CAudioWrapper* owner) : m_owner(owner) {}
        void notifyHostParamChange(int32_t width, double height) override;

    private:
        CAudioWrapper* m_owner;
    };

    // Asks the host to refresh its display when the master registry changes for another reason
    // than this instance.
    class CProgramChangeBridge : public COwnedBridge<CAudioWrapper> {
    public:
        using COwnedBridge<CAudioWrapper>::COwnedBridge;
        ~CProgramChangeBridge() override;
        void onNotify(const CBridgeNotification* record) override;
    };

    CAudioWrapper();
    // Tolerates every state a failed init leaves.
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // --- host operations (the binding implements them) ---------------------------------------
    void notifyHostParamChange(int32_t index, double normalisedValue) override = 0;
    // Builds the instance; null on success, else the first error with location lines.
    [[nodiscard]] virtual CErrorTrace* init();
    virtual int64_t requestHostDisplayUpdate() = 0;
    virtual int64_t beginHostEdit(int32_t hostIndex) = 0;
    virtual int64_t endHostEdit(int32_t hostIndex) = 0;
    // 0 and nothing here.
    virtual int64_t resizeHostWindow(int32_t width, int32_t height);
    // The host's process level is offline (the block's first step). False here.
    virtual bool isHostOffline();
    // Asks the host for time information with filter; false when it has none.
    virtual bool getHostTimeInfo(int32_t filter, CHostTimeInfo& out);
    // The host's I/O-changed call, at the end of a block whose latency changed. 0 here.
    virtual int64_t hostIOChanged();

    // --- life ------------------------------------------------------------------------------------
    // Once, after init succeeded: attaches the interface base, connects the program-change bridge,
    // attaches the parameters to the registries, then resume and suspend (one priming run each).
    void start();
    void resume();
    void suspend();

    // --- configuration (the binding's resume and precision calls) --------------------------------
    // A rate that is 0, negative or not finite is ignored.
    void setSampleRate(double rate);
    void setBlockSize(int32_t frames);
    // Main input and output channel counts (each 0 .. 32); a change marks a reconfiguration.
    void setIOChannelCounts(int32_t inputs, int32_t outputs);
    // Host buffers of 64-bit samples on the input side and the output side.
    void setDoublePrecision(bool inputs, bool outputs);
    // The host's channel names, one per input channel (under the wrapper lock).
    void setChannelNames(const std::vector<CString>& names);

    // --- host state ------------------------------------------------------------------------------
    // Only with host tempo; a tempo that is 0, negative or not finite is ignored.
    void setHostTempo(double bpm);
    void setHostRecording(bool recording);
    void setOffline(bool offline);
    void notifyLatencyChange();
    void clearLatencyChange();

    // --- audio -----------------------------------------------------------------------------------
    // Runs one host block: inputs[i] / outputs[c] are host channels of 32-bit or 64-bit samples
    // (setDoublePrecision), any of them may be null (silent input, untouched output); the arrays
    // themselves may be null when their channel count is 0. frames 0 runs the bookkeeping only.
    void processBlock(const void* const* inputs, void* const* outputs, int32_t frames);

    // --- parameters ------------------------------------------------------------------------------
    int32_t hostParamCount() const;
    // Null outside 0 .. hostParamCount() - 1.
    CAudioExtParam* hostParam(int32_t index) const;

    // --- editor link (CAudioInterfaceInstance) -------------------------------------------------
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void importChannelLabels() override;
    int32_t internalChannelCount() const override { return intChannelCount; }
    int32_t groupCount() const override { return paramGroupCount; }
    void ioChannelCounts(int32_t& inputs, int32_t& outputs, int32_t& apartInputs) override;
    double sampleRate() override;

    // --- window size -----------------------------------------------------------------------------
    // Reads the size under the parameter's lock (inside outer, when given). 0: nothing to do; 1:
    // the new size is kept. A started instance then asks the host to resize (resizeHostWindow)
    // once the parameter's lock is left, never under it.
    int updateWindowSize(CAudioParamLock* outer = nullptr);

    // The graph's output latency in frames.
    int32_t latency() const;
    bool isStarted() const { return started != 0; }

    // --- fields (the binding reads them) ---------------------------------------------------------
    uint8_t started = 0;
    CObject* rootObject = nullptr; // owned (destroyTree)
    CObject* projectObject = nullptr;
    CObject* pluginObject = nullptr;
    CAudioExtParamList* extParamList = nullptr;
    CAudioParamRegistry* masterRegistry = nullptr;
    uint32_t pluginCode = 0;
    int32_t intChannelCount = 0;
    int32_t paramGroupCount = 0;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    int32_t versionThird = 0;
    uint8_t forceTwoChannels = 0;
    std::atomic<uint8_t> ioChanged{1};
    CQUELMContext* context = nullptr;
    CAudioLinkOutput* inputLink = nullptr;
    CAudioLinkGeneration* inputGeneration = nullptr;
    int32_t inputChannelCount = 0;
    int32_t outputChannelCount = 0;
    uint8_t reconfigureFlag = 0;
    int32_t apartInputCount = 0;
    CStringArray channelNames;
    CCriticalSection wrapperLock;
    CAudioEnv* env = nullptr;
    CAudioInterfaceBase* interfaceBase = nullptr;
    CQUELMContextObject* contextObject = nullptr;
    std::unique_ptr<CAudioProcessServices> services;
    CAudioVizCollector* vizCollector = nullptr;
    CAudioParamCollector* collector = nullptr;
    CString appName;
    CString appVendor;
    CAudioProcessDefBase* mainDefinition = nullptr;
    CString mainProcessName;
    CAudioProcessBase* topProcess = nullptr; // owned
    CAudioProcessDefBase* outputDefinition = nullptr;
    CString outputProcessName;
    CAudioProcessBase* outputProcess = nullptr; // owned
    CModOutput* outputModule = nullptr;
    CAudioCCTable* ccTable = nullptr;
    // parameter -> (group + element x 256 -> host index)
    std::map<CAudioParam*, std::map<int32_t, int32_t>> hostParamMap;
    uint8_t doubleInput = 0;
    uint8_t doubleOutput = 0;
    uint8_t latencyCleared = 0;
    int32_t realtimeOversamplingMode = 0;
    int32_t oversamplingLevel = 1;
    int32_t oversamplingModeSent = 0;
    double hostTempo = 0.0;
    uint8_t hostRecording = 0;
    uint8_t useHostTempo = 0;
    uint8_t useHostRecording = 0;
    uint8_t offline = 0;
    CAudioParam* paramOversamplingMode = nullptr;
    CAudioParam* paramOffline = nullptr;
    CAudioParam* paramLatencyChange = nullptr;
    CAudioParam* paramBpm = nullptr;
    CAudioParam* paramRec = nullptr;
    CAudioParam* paramBypassEnable = nullptr;
    CAudioParam* paramWindowSize = nullptr;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    uint8_t useWindowResizing = 0;
    std::unique_ptr<CWinSizeParamListener> winSizeListener;
    CResizeCall resizeCall{this};
    std::vector<std::unique_ptr<CGlobalParam>> globalParams;
    CProgramChangeBridge programChangeBridge;

    // --- pieces of init (public for tests) ------------------------------------------------------
    // "plugin-code": exactly four characters, packed big-endian.
    [[nodiscard]] CErrorTrace* acquirePluginCode();
    // "app-version": two or three dot-separated integers (decimal or hexadecimal after "0x", "0X",
    // "#" or "$"), none negative.
    [[nodiscard]] CErrorTrace* parseVersion();
    // The oversampling mode of the current offline state and sample rate.
    int32_t oversamplingMode() const;
    // Appends a new, unbound settings-bound parameter.
    CGlobalParam* addGlobalParam();

private:
    // The host index of an audio parameter's element, or -1 when no host parameter exposes it.
    int32_t findHostIndex(CAudioParam* param, int32_t group, int32_t element) const;
    // A new input generation when marked, then one priming frame through the graph.
    void reconfigure();
    // Feeds one sub-block of frames frames at frame offset into the input rings (null inputs:
    // zeros), runs the top process and pulls the output process into outputs (null: drain only).
    void runSubBlock(const void* const* inputs, void* const* outputs, int32_t frames, int32_t offset);
    // Drains the output process into the host outputs of one sub-block; zero-fills what it did
    // not deliver.
    void writeOutputs(void* const* outputs, int32_t frames, int32_t offset);
    // One host-state write: element 0 of group 0, rest replaced, source the parameter, stamped
    // with time when stamped is set (not merged), else plain.
    void setHostStateParam(CAudioParam* param, double value, bool stamped);
};

} // namespace qor
