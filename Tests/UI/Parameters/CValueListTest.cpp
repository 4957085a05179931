// Value lists: manual lists from content children, audio lists in their modes, routing labels; the
// dynamic list helpers; the clip queue of the layout network.
#include "ParamsTestSupport.h"

#include <map>

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"

namespace qor::test {
namespace {

// Builds lists under the "ui" object of a recording editor, feeds them from child objects,
// attributes or parameter bridges, and compares their values and fullValues with literal texts.
// The fixture first makes the enumeration converters that parameter definitions name, so a test
// defines its parameters, calls start, adds bridges and then makes the lists that read them.
// Table-driven tests destroy each list before the next row, because the rows reuse one object
// name. The last two tests need no editor and work on plain objects.
class ValueListTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        CCreateFunction create = nullptr;
        CObjectClass* found = nullptr;
        // The creator is registered only when none is found under this tag. The delete on the
        // registration call disposes of whatever trace it returns; deleting null does nothing.
        if (!CObject::findCreator(CString("ui:ui-param"), create, found)) {
            CUIParam::registerHandlers(&uiParamClass);
            delete CObject::registerCreator(CString("ui:ui-param"), &CUIParam::create, &uiParamClass);
        }
        // The names are separated by ";" and a parameter value picks one by its position from 0,
        // so 2 is "High" here. "Reserve" stands in the middle of this converter and at the front
        // of the next, which the enumeration test treats as two different cases.
        make<CAudioParamConverterEnum>(shared, "audio:cvt-enum", "cvt-levels", {{"state-names", "Low;Reserve;High"}});
        make<CAudioParamConverterEnum>(shared, "audio:cvt-enum", "cvt-reserved", {{"state-names", "Reserve;A;B"}});
        make<CAudioParamConverterEnum>(shared, "audio:cvt-enum", "cvt-inputs", {{"state-names", "L;R;S"}});
        make<CAudioParamConverterEnum>(shared, "audio:cvt-enum", "cvt-groups", {{"state-names", "Main;Aux"}});
    }
    void TearDown() override
    {
        ParamsTest::TearDown();
        // The creator was registered with the address of uiParamClass, a member of this fixture.
        // Clearing the creators keeps that address from being used by a later test, whose SetUp
        // then registers its own record.
        CObject::clearCreators();
    }
    CValueList* manual(CObject* parent, const Attrs& attrs)
    {
        return make<CValueList>(parent, "ui:value-list-manual", "list", attrs);
    }
    // Makes a list in one of the audio modes. A test that expects creation to fail passes failure
    // and gets null back with the error text in it.
    CValueListAudio* audioList(const Editor& editor, const char* name, const Attrs& attrs,
                               std::string* failure = nullptr)
    {
        // This is the tag SetUp makes sure has a creator; the caller's attributes are added after
        // it.
        Attrs all = {{"ui-param-tag", "ui:ui-param"}};
        all.insert(all.end(), attrs.begin(), attrs.end());
        return make<CValueListAudio>(editor.ui, "ui:value-list", name, all, failure);
    }
    // Adds text directly to a list or paragraph. The function returns void because the ASSERT
    // macros need that, and a failed ASSERT leaves only this helper, not the calling test.
    static void content(CObject* parent, const char* value)
    {
        CObject* child = nullptr;
        ASSERT_EQ(nullptr, parent->addChild(child, CString("content"), CString("c"), false));
        ASSERT_EQ(nullptr, child->setAttributeText(CString("value"), CString(value), true));
    }
    // A paragraph: one entry of its own.
    static void addParagraph(CObject* parent, const char* text)
    {
        CObject* child = nullptr;
        ASSERT_EQ(nullptr, parent->addChild(child, CString("ui:textview-p"), CString("p"), false));
        ASSERT_EQ(nullptr, child->setAttributeText(CString("content"), CString(text), true));
    }
    CObjectClass uiParamClass;
};

TEST_F(ValueListTest, SeparatorsCutAtTheirLastOccurrenceAndKeepTheFullText)
{
    Editor& editor = openRecordingEditor();
    struct Case {
        const char* separator;
        const char* entry;
        const char* shown;
    };
    // "a;b;c" is cut at its second ";" and shows "a;b"; ";x" is cut at position 0 and still counts
    // as an entry with an empty shown text. A separator of several characters must match as a
    // whole, so the single colon in "a:b" cuts nothing.
    for (const Case& c : {Case{";", "a;b;c", "a;b"}, Case{";", ";x", ""}, Case{";", "abc", "abc"},
                          Case{"::", "a:b::c", "a:b"}, Case{"::", "a:b", "a:b"}}) {
        CValueList* list = manual(editor.ui, {{"separator-char", c.separator}});
        content(list, c.entry);
        // The content was added after the list was made, so the texts are built by an explicit
        // rebuild.
        ASSERT_EQ(nullptr, list->rebuild());
        EXPECT_EQ(texts(list->values), std::vector<std::string>{c.shown}) << c.entry;
        EXPECT_EQ(texts(list->fullValues), std::vector<std::string>{c.entry}) << c.entry;
        CObject::destroyTree(list);
    }
}

TEST_F(ValueListTest, ContentParagraphsCapacityAndChangeNotices)
{
    Editor& editor = openRecordingEditor();
    CValueList* list = manual(editor.ui, {});
    content(list, "A");
    CObject* paragraph = nullptr;
    ASSERT_EQ(nullptr, list->addChild(paragraph, CString("ui:textview-p"), CString("p"), false));
    ASSERT_EQ(nullptr, paragraph->setAttributeText(CString("content"), CString("B"), true));
    // This text sits inside the paragraph. The expected result joins the loose "A" with the
    // paragraph's own "B", while "C" within it and "D" after it each become an entry.
    content(paragraph, "C");
    content(list, "D");
    // The probe must listen before the first rebuild, or the single notice counted below would be
    // missed.
    editor.probe->follow("ui.list", {"values-changed"});
    ASSERT_EQ(nullptr, list->rebuild());
    EXPECT_EQ(texts(list->values), (std::vector<std::string>{"AB", "C", "D"}));
    EXPECT_EQ(editor.probe->seen.size(), 1u);
    ASSERT_EQ(nullptr, list->rebuild()); // unchanged: silent
    EXPECT_EQ(editor.probe->seen.size(), 1u);

    CValueList* capped = make<CValueList>(editor.ui, "ui:value-list-manual", "capped",
                                          {{"add-empty-value", "true"}, {"separator-char", ";"}});
    for (const char* v : {"1;a", "2", "3", "4", "5"})
        addParagraph(capped, v);
    // Setting the capacity is enough to refill the list, as no rebuild is called before the texts
    // are read. The limit of 2 counts real entries only: "---" comes on top, which makes three,
    // and paragraphs 3 to 5 are left out.
    ASSERT_EQ(nullptr, capped->setAttributeText(CString("max-capacity"), CString("2"), true));
    EXPECT_EQ(texts(capped->values), (std::vector<std::string>{"---", "1", "2"}));
    // A change of the full texts alone is a change.
    editor.probe->follow("ui.capped", {"values-changed"});
    // The probe still holds the notice of the first list, so it is emptied to make the count below
    // belong to this one.
    editor.probe->seen.clear();
    // Children keep the order in which they were added, so index 0 is the paragraph "1;a". With
    // "1;b" the shown text stays "1" and only the full text differs.
    CObject* first = capped->children.getAs<CObject>(0);
    ASSERT_EQ(nullptr, first->setAttributeText(CString("content"), CString("1;b"), true));
    ASSERT_EQ(nullptr, capped->rebuild());
    EXPECT_EQ(texts(capped->values), (std::vector<std::string>{"---", "1", "2"}));
    EXPECT_EQ(editor.probe->seen.size(), 1u);
}

TEST_F(ValueListTest, ScalesTakeValueCountTextsFromTheBridgeOrTheFormat)
{
    Editor& editor = openRecordingEditor();
    // The range is left at the helper's default of -100 to 100, which is where the first and last
    // scale texts below come from.
    defineParam("plugin.modMain.delay", {0.0});
    start();
    bridge(editor, "delay-bridge", "plugin.modMain.delay");
    struct Case {
        const char* count;
        size_t entries;
    };
    // A count of 7 includes both ends of the range. Counts of 1 and 0 are the edges, where there
    // is no interval between entries to divide the range by.
    for (const Case& c : {Case{"7", 7}, Case{"1", 1}, Case{"0", 0}}) {
        CValueListAudio* list = audioList(editor, "scale",
                                          {{"mode", "audio-min-max"},
                                           {"bridge", "ui.delay-bridge"},
                                           {"format-id", "knob-circle"},
                                           {"value-count", c.count}});
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(list->values.count(), static_cast<int>(c.entries)) << c.count;
        if (c.entries == 7) {
            EXPECT_EQ(text8(list->values[0]), "-100"); // the compact form
            EXPECT_EQ(text8(list->values[6]), "100");
        }
        CObject::destroyTree(list);
    }
    // Without a bridge the range comes from the attributes. Five entries span four steps, so the
    // step is (20 - (-20)) / 4 = 10.
    CValueListAudio* plain = audioList(editor, "plain",
                                       {{"mode", "audio-min-max"},
                                        {"format", "%1.0f"},
                                        {"min-value", "-20"},
                                        {"max-value", "20"},
                                        {"value-count", "5"}});
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(texts(plain->values), (std::vector<std::string>{"-20", "-10", "0", "10", "20"}));
    struct FormatCase {
        const char* format;
        bool ok;
    };
    // A format is accepted only with one floating-point conversion. "%s" and "%d" would read the
    // double as another type, "%f %f" would read a second argument that is not there, "100%%"
    // converts nothing, and the width in "%100f" is refused too.
    for (const FormatCase& c :
         {FormatCase{"%1.0f dB", true}, FormatCase{"%s", false}, FormatCase{"%f %f", false}, FormatCase{"%d", false},
          FormatCase{"%100f", false}, FormatCase{"100%%", false}, FormatCase{"%.2e", true}}) {
        CString out;
        EXPECT_EQ(CValueListAudio::formatScaleValue(CString(c.format), 1.5, out), c.ok) << c.format;
    }
    CString longText;
    // Printed in full, 1e300 takes 301 digits. The text is cut to 39 characters and the call still
    // reports success.
    EXPECT_TRUE(CValueListAudio::formatScaleValue(CString("%.0f"), 1e300, longText));
    EXPECT_EQ(longText.length(), 39);
}

TEST_F(ValueListTest, EnumerationsFollowTheReserveRules)
{
    Editor& editor = openRecordingEditor();
    defineParam("plugin.modMain.levels", {0.0}, false, "cvt-levels", 0.0, 2.0);
    defineParam("plugin.modMain.reserved", {0.0}, false, "cvt-reserved", 0.0, 2.0);
    start();
    bridge(editor, "levels-bridge", "plugin.modMain.levels");
    bridge(editor, "reserved-bridge", "plugin.modMain.reserved");
    struct Case {
        const char* bridgePath;
        const char* hide;
        const char* empty;
        const char* separator;
        std::vector<std::string> shown;
        std::vector<std::string> full;
    };
    // With hiding on, "Reserve" ends the list, so "High" behind it is lost as well. When "Reserve"
    // is the very first name, the entries become their numbers instead. In the last row "---"
    // takes the place of entry 0 and the others carry number, separator and number as full text,
    // "1;1", of which "1" is shown.
    const std::vector<Case> cases = {
        {"ui.levels-bridge", "true", "false", "", {"Low"}, {"Low"}},
        {"ui.levels-bridge", "false", "false", "", {"Low", "Reserve", "High"}, {"Low", "Reserve", "High"}},
        {"ui.reserved-bridge", "true", "false", "", {"0", "1", "2"}, {"0", "1", "2"}},
        {"ui.reserved-bridge", "true", "true", ";", {"---", "1", "2"}, {"---", "1;1", "2;2"}},
    };
    for (const Case& c : cases) {
        CValueListAudio* list = audioList(editor, "enum",
                                          {{"mode", "audio-enum-value"},
                                           {"bridge", c.bridgePath},
                                           {"is-hide-reserve", c.hide},
                                           {"add-empty-value", c.empty},
                                           {"separator-char", c.separator}});
        ASSERT_NE(nullptr, list);
        EXPECT_EQ(texts(list->values), c.shown) << c.bridgePath << c.hide << c.empty;
        EXPECT_EQ(texts(list->fullValues), c.full) << c.bridgePath << c.hide << c.empty;
        // The next row makes a list of the same name, so this one has to be gone by then.
        CObject::destroyTree(list);
    }
}

TEST_F(ValueListTest, InputsOutputsChannelsAndTheCurrentGroup)
{
    Editor& editor = openRecordingEditor();
    // Six values, one per input channel, each an index into "L;R;S"; the names therefore repeat
    // after the third channel.
    defineParam("plugin.modMain.in-names", {0.0, 1.0, 2.0, 0.0, 1.0, 2.0}, false, "cvt-inputs", 0.0, 2.0);
    start();
    bridge(editor, "in-channel-names-bridge", "plugin.modMain.in-names");
    // The list is given nothing but its mode, so it finds the names through the bridge made above;
    // renaming that bridge would break this.
    CValueListAudio* ins = audioList(editor, "ins", {{"mode", "audio-ins"}});
    ASSERT_NE(nullptr, ins);
    // The counts are plain members written directly, which tells the list nothing; the
    // "update-values" event makes it read them again. With 6 inputs, 2 of them apart, the last two
    // (indexes 4 and 5) are put in parentheses.
    editor.client->inputChannelCount = 6;
    editor.client->apartInputCount = 2;
    ASSERT_EQ(nullptr, ins->runEvent(CString("update-values")));
    EXPECT_EQ(texts(ins->values), (std::vector<std::string>{"L", "R", "S", "L", "(R)", "(S)"}));
    editor.client->apartInputCount = 0;
    ASSERT_EQ(nullptr, ins->runEvent(CString("update-values")));
    EXPECT_EQ(texts(ins->values), (std::vector<std::string>{"L", "R", "S", "L", "R", "S"}));

    CValueListAudio* outs = audioList(editor, "outs", {{"mode", "audio-outs"}});
    // Outputs are numbered from 1, while the internal channels further down are lettered from "A".
    editor.client->outputChannelCount = 4;
    editor.client->internalChannelCount = 3;
    ASSERT_EQ(nullptr, outs->runEvent(CString("update-values")));
    EXPECT_EQ(texts(outs->values), (std::vector<std::string>{"OUT1", "OUT2", "OUT3", "OUT4"}));
    // This list is made after the internal count was set and reads it while being created, so it
    // needs no event.
    CValueListAudio* channels = audioList(editor, "channels", {{"mode", "audio-channels"}});
    ASSERT_NE(nullptr, channels);
    EXPECT_EQ(texts(channels->values), (std::vector<std::string>{"A", "B", "C"}));

    std::string failure;
    // An unknown mode makes the creation itself fail: no list comes back and the message names the
    // mode.
    EXPECT_EQ(nullptr, audioList(editor, "bad", {{"mode", "nonsense"}}, &failure));
    EXPECT_EQ(failure, "Invalid value list mode specified: nonsense");
}

TEST_F(ValueListTest, RoutingLabels)
{
    Editor& editor = openRecordingEditor();
    // Channels A and B; inputs L, R, S.
    CAudioParam* grouping = defineParam("plugin.modMain.grouping", {0.0, 0.0}, false, "cvt-real", 0.0, 7.0);
    defineParam("plugin.modMain.group-names", {0.0, 1.0}, false, "cvt-groups", 0.0, 1.0);
    defineParam("plugin.modMain.in-names", {0.0, 1.0, 2.0}, false, "cvt-inputs", 0.0, 2.0);
    // One value per input, naming the channel it feeds, counted from 1, with 0 for none. Here {1,
    // 1, 2} sends L and R to A and S to B.
    CAudioParam* routing = defineParam("plugin.modMain.in-routing", {1.0, 1.0, 2.0}, false, "cvt-real", 0.0, 8.0);
    CAudioParam* pairs = defineParam("plugin.modMain.ms-pairs", {0.0, 0.0}, false, "cvt-real", 0.0, 8.0);
    // One value per channel, naming the channel its sidechain is taken from, counted from 0. {0,
    // 1} means each channel uses itself, and the labels then show no sidechain part.
    CAudioParam* sidechain = defineParam("plugin.modMain.sidechain", {0.0, 1.0}, false, "cvt-real", -1.0, 8.0);
    CAudioParam* mute = defineParam("plugin.modMain.mute", {0.0, 0.0}, false, "cvt-real", 0.0, 1.0);
    start();
    bridge(editor, "grouping-bridge", "plugin.modMain.grouping");
    bridge(editor, "group-names-bridge", "plugin.modMain.group-names");
    bridge(editor, "in-channel-names-bridge", "plugin.modMain.in-names");
    bridge(editor, "in-routing-bridge", "plugin.modMain.in-routing");
    bridge(editor, "ms-pairs-bridge", "plugin.modMain.ms-pairs");
    bridge(editor, "sidechain-bridge", "plugin.modMain.sidechain");
    bridge(editor, "sidechain-mute-bridge", "plugin.modMain.mute");
    editor.client->inputChannelCount = 3;
    std::map<std::string, CValueListAudio*> lists;
    for (const char* mode : {"full", "active-channels", "active-channel-names", "active-group-per-channel",
                             "active-groups", "active-groups-with-channels"}) {
        // The mode serves as the object's name, as the label mode and as the key in the map.
        lists[mode] = audioList(editor, mode,
                                {{"mode", "audio-routing-labels"},
                                 {"routing-label-mode", mode},
                                 {"routing-label-show-all-groups", "true"}});
        ASSERT_NE(nullptr, lists[mode]) << mode;
    }
    // Rebuilds the list of a mode and returns its full texts, so each check sees the parameters as
    // they are now. The mode must be one from the loop above, since operator[] on the map would
    // insert a null pointer for any other. EXPECT is used because ASSERT cannot return from a
    // lambda that yields a value.
    auto shown = [&](const char* mode) {
        EXPECT_EQ(nullptr, lists[mode]->rebuild());
        return texts(lists[mode]->fullValues);
    };
    using V = std::vector<std::string>;
    // Inputs that feed the same channel are joined with "+" in parentheses; a single input stands
    // alone. The channel letter follows as superscript.
    EXPECT_EQ(shown("full"), (V{"(L+R)[SUP]A[/SUP]", "S[SUP]B[/SUP]"}));
    EXPECT_EQ(shown("active-channels"), (V{"A", "B"}));
    EXPECT_EQ(shown("active-channel-names"), (V{"L", "R", "S"}));
    EXPECT_EQ(shown("active-group-per-channel"), (V{"0", "0"}));

    automate(sidechain, 0, {0.0, 0.0}); // B takes its sidechain from A
    EXPECT_EQ(shown("full"), (V{"(L+R)[SUP]A[/SUP]", "S:sc(L+R)[SUP]B[/SUP]"}));
    // Each part puts its parameters back to the starting values, so the next one begins from the
    // same routing.
    automate(sidechain, 0, {0.0, 1.0});

    automate(routing, 0, {1.0, 2.0, 0.0}); // A fed by L, B by R, one pair
    // Both channels name the same pair, so A is labelled as the "m" and B as the "s" side of L and
    // R. In this state no plain channel names are listed.
    automate(pairs, 0, {1.0, 1.0});
    EXPECT_EQ(shown("full"), (V{"m(L & R)[SUP]A[/SUP]", "s(L & R)[SUP]B[/SUP]"}));
    EXPECT_EQ(shown("active-channel-names"), V{});
    automate(pairs, 0, {0.0, 0.0});
    automate(routing, 0, {1.0, 1.0, 2.0});

    automate(mute, 0, {0.0, 1.0});
    EXPECT_EQ(shown("full"), (V{"(L+R)[SUP]A[/SUP]"}));
    // The muted channel B vanishes from the full labels but keeps its place here as "-1", so
    // positions still match channels.
    EXPECT_EQ(shown("active-group-per-channel"), (V{"0", "-1"}));
    automate(mute, 0, {0.0, 0.0});

    // A moves to group 0 and B to group 1. Entries consist of the group name, ";" and the group
    // number from 1.
    automate(grouping, 0, {0.0, 1.0});
    // The current group is set on the two lists directly and takes effect when shown rebuilds
    // them. Group 0, made current here, is the entry that carries the "[N/A]" mark.
    lists["active-groups"]->currentGroup = 0;
    lists["active-groups-with-channels"]->currentGroup = 0;
    EXPECT_EQ(shown("active-groups"), (V{"[N/A]Main;1", "Aux;2"}));
    automate(routing, 0, {2.0, 2.0, 2.0}); // A fed by no input
    EXPECT_EQ(shown("active-groups"), (V{"[N/A]Main;1", "Aux;2"}));
    // A is the only channel of group 0 and has no input now, so "Main" drops out of this mode
    // while "active-groups" above still lists it.
    EXPECT_EQ(shown("active-groups-with-channels"), (V{"Aux;2"}));
}

// A dynamic list over a fixed table of texts and source indexes.
class CTableList : public CDynList {
public:
    void collectItems(int32_t listId, CStringArray& out) override
    {
        // Counts the collections, so that a test can tell a cached answer from a fresh one.
        ++collected;
        for (size_t i = 0; i < sources.size(); ++i) {
            // The item's position and its source index are separate numbers; recording the source
            // here is what the lookups in both directions rely on.
            recordItem(listId, static_cast<int32_t>(i)).value = sources[i];
            out.add(CString("item"));
        }
    }
    std::vector<int32_t> sources;
    int collected = 0;
};

TEST(DynListTest, ItemsMapToTheirSourcesAndMarksComeAndGo)
{
    CTableList list;
    list.sources = {4, 7, 7, 2};
    // Source 7 occurs at positions 1 and 2, and the first one wins. An unknown source and a
    // position past the end both give -1.
    EXPECT_EQ(list.findItemIndex(0, 7), 1);
    EXPECT_EQ(list.findItemIndex(0, 9), -1);
    EXPECT_EQ(list.getSourceIndex(0, 3), 2);
    EXPECT_EQ(list.getSourceIndex(0, 4), -1);
    // Four lookups have caused a single collection: the recorded items are kept and reused.
    EXPECT_EQ(list.collected, 1);
    CStringArray out;
    list.getItems(0, out, true);
    EXPECT_EQ(out.count(), 4);
    EXPECT_TRUE(list.lastFlag);
    // Parent -1 stands for the root and leads to list 0; the items of list 0 open nothing.
    EXPECT_EQ(list.getSubListId(-1, 0), 0);
    EXPECT_EQ(list.getSubListId(0, 0), -1);

    struct Case {
        const char* text;
        bool remove;
        const char* result;
    };
    // Marking twice adds no second mark, and an empty text becomes the mark alone. Removal matches
    // the exact capitals, so "[n/a]abc" stays as it is.
    for (const Case& c : {Case{"abc", false, "[N/A]abc"}, Case{"[N/A]abc", false, "[N/A]abc"}, Case{"", false, "[N/A]"},
                          Case{"[N/A]abc", true, "abc"}, Case{"[N/A]", true, ""}, Case{"[n/a]abc", true, "[n/a]abc"}}) {
        EXPECT_EQ(text8(markNotAvailable(CString(c.text), c.remove)), c.result) << c.text;
    }
}

TEST(ViewAreaGraphTest, AClipUpdateQueuesAnAreaOnce)
{
    CViewAreaGraph graph;
    int dummy = 0;
    // The address of an int stands in for an area. This works only as long as queueing compares
    // and stores the pointer without reading through it.
    auto* area = reinterpret_cast<CViewArea*>(&dummy);
    graph.queueClipUpdate(area);
    graph.queueClipUpdate(area);
    // ASSERT stops the test here if there is no queue, before the next line reads through the
    // pointer.
    ASSERT_NE(graph.notifyQueue, nullptr);
    EXPECT_EQ(graph.notifyQueue->count(), 1);
}

} // namespace
} // namespace qor::test
