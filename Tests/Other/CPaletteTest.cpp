// Colours and palettes: borrowed and copied tables, ramps picked by position, misses, versions,
// second reads and the byte-exact round trip; the dynamic palette's lookup.
#include "SkinTestSupport.h"

#include "Core/CMemoryReader.h"
#include "Core/CObjectTestFixture.h"
#include "Other/CDynamicPalette.h"
#include "Other/CPalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qor::test {
namespace {

// A table whose red ramp starts at first (so colours are told apart by their first byte).
Bytes tableStartingAt(uint8_t first)
{
    // One byte of the grey table changes and its 768 byte size stays, so the table is still valid
    // in a stream and markOf can recognise it.
    Bytes table = greyTable();
    table[0] = first;
    return table;
}

// One colour as paletteStream writes it. The mark is no field of the stream: it becomes the first
// byte of the colour's table.
struct ColorRecord {
    std::string name;
    double opacity;
    uint8_t mark;
};

Bytes paletteStream(int32_t version, const std::vector<ColorRecord>& colors,
                    const std::vector<std::pair<std::string, int32_t>>& ramps)
{
    ByteBuilder b;
    b.i32(version).i32(int32_t(colors.size()));
    for (const ColorRecord& c : colors)
        b.str(c.name).f64(c.opacity).raw(tableStartingAt(c.mark));
    // A ramp is stored as a name and a step count alone. Its colours are ordinary entries named
    // "name|step", so a stream can state a ramp whose colours do not exist, as "Lowest" does.
    b.i32(int32_t(ramps.size()));
    for (const auto& [name, steps] : ramps)
        b.str(name).i32(steps);
    return b.bytes;
}

// "Alarm" with 32 steps marked 100 + step, "Default", "Panel" and "Twice", which is also a ramp.
std::vector<ColorRecord> alarmColors()
{
    std::vector<ColorRecord> colors = {{"Default", 1.0, 7}, {"Panel", 0.5, 8}, {"Twice", 1.0, 9}};
    // Steps 0 to 31 get the marks 100 to 131, which still fit in a byte. With the three single
    // colours this makes 35.
    for (int i = 0; i < 32; ++i)
        colors.push_back({"Alarm|" + std::to_string(i), 1.0, uint8_t(100 + i)});
    return colors;
}

int markOf(const CColor* color)
{
    // A missing colour and a colour without a table both give -1, which no table byte (0 to 255)
    // can equal.
    return color == nullptr || color->table() == nullptr ? -1 : color->table()[0];
}

TEST(CPaletteTest, RampsPickAStepByPosition)
{
    // "Lowest" states the lowest step count a stream can hold (its last step was once computed
    // in int32, which overflowed).
    const Bytes stream = paletteStream(1, alarmColors(), {{"Alarm", 32}, {"Twice", 3}, {"Lowest", INT32_MIN}});
    // The palette's colours point into these bytes after the read, so the stream has to outlive
    // every lookup.
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CPalette palette;
    ASSERT_EQ(nullptr, palette.read(reader));
    EXPECT_EQ(1702128752u, palette.getTypeCode());

    // The step is position * (steps - 1), rounded. For "Alarm", 1.1 * 31 = 34.1 gives step 34 and
    // -0.5 * 31 = -15.5 gives -16; neither has a colour, so the answer is "Default" with mark 7
    // and a log line. -0.01 * 31 = -0.31 rounds to step 0 and is found. For "Lowest" the last step
    // is -2147483649, one below what int32 holds, and the name is built with the lowest int32
    // instead.
    const struct {
        const char* name;
        double position;
        int mark;
        const char* logged;
    } cases[] = {
        {"Alarm", 0.0, 100, nullptr},
        {"Alarm", 1.0, 131, nullptr},
        {"Alarm", 0.5, 116, nullptr}, // 15.5 rounds away from zero
        {"Alarm", -0.01, 100, nullptr},
        {"Alarm", 1.1, 7, "Color not found: 'Alarm|34'"},
        {"Alarm", -0.5, 7, "Color not found: 'Alarm|-16'"},
        {"Twice", 1.0, 9, nullptr}, // a colour before a ramp of the same name
        {"Lowest", 1.0, 7, "Color not found: 'Lowest|-2147483648'"},
        {"Panel", 0.3, 8, nullptr},
        {"panel", 0.0, 7, "Color not found: 'panel'"},
        {"", 0.0, 7, "Color not found: ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.position));
        // A new catcher for each case keeps the lines of one lookup apart from those of the next.
        CLogCatcher log;
        EXPECT_EQ(c.mark, markOf(palette.findColor(CString(c.name), c.position)));
        // Comparing the whole list also catches a line logged for a hit, or a miss that is logged
        // twice.
        EXPECT_EQ(c.logged == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.logged}, log.lines);
    }
    // A miss hands out the default colour object itself, not a copy with equal contents.
    EXPECT_EQ(palette.defaultColor, palette.findColor(CString("Missing"), 0.0));
}

TEST(CPaletteTest, ColoursFromMemoryBorrowTheirTablesAndCopiesStayEqual)
{
    const Bytes stream = paletteStream(1, alarmColors(), {{"Alarm", 32}});
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CPalette palette;
    ASSERT_EQ(nullptr, palette.read(reader));
    EXPECT_EQ(35, palette.colors.count());
    for (const auto& entry : palette.colors) {
        EXPECT_EQ(nullptr, entry.value->ownTable);
        // The comparison is strict at the start because the version, the count and a colour's name
        // and opacity come before the first table.
        EXPECT_TRUE(entry.value->borrowedTable > stream.data() &&
                    entry.value->borrowedTable < stream.data() + stream.size());
    }
    // The default colour is a copy of "Default": the same borrowed table and opacity.
    ASSERT_NE(nullptr, palette.defaultColor);
    // Copying a colour that borrows copies the pointer, so both colours depend on the same stream
    // bytes.
    EXPECT_EQ(palette.findColor(CString("Default"), 0.0)->borrowedTable, palette.defaultColor->table());
    EXPECT_EQ(nullptr, palette.defaultColor->ownTable);

    // From a stream without memory every colour owns a copy.
    streamtest::UnsizedInput input(stream);
    CPalette copied;
    ASSERT_EQ(nullptr, copied.read(input));
    const CColor* panel = copied.findColor(CString("Panel"), 0.0);
    // Such an input has no bytes that could be pointed into once the read has moved on, so the
    // table must be the colour's own.
    ASSERT_NE(nullptr, panel->ownTable);
    EXPECT_EQ(0.5, panel->opacity);
    EXPECT_EQ(tableStartingAt(8), Bytes(panel->table(), panel->table() + 768));
    // A colour that owns its table is copied together with the table: the address differs and the
    // 768 bytes are equal.
    CColor copy(*panel);
    EXPECT_NE(panel->ownTable, copy.ownTable);
    EXPECT_EQ(Bytes(panel->table(), panel->table() + 768), Bytes(copy.table(), copy.table() + 768));
}

TEST(CPaletteTest, WritingAPaletteFromMemoryGivesItsBytesBack)
{
    // Names in ascending byte order, as the writer emits them.
    std::vector<ColorRecord> colors = alarmColors();
    // Byte order is not step order: "Alarm|10" comes before "Alarm|2". Adding the steps by number
    // would give a stream that the writer does not reproduce.
    std::sort(colors.begin(), colors.end(), [](const ColorRecord& a, const ColorRecord& b) { return a.name < b.name; });
    const Bytes stream = paletteStream(1, colors, {{"Alarm", 32}, {"Twice", 3}});
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CPalette palette;
    ASSERT_EQ(nullptr, palette.read(reader));
    CMemoryWriteBuffer written;
    ASSERT_EQ(nullptr, palette.write(written));
    // Equality of all bytes also shows that the default colour, a copy of "Default", is not
    // written as an extra entry.
    EXPECT_EQ(stream, bytesOf(written));
}

TEST(CPaletteTest, ASecondReadReplacesColoursAndKeepsUnlistedRamps)
{
    const Bytes first = paletteStream(1, alarmColors(), {{"Alarm", 32}, {"Twice", 3}});
    // "Default" gets a new mark, "Line" is new, and "Twice" changes from 3 to 5 steps, while
    // "Alarm" is listed neither as a colour nor as a ramp.
    const Bytes second = paletteStream(1, {{"Default", 1.0, 60}, {"Line", 1.0, 61}}, {{"Twice", 5}});
    CPalette palette;
    CMemoryReader a(first.data(), int32_t(first.size()));
    ASSERT_EQ(nullptr, palette.read(a));
    CMemoryReader b(second.data(), int32_t(second.size()));
    ASSERT_EQ(nullptr, palette.read(b));
    // Colours are replaced as a whole, so the 35 of the first stream are gone.
    EXPECT_EQ(2, palette.colors.count());
    EXPECT_EQ(60, markOf(palette.defaultColor));
    // Ramps are merged by name instead. "Alarm" keeps its 32 steps although its colours no longer
    // exist, and "Twice" takes the new count.
    ASSERT_EQ(2, palette.ramps.count());
    EXPECT_EQ(32, palette.ramps.find(CString("Alarm"))->value);
    EXPECT_EQ(5, palette.ramps.find(CString("Twice"))->value);

    // Version 2: success, no colours; the default colour and the ramps stay.
    const Bytes version2 = paletteStream(2, alarmColors(), {});
    CMemoryReader c(version2.data(), int32_t(version2.size()));
    ASSERT_EQ(nullptr, palette.read(c));
    EXPECT_EQ(0, palette.colors.count());
    // "Line" had mark 61, so 60 shows that the lookup missed and fell back to the default colour.
    // That colour still borrows its table from the second stream, which must therefore be alive
    // here.
    EXPECT_EQ(60, markOf(palette.findColor(CString("Line"), 0.0)));
}

TEST(CPaletteTest, WithoutADefaultColourTheRampsAreZero)
{
    CPalette palette;
    // Before the first read a lookup has no colour, and drawing with none draws nothing.
    const CColor* none = palette.findColor(CString("Anything"), 0.0);
    // No default colour exists until a read has made one, so callers must be ready for null from a
    // palette that was never loaded.
    EXPECT_EQ(nullptr, none);
    CLinearBitmap bitmap;
    // Every byte starts as 77, so a single changed byte would show that something was drawn.
    fillBitmap(bitmap, 2, 2, 77);
    EXPECT_EQ(0, bitmap.fillRect(bitmap.bounds(), CColor::refOf(none), 128, 1.0));
    EXPECT_TRUE(bitmapAll(bitmap, 77));
    const Bytes stream = paletteStream(1, {{"Panel", 1.0, 8}}, {});
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    // The catcher starts after the lookup above and before the read, because it is the read that
    // looks for "Default" and logs the miss.
    CLogCatcher log;
    ASSERT_EQ(nullptr, palette.read(reader));
    EXPECT_EQ(std::vector<std::string>{"Color not found: 'Default'"}, log.lines);
    ASSERT_NE(nullptr, palette.defaultColor);
    // The read succeeds without "Default" and still makes a default colour, with 768 zero bytes
    // and full opacity, so later misses have an object to return.
    EXPECT_EQ(Bytes(768, 0), Bytes(palette.defaultColor->table(), palette.defaultColor->table() + 768));
    EXPECT_EQ(1.0, palette.defaultColor->opacity);
}

TEST(CPaletteTest, AColourCutShortFailsWithoutABorrowedTable)
{
    Bytes stream = paletteStream(1, {{"Default", 1.0, 7}, {"Panel", 1.0, 8}}, {});
    // The 4 bytes are the ramp count, the last value of the stream. Taking 100 more leaves 668 of
    // the 768 bytes of Panel's table.
    stream.resize(stream.size() - 4 - 100); // into Panel's table
    CMemoryReader reader(stream.data(), int32_t(stream.size()));
    CPalette palette;
    const std::vector<std::string> lines = takeChain(palette.read(reader));
    // The chain runs from the inside out: the colour's line comes just before the palette's, so at
    // least two lines are needed for the checks below.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(0u, lines.back().rfind("Sources/Other/CPalette", 0)) << lines.back();
    EXPECT_EQ(0u, lines[lines.size() - 2].rfind("Sources/Other/CColor", 0)) << lines[lines.size() - 2];
    // "Default" was complete and stays, while the half-read "Panel" is not added.
    EXPECT_EQ(1, palette.colors.count());
    EXPECT_EQ(nullptr, palette.defaultColor); // the failure came before it

    CColor color;
    // The opacity is complete, but 100 bytes follow where a table needs 768.
    const Bytes cut = ByteBuilder().f64(0.5).raw(Bytes(100, 1)).bytes;
    CMemoryReader colorReader(cut.data(), int32_t(cut.size()));
    // The returned trace belongs to the caller, and the unique_ptr deletes it at the end of the
    // statement.
    EXPECT_NE(nullptr, std::unique_ptr<CErrorTrace>(color.read(colorReader)).get());
    // A table pointer set before the length was checked would let later reads run past the end of
    // the stream.
    EXPECT_EQ(nullptr, color.table());
}

TEST(CDynamicPaletteTest, RangesAndEntriesAnswerLikeAPalette)
{
    CColor colors[3];
    // The three colours get the marks 10, 11 and 12.
    for (int i = 0; i < 3; ++i)
        colors[i].makeOwnTable()[0] = uint8_t(10 + i);
    const CColor* range[] = {&colors[0], &colors[1], &colors[2]};
    CDynamicPalette palette;
    palette.fullName = CString("ui.palette");
    palette.setRange(CString("Meter"), range, 3, false);
    // Starting at range + 1 makes "Entry" hold the marks 11 and 12, so its last step is told apart
    // from its first.
    palette.setRange(CString("Entry"), range + 1, 2, true);
    palette.setColor(CString("Single"), colors[2]);

    // With three colours the index is position * 2, so 0.5 gives 1 and mark 11. Positions 2.0 and
    // -1.0 fall outside the range and answer its first colour, 10, where a CPalette would fall
    // back to its default. A single colour ignores the position.
    const struct {
        const char* name;
        double position;
        int mark;
    } cases[] = {
        {"Meter", 0.0, 10},  {"Meter", 0.5, 11}, {"Meter", 1.0, 12},  {"Meter", 2.0, 10},
        {"Meter", -1.0, 10}, {"Entry", 1.0, 12}, {"Single", 0.7, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mark, markOf(palette.findColor(CString(c.name), c.position))) << c.name << " " << c.position;

    CLogCatcher log;
    // The default colour is a member here, not a pointer as in CPalette, so its address is
    // compared.
    EXPECT_EQ(&palette.defaultColor, palette.findColor(CString("Other"), 0.0));
    // The log line adds the palette's full name after the missing colour, which tells several
    // palettes apart.
    EXPECT_EQ(std::vector<std::string>{"Color not found: 'Other' // ui.palette"}, log.lines);
}

} // namespace
} // namespace qor::test
