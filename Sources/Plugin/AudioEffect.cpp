/*
 * Connects the C interface of a VST 2.4 host to an effect object. The constructor fills the record
 * the host works with: entry functions plus a pointer back to the object. The entries, apart from
 * the empty accumulating one, recover the object through fromEffect and forward the call. Opcodes
 * go to dispatcher, which adapts their arguments and calls the effect's methods or its editor.
 * callHost is the way back, passing the same record to the host. The object's life ends in
 * dispatcher, on effClose.
 */
#include "AudioEffect.h"

#include "Core/CHostCallScope.h"

#include <cstdint>
#include <cstring>

namespace qor {
namespace {

// After effClose the object no longer exists when dispatcher returns, so only the answer may be
// used here.
intptr_t dispatchEntry(vst::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    AudioEffect* object = AudioEffect::fromEffect(effect);
    return object ? object->dispatcher(opcode, index, value, ptr, opt) : 0;
}

// The deprecated accumulating entry: hosts of this interface version call the replacing entries.
void accumulatingEntry(vst::AEffect*, float**, float**, int32_t) {}

void processEntry(vst::AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    // For a record that fromEffect rejects, the output buffers stay as they are.
    if (AudioEffect* object = AudioEffect::fromEffect(effect))
        object->processReplacing(inputs, outputs, frames);
}

void processDoubleEntry(vst::AEffect* effect, double** inputs, double** outputs, int32_t frames)
{
    if (AudioEffect* object = AudioEffect::fromEffect(effect))
        object->processDoubleReplacing(inputs, outputs, frames);
}

void setParameterEntry(vst::AEffect* effect, int32_t index, float value)
{
    if (AudioEffect* object = AudioEffect::fromEffect(effect))
        object->setParameter(index, value);
}

float getParameterEntry(vst::AEffect* effect, int32_t index)
{
    AudioEffect* object = AudioEffect::fromEffect(effect);
    return object ? object->getParameter(index) : 0.0f;
}

// Runs a text operation on a zeroed buffer of the interface's size and copies the result to the
// host's pointer within that size.
template <typename Operation>
intptr_t answerText(void* ptr, int32_t size, Operation operation)
{
    if (ptr == nullptr)
        return 0;
    // The buffer has a fixed length, so size must not exceed kMaxVendorStrLen + 1. Zeroing it
    // makes the answer an empty string when the operation writes nothing.
    char text[vst::kMaxVendorStrLen + 1] = {};
    operation(text, size);
    copyHostText(static_cast<char*>(ptr), size, text);
    return 1;
}

} // namespace

void copyHostText(char* out, int32_t size, const char* text)
{
    if (out == nullptr || size <= 0)
        return;
    // One byte of size is kept for the terminator: with size 8, "Frequency" is cut to the seven
    // characters "Frequen".
    const int32_t length = text ? boundedTextLength(text, size - 1) : 0;
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
}

int32_t boundedTextLength(const char* text, int32_t limit)
{
    int32_t length = 0;
    // The limit is tested first, so text[limit] is never read and the text needs no terminator
    // within the limit.
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

AudioEffect::AudioEffect(vst::HostCallback host, int32_t programCount, int32_t parameterCount)
    : m_host(host), m_programCount(programCount), m_parameterCount(parameterCount)
{
    m_effect.magic = vst::kEffectMagic;
    m_effect.dispatcher = dispatchEntry;
    m_effect.process = accumulatingEntry;
    m_effect.setParameter = setParameterEntry;
    m_effect.getParameter = getParameterEntry;
    m_effect.numPrograms = programCount;
    m_effect.numParams = parameterCount;
    m_effect.numInputs = 1;
    m_effect.numOutputs = 2;
    m_effect.ioRatio = 1.0f;
    // fromEffect needs this pointer together with magic; the entries reach the object through it.
    m_effect.object = this;
    m_effect.version = 1;
    m_effect.processReplacing = processEntry;
    m_effect.processDoubleReplacing = processDoubleEntry;
}

AudioEffect::~AudioEffect()
{
    delete m_editor;
}

AudioEffect* AudioEffect::fromEffect(vst::AEffect* effect)
{
    // The magic is compared before object is used, so a record with another magic never has its
    // pointer followed.
    if (effect == nullptr || effect->magic != vst::kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

void AudioEffect::setNumPrograms(int32_t count)
{
    // The count is held twice: dispatcher checks effSetProgram against the member, the host reads
    // the record. Both must change together.
    m_programCount = count;
    m_effect.numPrograms = count;
}

void AudioEffect::setNumParams(int32_t count)
{
    m_parameterCount = count;
    m_effect.numParams = count;
}

void AudioEffect::setEditor(AEffEditor* editor)
{
    // Passing the current editor again must not delete it, since it stays in use. Passing null
    // deletes the old editor and clears the flag.
    if (editor != m_editor)
        delete m_editor;
    m_editor = editor;
    setFlag(vst::effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(int32_t flag, bool state)
{
    // Changes only the bits of flag: clearing 1 in flags 5 leaves 4.
    m_effect.flags = state ? (m_effect.flags | flag) : (m_effect.flags & ~flag);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    if (!m_host)
        return 0;
    // The host may run the editor's windows before it returns: their input is handled as it comes,
    // and what must wait for the code that made this call waits for it (CHostCallScope).
    CHostCallScope call;
    return m_host(&m_effect, opcode, index, value, ptr, opt);
}

int32_t AudioEffect::getMasterVersion()
{
    const intptr_t version = callHost(vst::audioMasterVersion);
    // callHost also answers 0 when there is no host callback, so that case reports version 1 too.
    return version == 0 ? 1 : static_cast<int32_t>(version);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode) {
    case vst::effOpen:
        open();
        return 0;
    case vst::effClose:
        // close runs while the object is still whole.
        close();
        // The object must have been created with new. No member may be touched from here on, so
        // the case returns a constant at once.
        delete this;
        return 1;
    case vst::effSetProgram:
        // A value below the 32-bit range names no program; cut to 32 bits it could name one.
        if (value < m_programCount && value >= INT32_MIN)
            setProgram(static_cast<int32_t>(value));
        return 0;
    case vst::effGetProgram:
        return getProgram();
    case vst::effSetProgramName: {
        if (ptr == nullptr)
            return 0;
        // The extra byte holds the terminator, so a name of kMaxProgNameLen characters fits whole
        // and a longer one is cut. setProgramName gets this terminated copy rather than the host's
        // memory.
        char name[vst::kMaxProgNameLen + 1] = {};
        copyHostText(name, vst::kMaxProgNameLen + 1, static_cast<const char*>(ptr));
        setProgramName(name);
        return 0;
    }
    case vst::effGetProgramName:
        // Here the size includes the terminator, so at most kMaxProgNameLen - 1 characters go
        // back.
        return answerText(ptr, vst::kMaxProgNameLen, [this](char* text, int32_t size) { getProgramName(text, size); });
    case vst::effGetParamLabel:
        return answerText(ptr, vst::kMaxParamStrLen,
                          [&](char* text, int32_t size) { getParameterLabel(index, text, size); });
    case vst::effGetParamDisplay:
        return answerText(ptr, vst::kMaxParamStrLen,
                          [&](char* text, int32_t size) { getParameterDisplay(index, text, size); });
    case vst::effGetParamName:
        return answerText(ptr, vst::kMaxParamStrLen,
                          [&](char* text, int32_t size) { getParameterName(index, text, size); });
    case vst::effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case vst::effSetBlockSize:
        setBlockSize(static_cast<int32_t>(value));
        return 0;
    case vst::effMainsChanged:
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case vst::effEditGetRect:
        // getRect writes through ptr, so a null pointer is answered like a missing editor.
        if (m_editor == nullptr || ptr == nullptr)
            return 0;
        return m_editor->getRect(static_cast<vst::ERect**>(ptr)) ? 1 : 0;
    case vst::effEditOpen:
        return m_editor && m_editor->open(ptr) ? 1 : 0;
    case vst::effEditClose:
        if (m_editor)
            m_editor->close();
        return 0;
    case vst::effEditIdle:
        if (m_editor)
            m_editor->idle();
        return 0;
    case vst::effGetChunk: {
        if (ptr == nullptr)
            return 0;
        // The host's pointer is cleared before the call, so it reads null if getChunk sets
        // nothing.
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        return getChunk(data, index != 0);
    }
    case vst::effSetChunk:
        // The size must fit the int32 that setChunk takes: 2147483648 would turn into -2147483648
        // in the cast.
        if (ptr == nullptr || value < 0 || value > INT32_MAX)
            return 0;
        return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    case vst::effGetVstVersion:
        return vst::kVstVersion;
    // Opcodes without a case are answered with 0.
    default:
        return 0;
    }
}

} // namespace qor
