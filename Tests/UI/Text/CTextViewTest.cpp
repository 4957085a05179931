// The text view: its attribute setters, the selected paragraph's check, tab groups and accepted
// characters; text sources and content children; the tile paint; compact size, automatic height
// and scrolling.
#include "TextViewTestSupport.h"

#include "CWindowSnapshot.h"
#include "Core/StreamTestFolder.h"
#include "Core/UiScale.h"
#include "UI/Layout/CViewArea.h"

namespace qor::test {
namespace {

// Writes the tile of a case where a reviewer can look at it (the test output folder).
void keepPng(const CLinearBitmap& bitmap, const std::string& name)
{
    // The folder is a function-local static: the first call creates it and later calls write into
    // the same one. Each case therefore needs its own file name, or a later picture replaces an
    // earlier one.
    static streamtest::TestFolder folder("text-view");
    // An empty list of messages stands for success. A failed write is reported as an expectation
    // failure and the calling case goes on to its pixel checks.
    EXPECT_EQ(std::vector<std::string>{}, chainText(CWindowSnapshot::writePng(bitmap, folder.path(name))));
}

// Attributes shared by cases that need a read-only view with the test font. The font reports 10
// above and 3 below the baseline, which gives the 13-pixel lines that the numbers in the later
// cases rest on.
const AttrInits kReadOnly = {{"font-name", "shared::font.test"}, {"is-read-only", "true"}, {"text-color", "Text"}};

// --- the object ------------------------------------------------------------------------------------

TEST_F(TextViewTest, FontNameIsLookedUpOnceAndAMissingFontFails)
{
    CTextView* v = textView("v", kReadOnly);
    ASSERT_NE(nullptr, v);
    EXPECT_DOUBLE_EQ(10.0, v->wrapper->fontAscent);
    EXPECT_DOUBLE_EQ(3.0, v->wrapper->fontDescent);
    // The same name again: no lookup and no compact-size update (the written width stays).
    ASSERT_EQ(nullptr, v->setAttrDouble(CString("compact-width"), 999.0, true));
    EXPECT_EQ(std::vector<std::string>{}, set(v, "font-name", "shared::font.test"));
    EXPECT_DOUBLE_EQ(999.0, v->getAttrDouble("compact-width"));

    // Only the first message of the chain is compared, so messages added after it do not matter.
    // The ASSERT on emptiness must come first because indexing an empty vector is undefined.
    const std::vector<std::string> missing = set(v, "font-name", "shared::font.none");
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ("Font 'shared::font.none' not found.", missing[0]);
    // The name is kept: the same missing name again succeeds silently.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "font-name", "shared::font.none"));
    // An empty name fails with its own message, not with the "not found" one.
    const std::vector<std::string> empty = set(v, "font-name", "");
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ("Attribute 'font-name' is empty", empty[0]);
}

// Runs all words through one view, so each case starts from the code the previous one left behind.
TEST_F(TextViewTest, AlignmentsAreExactWordsAndAnythingElseCentres)
{
    CTextView* v = textView("v", kReadOnly);
    struct Case {
        const char* attr;
        const char* text;
        int32_t code;
    };
    // "Left", "center" and "Top" each follow a case that left a non-zero code, so their 0 shows
    // that the setter wrote the default and did not merely ignore the word. "bottom" gets 0 as
    // well, the same code as an unknown vertical word.
    const Case cases[] = {
        {"text-alignment", "left", 1},    {"text-alignment", "Left", 0},     {"text-alignment", "right", 2},
        {"text-alignment", "justify", 3}, {"text-alignment", "center", 0},   {"text-alignment-v", "top", 1},
        {"text-alignment-v", "Top", 0},   {"text-alignment-v", "bottom", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::vector<std::string>{}, set(v, c.attr, c.text));
        const int32_t got =
            std::string(c.attr) == "text-alignment" ? v->wrapper->textAlignment : v->wrapper->textAlignmentV;
        EXPECT_EQ(c.code, got) << c.attr << " " << c.text;
    }
    // Scaled and unscaled numbers.
    uiScale = 1.5;
    // The two attributes treat the scale differently: at 1.5 the line height modifier is stored
    // multiplied, 1 becoming 1.5, while the maximum text height stays at the 40 units that were
    // written.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "line-height-modifier", "1"));
    EXPECT_DOUBLE_EQ(1.5, v->wrapper->lineHeightModifier);
    EXPECT_EQ(std::vector<std::string>{}, set(v, "max-text-height", "40"));
    EXPECT_DOUBLE_EQ(40.0, v->maxTextHeight);
}

// One view goes through the whole sequence, so each step depends on the paragraphs and redraw
// state left by the step before it.
TEST_F(TextViewTest, TitleReplacesTheParagraphsUnlessEqualOrFocused)
{
    CTextView* v = textView("v", {{"font-name", "shared::font.test"}, {"is-read-only", "true"}, {"title", "One"}});
    EXPECT_EQ(std::vector<std::string>{"One"}, paragraphs(v));
    layout();
    // Creation and layout leave redraw requests behind. They are dropped here so that the next
    // checks see only what setting the title adds.
    v->clearPendingRedraw();
    // An equal title: nothing changes and nothing is redrawn.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "title", "One"));
    // A redraw can be pending as the whole view or as single rectangles, so both must be clear to
    // show that nothing was requested.
    EXPECT_FALSE(v->isWhollyDirty);
    EXPECT_TRUE(v->dirtyRects.isEmpty());
    // Mark-up stays inside the one paragraph.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "title", "a[BR]b"));
    EXPECT_EQ(std::vector<std::string>{"a[BR]b"}, paragraphs(v));
    EXPECT_TRUE(v->isWhollyDirty);
    // The same title over two paragraphs replaces them with one.
    v->wrapper->addParagraph(CString("extra"));
    // Equality needs more than a matching text: with "extra" behind it the first paragraph still
    // equals the title, yet the document does not, so the title is applied again.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "title", "a[BR]b"));
    EXPECT_EQ(std::vector<std::string>{"a[BR]b"}, paragraphs(v));
    // While focused the user's text stays.
    v->hasFocus = 1;
    // Setting the title on a focused view reports no error. The value is accepted without touching
    // the paragraphs, so a caller cannot tell from the result that the text was kept.
    EXPECT_EQ(std::vector<std::string>{}, set(v, "title", "Other"));
    EXPECT_EQ(std::vector<std::string>{"a[BR]b"}, paragraphs(v));
}

// For each case a fresh view gets a paragraph count and a selection that may be out of range, and
// the probe records the selection it reads when the notification arrives.
TEST_F(TextViewTest, ValidateSelectedParagraphKeepsTheSelectionInRangeAndNotifiesFirst)
{
    CNoticeProbe* probe = dynamic_cast<CNoticeProbe*>(child(top, "test:probe", "probe", {}));
    struct Case {
        int32_t paragraphs;
        int32_t selected;
        int32_t expected;
        bool notified;
    };
    // With no paragraphs the selection becomes -1. With five, 7 is lowered to the last index 4 and
    // -1 is raised to 0, while 2 is already valid and causes no notification.
    const Case cases[] = {{0, 3, -1, true}, {5, 7, 4, true}, {5, -1, 0, true}, {5, 2, 2, false}};
    for (const Case& c : cases) {
        CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                      {"is-read-only", "true"},
                                      {"allow-no-paragraphs", "true"},
                                      {"is-paragraph-selectable", "true"}});
        probe->watched = v;
        // The probe outlives the views of the loop, so what it recorded for the previous case has
        // to go before the next check.
        probe->seen.clear();
        probe->listenObject(v->fullName, CString("selected-paragraph-changed"), CString("seen"));
        // Starts from a known state, so that the number of paragraphs is exactly the one the case
        // names.
        v->wrapper->clear();
        for (int32_t i = 0; i < c.paragraphs; ++i)
            v->wrapper->addParagraph(CString("p"));
        // Writing the field directly allows values outside the range and leaves the correction to
        // the call below.
        v->wrapper->selectedParagraph = c.selected;
        EXPECT_EQ(nullptr, v->validateSelectedParagraph(true));
        EXPECT_EQ(c.expected, v->wrapper->selectedParagraph) << c.paragraphs << " " << c.selected;
        // The notification saw the old selection.
        EXPECT_EQ(c.notified ? std::vector<int32_t>{c.selected} : std::vector<int32_t>{}, probe->seen);
        // The listener is registered under the view's full name, and the next case creates another
        // view with the same name. It is removed while the view still exists, because its name is
        // read here.
        probe->unlistenObject(v->fullName, CString("selected-paragraph-changed"));
        CObject::destroyTree(v);
    }
}

// Three one-line paragraphs fill the 39 pixels of the view exactly, so a height inside it maps to
// one paragraph without any scrolling.
TEST_F(TextViewTest, AutoClickSelectsTheParagraphUnderThePointerSilently)
{
    CNoticeProbe* probe = dynamic_cast<CNoticeProbe*>(child(top, "test:probe", "probe", {}));
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"is-read-only", "true"},
                                  {"placement", "overlay"},
                                  {"width", "100"},
                                  {"height", "39"},
                                  {"is-paragraph-selectable", "true"}});
    for (const char* text : {"a", "b", "c"})
        v->wrapper->addParagraph(CString(text));
    // The click is resolved through line positions, so the paragraphs have to be laid out before
    // the event is run.
    layout();
    probe->watched = v;
    probe->listenObject(v->fullName, CString("selected-paragraph-changed"), CString("seen"));
    CAttrMap at;
    at[CString("x")].setDouble(5.0);
    at[CString("y")].setDouble(20.0); // the second of the 13-pixel lines
    EXPECT_EQ(nullptr, v->runEvent(CString("auto-click"), at));
    EXPECT_EQ(1, v->wrapper->selectedParagraph);
    // The probe is listening during the click, so an empty record shows that this way of selecting
    // sends no notification, unlike a correction by validateSelectedParagraph.
    EXPECT_EQ(std::vector<int32_t>{}, probe->seen);
    probe->unlistenObject(v->fullName, CString("selected-paragraph-changed"));
}

TEST_F(TextViewTest, AcceptedCharactersMakeATableUpToTheHighestCode)
{
    CTextView* digits = textView("digits", {{"accept-chars", "0123456789.,-"}});
    // The table is indexed by character code and ends at the highest accepted one. Here that is
    // '9' with code 57, so codes 0 to 57 make 58 entries.
    EXPECT_EQ(58u, digits->wrapper->acceptedChars.size());
    EXPECT_TRUE(digits->wrapper->isCharAccepted('7'));
    // 'a' has code 97, beyond the end of the table. Codes past the end must be refused without
    // reading an entry.
    EXPECT_FALSE(digits->wrapper->isCharAccepted('a'));
    // The instance name's read-out: letters up to the Greek small phi.
    CString letters("AZaz");
    letters.appendChar(0x3C6);
    CTextView* name = textView("name", {});
    name->wrapper->setAcceptChars(letters);
    // 0x3C6 is 966, so the table has 967 entries although only five characters were given.
    EXPECT_EQ(967u, name->wrapper->acceptedChars.size());
    EXPECT_TRUE(name->wrapper->isCharAccepted(0x3C6));
    // 0x3C5 lies inside the table, one below its last entry. This covers the other way of being
    // refused: an entry that exists but is not marked.
    EXPECT_FALSE(name->wrapper->isCharAccepted(0x3C5));
    CTextView* any = textView("any", {});
    // An empty table means that there is no restriction. Code that tests characters has to treat
    // it differently from a table that is merely too short.
    EXPECT_TRUE(any->wrapper->acceptedChars.empty());
    EXPECT_TRUE(any->wrapper->isCharAccepted(0x3C5));
}

// Members of a group find each other through a value list of full names under the root. The case
// follows that list while views are created and destroyed and while it holds a name that leads
// nowhere.
TEST_F(TextViewTest, ATabGroupListsItsMembersAndForgetsDestroyedOnes)
{
    const AttrInits member = {{"tab-group", "a.b"}, {"value-list-manual-tag", "ui:value-list-manual"}};
    CTextView* first = textView("first", member);
    CTextView* second = textView("second", member);
    CTextView* third = textView("third", member);
    ASSERT_NE(nullptr, third);
    // The dot separates the parts of an object path, so the one inside the group name "a.b" is
    // written as "--". Left as it was, it would split the name of the list in two.
    EXPECT_EQ(".tab-group-value-list-a--b", text8(first->tabGroupPath));
    CValueList* list = dynamic_cast<CValueList*>(root->findObjectByPath(CString(".tab-group-value-list-a--b")));
    ASSERT_NE(nullptr, list);
    std::vector<std::string> names;
    for (int i = 0; i < list->values.count(); ++i)
        names.push_back(text8(list->values[i]));
    // The names stand in the order of creation, and this order decides which view is next.
    EXPECT_EQ((std::vector<std::string>{text8(first->fullName), text8(second->fullName), text8(third->fullName)}),
              names);
    EXPECT_EQ(second, first->tabGroupNeighbour(1));
    // The neighbours wrap around: the step back from the first member reaches the last one.
    EXPECT_EQ(third, first->tabGroupNeighbour(-1));

    // Destroying the middle one takes its name out; Tab steps over it.
    CObject::destroyTree(second);
    EXPECT_EQ(2, list->values.count());
    EXPECT_EQ(third, first->tabGroupNeighbour(1));
    // A name that no longer names a text view (left behind by another owner) is skipped.
    CStringArray stale(list->values);
    stale.add(CString("main.gone"));
    ASSERT_EQ(nullptr, list->setValues(stale));
    CPtrArray members;
    first->tabGroupMembers(members);
    // The list now holds three names, but only the two that lead to living text views are
    // returned.
    EXPECT_EQ(2, members.count());
    // The step forward from the third view meets the stale name first, passes over it and wraps
    // around to the first view.
    EXPECT_EQ(first, third->tabGroupNeighbour(1));

    // Without the template the list cannot be made.
    CTextView* lost = nullptr;
    CObject* made = nullptr;
    CAttrMap args;
    args.findOrInsert(CString("tab-group"))->value.setFromText("other");
    args.findOrInsert(CString("value-list-manual-tag"))->value.setFromText("no-such-template");
    // The view is created directly here because the failure is the expected result and its error
    // chain has to be examined.
    CErrorTrace* chain = root->createChild(made, CString("ui:textview"), CString("lost"), false, nullptr, &args);
    lost = dynamic_cast<CTextView*>(made);
    EXPECT_NE(nullptr, chain);
    // The chain belongs to the caller once it is returned, so it is deleted after the check.
    delete chain;
    // The failed creation must not leave a list behind under the group's path.
    EXPECT_EQ(nullptr, root->findObjectByPath(CString(".tab-group-value-list-other")));
    (void)lost;
}

// --- text sources ----------------------------------------------------------------------------------

TEST_F(TextViewTest, ATitleNeverBindsTheSource)
{
    CValueList* list = dynamic_cast<CValueList*>(child(top, "ui:value-list-manual", "list", {}));
    CStringArray values;
    values.add(CString("x"));
    ASSERT_EQ(nullptr, list->setValues(values));
    CTextView* v = textView("v", {{"font-name", "shared::font.test"}, {"title", "Fixed"}, {"text-source", "list"}});
    EXPECT_EQ(nullptr, v->textSourceValueList);
    // The list changes after the view was made. A view bound to it would now show "x" or "y" in
    // place of its title.
    values.add(CString("y"));
    ASSERT_EQ(nullptr, list->setValues(values));
    EXPECT_EQ(std::vector<std::string>{"Fixed"}, paragraphs(v));
}

// Covers both ways of reading a list: the index -1 takes every item as a paragraph, while an index
// from 0 up shows a single item.
TEST_F(TextViewTest, ValueListItemsAreCutAtTheLastSeparator)
{
    CValueList* list = dynamic_cast<CValueList*>(child(top, "ui:value-list-manual", "list", {}));
    CStringArray values;
    for (const char* item : {"Preset A;extra", "plain", "a;b;c"})
        values.add(CString(item));
    ASSERT_EQ(nullptr, list->setValues(values));
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"text-source", "list"},
                                  {"separator-char", ";"},
                                  {"text-source-single-value", "-1"}});
    // Only the part after the last separator is dropped, so "a;b;c" keeps its first separator and
    // becomes "a;b". An item without a separator is taken whole.
    EXPECT_EQ((std::vector<std::string>{"Preset A", "plain", "a;b"}), paragraphs(v));
    // A change of the list reloads the view.
    values.add(CString("new;x"));
    ASSERT_EQ(nullptr, list->setValues(values));
    EXPECT_EQ((std::vector<std::string>{"Preset A", "plain", "a;b", "new"}), paragraphs(v));

    struct Single {
        const char* index;
        std::vector<std::string> expected;
    };
    // The list holds four items by now, with indices 0 to 3. Index 4 is the first one past the end
    // and 9 lies well beyond it; both give one empty paragraph and no error.
    const Single singles[] = {{"2", {"a;b"}}, {"4", {""}}, {"9", {""}}};
    for (const Single& s : singles) {
        CTextView* one = textView("one", {{"font-name", "shared::font.test"},
                                          {"text-source", "list"},
                                          {"separator-char", ";"},
                                          {"text-source-single-value", s.index}});
        EXPECT_EQ(s.expected, paragraphs(one)) << s.index;
        // The next pass creates a view with the same name, so this one has to be gone first.
        CObject::destroyTree(one);
    }
}

// The list starts without items and is filled later, so the view passes through both states. A
// second view without allow-no-paragraphs shows that the attribute decides the outcome.
TEST_F(TextViewTest, AnEmptySourceDisablesAViewThatAllowsNoParagraphs)
{
    CValueList* list = dynamic_cast<CValueList*>(child(top, "ui:value-list-manual", "list", {}));
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"text-source", "list"},
                                  {"allow-no-paragraphs", "true"},
                                  {"no-items-title", "No items"},
                                  {"text-source-single-value", "-1"}});
    // The placeholder title is held as a real paragraph, so the paragraph count alone does not
    // tell an empty source from one with a single item. The disabled state does.
    EXPECT_TRUE(v->isDisabled);
    EXPECT_EQ(std::vector<std::string>{"No items"}, paragraphs(v));
    CStringArray values;
    values.add(CString("first"));
    values.add(CString("second"));
    ASSERT_EQ(nullptr, list->setValues(values));
    // Filling the list both enables the view again and replaces the placeholder; neither needs a
    // call on the view.
    EXPECT_FALSE(v->isDisabled);
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), paragraphs(v));
    // Without allow-no-paragraphs an empty source is one empty, enabled paragraph.
    CValueList* empty = dynamic_cast<CValueList*>(child(top, "ui:value-list-manual", "empty", {}));
    ASSERT_NE(nullptr, empty);
    CTextView* plain = textView("plain", {{"font-name", "shared::font.test"},
                                          {"text-source", "empty"},
                                          {"no-items-title", "No items"},
                                          {"text-source-single-value", "-1"}});
    // The "no-items-title" is given here too but has no effect without allow-no-paragraphs.
    EXPECT_FALSE(plain->isDisabled);
    EXPECT_EQ(std::vector<std::string>{""}, paragraphs(plain));
}

// The test list supplies its items, the unavailable indices and the active index separately, and
// the view has to combine them.
TEST_F(TextViewTest, DynamicListItemsKeepTheirMarksAndTheActiveItem)
{
    CTestDynList* list = dynamic_cast<CTestDynList*>(child(top, "test:dyn-list", "dyn", {}));
    list->items = {"Bank A;1", "Bank B;2", "Bank C;3"};
    // These are item indices counted from 0, so 2 marks "Bank C" and the active index 1 means
    // "Bank B".
    list->disabled = {2};
    list->active = 1;
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"text-source", "dyn"},
                                  {"separator-char", ";"},
                                  {"active-paragraph-prefix", "> "}});
    EXPECT_EQ(list, v->dynList);
    // The unavailable item carries its mark inside the paragraph text. The prefix of the active
    // item does not appear there: "Bank B" stays bare and is known only by activeParagraph.
    EXPECT_EQ((std::vector<std::string>{"Bank A", "Bank B", "[N/A]Bank C"}), paragraphs(v));
    EXPECT_EQ(1, v->wrapper->activeParagraph);
    list->items.push_back("Bank D;4");
    // Adding to the vector tells nobody, so the view reloads only after this notification.
    ASSERT_EQ(nullptr, list->notifyListUpdated());
    EXPECT_EQ(4u, paragraphs(v).size());
}

// The maximum is worked out from the font metrics and the paragraph spacing, with one spacing less
// than there are lines. No text is needed for it.
TEST_F(TextViewTest, MaxItemCountMakesTheListAsHighAsThatManyOneLineParagraphs)
{
    // 5 lines of 10 + 3 and 4 spacings of 2: 73.
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"is-read-only", "true"},
                                  {"paragraph-spacing", "2"},
                                  {"max-item-count", "5"}});
    EXPECT_DOUBLE_EQ(73.0, v->maxTextHeight);
    EXPECT_DOUBLE_EQ(73.0, v->getAttrDouble("max-text-height"));
    // A count of 0 gives a height of 0, not a negative one from the missing spacing.
    CTextView* none = textView("none", {{"font-name", "shared::font.test"}, {"max-item-count", "0"}});
    EXPECT_DOUBLE_EQ(0.0, none->maxTextHeight);
    // The height is in UI-scale units, as "max-text-height" is: at scale 2 the metrics double and
    // the units stay (5 lines of 20 + 6 and 4 spacings of 4: 146 pixels, 73 units).
    uiScale = 2.0;
    CTextView* scaled = textView("scaled", {{"font-name", "shared::font.test"},
                                            {"is-read-only", "true"},
                                            {"paragraph-spacing", "2"},
                                            {"max-item-count", "5"}});
    EXPECT_DOUBLE_EQ(146.0, 5.0 * (scaled->wrapper->fontAscent + scaled->wrapper->fontDescent) +
                                4.0 * scaled->wrapper->paragraphSpacing);
    EXPECT_DOUBLE_EQ(73.0, scaled->maxTextHeight);
}

// The template "test-content-view" supplies the children. They keep their order, and a line break
// between two texts becomes a paragraph of its own.
TEST_F(TextViewTest, ContentChildrenBecomeParagraphs)
{
    CTextView* v = view<CTextView>(root, "content", {}, "test-content-view");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ((std::vector<std::string>{"One", "[BR]", "Two"}), paragraphs(v));
}

// --- drawing ---------------------------------------------------------------------------------------

class TextViewDrawTest : public TextViewTest {
protected:
    // The pixel in the middle of glyph k of paragraph p's first line.
    int glyphGrey(CTextView* v, int32_t p, size_t k, double dx = 3.0)
    {
        // Needs a finished layout and a paragraph with at least one line; glyph k must be on that
        // first line.
        const CTextLine* line = v->wrapper->getParagraph(p)->lines[0].get();
        // Line positions are relative to the view, so the view's own position is added. Adding the
        // advances of the glyphs before k then leads to the left edge of glyph k.
        double x = v->totalRect.x + line->x;
        for (size_t i = 0; i < k; ++i)
            x += line->glyphs[i].advance;
        const double y = std::round(v->totalRect.y) + line->y + line->baselineShift + line->glyphs[k].yOffset;
        // Five pixels above the baseline is inside the test glyphs. With a dx of 3 the point lies
        // on the glyph and with 8 in the gap before the next one, where only the fill shows. No
        // tile offset is subtracted, so this works only for the tile at the window's origin.
        return grey(int(x + dx), int(y) - 5);
    }
};

// Puts a different state on each of the four paragraphs, selected, hovered, unavailable and partly
// selected text, so that one rendered tile shows them side by side without overlap.
TEST_F(TextViewDrawTest, AListDrawsHighlightsUnavailableItemsImagesAndTheInvertedSelection)
{
    // "Icon": two layers, colour number 0 at the left and 2 at the right.
    CImage* icon = new CImage();
    icon->layers.adopt(alphaLayer(4, 8, 0, -8, 4.0, 0));
    icon->layers.adopt(alphaLayer(4, 8, 4, -8, 4.0, 2));
    imageSetObject->imageSet->setImage(3, icon);
    // The range begins and ends at 3, so the name leads to the single image stored above.
    imageSetObject->imageSet->ranges.findOrInsert(CString("Icon"))->value = CImageRange{3, 3};

    CTestDynList* list = dynamic_cast<CTestDynList*>(child(top, "test:dyn-list", "dyn", {}));
    list->items = {"Aa", "Bb", "Cc", "Dd[IMG=is.tiles#Icon:HIDIcon]"};
    list->disabled = {2};
    CTextView* v = textView("v", {{"color", ""},
                                  {"placement", "overlay"},
                                  {"outer-border", "L4 T4"},
                                  {"width", "120"},
                                  {"height", "100"},
                                  {"font-name", "shared::font.test"},
                                  {"text-source", "dyn"},
                                  {"text-alignment", "left"},
                                  {"text-alignment-v", "top"},
                                  {"is-paragraph-selectable", "true"},
                                  {"is-paragraph-hoverable", "true"},
                                  {"paragraph-select-color", "Select"},
                                  {"paragraph-select-text-color", "SelectText"},
                                  {"paragraph-hover-color", "Hover"},
                                  {"text-color", "Text"},
                                  {"disabled-paragraph-opacity", "0.5"},
                                  {"selected-paragraph", "0"}});
    ASSERT_NE(nullptr, v);
    // The hover test and the pixel checks below use line positions, which exist only after the
    // layout.
    layout();
    ASSERT_EQ(0, v->wrapper->selectedParagraph);
    // Hover over paragraph 1, then select "D" of paragraph 3.
    const CTextParagraph* second = v->wrapper->getParagraph(1);
    // Two pixels below the top of the line is safely inside paragraph 1.
    v->wrapper->mouseMove(20.0, second->lines[0]->y + 2.0, false);
    EXPECT_EQ(1, v->wrapper->hoverParagraph);
    // The anchor goes before the first character of paragraph 3 and the end behind it, so the
    // selection covers "D" alone and "d" can serve as the unselected neighbour.
    v->wrapper->placeAtIndex(3, 0, v->wrapper->selectionAnchor, false, false, false);
    v->wrapper->placeAtIndex(3, 1, v->wrapper->selectionEnd, false, false, false);
    // The positions were set directly, so the selection rectangles must be brought up to date
    // before the view builds its own items from them.
    v->wrapper->updateSelectionRects();
    v->updateItemRects();
    EXPECT_TRUE(v->hasInvertedItems);
    render(v, 0);
    keepPng(tile, "list.png");

    EXPECT_EQ(30, glyphGrey(v, 0, 0));       // selected: the select-text colour
    EXPECT_EQ(120, glyphGrey(v, 0, 0, 8.0)); // between glyphs: the select fill
    EXPECT_EQ(250, glyphGrey(v, 1, 0));      // hovered: the text colour
    EXPECT_EQ(70, glyphGrey(v, 1, 0, 8.0));  // over the hover fill
    // Half of the text grey 250 gives 125. The point beside the glyph stays 0 because an
    // unavailable item gets no fill.
    EXPECT_EQ(125, glyphGrey(v, 2, 0));      // unavailable: half opacity over black
    EXPECT_EQ(0, glyphGrey(v, 2, 0, 8.0));
    // 250 contains the bit 64, so the exclusive-or clears it and gives 186.
    EXPECT_EQ(250 ^ 64, glyphGrey(v, 3, 0)); // inverted selection over "D" (the blue byte's mask is 64)
    EXPECT_EQ(250, glyphGrey(v, 3, 1));      // "d" outside the selection
    // The inline image: its layers in the group's colours "HIDIcon" and "HIDIcon[2]".
    EXPECT_EQ(180, glyphGrey(v, 3, 2, 1.0));
    EXPECT_EQ(210, glyphGrey(v, 3, 2, 5.0));
}

TEST_F(TextViewDrawTest, ADisabledViewDrawsNoSelectionFillAndAnEmptyDocumentOnlyItsHighlights)
{
    CTextView* v = textView("v", {{"color", ""},
                                  {"placement", "overlay"},
                                  {"width", "100"},
                                  {"height", "40"},
                                  {"font-name", "shared::font.test"},
                                  {"title", "Xx"},
                                  {"text-alignment", "left"},
                                  {"is-paragraph-selectable", "true"},
                                  {"paragraph-select-color", "Select"},
                                  {"paragraph-select-text-color", "SelectText"},
                                  {"text-color", "Text"},
                                  {"is-disabled", "true"}});
    // A paragraph is really selected, so the missing fill below comes from the disabled state and
    // not from a missing selection.
    v->wrapper->setSelectedParagraph(0);
    v->updateItemRects();
    render(v, 0);
    keepPng(tile, "disabled.png");
    EXPECT_EQ(0, glyphGrey(v, 0, 0, 8.0)); // no selected fill
    // The glyphs take neither the normal text colour nor that of a selection: being disabled
    // outranks both.
    EXPECT_EQ(88, glyphGrey(v, 0, 0));     // glyphs in DisabledText
    // A sector below the text draws nothing.
    CTextView* empty = textView("empty", {{"placement", "overlay"},
                                          {"width", "100"},
                                          {"height", "40"},
                                          {"font-name", "shared::font.test"},
                                          {"allow-no-paragraphs", "true"},
                                          {"text-color", "Text"}});
    render(empty, 0);
    EXPECT_EQ(0, grey(10, 10));
}

// Guards the search for the first line of a tile. Starting at the line whose key is found for the
// tile's upper edge would leave out a line that begins earlier but reaches into the tile.
TEST_F(TextViewDrawTest, ACentredLineThatStartsAboveATileIsDrawnInIt)
{
    // Twelve lines of 13 pixels centred in 200: the tops lie 22 pixels below their line-tree keys,
    // so the line that crosses the tile edge at 128 has a key below the key found for 128.
    CTextView* v = textView("v", {{"color", ""},
                                  {"placement", "overlay"},
                                  {"width", "100"},
                                  {"height", "200"},
                                  {"font-name", "shared::font.test"},
                                  {"text-alignment", "left"},
                                  {"text-alignment-v", "center"},
                                  {"text-color", "Text"},
                                  {"title", linesOfX(12).c_str()}});
    layout();
    const CTextParagraph* p = v->wrapper->getParagraph(0);
    const CTextLine* crossing = nullptr;
    for (const auto& line : p->lines) {
        // The first glyph of each line is read, so the title must not produce a line without
        // glyphs.
        const double baseline = line->y + line->baselineShift + line->glyphs[0].yOffset;
        // Picks a line that starts in the upper tile but has the pixel row read at the end, one
        // above its baseline, in the lower tile. Otherwise that check would look outside the
        // rendered tile.
        if (line->y < 128.0 && baseline - 1.0 >= 128.0)
            crossing = line.get();
    }
    ASSERT_NE(nullptr, crossing);
    render(v, 3); // the tile below the first (three columns of 128 over the 300-pixel window)
    keepPng(tile, "centred-second-row.png");
    const double baseline = crossing->y + crossing->baselineShift + crossing->glyphs[0].yOffset;
    // Subtracting 128 turns the window position into a row of the second tile.
    EXPECT_EQ(250, grey(int(crossing->x) + 3, int(baseline) - 1 - 128));
}

// --- compact size and scrolling ------------------------------------------------------------------

TEST_F(TextViewTest, TheCompactSizeFollowsTheText)
{
    struct Case {
        const char* what;
        double scale;
        AttrInits attrs;
        const char* title;
        double width; // -1: not written
        double height;
    };
    // An editable view is 2 pixels wider than its text. At scale 2 the text still measures 100
    // pixels, so 102 pixels become 51 units, while the line height of 26 pixels becomes 13. The
    // wrapped view reports only a height, since its width decides where the lines break.
    const Case cases[] = {
        {"wrapped",
         1.0,
         {{"font-name", "shared::font.test"},
          {"is-text-wrapped", "true"},
          {"is-read-only", "true"},
          {"placement", "overlay"},
          {"width", "300"},
          {"height", "40"}},
         "aaaaaaaaaa",
         -1.0,
         13.0},
        {"read-only", 1.0, {{"font-name", "shared::font.test"}, {"is-read-only", "true"}}, "aaaaaaaaaa", 100.0, 13.0},
        {"editable", 1.0, {{"font-name", "shared::font.test"}}, "aaaaaaaaaa", 102.0, 13.0},
        // The metrics scale, the test glyphs do not.
        {"editable at 2", 2.0, {{"font-name", "shared::font.test"}}, "aaaaaaaaaa", 51.0, 13.0},
    };
    for (const Case& c : cases) {
        // The scale is set before the view is created, so the font metrics are taken at that
        // scale.
        uiScale = c.scale;
        CTextView* v = textView("v", c.attrs);
        layout();
        // Creation and layout may already have written a width. Putting -1 back shows whether
        // setting the title writes one.
        ASSERT_EQ(nullptr, v->setAttributeText(CString("compact-width"), CString("-1"), true));
        EXPECT_EQ(std::vector<std::string>{}, set(v, "title", c.title));
        double w = 0.0, h = 0.0;
        v->wrapper->measure(w, h);
        // The measured width is in pixels and the same in all cases: ten glyphs of 10. The
        // differences below come from how the view turns it into its compact size.
        EXPECT_DOUBLE_EQ(100.0, w) << c.what;
        if (c.width < 0.0)
            EXPECT_EQ("-1", text8(v->getAttr("compact-width"))) << c.what;
        else
            EXPECT_DOUBLE_EQ(c.width, v->getAttrDouble("compact-width")) << c.what;
        EXPECT_DOUBLE_EQ(c.height, v->getAttrDouble("compact-height")) << c.what;
        CObject::destroyTree(v);
    }
}

// The height is allowed to pass the maximum by less than 8, which avoids scrolling for a few
// pixels. 104 is still below 108 and is shown in full, while 117 is cut to 100.
TEST_F(TextViewTest, MaxTextHeightGrowsTheViewUpToItsMaximum)
{
    struct Case {
        int lines;
        double height;
    };
    // Lines of 13 pixels: 2 lines 26 -> 26.3; 8 lines 104 -> 104.3 (below 100 + 8); 9 lines 117 -> 100.
    const Case cases[] = {{2, 26.3}, {8, 104.3}, {9, 100.0}};
    for (const Case& c : cases) {
        CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                      {"is-read-only", "true"},
                                      {"placement", "overlay"},
                                      {"width", "100"},
                                      {"height", "20"}});
        const std::string title = linesOfX(c.lines);
        EXPECT_EQ(std::vector<std::string>{}, set(v, "title", title.c_str()));
        layout();
        // The maximum is set once the text has been laid out at the old height of 20, so the view
        // has to grow from a finished layout.
        EXPECT_EQ(std::vector<std::string>{}, set(v, "max-text-height", "100"));
        layout();
        EXPECT_DOUBLE_EQ(c.height, v->getAttrDouble("height")) << c.lines;
        CObject::destroyTree(v);
    }
}

// The ratio is the view height over the text height, at most 1. The largest offset is 1 minus the
// ratio, so a ratio of 0.3 allows offsets up to 0.7: 0.5 is kept and 0.8 is lowered.
TEST_F(TextViewTest, ScrollRatiosAreTheVisibleShareAndOffsetsAreOnlyLowered)
{
    struct Case {
        const char* what;
        int lines;
        const char* offset;
        double ratio;
        double offsetAfter;
    };
    // A view 39 pixels high: 3 lines fit; 10 lines (130) give 0.3; 13 lines (169) about 0.23.
    const Case cases[] = {
        {"fits", 3, "0.5", 1.0, 0.0},
        {"offset under the maximum", 10, "0.5", 0.3, 0.5},
        {"offset above the maximum", 10, "0.8", 0.3, 0.7},
    };
    for (const Case& c : cases) {
        CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                      {"is-read-only", "true"},
                                      {"is-scrollable", "true"},
                                      {"placement", "overlay"},
                                      {"width", "100"},
                                      {"height", "39"}});
        layout();
        const std::string title = linesOfX(c.lines);
        // The offset is set while the view is still without its text, and no layout may come
        // between this and the title. It would find a text that fits and, as in the first case,
        // reset the offset to 0.
        EXPECT_EQ(std::vector<std::string>{}, set(v, "offset-y", c.offset));
        EXPECT_EQ(std::vector<std::string>{}, set(v, "title", title.c_str()));
        layout();
        EXPECT_NEAR(c.ratio, v->getAttrDouble("ratio-y"), 1e-9) << c.what;
        EXPECT_NEAR(c.offsetAfter, v->getAttrDouble("offset-y"), 1e-9) << c.what;
        CObject::destroyTree(v);
    }
}

// Twenty items of 13 pixels make a text of 260 pixels in a view that shows 39 of them, so
// paragraph 10 is out of sight unless the view scrolls to it.
TEST_F(TextViewTest, TheSelectedParagraphIsCentredDuringTheFirstSecond)
{
    CValueList* list = dynamic_cast<CValueList*>(child(top, "ui:value-list-manual", "list", {}));
    CStringArray values;
    for (int i = 0; i < 20; ++i)
        values.add(CString::fromInt(i));
    ASSERT_EQ(nullptr, list->setValues(values));
    CTextView* v = textView("v", {{"font-name", "shared::font.test"},
                                  {"is-read-only", "true"},
                                  {"is-scrollable", "true"},
                                  {"placement", "overlay"},
                                  {"width", "100"},
                                  {"height", "39"},
                                  {"text-source", "list"},
                                  {"text-source-single-value", "-1"},
                                  {"is-paragraph-selectable", "true"},
                                  {"selected-paragraph", "10"}});
    layout();
    ASSERT_EQ(nullptr, v->updateCompactSize());
    // Paragraph 10 spans 130..143 of 260: its middle comes to the middle of the 39 visible pixels.
    const double expected = ((130.0 + 143.0) - 39.0) * 0.5 / 260.0;
    EXPECT_NEAR(expected, v->getAttrDouble("offset-y"), 1e-6);
}

} // namespace
} // namespace qor::test
