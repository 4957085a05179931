// The plug-in instance as a VST 2.4 host sees it: created through the entry point's code by our test host,
// over a small product description (an instance of four internal channels whose main process
// delays by 64 frames), with the settings in a folder of the test's own; and over the product's own
// embedded description, for what hosts ask of the product itself.
#include "VstInstanceTestSupport.h"

#include "Plugin/CAudioWrapperVST.h"
#include "Plugin/CHostChunk.h"
#include "Plugin/VstEntry.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/SettingsTestRoots.h"
#include "Module/AppInit.h"
#include "Module/CModuleHolder.h"

#include "TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qor::test {
namespace {

using namespace qor::vst;
using testhost::HostOptions;
using testhost::TestHost;

// The reported VST version and the product string together pick the channel count: four from
// version 2300 upwards, two for an older host, and two for a current host whose product string is
// exactly the listed one. A longer string that merely begins with that name keeps four, so the
// match is on the whole text. The effect record and the instance's own count have to agree.
TEST_F(VstInstanceTest, TheHostDecidesTheChannelCounts)
{
    // A channel count of -1 marks the case in which no instance may come into being.
    struct Case {
        const char* what;
        intptr_t version;
        const char* product;
        int32_t channels;
    };
    const Case cases[] = {
        {"a current host", 2400, "Qor Test Host", 4},
        {"version 2300", 2300, "Qor Test Host", 4},
        {"version 2299", 2299, "Qor Test Host", 2},
        {"a host answering 0 to the version query", 0, "Qor Test Host", -1},
        {"the host product Sony ACID Pro", 2400, "Sony ACID Pro", 2},
        {"a product that only contains it", 2400, "Sony ACID Pro 7", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostOptions options;
        options.version = c.version;
        options.product = c.product;
        TestHost host(options);
        const bool opened = host.open(&createVstEffect);
        if (c.channels < 0) {
            EXPECT_FALSE(opened);
            // The version query is the only callback before the refusal. No effect record exists
            // at that moment, so the call has to arrive without one, and the refusal is silent: no
            // fatal window is recorded.
            EXPECT_EQ(host.calls().size(), 1u);
            EXPECT_FALSE(host.calls()[0].withEffect);
            EXPECT_TRUE(fatalWindows().empty());
            continue;
        }
        ASSERT_TRUE(opened) << host.error();
        EXPECT_EQ(host.effect()->numInputs, c.channels);
        EXPECT_EQ(host.effect()->numOutputs, c.channels);
        EXPECT_EQ(instance(host).intChannelCount, c.channels);
    }
}

// With no callback there is nobody to ask for a version, so the entry point has to give back null
// before calling through the pointer, again without a fatal window.
TEST_F(VstInstanceTest, NoHostCallbackNoInstance)
{
    EXPECT_EQ(createVstEffect(nullptr), nullptr);
    EXPECT_TRUE(fatalWindows().empty());
}

// What a freshly opened instance answers before the first resume and with its editor closed.
// Out-of-range parameters and null buffers are asked for as well, because hosts may probe them at
// this stage.
TEST_F(VstInstanceTest, TheEffectRecordAndItsAnswers)
{
    TestHost host;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    AEffect* effect = host.effect();
    // In the VST 2.4 flags this is 0x1000 + 0x20 + 0x10 + 0x1: double-precision replacing, program
    // chunks, single-precision replacing and an editor.
    EXPECT_EQ(effect->flags, 0x1031);
    EXPECT_EQ(effect->version, 1);
    EXPECT_EQ(effect->uniqueID, fourCharCode('Q', 'T', 's', 'T'));
    EXPECT_EQ(effect->numParams, 2);
    EXPECT_EQ(effect->numPrograms, 1);
    // The 64 frames of delay are not announced yet. The field reads 0 after opening and 64 after a
    // resume, which the long block test relies on.
    EXPECT_EQ(effect->initialDelay, 0);
    // Each version component takes one byte, so 0x020301 stands for 2.3.1.
    EXPECT_EQ(host.dispatch(effGetVendorVersion), 0x020301);
    EXPECT_EQ(host.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host.parameterName(1), "Gain");
    // Two parameters have the indices 0 and 1, so 2 is the first index past the end and gives an
    // empty name.
    EXPECT_EQ(host.parameterName(2), "");

    struct Case {
        const char* text;
        intptr_t answer;
    };
    // The cast through int32_t matters where intptr_t has 64 bits: the answer is the sign-extended
    // -1091633152, not the positive 3203334144. A plain 0xBEEF0000u would fail the comparison
    // there.
    for (const Case& c :
         {Case{"hasCockosExtensions", static_cast<intptr_t>(static_cast<int32_t>(0xBEEF0000u))},
          Case{"receiveVstMidiEvent", 1}, Case{"receiveVstTimeInfo", 1}, Case{"sendVstEvents", 0}, Case{"", 0}}) {
        // The literal is copied because the dispatcher takes a mutable pointer. At most 63 bytes
        // go into a zeroed buffer of 64, so the terminator survives.
        char text[64] = {};
        std::strncpy(text, c.text, sizeof(text) - 1);
        EXPECT_EQ(host.dispatch(effCanDo, 0, 0, text), c.answer) << c.text;
    }
    // The editor's rectangle is the project's window size, whether open or not; the mouse wheel
    // answers 0 while the editor is closed, and so does 'stCA' with another value.
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    // The record holds edges in the order top, left, bottom, right, so with an origin of 0 the
    // height comes before the width: the window is 400 wide and 300 high.
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 400);
    EXPECT_EQ(host.dispatch(effVendorSpecific, 0x73744341, 0x57686565, nullptr, 1.0f), 0);
    EXPECT_EQ(host.dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f), 0);
    EXPECT_EQ(host.dispatch(effSetEditKnobMode, 0, 1), 0);

    // Text to value and value to text through the vendor-specific calls, within their buffers.
    char value[256] = "2";
    // The buffer is input and output at once: the text "2" is replaced by the normalized value
    // 0.5. The display call below goes the other way, from 0.25 to "1.000", and both fit a plain
    // value of four times the normalized one. The answer 0xBEEF tells that the call was handled.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 27, 1, value), 0xBEEF);
    EXPECT_STREQ(value, "0.500000");
    char display[16];
    // The buffer starts without a terminator, so the string comparison holds only if the call
    // writes one itself.
    std::memset(display, '#', sizeof(display));
    EXPECT_EQ(host.dispatch(effVendorSpecific, 7, 1, display, 0.25f), 0xBEEF);
    EXPECT_STREQ(display, "1.000");
    char outside[8] = "x";
    // An unknown parameter index still counts as handled, but the text is emptied so that the host
    // does not take its own input for a result. Only a null buffer gets the answer 0.
    EXPECT_EQ(host.dispatch(effVendorSpecific, 27, 9, outside), 0xBEEF);
    EXPECT_STREQ(outside, "");
    EXPECT_EQ(host.dispatch(effVendorSpecific, 27, 1, nullptr), 0);
}

// The version text is read anew for each instance, so changing the attribute on the shared project
// is enough to steer the next open. A missing third component counts as 0, while a fourth
// component or a letter fails the creation with one fatal window.
TEST_F(VstInstanceTest, TheVersionTextDecidesTheVendorVersionOrFailsTheInstance)
{
    CObject* shared = project();
    ASSERT_NE(shared, nullptr);
    // The project is shared with the other tests, so its version text is kept here and put back at
    // the end.
    const CString saved = shared->getAttr(CString("app-version"));
    struct Case {
        const char* version;
        intptr_t vendorVersion; // -1: no instance
    };
    for (const Case& c : {Case{"2.3", 0x020300}, Case{"1.2.3.4", -1}, Case{"2.x", -1}}) {
        SCOPED_TRACE(c.version);
        // Cleared for each case, so that the count of one below belongs to this open alone.
        fatalWindows().clear();
        ASSERT_EQ(shared->setAttributeText(CString("app-version"), CString(c.version), false), nullptr);
        TestHost host;
        const bool opened = host.open(&createVstEffect);
        if (c.vendorVersion < 0) {
            EXPECT_FALSE(opened);
            ASSERT_EQ(fatalWindows().size(), 1u);
            EXPECT_NE(
                fatalWindows()[0].find(std::string("Invalid version specification in string '") + c.version + "'."),
                std::string::npos)
                << fatalWindows()[0];
            continue;
        }
        ASSERT_TRUE(opened) << host.error();
        EXPECT_EQ(host.dispatch(effGetVendorVersion), c.vendorVersion);
    }
    ASSERT_EQ(shared->setAttributeText(CString("app-version"), saved, false), nullptr);
}

// A chunk taken from one instance has to bring both parameters back in another. The index argument
// of the chunk calls chooses the kind: 1 for a preset, 0 for a bank.
TEST_F(VstInstanceTest, ChunksRestoreEveryParameterInAFreshInstance)
{
    for (int32_t preset : {1, 0}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        TestHost host;
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.effect()->setParameter(host.effect(), 0, 1.0f);
        host.effect()->setParameter(host.effect(), 1, 0.3f);
        // The values are read back instead of reusing 1.0 and 0.3, so the final exact comparison
        // is between two reads through the same conversion.
        const float saved[2] = {host.effect()->getParameter(host.effect(), 0),
                                host.effect()->getParameter(host.effect(), 1)};
        void* data = nullptr;
        const intptr_t size = host.dispatch(effGetChunk, preset, 0, &data);
        ASSERT_GT(size, 28);
        ASSERT_NE(data, nullptr);
        // The pointer refers to memory of the plug-in, so the bytes are copied before the instance
        // is closed. The tag follows the 16 header bytes.
        const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        EXPECT_EQ(std::string(chunk.begin() + 16, chunk.begin() + 20), preset ? "aprs" : "abnk");
        host.close();

        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        // A precondition for the rest: if the fresh instance already had the saved gain, a restore
        // that did nothing would pass.
        EXPECT_NE(host.effect()->getParameter(host.effect(), 1), saved[1]);
        // The other kind of chunk, a short one and a cut one are refused or empty and change nothing.
        std::vector<uint8_t> cut(chunk.begin(), chunk.end() - 4);
        EXPECT_EQ(host.dispatch(effSetChunk, preset ? 0 : 1, size, const_cast<uint8_t*>(chunk.data())), 0);
        // Sixteen bytes are just a header, which counts as an empty chunk. The answer is therefore
        // 1 although no parameter moves, unlike the three refusals around it, which answer 0.
        EXPECT_EQ(host.dispatch(effSetChunk, preset, 16, const_cast<uint8_t*>(chunk.data())), 1);
        EXPECT_EQ(host.dispatch(effSetChunk, preset, static_cast<intptr_t>(cut.size()), cut.data()), 0);
        EXPECT_EQ(host.dispatch(effSetChunk, preset, -1, const_cast<uint8_t*>(chunk.data())), 0);
        EXPECT_NE(host.effect()->getParameter(host.effect(), 1), saved[1]);

        EXPECT_EQ(host.dispatch(effSetChunk, preset, size, const_cast<uint8_t*>(chunk.data())), 1);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(host.effect()->getParameter(host.effect(), i), saved[i]) << i;
    }
}

// An impulse at frame f of channel 0, 1300-frame host blocks.
std::vector<double> impulse(int32_t frames, int32_t at)
{
    std::vector<double> out(static_cast<size_t>(frames), 0.0);
    // The position has to lie within 0 and frames - 1, since the index is not checked.
    out[static_cast<size_t>(at)] = 1.0;
    return out;
}

// A block of 1300 frames is run as 512 + 512 + 276. The host must not notice: the delay carries
// over from one sub-block to the next, and the time is asked for once, not three times.
TEST_F(VstInstanceTest, LongHostBlocksRunInSubBlocksWithOneTimeRequestPerBlock)
{
    HostOptions options;
    options.blockSize = 1300;
    TestHost host(options);
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    // The precision is chosen while processing is off, and the latency is read only after the
    // resume, because the record still says 0 before it.
    host.dispatch(effSetProcessPrecision, 0, kProcessPrecision64);
    host.resume();
    const int32_t latency = host.effect()->initialDelay;
    ASSERT_EQ(latency, 64);
    // Drops the callbacks made while opening and resuming, so that the count below covers the
    // processing call alone.
    host.clearCalls();

    // Impulses that cross the 512-frame sub-block borders on their way through the delay.
    const int32_t frames = 1300;
    std::vector<double> in0 = impulse(frames, 500), in1 = impulse(frames, 1000);
    // The outputs start at 7.0, so a frame that is never written cannot pass for silence.
    std::vector<std::vector<double>> out(4, std::vector<double>(frames, 7.0));
    // Channel 2 has an output but no input and has to come out silent. Channel 3 has neither.
    double* inputs[4] = {in0.data(), in1.data(), nullptr, nullptr};
    double* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), nullptr};
    host.processDouble(inputs, outputs, frames);
    // With 64 frames of delay the impulse at 500 leaves at 564, in the second sub-block, and the
    // one at 1000 leaves at 1064, in the third. A delay line reset at a border would lose both.
    EXPECT_EQ(out[0], impulse(frames, 500 + latency));
    EXPECT_EQ(out[1], impulse(frames, 1000 + latency));
    EXPECT_EQ(out[2], std::vector<double>(frames, 0.0));
    EXPECT_EQ(host.countCalls(audioMasterGetTime), 1);
    for (const auto& call : host.calls()) {
        if (call.opcode == audioMasterGetTime) {
            EXPECT_EQ(call.value, 1024 + 14);
        }
    }

    // After 64-bit precision, the single-precision entry still reads and writes 32-bit samples.
    std::vector<float> f0(frames, 0.0f), g0(frames + 1, 9.0f);
    f0[3] = 0.5f;
    float* fin[4] = {f0.data(), nullptr, nullptr, nullptr};
    float* fout[4] = {g0.data(), nullptr, nullptr, nullptr};
    host.process(fin, fout, frames);
    EXPECT_EQ(g0[frames], 9.0f);
    host.process(fin, fout, frames);
    // The impulse at frame 3 appears at 3 + 64 = 67. The same input was already processed once
    // into this buffer, so 0.5 also shows that the output is replaced and not added to.
    EXPECT_EQ(g0[3 + latency], 0.5f);

    // A negative frame count is no block at all; null channel arrays are silence and no output.
    host.clearCalls();
    host.process(fin, fout, -5);
    host.process(nullptr, nullptr, 700);
    host.processDouble(nullptr, outputs, frames);
    // Three calls make three time requests, in line with one request per call, so the one with -5
    // frames asks for the time too.
    EXPECT_EQ(host.countCalls(audioMasterGetTime), 3);
    // This buffer still held the impulse at 564 from the first block, so silence here means it was
    // really overwritten. The 0.5 sent earlier has already left the delay.
    EXPECT_EQ(out[0], std::vector<double>(frames, 0.0));
    host.suspend();
}

// Until the host switches processing on, and again after it switches it off, both process entries
// write silence into every output channel the host passes (null channels skipped).
TEST_F(VstInstanceTest, ProcessingWhileSwitchedOffGivesSilence)
{
    const int32_t frames = 300;
    // An instance that was never resumed and one that was resumed and suspended again have to
    // behave alike.
    for (const bool resumedBefore : {false, true}) {
        SCOPED_TRACE(resumedBefore ? "after a suspend" : "before the first resume");
        TestHost host;
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        if (resumedBefore) {
            host.resume();
            host.suspend();
        }
        // The input is a constant 0.5 and the outputs start at 7.0 with one guard frame each, so
        // passed-through input, untouched frames and writes beyond the block can be told apart.
        std::vector<float> fin(frames, 0.5f);
        std::vector<std::vector<float>> fout(3, std::vector<float>(frames + 1, 7.0f));
        float* finputs[4] = {fin.data(), fin.data(), nullptr, nullptr};
        float* foutputs[4] = {fout[0].data(), fout[1].data(), fout[2].data(), nullptr};
        host.process(finputs, foutputs, frames);
        std::vector<double> din(frames, 0.5);
        std::vector<std::vector<double>> dout(3, std::vector<double>(frames + 1, 7.0));
        double* dinputs[4] = {din.data(), din.data(), nullptr, nullptr};
        // The null sits in the middle this time and the last slot is used: a loop that stopped at
        // the first null channel would leave the buffers behind it at 7.0.
        double* doutputs[4] = {dout[0].data(), nullptr, dout[2].data(), dout[1].data()};
        host.processDouble(dinputs, doutputs, frames);
        for (size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(std::vector<float>(fout[c].begin(), fout[c].end() - 1), std::vector<float>(frames, 0.0f));
            EXPECT_EQ(fout[c].back(), 7.0f) << "nothing beyond the block";
            EXPECT_EQ(std::vector<double>(dout[c].begin(), dout[c].end() - 1), std::vector<double>(frames, 0.0));
            EXPECT_EQ(dout[c].back(), 7.0);
        }
        // A null output array leaves nothing to write, and the call just has to return.
        host.process(finputs, nullptr, frames);
    }
}

// An accepted arrangement sets the channel names and is handed back on request, and a refused one
// answers 0. Among the cases, more inputs than outputs and five channels on a four-channel
// instance are refused.
TEST_F(VstInstanceTest, SpeakerArrangementsWithinTheDeclaredCounts)
{
    TestHost host;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    CAudioWrapperVST& wrapper = instance(host);
    auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < wrapper.channelNames.count(); ++i) {
            const CString& name = *wrapper.channelNames.at(i);
            out.emplace_back(name.data8(), static_cast<size_t>(name.length()));
        }
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"IN1", "IN2", "IN3", "IN4"}));

    auto arrangement = [](int32_t channels) {
        VstSpeakerArrangement out{};
        out.numChannels = channels;
        // The numbers of channels and of declared speakers are separate limits: the loop stops at
        // whichever is smaller, so it never writes beyond the array.
        for (int32_t i = 0; i < channels && i < kDeclaredSpeakers; ++i)
            std::snprintf(out.speakers[i].name, sizeof(out.speakers[i].name), "S%d", i);
        return out;
    };
    struct Case {
        int32_t in, out;
        intptr_t answer;
    };
    // The accepted 3 by 3 case has to stay last, because the names and the arrangement checked
    // after the loop are the ones it leaves behind.
    for (const Case& c : {Case{2, 1, 0}, Case{5, 5, 0}, Case{3, 2, 0}, Case{1, 2, 1}, Case{3, 3, 1}}) {
        VstSpeakerArrangement in = arrangement(c.in), out = arrangement(c.out);
        // VST passes the input arrangement in the value argument and the output arrangement in the
        // pointer argument, hence the cast. The getter below uses the same places for the
        // addresses of two pointers, which the plug-in fills.
        EXPECT_EQ(host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&in), &out), c.answer)
            << c.in << " in, " << c.out << " out";
    }
    // The list shrinks from four names to three, so the old IN4 may not linger.
    EXPECT_EQ(names(), (std::vector<std::string>{"S0", "S1", "S2"}));
    VstSpeakerArrangement* gotIn = nullptr;
    VstSpeakerArrangement* gotOut = nullptr;
    EXPECT_EQ(host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&gotIn), &gotOut), 1);
    ASSERT_NE(gotIn, nullptr);
    EXPECT_EQ(gotIn->numChannels, 3);
    // VST knows the precisions 0 and 1, so 2 is refused.
    EXPECT_EQ(host.dispatch(effSetProcessPrecision, 0, 2), 0);
}

TEST_F(VstInstanceTest, ProgramNamesAsTheHostSeesThem)
{
    TestHost host;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    // Room for 23 characters and the terminator. The new name has 30, so the host reads back "A
    // visible name of thirt".
    char name[24];
    host.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_STREQ(name, "Default");
    char longName[] = "A visible name of thirty bytes";
    host.dispatch(effSetProgramName, 0, 0, longName);
    host.dispatch(effGetProgramName, 0, 0, name);
    EXPECT_EQ(std::string(name), std::string(longName).substr(0, 23));
    char indexed[24] = "x";
    // There is one program, so index 5 does not exist. The answer is 1 all the same, and the
    // buffer is emptied instead of keeping its "x".
    EXPECT_EQ(host.dispatch(effGetProgramNameIndexed, 5, 0, indexed), 1);
    EXPECT_STREQ(indexed, "");
    // The rename went to the registry under its prefix, and the host heard of it after the lock.
    EXPECT_EQ(std::string(instance(host).masterRegistry->getProgramName().data8()).rfind("TEST:A visible", 0), 0u);
}

// The product's own module as a host meets it: the embedded description, the entry point's code.
class ProductVstTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The settings folder and the window hook have to be in place before the module attaches,
        // so that the startup already uses them. The teardown goes the other way and deletes the
        // folder object last.
        settings = new SettingsTestRoots("vst-product");
        platform::setFatalWindowHook(recordFatalWindow);
        ASSERT_TRUE(moduleProcessAttach(nullptr, productStartupSteps()));
    }
    static void TearDownTestSuite()
    {
        moduleProcessDetach();
        finalizeApplication();
        CApplication::releaseProcessState();
        platform::setFatalWindowHook(nullptr);
        delete settings;
    }

    static std::vector<float> parameters(TestHost& host)
    {
        std::vector<float> out;
        for (int32_t i = 0; i < host.effect()->numParams; ++i)
            out.push_back(host.effect()->getParameter(host.effect(), i));
        return out;
    }
    // The host's preset chunk of the current state.
    static std::vector<uint8_t> presetChunk(TestHost& host)
    {
        void* data = nullptr;
        const intptr_t size = host.dispatch(effGetChunk, 1, 0, &data);
        // The assertion that returns at once works only in void functions, so this one records the
        // failure and the next lines leave with an empty vector, which callers can check.
        EXPECT_GT(size, CHostChunk::kHeaderBytes);
        if (data == nullptr || size <= CHostChunk::kHeaderBytes)
            return {};
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    // The preset chunk with each entry replaced by its stored name and what rewrite (index, count,
    // the entry after its name, out) writes after it; entries for which it answers false keep their
    // bytes.
    template <class Rewrite>
    static std::vector<uint8_t> rewritten(const std::vector<uint8_t>& chunk, Rewrite rewrite)
    {
        // The chunk is opened layer by layer: past the header, through the compressed block to the
        // record, and from there to a preset with its entries. The lower half of the method builds
        // the same layers up again.
        CMemoryReader in(chunk.data() + CHostChunk::kHeaderBytes,
                         static_cast<int>(chunk.size()) - CHostChunk::kHeaderBytes);
        CByteBuffer record;
        EXPECT_EQ(in.readCompressedData(record, kTagPreset), nullptr);
        CMemoryReader recordIn(record.data(), record.size());
        CAudioPreset preset;
        EXPECT_EQ(preset.read(recordIn), nullptr);
        int index = 0;
        for (auto& entry : preset.entries) {
            CMemoryReader entryIn(entry.value.data(), entry.value.size());
            CString name;
            EXPECT_EQ(entryIn.readString(name), nullptr);
            CMemoryWriteBuffer out;
            EXPECT_EQ(out.writeString(name), nullptr);
            // The reader has moved past the name when rewrite gets it. Whatever rewrite puts in
            // out is dropped if it answers false.
            if (rewrite(index++, preset.entries.count(), entryIn, out))
                out.takeBytes(entry.value, true);
        }
        CMemoryWriteBuffer body;
        EXPECT_EQ(preset.save(body), nullptr);
        CByteBuffer bodyBytes;
        body.takeBytes(bodyBytes, true);
        CMemoryWriteBuffer out;
        // Four 32-bit zeros make up the 16 header bytes.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out.writeInt32(0), nullptr);
        EXPECT_EQ(out.writeCompressedData(bodyBytes, kTagPreset), nullptr);
        CByteBuffer bytes;
        out.takeBytes(bytes, true);
        return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size());
    }
    static intptr_t setChunk(TestHost& host, std::vector<uint8_t>& chunk)
    {
        return host.dispatch(effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data());
    }

    static SettingsTestRoots* settings;
};
SettingsTestRoots* ProductVstTest::settings = nullptr;

TEST_F(ProductVstTest, TheCategoryIsAnEffect)
{
    TestHost host;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    EXPECT_EQ(host.dispatch(effGetPlugCategory), kPlugCategEffect);
}

// A preset chunk of this product whose later entries do not load (value sets of a version nobody
// writes) is refused whole: no parameter moves, not even those of the good entries before them.
// A chunk that stores -0 for a value reaches the host as 0, never as -0.
TEST_F(ProductVstTest, AChunkIsAppliedWholeOrNotAtAll)
{
    TestHost host;
    ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
    AEffect* effect = host.effect();
    // With enough parameters, both halves of the entries are meant to be populated in the split
    // below.
    ASSERT_GT(effect->numParams, 8);
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter(effect, i, 0.0f);
    const std::vector<uint8_t> atZero = presetChunk(host);
    ASSERT_FALSE(atZero.empty());
    // The chunk holds the state at 0 and the instance now stands at 0.8, so an entry that was
    // applied by mistake would show.
    for (int32_t i = 0; i < effect->numParams; ++i)
        effect->setParameter(effect, i, 0.8f);
    const std::vector<float> before = parameters(host);

    std::vector<uint8_t> broken = rewritten(atZero, [](int index, int count, CInputStream&, CMemoryWriteBuffer& out) {
        // With nine entries, 0 to 3 stay good and 4 to 8 get a name followed by version 2 and
        // nothing else.
        if (index < count / 2)
            return false;
        EXPECT_EQ(out.writeInt32(2), nullptr);
        return true;
    });
    EXPECT_EQ(setChunk(host, broken), 0);
    const std::vector<float> after = parameters(host);
    for (int32_t i = 0; i < effect->numParams; ++i) {
        // Compares the bits, since an ordinary comparison takes 0 and -0 for equal.
        EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(float)), 0)
            << host.parameterName(i) << ": " << before[i] << " became " << after[i];
    }

    // Every entry of one-value float elements stored as -0 (one group, one element).
    std::vector<uint8_t> negativeZeros = rewritten(atZero, [](int, int, CInputStream& in, CMemoryWriteBuffer& out) {
        int32_t version = 0, elementSize = 0, dataType = -1;
        EXPECT_EQ(in.readInt32(version), nullptr);
        EXPECT_EQ(in.readInt32(elementSize), nullptr);
        EXPECT_EQ(in.readInt32(dataType), nullptr);
        if (elementSize != 1 || dataType != 0)
            return false;
        const double negativeZero = -0.0;
        // These are version 1, element size 1 and data type 0, as read above, then the two counts
        // of one. The double with the stored value follows.
        for (int32_t field : {1, 1, 0, 1, 1})
            EXPECT_EQ(out.writeInt32(field), nullptr);
        EXPECT_EQ(out.writeDouble(negativeZero), nullptr);
        return true;
    });
    EXPECT_EQ(setChunk(host, negativeZeros), 1);
    int zeros = 0;
    for (int32_t i = 0; i < effect->numParams; ++i) {
        const float value = effect->getParameter(effect, i);
        // The sign bit is looked at directly because -0 == 0 holds.
        EXPECT_FALSE(std::signbit(value)) << host.parameterName(i);
        zeros += value == 0.0f ? 1 : 0;
    }
    // Guards against an empty success: parameters left at 0.8 would pass the sign check as well.
    // One zero is enough, because a plain 0 need not be the bottom of a parameter's range.
    EXPECT_GT(zeros, 0) << "some parameter must read the stored zero";
}

} // namespace
} // namespace qor::test
