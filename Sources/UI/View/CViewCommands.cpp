// CView's command table and the interpreter of its view commands (CViewCommand.h).
#include "CView.h"

#include "CViewCommand.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewBaseState";
const char kParamTag[] = "ui:param-data";
// The debug line of a missing target is kept to the length of the buffer it was always made in.
constexpr int kMaxLogLine = 1023;

CErrorTrace* passUpCommand(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// The object at a path seen from `from`; an empty path names nothing.
CObject* objectAt(const CObject* from, const CString& path)
{
    if (path.isEmpty())
        return nullptr;
    return from->findObjectByPath(path);
}

// Whether running `command` on `target` closes the window that holds `view`: "close-window" or
// "popup-close" on a renderer or a view whose window is the view's own or one that holds it.
bool closesWindowOf(const CView* view, CObject* target, const CString& command)
{
    // Other commands cannot close a window here, so they skip the walk up the tree.
    if (command != "close-window" && command != "popup-close")
        return false;
    // Climbs from the target itself through its parents and stops at the nearest view. A target
    // that is no view is thus judged by the view that contains it, and one with no view above it
    // closes nothing.
    const CView* targetView = nullptr;
    for (CObject* at = target; at != nullptr && targetView == nullptr; at = at->parent)
        targetView = dynamic_cast<const CView*>(at);
    if (targetView == nullptr || targetView->rootView == nullptr)
        return false;
    // The test goes by full name: it holds when the target view's root is this view or an ancestor
    // of it. Closing a popup opened from this view gives false, as that popup's root does not
    // contain the view.
    return view->isSelfOrDescendantOf(targetView->rootView->fullName);
}

// The event name is the one that set off the command, not the "run-event" it wanted to run. A line
// reads: Target not found: 'a/b' (command on-click) // followed by the view's full name, if it has
// one.
void logMissingTarget(const CString& targetPath, const CString& eventName, const CView* view)
{
    CString line("Target not found: '");
    line.append(targetPath);
    line.appendC("' (command ");
    line.append(eventName);
    line.appendC(")");
    if (!view->fullName.isEmpty()) {
        line.appendC(" // ");
        line.append(view->fullName);
    }
    logLine(line.length() > kMaxLogLine ? line.mid(0, kMaxLogLine) : line);
}

} // namespace

// Creates the event's list on first use. Commands run in the order they were added, and adding the
// same one twice leaves a single entry, so it acts once per event.
void CView::addCommand(const CString& eventName, CViewCommand* command)
{
    CPtrArray& list = commandTable.findOrInsert(eventName)->value;
    if (list.indexOf(command) < 0)
        list.append(command);
}

void CView::removeCommand(const CString& eventName, CViewCommand* command)
{
    auto* node = commandTable.find(eventName);
    if (node == nullptr)
        return;
    const int index = node->value.indexOf(command);
    if (index >= 0)
        node->value.removeAt(index);
    // The entry goes with its last command. The node must not be used after this, which is why
    // runCommand finds it afresh on each pass.
    if (node->value.isEmpty())
        commandTable.erase(node);
}

// Runs the event's commands in list order and stops at the first one that fails, handing its error
// chain up. An event without commands is no error and gives null.
CErrorTrace* CView::runCommand(const CString& eventName, CAttrMap* args)
{
    // The list is looked up again for every command: an action may add or remove commands.
    for (int index = 0;; ++index) {
        auto* node = commandTable.find(eventName);
        if (node == nullptr || index >= node->value.count())
            return nullptr;
        CViewCommand* command = node->value.getAs<CViewCommand>(index);
        if (CErrorTrace* chain = runOneCommand(*command, eventName, args))
            return chain;
    }
}

// Used for "condition-state-set": an active state does not count while a morph or transition of
// the view is still under way.
bool CView::isStateSettled(const CString& name) const
{
    return activeStates.find(name) != nullptr && !morphRunning && !transitionsRunning;
}

// Checks the conditions, then performs whatever actions the command carries in a fixed order:
// run-event, states, set-attr, toggle-attr, reset-shared-attr. One command may carry several of
// them. An error ends it at once, so the later actions do not run, while the effects of earlier
// ones stay.
CErrorTrace* CView::runOneCommand(CViewCommand& command, const CString& eventName, CAttrMap* args)
{
    const CString& whenSet = command.getAttr(CString("condition-state-set"));
    if (!whenSet.isEmpty() && !isStateSettled(whenSet))
        return nullptr;
    const CString& whenUnset = command.getAttr(CString("condition-state-unset"));
    // Not the plain opposite of isStateSettled: a running morph or transition blocks the command
    // here too, even when the state is inactive. With both conditions given, both must hold.
    if (!whenUnset.isEmpty() && (activeStates.find(whenUnset) != nullptr || morphRunning || transitionsRunning))
        return nullptr;

    const CString& runEvent = command.getAttr(CString("run-event"));
    if (!runEvent.isEmpty()) {
        if (CErrorTrace* chain = runCommandEvent(command, runEvent, eventName, args))
            return chain;
    }

    const CString& setState = command.getAttr(CString("set-state"));
    const CString& unsetState = command.getAttr(CString("unset-state"));
    const CString& toggleState = command.getAttr(CString("toggle-state"));
    if (!setState.isEmpty() || !unsetState.isEmpty() || !toggleState.isEmpty()) {
        // A path that names nothing, or an object that is not a view, leaves the target null and
        // the three state actions are skipped without a message. The attribute actions below fall
        // back to this view instead.
        CView* target = dynamic_cast<CView*>(objectAt(this, command.getAttr(CString("state-target"))));
        // Setting comes before unsetting and toggling, so a state named in both "set-state" and
        // "unset-state" is set first and then unset.
        if (target != nullptr && !setState.isEmpty()) {
            if (CErrorTrace* chain = target->setStates(setState, false))
                return passUpCommand(chain, __LINE__, this);
        }
        if (target != nullptr && !unsetState.isEmpty()) {
            if (CErrorTrace* chain = target->unsetStates(unsetState, false))
                return passUpCommand(chain, __LINE__, this);
        }
        if (target != nullptr && !toggleState.isEmpty()) {
            if (CErrorTrace* chain = target->toggleStates(toggleState, false))
                return passUpCommand(chain, __LINE__, this);
        }
    }

    const CString& setAttr = command.getAttr(CString("set-attr"));
    if (!setAttr.isEmpty()) {
        CObject* target = objectAt(this, command.getAttr(CString("set-attr-target")));
        if (target == nullptr)
            target = this;
        if (CErrorTrace* chain = target->setAttributeText(setAttr, command.getAttr(CString("set-attr-value")), true))
            return passUpCommand(chain, __LINE__, this);
    }

    const CString& toggleAttr = command.getAttr(CString("toggle-attr"));
    if (!toggleAttr.isEmpty()) {
        CObject* target = objectAt(this, command.getAttr(CString("toggle-attr-target")));
        if (target == nullptr)
            target = this;
        // Reads and writes the same object: a value that reads as true becomes 0, any other
        // becomes 1.
        if (CErrorTrace* chain = target->setAttrInt(toggleAttr, target->getAttrBool(toggleAttr) ? 0 : 1, true))
            return passUpCommand(chain, __LINE__, this);
    }

    const CString& resetShared = command.getAttr(CString("reset-shared-attr"));
    if (!resetShared.isEmpty()) {
        // A path that leads to nothing or to another kind of object is passed over silently.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(objectAt(this, resetShared))) {
            if (CErrorTrace* chain = shared->save(shared->getAttr(CString("def-value"))))
                return passUpCommand(chain, __LINE__, this);
        }
    }
    return nullptr;
}

// Gathers the parameters first and looks at the target afterwards, so a malformed parameter list
// is reported even when the target is missing. The record is filled in three layers, each able to
// replace values of the one before: parameter children, the list's own "popup-tag", then the
// forwarded arguments.
CErrorTrace* CView::runCommandEvent(CViewCommand& command, const CString& runEvent, const CString& eventName,
                                    CAttrMap* args)
{
    const CString& targetPath = command.getAttr(CString("run-event-target"));
    CObject* target = objectAt(this, targetPath);
    CAttrMap record;
    if (CObject* params = objectAt(&command, command.getAttr(CString("run-event-params")))) {
        for (int i = 0; i < params->children.count(); ++i) {
            const CObject* param = params->children.getAs<CObject>(i);
            // One child with a foreign tag fails the whole command before the event is sent to
            // anything.
            if (param->tag != CString(kParamTag)) {
                return appendError(
                    nullptr, CString(kSourcePath), __LINE__, fullName,
                    CString("@qorstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>."),
                    param->tag);
            }
            record[param->getAttr(CString("attr"))].setFromText(param->getAttr(CString("value")));
        }
        const CString& popupTag = params->getAttr(CString("popup-tag"));
        if (!popupTag.isEmpty())
            record["popup-tag"].setFromText(popupTag);
    }
    const CString& forwarded = command.getAttr(CString("run-event-forward-params"));
    // Names are separated by spaces. One that the incoming arguments lack is skipped, so a
    // described value of that name stays as the default: with "x y" forwarded and just x passed
    // in, y keeps what the children gave it.
    if (!forwarded.isEmpty() && args != nullptr) {
        CStringArray names;
        forwarded.split(names, ' ', true);
        for (int i = 0; i < names.count(); ++i) {
            if (const CAttrValue* value = args->findValue(names[i]))
                record[names[i]].assign(*value);
        }
    }
    // A missing target is logged but not treated as a failure, so the command's remaining actions
    // still run.
    if (target == nullptr) {
        logMissingTarget(targetPath, eventName, this);
        return nullptr;
    }
    // A window that closes from inside one of its own views' events is closed through the event
    // bridge: its system window would otherwise go while the window's own input handling, which
    // called this, still runs on it.
    if (command.getAttrBool(CString("is-run-event-bridged")) || closesWindowOf(this, target, runEvent)) {
        // The full name tells the bridge who sent the event. Null is returned right after posting,
        // so the remaining actions do not wait for the event's outcome.
        target->postEvent(fullName, runEvent, record);
        return nullptr;
    }
    if (CErrorTrace* chain = target->runEvent(runEvent, record))
        return passUpCommand(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
