#include "CAudioWrapperVSTEditor.h"

#include "CAudioWrapperVST.h"

#include "Core/CApplication.h"
#include "Core/CAttrValue.h"
#include "Core/CEntryScope.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"

#include "UI/Presets/CFileDialog.h"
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
    closeNow();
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
        m_editorRoot = nullptr;
        destroyEditorTree({root, nullptr});
        return false;
    }
    m_renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(kMainRenderer));
    if (m_renderer == nullptr) {
        m_editorRoot = nullptr;
        destroyEditorTree({root, nullptr});
        return false;
    }
    return true;
}

void CAudioWrapperVSTEditor::close()
{
    if (m_editorRoot == nullptr)
        return;
    const CTree tree{m_editorRoot, m_renderer};
    m_editorRoot = nullptr;
    m_renderer = nullptr;
    if (tree.renderer != nullptr)
        tree.renderer->closeInput();
    // A system dialog of the tree goes with its editor: a new editor opened meanwhile is not
    // covered by it.
    CFileDialog::processDialogs().closeDialogsOf(tree.root->getNotifyServerId());
    if (!CEntryScope::isInside()) {
        destroyEditorTree(tree);
        return;
    }
    // Set aside until the code under way has returned; a system dialog's loop holds nothing of it,
    // so an editor closed inside a dialog's loop (its own or another editor's) goes at once there.
    m_setAside.push_back(tree);
    CEntryScope::runWhenReturned(&CAudioWrapperVSTEditor::destroySetAside, this);
}

void CAudioWrapperVSTEditor::closeNow()
{
    CEntryScope::forget(this);
    close();
    std::vector<CTree> trees;
    trees.swap(m_setAside);
    for (const CTree& tree : trees)
        destroyEditorTree(tree);
}

void CAudioWrapperVSTEditor::destroySetAside(void* editor)
{
    auto* self = static_cast<CAudioWrapperVSTEditor*>(editor);
    // One at a time, taken off first: the host may open and close the editor again inside the
    // calls the end of a tree makes.
    while (!self->m_setAside.empty()) {
        const CTree tree = self->m_setAside.front();
        self->m_setAside.erase(self->m_setAside.begin());
        destroyEditorTree(tree);
    }
}

void CAudioWrapperVSTEditor::idle()
{
    CEntryScope entry;
    if (m_renderer != nullptr)
        m_renderer->onHostIdle();
}

int32_t CAudioWrapperVSTEditor::onWheel(float distance)
{
    CEntryScope entry;
    if (m_renderer == nullptr)
        return 0;
    return m_renderer->onHostWheel(distance < 0.0f) ? 1 : 0;
}

void CAudioWrapperVSTEditor::destroyEditorTree(CTree tree)
{
    // What the user was doing ends while every window and parameter of the editor is still there:
    // a gesture cut short (the button still held) ends as a cancel ends it, so the host gets its end
    // edit and the undo history the gesture's step; then what a view was being edited with (a name
    // typed into a box) is taken as a click elsewhere would take it.
    if (tree.renderer != nullptr) {
        logErrorsAndDelete(tree.renderer->cancelHeldPress());
        tree.renderer->onHostClose();
    }
    if (tree.root != nullptr)
        CObject::destroyTree(tree.root);
}

} // namespace qor
