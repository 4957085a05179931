/*
 * Checks how a parameter info is written to bytes, read back and validated. The fixture puts one
 * converter and one plain object into the object tree, because reading an info also looks its
 * converters up there by name. Tests build an info with makeFloatInfo, turn it into bytes with
 * save, and hand those or handmade bytes to load, which gives the error text, empty on success. An
 * info built in memory has names but no resolved converters until parseConverterNames runs, while
 * load resolves them itself. After a refused read the info is undefined, yet its other contents
 * must be as before.
 */
#include "Audio/CAudioParamInfo.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "AudioParamTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

#include <limits>

namespace qor::test {
namespace {

// The smallest converter: the info only needs objects of the converter class.
class CTestConverter : public CAudioParamConverter {
public:
    double textToValue(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const override
    {
        // The flag is optional. A caller that passes one is told that the text gave no value, so
        // the 0.0 must not be taken as a result.
        if (ok != nullptr)
            *ok = false;
        return 0.0;
    }
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override
    {
        return textToValue(info, element, text, ok);
    }
    CString valueToText(const CAudioParamInfo&, int32_t, double, const CAudioParamData&, int32_t) const override
    {
        return CString();
    }
};

class CAudioParamInfoTest : public AudioTreeTest {
protected:
    void SetUp() override
    {
        AudioTreeTest::SetUp();
        CObject* audio = add(shared, CObject::create(&plainClass), "core:object", "audio", {});
        // Made with new instead of a create function, so the class record and command map are set
        // by hand before add puts it into the tree.
        auto* converter = new CTestConverter();
        converter->classRecord = &plainClass;
        converter->commandMap = &plainClass.commands;
        gain = static_cast<CAudioParamConverter*>(add(audio, converter, "audio:paramcvt-test", "gain", {}));
        // An object that exists but is not a converter. It lets a test tell a failed type check
        // from a failed lookup.
        add(audio, CObject::create(&plainClass), "core:object", "plain", {});
    }

    // A defined float info of one element with converter name, minimum and maximum.
    void makeFloatInfo(CAudioParamInfo& info, const char* converterName)
    {
        info.isDefined = true;
        info.isStorable = true;
        info.isGlobal = true;
        info.visualName = "Gain";
        info.name = "audio.param-gain";
        info.registryName = "plugin.registry";
        info.format = floatFormat(1, 3);
        // Stores the name alone. The converters list stays empty until parseConverterNames or load
        // looks the name up, so a wrong name goes unnoticed here.
        info.converterNames.add(CString(converterName));
        info.minValues.append(0.25);
        info.maxValues.append(4.0);
        // Creates the rows, which must exist before values can be appended to them. The two rows
        // hold one value each, 1.0 and 2.0.
        info.setDefaultRowCount(2);
        info.defaultRows.at(0)->append(1.0);
        info.defaultRows.at(1)->append(2.0);
    }

    // A null result from the info's save means success. A failure is reported but does not stop
    // the test, so the bytes written up to then are still returned.
    Bytes save(const CAudioParamInfo& info)
    {
        CMemoryWriteBuffer out;
        EXPECT_EQ(nullptr, info.save(out));
        return takeBytes(out);
    }

    std::string load(CAudioParamInfo& info, const Bytes& bytes)
    {
        CMemoryReader reader(bytes.data(), static_cast<int32_t>(bytes.size()));
        return takeMessage(info.load(reader));
    }

    CAudioParamConverter* gain = nullptr;
};

TEST_F(CAudioParamInfoTest, UndefinedInfoIsFourZeroBytes)
{
    CAudioParamInfo undefined;
    // The first integer of a set is its version. An undefined info writes 0 there and nothing
    // after it, where a defined one writes 1.
    EXPECT_EQ(Bytes({0, 0, 0, 0}), save(undefined));
    CAudioParamInfo info;
    makeFloatInfo(info, "audio.gain");
    ASSERT_EQ("", takeMessage(info.parseConverterNames()));
    // Reading the empty set clears isDefined and leaves the rest: the name, both default rows and
    // the resolved converter are still there afterwards.
    EXPECT_EQ("", load(info, Bytes{0, 0, 0, 0}));
    EXPECT_FALSE(info.isDefined);
    EXPECT_EQ("Gain", text8(info.visualName));
    EXPECT_EQ(2, info.defaultRows.count());
    EXPECT_EQ(1, info.converters.count());
}

TEST_F(CAudioParamInfoTest, FloatInfoSetLayoutAndRoundTrip)
{
    CAudioParamInfo info;
    makeFloatInfo(info, "/audio.gain");
    ASSERT_EQ("", takeMessage(info.parseConverterNames()));
    const Bytes bytes = save(info);
    // The order is version 1, five integers of which two are set like the two flags of
    // makeFloatInfo, three strings, five format integers starting with element size and data type,
    // the converter name, and the minimum and maximum. Then come the row count 2 and the rows,
    // each led by its own value count.
    const Bytes expected = ByteWriter()
                               .i32(1)
                               .i32(1)
                               .i32(1)
                               .i32(0)
                               .i32(0)
                               .i32(0)
                               .str("Gain")
                               .str("audio.param-gain")
                               .str("plugin.registry")
                               .i32(1)
                               .i32(0)
                               .i32(0)
                               .i32(0)
                               .i32(3)
                               .str("/audio.gain")
                               .f64(0.25)
                               .f64(4.0)
                               .i32(2)
                               .i32(1)
                               .f64(1.0)
                               .i32(1)
                               .f64(2.0)
                               .bytes;
    EXPECT_EQ(expected, bytes);

    CAudioParamInfo loaded;
    EXPECT_EQ("", load(loaded, bytes));
    EXPECT_TRUE(loaded.isDefined);
    EXPECT_EQ(1, loaded.converters.count());
    // The name with a leading slash must lead to the very object in the tree, not to an equal one.
    EXPECT_EQ(gain, loaded.converters.get(0));
    EXPECT_EQ(bytes, save(loaded));

    CAudioParamInfo copy;
    copy.assign(info);
    EXPECT_EQ(bytes, save(copy));

    // Two values per element: a default row counts its values (a stored set counts elements).
    CAudioParamInfo pairs;
    makeFloatInfo(pairs, "/audio.gain");
    pairs.format = floatFormat(2, 3);
    pairs.converterNames.add(CString("/audio.gain"));
    pairs.minValues.append(0.25);
    pairs.maxValues.append(4.0);
    // Drops the second row, while row 0 keeps its 1.0. With the three values appended below it
    // holds 1, 2, 3, 4, which is two elements of two values, and the count written is 4.
    pairs.setDefaultRowCount(1);
    for (double value : {2.0, 3.0, 4.0})
        pairs.defaultRows.at(0)->append(value);
    // Saving works from the converter names, so no parseConverterNames call is needed before it.
    const Bytes pairBytes = save(pairs);
    const Bytes tail = ByteWriter().i32(1).i32(4).f64(1.0).f64(2.0).f64(3.0).f64(4.0).bytes;
    // Without this stop the iterator arithmetic below would reach before the first byte if the set
    // came out too short.
    ASSERT_GE(pairBytes.size(), tail.size());
    EXPECT_EQ(tail, Bytes(pairBytes.end() - static_cast<long>(tail.size()), pairBytes.end()));
}

TEST_F(CAudioParamInfoTest, StringInfoWritesOneItemPerValue)
{
    CAudioParamInfo info;
    info.isDefined = true;
    info.format = stringFormat(0);
    info.converterNames.add(CString("shared::audio.gain"));
    info.minValues.append(0.0);
    info.maxValues.append(8388608.0);
    ASSERT_EQ("", takeMessage(info.parseConverterNames()));
    // The returned id is the number that a default row stores in place of the text. The row below
    // uses the same id twice.
    const double id = info.items.addString("Default");
    info.setDefaultRowCount(1);
    info.defaultRows.at(0)->append(id);
    info.defaultRows.at(0)->append(id);
    const Bytes bytes = save(info);
    // After the row count 1 come two items with the keys 1 and 2, both with the text "Default",
    // and then the value count 2 and the ids 1 and 2. The one shared string has become two items.
    const Bytes tail =
        ByteWriter().i32(1).i32(2).i32(1).i32(1).str("Default").i32(2).i32(1).str("Default").i32(2).i32(1).i32(2).bytes;
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(tail, Bytes(bytes.end() - static_cast<long>(tail.size()), bytes.end()));

    CAudioParamInfo loaded;
    EXPECT_EQ("", load(loaded, bytes));
    // Each value now has an item of its own, so the ids differ although the texts are equal.
    EXPECT_EQ(2, loaded.items.count());
    EXPECT_EQ(1, (*loaded.defaultRows.at(0))[0]);
    EXPECT_EQ(2, (*loaded.defaultRows.at(0))[1]);
    EXPECT_EQ("Default", text8(loaded.items.getString(2)));
}

TEST_F(CAudioParamInfoTest, ConverterNamesMustNameConverters)
{
    struct Case {
        const char* name;
        std::string error;
    };
    // An object of the wrong kind, an empty name and a name that leads nowhere all end in the same
    // message.
    const Case cases[] = {
        {"audio.plain", "Audio parameter converter 'audio.plain' not found."},
        {"", "Audio parameter converter '' not found."},
        {"audio.nothing", "Audio parameter converter 'audio.nothing' not found."},
    };
    for (const Case& c : cases) {
        CAudioParamInfo info;
        makeFloatInfo(info, c.name);
        EXPECT_EQ(c.error, takeMessage(info.parseConverterNames())) << c.name;
        // The same through an info set read on the editor side.
        CAudioParamInfo withName;
        makeFloatInfo(withName, c.name);
        // Saving does not check the names, so the same error can come up on reading, where the
        // names are resolved.
        const Bytes bytes = save(withName);
        CAudioParamInfo loaded;
        EXPECT_EQ(c.error, load(loaded, bytes)) << c.name;
        EXPECT_FALSE(loaded.isDefined);
    }

    CAudioParamInfo tooFew;
    makeFloatInfo(tooFew, "audio.gain");
    // One converter is needed for each value of an element. With an element size of 2 the single
    // name falls one short.
    tooFew.format.elementSize = 2;
    EXPECT_EQ("Not enough converters defined 1 (should be 2).", takeMessage(tooFew.parseConverterNames()));
}

TEST_F(CAudioParamInfoTest, DamagedSetsAreRefusedAndChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Writes a set up to the end of its format integers. A case appends the converter name, limits
    // and rows as far as it needs to reach the damage.
    auto head = [](int32_t elementSize, int32_t dataType) {
        return ByteWriter()
            .i32(1)
            .i32(0)
            .i32(0)
            .i32(0)
            .i32(0)
            .i32(0)
            .str("v")
            .str("n")
            .str("")
            .i32(elementSize)
            .i32(dataType)
            .i32(0)
            .i32(0)
            .i32(1);
    };
    struct Case {
        const char* name;
        Bytes stream;
        std::string error;
    };
    // Counts are held against the bytes left, not just against zero: 0x10000000 is the 268435456
    // rows and 0x7ffffff0 the 2147483632 values named in the messages. In the last case the item
    // map holds key 1 while the default value asks for item 9.
    const Case cases[] = {
        {"version 2", ByteWriter().i32(2).bytes, "Unsupported data set version 2."},
        {"negative element size", head(-1, 0).bytes, "Invalid element size -1"},
        {"element size beyond the bytes", head(100000000, 0).bytes, "Invalid element size 100000000"},
        {"negative row count", head(1, 0).str("audio.gain").f64(0).f64(1).i32(-1).bytes,
         "Invalid default row count -1"},
        {"row count beyond the bytes", head(1, 0).str("audio.gain").f64(0).f64(1).i32(0x10000000).bytes,
         "Invalid default row count 268435456"},
        {"value count beyond the bytes", head(1, 0).str("audio.gain").f64(0).f64(1).i32(1).i32(0x7ffffff0).bytes,
         "Invalid default value count 2147483632"},
        {"negative value count", head(1, 0).str("audio.gain").f64(0).f64(1).i32(1).i32(-4).bytes,
         "Invalid default value count -4"},
        {"not a number as minimum", head(1, 0).str("audio.gain").f64(nan).f64(1).bytes,
         "Value 0 of a parameter minimum is not a finite number."},
        {"missing item",
         head(1, 1).str("audio.gain").f64(0).f64(8388608.0).i32(1).i32(1).i32(1).i32(1).str("x").i32(1).i32(9).bytes,
         "Default item 9 is missing from the item map of the info set."},
    };
    for (const Case& c : cases) {
        CAudioParamInfo info;
        makeFloatInfo(info, "audio.gain");
        ASSERT_EQ("", takeMessage(info.parseConverterNames()));
        const Bytes before = save(info);
        const std::string message = load(info, c.stream);
        // Position 0 means that the message begins with the expected text, and more may follow it.
        EXPECT_EQ(0u, message.find(c.error)) << c.name << ": " << message;
        EXPECT_FALSE(info.isDefined) << c.name;
        // The refused read cleared the flag, and an undefined info saves as four zero bytes.
        // Setting it again lets the comparison cover the full contents.
        info.isDefined = true;
        EXPECT_EQ(before, save(info)) << c.name;
    }
}

TEST_F(CAudioParamInfoTest, RowsAreMadeAsTheyAreReadOnAStreamOfUnknownSize)
{
    // 61 bytes announcing 4,194,304 rows, the most that the 16 MiB rule for streams of unknown
    // size lets through: the reader must not make them all before the data runs out (it made
    // them up front, 144 bytes each, before it read the first).
    const Bytes bytes = hexBytes("01000000 00000000 00000000 00000000 00000000 00000000"
                                 "00000000 00000000 00000000 00000000 00000000 00000000 00000000 01000000"
                                 "00004000 00");
    // Fifteen groups of four bytes and one single byte make 61, which guards against a slip in the
    // hex text.
    ASSERT_EQ(61u, bytes.size());
    streamtest::UnsizedInput in(bytes);
    CAudioParamInfo info;
    EXPECT_NE("", takeMessage(info.load(in)));
    EXPECT_FALSE(info.isDefined);
    // Rows that were read before the data ran out must not show up in the info.
    EXPECT_EQ(0, info.defaultRows.count());
}

} // namespace
} // namespace qor::test
