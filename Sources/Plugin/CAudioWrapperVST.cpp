/*
 * Connects the audio wrapper to a VST host: calls from the host end in the parameter registry, the
 * chunk reader and writer or block processing, and requests from the wrapper go out through the
 * host callback. init() must succeed first, as it identifies the host, fills in the effect record
 * and makes the editor. resume() then passes rate, block size, precision and channel counts on to
 * the wrapper and sets switchedOn, which lets blocks through until suspend() clears it. The two
 * arrangement records, once accepted, take the place of the declared input count and channel
 * names.
 */
#include "CAudioWrapperVST.h"

#include "CAudioWrapperVSTEditor.h"
#include "CHostChunk.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CFloatGuard.h"
#include "Core/CObject.h"

#include "UI/Window/CWindowProc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {
namespace {

// hostString() clears and terminates kMaxVendorStrLen + 1 bytes, so a smaller buffer would be
// overrun.
constexpr int32_t kHostStringBytes = vst::kMaxVendorStrLen + 1;
// This and the three limits below count characters without the terminator: a program name field of
// 24 bytes holds 23.
constexpr int32_t kProgramNameBytes = vst::kMaxProgNameLen - 1;
constexpr int32_t kParamTextBytes = vst::kMaxParamStrLen - 1;
constexpr int32_t kEffectNameBytes = vst::kMaxEffectNameLen - 1;
constexpr int32_t kVendorBytes = vst::kMaxVendorStrLen - 1;

constexpr int32_t kVendorStCA = 0x73744341;  // 'stCA'
constexpr intptr_t kVendorWhee = 0x57686565; // 'Whee'
constexpr int32_t kVendorTextToValue = 27;   // effString2Parameter as a vendor-specific index
constexpr int32_t kVendorValueToText = 7;    // effGetParamDisplay as a vendor-specific index
constexpr int32_t kHostTextBytes = 256;      // texts the vendor-specific calls read and write

// Location lines of the binding name its source without extension, as the instance's do.
constexpr const char* kSource = "Sources/Plugin/CAudioWrapperVST";

const CString kSonyAcidPro("Sony ACID Pro");
const CString kSteinberg("Steinberg");

// The categories of "plugin-category-vst", in category order.
const char* const kCategories[] = {
    "kPlugCategUnknown",     "kPlugCategEffect",         "kPlugCategSynth",  "kPlugCategAnalysis",
    "kPlugCategMastering",   "kPlugCategSpacializer",    "kPlugCategRoomFx", "kPlugSurroundFx",
    "kPlugCategRestoration", "kPlugCategOfflineProcess", "kPlugCategShell",  "kPlugCategGenerator",
};

// A host arrangement copied with as many speakers as it counts (at least the
// declared eight).
vst::VstSpeakerArrangement* copyArrangement(const vst::VstSpeakerArrangement* source)
{
    // One channel still gets room for the declared eight speakers, so code that reads the full
    // declared record stays inside the allocation; twelve channels get twelve.
    const int32_t speakers =
        source->numChannels > vst::kDeclaredSpeakers ? source->numChannels : vst::kDeclaredSpeakers;
    const size_t bytes = offsetof(vst::VstSpeakerArrangement, speakers) + sizeof(vst::VstSpeakerProperties) * speakers;
    auto* copy = static_cast<vst::VstSpeakerArrangement*>(std::calloc(1, bytes));
    if (copy == nullptr)
        return nullptr;
    // Only the counted speakers are read from the host's record. The remaining ones keep the zeros
    // from calloc, which makes their names empty.
    std::memcpy(copy, source,
                offsetof(vst::VstSpeakerArrangement, speakers) +
                    sizeof(vst::VstSpeakerProperties) * static_cast<size_t>(source->numChannels));
    return copy;
}

// The visible part of a stored program name: after the first colon, or the
// whole name.
CString visibleName(const CString& stored)
{
    CString before, after;
    stored.splitAtColon(before, after);
    return after;
}

} // namespace

// Writes one byte per character, keeping its low eight bits: a character with code 0x141 goes out
// as 0x41. The text is cut to the smaller of maxBytes and size - 1, so a name of 30 characters
// with size 24 and limit 23 gives 23 bytes and a zero. The result is terminated unless out is null
// or size is not positive, when nothing is written.
void copyText8(const CString& text, char* out, int32_t size, int32_t maxBytes)
{
    if (out == nullptr || size <= 0)
        return;
    int32_t count = text.length();
    if (count > maxBytes)
        count = maxBytes;
    if (count > size - 1)
        count = size - 1;
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(text.charAt(i) & 0xFF);
    out[count] = '\0';
}

// One program and one parameter hold the places until init() knows the real counts.
CAudioWrapperVST::CAudioWrapperVST(vst::HostCallback host) : AudioEffectX(host, 1, 1) {}

CAudioWrapperVST::~CAudioWrapperVST()
{
    // The editor is closed here, while the members of this class still exist; in the base
    // destructor they would already be gone. The wrapper's own editor has its separate closeNow(),
    // and a null m_editor fails both tests.
    if (auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(m_editor))
        editor->closeNow();
    else if (m_editor)
        m_editor->close();
    // The records come from calloc in copyArrangement(), so they need free and not delete; free
    // accepts null when no arrangement was ever set.
    std::free(inputArrangement);
    std::free(outputArrangement);
}

// Answers null on success, otherwise an error chain that passes to the caller. If the wrapper's
// own init fails, the host is not queried and no editor is made.
CErrorTrace* CAudioWrapperVST::init()
{
    if (CErrorTrace* chain = CAudioWrapper::init())
        return appendError(chain, CString(kSource), __LINE__, g_emptyString, g_emptyString);

    // Version, product and vendor are read first because the channel choice and focusOnClick below
    // depend on them.
    hostVersion = getMasterVersion();
    char text[kHostStringBytes];
    if (getHostProductString(text))
        hostProduct.assignC(text);
    if (getHostVendorString(text))
        hostVendor.assignC(text);
    doublePrecision = 0;

    // The declared channel count is used only when all three conditions hold; failing one of them
    // means plain stereo.
    const bool useDeclared =
        hostVersion >= kMinMultiChannelHostVersion && forceTwoChannels == 0 && hostProduct != kSonyAcidPro;
    focusOnClick = hostVendor != kSteinberg;

    setUniqueID(static_cast<int32_t>(pluginCode));
    const int32_t programs = masterRegistry->getProgramCount();
    // The host is told of at least one program even when the registry has none.
    setNumPrograms(programs < 1 ? 1 : programs);
    setNumParams(hostParamCount());
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing(true);

    // Must come before the declared counts are taken from intChannelCount, since those also become
    // the upper bound in setSpeakerArrangement().
    if (!useDeclared)
        intChannelCount = 2;
    declaredInputs = intChannelCount;
    declaredOutputs = intChannelCount;
    setNumInputs(declaredInputs);
    setNumOutputs(declaredOutputs);
    nameChannels();

    CAudioWrapper::start();
    // The editor, kept for the instance's life; handing it over sets the has-editor flag.
    setEditor(new CAudioWrapperVSTEditor(this, rootObject, static_cast<int32_t>(windowWidth),
                                         static_cast<int32_t>(windowHeight)));
    return nullptr;
}

// Takes the names from the host's input arrangement when there is one and otherwise numbers them
// from 1, so two declared inputs become IN1 and IN2. It must run again whenever the arrangement
// changes.
void CAudioWrapperVST::nameChannels()
{
    const int32_t count = inputArrangement ? inputArrangement->numChannels : declaredInputs;
    std::vector<CString> names(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        if (inputArrangement) {
            names[i].assignC(inputArrangement->speakers[i].name);
            continue;
        }
        names[i].assignC("IN");
        names[i].append(CString::fromInt(i + 1));
    }
    setChannelNames(names);
}

intptr_t CAudioWrapperVST::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // A local object, so its clean-up at return uses the stack and not this object, which effClose
    // may have deleted by then.
    CFloatGuard guard;
    // effClose deletes this object inside the base dispatcher: nothing may touch
    // it afterwards.
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void CAudioWrapperVST::suspend()
{
    CCriticalSection::CScope scope(processingLock);
    // Cleared under the lock, so no block is running at this point and the next one to get the
    // lock is answered with silence.
    switchedOn.store(false, std::memory_order_relaxed);
    CAudioWrapper::suspend();
}

// Hands the host's settings to the wrapper before CAudioWrapper::resume() runs, so that it starts
// with the current rate, block size, precision and channel counts. The host may have changed them
// through the base's setters, which only store the values.
void CAudioWrapperVST::resume()
{
    CCriticalSection::CScope scope(processingLock);
    CAudioWrapper::setBlockSize(getBlockSize());
    CAudioWrapper::setSampleRate(static_cast<double>(getSampleRate()));
    const bool offlineNow = getCurrentProcessLevel() == vst::kProcessLevelOffline;
    // setOffline() is called only when the state differs from the remembered one, not at each
    // resume.
    if (offlineNow != (hostOffline != 0)) {
        hostOffline = offlineNow ? 1 : 0;
        setOffline(offlineNow);
    }
    // An accepted arrangement can hold fewer channels than declared, so its count goes first.
    const int32_t inputs = inputArrangement ? inputArrangement->numChannels : declaredInputs;
    setDoublePrecision(doublePrecision != 0, doublePrecision != 0);
    setIOChannelCounts(inputs, hostOutputCount());
    CAudioWrapper::resume();
    // Taken from the environment after the resume, not simply set to true: if the wrapper did not
    // become active, runBlock() keeps giving silence.
    switchedOn.store(env->isActive != 0, std::memory_order_relaxed);
    // Latency is read after the resume, so the record shows the delay of the set-up just made.
    setInitialDelay(latency());
    clearLatencyChange();
}

void CAudioWrapperVST::runBlock(const void* const* inputs, void* const* outputs, int32_t frames, bool isDouble)
{
    CFloatGuard guard;
    // The processing lock: held for the whole block, so that suspend, resume,
    // set-chunk, program and precision changes made on the host's other threads
    // wait for the block to end. Hosts do not overlap these calls with
    // processing, so the enter is uncontended in normal use.
    CCriticalSection::CScope scope(processingLock);
    if (!switchedOn.load(std::memory_order_relaxed)) {
        // Switched off (before the first resume or after a suspend): the graph is not set up for
        // the host's channels, so the host gets silence rather than its buffers back as they were.
        writeSilence(outputs, frames, isDouble);
        return;
    }
    // The entry decides the sample format: a host may call the single-precision
    // entry after choosing 64-bit precision, and its buffers then still hold
    // 32-bit samples.
    setDoublePrecision(isDouble, isDouble);
    // A negative frame count becomes 0, so processBlock() never gets a negative length.
    processBlock(inputs, outputs, frames < 0 ? 0 : frames);
}

void CAudioWrapperVST::writeSilence(void* const* outputs, int32_t frames, bool isDouble) const
{
    if (outputs == nullptr || frames <= 0)
        return;
    // The sample size must follow the entry called: 512 frames are 2048 bytes in single precision
    // and 4096 in double.
    const size_t bytes = static_cast<size_t>(frames) * (isDouble ? sizeof(double) : sizeof(float));
    for (int32_t c = 0; c < hostOutputCount(); ++c) {
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, bytes);
    }
}

void CAudioWrapperVST::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    runBlock(reinterpret_cast<const void* const*>(inputs), reinterpret_cast<void* const*>(outputs), frames, false);
}

void CAudioWrapperVST::processDoubleReplacing(double** inputs, double** outputs, int32_t frames)
{
    runBlock(reinterpret_cast<const void* const*>(inputs), reinterpret_cast<void* const*>(outputs), frames, true);
}

void CAudioWrapperVST::setParameter(int32_t index, float value)
{
    CFloatGuard guard;
    CAudioExtParam* param = hostParam(index);
    // NaN and infinities are dropped, as is an index without a parameter; the parameter then keeps
    // its value.
    if (param != nullptr && std::isfinite(value))
        param->setNormalizedValue(static_cast<double>(value));
}

float CAudioWrapperVST::getParameter(int32_t index)
{
    CFloatGuard guard;
    CAudioExtParam* param = hostParam(index);
    const float value = param ? static_cast<float>(param->normalizedValue.load()) : 0.0f;
    // A stored -0 (a preset may hold one) reaches the host as 0: hosts print and compare the sign.
    return value == 0.0f ? 0.0f : value;
}

int32_t CAudioWrapperVST::getProgram()
{
    // The registry is asked, not the base's m_currentProgram, so a program change made inside the
    // registry is seen by the host as well.
    return masterRegistry->getCurrentProgram();
}

void CAudioWrapperVST::setProgram(int32_t program)
{
    // Held over both steps, so no block runs between the base's number and the registry's switch.
    CCriticalSection::CScope scope(processingLock);
    AudioEffectX::setProgram(program);
    masterRegistry->setCurrentProgram(program, static_cast<AudioEffect*>(this));
}

void CAudioWrapperVST::setProgramName(const char* name)
{
    // The stored name is composed with the registry's id before the registry lock is taken;
    // visibleName() later strips such a prefix when the host asks for the name.
    const CString text = CAudioPreset::composeName(masterRegistry->id, CString(name));
    CCriticalSection::CScope scope(masterRegistry->lock);
    masterRegistry->setProgramName(text, true, true, true, static_cast<AudioEffect*>(this), nullptr, 0);
}

void CAudioWrapperVST::getProgramName(char* name, int32_t size)
{
    copyText8(visibleName(masterRegistry->getProgramName()), name, size, kProgramNameBytes);
}

// Answers true for each index, and category is not used.
bool CAudioWrapperVST::getProgramNameIndexed(int32_t category, int32_t index, char* text, int32_t size)
{
    copyText8(visibleName(masterRegistry->getProgramNameIndexed(index)), text, size, kProgramNameBytes);
    return true;
}

void CAudioWrapperVST::getParameterLabel(int32_t index, char* text, int32_t size)
{
    // Without a parameter at this index the buffer stays as the dispatcher zeroed it, so the host
    // reads an empty text. The display and name operations below do the same.
    if (CAudioExtParam* param = hostParam(index))
        copyText8(param->getLabel(), text, size, kParamTextBytes);
}

void CAudioWrapperVST::getParameterDisplay(int32_t index, char* text, int32_t size)
{
    if (CAudioExtParam* param = hostParam(index))
        copyText8(param->getCurrentValueText(), text, size, kParamTextBytes);
}

void CAudioWrapperVST::getParameterName(int32_t index, char* text, int32_t size)
{
    if (CAudioExtParam* param = hostParam(index))
        copyText8(param->extName, text, size, kParamTextBytes);
}

// The bytes stay in the member chunkBuffer, because the host reads them after this call has
// returned; the next call writes the buffer anew, which ends the earlier pointer's use. On failure
// the answer is 0 and data is left unset.
int32_t CAudioWrapperVST::getChunk(void** data, bool isPreset)
{
    CErrorTrace* chain = CHostChunk::write(*masterRegistry, isPreset, chunkBuffer);
    if (chain != nullptr) {
        // Chunk errors never reach the user: the host only learns that there is no
        // chunk.
        delete chain;
        chunkBuffer.release();
        return 0;
    }
    *data = chunkBuffer.data();
    return chunkBuffer.size();
}

int32_t CAudioWrapperVST::setChunk(const void* data, int32_t size, bool isPreset)
{
    // Reading a chunk changes the registry's state, so the block in progress has to finish first.
    CCriticalSection::CScope scope(processingLock);
    CErrorTrace* chain = CHostChunk::read(*masterRegistry, isPreset, data, size);
    if (chain != nullptr) {
        // The chain is owned here and dropped; the host sees only the answer 0.
        delete chain;
        return 0;
    }
    return 1;
}

bool CAudioWrapperVST::setSpeakerArrangement(const vst::VstSpeakerArrangement* input,
                                             const vst::VstSpeakerArrangement* output)
{
    // The declared counts are upper limits: fewer channels are accepted, more are refused.
    if (input->numChannels > declaredInputs || output->numChannels > declaredOutputs)
        return false;
    // Counts must match, with mono to stereo as the one exception: 1 in and 2 out passes, 2 in and
    // 1 out does not.
    if (input->numChannels != output->numChannels && !(input->numChannels == 1 && output->numChannels == 2))
        return false;
    // Both copies are made before the old records are freed, so a failed allocation leaves the
    // earlier arrangement in force.
    vst::VstSpeakerArrangement* newInput = copyArrangement(input);
    vst::VstSpeakerArrangement* newOutput = copyArrangement(output);
    if (newInput == nullptr || newOutput == nullptr) {
        std::free(newInput);
        std::free(newOutput);
        return false;
    }
    std::free(inputArrangement);
    std::free(outputArrangement);
    inputArrangement = newInput;
    outputArrangement = newOutput;
    // The names come from inputArrangement, so this has to follow the assignment above.
    nameChannels();
    return true;
}

// The host gets pointers to this object's own records and must not free them. They hold until the
// next accepted arrangement or the object's end.
bool CAudioWrapperVST::getSpeakerArrangement(vst::VstSpeakerArrangement** input, vst::VstSpeakerArrangement** output)
{
    if (inputArrangement == nullptr || outputArrangement == nullptr) {
        *input = nullptr;
        *output = nullptr;
        return false;
    }
    *input = inputArrangement;
    *output = outputArrangement;
    return true;
}

bool CAudioWrapperVST::setProcessPrecision(intptr_t precision)
{
    if (precision != vst::kProcessPrecision32 && precision != vst::kProcessPrecision64)
        return false;
    CCriticalSection::CScope scope(processingLock);
    // Remembered as well as applied, because resume() sets the precision again from this field.
    // runBlock() still goes by the entry the host calls.
    doublePrecision = precision == vst::kProcessPrecision64 ? 1 : 0;
    setDoublePrecision(doublePrecision != 0, doublePrecision != 0);
    return true;
}

int32_t CAudioWrapperVST::processEvents(const vst::VstEvents* events)
{
    const double rate = static_cast<double>(getSampleRate());
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* event = events->events[i];
        // Events other than MIDI are passed over before the cast below, which is valid only for
        // MIDI records.
        if (event == nullptr || event->type != vst::kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        const auto status = static_cast<uint8_t>(midi->midiData[0]);
        // The status byte splits into kind and channel: 0x93 gives 9 and channel 3, counted from
        // 0. The masks keep both data bytes within 0 to 127. The frame offset becomes seconds, so
        // 441 frames at 44100 are 0.01; a rate of 0 or less gives 0 rather than a division by it.
        onMidiEvent(status >> 4, status & 0x0F, midi->midiData[1] & 0x7F, midi->midiData[2] & 0x7F,
                    rate > 0.0 ? midi->deltaFrames / rate : 0.0);
    }
    return 1;
}

bool CAudioWrapperVST::getEffectName(char* text, int32_t size)
{
    copyText8(appName, text, size, kEffectNameBytes);
    return true;
}

bool CAudioWrapperVST::getVendorString(char* text, int32_t size)
{
    copyText8(appVendor, text, size, kVendorBytes);
    return true;
}

bool CAudioWrapperVST::getProductString(char* text, int32_t size)
{
    CString product = appVendor;
    product.appendC(" ");
    product.append(appName);
    copyText8(product, text, size, kVendorBytes);
    return true;
}

int32_t CAudioWrapperVST::getVendorVersion()
{
    // Packs the three parts into one number that grows with the version as long as minor and third
    // stay below 256: 1.2.3 becomes 0x010203, or 66051.
    return versionMajor << 16 | versionMinor << 8 | versionThird;
}

intptr_t CAudioWrapperVST::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt)
{
    if (index == kVendorStCA) {
        if (value != kVendorWhee || m_editor == nullptr)
            return 0;
        // Only the low byte of the editor's answer counts.
        return m_editor->onWheel(opt) & 0xFF;
    }
    if (index != kVendorTextToValue && index != kVendorValueToText)
        return 0;
    if (ptr == nullptr)
        return 0;
    char* text = static_cast<char*>(ptr);
    // The range is checked before narrowing, since a 64-bit value such as 4294967296 would
    // otherwise be cut to 0 and reach the first parameter.
    CAudioExtParam* param = value >= INT32_MIN && value <= INT32_MAX ? hostParam(static_cast<int32_t>(value)) : nullptr;
    if (param == nullptr) {
        // An unknown parameter still counts as handled, with an empty text as its answer.
        text[0] = '\0';
        return kVendorHandled;
    }
    if (index == kVendorTextToValue) {
        // The host's text is read within the size this call's answer is written
        // into.
        char input[kHostTextBytes];
        // Copied out first because the answer is written over the same host buffer.
        copyHostText(input, kHostTextBytes, text);
        CString parsed;
        parsed.assignC(input);
        char written[64];
        // The host gets the normalized value as decimal text with six places, for example
        // 0.250000.
        std::snprintf(written, sizeof(written), "%f", param->parseNormalizedValue(parsed));
        copyHostText(text, static_cast<int32_t>(sizeof(written)), written);
        return kVendorHandled;
    }
    // opt is the normalized value to show; the parameter's current value is neither used nor
    // changed.
    copyText8(param->getValueText(static_cast<double>(opt)), text, kParamTextBytes + 1, kParamTextBytes);
    return kVendorHandled;
}

// Compares whole strings with case, and answers 0 for anything else.
intptr_t CAudioWrapperVST::canDo(const char* text)
{
    if (std::strcmp(text, "hasCockosExtensions") == 0)
        return kCockosAnswer;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0 || std::strcmp(text, "receiveVstTimeInfo") == 0)
        return 1;
    return 0;
}

int32_t CAudioWrapperVST::getPlugCategory()
{
    // The answer is the position in kCategories, so kPlugCategSynth gives 2 and reordering the
    // table would change what hosts are told. An attribute that matches no entry falls through to
    // the unknown category.
    const CString& category = projectObject->getAttr(CString("plugin-category-vst"));
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kCategories) / sizeof(kCategories[0])); ++i) {
        if (category == kCategories[i])
            return i;
    }
    return vst::kPlugCategUnknown;
}

void CAudioWrapperVST::notifyHostParamChange(int32_t index, double normalisedValue)
{
    // Changes made before the start are not passed to the host and not kept for later. The display
    // and edit calls below have the same gate and answer 0.
    if (started == 0)
        return;
    callHost(vst::audioMasterAutomate, index, 0, nullptr, static_cast<float>(normalisedValue));
}

int64_t CAudioWrapperVST::requestHostDisplayUpdate()
{
    return started != 0 ? callHost(vst::audioMasterUpdateDisplay) : 0;
}

int64_t CAudioWrapperVST::beginHostEdit(int32_t hostIndex)
{
    return started != 0 ? callHost(vst::audioMasterBeginEdit, hostIndex) : 0;
}

int64_t CAudioWrapperVST::endHostEdit(int32_t hostIndex)
{
    return started != 0 ? callHost(vst::audioMasterEndEdit, hostIndex) : 0;
}

// Answers 1 without asking the host when there is no editor, and otherwise gives the host's own
// answer.
int64_t CAudioWrapperVST::resizeHostWindow(int32_t width, int32_t height)
{
    if (m_editor == nullptr)
        return 1;
    vst::ERect* rect = nullptr;
    if (m_editor->getRect(&rect) && rect != nullptr) {
        // The editor's rectangle is updated before the host is asked to resize. Its fields are 16
        // bits wide, so sizes must stay within 32767.
        rect->right = static_cast<int16_t>(width);
        rect->bottom = static_cast<int16_t>(height);
    }
    return callHost(vst::audioMasterSizeWindow, width, height);
}

bool CAudioWrapperVST::isHostOffline()
{
    const bool offlineNow = getCurrentProcessLevel() == vst::kProcessLevelOffline;
    // The answer is also stored, and resume() compares against this field.
    hostOffline = offlineNow ? 1 : 0;
    return offlineNow;
}

bool CAudioWrapperVST::getHostTimeInfo(int32_t filter, CHostTimeInfo& out)
{
    const vst::VstTimeInfo* info = getTimeInfo(filter);
    if (info == nullptr)
        return false;
    // Tempo and flags are copied so that the caller need not hold on to the host's record. The
    // flags say which fields the host filled in, so they should be looked at before the tempo is
    // used. When the host gives no record, out is left unchanged.
    out.tempo = info->tempo;
    out.flags = info->flags;
    return true;
}

int64_t CAudioWrapperVST::hostIOChanged()
{
    return callHost(vst::audioMasterIOChanged);
}

} // namespace qor
