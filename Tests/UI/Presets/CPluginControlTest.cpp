// The plug-in control against recording editors and a master registry with one parameter: what
// A/B, copy and Reset send and do on the audio side, the stored default preset delivered when an
// editor starts listening and after every write of the setting, and the stored values and
// configurations that must change nothing.
#include "Core/SettingsTestRoots.h"
#include "TestText.h"
#include "UI/Parameters/ParamsTestSupport.h"

#include "UI/Presets/CPluginControl.h"

#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// The parameter that automate() and value() work on, so an effect on the audio side can be read
// back as one number.
const char kGain[] = "plugin.modMain.gain";

class PluginControlTest : public ParamsTest {
protected:
    // The gain is defined at 0.5 and attached before start(), and the editor is opened last. A
    // failed ASSERT in here keeps the test body from running, so the tests use registry and editor
    // unchecked.
    void SetUp() override
    {
        ParamsTest::SetUp();
        registry = makeMaster({"4934:Init"});
        ASSERT_NE(nullptr, registry);
        gain = defineParam(kGain, {0.5});
        collector->attachParamsToRegistries();
        start();
        editor = &openRecordingEditor();
    }

    // A plug-in control in the editor; the commands sent while it started go to *started.
    CPluginControl* control(Editor& e,
                            const Attrs& attrs = {{"interface-client", "ui.interface-client"},
                                                  {"param-registry", "plugin.param-registry"}},
                            std::vector<std::string>* started = nullptr)
    {
        // Takes off what earlier steps sent. The list read after make() then holds only what the
        // new control sent while starting.
        sentSince(e);
        auto* made = make<CPluginControl>(e.ui, "ui:plugin-control", "plugin-control", attrs);
        const std::vector<std::string> sent = sentSince(e);
        if (started != nullptr)
            *started = sent;
        return made;
    }
    // The stored default preset: the registry's state with the gain at value.
    void storeDefault(double value)
    {
        // The preset is captured from the live registry, so the gain has to be moved to value for
        // the capture. It is put back afterwards, and a later Reset has a difference to show.
        const double kept = gain->currentValue(0, 0);
        automate(gain, 0, {value});
        CAudioPreset preset;
        registry->capturePreset(preset, false, -1);
        automate(gain, 0, {kept});
        CMemoryWriteBuffer out;
        ASSERT_EQ(nullptr, preset.save(out));
        CByteBuffer bytes;
        out.takeBytes(bytes, true);
        // The tag is part of the setting: the damaged-default test writes a bank's tag under the
        // same key and expects it to be refused. The controls' reaction is seen after
        // pumpPending(), not on return from here.
        CLocalData.writeValue(CString("default-preset"), bytes, nullptr, kTagPreset);
    }
    CErrorTrace* run(CPluginControl* c, const char* command) { return c->runEvent(CString(command)); }
    double value() const { return gain->currentValue(0, 0); }

    // A member, so it is constructed before SetUp() and lasts until after TearDown().
    SettingsTestRoots roots{"plugin-control"};
    CAudioParamRegistry* registry = nullptr;
    CAudioParam* gain = nullptr;
    Editor* editor = nullptr;
};

TEST_F(PluginControlTest, WithoutAStoredDefaultNothingIsSentAndResetGivesTheDefinitionsDefaults)
{
    std::vector<std::string> started;
    CPluginControl* c = control(
        *editor, {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}}, &started);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(started, std::vector<std::string>{"listen-registry"});
    EXPECT_FALSE(c->hasDefaultPreset);

    // Moves the gain off its default first, so that the 0.5 read below can only come from the
    // Reset.
    automate(gain, 0, {0.9});
    ASSERT_EQ(nullptr, run(c, "on-reset"));
    // Reset sends the bare command. With no "set-default-preset" before it, the audio side falls
    // back to the 0.5 the parameter was defined with.
    EXPECT_EQ(sentSince(*editor), std::vector<std::string>{"activate-default-preset"});
    EXPECT_EQ(value(), 0.5);
}

TEST_F(PluginControlTest, SetAsDefaultReachesEveryOpenEditorOnceAndResetRestoresIt)
{
    CPluginControl* first = control(*editor);
    Editor& second = openRecordingEditor();
    CPluginControl* other = control(second);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, other);

    storeDefault(0.2);
    pumpPending();
    // control() has already taken the commands of each start, so one entry per editor means that
    // one write of the setting was delivered exactly once.
    for (Editor* e : {editor, &second})
        EXPECT_EQ(sentSince(*e), std::vector<std::string>{"set-default-preset"});
    EXPECT_TRUE(other->hasDefaultPreset);

    automate(gain, 0, {0.9});
    // Run from the second editor, although the setting was written by neither control.
    ASSERT_EQ(nullptr, run(other, "on-reset"));
    EXPECT_EQ(value(), 0.2);

    // An editor opened later hands the stored preset over as it starts listening.
    Editor& third = openRecordingEditor();
    std::vector<std::string> started;
    ASSERT_NE(nullptr,
              control(third, {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}},
                      &started));
    // The order counts: the preset follows the command that makes the editor a listener.
    EXPECT_EQ(started, (std::vector<std::string>{"listen-registry", "set-default-preset"}));
}

TEST_F(PluginControlTest, ABBeforeAnyCopyKeepsTheValuesThenSwapsTheTwoStates)
{
    CPluginControl* c = control(*editor);
    ASSERT_NE(nullptr, c);
    automate(gain, 0, {0.7});
    struct Step {
        const char* command;
        double automated; // < 0: none
        const char* sent;
        double after;
    };
    // The values in turn: the first A/B has no copy to swap in and 0.7 stays. The copy puts 0.7
    // aside, the gain then moves to 0.3, and the next A/B brings 0.7 back while 0.3 goes aside.
    // The last two swap to 0.3 and again to 0.7.
    const Step steps[] = {
        {"on-ab", -1.0, "exchange-shadow-preset", 0.7}, {"on-copy", -1.0, "update-shadow-preset", 0.7},
        {"on-ab", 0.3, "exchange-shadow-preset", 0.7},  {"on-ab", -1.0, "exchange-shadow-preset", 0.3},
        {"on-ab", -1.0, "exchange-shadow-preset", 0.7},
    };
    int n = 0;
    for (const Step& s : steps) {
        // "on-ab" occurs four times, so the step number is needed to tell which one failed.
        const std::string label = std::to_string(++n) + " " + s.command;
        if (s.automated >= 0.0)
            automate(gain, 0, {s.automated});
        // Drops anything the automation sent, leaving the command's own message for the
        // comparison.
        sentSince(*editor);
        ASSERT_EQ(nullptr, run(c, s.command)) << label;
        EXPECT_EQ(sentSince(*editor), std::vector<std::string>{s.sent}) << label;
        EXPECT_EQ(value(), s.after) << label;
    }
}

TEST_F(PluginControlTest, ADamagedOrForeignStoredDefaultChangesNothing)
{
    storeDefault(0.2);
    CPluginControl* c = control(*editor);
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(c->hasDefaultPreset);
    const std::string held = text8(c->defaultPreset->name);
    // The address is compared besides the name, to catch a preset that was replaced by another of
    // the same name.
    const CAudioPreset* before = c->defaultPreset.get();

    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t tag;
    };
    // The first announces a name of three bytes and has two. The last has a bank's layout and tag,
    // so it is refused for its kind and not for damage.
    const Case cases[] = {
        {"cut short", {3, 0, 0, 0, 'a', 'b'}, kTagPreset},
        {"negative name length", ByteWriter().i32(-1).i32(1).i32(70000).bytes, kTagPreset},
        {"a bank", ByteWriter().str("4934:x").i32(0).bytes, kTagBank},
    };
    for (const Case& cs : cases) {
        CLocalData.writeValue(CString("default-preset"), bufferOf(cs.bytes), nullptr, cs.tag);
        pumpPending();
        EXPECT_TRUE(c->hasDefaultPreset) << cs.what;
        EXPECT_EQ(c->defaultPreset.get(), before) << cs.what;
        EXPECT_EQ(text8(c->defaultPreset->name), held) << cs.what;
    }
    // The audio side must still hold the 0.2 from the control's start, which shows that none of
    // the three writes was passed on.
    automate(gain, 0, {0.9});
    ASSERT_EQ(nullptr, run(c, "on-reset"));
    EXPECT_EQ(value(), 0.2);

    // Nothing readable from the start: no default is held or sent.
    Editor& second = openRecordingEditor();
    std::vector<std::string> started;
    // The setting still holds the bank from the last case, so this control starts with a value
    // that exists but is no preset.
    CPluginControl* fresh = control(
        second, {{"interface-client", "ui.interface-client"}, {"param-registry", "plugin.param-registry"}}, &started);
    ASSERT_NE(nullptr, fresh);
    EXPECT_FALSE(fresh->hasDefaultPreset);
    EXPECT_EQ(started, std::vector<std::string>{"listen-registry"});
}

TEST_F(PluginControlTest, WithoutARegistryOrClientTheButtonsSendNothing)
{
    // With a default stored, a control that did connect would have something to send.
    storeDefault(0.2);
    pumpPending();
    struct Case {
        const char* what;
        Attrs attrs;
        // Whether the log must show the null pointer message. Leaving out the registry is an
        // accepted configuration and stays silent, while a client path that leads nowhere is
        // reported.
        bool reported;
    };
    const Case cases[] = {
        {"no registry", {{"interface-client", "ui.interface-client"}}, false},
        {"no client", {{"interface-client", "ui.no-client"}, {"param-registry", "plugin.param-registry"}}, true},
    };
    for (const Case& cs : cases) {
        // Opened before the control is made, so messages from its start are captured as well as
        // those from the commands.
        LogCapture log;
        std::vector<std::string> started;
        CPluginControl* c = control(*editor, cs.attrs, &started);
        ASSERT_NE(nullptr, c) << cs.what;
        EXPECT_EQ(c->registryListenerId, -1) << cs.what;
        EXPECT_TRUE(started.empty()) << cs.what;
        automate(gain, 0, {0.9});
        for (const char* command : {"on-ab", "on-copy", "on-reset", "default-preset-update"})
            ASSERT_EQ(nullptr, run(c, command)) << cs.what << " " << command;
        EXPECT_TRUE(sentSince(*editor).empty()) << cs.what;
        // A Reset that got through would have moved the gain to 0.2 or 0.5.
        EXPECT_EQ(value(), 0.9) << cs.what;
        bool nullUse = false;
        for (const std::string& line : log.lines)
            nullUse = nullUse || line.find("NULL pointer usage detected!") != std::string::npos;
        EXPECT_EQ(nullUse, cs.reported) << cs.what;
        // The next case builds its control in the same editor and must not find this one there.
        CObject::destroyTree(c);
    }
}

} // namespace
} // namespace qor::test
