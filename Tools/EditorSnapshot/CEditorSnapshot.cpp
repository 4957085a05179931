#include "CEditorSnapshot.h"

#include "CViewOutline.h"
#include "CWindowSnapshot.h"

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"
#include "Module/AppInit.h"
#include "Module/CEditorStandIn.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Resources/CFontObject.h"

#include <chrono>
#include <vector>
#include <thread>

namespace qor {

namespace {

CErrorTrace* passUp(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

// The editor's tree under a root that names the host window, as the editor's open call makes it.
CErrorTrace* buildEditor(platform::WindowHandle host, CEditorStandIn& standIn, CObject*& root)
{
    if (CErrorTrace* chain = CApplication::initRootObject(root, CString()))
        return passUp(chain, __LINE__);
    if (CErrorTrace* chain = standIn.attach(root))
        return passUp(chain, __LINE__);
    CAttrValue parent;
    parent.setPointer(host);
    if (CErrorTrace* chain = root->setAttributeValue(CString("ParentWindow"), parent, true))
        return passUp(chain, __LINE__);
    if (CErrorTrace* chain = root->loadFromResource(CString("UserInterface.xml"), false))
        return passUp(chain, __LINE__);
    return nullptr;
}

// A user setting of the editor tree: its shared attribute and the attribute that mirrors the stored
// value, with the text it held before the run changed it.
struct CChangedSetting {
    CObject* shared = nullptr;
    CString attribute;
    CString before;
};

CErrorTrace* applySettings(CObject* root, const CEditorSnapshotOptions& options, std::vector<CChangedSetting>& changed)
{
    for (const auto& [name, value] : options.settings) {
        CObject* shared = nullptr;
        for (const char* store : {"ui.global-data.", "ui.local-data."}) {
            CString path(store);
            path.append(name);
            if (shared == nullptr)
                shared = root->findObjectByPath(path);
        }
        if (shared == nullptr)
            return appendError(nullptr, QOR_HERE, g_emptyString, "No setting '%1' in UserInterface.xml.", name);
        CChangedSetting setting{shared, shared->getAttr(CString("attribute")), CString()};
        setting.before = shared->getAttr(setting.attribute);
        changed.push_back(setting);
        if (CErrorTrace* chain = shared->setAttributeText(setting.attribute, value, true))
            return passUp(chain, __LINE__);
    }
    return nullptr;
}

void restoreSettings(const std::vector<CChangedSetting>& changed)
{
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        delete it->shared->setAttributeText(it->attribute, it->before, true);
}

// Dispatches messages until the window has rendered and has nothing left to paint.
bool pumpUntilPainted(const CWindowRenderer* renderer, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        platform::pumpThreadMessages();
        platform::PixelRect update;
        if (renderer->renderPassCount > 0 && renderer->windowHandle != nullptr &&
            !platform::getUpdateRect(renderer->windowHandle, update))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Dispatches messages until the renderer has made a render pass after the first `passes`.
bool pumpUntilRendered(const CWindowRenderer* renderer, int32_t passes, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (renderer->renderPassCount <= passes) {
        platform::pumpThreadMessages();
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

CErrorTrace* snapshot(const CEditorSnapshotOptions& options, platform::WindowHandle host, CString& writtenPath)
{
    CObject* root = nullptr;
    CEditorStandIn standIn; // outlives the tree
    CErrorTrace* chain = buildEditor(host, standIn, root);
    CString path("ui.");
    path.append(options.window);
    path.appendC(".window-renderer");
    CWindowRenderer* renderer =
        chain == nullptr ? dynamic_cast<CWindowRenderer*>(root->findObjectByPath(path)) : nullptr;
    if (chain == nullptr && renderer == nullptr)
        chain = appendError(nullptr, QOR_HERE, g_emptyString, "No window '%1' in UserInterface.xml.", options.window);
    std::vector<CChangedSetting> changed;
    double width = 0.0, height = 0.0;
    if (chain == nullptr) {
        renderer->getContentSize(width, height);
        platform::setWindowPos(host, 0, 0, roundHalfAwayToInt32(width), roundHalfAwayToInt32(height),
                               platform::kPosNoZOrder | platform::kPosNoActivate);
        platform::showWindow(host, platform::kShow);
        if (!pumpUntilPainted(renderer, options.timeoutMs))
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "The window did not finish painting within %1 ms.",
                                CString::fromInt(options.timeoutMs));
    }
    // Settings change the open window once it has painted. What they change is drawn by the
    // renderer's next pass (its timer's tick), which the window's update region does not show
    // beforehand: wait for that pass, then for the window to have nothing left to paint.
    if (chain == nullptr && !options.settings.empty()) {
        const int32_t passes = renderer->renderPassCount;
        chain = applySettings(root, options, changed);
        if (chain == nullptr &&
            (!pumpUntilRendered(renderer, passes, options.timeoutMs) || !pumpUntilPainted(renderer, options.timeoutMs)))
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "The window did not finish painting within %1 ms.",
                                CString::fromInt(options.timeoutMs));
    }
    CLinearBitmapDC picture;
    if (chain == nullptr)
        chain = CWindowSnapshot::capture(renderer->windowHandle, roundHalfAwayToInt32(width),
                                         roundHalfAwayToInt32(height), picture);
    if (chain == nullptr && options.outline && renderer->rootView != nullptr) {
        const auto* fonts =
            dynamic_cast<const CFontObject*>(CObject::sharedObject()->findObjectByPath(CString("font.micro-sm")));
        CViewOutline::draw(picture, *renderer->rootView,
                           fonts != nullptr ? fonts->font(CFontObject::styleRegular) : nullptr);
    }
    if (chain == nullptr) {
        writtenPath = options.outputFolder;
        writtenPath.appendC("/");
        writtenPath.append(options.window);
        writtenPath.appendC("-");
        writtenPath.append(options.scheme);
        writtenPath.appendC("-");
        writtenPath.append(options.scale);
        for (const auto& [name, value] : options.settings) {
            writtenPath.appendC("-");
            writtenPath.append(name);
            writtenPath.appendC("-");
            writtenPath.append(value);
        }
        writtenPath.appendC(options.outline ? "-outline.png" : ".png");
        chain = CWindowSnapshot::writePng(picture, writtenPath);
    }
    restoreSettings(changed);
    if (root != nullptr)
        CObject::destroyTree(root);
    platform::pumpThreadMessages();
    return chain != nullptr ? passUp(chain, __LINE__) : nullptr;
}

} // namespace

CErrorTrace* CEditorSnapshot::run(const CEditorSnapshotOptions& options, CString& writtenPath)
{
    CLocalData.writeStringValue(CString("ui-scale"), options.scale, nullptr);
    CLocalData.writeStringValue(CString("ui-color-scheme"), options.scheme, nullptr);
    CErrorTrace* chain = AppInit();
    if (chain == nullptr) {
        uint32_t error = 0;
        platform::WindowHandle host =
            platform::createWindow(CWindowClass::processClasses().uiClassName(), 0,
                                   platform::kStylePopup | platform::kStyleClipSiblings, 0, 0, 16, 16, nullptr, error);
        if (host == nullptr)
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "Unable to create the host window (error %1).",
                                CString::fromInt(static_cast<int>(error)));
        else
            chain = snapshot(options, host, writtenPath);
        platform::destroyWindow(host);
    }
    finalizeApplication();
    CApplication::releaseProcessState();
    return chain;
}

} // namespace qor
