/*
 * Sorts the host's extended opcodes to virtual operations and turns the raw index, value and
 * pointer into typed arguments. Text answers are built in a local zeroed buffer and then copied to
 * the host, so a derived object never writes into host memory through them. Opcodes not listed in
 * the switch go on to the base dispatcher. The other direction, asking the host for its names and
 * time, runs through callHost().
 */
#include "AudioEffectX.h"

#include <cstring>

namespace qor {
namespace {

// canDo and string-to-value texts from the host are read no further than this.
constexpr int32_t kMaxHostTextLen = 256;

// A bounded, zero-terminated copy of a text the host passed in.
struct HostText {
    explicit HostText(const void* ptr) { copyHostText(text, sizeof(text), static_cast<const char*>(ptr)); }
    // One byte above the limit leaves room for the terminator: a host text of 300 bytes is cut to
    // 256 plus the zero.
    char text[kMaxHostTextLen + 1];
};

// text must hold kMaxVendorStrLen + 1 bytes. Clearing it first means that a host which answers
// without writing leaves an empty text, not stack contents.
bool hostString(AudioEffectX& effect, int32_t opcode, char* text)
{
    std::memset(text, 0, vst::kMaxVendorStrLen + 1);
    const bool answered = effect.callHost(opcode, 0, 0, text) != 0;
    // Set again after the call because the host may have filled the buffer to its end.
    text[vst::kMaxVendorStrLen] = '\0';
    return answered;
}

} // namespace

// A count of 0 passes, since there is then no name to check. The search for a terminator stays
// inside each name field, so later string reads of the counted names cannot run past it.
bool AudioEffectX::isReadableArrangement(const vst::VstSpeakerArrangement* arrangement)
{
    if (arrangement == nullptr || arrangement->numChannels < 0)
        return false;
    for (int32_t i = 0; i < arrangement->numChannels; ++i) {
        const char* name = arrangement->speakers[i].name;
        if (std::memchr(name, 0, sizeof(arrangement->speakers[i].name)) == nullptr)
            return false;
    }
    return true;
}

const vst::VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter)
{
    // The host returns the record's address as its integer answer; 0 becomes a null pointer, which
    // callers must check.
    return reinterpret_cast<const vst::VstTimeInfo*>(callHost(vst::audioMasterGetTime, 0, filter));
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return hostString(*this, vst::audioMasterGetVendorString, text);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return hostString(*this, vst::audioMasterGetProductString, text);
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode) {
    case vst::effProcessEvents:
        return ptr ? processEvents(static_cast<const vst::VstEvents*>(ptr)) : 0;
    case vst::effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case vst::effString2Parameter:
        // The HostText temporary lives only until the end of this statement, so string2parameter()
        // must not keep the pointer.
        return ptr && string2parameter(index, HostText(ptr).text) ? 1 : 0;
    case vst::effGetProgramNameIndexed: {
        if (ptr == nullptr)
            return 0;
        char text[vst::kMaxProgNameLen] = {};
        // value carries the category and index the program. The buffer is copied out even when the
        // operation answers false, so the host then gets an empty text if nothing was written.
        const bool answered = getProgramNameIndexed(static_cast<int32_t>(value), index, text, vst::kMaxProgNameLen);
        copyHostText(static_cast<char*>(ptr), vst::kMaxProgNameLen, text);
        return answered ? 1 : 0;
    }
    case vst::effGetPlugCategory:
        return getPlugCategory();
    case vst::effSetSpeakerArrangement: {
        // The input arrangement arrives in value and the output one in ptr; both must be readable
        // before the operation sees either.
        const auto* input = reinterpret_cast<const vst::VstSpeakerArrangement*>(value);
        const auto* output = static_cast<const vst::VstSpeakerArrangement*>(ptr);
        if (!isReadableArrangement(input) || !isReadableArrangement(output))
            return 0;
        return setSpeakerArrangement(input, output) ? 1 : 0;
    }
    case vst::effGetSpeakerArrangement: {
        auto** input = reinterpret_cast<vst::VstSpeakerArrangement**>(value);
        auto** output = static_cast<vst::VstSpeakerArrangement**>(ptr);
        if (input == nullptr || output == nullptr)
            return 0;
        return getSpeakerArrangement(input, output) ? 1 : 0;
    }
    case vst::effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case vst::effGetEffectName: {
        if (ptr == nullptr)
            return 0;
        char text[vst::kMaxEffectNameLen] = {};
        const bool answered = getEffectName(text, vst::kMaxEffectNameLen);
        copyHostText(static_cast<char*>(ptr), vst::kMaxEffectNameLen, text);
        return answered ? 1 : 0;
    }
    case vst::effGetVendorString:
    case vst::effGetProductString: {
        if (ptr == nullptr)
            return 0;
        char text[vst::kMaxVendorStrLen] = {};
        const bool answered = opcode == vst::effGetVendorString ? getVendorString(text, vst::kMaxVendorStrLen)
                                                                : getProductString(text, vst::kMaxProductStrLen);
        copyHostText(static_cast<char*>(ptr), vst::kMaxVendorStrLen, text);
        return answered ? 1 : 0;
    }
    case vst::effGetVendorVersion:
        return getVendorVersion();
    case vst::effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case vst::effCanDo:
        return ptr ? canDo(HostText(ptr).text) : 0;
    case vst::effGetTailSize:
        return getGetTailSize();
    case vst::effSetProcessPrecision:
        return setProcessPrecision(value) ? 1 : 0;
    case vst::effEditKeyDown:
        // Without an editor the test stops at the null check and the host is told the key was not
        // used.
        return m_editor && m_editor->onKeyDown(index, value, opt) ? 1 : 0;
    case vst::effEditKeyUp:
        return m_editor && m_editor->onKeyUp(index, value, opt) ? 1 : 0;
    case vst::effSetEditKnobMode:
        return m_editor && m_editor->setKnobMode(value) ? 1 : 0;
    default:
        // effClose ends here and deletes the object, so no member may be used after this call.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

} // namespace qor
