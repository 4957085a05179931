// The general button: picture alignment, drawing and compact size; the disabled state and the
// item-list flags; the shadow; pointer sequences with the commands they run and the looks they
// show; the wheel and the extra buttons; "is-active" against a UI parameter over a recording
// bridge (writes, undo steps, values coming back); popup checks and item stepping with their
// "popup-result"; the shared-attribute toggle.
#include "UI/View/ViewDrawTestSupport.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStdEventBridge.h"
#include "Core/CStringArray.h"
#include "Core/EmbeddedResource.h"
#include "Core/SettingsTestRoots.h"
#include "Core/UiScale.h"
#include "UI/Controls/CButton.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CDynListValueList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CViewCommand.h"

#include <optional>
#include <string>
#include <vector>

namespace qor {
// Embedded table that SetUp registers before it loads "Controls.xml", since the description is
// looked up by name among the registered resources.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

// A button that counts the popup toggles it runs and notes its pushed-look calls.
class CProbeButton : public CButton {
public:
    // Registered in SetUp for the tag "ui:button-base". The object keeps the address of the class
    // record and of its command map, so the record has to outlive each button made from it.
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CProbeButton();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    // The count goes up before the base class runs, so a toggle is counted even when
    // CButton::onPopupToggle returns an error.
    CErrorTrace* onPopupToggle(CAttrMap& args) override
    {
        ++popupToggles;
        return CButton::onPopupToggle(args);
    }
    // Replaces the base hook without calling it: the calls are only noted, in order, for
    // comparison with the pointer events that caused them.
    void updatePushedLook(bool pushed) override { pushedLooks.push_back(pushed); }
    int popupToggles = 0;
    std::vector<bool> pushedLooks;
};

// A dynamic list of fixed texts.
class CTestList : public CDynListObject {
public:
    // Registered as "test:list"; the fixture makes one such object named "list" under "ui", which
    // buttons reach through "item-list" = "ui.list".
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CTestList();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    // Serves list 0 and leaves the output untouched for any other id. Each text added to the
    // output is paired with a recordItem call for the same index, so index i in both stands for
    // items[i].
    void collectItems(int32_t listId, CStringArray& out) override
    {
        if (listId != 0)
            return;
        for (size_t i = 0; i < items.size(); ++i) {
            out.add(CString(items[i].c_str()));
            recordItem(listId, static_cast<int32_t>(i));
        }
    }
    // Assigning to this member tells nobody. Tests do so before they make a button; under a live
    // button they go through setItems, which also sends the update notice.
    std::vector<std::string> items;
};

// Notes every "popup-result" it receives: "index" and "combine-changes" (-1 when absent).
class CResultRecorder : public CObject {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CResultRecorder();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    // The base handlers are registered first, then "popup-result" is added to the same record.
    // Buttons find this object through the "popup-result-target" attribute that makeButton sets.
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommandWithArgs("popup-result", [](CObject* object, CAttrMap& args) -> CErrorTrace* {
            auto read = [&args](const char* name) {
                const CAttrValue* value = args.findValue(CString(name));
                return value != nullptr ? value->getInt(-1) : -1;
            };
            // One pair per notice, so {2, 1} means index 2 with "combine-changes" 1, and {0, -1}
            // means index 0 with no such argument. Returning null afterwards reports success to
            // the sender.
            static_cast<CResultRecorder*>(object)->results.push_back({read("index"), read("combine-changes")});
            return nullptr;
        });
    }
    // Pairs in order of arrival. The recorder lives as long as the fixture, so tests that loop
    // over cases clear this before each case.
    std::vector<std::pair<int, int>> results;
};

// A bridge of one element that keeps stored values and notes the edits it receives.
class CRecordingBridge : public CParamBridge {
public:
    // Registered as "test:bridge". SetUp gives its record only the CObject handlers; the edits
    // arrive through the virtual methods below, not through commands.
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CRecordingBridge();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    // Stores a value as the audio side would report it, and says so.
    CErrorTrace* report(double v)
    {
        // The value is stored before the notice goes out, because a listener that reads the bridge
        // while handling "param-change" must already find the new one.
        value = v;
        CAttrMap args;
        args[CString("group")].setInt(0);
        args[CString("element-offset")].setInt(0);
        args[CString("element-count")].setInt(1);
        return notifyWithArgs(CString("param-change"), args, false);
    }
    // Normalized and plain values are the same here, both over 0 to 1, so the number a test
    // reports or expects is the number the button deals with, without conversion.
    double normalizedToPlain(double normalized, int) override { return normalized; }
    CString& formatNormalized(CString& out, double, int, int) override { return out; }
    double plainToNormalized(double plain, int) override { return plain; }
    CString& formatPlain(CString& out, double, int, int) override { return out; }
    void copyGroup(int, int, int) override {}
    // Closes the step that beginUndo opened. The log entry lets a test check that the write lies
    // between "begin" and "submit".
    void submitUndo() override
    {
        calls.push_back("submit");
        open = false;
    }
    // Fills only v[0], which matches getValuesPerElement returning 1. Group and element are
    // ignored because there is a single stored value.
    void getNormalizedValues(int, int, CParamValueRecord& out) override { out.v[0] = value; }
    double getNormalizedValue(int, int) override { return value; }
    double getStoredValue(int, int) override { return value; }
    int getDefaultTextMode() override { return 0; }
    CString& formatValue(CString& out, int, int, int) override { return out; }
    int getElementCount(int) override { return 1; }
    int getValuesPerElement() override { return 1; }
    bool hasSentChanges() override { return false; }
    double getMaxValue(int) override { return 1.0; }
    double getMinValue(int) override { return 0.0; }
    const CAudioParamInfo& getParamInfo() override { return info; }
    void getStoredValues(int, int, CParamValueRecord& out) override { out.v[0] = value; }
    void getValueText(int, int, int, CString&, int) override {}
    const CByteBuffer& getRawValue(int, int, int) override { return raw; }
    // Answers from a flag that a test can switch off before it adds the parameter, to see how a
    // button behaves over an inactive parameter.
    bool isActive() override { return active; }
    bool isDiscrete(int) override { return true; }
    bool isUngrouped() override { return true; }
    void resetToDefault(int, int, int, bool, bool) override {}
    // Forwards to setStoredValues with group 0 and element 0 whatever was passed, so a write made
    // this way is logged as "set 0/0". This works because normalized and stored values are equal
    // here.
    void setNormalizedValues(int, int, const CParamValueRecord& values) override { setStoredValues(0, 0, values); }
    void setNormalizedValueArray(int, int, int, const CParamValueRecord*, bool) override {}
    // Logs the group and element as received, then takes over the value. std::to_string writes six
    // decimals, so switching on in group 0, element 0 gives "set 0/0 1.000000".
    void setStoredValues(int group, int element, const CParamValueRecord& values) override
    {
        calls.push_back("set " + std::to_string(group) + "/" + std::to_string(element) + " " +
                        std::to_string(values.v[0]));
        value = values.v[0];
    }
    void setValueFromText(int, int, int, const CString&) override {}
    void setRawValue(int, int, int, const CByteBuffer&) override {}
    void setUndoTransaction(int) override {}
    // The log text holds the merge flag and the id: no merging with id -1 gives "begin -1", while
    // merging with id 3 would give "begin merge 3".
    void beginUndo(int, bool mergeFlag, int mergeId, const CIntArray*) override
    {
        calls.push_back(std::string("begin ") + (mergeFlag ? "merge " : "") + std::to_string(mergeId));
        open = true;
    }
    bool hasOpenUndo() override { return open; }

    // The edits in the order received: "begin", "set" and "submit" entries. Reads and reports are
    // not logged, so an empty log means that nothing was written.
    std::vector<std::string> calls;
    // The one stored value. It is changed by report and by the setters, and it survives from case
    // to case unless a test resets it.
    double value = 0.0;
    bool active = true;
    // True between beginUndo and submitUndo; hasOpenUndo answers from it.
    bool open = false;
    CAudioParamInfo info;
    CByteBuffer raw;
};

// Loads the test description, puts the helper objects under "ui" and a root view under an event
// bridge, and lets each test make its buttons in that root. Buttons reach the helpers by path, as
// "ui.list", "ui.recorder" and "ui.bridge".
class ButtonTest : public ViewDrawTest {
protected:
    // The settings roots are a member, so they exist before SetUp runs and until after TearDown,
    // which covers the test that writes a shared attribute to local data.
    ButtonTest() : settingsRoots("button") {}

    // The order matters: class records get their handlers, then creators are registered for the
    // tags, then the description is loaded, and only then are objects made from those tags.
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        CObject::registerHandlers(&bridgeClass);
        CButton::registerHandlers(&buttonClass);
        CObject::registerHandlers(&commandClass);
        CObject::registerHandlers(&listClass);
        CResultRecorder::registerHandlers(&recorderClass);
        CUIParam::registerHandlers(&paramClass);
        CObject::registerHandlers(&paramBridgeClass);
        CSharedAttribute::registerHandlers(&sharedClass);
        CValueList::registerHandlers(&valueListClass);
        CDynListValueList::registerHandlers(&adapterClass);
        // Each registration must return null; an assertion that fails here ends SetUp before
        // anything is built from an unregistered tag.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &valueListClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:dynlist-value-list", CDynListValueList::create, &adapterClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        // The button tag yields the probe class instead of plain CButton, so makeButton can ask
        // for a CProbeButton under both tags it is used with.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:button-base", CProbeButton::create, &buttonClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-command", CViewCommand::create, &commandClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:list", CTestList::create, &listClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:recorder", CResultRecorder::create, &recorderClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("test:bridge", CRecordingBridge::create, &paramBridgeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("core:shared-attribute", CSharedAttribute::create, &sharedClass));
        // Must come before the load on the next line, which finds "Controls.xml" by name. An empty
        // error list means that the whole description was accepted.
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(std::vector<std::string>{}, chainText(shared->loadFromResource(CString("Controls.xml"), false)));
        ui = top->findObjectByPath(CString("ui"));
        // The names given here are the last parts of the paths used by the tests. The casts turn
        // the generic child objects into the helper classes whose members the tests read.
        list = dynamic_cast<CTestList*>(child(ui, "test:list", "list", {}));
        recorder = dynamic_cast<CResultRecorder*>(child(ui, "test:recorder", "recorder", {}));
        paramBridge = dynamic_cast<CRecordingBridge*>(child(ui, "test:bridge", "bridge", {}));
        // A second object named "bridge", this one directly under the top object: "bridge.hints"
        // starts here, while "ui.bridge" is the recording parameter bridge. It is also the parent
        // of the root view, so root->parent leads back to it.
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
    }
    // The base class tears down first, while the resources are still registered. The UI scale is a
    // global that one test sets to 1.5, so it goes back to 1.0 for the tests that follow.
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        clearResources();
        uiScale = 1.0;
    }

    // A button from the test template (or the bare tag without one), with more attributes.
    CProbeButton* makeButton(AttrInits attrs = {}, const char* tag = "test:button", const char* name = "b")
    {
        // The result target is set first and the caller's attributes after it through
        // findOrInsert, so a caller may override the target by naming the same key.
        CAttrMap args;
        args[CString("popup-result-target")].setText(CString("ui.recorder"));
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        // Stays null when createChild fails. The errors are kept in lastErrors and fail the test
        // at once, and the null pointer is still returned for the caller to check.
        CProbeButton* button = nullptr;
        lastErrors = chainText(root->createChild(button, CString(tag), CString(name), false, nullptr, &args));
        EXPECT_EQ(std::vector<std::string>{}, lastErrors);
        if (button != nullptr && std::string(tag) != "test:button") {
            // The bare tag has no size of its own.
            EXPECT_EQ(std::vector<std::string>{}, set(button, "width", "40"));
            EXPECT_EQ(std::vector<std::string>{}, set(button, "height", "20"));
        }
        // Lays out after the sizes are set, so the returned button has its final rectangle and can
        // be rendered straight away.
        layout();
        return button;
    }
    // The activity parameter over the recording bridge, as the product's toggles have it.
    CUIParam* addActivityParam(CButton* button)
    {
        // The child's name, "ui-param-activity", is what ties it to the button's "is-active". The
        // path leads to the recording bridge and element 0 is its only element.
        CAttrMap args;
        args[CString("bridge")].setText(CString("ui.bridge"));
        args[CString("element")].setInt(0);
        CUIParam* param = nullptr;
        EXPECT_EQ(std::vector<std::string>{},
                  chainText(button->createChild(param, CString("ui:ui-param"), CString("ui-param-activity"), false,
                                                nullptr, &args)));
        return param;
    }
    // Sends an event with the given arguments and returns the error chain as texts, so an empty
    // vector means success. Arguments are set from text, as in {"delta", "-1"}.
    std::vector<std::string> run(CObject* object, const char* event, AttrInits attrs = {})
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(object->runEvent(CString(event), args));
    }
    // A state may stay in the map with the value 0, so finding the node is not enough: such a
    // state counts as not set.
    static bool hasState(const CView* view, const char* name)
    {
        const auto* node = view->activeStates.find(CString(name));
        return node != nullptr && node->value != 0;
    }
    // The events that ran commands: "press", "release", "cancel", "release-r".
    static std::string ran(const CObject* button)
    {
        // Reads the "ran-" attributes and joins the names whose value is 1 in the fixed order of
        // the loop, not in the order they ran. "ran-press" and "ran-release" at 1 give "press
        // release"; none gives an empty text.
        std::string out;
        for (const char* name : {"press", "release", "cancel", "release-r"}) {
            if (button->getAttrInt(CString((std::string("ran-") + name).c_str())) == 1)
                out += out.empty() ? name : std::string(" ") + name;
        }
        return out;
    }
    // Replaces the texts and sends the update notice, which a button needs to re-read its list
    // while it is alive.
    void setItems(std::vector<std::string> items)
    {
        list->items = std::move(items);
        EXPECT_EQ(nullptr, list->notifyListUpdated());
    }

    // Declared ahead of the other members, so it is destroyed after them.
    SettingsTestRoots settingsRoots;
    // Objects made by the creators hold pointers into these records, which is why they are members
    // of the fixture and not locals of SetUp: they have to stay in place until TearDown has
    // finished.
    CObjectClass bridgeClass, buttonClass, commandClass, listClass, recorderClass, paramClass, paramBridgeClass,
        sharedClass, valueListClass, adapterClass;
    CObject* ui = nullptr;
    CTestList* list = nullptr;
    CResultRecorder* recorder = nullptr;
    CRecordingBridge* paramBridge = nullptr;
};

// Picture alignments are read once, by exact, case-sensitive words; a text button keeps the
// defaults whatever it is given.
TEST_F(ButtonTest, PictureAlignmentTakesOnlyTheExactWords)
{
    // The two texts are given as attributes and the two numbers are expected in picAlignmentH and
    // picAlignmentV.
    struct Case {
        const char* picture;
        const char* h;
        const char* v;
        int32_t alignH;
        int32_t alignV;
    };
    // -1 is the default, 0 is "center" and 1 is "right" or "bottom". "left" and "top" also end at
    // -1, so they cannot be told apart from an unknown word such as "middle" or from an empty
    // text.
    const Case cases[] = {
        {"true", "center", "center", 0, 0},   {"true", "right", "bottom", 1, 1}, {"true", "Center", "Bottom", -1, -1},
        {"true", "RIGHT", "middle", -1, -1},  {"true", "left", "top", -1, -1},   {"true", "", "", -1, -1},
        {"false", "right", "bottom", -1, -1},
    };
    // The buttons of this loop all stay alive under the root, so each gets a name of its own: b0,
    // b1 and so on.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.h) + "/" + c.v + " picture " + c.picture);
        const std::string name = "b" + std::to_string(n++);
        CButton* button = makeButton({{"is-picture", c.picture}, {"pic-alignment-h", c.h}, {"pic-alignment-v", c.v}},
                                     "test:button", name.c_str());
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(c.alignH, button->picAlignmentH);
        EXPECT_EQ(c.alignV, button->picAlignmentV);
    }
}

// A picture button draws its image (no frame) where the alignment puts it and is as large as the
// image; an index that names no image draws nothing and makes the compact size 0 x 0.
TEST_F(ButtonTest, APictureButtonDrawsItsImageAndTakesItsSize)
{
    // The image is 20 pixels wide and 16 high; the checks below expect grey 50 in its first column
    // and 100 in the others. That single column shows where the image starts.
    imageSetObject->imageSet->setImage(0, blockImage(20, 16, 50, 100));
    struct Case {
        const char* index;
        const char* alignH;
        double compactW;
        double compactH;
        int markerX; // where the image's first column lands; -1: nothing drawn
    };
    // With a button 40 wide and an image 20 wide, "right" starts at 40 - 20 = 20 and "center" at
    // (40 - 20) / 2 = 10. Index 3 names no image, so there is neither a marker nor a size.
    const Case cases[] = {
        {"0", "left", 20, 16, 0},
        {"0", "right", 20, 16, 20},
        {"0", "center", 20, 16, 10},
        {"3", "left", 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("index ") + c.index + " " + c.alignH);
        CButton* button = makeButton({{"is-picture", "true"},
                                      {"image-set", "shared::is.tiles"},
                                      {"image-set-index", c.index},
                                      {"pic-alignment-h", c.alignH}},
                                     "ui:button-base");
        ASSERT_NE(nullptr, button);
        // A bare button takes its compact size.
        EXPECT_EQ(std::vector<std::string>{}, set(button, "width", "compact"));
        EXPECT_EQ(std::vector<std::string>{}, set(button, "height", "compact"));
        // The minimum width keeps the button at 40 although its compact width is 20 or 0. Without
        // this spare room all alignments would put the image in the same place.
        EXPECT_EQ(std::vector<std::string>{}, set(button, "min-width", "40"));
        layout();
        EXPECT_EQ(c.compactW, button->compactWidth());
        EXPECT_EQ(c.compactH, button->compactHeight());
        // The 7 is the background grey: pixels that still hold it after rendering were not drawn
        // on.
        render(button, 0, 7);
        for (int x = 0; x < 40; ++x) {
            // For "right" this expects 7 in columns 0 to 19, 50 in column 20 and 100 in columns 21
            // to 39. With a marker of -1 both conditions fail for every column and the whole row
            // must be background.
            const int expected = x == c.markerX                                            ? 50
                                 : (c.markerX >= 0 && x > c.markerX && x < c.markerX + 20) ? 100
                                                                                           : 7;
            ASSERT_EQ(expected, grey(x, 0)) << x;
        }
        // Removes the button so that the next case can make one under the same default name "b"
        // without the old one beside it.
        CObject::destroyTree(button);
    }
}

// At UI scale 1.5 a 20 x 16 image gives the compact attributes in scale units and the compact
// size in pixels.
TEST_F(ButtonTest, ThePictureCompactSizeIsInPixelsAtAnyScale)
{
    imageSetObject->imageSet->setImage(0, blockImage(20, 16, 50, 100));
    // Set before the button is made, because the compact attributes are worked out from the image
    // size and the scale.
    uiScale = 1.5;
    CButton* button = makeButton({{"is-picture", "true"}, {"image-set", "shared::is.tiles"}}, "ui:button-base");
    ASSERT_NE(nullptr, button);
    // 20 pixels at scale 1.5 are 13.333... units, and the 16 pixels of height are 10.666... units.
    EXPECT_NEAR(20.0 / 1.5, button->getAttrDouble(CString("compact-width")), 1e-9);
    EXPECT_NEAR(16.0 / 1.5, button->getAttrDouble(CString("compact-height")), 1e-9);
    // The attribute's text form keeps six decimals.
    EXPECT_NEAR(20.0, button->compactWidth(), 1e-4);
    // The looser tolerance covers the rounding: 16 / 1.5 is kept as 10.666667, and multiplied by
    // 1.5 again this gives 16.0000005.
    EXPECT_NEAR(16.0, button->compactHeight(), 1e-4);
}

// A text button ignores "image-set-index": the image is neither drawn nor its size taken.
TEST_F(ButtonTest, ATextButtonIgnoresTheImageIndex)
{
    imageSetObject->imageSet->setImage(0, blockImage(20, 16, 50, 100));
    // The borders are switched off because their pixels would also differ from the background that
    // the loop below expects.
    CButton* button = makeButton({{"image-set-index", "0"}, {"has-borders", "false"}});
    ASSERT_NE(nullptr, button);
    EXPECT_FALSE(button->isPicture);
    EXPECT_EQ(std::vector<std::string>{}, set(button, "width", "compact"));
    layout();
    // Zero and not 20: without "is-picture" the image adds nothing to the compact width, and this
    // button has no title to measure.
    EXPECT_EQ(0.0, button->compactWidth());
    render(button, 0, 7);
    // 24 columns are more than the 20 that the image would cover if it were drawn from the left
    // edge.
    for (int x = 0; x < 24; ++x)
        ASSERT_EQ(7, grey(x, 0)) << x;
}

// The item list and the title give "is-item-list-empty" and "is-value-undefined"; an empty list
// disables the button although "is-disabled" is false, "is-disabled" disables it whatever the
// list holds. A changed list is followed through its update notice.
TEST_F(ButtonTest, TheItemListAndTitleGiveTheFlagsAndTheDisabledState)
{
    // The first four members describe the button and its list; "empty" and "undefined" are the
    // expected values of the two flag attributes, and isDisabled is the resulting state.
    struct Case {
        const char* itemList;
        std::vector<std::string> items;
        const char* title;
        const char* disabled;
        int empty;
        int undefined;
        bool isDisabled;
    };
    const Case cases[] = {
        {"ui.list", {"---"}, "", "false", 1, 1, true},
        {"ui.list", {}, "", "false", 1, 1, true},
        {"ui.list", {"x"}, "", "false", 0, 0, false},
        {"ui.list", {"---", "---"}, "", "false", 0, 0, false},
        {"ui.list", {"--- "}, "", "false", 0, 0, false},
        {"ui.list", {"a", "b"}, "?", "false", 0, 1, false},
        {"ui.list", {"a", "b"}, "---", "false", 0, 1, false},
        {"ui.list", {"a", "b"}, "??", "false", 0, 0, false},
        {"ui.list", {"a", "b"}, "", "true", 0, 0, true},
        {"ui.nowhere", {}, "", "false", 0, 0, false},
        {"", {}, "?", "false", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.itemList) + " title '" + c.title + "' items " + std::to_string(c.items.size()));
        // Set before the button exists, so no update notice is needed: the button reads the list
        // while it is being made.
        list->items = c.items;
        CButton* button =
            makeButton({{"item-list", c.itemList}, {"title", c.title}, {"is-disabled", c.disabled}}, "test:button");
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(c.empty, button->getAttrInt(CString("is-item-list-empty")));
        EXPECT_EQ(c.undefined, button->getAttrInt(CString("is-value-undefined")));
        EXPECT_EQ(c.isDisabled, button->isDisabled);
        CObject::destroyTree(button);
    }

    // The list empties and fills again under a live button.
    list->items = {"a", "b"};
    // From here one button stays alive, and the list changes through setItems so that the button
    // hears of it.
    CButton* button = makeButton({{"item-list", "ui.list"}});
    ASSERT_FALSE(button->isDisabled);
    setItems({"---"});
    EXPECT_TRUE(button->isDisabled);
    EXPECT_EQ(1, button->getAttrInt(CString("is-value-undefined")));
    // "is-disabled" false does not enable a button whose list is empty.
    EXPECT_EQ(std::vector<std::string>{}, set(button, "is-disabled", "false"));
    // The attribute and the empty list are separate reasons to be disabled. Clearing the first
    // leaves the second in force until the list has an item again.
    EXPECT_TRUE(button->isDisabled);
    setItems({"a"});
    EXPECT_FALSE(button->isDisabled);
    EXPECT_EQ(0, button->getAttrInt(CString("is-item-list-empty")));
}

// "is-shadow-hidden": 1 while active (check boxes excepted), while pushed, and everywhere with
// the style switch.
// An item list that names a plain value list is read through an adapter the button makes under
// itself, and follows the list's changes.
TEST_F(ButtonTest, AValueListAsItemListIsReadThroughAnAdapter)
{
    // A manual value list is no dynamic list, so the button cannot collect items from it directly.
    // The "dynlist-value-list-tag" attribute tells it which adapter class to make.
    auto* values = dynamic_cast<CValueList*>(child(ui, "ui:value-list-manual", "values", {}));
    ASSERT_NE(nullptr, values);
    CStringArray texts;
    texts.add(CString("---"));
    ASSERT_EQ(nullptr, values->setValues(texts));
    CButton* button = makeButton({{"item-list", "ui.values"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    ASSERT_NE(nullptr, button);
    // The adapter is a direct child of the button, named after its tag without the "ui:" prefix.
    EXPECT_NE(nullptr, button->findChild(CString("dynlist-value-list")));
    EXPECT_EQ(1, button->getAttrInt(CString("is-item-list-empty")));
    EXPECT_TRUE(button->isDisabled);

    // The list now holds "---" and "b". With two items it is no longer empty, although the first
    // is still the placeholder.
    texts.add(CString("b"));
    // No notice is sent by hand here: setValues alone has to reach the button by way of the
    // adapter.
    ASSERT_EQ(nullptr, values->setValues(texts));
    EXPECT_EQ(0, button->getAttrInt(CString("is-item-list-empty")));
    EXPECT_FALSE(button->isDisabled);
}

TEST_F(ButtonTest, TheShadowHidesForActiveTogglesPressesAndTheStyleSwitch)
{
    struct Case {
        const char* checkbox;
        const char* active;
        const char* styleHidden;
        bool press;
        int hidden;
    };
    // The first two rows differ only in "is-checkbox": an active check box keeps its shadow and an
    // active plain button loses it. The last two rows show that a press hides the shadow of a
    // check box too, active or not.
    const Case cases[] = {
        {"true", "true", "false", false, 0},   {"false", "true", "false", false, 1},
        {"false", "false", "true", false, 1},  {"true", "false", "true", false, 1},
        {"false", "false", "false", false, 0}, {"true", "false", "false", true, 1},
        {"true", "true", "false", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("checkbox ") + c.checkbox + " active " + c.active + " style " + c.styleHidden +
                     (c.press ? " pressed" : ""));
        CButton* button = makeButton({{"is-checkbox", c.checkbox}});
        ASSERT_NE(nullptr, button);
        // These are set on the finished button, so the rows also show that the flag is worked out
        // again after a change and not only when the button is made.
        EXPECT_EQ(std::vector<std::string>{}, set(button, "is-active", c.active));
        EXPECT_EQ(std::vector<std::string>{}, set(button, "ui-style-shadow-hidden", c.styleHidden));
        if (c.press) {
            EXPECT_EQ(std::vector<std::string>{}, run(button, "mouse-press"));
        }
        EXPECT_EQ(c.hidden, button->getAttrInt(CString("is-shadow-hidden")));
        CObject::destroyTree(button);
    }
}

// Pointer sequences: which commands ran, and the look after each event ("pushed" state, press
// flag, hidden shadow).
TEST_F(ButtonTest, PointerSequencesRunTheirCommandsAndShowPushedOnlyInside)
{
    // "pushed" is the visible state and "pressed" the button's own press flag. They differ after
    // "mouse-exit": the look is gone while the press is still held.
    struct Step {
        const char* event;
        bool pushed;
        bool pressed;
        int shadowHidden;
    };
    struct Case {
        const char* name;
        const char* rightAllowed;
        std::vector<Step> steps;
        const char* ran;
        bool active;
    };
    // After "press and release" the shadow stays hidden although the button is no longer pushed,
    // because the release made it active. After a cancel it is shown again. "mouse-enter" brings
    // the pushed look back since the press flag survived the exit. A right press has an effect
    // only when it is allowed, and it does not make the button active.
    const Case cases[] = {
        {"press and release",
         "false",
         {{"mouse-press", true, true, 1}, {"mouse-release", false, false, 1}},
         "press release",
         true},
        {"release outside",
         "false",
         {{"mouse-press", true, true, 1}, {"mouse-exit", false, true, 0}, {"mouse-cancel", false, false, 0}},
         "press cancel",
         false},
        {"leave and come back",
         "false",
         {{"mouse-press", true, true, 1},
          {"mouse-exit", false, true, 0},
          {"mouse-enter", true, true, 1},
          {"mouse-release", false, false, 1}},
         "press release",
         true},
        {"right without leave",
         "false",
         {{"mouse-press-r", false, false, 0}, {"mouse-release-r", false, false, 0}},
         "",
         false},
        {"right allowed",
         "true",
         {{"mouse-press-r", true, true, 1}, {"mouse-release-r", false, false, 0}},
         "release-r",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeButton* button = makeButton({{"is-right-click-allowed", c.rightAllowed}});
        ASSERT_NE(nullptr, button);
        // The look is checked after every single event, so a wrong state in the middle cannot be
        // hidden by a later event that corrects it.
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.event);
            EXPECT_EQ(std::vector<std::string>{}, run(button, s.event));
            EXPECT_EQ(s.pushed, hasState(button, "pushed"));
            EXPECT_EQ(s.pressed, button->isPressed);
            EXPECT_EQ(s.shadowHidden, button->getAttrInt(CString("is-shadow-hidden")));
        }
        EXPECT_EQ(c.ran, ran(button));
        EXPECT_EQ(c.active, button->isActive);
        CObject::destroyTree(button);
    }
}

// The pushed-look hook follows every start and end of the pushed look.
TEST_F(ButtonTest, ThePushedLookHookFollowsThePointer)
{
    CProbeButton* button = makeButton();
    for (const char* event : {"mouse-press", "mouse-exit", "mouse-enter", "mouse-release"})
        EXPECT_EQ(std::vector<std::string>{}, run(button, event)) << event;
    // Comparing the whole vector also proves the number of calls: four events give four calls,
    // with none repeated.
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), button->pushedLooks);
}

// A button disabled under the pointer keeps "hover" (no exit reaches it) until it is enabled
// again, when the exit that enabling sends removes it.
TEST_F(ButtonTest, ADisabledButtonKeepsItsHoverUntilEnabled)
{
    // One button goes through the whole sequence, because each check depends on the state left by
    // the step before.
    CButton* button = makeButton();
    EXPECT_EQ(std::vector<std::string>{}, run(button, "mouse-enter"));
    EXPECT_TRUE(hasState(button, "hover"));
    EXPECT_EQ(std::vector<std::string>{}, set(button, "is-disabled", "true"));
    EXPECT_TRUE(button->isDisabled);
    EXPECT_TRUE(hasState(button, "hover"));
    // The event is accepted without an error but changes nothing while the button is disabled.
    EXPECT_EQ(std::vector<std::string>{}, run(button, "mouse-exit"));
    EXPECT_TRUE(hasState(button, "hover"));
    EXPECT_EQ(std::vector<std::string>{}, set(button, "is-disabled", "false"));
    EXPECT_FALSE(hasState(button, "hover"));
}

// The wheel and the extra buttons run the "mouse-xbutton-release" commands (the toggle) and, when
// allowed, step the item list: forward to the next item, backward (and a zero or missing delta)
// to the previous one. A button not told otherwise has the stepping off.
TEST_F(ButtonTest, WheelAndExtraButtonsToggleAndStepWhenAllowed)
{
    // Three items with the middle one selected, so that forward (1 to 2) and backward (1 to 0)
    // give different results and neither needs to wrap.
    list->items = {"a", "b", "c"};
    struct Case {
        const char* tag;
        const char* allowed; // nullptr: not given
        const char* event;
        AttrInits args;
        bool toggles;
        std::optional<std::pair<int, int>> result;
    };
    // In these rows the toggle runs whether or not stepping is allowed; only the result differs.
    // Extra button 1 steps forward and 2 backward, while 3 and the text "one" match neither and so
    // do not step. A step always carries "combine-changes" 1.
    const Case cases[] = {
        {"test:button", "true", "mouse-wheel", {{"delta", "1"}}, true, std::pair{2, 1}},
        {"test:button", "true", "mouse-wheel", {{"delta", "-1"}}, true, std::pair{0, 1}},
        {"test:button", "true", "mouse-wheel", {{"delta", "0"}}, true, std::pair{0, 1}},
        {"test:button", "true", "mouse-wheel", {}, true, std::pair{0, 1}},
        {"test:button", "true", "mouse-xbutton-release", {{"xbutton", "1"}}, true, std::pair{2, 1}},
        {"test:button", "true", "mouse-xbutton-release", {{"xbutton", "2"}}, true, std::pair{0, 1}},
        {"test:button", "true", "mouse-xbutton-release", {{"xbutton", "3"}}, true, std::nullopt},
        {"test:button", "true", "mouse-xbutton-release", {{"xbutton", "one"}}, true, std::nullopt},
        {"test:button", "false", "mouse-wheel", {{"delta", "1"}}, true, std::nullopt},
        {"test:button", nullptr, "mouse-xbutton-release", {{"xbutton", "1"}}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.event + " allowed " + (c.allowed ? c.allowed : "-"));
        recorder->results.clear();
        CButton* button =
            c.allowed != nullptr
                ? makeButton({{"item-list", "ui.list"}, {"selected-item", "1"}, {"is-x-button-allowed", c.allowed}},
                             c.tag)
                : makeButton({{"item-list", "ui.list"}, {"selected-item", "1"}}, c.tag);
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(std::vector<std::string>{}, run(button, c.event, c.args));
        // A new button is inactive, so being active now shows that the toggle command ran.
        EXPECT_EQ(c.toggles, button->isActive);
        // Turns the optional pair into a list of one or no entries, so a second notice would fail
        // the comparison as well.
        const std::vector<std::pair<int, int>> expected =
            c.result ? std::vector<std::pair<int, int>>{*c.result} : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(expected, recorder->results);
        CObject::destroyTree(button);
    }
}

// "is-active" and its activity parameter: a change writes 1.0 or 0.0 to element 0 in one undo
// step, the same value writes nothing, and "is-inverse" shows "active" while off (after a change:
// the initial off value is no change).
TEST_F(ButtonTest, IsActiveWritesItsParameterOnceAsOneUndoStep)
{
    // The values are set one after another; the calls are the complete bridge log over all of
    // them, and "shown" is the "active" state after the last one.
    struct Case {
        const char* inverse;
        std::vector<const char*> values;
        std::vector<std::string> calls;
        bool shown;
    };
    // Each real change costs three entries: begin, set, submit. Setting "true" twice logs three
    // and not six, and "false" on a new button logs none. The inverse rows write the same numbers
    // as the plain ones; only the shown state is reversed.
    const Case cases[] = {
        {"false", {"true"}, {"begin -1", "set 0/0 1.000000", "submit"}, true},
        {"false", {"true", "true"}, {"begin -1", "set 0/0 1.000000", "submit"}, true},
        {"false",
         {"true", "false"},
         {"begin -1", "set 0/0 1.000000", "submit", "begin -1", "set 0/0 0.000000", "submit"},
         false},
        {"false", {"false"}, {}, false},
        {"true", {"true"}, {"begin -1", "set 0/0 1.000000", "submit"}, false},
        {"true",
         {"true", "false"},
         {"begin -1", "set 0/0 1.000000", "submit", "begin -1", "set 0/0 0.000000", "submit"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("inverse ") + c.inverse + " then " + c.values.back());
        // The bridge outlives the cases and would otherwise still hold the value written by the
        // one before, which the new parameter would then report to its button.
        paramBridge->value = 0.0;
        CButton* button = makeButton({{"is-inverse", c.inverse}});
        ASSERT_NE(nullptr, addActivityParam(button));
        // Drops whatever was logged while the button and its parameter were being connected, so
        // that the log holds only the writes caused below.
        paramBridge->calls.clear();
        for (const char* v : c.values)
            EXPECT_EQ(std::vector<std::string>{}, set(button, "is-active", v));
        EXPECT_EQ(c.calls, paramBridge->calls);
        EXPECT_EQ(c.shown, hasState(button, "active"));
        CObject::destroyTree(button);
    }
}

// Values coming back from the parameter round half away from zero; they change "is-active" and
// the look, and write nothing back.
TEST_F(ButtonTest, ParameterValuesSwitchTheButtonWithoutWritingBack)
{
    struct Case {
        double value;
        bool on;
    };
    // Rounded, 0.49 and -0.49 become 0, which is off; 0.5 becomes 1, -0.5 becomes -1 and 1.7
    // becomes 2, and anything other than 0 is on.
    const Case cases[] = {{0.49, false}, {-0.49, false}, {0.5, true}, {-0.5, true}, {1.7, true}, {0.0, false}};
    // One button serves all cases, so the rows also cover staying off, staying on and, with the
    // last one, switching back off.
    CButton* button = makeButton();
    ASSERT_NE(nullptr, addActivityParam(button));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        paramBridge->calls.clear();
        EXPECT_EQ(std::vector<std::string>{}, chainText(paramBridge->report(c.value)));
        EXPECT_EQ(c.on, button->isActive);
        EXPECT_EQ(c.on, button->getAttrBool(CString("is-active")));
        EXPECT_EQ(c.on, hasState(button, "active"));
        // The button changed its own "is-active" in answer to the report. If that change were
        // written like a user's, the log would hold an undo step here.
        EXPECT_TRUE(paramBridge->calls.empty());
    }
}

// While the parameter is inactive, or before any parameter registered, "is-active" changes only
// the look; an inactive parameter also disables the button.
TEST_F(ButtonTest, WithoutAnActiveParameterIsActiveChangesOnlyTheLook)
{
    // Has its own name because it stays alive beside the second button, which takes the default
    // "b".
    CButton* alone = makeButton({}, "test:button", "alone");
    EXPECT_EQ(std::vector<std::string>{}, set(alone, "is-active", "true"));
    EXPECT_TRUE(hasState(alone, "active"));

    // Switched off before the parameter is made, so the button meets it inactive from the start.
    paramBridge->active = false;
    CButton* button = makeButton();
    ASSERT_NE(nullptr, addActivityParam(button));
    paramBridge->calls.clear();
    EXPECT_TRUE(button->isDisabled);
    EXPECT_EQ(std::vector<std::string>{}, set(button, "is-active", "true"));
    EXPECT_TRUE(button->isActive);
    EXPECT_TRUE(hasState(button, "active"));
    EXPECT_TRUE(paramBridge->calls.empty());
}

// The press check opens the popup for lists of more than two items or without a list; the release
// check switches a list of at most two items to its next item unless that one is marked.
TEST_F(ButtonTest, ShortListsSwitchOnReleaseAndLongerOnesToggleThePopup)
{
    // "toggles" is the number of popup toggles after the press check, and "results" are the
    // notices received by the end of the release check.
    struct Case {
        const char* itemList;
        std::vector<std::string> items;
        const char* selected;
        int toggles;
        std::vector<std::pair<int, int>> results;
    };
    // With two items, 0 goes to 1 and 1 wraps to 0; selections outside the list, 5 and -7, end at
    // 0. One item or none also sends 0, even where that is the current selection. These notices
    // have no "combine-changes", hence -1. Three items, or no list at all, toggle the popup on
    // press and send nothing on release.
    const Case cases[] = {
        {"ui.list", {"a", "b"}, "0", 0, {{1, -1}}},
        {"ui.list", {"a", "b"}, "1", 0, {{0, -1}}},
        {"ui.list", {"a", "b"}, "5", 0, {{0, -1}}},
        {"ui.list", {"a", "b"}, "-7", 0, {{0, -1}}},
        {"ui.list", {"a", "[N/A]b"}, "0", 0, {}},
        {"ui.list", {"a"}, "0", 0, {{0, -1}}},
        {"ui.list", {}, "0", 0, {{0, -1}}},
        {"ui.list", {"a", "b", "c"}, "0", 1, {}},
        {"", {}, "0", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.itemList) + " selected " + c.selected + " items " + std::to_string(c.items.size()));
        list->items = c.items;
        recorder->results.clear();
        CProbeButton* button = makeButton({{"item-list", c.itemList}, {"selected-item", c.selected}});
        ASSERT_NE(nullptr, button);
        // Both checks run for each case, as in a real click. The press check is given the tag of
        // the popup it may open, and exactly one of the two has an effect unless the next item is
        // marked.
        EXPECT_EQ(std::vector<std::string>{},
                  run(button, "popup-toggle-check-press", {{"popup-tag", "ui:window-app-popup-list"}}));
        EXPECT_EQ(c.toggles, button->popupToggles);
        EXPECT_EQ(std::vector<std::string>{}, run(button, "popup-toggle-check-release"));
        EXPECT_EQ(c.results, recorder->results);
        CObject::destroyTree(button);
    }
}

// Stepping wraps at both ends, skips marked items and sends nothing when it finds no other item.
TEST_F(ButtonTest, SteppingWrapsSkipsMarkedItemsAndSendsOnlyAChange)
{
    // Extra button 1 steps forward and 2 backward; the pairs are the expected index and
    // "combine-changes".
    struct Case {
        std::vector<std::string> items;
        const char* selected;
        int xbutton;
        std::vector<std::pair<int, int>> results;
    };
    // Backward from 0 in three items wraps to 2, and forward from 2 wraps to 0. With the middle
    // item marked, 0 goes straight to 2. When the other items are all marked, the search comes
    // round to its start and sends nothing. A single item sends nothing either, unlike in the
    // release check. Selection 9 lies outside the list and ends at 0.
    const Case cases[] = {
        {{"a", "b", "c"}, "0", 2, {{2, 1}}},
        {{"a", "b", "c"}, "2", 1, {{0, 1}}},
        {{"a", "[N/A]b", "c"}, "0", 1, {{2, 1}}},
        {{"a", "[N/A]b", "[N/A]c"}, "0", 1, {}},
        {{"a", "[N/A]b", "[N/A]c"}, "0", 2, {}},
        {{"[N/A]a", "[N/A]b"}, "0", 1, {}},
        {{"a"}, "0", 1, {}},
        {{}, "0", 1, {}},
        {{"a", "b"}, "9", 1, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("selected " + std::string(c.selected) + " xbutton " + std::to_string(c.xbutton) + " items " +
                     std::to_string(c.items.size()));
        list->items = c.items;
        recorder->results.clear();
        // Stepping must be switched on explicitly, since a button that is not told so ignores the
        // extra buttons for its list.
        CButton* button =
            makeButton({{"item-list", "ui.list"}, {"selected-item", c.selected}, {"is-x-button-allowed", "true"}});
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(std::vector<std::string>{},
                  run(button, "mouse-xbutton-release", {{"xbutton", std::to_string(c.xbutton).c_str()}}));
        EXPECT_EQ(c.results, recorder->results);
        CObject::destroyTree(button);
    }
}

// "popup-closed" sets "is-active" back to 0 (and writes it like any change).
TEST_F(ButtonTest, PopupClosedSwitchesTheButtonOff)
{
    CButton* button = makeButton();
    ASSERT_NE(nullptr, addActivityParam(button));
    EXPECT_EQ(std::vector<std::string>{}, set(button, "is-active", "true"));
    // Removes the three entries of switching on, so the comparison below sees only what closing
    // the popup wrote.
    paramBridge->calls.clear();
    EXPECT_EQ(std::vector<std::string>{}, run(button, "popup-closed"));
    EXPECT_FALSE(button->isActive);
    EXPECT_EQ(0, button->getAttrInt(CString("is-active")));
    EXPECT_EQ((std::vector<std::string>{"begin -1", "set 0/0 0.000000", "submit"}), paramBridge->calls);
}

// "shared-attr-toggle" saves "false" over a true value and "true" over anything else; without a
// shared attribute it does nothing.
TEST_F(ButtonTest, SharedAttrToggleSavesTheOppositeText)
{
    struct Case {
        const char* current; // nullptr: absent
        const char* saved;
    };
    // The comparison is exact and case-sensitive: only "true" is saved as "false", while "TRUE",
    // "maybe" and a missing attribute are all saved as "true".
    const Case cases[] = {{"true", "false"}, {"false", "true"}, {"maybe", "true"}, {"TRUE", "true"}, {nullptr, "true"}};
    // Made under the parent of the root view, the event bridge, which gives it the path
    // "bridge.hints". "attribute" names the attribute that holds its value and "data-name" the key
    // it is saved under.
    CSharedAttribute* sharedAttr = dynamic_cast<CSharedAttribute*>(
        child(root->parent, "core:shared-attribute", "hints",
              {{"attribute", "show-hints"}, {"data-name", "button-test-hints"}, {"def-value", ""}}));
    ASSERT_NE(nullptr, sharedAttr);
    // The path leads to no object, so the toggle must succeed without saving anything.
    CButton* button = makeButton({{"shared-attribute", "ui.nowhere"}}, "test:button", "unbound");
    EXPECT_EQ(std::vector<std::string>{}, run(button, "shared-attr-toggle"));
    CString stored;
    // "none" is the fallback for a missing key. Reading it back proves that nothing is stored,
    // since the toggle itself saves only "true" or "false".
    CLocalData.readStringValue(stored, CString("button-test-hints"), CString("none"));
    EXPECT_EQ(CString("none"), stored);

    // A second button, this one bound to the shared attribute; it is used for all the cases below.
    button = makeButton({{"shared-attribute", "bridge.hints"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current != nullptr ? c.current : "absent");
        // For the absent case the attribute is erased from the map, because setting an empty text
        // would still leave it present.
        if (c.current != nullptr)
            EXPECT_EQ(std::vector<std::string>{}, set(sharedAttr, "show-hints", c.current));
        else if (auto* node = sharedAttr->attributes.find(CString("show-hints")))
            sharedAttr->attributes.erase(node);
        EXPECT_EQ(std::vector<std::string>{}, run(button, "shared-attr-toggle"));
        // Reads the stored text and not the attribute, so the check covers the saving and not just
        // the change in memory.
        CLocalData.readStringValue(stored, CString("button-test-hints"), CString("none"));
        EXPECT_EQ(CString(c.saved), stored);
    }
}

} // namespace
} // namespace qor::test
