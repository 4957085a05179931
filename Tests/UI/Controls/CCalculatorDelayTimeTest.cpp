// The delay-time calculator against a recording editor: the delay and rate it shows for position
// texts and monitor rates, the fields' finished edits that recompute it, the copy commands that
// write the shown text as one undo step of the chosen group, and the fields it insists on.
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Controls/CCalculatorDelayTime.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Parameters/CSampleRateMonitor.h"
#include "UI/Text/CTextView.h"
#include "UI/View/CView.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

const char kDelay[] = "plugin.modMain.delay";

// The panel's four fields by the names the product gives their paths.
struct Fields {
    const char* earlyPos = ".early.readout";
    const char* laterPos = ".later.readout";
    const char* sampleRate = ".result.rate";
    const char* laterDelay = ".result.delay";
};

class CalculatorDelayTimeTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        delay = defineParam(kDelay, {0.0}, false, "cvt-real", -20.0, 20.0);
        start();
        CUIParam::registerHandlers(&paramClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        CCalculatorDelayTime::registerHandlers(&panelClass);
        editor = &openRecordingEditor();
        bridge(*editor, "delay-bridge", kDelay);
        ASSERT_NE(nullptr, make<CParamGroupSelector>(editor->ui, "ui:param-group-selector", "groupsel",
                                                     {{"interface-client", "ui.interface-client"}}));
        ASSERT_NE(nullptr,
                  make<CParamGroupSelector>(editor->ui, "ui:param-group-selector", "groupsel2",
                                            {{"interface-client", "ui.interface-client"}, {"group-index", "1"}}));
        root =
            make<CView>(editor->ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
        ASSERT_NE(nullptr, root);
    }
    void TearDown() override
    {
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // A panel built as the description builds it: linked and initialised, its children made (the
    // copy parameters, the monitor unless left out, the fields in their rows), then initChilds.
    // The message of a failing initChilds goes to *failure and the panel is destroyed.
    CCalculatorDelayTime* panel(const Fields& paths = {}, bool withMonitor = true, std::string* failure = nullptr)
    {
        CObject* object = CCalculatorDelayTime::create(&panelClass);
        EXPECT_EQ(nullptr, root->linkChild(object, CString("ui:calculator-delay-time"), CString("calc"), nullptr));
        auto* p = static_cast<CCalculatorDelayTime*>(object);
        const Attrs attrs{{"path-early-pos", paths.earlyPos},
                          {"path-later-pos", paths.laterPos},
                          {"path-sample-rate", paths.sampleRate},
                          {"path-later-delay", paths.laterDelay},
                          {"has-borders", "false"}};
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, p->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ("", takeMessage(p->init()));
        uiParam(p, "ui-param-copy-l",
                {{"bridge", "ui.delay-bridge"}, {"group-selector", "ui.groupsel"}, {"element", "0"}});
        uiParam(p, "ui-param-copy-r",
                {{"bridge", "ui.delay-bridge"}, {"group-selector", "ui.groupsel2"}, {"element", "0"}});
        if (withMonitor)
            make<CSampleRateMonitor>(p, "ui:sample-rate-monitor", "sample-rate-monitor",
                                     {{"interface-client", "ui.interface-client"}});
        for (const char* row : {"early", "later"}) {
            CView* v = make<CView>(p, "ui:view", row, {});
            make<CReadOut>(v, "ui:readout", "readout", {});
        }
        CView* result = make<CView>(p, "ui:view", "result", {});
        make<CTextView>(result, "ui:textview", "rate", {});
        make<CTextView>(result, "ui:textview", "delay", {});
        std::string message = takeMessage(p->postInit());
        if (message.empty())
            message = takeMessage(p->initChilds());
        if (failure != nullptr)
            *failure = message;
        else
            EXPECT_EQ("", message);
        if (message.empty())
            return p;
        CObject::destroyTree(p);
        return nullptr;
    }
    static std::string title(const CObject* o) { return text8(o->getAttr(CString("title"))); }
    static std::string shown(const CCalculatorDelayTime* p) { return title(p->laterDelayView); }
    static void positions(CCalculatorDelayTime* p, const char* early, const char* later)
    {
        ASSERT_EQ(nullptr, p->earlyPosReadOut->setAttributeText(CString("title"), CString(early), true));
        ASSERT_EQ(nullptr, p->laterPosReadOut->setAttributeText(CString("title"), CString(later), true));
    }
    // Sets the client's rate as a reply from the audio side does; the monitor follows it.
    void clientRate(double value)
    {
        editor->client->sampleRate = value;
        ASSERT_EQ(nullptr, editor->client->notify(CString("update-sample-rate"), false));
        pumpPending();
    }
    void monitorRate(CCalculatorDelayTime* p, double value)
    {
        p->sampleRateMonitor->sampleRate = value;
        p->sampleRateMonitor->effectiveRate = value;
    }
    std::vector<std::string> steps()
    {
        int32_t position = 0;
        return history(base, position);
    }
    static CErrorTrace* run(CObject* o, const char* command) { return o->runEvent(CString(command)); }

    CAudioParam* delay = nullptr;
    Editor* editor = nullptr;
    CView* root = nullptr;
    CObjectClass paramClass, panelClass;
};

TEST_F(CalculatorDelayTimeTest, ShowsTheDelayOfTheLaterEventAndTheRate)
{
    CCalculatorDelayTime* p = panel();
    ASSERT_NE(nullptr, p);
    struct Case {
        const char* early;
        const char* later;
        double rate;
        const char* delay;
        const char* rateText;
    };
    const Case cases[] = {
        {"", "", 44100.0, "0.000", "44100"},
        {"0", "480", 48000.0, "-10.000", "48000"},
        {"0", "1000", 44100.0, "-22.676", "44100"},
        {"1000", "0", 48000.0, "20.833", "48000"},
        {"1,5", "0", 1000.0, "1.500", "1000"},
        {"-0.25", "0.25", 1000.0, "-0.500", "1000"},
        // Whatever is not wholly a number in the plain form reads 0.
        {"480 ", "0", 48000.0, "0.000", "48000"},
        {" 480", "0", 48000.0, "0.000", "48000"},
        {"48x", "0", 48000.0, "0.000", "48000"},
        {"abc", "480", 48000.0, "-10.000", "48000"},
        {"+480", "0", 48000.0, "0.000", "48000"},
        {"4.8e2", "0", 48000.0, "0.000", "48000"},
        {"1,5,0", "0", 1000.0, "0.000", "1000"},
        // No rate from the audio side yet: the common rate stands in.
        {"0", "441", -1.0, "-10.000", "44100"},
        // Rates of 1 or less give no delay; the rate is shown rounded half away from zero.
        {"0", "480", 1.0, "0.000", "1"},
        {"0", "480", 0.5, "0.000", "1"},
        {"0", "480", 0.0, "0.000", "0"},
        {"0", "480", 96000.4, "-5.000", "96000"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("'") + c.early + "' '" + c.later + "' at " + std::to_string(c.rate);
        positions(p, c.early, c.later);
        monitorRate(p, c.rate);
        ASSERT_EQ(nullptr, run(p, "calc")) << label;
        EXPECT_EQ(shown(p), c.delay) << label;
        EXPECT_EQ(title(p->sampleRateView), c.rateText) << label;
    }
}

TEST_F(CalculatorDelayTimeTest, FinishedEditsOfThePositionsRecomputeButNotTheMonitorsUpdate)
{
    clientRate(48000.0);
    CCalculatorDelayTime* p = panel();
    ASSERT_NE(nullptr, p);
    // The first computation runs at initChilds, with the monitor's rate.
    EXPECT_EQ(shown(p), "0.000");
    EXPECT_EQ(title(p->sampleRateView), "48000");

    // A read-out's commit raises "text-changed", which the panel follows.
    const auto commit = [&](CReadOut* r, const char* text) {
        ASSERT_EQ(nullptr, r->setAttributeText(CString("title"), CString(text), true));
        ASSERT_EQ(nullptr, r->notifyTextChanged());
        pumpPending();
    };
    commit(p->laterPosReadOut, "480");
    EXPECT_EQ(shown(p), "-10.000");
    commit(p->earlyPosReadOut, "960");
    EXPECT_EQ(shown(p), "10.000");

    // A new rate reaches the monitor but is used only from the next computation on.
    clientRate(96000.0);
    EXPECT_EQ(p->sampleRateMonitor->effectiveRate, 96000.0);
    EXPECT_EQ(shown(p), "10.000");
    EXPECT_EQ(title(p->sampleRateView), "48000");
    commit(p->earlyPosReadOut, "960");
    EXPECT_EQ(shown(p), "5.000");
    EXPECT_EQ(title(p->sampleRateView), "96000");

    // The delay field is an output: its own changes compute nothing.
    ASSERT_EQ(nullptr, p->laterDelayView->setAttributeText(CString("title"), CString("7"), true));
    ASSERT_EQ(nullptr, p->laterDelayView->notifyTextChanged());
    pumpPending();
    EXPECT_EQ(shown(p), "7");
}

TEST_F(CalculatorDelayTimeTest, CopyWritesTheShownTextAsOneStepOfItsChannel)
{
    clientRate(44100.0);
    CCalculatorDelayTime* p = panel();
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->copyLParam);
    ASSERT_NE(nullptr, p->copyRParam);
    const std::vector<std::string> oneEdit{"create-undo-data", "change-param", "submit-undo-data"};
    struct Case {
        const char* command;
        const char* early;
        const char* later;
        int32_t group;
        double value; // the shown text as the converter reads it, not the exact quotient
    };
    const Case cases[] = {
        {"copy-l", "0", "480", 0, -10.884},
        {"copy-r", "300", "0", 1, 6.803},
        {"copy-l", "12", "0", 0, 0.272},
        // Beyond the parameter's range the converter holds the value at its end.
        {"copy-r", "0", "1000", 1, -20.0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.command) + " " + c.early + " " + c.later;
        positions(p, c.early, c.later);
        ASSERT_EQ(nullptr, run(p, "calc")) << label;
        const size_t stepsBefore = steps().size();
        const double otherBefore = delay->currentValue(1 - c.group, 0);
        sentSince(*editor);
        ASSERT_EQ(nullptr, run(p, c.command)) << label;
        EXPECT_EQ(sentSince(*editor), oneEdit) << label;
        pumpPending();
        EXPECT_EQ(delay->currentValue(c.group, 0), c.value) << label;
        EXPECT_EQ(delay->currentValue(1 - c.group, 0), otherBefore) << label;
        EXPECT_EQ(steps().size(), stepsBefore + 1) << label;
    }

    // A copy without its parameter does nothing and succeeds.
    p->copyRParam = nullptr;
    sentSince(*editor);
    EXPECT_EQ(nullptr, run(p, "copy-r"));
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(CalculatorDelayTimeTest, MissingOrMistypedObjectsFailInitChilds)
{
    struct Case {
        Fields paths;
        bool withMonitor;
        const char* message; // the start of the message
    };
    Fields noDelay;
    noDelay.laterDelay = ".result.nothing";
    Fields emptyEarly;
    emptyEarly.earlyPos = "";
    Fields textAsReadOut; // a plain text view is no read-out
    textAsReadOut.laterPos = ".result.rate";
    Fields readOutAsText; // a read-out is a text view, so it may show the delay
    readOutAsText.laterDelay = ".later.readout";
    const Case cases[] = {
        {noDelay, true, "Unable to find required objects."},
        {emptyEarly, true, "Unable to find required objects."},
        {textAsReadOut, true, "Unable to find required objects."},
        {Fields{}, false, "Unable to find object '.sample-rate-monitor'"},
        {readOutAsText, true, ""},
    };
    for (const Case& c : cases) {
        std::string failure;
        CCalculatorDelayTime* p = panel(c.paths, c.withMonitor, &failure);
        EXPECT_EQ(failure.rfind(c.message, 0), 0u) << c.message << " / " << failure;
        EXPECT_EQ(p != nullptr, std::string(c.message).empty()) << c.message;
        if (p != nullptr)
            CObject::destroyTree(p);
    }
}

} // namespace
} // namespace qor::test
