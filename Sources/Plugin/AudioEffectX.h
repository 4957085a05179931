// AudioEffectX: the VST 2.x part of our effect base. It answers the extended dispatcher opcodes
// through virtual operations (events, automation, text to value, indexed program names,
// category, speaker arrangements, names and versions, vendor-specific calls, capabilities, tail,
// process precision, editor keys and knob mode) and wraps the extended host calls.
//
// Defaults: every operation answers 0 or false except canParameterBeAutomated (true), the tail
// size 0 and the VST version 2400 (AudioEffect). Pointers from the host are checked before use:
// a null text, event list or arrangement answers 0 without calling the operation; an arrangement
// with a negative channel count or a speaker name without a terminator within its 64 bytes is
// refused the same way.
//
// Threading: as AudioEffect.
#pragma once

#include "AudioEffect.h"

namespace qor {

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    virtual int32_t processEvents(const vst::VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(int32_t index) { return true; }
    virtual bool string2parameter(int32_t index, const char* text) { return false; }
    // text: a zeroed buffer of size bytes (the interface's 24).
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text, int32_t size) { return false; }
    virtual int32_t getPlugCategory() { return vst::kPlugCategUnknown; }
    // Both arrangements are valid records here (not null, counts not negative, names terminated).
    virtual bool setSpeakerArrangement(const vst::VstSpeakerArrangement* input,
                                       const vst::VstSpeakerArrangement* output)
    {
        return false;
    }
    virtual bool getSpeakerArrangement(vst::VstSpeakerArrangement** input, vst::VstSpeakerArrangement** output)
    {
        *input = nullptr;
        *output = nullptr;
        return false;
    }
    virtual bool setBypass(bool state) { return false; }
    virtual bool getEffectName(char* text, int32_t size) { return false; }
    virtual bool getVendorString(char* text, int32_t size) { return false; }
    virtual bool getProductString(char* text, int32_t size) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) { return 0; }
    // text: zero-terminated, not null.
    virtual intptr_t canDo(const char* text) { return 0; }
    virtual int32_t getGetTailSize() { return 0; }
    virtual bool setProcessPrecision(intptr_t precision) { return false; }

    // --- host calls ----------------------------------------------------------------------------
    // audioMasterGetTime with the filter; the host's record or null.
    const vst::VstTimeInfo* getTimeInfo(int32_t filter);
    bool ioChanged() { return callHost(vst::audioMasterIOChanged) != 0; }
    bool sizeWindow(int32_t width, int32_t height) { return callHost(vst::audioMasterSizeWindow, width, height) != 0; }
    int32_t getCurrentProcessLevel() { return static_cast<int32_t>(callHost(vst::audioMasterGetCurrentProcessLevel)); }
    // The host's text into a buffer of vst::kMaxVendorStrLen + 1 bytes; false when the host
    // answers 0. The buffer's last byte is zeroed whatever the host wrote.
    bool getHostVendorString(char* text);
    bool getHostProductString(char* text);
    bool updateDisplay() { return callHost(vst::audioMasterUpdateDisplay) != 0; }
    bool beginEdit(int32_t index) { return callHost(vst::audioMasterBeginEdit, index) != 0; }
    bool endEdit(int32_t index) { return callHost(vst::audioMasterEndEdit, index) != 0; }

    // Whether a host's arrangement record may be read: not null, a channel count from 0 up, and
    // every speaker name of the counted speakers terminated within its 64 bytes.
    static bool isReadableArrangement(const vst::VstSpeakerArrangement* arrangement);
};

} // namespace qor
