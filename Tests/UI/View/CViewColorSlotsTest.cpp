// Colour slots: names per slot and colour state, the index rules, lazy resolving through the
// root table's palette, and the described slot object.
#include "ViewDrawTestSupport.h"

namespace qor::test {
namespace {

// Checks how a colour table turns a base name, slot names and a selected row into palette colours.
// The first fixture works on a bare table that is its own root and holds the palette itself; the
// second goes through views, whose tables find the palette at the root view. The greys differ from
// name to name, so a grey read back tells which palette entry was used. Lookups resolve a changed
// table on the way, so most tests never call resolve themselves.
class ColorSlotsTest : public ::testing::Test {
protected:
    ColorSlotsTest()
    {
        for (auto [name, grey] : {std::pair{"Default", 11},
                                  {"Panel", 200},
                                  {"Panel_Hover", 40},
                                  {"PanelText", 60},
                                  {"PanelText_Hover", 61},
                                  {"Red", 230},
                                  {"Red_Hover", 231},
                                  {"Disabled", 77},
                                  {"DisabledText", 88}})
            setFlatColor(palette, name, grey);
        table.rootTable = &table;
        table.palette = &palette;
        table.setBaseName(CString("Panel"));
    }
    // Declared before the table, which points to it, and so destroyed after it.
    CPalette palette;
    CViewColorSlots table;
};

TEST_F(ColorSlotsTest, NamesComeFromBaseSlotAndRow)
{
    // A slot name is appended to the base, so slot 1 reads "PanelText" (60). A leading slash drops
    // the base, so slot 2 reads "Red" (230). Slot 0 is the base alone (200).
    table.defineSlot(1, CString("Text"));
    table.defineSlot(2, CString("/Red"));
    const int expectedPlain[] = {200, 60, 230};
    const int expectedHover[] = {40, 61, 231};
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(expectedPlain[slot], greyOf(table.getColor(slot))) << slot;
    // Selecting a state adds its row after the plain one and appends "_Hover" to the names: slot 1
    // now reads "PanelText_Hover" (61).
    table.selectRow(CString("Hover"));
    EXPECT_EQ(2, table.rowCount());
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(expectedHover[slot], greyOf(table.getColor(slot))) << slot;
    EXPECT_EQ(77, greyOf(table.disabledColor));
    EXPECT_EQ(88, greyOf(table.disabledTextColor));
}

TEST_F(ColorSlotsTest, IndexesReachIntoLaterRowsButNotBeyondTheArray)
{
    // Defining slot 5 makes six slots, and two rows of six make 12 colours. The hover row starts
    // at 6, so its slot 3 is colour 9; from the plain row, index 7 reaches slot 1 of the hover
    // row.
    table.defineSlot(5, CString());
    table.selectRow(CString("Hover"));
    table.resolve();
    ASSERT_EQ(12, table.colors.count());
    EXPECT_EQ(table.colors.getAs<CColor>(9), table.getColor(3));
    table.selectRow(CString());
    EXPECT_EQ(table.colors.getAs<CColor>(7), table.getColor(7));

    CLogCapture log;
    struct Case {
        int32_t index;
        const char* line;
    };
    for (const Case& c : {Case{12, "WRONG COLOR INDEX 12"}, Case{-1, "WRONG COLOR INDEX -1"}}) {
        log.lines.clear();
        EXPECT_EQ(palette.defaultColor, table.getColor(c.index)) << c.index;
        EXPECT_EQ(std::vector<std::string>{c.line}, log.lines);
    }
    log.lines.clear();
    EXPECT_EQ(palette.defaultColor, table.getImageColor(3));
    EXPECT_EQ(std::vector<std::string>{"WRONG SLOT INDEX 3"}, log.lines);
}

TEST_F(ColorSlotsTest, DefiningSlotsGrowsOnlyWithinItsBounds)
{
    table.resolve();
    ASSERT_FALSE(table.changed);
    table.defineSlot(4, CString("Text"));
    EXPECT_TRUE(table.changed);
    ASSERT_EQ(5, table.slotCount());
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(table.slotNames[i].isEmpty()) << i;
    // The slots skipped on the way to 4 have empty names and so show the base colour. These
    // lookups also clear the changed flag, which is why defining the same name again can be seen
    // to leave it unset.
    EXPECT_EQ(200, greyOf(table.getColor(2)));
    EXPECT_EQ(60, greyOf(table.getColor(4)));
    table.defineSlot(4, CString("Text"));
    EXPECT_FALSE(table.changed);
    // Negative indexes and indexes above the cap are ignored.
    table.defineSlot(-1, CString("Red"));
    table.defineImageSlot(CViewColorSlots::kMaxSlotIndex + 1, CString("Red"));
    EXPECT_FALSE(table.changed);
    EXPECT_EQ(5, table.slotCount());
    EXPECT_EQ(1, table.imageSlotCount());
    // The cap itself is still a valid index; counting from 0, that gives one slot more than its
    // value.
    table.defineImageSlot(CViewColorSlots::kMaxSlotIndex, CString("Red"));
    EXPECT_EQ(CViewColorSlots::kMaxSlotIndex + 1, table.imageSlotCount());
}

TEST_F(ColorSlotsTest, WithoutAPaletteTheColoursStayAndTheLookupSaysSo)
{
    CViewColorSlots orphan;
    CLogCapture log;
    orphan.resolve();
    EXPECT_EQ(std::vector<std::string>{"RootColors IS NULL"}, log.lines);
    orphan.rootTable = &orphan;
    log.lines.clear();
    // With a root but no palette, the lookup tries to resolve and logs that, then finds no colour
    // at index 0 and has no default colour to return.
    EXPECT_EQ(nullptr, orphan.getColor(0));
    EXPECT_EQ((std::vector<std::string>{"PALETTE IS NULL", "WRONG COLOR INDEX 0"}), log.lines);
}

class ViewColorSlotsTest : public ViewDrawTest {};

TEST_F(ViewColorSlotsTest, APaletteSwitchAtTheRootReachesAChildAtItsNextLookup)
{
    CView* v = paintView("v", {{"color", "Panel"}});
    EXPECT_EQ(200, greyOf(v->colorSlots->getColor(0)));
    ASSERT_EQ(std::vector<std::string>{}, set(root, "palette", "Other"));
    // The switch leaves the child's own flag alone, yet the next lookup gives the new palette's
    // grey, so the flag is not all that a lookup goes by.
    EXPECT_FALSE(v->colorSlots->changed);
    EXPECT_EQ(150, greyOf(v->colorSlots->getColor(0)));
}

TEST_F(ViewColorSlotsTest, DescribedSlotsDefineImageSlots)
{
    // The bars separate the names. The dot stands for an empty name in slot 0, while the empty
    // pieces between the double bar and after the last one take no slot, which leaves four.
    CView* v = paintView("v", {{"color-slots", ".|Outer||Inner|Text|"}});
    ASSERT_EQ(4, v->colorSlots->imageSlotCount());
    const char* names[] = {"", "Outer", "Inner", "Text"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(names[i], CPaintView::text(v->colorSlots->imageSlotNames[i])) << i;
    child(v, "ui:view-color-slot", "slot", {{"slot-index", "6"}, {"color", "Indicator"}});
    EXPECT_EQ("Indicator", CPaintView::text(v->colorSlots->imageSlotNames[6]));
    // A sharer writes into its owner's table.
    CView* sharer = view(v, "sharer", {{"shared-color", "^"}, {"color", "Red"}});
    EXPECT_TRUE(sharer->sharesColorSlots);
    EXPECT_EQ(v->colorSlots, sharer->colorSlots);
    // The sharer's own "color" does not replace the base name of the table it shares.
    EXPECT_EQ("Panel", CPaintView::text(v->colorSlots->baseName));
    child(sharer, "ui:view-color-slot", "slot", {{"slot-index", "7"}, {"color", "Shared"}});
    EXPECT_EQ("Shared", CPaintView::text(v->colorSlots->imageSlotNames[7]));

    CObject* plain = child(root, "core:object", "plain", {});
    CObject* slot = nullptr;
    const std::vector<std::string> lines =
        chainText(plain->createChild(slot, CString("ui:view-color-slot"), CString("slot"), false, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Parent object is not a view.", lines[0]);
}

} // namespace
} // namespace qor::test
