// The knob slots of the product's editor as a host opens it: the module's start-up, the effect made
// through the entry point and its editor in a host window, so the bridges are bound to the
// instance's parameters. Under each knob a read-out shows the parameter's text and takes a typed
// value through its edit box as one undo step; hovering a knob shows its scale labels.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Audio/Link/CAudioInterfaceBase.h"
#include "Core/CApplication.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/UiScale.h"
#include "Module/AppInit.h"
#include "Plugin/AudioEffect.h"
#include "Plugin/CAudioWrapperVST.h"
#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CGlobalSettings.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qor::test {
namespace {

platform::WindowHandle g_host = nullptr;
constexpr int32_t kPhaseEnable = 2;
constexpr int32_t kDelayEnable = 3;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst::audioMasterVersion ? vst::kVstVersion : 0;
}

intptr_t dispatch(vst::AEffect* effect, int32_t opcode, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
}

class KnobSlotsTest : public ::testing::Test {
protected:
    KnobSlotsTest() : settings("knob-slots") {}

    void SetUp() override
    {
        uiScale = 1.0;
        ASSERT_EQ("", firstLine(AppInit()));
        effect = createVstEffect(&hostCallback);
        ASSERT_NE(nullptr, effect);
        // The delay and phase stages on ("PhEnab" and "DlyEnab"): the knobs of a stage that is off
        // are disabled.
        effect->setParameter(effect, kPhaseEnable, 1.0f);
        effect->setParameter(effect, kDelayEnable, 1.0f);
        uint32_t error = 0;
        g_host = platform::createWindow(CWindowClass::processClasses().uiClassName(), 0,
                                        platform::kStylePopup | platform::kStyleClipSiblings, 0, 0, 730, 384, nullptr,
                                        error);
        ASSERT_NE(nullptr, g_host);
        ASSERT_NE(0, dispatch(effect, vst::effEditOpen, g_host));
        auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(AudioEffect::fromEffect(effect)->getEditor());
        ASSERT_NE(nullptr, editor);
        root = editor->editorRoot();
        ASSERT_NE(nullptr, root);
        instance = dynamic_cast<CAudioWrapperVST*>(AudioEffect::fromEffect(effect));
        ASSERT_NE(nullptr, instance);
        auto* rightDelay = find<CView>("ui.main-window.c.delay.delay-r.knob.knob-base");
        ASSERT_NE(nullptr, rightDelay);
        ASSERT_TRUE(idleUntil([&] { return !rightDelay->isDisabledInTree(); }));
    }
    void TearDown() override
    {
        if (effect != nullptr) {
            dispatch(effect, vst::effEditClose);
            dispatch(effect, vst::effClose);
        }
        if (g_host != nullptr)
            platform::destroyWindow(g_host);
        g_host = nullptr;
        finalizeApplication();
        CApplication::releaseProcessState();
        uiScale = 1.0;
    }
    // Runs the editor's idle calls until done() holds.
    template <class Done>
    bool idleUntil(Done done)
    {
        return pumpUntil([&] {
            dispatch(effect, vst::effEditIdle);
            return done();
        });
    }
    template <class T>
    T* find(const std::string& path)
    {
        auto* found = dynamic_cast<T*>(root->findObjectByPath(CString(path.c_str())));
        EXPECT_NE(nullptr, found) << path;
        return found;
    }
    std::vector<std::string> undoSteps()
    {
        CStringArray names;
        int32_t position = 0;
        instance->interfaceBase->getHistory(names, position);
        std::vector<std::string> out;
        for (int i = 1; i < names.count(); ++i)
            out.push_back(text8(names[i]));
        return out;
    }

    SettingsTestRoots settings;
    vst::AEffect* effect = nullptr;
    CAudioWrapperVST* instance = nullptr;
    CObject* root = nullptr;
};

std::string titleOf(const CTextView* view)
{
    return text8(view->getAttr(CString("title")));
}

// Each slot's read-out shows its parameter's text, inside the slot; hovering shows the edit box's
// face with that text over it, a click opens the edit box, and a typed value is one undo step that
// the read-out and its hover face then show.
TEST_F(KnobSlotsTest, TheReadOutShowsTheValueAndATypedOneIsOneUndoStep)
{
    struct Case {
        const char* slot;
        const char* shown;
        const char* typed;
        const char* after;
    };
    for (const Case& c : std::vector<Case>{
             {"c.delay.delay-l", "0.000", "1.5", "1.500"},
             {"c.phase.phase-r", "0.0", "-30", "-30.0"},
             {"c.mix.pan", "0.0", "20", "20.0"},
             {"c.output.output-gain", "0.0", "-6", "-6.0"},
         }) {
        SCOPED_TRACE(c.slot);
        const std::string slotPath = std::string("ui.main-window.") + c.slot;
        auto* slot = find<CView>(slotPath);
        auto* readout = find<CReadOut>(slotPath + ".knob.knob-base.readout");
        ASSERT_NE(nullptr, readout);
        EXPECT_TRUE(idleUntil([&] { return !readout->isDisabled; }));
        EXPECT_EQ(c.shown, titleOf(readout));
        // Inside its slot, under the knob's centre.
        const CRealRect r = readout->totalRect;
        EXPECT_GE(r.x, slot->totalRect.x);
        EXPECT_GE(r.y, slot->totalRect.y);
        EXPECT_LE(r.x + r.width, slot->totalRect.x + slot->totalRect.width);
        EXPECT_LE(r.y + r.height, slot->totalRect.y + slot->totalRect.height);

        const std::vector<std::string> before = undoSteps();
        CLogCapture log;
        // Hovering puts the edit box's face with the same text over it.
        auto* hover = find<CView>(slotPath + ".knob.knob-base.readout.hover-frame");
        auto* hoverText = find<CTextView>(slotPath + ".knob.knob-base.readout.hover-frame.text");
        ASSERT_NE(nullptr, hover);
        ASSERT_NE(nullptr, hoverText);
        EXPECT_FALSE(hover->area->isEffectiveVisible);
        ASSERT_EQ("", firstLine(readout->runEvent(CString("mouse-enter"))));
        EXPECT_TRUE(hover->area->isEffectiveVisible);
        EXPECT_EQ(c.shown, titleOf(hoverText));
        CAttrMap at;
        at[CString("x")].setDouble(r.width / 2);
        at[CString("y")].setDouble(r.height / 2);
        ASSERT_EQ("", firstLine(readout->runEvent(CString("mouse-press"), at)));
        ASSERT_EQ("", firstLine(readout->runEvent(CString("mouse-release"), at)));
        ASSERT_TRUE(idleUntil([&] { return !readout->editBoxPath.isEmpty(); }));
        auto* box = find<CView>(text8(readout->editBoxPath));
        ASSERT_NE(nullptr, box);
        auto* field = dynamic_cast<CReadOut*>(box->findChild(CString("readout")));
        ASSERT_NE(nullptr, field);
        ASSERT_TRUE(idleUntil([&] { return field->hasFocus != 0; }));
        std::vector<int32_t> keys{int32_t(CTextWrapper::keyBackspace)};
        for (const char* k = c.typed; *k != 0; ++k)
            keys.push_back(int32_t(*k));
        keys.push_back(int32_t(CTextWrapper::keyEnter));
        for (const int32_t code : keys) {
            CAttrMap args;
            args[CString("keycode")].setInt(code);
            ASSERT_EQ("", firstLine(field->runEvent(CString("key-press"), args)));
        }
        EXPECT_TRUE(idleUntil([&] { return titleOf(readout) == c.after; })) << titleOf(readout);
        EXPECT_EQ(c.after, titleOf(hoverText));
        ASSERT_EQ("", firstLine(readout->runEvent(CString("mouse-exit"))));
        EXPECT_FALSE(hover->area->isEffectiveVisible);
        EXPECT_TRUE(readout->editBoxPath.isEmpty());
        const std::vector<std::string> after = undoSteps();
        EXPECT_EQ(before.size() + 1, after.size());
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

// With "show-knob-labels" on, entering a knob shows its seven scale labels around its centre, and
// leaving hides them; nothing is logged.
TEST_F(KnobSlotsTest, HoveringAKnobShowsItsScaleLabels)
{
    auto* settingsObject = find<CGlobalSettings>("ui.global-settings");
    ASSERT_NE(nullptr, settingsObject);
    ASSERT_EQ("", firstLine(settingsObject->setAttributeText(CString("show-knob-labels"), CString("true"), true)));
    for (const char* slot : {"c.delay.delay-r", "c.mix.side-mix", "c.output.output-gain"}) {
        SCOPED_TRACE(slot);
        const std::string base = std::string("ui.main-window.") + slot + ".knob.knob-base";
        auto* knob = find<CKnob>(base);
        auto* labels = find<CKnobLabels>(base + ".knob-labels");
        ASSERT_NE(nullptr, knob);
        ASSERT_NE(nullptr, labels);
        EXPECT_TRUE(idleUntil([&] {
            if (labels->labels.size() != 7)
                return false;
            for (const CTextView* label : labels->labels)
                if (label == nullptr || titleOf(label).empty())
                    return false;
            return true;
        }));
        CLogCapture log;
        ASSERT_EQ("", firstLine(knob->runEvent(CString("mouse-enter"))));
        EXPECT_NE(nullptr, labels->activeStates.find(CString("show")));
        // The arc's backdrop sits on the knob: its centre within a few pixels of the knob's.
        const CRealRect l = labels->totalRect;
        EXPECT_NEAR(knob->totalRect.x + knob->centerPxX, l.x + l.width / 2, 2.5);
        EXPECT_NEAR(knob->totalRect.y + knob->centerPxY, l.y + l.height / 2, 2.5);
        ASSERT_EQ("", firstLine(knob->runEvent(CString("mouse-exit"))));
        EXPECT_EQ(nullptr, labels->activeStates.find(CString("show")));
        EXPECT_EQ(std::vector<std::string>{}, log.lines);
    }
}

} // namespace
} // namespace qor::test
