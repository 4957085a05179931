// Host state chunks over a master registry: the layout a host stores, the round trip of a preset
// and of the session bank, and the chunks that must change nothing.
#include "Plugin/CHostChunk.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"

#include "Audio/AudioParamTestSupport.h"

#include "Core/CByteBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObjectClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Builds a small tree with an undo node, a master registry and four parameters, then offers chunk
// and read as short forms of the two calls under test. Three parameters go into presets, and the
// fourth is persistent and belongs to the instance. The helpers work on the three in the order of
// kNames.
class HostChunkTest : public AudioTreeTest {
protected:
    void SetUp() override
    {
        AudioTreeTest::SetUp();
        // The class objects get their handlers before the first object is created from them.
        CAudioParamUndo::registerHandlers(&undoClass);
        CAudioParamRegistry::registerHandlers(&registryClass);
        // The undo node comes first because the registry's param-undo attribute refers to it by
        // the name given here.
        add(plugin, CAudioParamUndo::create(&undoClass), "audio:param-undo", "interface-base",
            {{"param-collector", "^param-collector"}, {"undo-count-max", "32"}});
        registry = static_cast<CAudioParamRegistry*>(add(plugin, CAudioParamRegistry::create(&registryClass),
                                                         "audio:param-registry", "param-registry",
                                                         {{"hierarchy", "plugin.modMain"},
                                                          {"is-master", "1"},
                                                          {"id", "4934"},
                                                          {"param-collector", "^param-collector"},
                                                          {"param-undo", "^interface-base"},
                                                          {"preset-naming", "Master preset"}}));
        for (const char* name : kNames)
            params.push_back(storable(name));
        instanceName = storable(kInstanceName, true);
        // Attaching comes last, when the four parameters are defined, so that the registry gets
        // them together.
        collector->attachParamsToRegistries();
    }
    // A parameter that presets store, or with persistent one that only the instance's whole state
    // (its name, say) carries.
    CAudioParam* storable(const char* name, bool persistent = false)
    {
        CAudioParamInfo definition;
        definition.name = name;
        definition.format = floatFormat(1, 0);
        // The two kinds exclude each other here: a persistent parameter is not storable, but it is
        // global.
        definition.isStorable = !persistent;
        definition.isPersistent = persistent;
        definition.isGlobal = persistent;
        definition.setDefaultRowCount(1);
        const double zero = 0.0;
        definition.defaultRows.at(0)->assign(&zero, 1);
        CAudioParam* param = collector->getParam(CString(name));
        param->define(definition, nullptr, CAudioParamChangeContext());
        return param;
    }
    void setAll(const std::vector<double>& values)
    {
        // Needs at least one value per parameter, as values is indexed without a check. Further
        // values are ignored.
        for (size_t i = 0; i < params.size(); ++i) {
            std::vector<double> row{values[i]};
            params[i]->setValues(makeChange(0, 0, row, params[i]->values.format()), nullptr,
                                 CAudioParamChangeContext());
        }
    }
    std::vector<double> current() const
    {
        std::vector<double> out;
        for (CAudioParam* param : params)
            out.push_back(param->currentValue(0, 0));
        return out;
    }
    Bytes chunk(bool preset)
    {
        CByteBuffer out;
        EXPECT_EQ(CHostChunk::write(*registry, preset, out), nullptr);
        return Bytes(out.data(), out.data() + out.size());
    }
    // Gives the error message, or an empty string when the chunk was accepted.
    std::string read(bool preset, const Bytes& bytes)
    {
        return takeMessage(CHostChunk::read(*registry, preset, bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    // A chunk holding a compressed block with the tag over record.
    static Bytes wrap(const Bytes& record, uint32_t tag)
    {
        CByteBuffer body;
        body.assign(record.data(), static_cast<int>(record.size()));
        CMemoryWriteBuffer out;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out.writeInt32(0), nullptr);
        EXPECT_EQ(out.writeCompressedData(body, tag), nullptr);
        return takeBytes(out);
    }

    // This is the order of setAll and current, not the order within a preset, where the entries
    // are sorted and phase comes last.
    static constexpr const char* kNames[] = {"plugin.modMain.delay", "plugin.modMain.phase", "plugin.modMain.gain"};
    static constexpr const char* kInstanceName = "plugin.modMain.name";
    CObjectClass undoClass;
    CObjectClass registryClass;
    CAudioParamRegistry* registry = nullptr;
    std::vector<CAudioParam*> params;
    CAudioParam* instanceName = nullptr;
};

TEST_F(HostChunkTest, PresetAndBankComeBackExactly)
{
    // Values that no decimal text round trip would keep, so the record must carry the bits.
    const std::vector<double> saved{0.1 + 0.2, -1.0 / 3.0, 5e-324};
    for (bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        // Set again for each kind, so that the bank round does not depend on what the preset round
        // restored.
        setAll(saved);
        const Bytes bytes = chunk(preset);
        ASSERT_GT(bytes.size(), 28u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), Bytes(16, 0));
        EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), preset ? "aprs" : "abnk");

        // Other values go in between, so a read that did nothing could not pass.
        setAll({7.0, 8.0, 9.0});
        if (!preset) {
            // The bank restores through the current program: leave it and come back.
            EXPECT_EQ(registry->getProgramCount(), 1);
        }
        EXPECT_EQ(read(preset, bytes), "");
        const std::vector<double> restored = current();
        // The comparison is bit by bit: 0.1 + 0.2 has to return as 0.30000000000000004, and
        // 5e-324, the smallest positive double, must not be flushed to 0.
        for (size_t i = 0; i < saved.size(); ++i)
            EXPECT_EQ(std::memcmp(&restored[i], &saved[i], sizeof(double)), 0) << kNames[i];
    }
}

// The host's chunk is the instance's whole state: a persistent parameter, which a preset the user
// activates leaves alone, comes back with it, from a preset chunk and from a bank chunk.
TEST_F(HostChunkTest, PersistentParametersComeBackWithTheChunk)
{
    auto setName = [&](double value) {
        std::vector<double> row{value};
        instanceName->setValues(makeChange(0, 0, row, instanceName->values.format()), nullptr,
                                CAudioParamChangeContext());
    };
    for (bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        setName(7.0);
        const Bytes bytes = chunk(preset);
        // The name moves from 7 to 8 after the chunk was taken, so only the chunk can bring the 7
        // back.
        setName(8.0);
        EXPECT_EQ(read(preset, bytes), "");
        EXPECT_EQ(instanceName->currentValue(0, 0), 7.0);
    }
}

// Damaged, mismatched and empty chunks are read in turn, and the parameters have to keep their
// values after each one. Accepted and without effect are different things: the two empty chunks
// give no message but change nothing either.
TEST_F(HostChunkTest, RefusedChunksChangeNothing)
{
    setAll({0.5, 0.25, 0.125});
    const std::vector<double> before = current();
    const Bytes presetChunk = chunk(true);
    const Bytes bankChunk = chunk(false);
    // The chunks hold the earlier values, so a refused chunk that was applied in part would show
    // as a difference from these.
    setAll({1.0, 2.0, 3.0});
    const std::vector<double> changed = current();

    // This preset is well formed and carries the right tag. It has to be turned away for belonging
    // to another registry, which its name prefix tells.
    CAudioPreset foreign;
    foreign.name = "QRIO:Routing";
    CMemoryWriteBuffer foreignOut;
    ASSERT_EQ(foreign.save(foreignOut), nullptr);
    const Bytes foreignChunk = wrap(takeBytes(foreignOut), kTagPreset);

    Bytes oversized = presetChunk;
    // The length follows the tag, which takes bytes 16 to 19. These four bytes read as 16777217 in
    // either byte order.
    const uint8_t huge[4] = {0x01, 0x00, 0x00, 0x01}; // 16 MiB + 1
    std::memcpy(oversized.data() + 20, huge, 4);

    Bytes cut = presetChunk;
    cut.resize(cut.size() - 3);

    struct Case {
        const char* what;
        bool preset;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"16 bytes are an empty chunk", true, Bytes(16, 0xAA), true},
        {"nothing at all", false, Bytes(), true},
        {"17 bytes start a block that is not there", true, Bytes(17, 0), false},
        {"a bank offered as a preset", true, bankChunk, false},
        {"a preset offered as a bank", false, presetChunk, false},
        {"another registry's preset", true, foreignChunk, false},
        {"a record length beyond the limit", true, oversized, false},
        {"a stream cut short", true, cut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = read(c.preset, c.bytes);
        EXPECT_EQ(message.empty(), c.accepted) << message;
        EXPECT_EQ(current(), changed);
    }
    EXPECT_EQ(read(true, foreignChunk), "Incompatible preset.");
    // The helper takes the size from the vector and cannot express a negative one, so this call
    // goes to the class directly.
    EXPECT_EQ(takeMessage(CHostChunk::read(*registry, true, presetChunk.data(), -1)), "Invalid chunk size -1.");
    EXPECT_EQ(read(true, oversized), "Chunk record of 16777217 bytes exceeds the limit of 16777216 bytes.");
    // The intact preset is read last: it shows that the earlier refusals were due to the chunks,
    // and that they left the registry able to load.
    EXPECT_EQ(read(true, presetChunk), "");
    EXPECT_EQ(current(), before);
}

// A record of this registry whose last entry does not load (a value set of an unknown version)
// is refused whole: the entries before it are read but not applied, and the program keeps its name.
TEST_F(HostChunkTest, ALaterEntryThatDoesNotLoadRefusesTheWholeChunk)
{
    setAll({0.5, 0.25, 0.125});
    const Bytes presetChunk = chunk(true);
    const Bytes bankChunk = chunk(false);
    setAll({1.0, 2.0, 3.0});
    const std::vector<double> before = current();
    const std::string nameBefore(registry->getProgramName().data8());

    // The record inside a chunk, its last entry ("phase" sorts after "delay" and "gain") broken.
    auto broken = [](const Bytes& whole, bool preset) {
        // Takes the chunk apart down to the record, for a bank or a preset alike, swaps one entry
        // and wraps the result again with the tag it came with.
        CMemoryReader in(whole.data() + CHostChunk::kHeaderBytes, static_cast<int>(whole.size()) - 16);
        CByteBuffer record;
        EXPECT_EQ(in.readCompressedData(record, preset ? kTagPreset : kTagBank), nullptr);
        CMemoryReader recordIn(record.data(), record.size());
        CAudioPresetBank bank;
        CAudioPreset single;
        EXPECT_EQ(preset ? single.read(recordIn) : bank.read(recordIn), nullptr);
        // In a bank the entry belongs to a program, and the first one is used.
        CAudioPreset& target = preset ? single : *bank.at(0);
        // The entries are keyed by the short name, while the bytes of an entry begin with the full
        // parameter name, so the replacement below has to write "plugin.modMain.phase".
        auto* last = target.entries.find(CString("phase"));
        EXPECT_NE(last, nullptr);
        CMemoryWriteBuffer entry;
        EXPECT_EQ(entry.writeString(CString("plugin.modMain.phase")), nullptr);
        EXPECT_EQ(entry.writeInt32(2), nullptr); // a value set version nobody writes
        entry.takeBytes(last->value, true);
        CMemoryWriteBuffer out;
        EXPECT_EQ(preset ? single.save(out) : bank.save(out), nullptr);
        return wrap(takeBytes(out), preset ? kTagPreset : kTagBank);
    };
    for (bool preset : {true, false}) {
        SCOPED_TRACE(preset ? "preset" : "bank");
        const std::string message = read(preset, broken(preset ? presetChunk : bankChunk, preset));
        // The message has to name the version, which shows that reading got as far as the broken
        // entry and did not fail on the outer layers.
        EXPECT_NE(message.find("Unsupported data set version 2."), std::string::npos) << message;
        EXPECT_EQ(current(), before);
        EXPECT_EQ(std::string(registry->getProgramName().data8()), nameBefore);
    }
    // The intact chunks still apply.
    EXPECT_EQ(read(true, presetChunk), "");
    EXPECT_EQ(current(), (std::vector<double>{0.5, 0.25, 0.125}));
}

} // namespace
} // namespace qor::test
