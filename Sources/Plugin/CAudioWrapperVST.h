// CAudioWrapperVST: one plug-in instance as a VST 2.4 effect. It is at once the
// effect object the host drives (AudioEffectX) and the host-independent
// instance (CAudioWrapper); every host call is translated here and forwarded to
// the instance, and the instance's host operations (automate, update display,
// edit gestures, I/O changed, process level, time information) become host
// callbacks.
//
// Made by VSTPluginMain: construct, init (a failure leaves an object that is
// only deleted), then the host's calls. The flags are has-editor,
// programs-as-chunks, replacing and double replacing (0x1031): init makes the
// editor object (CAudioWrapperVSTEditor), which answers the editor calls and
// the vendor-specific 'stCA'/'Whee' call (the mouse wheel). Channels:
// the project's internal count, or 2 below host version 2300, with the global
// setting "force-2ch" or for the host product "Sony ACID Pro".
//
// Texts to the host are the instance's strings in 8-bit form (the low byte of
// each character), cut to the interface's sizes. Chunks: CHostChunk, over the
// master registry.
//
// Threading: see processingLock below. Everything else runs on the host's
// dispatcher thread, set- and get-parameter on any host thread; the
// floating-point guard is entered at every entry.
#pragma once

#include "AudioEffectX.h"

#include "Audio/Instance/CAudioWrapper.h"

#include "Core/CByteBuffer.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CAudioWrapperVST : public AudioEffectX, public CAudioWrapper {
public:
    static constexpr int32_t kMinMultiChannelHostVersion = 2300;
    // effCanDo "hasCockosExtensions" and the answer of the handled
    // vendor-specific calls.
    static constexpr int32_t kCockosAnswer = static_cast<int32_t>(0xBEEF0000u);
    static constexpr intptr_t kVendorHandled = 0xBEEF;

    explicit CAudioWrapperVST(vst::HostCallback host);
    ~CAudioWrapperVST() override;

    // --- the effect (AudioEffect, AudioEffectX)
    // --------------------------------------------------
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name, int32_t size) override;
    void getParameterLabel(int32_t index, char* text, int32_t size) override;
    void getParameterDisplay(int32_t index, char* text, int32_t size) override;
    void getParameterName(int32_t index, char* text, int32_t size) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(const void* data, int32_t size, bool isPreset) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text, int32_t size) override;
    bool setSpeakerArrangement(const vst::VstSpeakerArrangement* input,
                               const vst::VstSpeakerArrangement* output) override;
    bool getSpeakerArrangement(vst::VstSpeakerArrangement** input, vst::VstSpeakerArrangement** output) override;
    bool setProcessPrecision(intptr_t precision) override;
    int32_t processEvents(const vst::VstEvents* events) override;
    bool getEffectName(char* text, int32_t size) override;
    bool getVendorString(char* text, int32_t size) override;
    bool getProductString(char* text, int32_t size) override;
    int32_t getVendorVersion() override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    intptr_t canDo(const char* text) override;
    int32_t getPlugCategory() override;

    // A MIDI event (command = status high nibble, channel = low nibble, time in
    // seconds from the block's start). Nothing here: the product takes no MIDI.
    virtual void onMidiEvent(int32_t command, int32_t channel, int32_t data1, int32_t data2, double time) {}

    // --- the instance's host operations (CAudioWrapper)
    // ------------------------------------------
    [[nodiscard]] CErrorTrace* init() override;
    void notifyHostParamChange(int32_t index, double normalisedValue) override;
    int64_t requestHostDisplayUpdate() override;
    int64_t beginHostEdit(int32_t hostIndex) override;
    int64_t endHostEdit(int32_t hostIndex) override;
    int64_t resizeHostWindow(int32_t width, int32_t height) override;
    bool isHostOffline() override;
    bool getHostTimeInfo(int32_t filter, CHostTimeInfo& out) override;
    int64_t hostIOChanged() override;

    // --- fields
    // ------------------------------------------------------------------------------------
    // Serialises processing with every host call that reconfigures the graph or
    // replaces its state: each process call holds it for its whole length, and so
    // do suspend, resume, set-chunk, program changes and process-precision
    // changes from the host's other threads. Uncontended in normal use (hosts do
    // not overlap these calls), so a process call only pays an uncontended enter.
    CCriticalSection processingLock;
    CByteBuffer chunkBuffer;
    vst::VstSpeakerArrangement* inputArrangement = nullptr;  // owned copy (malloc'd), may be null
    vst::VstSpeakerArrangement* outputArrangement = nullptr; // owned copy (malloc'd), may be null
    uint8_t doublePrecision = 0;
    CString hostProduct;
    CString hostVendor;
    uint8_t hostOffline = 0;
    int32_t declaredInputs = 0;
    int32_t declaredOutputs = 0;
    int32_t hostVersion = 0;
    // Processing is switched on: set at the end of resume, cleared at suspend, read by each
    // process call without taking the audio environment's lock (other threads take that one).
    std::atomic<bool> switchedOn{false};

private:
    // Names the input channels from the stored input arrangement (or
    // "IN1".."INn").
    void nameChannels();
    void runBlock(const void* const* inputs, void* const* outputs, int32_t frames, bool isDouble);
    // The output channels the host processes with: those of its speaker arrangement, else the
    // declared ones.
    int32_t hostOutputCount() const { return outputArrangement ? outputArrangement->numChannels : declaredOutputs; }
    // Zeros frames samples of every host output channel (null channels skipped).
    void writeSilence(void* const* outputs, int32_t frames, bool isDouble) const;
};

// The 8-bit form of text (low byte of each character) cut to maxBytes, into out
// (size bytes, zero included; maxBytes is cut to size - 1).
void copyText8(const CString& text, char* out, int32_t size, int32_t maxBytes);

} // namespace qor
