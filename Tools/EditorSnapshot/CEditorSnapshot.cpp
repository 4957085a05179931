#include "CEditorSnapshot.h"

#include "CViewOutline.h"
#include "CWindowSnapshot.h"

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"
#include "Module/AppInit.h"
#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/AudioEffect.h"
#include "Plugin/VstEntry.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/View/CView.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

namespace qor {

extern const EmbeddedResource qorEditorSnapshotResources[];

namespace {

const char* const kFontSampleResource = "FontSample.xml";
const char* const kFontSampleTemplate = "ui:font-sample";
const char* const kFontSampleOpener = "main-window";

CErrorTrace* passUp(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

// The failure of a window that did not settle (pumpUntilPainted, pumpUntilRendered) in time.
CErrorTrace* notSettled(int line, const CEditorSnapshotOptions& options)
{
    return appendError(nullptr, CString(projectRelativePath(__FILE__)), line, g_emptyString,
                       "The window did not settle within %1 ms: it still had views to lay out or draw, or a "
                       "paint pending.",
                       CString::fromInt(options.timeoutMs));
}

// The host side of the run: the effect's callback answers the version query, takes the editor's
// size-window call for the host window and answers 0 to the rest.
platform::WindowHandle g_hostWindow = nullptr;
bool g_hostOffline = false;

intptr_t hostCallback(vst::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float)
{
    switch (opcode) {
    case vst::audioMasterVersion:
        return vst::kVstVersion;
    case vst::audioMasterSizeWindow:
        if (g_hostWindow != nullptr)
            platform::setWindowPos(g_hostWindow, 0, 0, index, static_cast<int32_t>(value),
                                   platform::kPosNoZOrder | platform::kPosNoActivate);
        return 1;
    case vst::audioMasterGetCurrentProcessLevel:
        return g_hostOffline ? vst::kProcessLevelOffline : 2; // real time otherwise
    default:
        return 0;
    }
}

intptr_t dispatch(vst::AEffect* effect, int32_t opcode, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
}

// The editor's tree as its open call built it inside the host window, and the renderer of the
// options' window in it.
CErrorTrace* openEditor(const CEditorSnapshotOptions& options, vst::AEffect* effect, platform::WindowHandle host,
                        CObject*& root, CWindowRenderer*& renderer)
{
    root = nullptr;
    renderer = nullptr;
    if (dispatch(effect, vst::effEditOpen, host) == 0)
        return appendError(nullptr, QOR_HERE, g_emptyString, "The effect did not open its editor.");
    auto* editor = dynamic_cast<CAudioWrapperVSTEditor*>(AudioEffect::fromEffect(effect)->getEditor());
    root = editor != nullptr ? editor->editorRoot() : nullptr;
    CString path("ui.");
    path.append(options.window);
    path.appendC(".window-renderer");
    renderer = root != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObjectByPath(path)) : nullptr;
    if (renderer == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, "No window '%1' in UserInterface.xml.", options.window);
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

CErrorTrace* applyParams(CObject* root, const CEditorSnapshotOptions& options)
{
    for (const auto* list : {&options.params, &options.steps}) {
        const bool isStep = list == &options.steps;
        for (const auto& [name, value] : *list) {
            // "bridge@group": the value of another group than the first (the right channel's is 1).
            const int at = name.find('@', 0);
            const CString bridgeName = at < 0 ? name : name.mid(0, at);
            const int group = at < 0 ? 0 : name.mid(at + 1, name.length() - at - 1).toInt(-1);
            CString path("ui.");
            path.append(bridgeName);
            auto* bridge = dynamic_cast<CParamBridge*>(root->findObjectByPath(path));
            if (bridge == nullptr)
                return appendError(nullptr, QOR_HERE, g_emptyString, "No bridge '%1' in UserInterface.xml.",
                                   bridgeName);
            if (group < 0)
                return appendError(nullptr, QOR_HERE, g_emptyString, "No group number after '@' in '%1'.", name);
            // A step is the change in an undo transaction of its own, as a control's edit makes it.
            if (isStep)
                bridge->beginUndo(group, false, -1, nullptr);
            bridge->setValueFromText(group, 0, 0, value);
            if (isStep)
                bridge->submitUndo();
        }
    }
    return nullptr;
}

void restoreSettings(const std::vector<CChangedSetting>& changed)
{
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        delete it->shared->setAttributeText(it->attribute, it->before, true);
}

// Whether the window has settled: it has rendered, its renderer has no work left for a pass
// (nothing queued for layout or redraw, no dirty tile, no transition stepping) and nothing is left
// to paint. A window's first pass runs as it opens, before its root view has finished setting
// itself up (the preset manager fills its lists after it); what changed afterwards is queued for
// the renderer's next pass, which a window with nothing left to paint does not show yet.
bool isSettled(const CWindowRenderer* renderer)
{
    platform::PixelRect update;
    return renderer->renderPassCount > 0 && renderer->windowHandle != nullptr && !renderer->isRenderPending() &&
           !platform::getUpdateRect(renderer->windowHandle, update);
}

// Dispatches messages, as a host's editor thread does with the editor's idle call after each
// round, until every window given (null ones skipped) has settled after the same round.
bool pumpUntilSettled(vst::AEffect* effect, std::initializer_list<const CWindowRenderer*> renderers, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        platform::pumpThreadMessages();
        dispatch(effect, vst::effEditIdle);
        if (std::all_of(renderers.begin(), renderers.end(),
                        [](const CWindowRenderer* r) { return r == nullptr || isSettled(r); }))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool pumpUntilPainted(vst::AEffect* effect, const CWindowRenderer* renderer, int timeoutMs)
{
    return pumpUntilSettled(effect, {renderer}, timeoutMs);
}

// Dispatches messages until the renderer has made a render pass after the first `passes`, or, after
// 100 ms of messages, has nothing left for a pass (its render timer sleeps: what changed needed no
// drawing).
bool pumpUntilRendered(vst::AEffect* effect, const CWindowRenderer* renderer, int32_t passes, int timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(timeoutMs);
    const auto settled = [&] {
        return std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(100) &&
               renderer->renderTimer != nullptr && renderer->renderTimer->isSleeping() && !renderer->isRenderPending();
    };
    while (renderer->renderPassCount <= passes && !settled()) {
        platform::pumpThreadMessages();
        dispatch(effect, vst::effEditIdle);
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Opens the popup template from the opener view and waits until its window has painted.
CErrorTrace* openPopup(const CEditorSnapshotOptions& options, const CString& popupTag, const CString& openerPath,
                       vst::AEffect* effect, CObject* root, CWindowRenderer*& popup)
{
    CString path("ui.");
    path.append(openerPath);
    auto* opener = dynamic_cast<CView*>(root->findObjectByPath(path));
    if (opener == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, "No view '%1' in UserInterface.xml.", openerPath);
    CAttrMap args;
    args[CString("popup-tag")].setText(popupTag);
    if (!options.popupTextSource.isEmpty())
        args[CString("popup-text-source")].setText(options.popupTextSource);
    for (const auto& [name, value] : options.popupArgs)
        args[name].setText(value);
    if (CErrorTrace* chain = opener->runEvent(CString("popup-toggle"), args))
        return passUp(chain, __LINE__);
    popup = opener->popupWindowName.isEmpty()
                ? nullptr
                : dynamic_cast<CWindowRenderer*>(opener->findObjectByPath(opener->popupWindowName));
    if (popup == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, "The popup '%1' did not open.", popupTag);
    if (!pumpUntilPainted(effect, popup, options.timeoutMs))
        return notSettled(__LINE__, options);
    return nullptr;
}

// Loads the font sample's templates into "ui" and opens its window from the main window.
CErrorTrace* openFontSample(const CEditorSnapshotOptions& options, vst::AEffect* effect, CObject* root,
                            CWindowRenderer*& popup)
{
    CObject* ui = root->findObjectByPath(CString("ui"));
    if (ui == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, "No view '%1' in UserInterface.xml.", CString("ui"));
    if (!ui->hasTemplate(CString(kFontSampleTemplate)))
        if (CErrorTrace* chain = ui->loadFromResource(CString(kFontSampleResource), false))
            return passUp(chain, __LINE__);
    return openPopup(options, CString(kFontSampleTemplate), CString(kFontSampleOpener), effect, root, popup);
}

// Whether every line of the text lies inside the view's total rectangle, with its glyphs and each
// glyph's baseline inside the line.
bool linesInside(CTextView& text)
{
    CTextWrapper& doc = *text.wrapper;
    const double width = text.totalRect.width, height = text.totalRect.height;
    for (int32_t p = 0; p < doc.paragraphCount(); ++p) {
        const CTextParagraph* paragraph = doc.getParagraph(p);
        for (int32_t l = 0; l < paragraph->lineCount(); ++l) {
            const CTextLine* line = paragraph->line(l);
            if (line->y < 0.0 || line->y + line->height > height || line->x < 0.0 || line->x + line->width > width)
                return false;
            for (const CTextGlyph& glyph : line->glyphs) {
                const double baseline = line->baselineShift + glyph.yOffset;
                if (baseline <= 0.0 || baseline > line->height)
                    return false;
            }
        }
    }
    return true;
}

// Each text view of the font sample's window against the room inside its borders; the first that
// does not fit fails the run (after the picture is written).
CErrorTrace* checkTextFits(CView& view, std::vector<CTextFit>* fits, CErrorTrace* chain)
{
    if (auto* text = dynamic_cast<CTextView*>(&view); text != nullptr && text->wrapper != nullptr) {
        CTextFit fit;
        fit.font = text->fontName;
        text->wrapper->measure(fit.textWidth, fit.textHeight);
        const CTextWrapper& doc = *text->wrapper;
        fit.roomWidth = text->totalRect.width - doc.borderLeft - doc.borderRight;
        fit.roomHeight = text->totalRect.height - doc.borderTop - doc.borderBottom;
        fit.linesInside = linesInside(*text);
        if (fits != nullptr)
            fits->push_back(fit);
        if (chain == nullptr && (fit.textWidth > fit.roomWidth || fit.textHeight > fit.roomHeight || !fit.linesInside))
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "The text of '%1' does not fit its view.",
                                text->fullName);
    }
    for (int i = 0; i < view.children.count(); ++i)
        if (auto* child = dynamic_cast<CView*>(view.children.getAs<CObject>(i)))
            chain = checkTextFits(*child, fits, chain);
    return chain;
}

// How long the looks that the pointer brings take to settle (the longest described transition is
// 0.2 s).
constexpr int kPointerLooksMs = 400;

bool leftButtonHeld(platform::MouseButton button)
{
    return button == platform::MouseButton::Left;
}

// The pointer over the centre of a view of the window, with the left button held down there when
// press is set, as the window's messages would bring it; then the looks are waited for.
CErrorTrace* pointAtView(const CEditorSnapshotOptions& options, bool press, vst::AEffect* effect, CObject* root,
                         CWindowRenderer* renderer)
{
    constexpr uint32_t kMouseMove = 0x0200;
    constexpr uint32_t kLeftDown = 0x0201;
    constexpr uintptr_t kLeftHeld = 0x0001;
    const CString& viewPath = press ? options.press : options.hover;
    CString path("ui.");
    path.append(viewPath);
    auto* view = dynamic_cast<CView*>(root->findObjectByPath(path));
    if (view == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, "No view '%1' in UserInterface.xml.", viewPath);
    if (view->rootView == nullptr || view->rootView != renderer->rootView)
        return appendError(nullptr, QOR_HERE, g_emptyString, "The view '%1' is not in the window.", viewPath);
    const int32_t x = roundHalfAwayToInt32(view->totalRect.x + 0.5 * view->totalRect.width);
    const int32_t y = roundHalfAwayToInt32(view->totalRect.y + 0.5 * view->totalRect.height);
    const intptr_t point = static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                                 static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
    const int32_t passes = renderer->renderPassCount;
    CWindowProc::uiWindowProc(renderer->windowHandle, kMouseMove, 0, point);
    if (press) {
        // No button of the system's mouse is down: the editor, asking it at idle, would take the
        // press for one whose release was lost and end it. The left button counts as held until
        // the run ends.
        platform::setMouseButtonHook(leftButtonHeld);
        CWindowProc::uiWindowProc(renderer->windowHandle, kLeftDown, kLeftHeld, point);
    }
    if (!pumpUntilRendered(effect, renderer, passes, options.timeoutMs))
        return notSettled(__LINE__, options);
    // The looks that the pointer brings fade in (the knob labels in 0.2 s): the window renders on
    // until they have settled.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPointerLooksMs);
    while (std::chrono::steady_clock::now() < settled) {
        platform::pumpThreadMessages();
        dispatch(effect, vst::effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!pumpUntilPainted(effect, renderer, options.timeoutMs))
        return notSettled(__LINE__, options);
    return nullptr;
}

// One captured window and where it stands on the screen.
struct CCapturedWindow {
    CWindowRenderer* renderer = nullptr;
    CLinearBitmapDC picture;
    int32_t x = 0;
    int32_t y = 0;
};

CErrorTrace* captureWindow(CWindowRenderer* renderer, bool outline, CCapturedWindow& out)
{
    double width = 0.0, height = 0.0;
    renderer->getContentSize(width, height);
    if (CErrorTrace* chain = renderer->updateActualPosition())
        return passUp(chain, __LINE__);
    out.renderer = renderer;
    out.x = roundHalfAwayToInt32(renderer->actualX);
    out.y = roundHalfAwayToInt32(renderer->actualY);
    if (CErrorTrace* chain = CWindowSnapshot::capture(renderer->windowHandle, roundHalfAwayToInt32(width),
                                                      roundHalfAwayToInt32(height), out.picture))
        return passUp(chain, __LINE__);
    if (outline && renderer->rootView != nullptr) {
        auto* fonts = dynamic_cast<CFontObject*>(CObject::sharedObject()->findObjectByPath(CString("font.micro-sm")));
        CViewOutline::draw(out.picture, *renderer->rootView,
                           fonts != nullptr ? fonts->font(CFontObject::styleRegular) : nullptr);
    }
    return nullptr;
}

// The windows in one picture at their screen places (later ones over earlier ones), black between.
CErrorTrace* compose(const std::vector<CCapturedWindow*>& windows, CLinearBitmap& out)
{
    int32_t left = windows.front()->x, top = windows.front()->y;
    int32_t right = left, bottom = top;
    for (const CCapturedWindow* w : windows) {
        left = std::min(left, w->x);
        top = std::min(top, w->y);
        right = std::max(right, w->x + w->picture.width());
        bottom = std::max(bottom, w->y + w->picture.height());
    }
    if (CErrorTrace* chain = out.resize(right - left, bottom - top))
        return passUp(chain, __LINE__);
    std::memset(out.pixels(), 0, static_cast<size_t>(out.stride()) * static_cast<size_t>(out.height()));
    for (const CCapturedWindow* w : windows) {
        for (int32_t row = 0; row < w->picture.height(); ++row)
            std::memcpy(out.pixels() + static_cast<size_t>(w->y - top + row) * out.stride() + 4 * (w->x - left),
                        w->picture.pixels() + static_cast<size_t>(row) * w->picture.stride(),
                        4 * static_cast<size_t>(w->picture.width()));
    }
    return nullptr;
}

CErrorTrace* snapshot(const CEditorSnapshotOptions& options, vst::AEffect* effect, platform::WindowHandle host,
                      CString& writtenPath)
{
    CObject* root = nullptr;
    CWindowRenderer* renderer = nullptr;
    CErrorTrace* chain = openEditor(options, effect, host, root, renderer);
    std::vector<CChangedSetting> changed;
    if (chain == nullptr) {
        double width = 0.0, height = 0.0;
        renderer->getContentSize(width, height);
        platform::setWindowPos(host, 0, 0, roundHalfAwayToInt32(width), roundHalfAwayToInt32(height),
                               platform::kPosNoZOrder | platform::kPosNoActivate);
        platform::showWindow(host, platform::kShow);
        if (!pumpUntilPainted(effect, renderer, options.timeoutMs))
            chain = notSettled(__LINE__, options);
    }
    // Settings change the open window once it has painted. What they change is drawn by the
    // renderer's next pass (its timer's tick), which the window's update region does not show
    // beforehand: wait for that pass, then for the window to have nothing left to paint.
    if (chain == nullptr && (!options.settings.empty() || !options.params.empty() || !options.steps.empty())) {
        const int32_t passes = renderer->renderPassCount;
        chain = applySettings(root, options, changed);
        if (chain == nullptr)
            chain = applyParams(root, options);
        if (chain == nullptr && (!pumpUntilRendered(effect, renderer, passes, options.timeoutMs) ||
                                 !pumpUntilPainted(effect, renderer, options.timeoutMs)))
            chain = notSettled(__LINE__, options);
    }
    // The editor a host opens on the state these parameters left (reopened, or a project loaded):
    // the one drawn is a new editor, which reads them from the audio side. The look switches
    // belong to the closing editor's tree: they are put back and set again on the new one.
    if (chain == nullptr && options.reopen) {
        restoreSettings(changed);
        changed.clear();
        dispatch(effect, vst::effEditClose);
        platform::pumpThreadMessages();
        chain = openEditor(options, effect, host, root, renderer);
        if (chain == nullptr && !pumpUntilPainted(effect, renderer, options.timeoutMs))
            chain = notSettled(__LINE__, options);
        if (chain == nullptr && !options.settings.empty()) {
            const int32_t passes = renderer->renderPassCount;
            chain = applySettings(root, options, changed);
            if (chain == nullptr && (!pumpUntilRendered(effect, renderer, passes, options.timeoutMs) ||
                                     !pumpUntilPainted(effect, renderer, options.timeoutMs)))
                chain = notSettled(__LINE__, options);
        }
    }
    // With a popup the pointer goes to a view of the popup once it is open, else to the main
    // window's.
    const bool pointInPopup = !options.popup.isEmpty() && !options.fontSample;
    if (chain == nullptr && !pointInPopup && !options.hover.isEmpty())
        chain = pointAtView(options, false, effect, root, renderer);
    if (chain == nullptr && !pointInPopup && !options.press.isEmpty())
        chain = pointAtView(options, true, effect, root, renderer);
    CWindowRenderer* popup = nullptr;
    if (chain == nullptr && options.fontSample)
        chain = openFontSample(options, effect, root, popup);
    else if (chain == nullptr && !options.popup.isEmpty()) {
        // The opener changes its look as the popup opens (a button turns active); the main window
        // draws that on its renderer's next pass, which may come after the popup has painted.
        const int32_t passes = renderer->renderPassCount;
        chain = openPopup(options, options.popup, options.opener, effect, root, popup);
        if (chain == nullptr && (!pumpUntilRendered(effect, renderer, passes, options.timeoutMs) ||
                                 !pumpUntilPainted(effect, renderer, options.timeoutMs)))
            chain = notSettled(__LINE__, options);
    }
    if (chain == nullptr && pointInPopup && popup != nullptr && !options.hover.isEmpty())
        chain = pointAtView(options, false, effect, root, popup);
    if (chain == nullptr && pointInPopup && popup != nullptr && !options.press.isEmpty())
        chain = pointAtView(options, true, effect, root, popup);
    // What one window did while the other was waited for may have given either new work: both are
    // taken once they have settled together.
    if (chain == nullptr &&
        !pumpUntilSettled(effect, {options.fontSample ? nullptr : renderer, popup}, options.timeoutMs))
        chain = notSettled(__LINE__, options);
    CCapturedWindow mainPicture, popupPicture;
    if (chain == nullptr && !options.fontSample)
        chain = captureWindow(renderer, options.outline, mainPicture);
    if (chain == nullptr && popup != nullptr)
        chain = captureWindow(popup, options.outline, popupPicture);
    CLinearBitmap composed;
    if (chain == nullptr && popup != nullptr && !options.fontSample)
        chain = compose({&mainPicture, &popupPicture}, composed);
    const CLinearBitmap& picture = options.fontSample ? static_cast<const CLinearBitmap&>(popupPicture.picture)
                                   : popup != nullptr ? composed
                                                      : static_cast<const CLinearBitmap&>(mainPicture.picture);
    if (chain == nullptr) {
        writtenPath = options.outputFolder;
        writtenPath.appendC("/");
        if (options.fontSample) {
            writtenPath.appendC("font-sample");
        } else if (options.popup.isEmpty()) {
            writtenPath.append(options.window);
        } else {
            const int colon = options.popup.find(':', 0);
            writtenPath.append(colon >= 0 ? options.popup.mid(colon + 1, options.popup.length() - colon - 1)
                                          : options.popup);
        }
        writtenPath.appendC("-");
        writtenPath.append(options.scheme);
        writtenPath.appendC("-");
        writtenPath.append(options.scale);
        for (const auto* list : {&options.settings, &options.params, &options.steps}) {
            for (const auto& [name, value] : *list) {
                writtenPath.appendC(list == &options.steps ? "-step-" : "-");
                writtenPath.append(name);
                writtenPath.appendC("-");
                writtenPath.append(value);
            }
        }
        if (options.reopen)
            writtenPath.appendC("-reopened");
        if (options.offline)
            writtenPath.appendC("-offline");
        if (!options.hover.isEmpty())
            writtenPath.appendC("-hover");
        if (!options.press.isEmpty())
            writtenPath.appendC("-press");
        writtenPath.appendC(options.outline ? "-outline.png" : ".png");
        chain = CWindowSnapshot::writePng(picture, writtenPath);
    }
    for (const CString& viewPath : options.rectViews) {
        if (chain != nullptr)
            break;
        CString path("ui.");
        path.append(viewPath);
        auto* view = dynamic_cast<CView*>(root->findObjectByPath(path));
        if (view == nullptr)
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "No view '%1' in UserInterface.xml.", viewPath);
        else if (options.rects != nullptr)
            options.rects->push_back(
                {viewPath, view->totalRect.x, view->totalRect.y, view->totalRect.width, view->totalRect.height});
    }
    if (chain == nullptr && options.fontSample && popup->rootView != nullptr)
        chain = checkTextFits(*popup->rootView, options.textFits, nullptr);
    restoreSettings(changed);
    dispatch(effect, vst::effEditClose);
    platform::pumpThreadMessages();
    return chain != nullptr ? passUp(chain, __LINE__) : nullptr;
}

} // namespace

CErrorTrace* CEditorSnapshot::run(const CEditorSnapshotOptions& options, CString& writtenPath)
{
    CLocalData.writeStringValue(CString("ui-scale"), options.scale, nullptr);
    CLocalData.writeStringValue(CString("ui-color-scheme"), options.scheme, nullptr);
    CErrorTrace* chain = AppInit();
    if (chain == nullptr && options.fontSample)
        registerEmbeddedResources(qorEditorSnapshotResources);
    vst::AEffect* effect = chain == nullptr ? createVstEffect(&hostCallback) : nullptr;
    if (chain == nullptr && effect == nullptr)
        chain = appendError(nullptr, QOR_HERE, g_emptyString, "The effect could not be created.");
    if (chain == nullptr) {
        g_hostOffline = options.offline;
        dispatch(effect, vst::effOpen);
        effect->dispatcher(effect, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    if (chain == nullptr) {
        vst::ERect* rect = nullptr;
        const bool sized = dispatch(effect, vst::effEditGetRect, &rect) != 0 && rect != nullptr;
        uint32_t error = 0;
        g_hostWindow = platform::createWindow(
            CWindowClass::processClasses().uiClassName(), 0, platform::kStylePopup | platform::kStyleClipSiblings, 0, 0,
            sized ? rect->right - rect->left : 16, sized ? rect->bottom - rect->top : 16, nullptr, error);
        if (g_hostWindow == nullptr)
            chain = appendError(nullptr, QOR_HERE, g_emptyString, "Unable to create the host window (error %1).",
                                CString::fromInt(static_cast<int>(error)));
        else
            chain = snapshot(options, effect, g_hostWindow, writtenPath);
        platform::destroyWindow(g_hostWindow);
        g_hostWindow = nullptr;
    }
    if (effect != nullptr) {
        effect->dispatcher(effect, vst::effMainsChanged, 0, 0, nullptr, 0.0f);
        dispatch(effect, vst::effClose);
    }
    if (!options.press.isEmpty())
        platform::setMouseButtonHook(nullptr);
    finalizeApplication();
    CApplication::releaseProcessState();
    return chain;
}

} // namespace qor
