// The A/B button against a recording editor: the look of each state on the button, its copy button
// and its labels, clicks that run "on-ab" and write the state parameter, parameter changes that
// only select the state, the labels' pushed offset, the rows it does not register, a swap the plug-in
// control refuses, and the objects it requires.
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Parameters/CDynList.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Text/CTextView.h"
#include "UI/View/CView.h"
#include "LogCapture.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

const char kAbState[] = "plugin.modMain.ab-state";

// A plug-in control that counts its "on-ab" and "on-copy" calls and whose "on-ab" fails while
// refuse is set.
class CRefusingPluginControl : public CPluginControl {
public:
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CRefusingPluginControl();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
    CErrorTrace* onAB() override
    {
        ++abCount;
        if (CErrorTrace* chain = CPluginControl::onAB())
            return chain;
        if (!refuse)
            return nullptr;
        return appendError(nullptr, CString("Tests/UI/Controls/CButtonABTest"), __LINE__, fullName,
                           CString("The swap was refused."));
    }
    CErrorTrace* onCopy() override
    {
        ++copyCount;
        return CPluginControl::onCopy();
    }
    bool refuse = false;
    int32_t abCount = 0;
    int32_t copyCount = 0;
};

// What one state looks like on the three views.
struct Look {
    bool bState;   // "b-state" on the A/B button and on the copy button
    const char* a; // label A's title
    const char* b; // label B's title
};
const Look kLookA{false, "[B]A[/B]", "B"};
const Look kLookB{true, "A", "[B]B[/B]"};

class ButtonABTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        abState = defineParam(kAbState, {0.0}, true, "cvt-real", 0.0, 1.0);
        start();
        CUIParam::registerHandlers(&paramClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        CButtonAB::registerHandlers(&abClass);
        editor = &openRecordingEditor();
        bridge(*editor, "ab-state-bridge", kAbState);
        control = make<CRefusingPluginControl>(editor->ui, "ui:plugin-control", "plugin-control", {});
        ASSERT_NE(nullptr, control);
        CView* root =
            make<CView>(editor->ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
        ASSERT_NE(nullptr, root);
        row = make<CView>(root, "ui:view", "row", {});
        ASSERT_NE(nullptr, row);
    }
    void TearDown() override
    {
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // An A/B button named "ab" in the row, built as the description builds it: linked, initialised,
    // its children made (the state parameter when asked, the labels with those names), initChilds.
    // The message of a failing step goes to *failure and the button is destroyed.
    CButtonAB* abButton(bool withParam = true, std::vector<const char*> labels = {"a", "b"},
                        std::string* failure = nullptr)
    {
        CObject* object = CButtonAB::create(&abClass);
        EXPECT_EQ(nullptr, row->linkChild(object, CString("ui:button-ab"), CString("ab"), nullptr));
        auto* b = static_cast<CButtonAB*>(object);
        EXPECT_EQ(nullptr, b->setAttributeText(CString("copy-button-path"), CString("^copy"), false));
        std::string message = takeMessage(b->init());
        if (message.empty()) {
            if (withParam)
                uiParam(b, "ui-param-ab-state", {{"bridge", "ui.ab-state-bridge"}, {"element", "0"}});
            CView* holder = make<CView>(b, "ui:view", "labels", {});
            for (const char* name : labels)
                make<CTextView>(holder, "ui:textview", name, {});
            message = takeMessage(b->postInit());
        }
        if (message.empty())
            message = takeMessage(b->initChilds());
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ("", message);
        if (message.empty())
            return b;
        CObject::destroyTree(b);
        return nullptr;
    }
    CButton* copyButton() { return make<CButton>(row, "ui:button-base", "copy", {}); }
    // The A/B button and, declared after it as in the product, its copy button; the editor's
    // messages so far are dropped.
    void makePair(CButtonAB*& b, CButton*& copy)
    {
        b = abButton();
        ASSERT_NE(nullptr, b);
        copy = copyButton();
        ASSERT_NE(nullptr, copy);
        pumpPending();
        sentSince(*editor);
    }

    static bool hasState(const CView* v, const char* state) { return v->activeStates.find(CString(state)) != nullptr; }
    static std::string title(const CObject* o) { return text8(o->getAttr(CString("title"))); }
    // The look of the button, its copy button (when there is one) and its labels against a state.
    static void expectLook(const CButtonAB* b, const CButton* copy, const Look& look, const std::string& label)
    {
        EXPECT_EQ(b->isStateA, !look.bState) << label;
        EXPECT_EQ(hasState(b, "b-state"), look.bState) << label;
        if (copy != nullptr) {
            EXPECT_EQ(hasState(copy, "b-state"), look.bState) << label;
        }
        EXPECT_EQ(title(b->labelAView), look.a) << label;
        EXPECT_EQ(title(b->labelBView), look.b) << label;
    }
    CErrorTrace* pointer(CButtonAB* b, const char* event)
    {
        CAttrMap record;
        record[CString("x")].setInt(5);
        record[CString("y")].setInt(5);
        CErrorTrace* chain = b->runEvent(CString(event), record);
        pumpPending();
        return chain;
    }

    CAudioParam* abState = nullptr;
    Editor* editor = nullptr;
    CRefusingPluginControl* control = nullptr;
    CView* row = nullptr;
    CObjectClass paramClass, abClass;
};

TEST_F(ButtonABTest, ClicksSwitchTheLookRunOnAbAndWriteTheState)
{
    CButtonAB* b = nullptr;
    CButton* copy = nullptr;
    ASSERT_NO_FATAL_FAILURE(makePair(b, copy));
    expectLook(b, copy, kLookA, "new");
    EXPECT_FALSE(b->isDisabled);

    struct Step {
        const Look* look;
        double stored;
    };
    int32_t clicks = 0;
    for (const Step& s : {Step{&kLookB, 1.0}, Step{&kLookA, 0.0}, Step{&kLookB, 1.0}}) {
        const std::string label = "click " + std::to_string(++clicks);
        ASSERT_EQ(nullptr, pointer(b, "mouse-press")) << label;
        ASSERT_EQ(nullptr, pointer(b, "mouse-release")) << label;
        EXPECT_EQ(control->abCount, clicks) << label;
        EXPECT_EQ(sentSince(*editor), std::vector<std::string>{"change-param"}) << label;
        EXPECT_EQ(abState->currentValue(0, 0), s.stored) << label;
        expectLook(b, copy, *s.look, label);
        EXPECT_FALSE(hasState(b, "pushed")) << label;
    }
    EXPECT_EQ(control->copyCount, 0);
}

TEST_F(ButtonABTest, ParameterChangesSelectTheStateWithoutWritingOrSwapping)
{
    CButtonAB* b = nullptr;
    CButton* copy = nullptr;
    ASSERT_NO_FATAL_FAILURE(makePair(b, copy));
    struct Case {
        double value;
        const Look* look;
    };
    for (const Case& c : {Case{0.4, &kLookA}, Case{0.5, &kLookB}, Case{-0.5, &kLookB}, Case{0.49, &kLookA},
                          Case{1.0, &kLookB}, Case{0.0, &kLookA}}) {
        const std::string label = "value " + std::to_string(c.value);
        automate(abState, 0, {c.value});
        expectLook(b, copy, *c.look, label);
        EXPECT_TRUE(sentSince(*editor).empty()) << label;
        EXPECT_EQ(control->abCount, 0) << label;
    }

    // A change that keeps the state re-applies its look and does nothing else.
    automate(abState, 0, {1.0});
    ASSERT_EQ(nullptr, copy->unsetStates(CString("b-state"), true));
    ASSERT_EQ(nullptr, b->labelAView->setAttributeText(CString("title"), CString("stale"), true));
    automate(abState, 0, {0.7});
    expectLook(b, copy, kLookB, "same state");
    EXPECT_TRUE(sentSince(*editor).empty());
    EXPECT_EQ(control->abCount, 0);
}

TEST_F(ButtonABTest, ALaterCopyButtonTakesTheStateWhenItIsReady)
{
    CButtonAB* b = abButton();
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(nullptr, pointer(b, "mouse-release"));
    ASSERT_FALSE(b->isStateA);
    // The copy button made now reports "view-ready" at the end of its initChilds.
    CButton* copy = copyButton();
    ASSERT_NE(nullptr, copy);
    pumpPending();
    expectLook(b, copy, kLookB, "late copy");
}

TEST_F(ButtonABTest, TheLabelsMoveWhileTheButtonIsHeld)
{
    CButtonAB* b = abButton();
    ASSERT_NE(nullptr, b);
    const auto border = [&] { return text8(b->labelsView->getAttr(CString("inner-border"))); };
    struct Step {
        const char* event;
        const char* border;
        bool stateA; // a release switches, a cancel does not
    };
    const Step steps[] = {
        {"mouse-press", "LT1", true},  {"mouse-release", "BR1", false}, {"mouse-press", "LT1", false},
        {"mouse-exit", "BR1", false},  {"mouse-enter", "LT1", false},   {"mouse-cancel", "BR1", false},
        {"mouse-press", "LT1", false}, {"mouse-release", "BR1", true},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(nullptr, pointer(b, s.event)) << s.event;
        EXPECT_EQ(border(), s.border) << s.event;
        EXPECT_EQ(b->isStateA, s.stateA) << s.event;
    }
}

TEST_F(ButtonABTest, WithoutItsParameterItStillSwitches)
{
    CButtonAB* b = abButton(false);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(b->isDisabled);
    sentSince(*editor);
    ASSERT_EQ(nullptr, pointer(b, "mouse-release"));
    expectLook(b, nullptr, kLookB, "no parameter");
    EXPECT_EQ(control->abCount, 1);
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(ButtonABTest, ThePushButtonsOwnRowsAreNotItsOwn)
{
    CButtonAB* b = abButton();
    ASSERT_NE(nullptr, b);
    // "is-active" is a plain attribute here: no setter, no "active" state.
    ASSERT_EQ(nullptr, b->setAttributeText(CString("is-active"), CString("1"), true));
    EXPECT_FALSE(hasState(b, "active"));
    EXPECT_FALSE(b->isActive);
    struct Case {
        const char* command;
    };
    for (const Case& c : {Case{"shared-attr-toggle"}, Case{"popup-toggle-check-release"}, Case{"item-list-updated"}}) {
        const std::string message = takeMessage(b->runEvent(CString(c.command)));
        EXPECT_EQ(message, std::string("Unknown event '") + c.command + "'.") << c.command;
    }
    EXPECT_EQ("", takeMessage(b->runEvent(CString("copy-button-ready"))));
}

TEST_F(ButtonABTest, ARefusedSwapKeepsTheStateAndShowsTheError)
{
    CButtonAB* b = nullptr;
    CButton* copy = nullptr;
    ASSERT_NO_FATAL_FAILURE(makePair(b, copy));
    control->refuse = true;
    {
        CLogCapture log;
        ASSERT_EQ(nullptr, pointer(b, "mouse-press"));
        ASSERT_EQ(nullptr, pointer(b, "mouse-release"));
        bool logged = false;
        for (const std::string& line : log.lines)
            logged = logged || line.find("The swap was refused.") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    expectLook(b, copy, kLookA, "refused");
    EXPECT_TRUE(hasState(b, "error"));
    EXPECT_FALSE(hasState(b, "pushed"));
    EXPECT_FALSE(b->isPressed);
    EXPECT_TRUE(sentSince(*editor).empty());
    EXPECT_EQ(abState->currentValue(0, 0), 0.0);

    // The next swap that succeeds clears the error.
    control->refuse = false;
    ASSERT_EQ(nullptr, pointer(b, "mouse-release"));
    expectLook(b, copy, kLookB, "accepted");
    EXPECT_FALSE(hasState(b, "error"));
    EXPECT_EQ(sentSince(*editor), std::vector<std::string>{"change-param"});
}

TEST_F(ButtonABTest, RequiredObjectsAreReported)
{
    struct Case {
        std::vector<const char*> labels;
        const char* message; // the start of the message
    };
    const Case cases[] = {
        {{"a"}, "Unable to find object '.labels.b'"},
        {{"b"}, "Unable to find object '.labels.a'"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(nullptr, abButton(true, c.labels, &failure)) << c.message;
        EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
    }

    // The plug-in control is found at init with a class check.
    CObject::destroyTree(control);
    std::string failure;
    EXPECT_EQ(nullptr, abButton(true, {"a", "b"}, &failure));
    EXPECT_EQ(failure.rfind("Unable to find object 'ui.plugin-control'", 0), 0u) << failure;
    ASSERT_NE(nullptr, make<CObject>(editor->ui, "core:object", "plugin-control", {}));
    EXPECT_EQ(nullptr, abButton(true, {"a", "b"}, &failure));
    EXPECT_EQ(failure.rfind("Incompatible type of object 'ui.plugin-control'", 0), 0u) << failure;
}

} // namespace
} // namespace qor::test
