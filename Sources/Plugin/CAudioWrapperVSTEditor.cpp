#include "CAudioWrapperVSTEditor.h"

#include "CAudioWrapperVST.h"

#include "Core/CApplication.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"

#include "UI/Window/CWindowRenderer.h"

namespace qor {
namespace {

const CString kPluginRootPtrVar(CString::ConstantTag{}, "PluginRootPtrVar");
const CString kParentWindow(CString::ConstantTag{}, "ParentWindow");
const CString kPluginTechAttr(CString::ConstantTag{}, "plugin-tech");
const CString kDescription(CString::ConstantTag{}, "UserInterface.xml");
const CString kMainRenderer(CString::ConstantTag{}, "ui.main-window.window-renderer");

} // namespace

CAudioWrapperVSTEditor::CAudioWrapperVSTEditor(CAudioWrapperVST* effect, CObject* instanceRoot, int32_t width,
                                               int32_t height)
    : AEffEditor(effect), m_instanceRoot(instanceRoot)
{
    m_rect.bottom = static_cast<int16_t>(height);
    m_rect.right = static_cast<int16_t>(width);
}

CAudioWrapperVSTEditor::~CAudioWrapperVSTEditor()
{
    destroyEditorTree();
}

bool CAudioWrapperVSTEditor::getRect(vst::ERect** rect)
{
    *rect = &m_rect;
    return true;
}

bool CAudioWrapperVSTEditor::open(void* parentWindow)
{
    if (m_editorRoot != nullptr)
        return false;
    m_systemWindow = parentWindow;
    CObject* root = nullptr;
    if (CErrorTrace* chain = CApplication::initRootObject(root, CString())) {
        showFatalErrorWindow(chain);
        return false;
    }
    m_editorRoot = root;

    // Errors of the root's attributes do not stop the open: they go to the debug log.
    CAttrValue value;
    value.setPointer(&m_instanceRoot);
    logErrorsAndDelete(root->setAttributeValue(kPluginRootPtrVar, value, true));
    value.setPointer(parentWindow);
    logErrorsAndDelete(root->setAttributeValue(kParentWindow, value, true));
    logErrorsAndDelete(root->setAttributeText(kPluginTechAttr, CString(kPluginTech), true));

    if (CErrorTrace* chain = root->loadFromResource(kDescription, false)) {
        showFatalErrorWindow(chain);
        destroyEditorTree();
        return false;
    }
    m_renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(kMainRenderer));
    if (m_renderer == nullptr) {
        destroyEditorTree();
        return false;
    }
    return true;
}

void CAudioWrapperVSTEditor::close()
{
    destroyEditorTree();
}

void CAudioWrapperVSTEditor::idle()
{
    if (m_renderer != nullptr)
        m_renderer->onHostIdle();
}

int32_t CAudioWrapperVSTEditor::onWheel(float distance)
{
    if (m_renderer == nullptr)
        return 0;
    return m_renderer->onHostWheel(distance < 0.0f) ? 1 : 0;
}

void CAudioWrapperVSTEditor::destroyEditorTree()
{
    // What the user was doing ends while every window and parameter of the editor is still there:
    // a gesture cut short (the button still held) ends as a cancel ends it, so the host gets its end
    // edit and the undo history the gesture's step; then what a view was being edited with (a name
    // typed into a box) is taken as a click elsewhere would take it.
    if (m_renderer != nullptr) {
        logErrorsAndDelete(m_renderer->cancelHeldPress());
        m_renderer->onHostClose();
    }
    CObject* root = m_editorRoot;
    m_editorRoot = nullptr;
    m_renderer = nullptr;
    if (root != nullptr)
        CObject::destroyTree(root);
}

} // namespace qor
