// AudioEffect: our base of a VST 2.4 effect object. It owns the interface record (AEffect) that
// the host holds, routes the record's entries (dispatcher, the two process entries, set- and
// get-parameter) to virtual operations of the object, answers the basic dispatcher opcodes with
// the defaults hosts rely on, and wraps the host callback.
//
// Defaults: sample rate 44100 and block size 1024 until the host sets them; one current program
// (0) that effSetProgram changes only for values below the program count (negative ones pass, as
// the interface always did); effClose calls close() and deletes the object; the deprecated
// accumulating process entry does nothing; the interface version field is 1.
//
// Host texts: every dispatcher call that writes a text gives the operation a zeroed buffer of the
// interface's size and copies at most that many bytes (terminator included) to the host's
// pointer; a null text pointer answers 0 without calling the operation. Texts from the host are
// read only up to their interface size.
//
// Threading: the object is made on the host's loading thread; the dispatcher runs on the host's
// dispatcher and editor threads, the process entries on its process thread. This base takes no lock.
#pragma once

#include "AEffEditor.h"
#include "VstInterface.h"

#include <cstdint>

namespace qor {

class AudioEffect {
public:
    // host may be null: every host call then answers 0.
    AudioEffect(vst::HostCallback host, int32_t programCount, int32_t parameterCount);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    vst::AEffect* getAeffect() { return &m_effect; }
    // The object behind a record made by this class; null for a null or foreign record.
    static AudioEffect* fromEffect(vst::AEffect* effect);

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // --- operations reached through the record and the dispatcher --------------------------------
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { m_sampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { m_blockSize = frames; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) {}
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {}
    virtual void setParameter(int32_t index, float value) {}
    virtual float getParameter(int32_t index) { return 0.0f; }
    virtual void setProgram(int32_t program) { m_currentProgram = program; }
    virtual int32_t getProgram() { return m_currentProgram; }
    // name: zero-terminated, at most vst::kMaxProgNameLen bytes read.
    virtual void setProgramName(const char* name) {}
    // Text operations write into a zeroed buffer of the interface's size (size includes the zero).
    virtual void getProgramName(char* name, int32_t size) {}
    virtual void getParameterLabel(int32_t index, char* text, int32_t size) {}
    virtual void getParameterDisplay(int32_t index, char* text, int32_t size) {}
    virtual void getParameterName(int32_t index, char* text, int32_t size) {}
    // data receives a pointer the object keeps valid until the next call; answers the byte count.
    virtual int32_t getChunk(void** data, bool isPreset) { return 0; }
    // data is never null and size never negative here; answers 1 when taken.
    virtual int32_t setChunk(const void* data, int32_t size, bool isPreset) { return 0; }

    // --- set-up, for the derived object --------------------------------------------------------
    void setUniqueID(int32_t id) { m_effect.uniqueID = id; }
    void setNumInputs(int32_t count) { m_effect.numInputs = count; }
    void setNumOutputs(int32_t count) { m_effect.numOutputs = count; }
    void setNumPrograms(int32_t count);
    void setNumParams(int32_t count);
    void setInitialDelay(int32_t frames) { m_effect.initialDelay = frames; }
    void programsAreChunks(bool state) { setFlag(vst::effFlagsProgramChunks, state); }
    void canProcessReplacing(bool state) { setFlag(vst::effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(vst::effFlagsCanDoubleReplacing, state); }
    // Takes ownership (an earlier editor is deleted); a non-null editor sets the has-editor flag.
    void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() { return m_editor; }
    float getSampleRate() const { return m_sampleRate; }
    int32_t getBlockSize() const { return m_blockSize; }
    int32_t getNumPrograms() const { return m_programCount; }
    int32_t getNumParams() const { return m_parameterCount; }

    // --- host calls ----------------------------------------------------------------------------
    // The host's answer; 0 without a host callback.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // audioMasterVersion; an answer of 0 counts as 1.
    int32_t getMasterVersion();
    vst::HostCallback hostCallback() const { return m_host; }

protected:
    void setFlag(int32_t flag, bool state);

    vst::AEffect m_effect{};
    vst::HostCallback m_host;
    AEffEditor* m_editor = nullptr;
    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    int32_t m_programCount;
    int32_t m_parameterCount;
    int32_t m_currentProgram = 0;
};

// Copies text into out (size bytes, zero included), cut to size - 1 bytes; out is zero-terminated.
void copyHostText(char* out, int32_t size, const char* text);
// The length of a zero-terminated text, read no further than limit bytes (limit when none is found).
int32_t boundedTextLength(const char* text, int32_t limit);

} // namespace qor
