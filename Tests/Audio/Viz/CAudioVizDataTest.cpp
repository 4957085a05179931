// Visualisation records: the typed frames of every kind against bytes derived by hand from the
// record layout, reading them back, skipping unknown kinds, copies, and damaged frames.
#include "VizTestSupport.h"

#include "Audio/Viz/CAudioVizDataInfo.h"
#include "Audio/Viz/CAudioVizDataSpectrum.h"

#include <cstring>
#include <functional>
#include <memory>

namespace qor::test {
namespace {

// Meter: channel 1, group 2, position 3, time 0.5, exportSlot -1, values 1.0 and -2.0.
const Bytes kMeterFrame = {
    0x00, 0x00, 0x00, 0x00,                         // kind 0
    0x28, 0x00, 0x00, 0x00,                         // length 40
    0x01, 0x00, 0x00, 0x00,                         // channel 1
    0x02, 0x00, 0x00, 0x00,                         // group 2
    0x03, 0x00, 0x00, 0x00,                         // position 3
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // time 0.5 = 0x3FE0000000000000
    0xFF, 0xFF, 0xFF, 0xFF,                         // exportSlot -1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // 1.0 = 0x3FF0000000000000
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // -2.0 = 0xC000000000000000
};

// Info: channel 0, group 1, position 0, time 0.0, exportSlot 4, text "Hi", number 7.
const Bytes kInfoFrame = {
    0x01, 0x00, 0x00, 0x00,                         // kind 1
    0x22, 0x00, 0x00, 0x00,                         // length 32 + 2
    0x00, 0x00, 0x00, 0x00,                         // channel 0
    0x01, 0x00, 0x00, 0x00,                         // group 1
    0x00, 0x00, 0x00, 0x00,                         // position 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // time 0.0
    0x04, 0x00, 0x00, 0x00,                         // exportSlot 4
    0x02, 0x00, 0x00, 0x00, 'H',  'i',              // text
    0x07, 0x00, 0x00, 0x00,                         // number 7
};

// Spectrum: channel 5, group 0, position -1, time 2.0, exportSlot -1, one value 0.25, realA 1.5,
// intA 5, intB -6, realB -0.5.
const Bytes kSpectrumFrame = {
    0x03, 0x00, 0x00, 0x00,                         // kind 3
    0x3C, 0x00, 0x00, 0x00,                         // length 52 + 8
    0x05, 0x00, 0x00, 0x00,                         // channel 5
    0x00, 0x00, 0x00, 0x00,                         // group 0
    0xFF, 0xFF, 0xFF, 0xFF,                         // position -1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, // time 2.0 = 0x4000000000000000
    0xFF, 0xFF, 0xFF, 0xFF,                         // exportSlot -1
    0x01, 0x00, 0x00, 0x00,                         // valueCount 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F, // 0.25 = 0x3FD0000000000000
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, // realA 1.5 = 0x3FF8000000000000
    0x05, 0x00, 0x00, 0x00,                         // intA 5
    0xFA, 0xFF, 0xFF, 0xFF,                         // intB -6
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0xBF, // realB -0.5 = 0xBFE0000000000000
};

// Plain record: channel 7, group 0, position 0, time 0.0, exportSlot -1; the header alone.
const Bytes kPlainFrame = {
    0x02, 0x00, 0x00, 0x00,                         // kind 2
    0x18, 0x00, 0x00, 0x00,                         // length 24
    0x07, 0x00, 0x00, 0x00,                         // channel 7
    0x00, 0x00, 0x00, 0x00,                         // group 0
    0x00, 0x00, 0x00, 0x00,                         // position 0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // time 0.0
    0xFF, 0xFF, 0xFF, 0xFF,                         // exportSlot -1
};

// The arguments match the values listed above kMeterFrame, in the order channel, group, position,
// time, first value, second value. makeMeter hands back a raw pointer, and the unique_ptr takes
// ownership of it at once.
std::unique_ptr<CAudioVizData> meterRecord()
{
    return std::unique_ptr<CAudioVizData>(makeMeter(1, 2, 3, 0.5, 1.0, -2.0));
}

// Channel, position and time are left unset, so comparing with kInfoFrame also pins their
// defaults: zeros in the bytes at offsets 8, 16 and 20.
std::unique_ptr<CAudioVizData> infoRecord()
{
    auto record = std::make_unique<CAudioVizDataInfo>();
    record->group = 1;
    record->exportSlot = 4;
    record->text = "Hi";
    record->number = 7;
    return record;
}

// Group and exportSlot keep their defaults, which kSpectrumFrame shows as 0 and -1. Changing
// either default in the record class breaks the byte comparison even though neither is mentioned
// here.
std::unique_ptr<CAudioVizData> spectrumRecord()
{
    auto record = std::make_unique<CAudioVizDataSpectrum>();
    record->channel = 5;
    record->position = -1;
    record->time = 2.0;
    record->values.append(0.25);
    record->realA = 1.5;
    record->intA = 5;
    record->intB = -6;
    record->realB = -0.5;
    return record;
}

// A record of the base class itself, whose kind is 2 without being set. It has no fields beyond
// the shared ones, so its body is 4 + 4 + 4 + 8 + 4 = 24 bytes.
std::unique_ptr<CAudioVizData> plainRecord()
{
    auto record = std::make_unique<CAudioVizData>();
    record->channel = 7;
    return record;
}

// Reads one typed frame into a fresh pointer; the chain's message goes to *message.
std::unique_ptr<CAudioVizData> readFrame(const Bytes& bytes, std::string* message = nullptr)
{
    CMemoryReader in(bytes.data(), static_cast<int32_t>(bytes.size()));
    CAudioVizData* record = nullptr;
    const std::string text = takeMessage(CAudioVizData::readTyped(in, record));
    // A caller that passes no message pointer expects success, so any error text fails the test
    // here. The callers need no check of their own.
    if (message != nullptr)
        *message = text;
    else
        EXPECT_EQ("", text);
    // The result is null for a skipped kind as well as for a failed read into the fresh pointer,
    // so only the message tells the two apart.
    return std::unique_ptr<CAudioVizData>(record);
}

TEST(CAudioVizData, EveryKindWritesItsFrameByteForByteAndReadsBack)
{
    // The frame member is a reference, which holds because the frames it is bound to are constants
    // at namespace scope. The record is built by a function so that each pass of the loop owns a
    // new one.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CAudioVizData>()> make;
        const Bytes& frame;
        int32_t kind;
    };
    const Case cases[] = {
        {"meter", meterRecord, kMeterFrame, CAudioVizData::kKindMeter},
        {"info", infoRecord, kInfoFrame, CAudioVizData::kKindInfo},
        {"spectrum", spectrumRecord, kSpectrumFrame, CAudioVizData::kKindSpectrum},
        {"plain", plainRecord, kPlainFrame, CAudioVizData::kKindPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<CAudioVizData> record = c.make();
        EXPECT_EQ(c.kind, record->kind);
        EXPECT_EQ(c.frame, frameOf(*record));
        std::unique_ptr<CAudioVizData> back = readFrame(c.frame);
        // The plain kind can be written but not read back: readTyped succeeds, as readFrame has
        // already checked, and leaves no record. The loop has to move on here because the checks
        // below use the record.
        if (c.kind == CAudioVizData::kKindPlain) {
            EXPECT_EQ(nullptr, back) << "a reader skips the plain kind";
            continue;
        }
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(c.kind, back->kind);
        // Writing the record again and comparing bytes covers every field in the frame at once,
        // without a list of fields for each kind.
        EXPECT_EQ(c.frame, frameOf(*back));
    }
    // The fields the frames were derived from, read back.
    std::unique_ptr<CAudioVizData> meter = readFrame(kMeterFrame);
    // The cast checks the concrete class, which the kind number alone does not prove. The pointer
    // is only borrowed: the unique_ptr must outlive it.
    auto* m = dynamic_cast<CAudioVizDataMeter*>(meter.get());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1, m->channel);
    EXPECT_EQ(2, m->group);
    EXPECT_EQ(3, m->position);
    EXPECT_EQ(0.5, m->time);
    EXPECT_EQ(-1, m->exportSlot);
    EXPECT_EQ(1.0, m->firstValue);
    EXPECT_EQ(-2.0, m->secondValue);
    std::unique_ptr<CAudioVizData> info = readFrame(kInfoFrame);
    auto* i = dynamic_cast<CAudioVizDataInfo*>(info.get());
    ASSERT_NE(nullptr, i);
    EXPECT_EQ("Hi", text8(i->text));
    EXPECT_EQ(7, i->number);
    EXPECT_EQ(4, i->exportSlot);
}

// Each size is 8 bytes for kind and length plus the body, whose first 24 bytes are shared. The
// meter adds two doubles: 8 + 24 + 16 = 48. An empty info adds a text length and a number: 24 + 4
// + 4 = 32. A spectrum without values adds the count, two doubles and two integers: 24 + 4 + 16 +
// 8 = 52.
TEST(CAudioVizData, FrameSizes)
{
    CAudioVizDataInfo emptyInfo;
    CAudioVizDataSpectrum spectrum;
    EXPECT_EQ(48u, frameOf(*meterRecord()).size());
    EXPECT_EQ(8u + 32u, frameOf(emptyInfo).size()) << "an empty text: a 32-byte body";
    EXPECT_EQ(8u + 52u, frameOf(spectrum).size()) << "no values: a 52-byte body";
    // Running to nine values passes the limit of four that are stored inline, so the frame size is
    // shown not to depend on where the values live. At n = 9 it is 8 + 52 + 72 = 132 bytes.
    for (int n = 1; n <= 9; ++n) {
        spectrum.values.append(n);
        EXPECT_EQ(8u + 52u + 8u * n, frameOf(spectrum).size()) << n << " values";
    }
    EXPECT_EQ(8u + 24u, frameOf(CAudioVizData()).size());
}

TEST(CAudioVizData, UnknownKindsAreSkippedByTheirLengthAndTheNextFrameIsRead)
{
    // Kind 2 is the plain kind, which the reader treats just like the undefined 7 and -1.
    for (int32_t kind : {2, 7, -1}) {
        SCOPED_TRACE(kind);
        const Bytes stream = ByteWriter()
                                 .i32(kind)
                                 .i32(5)
                                 .raw({0xAA, 0xBB, 0xCC, 0xDD, 0xEE}) // a body nobody can read
                                 .append(kMeterFrame)
                                 .bytes;
        CMemoryReader in(stream.data(), static_cast<int32_t>(stream.size()));
        CAudioVizData* record = makeMeter(9, 9, 9, 9.0, 9.0, 9.0); // the pointer's previous record is deleted
        EXPECT_EQ("", takeMessage(CAudioVizData::readTyped(in, record)));
        // A skipped frame is a success that sets the pointer to null, whereas a damaged frame
        // returns an error and leaves the pointer alone.
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ("", takeMessage(CAudioVizData::readTyped(in, record)));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(kMeterFrame, frameOf(*record));
        // A record that readTyped creates belongs to the caller.
        delete record;
        // The stream is 8 + 5 + 48 = 61 bytes. The skip has to stop at 13 for the meter to be
        // read, and the meter then has to end exactly at 61.
        int64_t position = 0;
        EXPECT_EQ("", takeMessage(in.getPosition(position)));
        EXPECT_EQ(static_cast<int64_t>(stream.size()), position);
    }
}

TEST(CAudioVizData, DamagedFramesLeaveTheRecordPointerAsItWas)
{
    auto cut = [](const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); };
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message; // start of the chain's first line
    };
    // The message shows which check stops each frame. The stated length is compared with the bytes
    // left for known and unknown kinds alike: 47 - 8 = 39 is less than 40. A stated length of 0
    // passes, and the body then fails at its own field: in 47 bytes the meter's second value
    // starts at 40 and needs 48. The spectrum count is checked with 8 + 4 + 4 + 8 = 24 bytes left.
    // For 0x10000000 values the size is 2^31 bytes, one more than a signed 32-bit integer holds,
    // so a wrapped product must not let it through.
    const Case cases[] = {
        {"no kind", cut(kMeterFrame, 2), "Premature end of memory resource while reading (pos 0, count 4, size 2)."},
        {"no length", cut(kMeterFrame, 6), "Premature end of memory resource while reading (pos 4, count 4, size 6)."},
        {"frame cut short of its length", cut(kMeterFrame, 47),
         "Invalid visualisation record length 40 (39 bytes left)."},
        // A known kind reads its body by its own layout: a length that fits does not stop a body
        // that runs past the end.
        {"meter body cut in its second value",
         ByteWriter().i32(0).i32(0).append(Bytes(kMeterFrame.begin() + 8, kMeterFrame.end() - 1)).bytes,
         "Premature end of memory resource while reading (pos 40, count 8, size 47)."},
        {"info text cut",
         ByteWriter().i32(1).i32(0).append(Bytes(kInfoFrame.begin() + 8, kInfoFrame.begin() + 37)).bytes,
         "Premature end of memory resource while reading (pos 36, count 2, size 37)."},
        {"spectrum cut before realB",
         ByteWriter().i32(3).i32(0).append(Bytes(kSpectrumFrame.begin() + 8, kSpectrumFrame.end() - 1)).bytes,
         "Premature end of memory resource while reading (pos 60, count 8, size 67)."},
        {"skipped frame longer than the stream", ByteWriter().i32(7).i32(9).raw({1, 2, 3}).bytes,
         "Invalid visualisation record length 9 (3 bytes left)."},
        {"negative length", ByteWriter().i32(7).i32(-8).raw({1, 2, 3}).bytes,
         "Invalid visualisation record length -8 (3 bytes left)."},
        {"known kind claiming more than is left", ByteWriter().i32(0).i32(1000).append(cut(kMeterFrame, 48)).bytes,
         "Invalid visualisation record length 1000 (48 bytes left)."},
        {"info text above 61440 bytes",
         ByteWriter().i32(1).i32(32).i32(0).i32(0).i32(0).f64(0).i32(-1).i32(61441).i32(0).bytes,
         "String length 61441 too long in readString()."},
        {"negative spectrum count",
         ByteWriter().i32(3).i32(52).i32(0).i32(0).i32(0).f64(0).i32(-1).i32(-2).f64(0).i32(0).i32(0).f64(0).bytes,
         "Invalid spectrum value count -2 (24 bytes left)."},
        {"spectrum count beyond the bytes left",
         ByteWriter()
             .i32(3)
             .i32(52)
             .i32(0)
             .i32(0)
             .i32(0)
             .f64(0)
             .i32(-1)
             .i32(0x10000000)
             .f64(0)
             .i32(0)
             .i32(0)
             .f64(0)
             .bytes,
         "Invalid spectrum value count 268435456 (24 bytes left)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader in(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        // A second pointer keeps the address of the earlier record, so the test can tell an
        // untouched pointer from one that was replaced or set to null.
        CAudioVizData* held = makeMeter(1, 1, 1, 1.0, 1.0, 1.0);
        CAudioVizData* record = held;
        CErrorTrace* chain = CAudioVizData::readTyped(in, record);
        ASSERT_NE(nullptr, chain);
        EXPECT_GE(chain->count(), 2) << "location lines follow the message";
        EXPECT_EQ(c.message, takeMessage(chain));
        EXPECT_EQ(held, record);
        // After a failed read the earlier record is still the caller's to delete.
        delete held;
    }
}

TEST(CAudioVizData, SpectrumValuesInlineUpToFourAndReplacedOnEveryRead)
{
    auto frameWith = [](int n) {
        CAudioVizDataSpectrum spectrum;
        for (int i = 0; i < n; ++i)
            spectrum.values.append(i + 0.5);
        return frameOf(spectrum);
    };
    CAudioVizDataSpectrum spectrum;
    struct Step {
        int count;
        bool inlineValues;
    };
    // One spectrum object is read into throughout, so the order matters. The count grows past the
    // inline limit (4, 5, 9) and then shrinks (2, 0), which shows that old values are dropped and
    // that the storage becomes inline again.
    for (const Step& step : {Step{4, true}, Step{5, false}, Step{9, false}, Step{2, true}, Step{0, true}}) {
        SCOPED_TRACE(step.count);
        const Bytes frame = frameWith(step.count);
        // read() takes the body alone, so the reader starts after the 8 bytes of kind and length
        // that readTyped consumes. With four values the frame is 92 bytes and the reader gets 84.
        CMemoryReader in(frame.data() + 8, static_cast<int32_t>(frame.size()) - 8);
        EXPECT_EQ("", takeMessage(spectrum.read(in)));
        // This must stop the test on a mismatch, since the loop below indexes up to the expected
        // count.
        ASSERT_EQ(step.count, spectrum.values.count());
        EXPECT_EQ(step.inlineValues, spectrum.values.isInline());
        for (int i = 0; i < step.count; ++i)
            EXPECT_EQ(i + 0.5, spectrum.values[i]);
    }
}

TEST(CAudioVizData, CopiesKeepTheKindAndValuesButNotTimeOrSlot)
{
    // 8-byte values with a signalling-NaN payload must survive as their bits.
    const uint64_t nanBits = 0x7FF0000000000ABCull;
    // Copying the bytes sets the exact pattern. Arithmetic on a signalling NaN would set its quiet
    // bit and give 0x7FF8000000000ABC.
    double nan = 0.0;
    std::memcpy(&nan, &nanBits, 8);
    auto spectrum = std::make_unique<CAudioVizDataSpectrum>();
    // Six values do not fit inline, so the copy has to carry over values in separate storage too.
    for (int i = 0; i < 6; ++i)
        spectrum->values.append(i == 3 ? nan : i * 1.25);
    spectrum->realA = nan;
    spectrum->intA = -1;
    spectrum->intB = 2;
    // Negative zero equals 0.0 under ==, so only a comparison of bytes notices a lost sign.
    spectrum->realB = -0.0;

    std::vector<std::unique_ptr<CAudioVizData>> originals;
    // The order is relied on further down, where originals[2] must be the spectrum.
    originals.push_back(meterRecord());
    originals.push_back(infoRecord());
    originals.push_back(std::move(spectrum));
    originals.push_back(plainRecord());
    for (const auto& original : originals) {
        SCOPED_TRACE(original->kind);
        // Time and slot get values other than their defaults, so that a copy which wrongly kept
        // them would show.
        original->time = 3.25;
        original->exportSlot = 11;
        original->group = 6;
        original->position = 12;
        std::unique_ptr<CAudioVizData> copy(original->clone());
        EXPECT_EQ(original->kind, copy->kind);
        EXPECT_EQ(0.0, copy->time);
        EXPECT_EQ(-1, copy->exportSlot);
        // With the two reset fields put back, the frames must match in full. Comparing bytes is
        // also what makes the NaN fields comparable, as a NaN never equals itself.
        copy->time = original->time;
        copy->exportSlot = original->exportSlot;
        EXPECT_EQ(frameOf(*original), frameOf(*copy)) << "every other field copied bit for bit";
    }
    // Through a frame and back, the NaN payloads stay too.
    const Bytes frame = frameOf(*originals[2]);
    std::unique_ptr<CAudioVizData> back = readFrame(frame);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(frame, frameOf(*back));
    auto* values = dynamic_cast<CAudioVizDataSpectrum*>(back.get());
    ASSERT_NE(nullptr, values);
    EXPECT_FALSE(values->values.isInline());
    // The bits are compared as an integer, because EXPECT_EQ on two NaN doubles would fail even
    // when they are identical.
    uint64_t bits = 0;
    std::memcpy(&bits, &values->values[3], 8);
    EXPECT_EQ(nanBits, bits);
}

} // namespace
} // namespace qor::test
