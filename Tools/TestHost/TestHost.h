// TestHost: a small VST 2.4 host for the end-to-end tests and the run command. It loads a module,
// creates the effect through its entry point "VSTPluginMain" only, drives it through the
// interface record, and records every host callback it receives (with the effect argument, so a
// test can tell the entry point's version query, made before any effect exists).
//
// The callback answers what the options say: the host version, vendor and product strings, the
// process level, and time information (tempo and transport flags) or none; the idle and
// update-display calls answer 1, the size-window call resizes the editor's frame and answers 1.
// Several TestHosts may live on one thread, each with its own effect (two instances in one host
// process): a callback goes to the host whose effect made it, and one made before the entry point
// has returned (the effect not known yet) to the host that called it. Hosts are made and destroyed
// while no other thread is inside an effect.
//
// The editor: openEditor asks the effect's rectangle, makes a frame of that size (HostFrame.h: a
// window on Windows, none natively) and opens the editor in it; idleEditor dispatches the frame's
// messages and sends the editor's idle call; closeEditor closes the editor, then the frame.
//
// Threading: one thread drives the host and the effect, except that the callback may be entered
// from several threads at once (an effect called from a process thread and a second host thread
// calls back from both): the recording of calls is locked. Read calls() only while no other
// thread is inside the effect.
#pragma once

#include "Plugin/VstInterface.h"

#include "HostFrame.h"
#include "HostModule.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qor::testhost {

struct HostOptions {
    intptr_t version = 2400;
    std::string vendor = "Qor";
    std::string product = "Qor Test Host";
    bool offline = false;
    // The process level answered while not offline: hosts differ, some answer 1 where others answer 2.
    intptr_t onlineProcessLevel = 2;
    bool timeInfo = true;
    double tempo = 120.0;
    bool recording = false;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    // A minimal host: the callback answers the version query and 0 to everything else.
    bool answerOnlyVersion = false;
    // Keep a record of every callback (calls()); off where the recording's own allocations would
    // be counted against the effect (a callback from the process call).
    bool recordCalls = true;
    // Called with each callback's opcode before it is answered (tests look at the effect's state
    // at the moment it calls the host).
    std::function<void(int32_t opcode, int32_t index, intptr_t value)> onCall;
};

struct HostCall {
    bool withEffect;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

class TestHost {
public:
    explicit TestHost(HostOptions options = {});
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Loads the module and calls its entry point; false with error() when either fails (an entry
    // point that answers null is a failure too, with the callbacks it made recorded).
    bool open(const std::string& modulePath);
    // The same with an entry point linked into the calling program (no module is loaded).
    using EntryPoint = vst::AEffect* (*)(vst::HostCallback);
    bool open(EntryPoint entry);
    // effClose (the effect deletes itself), then the module is unloaded.
    void close();
    // The effect deleted as a host deletes one instance while it keeps others of the module: the
    // editor closed (its frame kept), effClose; the module stays loaded until close(). renewEffect
    // makes a new effect from the loaded module's entry point (false with error() as open).
    void closeEffect();
    bool renewEffect();

    vst::AEffect* effect() { return m_effect; }
    const std::string& error() const { return m_error; }
    HostOptions& options() { return m_options; }
    const std::vector<HostCall>& calls() const { return m_calls; }
    void clearCalls();
    int countCalls(int32_t opcode) const;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Sample rate, block size and effMainsChanged 1.
    void resume();
    void suspend() { dispatch(vst::effMainsChanged, 0, 0); }

    std::string parameterName(int32_t index) { return parameterText(vst::effGetParamName, index); }
    std::string parameterDisplay(int32_t index) { return parameterText(vst::effGetParamDisplay, index); }
    std::string parameterLabel(int32_t index) { return parameterText(vst::effGetParamLabel, index); }
    // The text a text opcode (name, display, label) writes for the parameter.
    std::string parameterText(int32_t opcode, int32_t index);
    // The index of the parameter with that name in any case, or -1.
    int32_t findParameter(const std::string& name);
    // Every parameter's name, comma-separated.
    std::string parameterNames();
    // The display text the effect gives the normalised value x (vendor-specific call 7).
    std::string valueText(int32_t index, float x);
    // Why the parameter does not take the display text, naming the values it takes ("DelayL takes a
    // number from 0.000 to 20.000 ms", "PhEnab takes Off or On"); empty when it takes it. A
    // parameter whose display texts at 0 and 1 are numbers takes a number between them, any other
    // one the display texts of its normalised values 0, 0.001, ..., 1, in any case.
    std::string parameterRefusal(int32_t index, const std::string& text);
    // Sets a parameter from its display text: a number (as a user types it: blanks around it, a
    // leading '+', an exponent) through the effect's vendor-specific call 27 (text to normalised
    // value) in its plain decimal form, a switch's text by the normalised value whose display text
    // it is; false when parameterRefusal refuses it or the effect does not convert it to a value
    // that displays as that number.
    bool setParameterText(int32_t index, const std::string& text);

    // effEditGetRect, the frame, effEditOpen with it; false with error() when the effect has no
    // rectangle, the frame cannot be made or the effect answers 0 (the frame is gone again).
    bool openEditor();
    // openEditor in its two steps, for a host that times them apart: the frame of the effect's
    // rectangle, then effEditOpen in it (false with error() as above).
    bool makeEditorFrame();
    bool openEditorInFrame();
    void idleEditor();
    void closeEditor();
    // closeEditor in its two steps: effEditClose and the messages it leaves, then the frame destroyed.
    void closeEditorInFrame();
    void destroyEditorFrame();
    bool isEditorOpen() const { return m_editorOpen; }
    HostFrame& editorFrame() { return m_frame; }

    // One process call over deinterleaved channels (null entries allowed) through the single- or
    // double-precision entry.
    void process(float** inputs, float** outputs, int32_t frames);
    void processDouble(double** inputs, double** outputs, int32_t frames);

private:
    // The parameter's range when its display texts at 0 and 1 are numbers: lowest, highest and
    // the tolerance their rounding to the displayed digits allows.
    bool numericRange(int32_t index, double& low, double& high, double& tolerance);
    // A switch's display texts, in order, and the normalised value of each.
    void switchTexts(int32_t index, std::vector<std::string>& texts, std::vector<float>& values);

    static intptr_t callback(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    intptr_t answer(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    HostOptions m_options;
    HostModule m_module;
    vst::AEffect* m_effect = nullptr;
    vst::VstTimeInfo m_time{};
    double m_samplePosition = 0.0;
    std::vector<HostCall> m_calls;
    mutable std::mutex m_callsLock; // guards m_calls against callbacks from two threads
    std::string m_error;
    HostFrame m_frame;
    bool m_editorOpen = false;
};

} // namespace qor::testhost
