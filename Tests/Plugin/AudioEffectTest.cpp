// The effect base classes as a host drives them through the interface record: the defaults hosts
// rely on, the life of the object, and the pointers and texts that come from the host.
#include "Plugin/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;

// An effect whose operations record what reached them and write overlong texts.
class ProbeEffect : public AudioEffectX {
public:
    ProbeEffect(HostCallback host, bool* deleted) : AudioEffectX(host, 3, 2), m_deleted(deleted) {}
    ~ProbeEffect() override { *m_deleted = true; }

    void setProgramName(const char* name) override { programName = name; }
    void getParameterName(int32_t index, char* text, int32_t size) override
    {
        std::memset(text, 'N', static_cast<size_t>(size)); // no terminator: the base must add one
    }
    bool getEffectName(char* text, int32_t size) override
    {
        std::memset(text, 'E', static_cast<size_t>(size));
        return true;
    }
    bool setSpeakerArrangement(const VstSpeakerArrangement*, const VstSpeakerArrangement*) override
    {
        ++arrangements;
        return true;
    }
    intptr_t canDo(const char* text) override { return std::strcmp(text, "probe") == 0 ? 1 : 0; }

    std::string programName;
    int arrangements = 0;

private:
    bool* m_deleted;
};

intptr_t g_hostVersion = 0;
intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == audioMasterVersion ? g_hostVersion : 0;
}

struct EffectTest : ::testing::Test {
    void SetUp() override { effect = (new ProbeEffect(hostCallback, &deleted))->getAeffect(); }
    void TearDown() override
    {
        if (!deleted)
            call(effClose);
    }
    intptr_t call(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    ProbeEffect& object() { return *static_cast<ProbeEffect*>(AudioEffect::fromEffect(effect)); }

    bool deleted = false;
    AEffect* effect = nullptr;
};

TEST_F(EffectTest, DefaultsAndLifeOfTheRecord)
{
    EXPECT_EQ(effect->magic, fourCharCode('V', 's', 't', 'P'));
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(call(effGetVstVersion), 2400);
    EXPECT_EQ(call(effGetTailSize), 0);
    EXPECT_EQ(object().getSampleRate(), 44100.0f);
    EXPECT_EQ(object().getBlockSize(), 1024);
    call(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    call(effSetBlockSize, 0, 256);
    EXPECT_EQ(object().getSampleRate(), 96000.0f);
    EXPECT_EQ(object().getBlockSize(), 256);

    // Program indices at or above the count never reach the object; negative ones do, unless they
    // lie below the 32-bit range (whose low 32 bits might name a program).
    struct Case {
        intptr_t value;
        int32_t expected;
    };
    const auto below32 = static_cast<intptr_t>(INT64_C(-4294967295)); // low 32 bits: 1
    for (const Case& c : {Case{2, 2}, Case{3, 2}, Case{100, 2}, Case{-1, -1}, Case{0, 0}, Case{below32, 0}}) {
        call(effSetProgram, 0, c.value);
        EXPECT_EQ(call(effGetProgram), c.expected) << c.value;
    }

    // The deprecated accumulating entry leaves the buffers as they are.
    float sample = 0.5f;
    float* channels[2] = {&sample, &sample};
    effect->process(effect, channels, channels, 1);
    EXPECT_EQ(sample, 0.5f);

    // Without an editor the editor calls answer 0.
    ERect* rect = nullptr;
    EXPECT_EQ(call(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(call(effEditOpen), 0);
    EXPECT_EQ(effect->flags & effFlagsHasEditor, 0);

    EXPECT_EQ(call(effClose), 1);
    EXPECT_TRUE(deleted);
}

TEST_F(EffectTest, MasterVersionZeroCountsAsOne)
{
    for (intptr_t answer : {intptr_t{0}, intptr_t{2299}, intptr_t{2400}}) {
        g_hostVersion = answer;
        EXPECT_EQ(object().getMasterVersion(), answer == 0 ? 1 : answer);
    }
    AudioEffectX alone(nullptr, 1, 1);
    EXPECT_EQ(alone.callHost(audioMasterVersion), 0);
}

TEST_F(EffectTest, HostTextsStayWithinTheirBuffers)
{
    // Outgoing texts: cut to the interface's size, terminated, the byte after untouched.
    struct Case {
        int32_t opcode;
        size_t size;
        char fill;
    };
    for (const Case& c : {Case{effGetParamName, 8, 'N'}, Case{effGetEffectName, 32, 'E'}}) {
        std::vector<char> buffer(c.size + 1, '#');
        EXPECT_EQ(call(c.opcode, 0, 0, buffer.data()), 1);
        EXPECT_EQ(std::string(buffer.data()), std::string(c.size - 1, c.fill));
        EXPECT_EQ(buffer[c.size], '#');
    }

    // Null pointers answer 0 and reach no operation.
    for (int32_t opcode :
         {effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName, effGetChunk, effSetChunk,
          effSetProgramName, effGetProgramNameIndexed, effGetEffectName, effGetVendorString, effGetProductString,
          effCanDo, effProcessEvents, effGetSpeakerArrangement, effString2Parameter}) {
        EXPECT_EQ(call(opcode, 1, 16, nullptr), 0) << opcode;
    }
    int chunkByte = 0;
    EXPECT_EQ(call(effSetChunk, 0, -5, &chunkByte), 0);

    // Incoming texts: a program name is read no further than its 24 bytes.
    std::string longName(40, 'p');
    call(effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(object().programName, std::string(24, 'p'));
    char probe[] = "probe";
    EXPECT_EQ(call(effCanDo, 0, 0, probe), 1);
}

TEST_F(EffectTest, UnreadableSpeakerArrangementsAreRefused)
{
    VstSpeakerArrangement good{};
    good.numChannels = 2;
    VstSpeakerArrangement negative{};
    negative.numChannels = -1;
    VstSpeakerArrangement unterminated{};
    unterminated.numChannels = 1;
    std::memset(unterminated.speakers[0].name, 'x', sizeof(unterminated.speakers[0].name));

    struct Case {
        const char* what;
        VstSpeakerArrangement* input;
        VstSpeakerArrangement* output;
        intptr_t answer;
    };
    const Case cases[] = {
        {"both readable", &good, &good, 1},
        {"null input", nullptr, &good, 0},
        {"null output", &good, nullptr, 0},
        {"negative channel count", &negative, &good, 0},
        {"speaker name without terminator", &good, &unterminated, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(c.input), c.output), c.answer) << c.what;
    EXPECT_EQ(object().arrangements, 1);
}

} // namespace
} // namespace qor::test
