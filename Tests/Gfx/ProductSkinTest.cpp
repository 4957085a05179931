// The product's skin as the module embeds it, against what the system promises of it: every image
// set's numbers, ranges, layers and slots; every font's repertoire and metrics; every palette's
// names, ramps, opacities and size; the brush set; and the skin objects of the shared tree.
#include "Core/CObjectTestFixture.h"
#include "Core/SettingsTestRoots.h"
#include "Other/SkinTestSupport.h"

#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceDirectory.h"
#include "Core/EmbeddedResource.h"
#include "Module/AppInit.h"
#include "Module/CEditorStandIn.h"
#include "Module/CModuleHolder.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CPalette.h"
#include "UI/View/CColorSwatch.h"
#include "UI/Resources/CBrushSetObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Resources/CPaletteObject.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace qor::test {
namespace {

// The embedded bytes of a resource of the module's table.
Bytes embedded(const std::string& name)
{
    // The table ends at an entry whose data is null, so the walk needs no count. Names are
    // compared as text and the first match wins.
    for (const EmbeddedResource* entry = qorEmbeddedResources; entry->data != nullptr; ++entry) {
        if (name != entry->name)
            continue;
        const uint8_t* d = entry->data;
        // The data starts with its own length, four bytes little-endian: 18 55 0A 00 (hex) gives
        // 0xA5518 = 677144, the size of a palette. The top byte is widened to uint32_t first, as
        // shifting an int of 128 or more by 24 would reach the sign bit.
        const int32_t size = int32_t(d[0] | d[1] << 8 | d[2] << 16 | uint32_t(d[3]) << 24);
        // The length prefix is left out and the rest copied, so the caller owns its bytes and the
        // sizes the tests compare do not count the prefix.
        return Bytes(d + 4, d + 4 + size);
    }
    // A non-fatal failure: the test is marked failed and the caller goes on with an empty vector.
    ADD_FAILURE() << name << " is not embedded";
    return {};
}

// A data set read from the embedded bytes (kept alive with it) at a UI scale.
template <class T>
struct Loaded {
    // Reading happens in the constructor, so making a Loaded is itself a check: the read must give
    // no error and must consume the bytes exactly. The checks are EXPECTs because gtest's fatal
    // assertions cannot be used in a constructor; a failed read still leaves an object behind.
    Loaded(const std::string& name, double scale) : bytes(embedded(name))
    {
        // Must stand before the read and lives to the end of the constructor, so the scale covers
        // the read but not the checks a test makes afterwards.
        CUiScaleFor atScale(scale);
        CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        EXPECT_EQ(std::vector<std::string>{}, takeChain(set.read(reader))) << name;
        EXPECT_EQ(nullptr, reader.getDataPointer()) << name << ": bytes after the data set";
    }
    // Must stay declared before set: members are built in this order and destroyed in reverse, so
    // the bytes are there for the read and outlive the blocks and tables that set borrows.
    Bytes bytes;
    T set;
};

// One named range of images, both ends included; the empty name is a range like the others, the
// one asked for with "".
struct RangeRow {
    const char* name;
    int32_t first, last;
};

// What one image set must hold. Numbers and ranges are checked apart, since a range may span
// numbers that are not stored: groupcaption has the range 1 to 8 but stores just 4, 7 and 8.
struct SetRow {
    const char* file;
    std::vector<std::pair<int32_t, int32_t>> numbers; // spans of stored numbers
    std::vector<RangeRow> ranges;
};

// The table is built once, on the first call, and shared by the tests below. The ranges of a row
// must stand in the order in which the loaded set iterates them, because they are compared as a
// sequence. Different names may give the same images, as "" and "Active" do in checkbox.
const std::vector<SetRow>& setTable()
{
    static const std::vector<SetRow> table = {
        {"button",
         {{1, 8}, {11, 18}, {21, 28}, {30, 37}, {40, 44}, {50, 51}, {60, 60}, {70, 71}, {80, 80}},
         {{"", 1, 8},
          {"Active", 21, 28},
          {"Arrow", 32, 32},
          {"ArrowLeft", 37, 37},
          {"ArrowRight", 36, 36},
          {"ArrowSm", 33, 33},
          {"ArrowUp", 34, 34},
          {"ArrowUpDn", 35, 35},
          {"Color", 80, 80},
          {"DynListArrow", 70, 70},
          {"DynListCircle", 71, 71},
          {"HR", 60, 60},
          {"IconCMD", 51, 51},
          {"IconCTRL", 50, 50},
          {"IconLMB", 40, 40},
          {"IconLMBD", 41, 41},
          {"IconRMB", 42, 42},
          {"IconRMBD", 43, 43},
          {"IconWheel", 44, 44},
          {"Lamp", 30, 30},
          {"LampOff", 31, 31},
          {"Pushed", 11, 18}}},
        {"buttonab", {{1, 3}}, {{"", 1, 1}, {"Active", 3, 3}, {"B", 2, 2}, {"Pushed", 3, 3}}},
        {"buttonreal", {{1, 8}, {11, 18}, {21, 28}}, {{"", 1, 8}, {"Active", 21, 28}, {"Pushed", 11, 18}}},
        {"checkbox", {{1, 3}}, {{"", 1, 1}, {"Active", 1, 1}, {"Pushed", 3, 3}, {"Tick", 2, 2}}},
        {"close", {{1, 2}}, {{"", 1, 1}, {"Pushed", 2, 2}}},
        {"csurface",
         {{0, 3}, {5, 8}, {10, 13}, {20, 23}, {30, 33}, {40, 43}, {50, 51}, {60, 61}, {70, 73}, {100, 105}, {200, 205}},
         {}},
        {"editbox", {{1, 8}}, {{"", 1, 8}}},
        {"frame", {{1, 8}}, {{"", 1, 8}}},
        {"globallight", {{1, 1}}, {{"", 1, 1}}},
        {"groupcaption", {{4, 4}, {7, 8}}, {{"", 1, 8}, {"Pushed", 1, 8}}},
        {"history", {{1, 6}}, {{"", 1, 3}, {"Active", 4, 6}, {"Pushed", 4, 6}}},
        {"instancename", {{1, 8}}, {{"", 1, 8}}},
        {"knob", {{0, 84}, {100, 100}}, {{"", 0, 84}, {"LabelBG", 100, 100}}},
        {"levelmeter", {{1, 8}}, {{"", 1, 8}}},
        {"listoutline", {{10, 10}}, {{"Arrow", 10, 10}}},
        {"palicon", {{0, 1}}, {{"", 0, 0}, {"Active", 1, 1}, {"Pushed", 1, 1}}},
        {"popup", {{1, 8}}, {{"", 1, 8}}},
        {"popup2", {{1, 8}}, {{"", 1, 8}}},
        {"ruler", {{0, 23}}, {{"", 0, 23}}},
        {"scroller",
         {{0, 21}},
         {{"HBar", 11, 15},
          {"HBase", 10, 10},
          {"HButtonNext", 16, 16},
          {"HButtonNextPushed", 18, 18},
          {"HButtonPrev", 17, 17},
          {"HButtonPrevPushed", 19, 19},
          {"Pan", 20, 20},
          {"PanPushed", 21, 21},
          {"VBar", 1, 5},
          {"VBase", 0, 0},
          {"VButtonNext", 6, 6},
          {"VButtonNextPushed", 8, 8},
          {"VButtonPrev", 7, 7},
          {"VButtonPrevPushed", 9, 9}}},
        {"shadow", {{1, 8}}, {{"", 1, 8}}},
        {"shadowhard", {{1, 8}}, {{"", 1, 8}}},
        {"shadowknob", {{1, 1}}, {{"", 1, 1}}},
        {"statusbar", {{1, 8}}, {{"", 1, 8}}},
        {"texture", {{0, 0}}, {}},
        {"halvorn", {{0, 1}}, {{"", 0, 0}, {"Small", 1, 1}}},
    };
    return table;
}

// The slots of an image's layers, bottom first, as the skin promises them.
std::vector<int32_t> expectedSlots(const std::string& set, int32_t n)
{
    // Images 0 to 84 are the range ""; image 100, "LabelBG", falls through to the single slot 0.
    if (set == "knob" && n <= 84)
        return {0, 1, 2};
    if (set == "palicon")
        return {0, 1, 2, 3};
    // The images from "IconLMB" to "IconWheel"; "IconCTRL" and "IconCMD" at 50 and 51 have the
    // single slot 0.
    if (set == "button" && n >= 40 && n <= 44)
        return {0, 2};
    // The order counts, as the caller compares sequences: slot 1 lies below slot 0 here. Image 3,
    // shared by "Active" and "Pushed", has slot 0 alone.
    if (set == "buttonab" && n <= 2)
        return {1, 0};
    // Button 30 is "Lamp", while "LampOff" at 31 stays in slot 0. The scroller numbers are the
    // last two images of "VBar" (1 to 5) and of "HBar" (11 to 15).
    if ((set == "button" && n == 30) || (set == "scroller" && (n == 4 || n == 5 || n == 14 || n == 15)))
        return {1};
    return {0};
}

// Every set is read afresh at three UI scales and must give the same numbers, slots and ranges at
// each, so the scale may change the pixels but not the structure.
TEST(ProductSkinTest, ImageSetsHoldTheirNumbersRangesAndLayers)
{
    // The same 26 that the test of all embedded resources counts, so a set added to the module
    // without a row here makes the two disagree.
    ASSERT_EQ(26u, setTable().size());
    // A cross-check of the table above, not of the files: the spans of button add up to
    // 8+8+8+8+5+2+1+2+1 = 43. A mistyped span fails here, before its set is loaded.
    const std::map<std::string, int> counts = {{"button", 43}, {"csurface", 44},    {"knob", 86},      {"scroller", 22},
                                               {"ruler", 24},  {"groupcaption", 3}, {"buttonreal", 24}};
    for (const SetRow& row : setTable()) {
        SCOPED_TRACE(row.file);
        const std::string name = std::string("../../../Gfx/Imagesets/") + row.file + ".is";
        std::set<int32_t> numbers;
        for (const auto& [first, last] : row.numbers)
            for (int32_t n = first; n <= last; ++n)
                numbers.insert(n);
        if (counts.count(row.file)) {
            EXPECT_EQ(size_t(counts.at(row.file)), numbers.size());
        }
        for (double scale : {0.8, 1.0, 1.25}) {
            SCOPED_TRACE(scale);
            Loaded<CImageSet> loaded(name, scale);
            const CImageSet& set = loaded.set;
            // The count is the highest stored number plus one, with gaps below it: groupcaption
            // counts 9, and its images 0 to 3, 5 and 6 are null. The set is ordered, so rbegin is
            // the highest number.
            ASSERT_EQ(*numbers.rbegin() + 1, set.imageCount());
            for (int32_t n = 0; n < set.imageCount(); ++n) {
                // Checks both directions: a listed number must have an image and an unlisted one
                // must be null. The gaps are then skipped below.
                ASSERT_EQ(numbers.count(n) == 1, set.image(n) != nullptr) << "image " << n;
                const CImage* image = set.image(n);
                if (image == nullptr)
                    continue;
                std::vector<int32_t> slots;
                for (int l = 0; l < image->layers.count(); ++l) {
                    const CImageLayer& layer = image->layers[l];
                    slots.push_back(layer.slot);
                    // The std::string makes this a comparison of text; two const char pointers
                    // would compare by address. halvorn is the one set here with four bytes per
                    // pixel.
                    EXPECT_EQ(row.file == std::string("halvorn") ? 4 : 2, layer.bytesPerPixel) << "image " << n;
                    // Every layer has a variant at every scale with a checked block.
                    EXPECT_TRUE(layer.hasPixels()) << "image " << n << " layer " << l;
                    EXPECT_NE(nullptr, layer.borrowedBlock);
                }
                // Compares count and order as well as values, so a missing layer or two swapped
                // ones fail.
                EXPECT_EQ(expectedSlots(row.file, n), slots) << "image " << n;
                EXPECT_GT(image->nominalWidth(), 0) << "image " << n;
                EXPECT_GT(image->nominalHeight(), 0) << "image " << n;
            }
            // Both sides become plain tuples, so one comparison covers names, bounds, count and
            // order. The rows without ranges, csurface and texture, thereby require that the set
            // has none.
            std::vector<std::tuple<std::string, int32_t, int32_t>> ranges, expected;
            for (const auto& entry : set.ranges)
                ranges.emplace_back(text8(entry.key), entry.value.first, entry.value.last);
            for (const RangeRow& range : row.ranges)
                expected.emplace_back(range.name, range.first, range.last);
            EXPECT_EQ(expected, ranges);
        }
    }
}

// A frame view fills its centre with the shade sample of image 5 of its range: each framed panel's
// sample is the shade its centre is drawn in, never the neutral guess.
TEST(ProductSkinTest, FramedPanelsGiveTheirFillShade)
{
    // A set appears once for each of its panel ranges, given by the range's first image: button
    // has 1 for "", 11 for "Pushed" and 21 for "Active".
    const struct {
        const char* set;
        int32_t first;
    } frames[] = {{"button", 1}, {"button", 11},      {"button", 21},    {"buttonreal", 1}, {"editbox", 1},
                  {"frame", 1},  {"instancename", 1}, {"levelmeter", 1}, {"popup", 1},      {"popup2", 1},
                  {"shadow", 1}, {"shadowhard", 1},   {"statusbar", 1}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(std::string(frame.set) + " " + std::to_string(frame.first));
        Loaded<CImageSet> loaded(std::string("../../../Gfx/Imagesets/") + frame.set + ".is", 1.0);
        // Image 5 is counted from zero within the range: for the pushed button it is 11 + 5 = 16,
        // the sixth of images 11 to 18.
        const CImageLayer& fill = loaded.set.image(frame.first + 5)->layers[0];
        // Bytes 2 and 3 of the block hold the little-endian offset of its first row, counted from
        // the start of the block: 20 01 (hex) would place the row 0x120 = 288 bytes in.
        const uint8_t* row = fill.block() + (fill.block()[2] | fill.block()[3] << 8);
        EXPECT_EQ(2u, row[0] & 3u) << "the first row opens opaque";
        // The byte after the row's opening byte is the shade that is drawn first. It means this
        // only for an opaque opening, which is why the two low bits are checked before it.
        EXPECT_EQ(uint32_t(row[1]), fill.shadeSample);
    }
}

TEST(ProductSkinTest, FontsHoldTheRepertoireAndTheMetrics)
{
    std::vector<int32_t> codes;
    // Spans of character codes, both ends included. The Latin-1 letters come in three spans
    // because 0xD7 and 0xF7, the multiplication and division signs, are not in the repertoire.
    const std::vector<std::pair<int32_t, int32_t>> spans = {
        {0x20, 0x7E},   {0xA1, 0xA1},   {0xAA, 0xAA},   {0xB5, 0xB5},   {0xB7, 0xB7},    {0xBA, 0xBA},
        {0xBF, 0xD6},   {0xD8, 0xF6},   {0xF8, 0xFF},   {0x131, 0x131}, {0x141, 0x142},  {0x152, 0x153},
        {0x160, 0x161}, {0x178, 0x178}, {0x17D, 0x17E}, {0x192, 0x192}, {0x2DB, 0x2DB},  {0x393, 0x393},
        {0x398, 0x398}, {0x3A3, 0x3A3}, {0x3A6, 0x3A6}, {0x3A9, 0x3A9}, {0x3B1, 0x3B1},  {0x3B4, 0x3B5},
        {0x3BC, 0x3BC}, {0x3C0, 0x3C0}, {0x3C3, 0x3C4}, {0x3C6, 0x3C6}, {0x2206, 0x2206}};
    for (const auto& [first, last] : spans)
        for (int32_t c = first; c <= last; ++c)
            codes.push_back(c);
    // Guards the spans against typing errors: 0x20 to 0x7E gives 95 codes, 0xBF to 0xFF without
    // its two gaps 63, and the remaining entries 31.
    ASSERT_EQ(189u, codes.size());
    // One row holds for all three scales below: these metrics do not change with the UI scale,
    // unlike a glyph's advance. The bold face has a file of its own and may differ, as title_b
    // does in ascent and top inset.
    const struct {
        const char* file;
        int32_t ascent, descent, topInset;
    } fonts[] = {{"base", 14, 3, 3},     {"base_b", 14, 3, 3},     {"micro", 14, 3, 2}, {"micro_b", 14, 3, 2},
                 {"micro-sm", 11, 3, 2}, {"micro-sm_b", 11, 3, 2}, {"small", 10, 3, 3}, {"small_b", 10, 3, 3},
                 {"title", 16, 5, 4},    {"title_b", 17, 5, 5}};
    for (const auto& row : fonts) {
        SCOPED_TRACE(row.file);
        for (double scale : {0.8, 1.0, 1.25}) {
            SCOPED_TRACE(scale);
            Loaded<CFont> loaded(std::string("../../../Gfx/Fonts/") + row.file + ".fnt", scale);
            const CFont& font = loaded.set;
            EXPECT_EQ(row.ascent, font.ascent);
            EXPECT_EQ(row.descent, font.descent);
            EXPECT_EQ(row.topInset, font.topInset);
            EXPECT_EQ(0, font.ranges.count());
            // Glyphs are numbered by character code. The count of stored glyphs must be 189 and
            // each listed code must have one, so together the two checks also rule out a glyph
            // outside the list.
            size_t stored = 0;
            for (int32_t n = 0; n < font.imageCount(); ++n)
                stored += font.glyph(n) != nullptr ? 1 : 0;
            EXPECT_EQ(codes.size(), stored);
            for (int32_t code : codes) {
                const CImage* glyph = font.glyph(code);
                ASSERT_NE(nullptr, glyph) << code;
                ASSERT_EQ(1, glyph->layers.count()) << code;
                const CImageLayer& layer = glyph->layers[0];
                EXPECT_EQ(0, layer.slot);
                // One byte per pixel, against two or four in the image sets.
                EXPECT_EQ(1, layer.bytesPerPixel);
                EXPECT_EQ(layer.geometry.width, layer.geometry.fullWidth) << code;
                EXPECT_EQ(layer.geometry.height, layer.geometry.fullHeight) << code;
                // Holds for the space as well, which must move the text on.
                EXPECT_GT(layer.geometry.advance, 0.0) << code;
                EXPECT_TRUE(layer.hasPixels()) << code;
            }
        }
    }
    // The checkpoint: "A" of the base font advances 10 pixels at UI scale 1 and 12 at 1.25.
    EXPECT_EQ(10.0, Loaded<CFont>("../../../Gfx/Fonts/base.fnt", 1.0).set.glyph('A')->layers[0].geometry.advance);
    // 10 times 1.25 would be 12.5, so the advance is not simply the one of scale 1 multiplied. The
    // temporary lives until the end of the full expression, so the glyph is still valid while its
    // advance is compared.
    EXPECT_EQ(12.0, Loaded<CFont>("../../../Gfx/Fonts/base.fnt", 1.25).set.glyph('A')->layers[0].geometry.advance);
}

TEST(ProductSkinTest, PalettesHoldTheSameNamesRampsAndOpacities)
{
    const char* const schemes[] = {"Blue", "Default", "Green", "Military", "Red"};
    // Steps per ramp. Eight ramps of 32 and two of 64 make the 384 step colours that are taken off
    // the palette's 847 further down.
    const std::map<std::string, int32_t> ramps = {{"Alarm", 32},
                                                  {"Alarm_Active", 32},
                                                  {"Alarm_ActiveHover", 32},
                                                  {"Alarm_Hover", 32},
                                                  {"Bypass_Active", 32},
                                                  {"Bypass_ActiveHover", 32},
                                                  {"OfflineRender_Active", 32},
                                                  {"OfflineRender_ActiveHover", 32},
                                                  {"LevelMeterZoneGradient", 64},
                                                  {"LevelMeterZoneGradient_Hover", 64}};
    // Keyed by base name, so one entry also covers the names with a suffix. Names not listed are
    // expected at opacity 1.
    const std::map<std::string, double> opacities = {{"ButtonABTextInactive", 0.5}, {"CSPoint", 0.75},
                                                     {"CSPointOff", 0.65},          {"CSPointUnderlay", 0.0},
                                                     {"CSReadoutsGrey", 0.5},       {"CSReadoutsGreyText", 0.5},
                                                     {"CSSegmentUnderlay", 0.8},    {"CSSelectBG", 0.25},
                                                     {"CSSliderBarUnderlay", 0.7},  {"CrosshairLine", 0.4},
                                                     {"GraphWeightedLines", 0.5},   {"HoveredParagraph", 0.8},
                                                     {"LevelMeterWaveform2", 0.75}, {"RealisticPanelGradient", 0.7},
                                                     {"WindowBlocker", 0.5}};
    const std::map<std::string, std::pair<double, double>> bySchemes = {// PanelTexture, PanelGradient
                                                                        {"Blue", {0.1, 0.6}},
                                                                        {"Default", {0.5, 0.7}},
                                                                        {"Green", {0.1, 0.6}},
                                                                        {"Military", {0.5, 1.0}},
                                                                        {"Red", {0.5, 1.0}}};
    // Kept across the schemes: the first one fills it and the later four are compared with it, in
    // order as well as in content.
    std::vector<std::string> firstNames;
    for (const char* scheme : schemes) {
        SCOPED_TRACE(scheme);
        const std::string name = std::string("../../../Gfx/Palettes/") + scheme + ".pal";
        Loaded<CPalette> loaded(name, 1.0);
        const CPalette& palette = loaded.set;
        EXPECT_EQ(677144u, loaded.bytes.size());
        EXPECT_EQ(847, palette.colors.count());
        std::vector<std::string> names;
        for (const auto& entry : palette.colors) {
            const std::string colour = text8(entry.key);
            names.push_back(colour);
            EXPECT_NE(nullptr, entry.value->borrowedTable) << colour;
            // Opacity 1 but for the listed colours and their "_Hover" twins.
            std::string base = colour.substr(0, colour.find('_'));
            // Two cuts leave the base name: "CSPoint_Hover" loses its end at the underscore,
            // "LevelMeterZoneGradient|12" at the bar. A name without the character stays whole,
            // because find then gives npos and substr takes everything.
            base = base.substr(0, base.find('|'));
            double expected = opacities.count(base) ? opacities.at(base) : 1.0;
            // The two panel colours are not in the common list, so they arrive here with 1.0 and
            // take the value of their scheme: 0.1 for PanelTexture in Blue, 0.5 in Red.
            if (base == "PanelTexture")
                expected = bySchemes.at(scheme).first;
            if (base == "PanelGradient")
                expected = bySchemes.at(scheme).second;
            // An exact comparison: the palette must give the very double of the literal. A value
            // such as 0.65 that had passed through a float would fail.
            EXPECT_EQ(expected, entry.value->opacity) << colour;
        }
        if (firstNames.empty())
            firstNames = names;
        EXPECT_EQ(firstNames, names);
        // Gathered in a map so that the comparison does not depend on the order in which the
        // palette keeps its ramps.
        std::map<std::string, int32_t> read;
        for (const auto& entry : palette.ramps)
            read[text8(entry.key)] = entry.value;
        EXPECT_EQ(ramps, read);
        // Each step is a colour of its own, named by ramp and index: "Alarm|0" to "Alarm|31".
        for (const auto& [ramp, steps] : ramps)
            for (int32_t i = 0; i < steps; ++i)
                EXPECT_NE(nullptr, palette.colors.find(CString((ramp + "|" + std::to_string(i)).c_str()))) << ramp << i;
        // Base names with their suffixes: 463 colours beside the 384 ramp steps.
        EXPECT_EQ(463, palette.colors.count() - 384);
        // The default colour is "Default"; writing gives the embedded bytes back.
        EXPECT_EQ(palette.findColor(CString("Default"), 0.0)->borrowedTable, palette.defaultColor->table());
        CMemoryWriteBuffer written;
        ASSERT_EQ(nullptr, loaded.set.write(written));
        // Compared inside EXPECT_TRUE so that a difference does not print two lists of 677144
        // bytes.
        EXPECT_TRUE(bytesOf(written) == loaded.bytes);
    }
    // "Default" of the Military scheme: grey 0, 37 and 69 at shades 0, 128 and 255.
    Loaded<CPalette> military("../../../Gfx/Palettes/Military.pal", 1.0);
    const uint8_t* table = military.set.findColor(CString("Default"), 0.0)->table();
    // The table holds one run of 256 bytes per channel, indexed by shade: shade 128 of the third
    // channel is at 256 * 2 + 128 = 640. Equal values in all three runs make the colour grey.
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(0, table[256 * channel + 0]);
        EXPECT_EQ(37, table[256 * channel + 128]);
        EXPECT_EQ(69, table[256 * channel + 255]);
    }
}

// Start-up leaves the palettes, fonts and image sets of the module's table unread until their first
// use, on the strength of this test: each reads without error, to its last byte, at every UI scale.
TEST(ProductSkinTest, EveryEmbeddedPaletteFontAndImageSetReadsWithoutError)
{
    // The length is tested first, since for a name shorter than the ending the unsigned
    // subtraction would wrap and compare would throw.
    auto endsWith = [](const std::string& name, const std::string& end) {
        return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    // Raised at scale 1.0 alone, so each resource counts once although it is read three times.
    int palettes = 0;
    int fonts = 0;
    int imageSets = 0;
    for (const EmbeddedResource* entry = qorEmbeddedResources; entry->data != nullptr; ++entry) {
        const std::string name = entry->name;
        SCOPED_TRACE(name);
        for (double scale : {0.8, 1.0, 1.25}) {
            if (endsWith(name, ".pal")) {
                Loaded<CPalette> loaded(name, scale);
                EXPECT_NE(nullptr, loaded.set.colors.find(CString("Default"))); // else the read logs its lookup
                palettes += scale == 1.0 ? 1 : 0;
            }
            if (endsWith(name, ".fnt")) {
                // Nothing more is asked of the object: the constructor of Loaded has checked the
                // read and that no bytes are left over.
                Loaded<CFont> loaded(name, scale);
                fonts += scale == 1.0 ? 1 : 0;
            }
            if (endsWith(name, ".is")) {
                Loaded<CImageSet> loaded(name, scale);
                imageSets += scale == 1.0 ? 1 : 0;
            }
        }
    }
    // Without these counts the test would also pass if the endings matched nothing.
    EXPECT_EQ(5, palettes);
    EXPECT_EQ(10, fonts);
    EXPECT_EQ(26, imageSets);
}

TEST(ProductSkinTest, TheBrushSetHoldsFourRoundBrushes)
{
    // The six scales give three sets of numbers: 1.1 and 1.125 read as 1.0 does, and 2.0 as 1.25
    // does. The offset is diameter * scale / 2 + 0.5 at the scale of the set, and the side is
    // twice the offset, rounded up, plus 1. For diameter 4.5 at 1.25 that is 2.8125 + 0.5 =
    // 3.3125, then 6.625, 7 and 8.
    const struct {
        double scale;
        std::vector<int32_t> sides;
        std::vector<double> offsets;
    } cases[] = {
        {0.8, {2, 4, 4, 6}, {0.5, 1.092, 1.5, 2.3}},        {1.0, {2, 4, 5, 7}, {0.5, 1.24, 1.75, 2.75}},
        {1.1, {2, 4, 5, 7}, {0.5, 1.24, 1.75, 2.75}},       {1.125, {2, 4, 5, 7}, {0.5, 1.24, 1.75, 2.75}},
        {1.25, {2, 4, 6, 8}, {0.5, 1.425, 2.0625, 3.3125}}, {2.0, {2, 4, 6, 8}, {0.5, 1.425, 2.0625, 3.3125}},
    };
    // Diameters at scale 1. They stay the same at every scale; the side and the centre offset
    // carry the scaling.
    const double diameters[] = {0.0, 1.48, 2.5, 4.5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        Loaded<CBrushSet> loaded("../../../Gfx/Brushes/brushes.bs", c.scale);
        EXPECT_EQ(73576u, loaded.bytes.size());
        ASSERT_EQ(4, loaded.set.brushes.count());
        for (int b = 0; b < 4; ++b) {
            const CBrush& brush = loaded.set.brushes[b];
            EXPECT_EQ(diameters[b], brush.diameter);
            EXPECT_EQ(4, brush.subPixelBits);
            EXPECT_EQ(c.sides[size_t(b)], brush.side);
            EXPECT_NEAR(c.offsets[size_t(b)], brush.centreOffset, 1e-12);
            // Four sub-pixel bits in each direction give 16 * 16 = 256 positions of the dot, each
            // with an image of side * side bytes: 256 * 49 = 12544 for side 7.
            EXPECT_EQ(256 * brush.side * brush.side, brush.coverageSize());
            // Brush 0 covers nothing, the hairline part of a pixel, the wider dots whole pixels.
            const uint8_t* image = brush.coverage();
            int32_t peak = 0;
            // Looks at the first of the 256 images only, which is enough to tell an empty brush
            // from a partly or fully covering one.
            for (int32_t i = 0; i < brush.side * brush.side; ++i)
                peak = std::max<int32_t>(peak, image[i]);
            if (b == 1) {
                EXPECT_GT(peak, 0);
            } else {
                EXPECT_EQ(b == 0 ? 0 : 255, peak) << b;
            }
        }
    }
}

// The skin objects of the shared tree, as start-up builds them.
class SharedSkinTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so its tests share one started application. The log catcher
    // is made before start-up, or the lines written during it would be missed.
    static void SetUpTestSuite()
    {
        settings = new SettingsTestRoots("gfx");
        log = new CLogCatcher();
        ASSERT_EQ(nullptr, runStartup(productStartupSteps()));
    }
    static void TearDownTestSuite()
    {
        // Undoes the set-up in reverse: the application ends while the log catcher and the
        // settings roots still exist.
        finalizeApplication();
        CApplication::releaseProcessState();
        delete log;
        delete settings;
    }

    // Gives null both for a path that leads nowhere and for an object of another type.
    template <class T>
    static T* shared(const char* path)
    {
        return dynamic_cast<T*>(CObject::sharedObject()->findObjectByPath(CString(path)));
    }

    static SettingsTestRoots* settings;
    static CLogCatcher* log;
};
SettingsTestRoots* SharedSkinTest::settings = nullptr;
CLogCatcher* SharedSkinTest::log = nullptr;

TEST_F(SharedSkinTest, StartUpLoadsEverySkinObjectWithoutALogLine)
{
    // Compares the whole log, so any further line from start-up, such as an error or a failed
    // lookup, fails the test.
    EXPECT_EQ(std::vector<std::string>{"Initializing application..."}, log->lines);
    ASSERT_NE(nullptr, shared<CBrushSetObject>("bs.brushes"));
    EXPECT_EQ(4, shared<CBrushSetObject>("bs.brushes")->brushSet->brushes.count());
    for (const char* scheme : {"Military", "Default", "Red", "Blue", "Green"}) {
        auto* palette = shared<CPaletteObject>((std::string("pal.") + scheme).c_str());
        ASSERT_NE(nullptr, palette) << scheme;
        // Asking for the palette is what makes it read its data, so this step also feeds the log
        // check at the end of the test.
        ASSERT_NE(nullptr, palette->loadedPalette()) << scheme;
        EXPECT_EQ(847, palette->loadedPalette()->colors.count()) << scheme;
    }
    for (const SetRow& row : setTable()) {
        auto* set = shared<CImageSetObject>((std::string("is.") + row.file).c_str());
        ASSERT_NE(nullptr, set) << row.file;
        EXPECT_NE(nullptr, set->loadedImageSet()) << row.file;
    }
    // The styles of a row must stand in ascending order of their values, because the loop below
    // collects them by counting from 0 to 4.
    const struct {
        const char* path;
        std::vector<int> styles;
    } fonts[] = {{"font.base", {CFontObject::styleBold, CFontObject::styleRegular, CFontObject::styleSuperscript}},
                 {"font.micro", {CFontObject::styleBold, CFontObject::styleRegular}},
                 {"font.micro-sm", {CFontObject::styleBold, CFontObject::styleRegular}},
                 {"font.small", {CFontObject::styleBold, CFontObject::styleRegular}},
                 {"font.title", {CFontObject::styleBold, CFontObject::styleRegular}}};
    for (const auto& row : fonts) {
        auto* font = shared<CFontObject>(row.path);
        ASSERT_NE(nullptr, font) << row.path;
        ASSERT_EQ(5, font->fonts.count());
        std::vector<int> set;
        for (int style = 0; style < 5; ++style)
            if (font->font(style) != nullptr)
                set.push_back(style);
        // Covers absence too: a style that is not listed must have no font.
        EXPECT_EQ(row.styles, set) << row.path;
    }
    // The superscript of the base font is the small font.
    EXPECT_EQ(10, shared<CFontObject>("font.base")->font(CFontObject::styleSuperscript)->ascent);
    // The palettes and fonts read at their first use above, without a log line either.
    EXPECT_EQ(std::vector<std::string>{"Initializing application..."}, log->lines);
}

TEST_F(SharedSkinTest, RangesOfTheProductsSetsAreFoundByName)
{
    // The expected images come from the same loaded sets that findRange searches, so the checks
    // below compare identity, not content.
    const auto* button = shared<CImageSetObject>("is.button")->loadedImageSet();
    const auto* knob = shared<CImageSetObject>("is.knob")->loadedImageSet();
    // A catcher of its own keeps the lines of these lookups apart from the start-up lines that the
    // suite's log is checked for.
    CLogCatcher lookups;
    // findRange gives the first image of the range, here 70. The names that exist are found with
    // the last argument true or false, and without a log line.
    EXPECT_EQ(button->image(70), CImageSetObject::findRange(CString("is.button"), CString("DynListArrow"), false));
    EXPECT_EQ(button->image(60), CImageSetObject::findRange(CString("is.button"), CString("HR"), true));
    EXPECT_EQ(button->image(1), CImageSetObject::findRange(CString("is.button"), CString(""), false));
    EXPECT_EQ(std::vector<std::string>{}, lookups.lines);
    // No range of that name: image 0, which button.is does not store, and knob.is does.
    EXPECT_EQ(nullptr, CImageSetObject::findRange(CString("is.button"), CString("Nothing"), true));
    EXPECT_EQ(knob->image(0), CImageSetObject::findRange(CString("is.knob"), CString("Nothing"), false));
    // Shows that the equality above compared a real image and not two nulls.
    ASSERT_NE(nullptr, knob->image(0));
    // One line for each of the two failed lookups. The lookup below comes after this check, so its
    // log lines are not looked at.
    EXPECT_EQ((std::vector<std::string>{"Range not found <Nothing>", "Range not found <Nothing>"}), lookups.lines);
    // This path leads to an object, but to a palette and not an image set, and the result is null.
    EXPECT_EQ(nullptr, CImageSetObject::findRange(CString("pal.Military"), CString(""), true));
}

TEST_F(SharedSkinTest, TheEditorsSwatchesNameTheCustomColours)
{
    CObject* root = nullptr;
    CEditorStandIn standIn; // outlives the tree
    ASSERT_EQ(nullptr, CApplication::initRootObject(root, CString()));
    ASSERT_EQ(nullptr, standIn.attach(root));
    ASSERT_EQ(nullptr, root->loadFromResource(CString("UserInterface.xml"), false));
    const auto* swatch = dynamic_cast<CColorSwatch*>(root->findObjectByPath(CString("ui.color-swatch")));
    const auto* spectrum = dynamic_cast<CColorSwatch*>(root->findObjectByPath(CString("ui.color-swatch-spectrum")));
    ASSERT_NE(nullptr, swatch);
    ASSERT_NE(nullptr, spectrum);
    EXPECT_EQ(8, swatch->colors.count());
    EXPECT_EQ(16, spectrum->colors.count());
    // Names count from 1 and indices from 0: index 0 is "Custom1" and index 7 "Custom8".
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ("Custom" + std::to_string(i + 1), text8(swatch->colorName(i)));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ("CustomSpec" + std::to_string(i + 1), text8(spectrum->colorName(i)));
    // Index 8 is one past the last colour and gives an empty name.
    EXPECT_EQ("", text8(swatch->colorName(8)));
    // Every name resolves in every scheme.
    for (const char* scheme : {"Military", "Default", "Red", "Blue", "Green"}) {
        // The swatches belong to the editor's tree, the palettes to the shared one. All 24 names
        // are looked up in each of the five schemes.
        const CPalette* palette = shared<CPaletteObject>((std::string("pal.") + scheme).c_str())->loadedPalette();
        for (const auto& entry : spectrum->colors)
            EXPECT_NE(nullptr, palette->colors.find(entry.value)) << scheme;
        for (const auto& entry : swatch->colors)
            EXPECT_NE(nullptr, palette->colors.find(entry.value)) << scheme;
    }
    // The swatch pointers are part of this tree and must not be used after this line.
    CObject::destroyTree(root);
}

} // namespace
} // namespace qor::test
