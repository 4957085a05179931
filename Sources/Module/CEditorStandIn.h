// CEditorStandIn: the audio side of an editor tree that is built without a plug-in instance (the
// editor snapshot, the main window's tests and benchmarks). The editor's client connector finds
// the instance's base connector through the tree root's "PluginRootPtrVar"; the stand-in is an
// instance root that holds only "plugin.interface-base-connector", attached to no interface base,
// so every command of the editor's client reaches nothing and every bridge stays inactive.
//
// Usage: after start-up, attach to the editor's root before its description is loaded; destroy the
// editor's tree before the stand-in.
//
// Threading: the thread that builds the editor tree.
#pragma once

#include "Core/CCheckedObject.h"

namespace qor {

class CErrorTrace;
class CObject;

class CEditorStandIn : public CCheckedObject {
public:
    CEditorStandIn() = default;
    CEditorStandIn(const CEditorStandIn&) = delete;
    CEditorStandIn& operator=(const CEditorStandIn&) = delete;
    // Destroys the instance root.
    ~CEditorStandIn();

    // Builds the instance root (once) and points editorRoot's "PluginRootPtrVar" at it.
    [[nodiscard]] CErrorTrace* attach(CObject* editorRoot);

    CObject* instanceRoot = nullptr; // owned
};

} // namespace qor
