// CAudioWrapperVSTEditor: the editor object an instance hands to the host (one per instance, made
// by CAudioWrapperVST::init and kept for the instance's whole life). The host opens and closes it
// any number of times.
//
// Open builds a fresh editor tree from the embedded "UserInterface.xml" under a new root object
// that carries "PluginRootPtrVar" (the address of instanceRoot, through which the tree's link
// reaches the instance), "ParentWindow" (the host's window) and "plugin-tech"; the main window's
// renderer ("ui.main-window.window-renderer") then creates the editor window inside the host's
// window. A root that cannot be made or a description that does not load shows the fatal error
// window and answers false; a description without that renderer answers false silently; either
// way the tree is gone again. Close first ends a press still held as a cancel ends it (its
// gesture's end edit and undo step) and tells the main window's renderer (onHostClose, which ends
// an edit in progress as a click elsewhere would), then destroys the tree (and with it the window).
// The tree's system file dialogs close with it, as at their Cancel (CFileDialog::closeDialogsOf),
// each once its own loop runs.
// A host may close the editor inside a call the editor made to it (an edit's begin, value or end,
// while it pumps its window messages there): the editor's code that made the call is still on the
// stack then. The tree is set aside at once (a following open builds a new one) and goes, as a
// close at the top level does, once the code under way on this thread has returned
// (CEntryScope::runWhenReturned): the edit under way completes first, the host hears its end, and it
// is one undo step. A system dialog's loop holds nothing of the editor's: a close inside it (the
// host's, while this or another editor's dialog is up) takes the tree at once, or once the code under
// way inside the loop has returned.
// An editor the host left open is closed at once by the effect's destructor (CAudioWrapperVST,
// closeNow), before the instance's audio side goes, so a held press still ends with its end edit
// to the host; this destructor runs later, from the effect's base, and finds no tree.
// Idle and the mouse wheel go to the main window's renderer (onHostIdle, onHostWheel) while open. The meters
// need no idle call: the visualisation exchange asks the audio side on its own timer, slowly while
// nothing shown changes (hosts pause their idle calls while a menu or dialog is open).
//
// The rectangle is the instance's window size (top and left 0); the instance's resize keeps it.
//
// Threading: every call arrives through the effect's dispatcher on the host's editor thread,
// which becomes the thread of the editor tree. No lock is taken here.
#pragma once

#include "AEffEditor.h"

#include <vector>

namespace qor {

class CAudioWrapperVST;
class CObject;
class CWindowRenderer;

class CAudioWrapperVSTEditor : public AEffEditor {
public:
    static constexpr const char* kPluginTech = "VST PlugIn Technology by Steinberg";

    // effect: the owning instance; the instance's root object; the window size in pixels (cut to
    // 16 bits).
    CAudioWrapperVSTEditor(CAudioWrapperVST* effect, CObject* instanceRoot, int32_t width, int32_t height);
    ~CAudioWrapperVSTEditor() override;

    bool getRect(vst::ERect** rect) override;
    bool open(void* parentWindow) override;
    void close() override;
    // The close of the effect's destructor: the open tree and those set aside go now.
    void closeNow();
    void idle() override;
    int32_t onWheel(float distance) override;

    CObject* editorRoot() const { return m_editorRoot; }
    CWindowRenderer* renderer() const { return m_renderer; }

private:
    // A tree of the editor and its main window's renderer.
    struct CTree {
        CObject* root = nullptr;
        CWindowRenderer* renderer = nullptr;
    };
    // Ends what the user was doing in the tree, then destroys it.
    static void destroyEditorTree(CTree tree);
    // Destroys the trees set aside (CEntryScope's deferred work).
    static void destroySetAside(void* editor);

    vst::ERect m_rect{};
    CObject* m_instanceRoot;
    CObject* m_editorRoot = nullptr;       // owned (destroyTree); null while closed
    CWindowRenderer* m_renderer = nullptr; // in the editor tree; null while closed
    std::vector<CTree> m_setAside;         // closed inside a call into the editor; owned
};

} // namespace qor
