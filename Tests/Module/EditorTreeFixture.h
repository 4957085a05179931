// The product's editor tree as the editor's open call builds it, for the tests of the main window:
// the module's start-up, a root, "UserInterface.xml" loaded into it at UI scale 1 (the lines the
// load logs kept in loadLog), and the main window's root view; all of it torn down and released
// after each test.
#pragma once

#include "Core/SettingsTestRoots.h"

#include "LogCapture.h"

#include "Core/CApplication.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/UiScale.h"
#include "Module/AppInit.h"
#include "Module/CEditorStandIn.h"
#include "Core/CAttrMap.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/WindowPointerInput.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include <memory>
#include <string>
#include <vector>

namespace qor::test {

// The first line of an error chain as text (empty for success); frees the chain.
inline std::string firstLine(CErrorTrace* chain)
{
    std::string text;
    if (chain != nullptr && chain->count() > 0)
        for (int i = 0; i < chain->line(0).length(); ++i)
            text.push_back(static_cast<char>(chain->line(0).charAt(i)));
    delete chain;
    return text;
}

class EditorTreeTest : public ::testing::Test {
protected:
    explicit EditorTreeTest(const char* settingsFolder) : settings(settingsFolder) {}

    void SetUp() override
    {
        uiScale = 1.0;
        ASSERT_EQ("", firstLine(AppInit()));
        ASSERT_EQ("", firstLine(CApplication::initRootObject(root, CString())));
        standIn = std::make_unique<CEditorStandIn>();
        ASSERT_EQ("", firstLine(standIn->attach(root)));
        CLogCapture log;
        ASSERT_EQ("", firstLine(root->loadFromResource(CString("UserInterface.xml"), false)));
        loadLog = log.lines;
        window = dynamic_cast<CView*>(root->findObjectByPath(CString("ui.main-window")));
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        if (root != nullptr)
            CObject::destroyTree(root);
        standIn.reset();
        finalizeApplication();
        CApplication::releaseProcessState();
        uiScale = 1.0;
    }
    // The view at a full path of the tree ("ui.main-window.c.delay").
    CView* view(const char* path) const
    {
        auto* found = dynamic_cast<CView*>(root->findObjectByPath(CString(path)));
        EXPECT_NE(nullptr, found) << path;
        return found;
    }

    // Pointer input as the main window's renderer receives it, at a point of the window.
    void input(const char* command, double x, double y, std::initializer_list<std::pair<const char*, int>> ints)
    {
        auto* renderer =
            dynamic_cast<CWindowRenderer*>(root->findObjectByPath(CString("ui.main-window.window-renderer")));
        ASSERT_NE(nullptr, renderer);
        ASSERT_EQ("", firstLine(sendPointerInput(*renderer, command, x, y, ints))) << command;
    }

    SettingsTestRoots settings;
    CObject* root = nullptr;
    std::unique_ptr<CEditorStandIn> standIn; // the audio side the tree's client links to
    CView* window = nullptr;
    std::vector<std::string> loadLog;
};

} // namespace qor::test
