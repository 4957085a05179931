// The fixture of the tests of the product's preset manager window: an instance from the entry point
// in our test host, resumed, its editor open, and the preset manager opened from the main window's
// button row as its button opens it. Each suite starts the module over the product's own description
// with settings in a folder of its own (SetUpTestSuite).
#pragma once

#include "VstInstanceTestSupport.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qor::test {

class PresetManagerWindowTest : public VstInstanceTest {
protected:
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        editor = dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor());
        ASSERT_NE(nullptr, editor);
        opener =
            dynamic_cast<CView*>(editor->editorRoot()->findObjectByPath(CString("ui.main-window.button-row.presets")));
        ASSERT_NE(nullptr, opener);
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-preset-manager");
        ASSERT_EQ(nullptr, opener->runEvent(CString("popup-toggle"), args));
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(editor->editorRoot()->findObjectByPath(opener->popupWindowName));
        ASSERT_NE(nullptr, renderer);
        manager = dynamic_cast<CPresetManager*>(renderer->rootView);
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override { host.close(); }

    void pump()
    {
        for (int i = 0; i < 4; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }
    // The same, and the manager's window laid out and drawn each time, as its update timer would:
    // what a layout pass opens (the name box over a new row) is there without waiting for the timer.
    void render()
    {
        for (int i = 0; i < 3; ++i) {
            pump();
            if (auto* window = dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName))) {
                ASSERT_EQ(nullptr, window->render());
            }
        }
    }
    void select(int32_t bank, int32_t preset)
    {
        manager->bankList->wrapper->selectedParagraph = bank;
        ASSERT_EQ(nullptr, manager->onPresetUpdate());
        manager->presetList->wrapper->selectedParagraph = preset;
    }

    testhost::TestHost host;
    CAudioWrapperVSTEditor* editor = nullptr;
    CView* opener = nullptr;
    CPresetManager* manager = nullptr;
};

} // namespace qor::test
