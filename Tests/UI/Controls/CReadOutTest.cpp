// The read-out against a recording editor: what it shows for an element, an inactive parameter and
// no element, when it is enabled, and what a committed text sends (one edit, one undo step; blanks
// only: nothing; empty: the default text), the plain field without a parameter, and the optional
// controller child that drags and wheels the element.
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/Text/CTextView.h"
#include "UI/View/CView.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowSharedData.h"
#include "LogCapture.h"

namespace qor::test {
namespace {

const char kDelay[] = "plugin.modMain.delay";

class ReadOutTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        delay = defineParam(kDelay, {0.0});
        start();
        CUIParam::registerHandlers(&paramClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
    }
    void TearDown() override
    {
        ParamsTest::TearDown();
        CObject::clearCreators();
    }
    // A root view of its own under the editor's "ui", holding the read-outs.
    CView* rootView(const Editor& editor)
    {
        return make<CView>(editor.ui, "ui:view", "main",
                           {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
    }
    CReadOut* readOut(CObject* parent, Attrs attrs)
    {
        attrs.push_back({"default-value", "?"});
        attrs.push_back({"ui-param-tag", "ui:ui-param"});
        return make<CReadOut>(parent, "ui:readout", "readout", attrs);
    }
    static std::string title(const CReadOut* r) { return text8(r->getAttr(CString("title"))); }
    // The user's committed text, as the text view leaves it in its first paragraph.
    CErrorTrace* commit(CReadOut* r, const char* text)
    {
        if (CErrorTrace* chain = r->setAttributeText(CString("title"), CString(text), true))
            return chain;
        return r->notifyTextChanged();
    }
    std::vector<std::string> steps()
    {
        int32_t position = 0;
        return history(base, position);
    }

    CAudioParam* delay = nullptr;
    CObjectClass paramClass, controllerClass;
};

TEST_F(ReadOutTest, ShowsTheElementOrTheDefaultAndIsEnabledOnlyWithBoth)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CView* root = rootView(editor);
    ASSERT_NE(nullptr, root);
    automate(delay, 0, {1.5, 2.5});
    struct Case {
        const char* element;
        const char* title;
        bool disabled;
    };
    for (const Case& c :
         {Case{"1", "2.50", false}, Case{"0", "1.50", false}, Case{"-1", "?", true}, Case{"x", "1.50", false}}) {
        CReadOut* r = readOut(root, {{"bridge", "ui.delay-bridge"}, {"element", c.element}});
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(title(r), c.title) << c.element;
        EXPECT_EQ(r->isDisabled, c.disabled) << c.element;
        CObject::destroyTree(r);
    }

    // The text follows the parameter and the element; the same element again does nothing.
    CReadOut* r = readOut(root, {{"bridge", "ui.delay-bridge"}, {"element", "0"}});
    ASSERT_NE(nullptr, r);
    automate(delay, 0, {-3.0, 2.5});
    EXPECT_EQ(title(r), "-3.00");
    ASSERT_EQ(nullptr, r->setAttributeText(CString("title"), CString("stale"), true));
    ASSERT_EQ(nullptr, r->setAttributeText(CString("element"), CString("0"), true));
    EXPECT_EQ(title(r), "stale");
    ASSERT_EQ(nullptr, r->setAttributeText(CString("element"), CString("1"), true));
    EXPECT_EQ(title(r), "2.50");
    ASSERT_EQ(nullptr, r->setAttributeText(CString("element"), CString("-1"), true));
    EXPECT_EQ(title(r), "?");
    EXPECT_TRUE(r->isDisabled);
}

TEST_F(ReadOutTest, AnInactiveParameterShowsTheDefaultUntilItsActivation)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* b = bridge(editor, "delay-bridge", "");
    CView* root = rootView(editor);
    automate(delay, 0, {4.0});
    CReadOut* r = readOut(root, {{"bridge", "ui.delay-bridge"}, {"element", "0"}});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(title(r), "?");
    EXPECT_TRUE(r->isDisabled);
    ASSERT_EQ(nullptr, b->setAttributeText(CString("param"), CString(kDelay), true));
    pumpPending();
    ASSERT_TRUE(b->isActive());
    EXPECT_EQ(title(r), "4.00");
    EXPECT_FALSE(r->isDisabled);
}

TEST_F(ReadOutTest, ACommitIsOneEditOfTheTrimmedTextOrTheDefault)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CView* root = rootView(editor);
    automate(delay, 0, {2.5});
    CReadOut* r = readOut(root, {{"bridge", "ui.delay-bridge"}, {"element", "0"}});
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(nullptr, r->setAttributeText(CString("default-value"), CString("-4"), true));
    const std::vector<std::string> oneEdit{"create-undo-data", "change-param", "submit-undo-data"};
    struct Case {
        const char* typed;
        bool sends;
        const char* shown; // after the echo
        double value;
        bool step = sends; // the edit makes an undo step (it changes the value)
    };
    const Case cases[] = {
        {"2.50", false, "2.50", 2.5},
        {"  2.50\t", false, "2.50", 2.5},
        {"\r\n2.50 ", false, "2.50", 2.5},
        {" 7 ", true, "7.00", 7.0},
        {"7.00", false, "7.00", 7.0},
        {"", true, "-4.00", -4.0},
        // The default text is compared as typed: "-4" is not the shown "-4.00". The value stays,
        // so the edit leaves nothing to undo.
        {"   ", true, "-4.00", -4.0, false},
        {"2,5", true, "2.50", 2.5},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("'") + c.typed + "'";
        const size_t stepsBefore = steps().size();
        sentSince(editor);
        ASSERT_EQ(nullptr, commit(r, c.typed)) << label;
        EXPECT_EQ(sentSince(editor), c.sends ? oneEdit : std::vector<std::string>{}) << label;
        pumpPending();
        EXPECT_EQ(title(r), c.shown) << label;
        EXPECT_EQ(delay->currentValue(0, 0), c.value) << label;
        EXPECT_EQ(steps().size(), stepsBefore + (c.step ? 1u : 0u)) << label;
    }
}

// Counts "text-changed" of the object it listens to.
class CTextChangedProbe : public CObject {
public:
    static void registerHandlers(CObjectClass* record)
    {
        CObject::registerHandlers(record);
        record->registerCommand("seen", [](CObject* object) -> CErrorTrace* {
            static_cast<CTextChangedProbe*>(object)->seen.push_back(
                text8(object->findObjectByPath(CString("^main.readout"))->getAttr(CString("title"))));
            return nullptr;
        });
    }
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CTextChangedProbe();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    std::vector<std::string> seen;
};

TEST_F(ReadOutTest, WithoutAParameterItIsAPlainFieldThatTrims)
{
    Editor& editor = openRecordingEditor();
    CView* root = rootView(editor);
    CReadOut* r = readOut(root, {{"element", "3"}});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(r->uiParam, nullptr);
    EXPECT_FALSE(r->isDisabled);
    auto* probe = make<CTextChangedProbe>(editor.ui, "test:probe", "probe", {});
    ASSERT_NE(nullptr, probe);
    probe->listenObject(r->fullName, CString("text-changed"), CString("seen"));
    sentSince(editor);
    for (const char* typed : {"  12 ab\t", "", "x"})
        ASSERT_EQ(nullptr, commit(r, typed)) << typed;
    pumpPending();
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"12 ab", "", "x"}));
    EXPECT_FALSE(r->isDisabled);
    EXPECT_TRUE(sentSince(editor).empty());
}

// With "needs-ui-param-controller" the read-out makes a controller child that a press, moves and a
// release drag the element through (one edit), and each wheel notch steps it (one edit each, finer
// with Shift); the text view still gets every event. A controller that cannot be made is logged and
// the read-out works on without one.
TEST_F(ReadOutTest, AControllerChildDragsAndWheelsTheElement)
{
    Editor& editor = openRecordingEditor();
    CUIParamController::registerHandlers(&controllerClass);
    ASSERT_EQ(nullptr,
              CObject::registerCreator("ui:ui-param-controller", CUIParamController::create, &controllerClass));
    auto* sharedData = make<CWindowSharedData>(editor.ui, "ui:window-shared-data", "window-shared-data", {});
    ASSERT_NE(nullptr, sharedData);
    ASSERT_NE(nullptr,
              make<CGlobalSettings>(
                  editor.ui, "ui:global-settings", "global-settings",
                  {{"drag-precision", "0.8"}, {"mouse-wheel-precision", "0.5"}, {"shift-key-precision", "0.5"}}));
    bridge(editor, "delay-bridge", kDelay);
    CView* root = rootView(editor);
    automate(delay, 0, {2.5, 2.5});
    const Attrs withController{{"bridge", "ui.delay-bridge"},
                               {"element", "1"},
                               {"needs-ui-param-controller", "true"},
                               {"ui-param-controller-tag", "ui:ui-param-controller"}};
    CReadOut* r = readOut(root, withController);
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->controller);
    EXPECT_EQ(r->controller, r->findChild(CString("ui-param-controller")));
    const std::vector<std::string> oneEdit{"create-undo-data", "change-param", "submit-undo-data"};
    const auto run = [&](const char* event, Attrs args) {
        CAttrMap record;
        for (const auto& [key, value] : args)
            record[CString(key)].setFromText(CString(value));
        CErrorTrace* chain = r->runEvent(CString(event), record);
        const bool ok = chain == nullptr;
        delete chain;
        pumpPending();
        return ok;
    };
    const auto pointerAt = [&](double y) {
        sharedData->hidInfo.framePointerY = y;
        sharedData->hidInfo.pointerY = y;
    };

    // A drag upwards raises the element shown, not element 0, as one edit.
    sentSince(editor);
    pointerAt(100.0);
    ASSERT_TRUE(run("mouse-press", {{"x", "5"}, {"y", "5"}}));
    pointerAt(80.0);
    ASSERT_TRUE(run("mouse-move", {{"x", "5"}, {"y", "5"}}));
    ASSERT_TRUE(run("mouse-release", {{"x", "5"}, {"y", "5"}}));
    EXPECT_EQ(sentSince(editor), oneEdit);
    EXPECT_GT(delay->currentValue(0, 1), 2.5);
    EXPECT_EQ(delay->currentValue(0, 0), 2.5);
    EXPECT_NE(title(r), "2.50");

    // A drag whose release went elsewhere, or that the read-out can no longer take (disabled, or
    // its window blocked since the press): the window cancels the read-out, which ends its
    // controller's gesture as the release would, as an edit and an undo step of its own.
    const size_t stepsBefore = steps().size();
    const double beforeMissed = delay->currentValue(0, 1);
    for (const char* ending : {"mouse-cancel", "mouse-release"}) {
        SCOPED_TRACE(ending);
        pointerAt(100.0);
        ASSERT_TRUE(run("mouse-press", {{"x", "5"}, {"y", "5"}}));
        pointerAt(90.0);
        ASSERT_TRUE(run("mouse-move", {{"x", "5"}, {"y", "5"}}));
        ASSERT_TRUE(run(ending, {{"x", "5"}, {"y", "5"}}));
        EXPECT_EQ(sentSince(editor), oneEdit);
        EXPECT_FALSE(r->controller->isDragging);
    }
    EXPECT_EQ(steps().size(), stepsBefore + 2);
    EXPECT_GT(delay->currentValue(0, 1), beforeMissed);

    // Wheel notches: up, down and a finer one with Shift; each is one edit on element 1.
    struct Notch {
        const char* delta;
        const char* shift;
        int direction;
    };
    double fullStep = 0.0;
    for (const Notch& n : {Notch{"1", "false", 1}, Notch{"-1", "false", -1}, Notch{"1", "true", 1}}) {
        const double before = delay->currentValue(0, 1);
        sentSince(editor);
        ASSERT_TRUE(run("mouse-wheel", {{"delta", n.delta}, {"is-shift", n.shift}})) << n.delta;
        EXPECT_EQ(sentSince(editor), oneEdit) << n.delta << n.shift;
        const double step = delay->currentValue(0, 1) - before;
        EXPECT_EQ(step > 0 ? 1 : -1, n.direction) << n.delta << n.shift;
        if (std::string(n.shift) == "false")
            fullStep = std::abs(step);
        else
            EXPECT_LT(std::abs(step), fullStep);
    }
    EXPECT_EQ(delay->currentValue(0, 0), 2.5);
    const std::string shown = title(r);
    CObject::destroyTree(r);

    // Without the controller's template: logged, and the read-out still shows its element.
    CLogCapture log;
    Attrs missing = withController;
    missing.back().second = "test:no-such-template";
    CReadOut* plain = readOut(root, missing);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(nullptr, plain->controller);
    EXPECT_FALSE(log.lines.empty());
    EXPECT_EQ(title(plain), shown);
    EXPECT_FALSE(plain->isDisabled);
}

} // namespace
} // namespace qor::test
