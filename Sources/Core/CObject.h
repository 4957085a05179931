// CObject: the base of every object that an object description can create (processing modules,
// parameters, converters, registries, windows, views, timers, grouping nodes, ...).
//
// Each object lives in a tree: a parent (none for a root), children in the order they were added,
// a name unique among its siblings ("knob", "knob#1", ...), a full name that is the dotted path
// from its root (empty for a root), the tag it was made by, a store of named attributes and the
// named commands of its class. Classes bind attribute and command names to virtual operations
// through their class record (CObjectClass.h); descriptions, callers and events then configure and
// drive objects by those names.
//
// Life cycle, driven by whoever makes the object: linked under its parent (named, numbered,
// onAddChild); its attributes stored with their class setters queued; init; postInit (the queued
// setters run, the most recently queued first); its children, each completely; initChilds;
// state 4 for objects read from a description, 3 for objects made at run time. Teardown is always
// destroyTree: uninit, the children from the last to the first, detach, deletion.
//
// Errors: every fallible operation returns an error chain (CErrorTrace.h), null on success; each
// level that passes a chain up adds a location line with "Sources/Core/CObject" and the object's
// full name. Paths and references never fail; only class setters, the checked lookups and the
// guards against runaway references and binding cycles make chains.
//
// Threading: the object model takes no lock. A tree is used by one thread at a time; other threads
// reach it by queuing calls through an event bridge. Only the listener id is taken under the notify
// server's counter lock.
#pragma once

#include "CAttrMap.h"
#include "CAttrValue.h"
#include "CCheckedObject.h"
#include "CErrorTrace.h"
#include "CMap.h"
#include "CMapTypes.h"
#include "CObjectClass.h"
#include "CPtrArray.h"
#include "CString.h"

#include <cstdint>
#include <type_traits>

namespace qor {

class CDescriptionCursor;
class CDescriptionStrings;
class CNotifyServer;
class CObjectContent;
class CObjectEventBridge;

// The create function of a factory tag: a new object of its class, with classRecord, commandMap
// and an empty queue of pending setters set from the given record.
using CCreateFunction = CObject* (*)(CObjectClass* record);

class CObject : public CCheckedObject {
public:
    // Life-cycle states.
    enum State : int32_t {
        stateMade = 0,        // constructed, nothing applied
        stateInitialised = 1, // init: template and run-time attributes stored
        statePostInit = 2,    // postInit: pending setters run, template children built
        stateReady = 3,       // initChilds: children there and initialised
        stateLoaded = 4,      // read from a description, after initChilds
    };

    // Children by base name, then by number (ascending); not owning.
    using CChildNumberMap = CMap<int32_t, CObject*>;
    using CChildIndex = CMap<CString, CChildNumberMap>;
    // Sender full name -> event name -> the command record that handles it.
    using CListenedEvents = CMap<CString, CMap<CString, CCommandRecord>>;
    // Bound object -> (source attribute name -> bound object's attribute name).
    using CAttrBindings = CMap<CObject*, CStringMap>;
    // Objects on whose attributes this object holds bindings (value always 0).
    using CBindingSources = CPlainMap<CObject*, int32_t>;

    // An empty object: state 0, no parent, no root, no class record, no notify server,
    // noEventBridge true. The maker sets classRecord, commandMap and the links.
    CObject();
    // Frees what the object owns (a root also deletes its notify server) and unlinks the live
    // bindings on both sides. It neither unlinks itself from its parent nor deletes its children:
    // destroyTree does that.
    virtual ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // --- making objects --------------------------------------------------------------------
    // The create function of the plain tags ("core:object", ...): a new CObject of that class.
    // Every create function does the same three assignments (classRecord, commandMap, an empty
    // queue of pending setters) on its own new object.
    static CObject* create(CObjectClass* record);
    // The registration function of CObject and of every class without names of its own: enters
    // "release-child-bridged" (handler with arguments, onReleaseChildBridged).
    static void registerHandlers(CObjectClass* record);
    // The static class record of CObject itself, used by roots and by objects whose tag names no
    // class. Start-up fills it with registerHandlers.
    static CObjectClass& staticClassRecord();
    // The root of the shared tree, or null while none is registered. Start-up registers the shared
    // root before it reads the shared description and unregisters it (null) at exit.
    static CObject* sharedObject();
    static void setSharedObject(CObject* object);

    // Turns a freshly constructed plain object into a root: no parent, root = itself, the static
    // class record, no template, no run-time attributes, no pending setters.
    void initAsRoot();
    // Stores the tree's notify server (null for the shared tree) and takes the listener id from it
    // (-1 without a server).
    void setNotifyServer(CNotifyServer* server);
    // The id of the tree's notify server; 0 when the object has none.
    int32_t getNotifyServerId() const;

    // Links a new child made by its create function under this object: parent, root, notify server
    // and listener id, tag, template; numbers and names it among its siblings ("x#5", "x", "x"
    // become x#5, x, x#6), stores its "name" and "full-name" as texts, appends it to children and
    // calls onAddChild. A read-only parent, or an asked name whose part after "#" is no plain
    // decimal number (CChildName::isValid), refuses the child (not linked; the caller still owns
    // it). When onAddChild fails the child stays linked and the chain is returned.
    [[nodiscard]] CErrorTrace* linkChild(CObject* child, const CString& childTag, const CString& askedName,
                                         CObject* fromTemplate);

    // --- virtual operations, in slot order ------------------------------------------------
    // Stores the template's and the run-time attributes (setters queued); state 1.
    [[nodiscard]] virtual CErrorTrace* init();
    // Runs the pending setters (unless read-only); state 2; builds the template's children.
    [[nodiscard]] virtual CErrorTrace* postInit();
    // readOnly = no shared object registered now; state 3. Never fails.
    [[nodiscard]] virtual CErrorTrace* initChilds();
    // Hook after a child has been linked and named; the base succeeds.
    [[nodiscard]] virtual CErrorTrace* onAddChild(CObject* child);
    // Unlinks a child (onRemoveChild first): out of children, its number released, out of the
    // templates when it holds a content. The child is neither uninitialised nor deleted and keeps
    // its parent pointer.
    virtual void removeChild(CObject* child);
    // Hook before a child is unlinked; the base does nothing.
    virtual void onRemoveChild(CObject* child);
    // Withdraws the object's notification registrations and the live bindings it holds on others.
    virtual void uninit();
    // Asks the parent to unlink this object; the object keeps its parent pointer.
    virtual void detach();
    // Sets one attribute and runs its class setter at once (a binding's delivery); source is the
    // object that forwards the value and is not used by the base.
    [[nodiscard]] virtual CErrorTrace* setAttribute(CObject* source, const CString& name, const CAttrValue& value);
    // Handler of the command "release-child-bridged": destroys (destroyTree) the object that
    // "sender" names as a path from here, but only when it is a descendant of this object; a
    // sender naming nothing, this object itself, an ancestor or an object elsewhere is ignored.
    // Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onReleaseChildBridged(CAttrMap& args);

    // --- structure -------------------------------------------------------------------------
    // Runs and empties the queue of pending setters, newest first. The first failing setter ends
    // the run; the values after it are neither run nor queued again (their queued bit stays set).
    [[nodiscard]] CErrorTrace* runPendingSetters();
    // Takes a child's number back from the child index (not from the name counters, so numbers
    // once handed out are not handed out again).
    void releaseChildName(CObject* child);
    // uninit, the children from the last to the first (each through destroyTree), detach, delete.
    static void destroyTree(CObject* object);

    // --- attribute reads (no insertion; conversions cached in the stored value) -------------
    // Text form; the shared empty string when absent or without a text form.
    const CString& getAttr(const CString& name) const;
    bool getAttrBool(const CString& name) const;     // false when absent or not convertible
    int32_t getAttrInt(const CString& name) const;   // 0 when absent or not convertible
    double getAttrDouble(const CString& name) const; // 0.0 when absent or not convertible

    // --- attribute setting, references and bindings ---------------------------------------
    // All set operations are successful no-ops on a read-only object or for an empty name. apply:
    // run the class setter now; otherwise queue it for the next runPendingSetters. After storing,
    // the value is forwarded to every object bound to the attribute.
    //
    // Evaluates the brace references in text ("{name}", "{name?default}", "{/path attr}", "@" for
    // no ancestor search, "*" for a live binding; the last "{" first, rescanning after each
    // replacement), then stores the result typed by CAttrValue::setFromText. A text whose
    // references keep expanding (more than kMaxReferenceReplacements replacements) or insert
    // more than kMaxExpandedLength characters in all is refused with an error chain naming the
    // attribute, and nothing is stored.
    [[nodiscard]] CErrorTrace* setAttributeText(const CString& name, const CString& text, bool apply);
    // The same for a typed value; only a text value has its references evaluated, and a text in
    // which no reference was replaced is stored as a text even when it looks like a number.
    [[nodiscard]] CErrorTrace* setAttributeValue(const CString& name, const CAttrValue& value, bool apply);
    [[nodiscard]] CErrorTrace* setAttrInt(const CString& name, int32_t value, bool apply);
    [[nodiscard]] CErrorTrace* setAttrDouble(const CString& name, double value, bool apply);
    // The value of a plain reference: reference (empty: the attribute name) is an attribute name
    // or "/" path [" " attribute]; found on the named object (exact) or the nearest ancestor that
    // holds it; defaultText when nothing is found.
    CString resolveAttrReference(const CString& reference, const CString& name, const CString& defaultText, bool exact);
    // Registers a live binding from two words (source object: "/" path or a child base name of
    // this object or an ancestor; source attribute) onto the attribute name, and returns the
    // source attribute's current text (empty when absent or when the attribute is "scheme").
    // Fewer than two words, no source, a read-only source or this object itself: empty, nothing
    // registered.
    CString bindAttribute(const CString& name, const CString& reference);
    // Resolves the class setter once per stored value, then runs it (apply) or queues it.
    [[nodiscard]] CErrorTrace* callAttrSetter(const CString& name, CAttrValue& value, bool apply);
    // Sets every entry of a record in name order with setters queued; with runQueued then runs the
    // queue.
    [[nodiscard]] CErrorTrace* applyAttributes(const CAttrMap& record, bool runQueued);
    // Forwards a stored value to every object bound to the attribute, in address order, through
    // their setAttribute. Forwarding deeper than kMaxBindingDepth nested deliveries (bindings that
    // form a cycle) stops with an error chain.
    [[nodiscard]] CErrorTrace* propagateAttribute(const CString& name, const CAttrValue& value);

    static constexpr int kMaxReferenceReplacements = 4096;
    // The characters all references of one text may insert together: far above any real
    // attribute, but references that nest or repeat would otherwise multiply a text with every
    // step, and references that insert long texts only to consume them again take time in
    // proportion to what they insert.
    static constexpr int kMaxExpandedLength = 65536;
    static constexpr int kMaxBindingDepth = 16;

    // --- paths and lookup ----------------------------------------------------------------------
    // The object a path names, or null. Paths: names joined by "."; "." or "^" first reads from
    // this object, "shared::" from the shared root, anything else from this tree's root; "^" steps
    // to the parent, "/" jumps to this tree's root; a name may end in "#n", "#+n" or "#-n".
    CObject* findObjectByPath(const CString& path) const;
    // The direct child a name (with optional selector) names, or null: "x" the lowest-numbered
    // child of base name x, "x#n" number n, "x#+n" the (n+1)-th in ascending number order, "x#-n"
    // the (n+1)-th from the highest; a selector that is no integer counts as 0, and "x#" names
    // number 0.
    CObject* findChild(const CString& name) const;
    // The full name of the object the path names; as far as the objects exist, the last object's
    // full name with the rest of the path appended; empty when the path cannot be walked.
    CString resolvePath(const CString& path) const;
    // Pure text tests of this object's full name against another object's full name.
    bool isDescendantOf(const CString& otherFullName) const;
    bool isSelfOrDescendantOf(const CString& otherFullName) const;

    // Looks up the object named by this object's own attribute attrName and checks its class.
    // Empty text: out = null, success unless reportEmpty. Not found: chain, out unchanged. Wrong
    // class: chain, out = null. A failure returns a new two-line chain.
    template <class T>
    [[nodiscard]] CErrorTrace* findObjectByAttr(T*& out, const CString& attrName, bool reportEmpty);
    // Looks up the object a path names and checks its class. Not found: chain, out unchanged.
    // Wrong class: chain, out = null.
    template <class T>
    [[nodiscard]] CErrorTrace* findObjectChecked(T*& out, const CString& path);

    // --- factory registry (written at start-up on the loading thread, read afterwards) ------
    // Enters tag -> {create, record}. A tag that is already entered: a new chain with
    // "Creator for '%1' has already been registered.", nothing changed.
    [[nodiscard]] static CErrorTrace* registerCreator(const CString& tag, CCreateFunction create, CObjectClass* record);
    // The entry of a tag; false when the tag names no class. The record comes filled: a
    // registration still pending on it runs first (CObjectClass::completeRegistration).
    static bool findCreator(const CString& tag, CCreateFunction& create, CObjectClass*& record);
    // Empties the registry (process exit, tests).
    static void clearCreators();

    // --- compiled descriptions and child creation ------------------------------------------
    // Reads the description of that name (an embedded resource, else a file) and builds it under
    // this object, which stands for the description's root node: its attributes and children
    // become this object's. Without runLifeCycle this object's own init, postInit and initChilds
    // are not run (its children's always are). The bytes are untrusted: every count, index,
    // offset and length is checked against the bytes and the string pool, nesting deeper than
    // kMaxDescriptionDepth levels is refused, and a damaged description fails with an error chain
    // without reading past its end. Whatever was built before a failure stays (the failing child
    // itself is destroyed); the caller decides what happens to the tree.
    [[nodiscard]] CErrorTrace* loadFromResource(const CString& resourceName, bool runLifeCycle);
    // The node reader, from cursor (which stands after the node on success) within the cursor's
    // bytes. strings resolves text indices; memoryBacked says the bytes outlive every object built
    // (template bodies are then kept in place, else copied). The flags select what is read: the
    // 4-byte root prefix is skipped, the attributes skipped, the children skipped. A content node
    // (a template) stores its body in this object's content and gets postInit and initChilds.
    [[nodiscard]] CErrorTrace* loadNode(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                                        bool runLifeCycle, bool skipRootPrefix, bool skipAttributes, bool skipChildren);
    // Makes one object by tag (from a template visible from here when useTemplates, else from the
    // factory registry; a tag of no class makes a plain CObject and logs one line), links it under
    // this object, numbers and names it among its siblings and calls onAddChild. out receives the
    // new object even when onAddChild fails (it stays linked); a read-only parent or a refused name
    // (see linkChild) makes nothing.
    [[nodiscard]] CErrorTrace* addChild(CObject*& out, const CString& tag, const CString& name, bool useTemplates);
    // Whether a template of that name is held by this object, an ancestor or the shared root.
    bool hasTemplate(const CString& tag) const;
    // Makes a child at run time, with templates, and checks that it is a T (a child of another
    // class is destroyed and refused). arguments (may be null) is applied at once, setters queued;
    // runtimeAttributes (may be null) stays referenced by the child and is applied by its init;
    // then init, postInit, initChilds: the child ends in state 3. With requireTemplate a tag that
    // names no visible template is refused before anything is made. After a failure of the
    // arguments or the life cycle the child stays linked and out points to it.
    template <class T>
    [[nodiscard]] CErrorTrace* createChild(T*& out, const CString& tag, const CString& name, bool requireTemplate,
                                           CAttrMap* runtimeAttributes, const CAttrMap* arguments);

    // Objects nest at most this deep in one description (the root node being level 1); the
    // description compiler refuses deeper sources.
    static constexpr int kMaxDescriptionDepth = 64;
    // Template bodies nest at most this deep on one thread while objects are made from them (a
    // body whose root node is itself a template would otherwise instantiate itself for ever); a
    // deeper one fails the creation with an error chain.
    static constexpr int kMaxTemplateDepth = 64;

    // --- commands, events and notifications --------------------------------------------------
    // Runs the command of that name of this object's class on this thread: a command that takes
    // arguments receives args itself (its changes are visible to the caller), one that takes none
    // ignores it. An unknown name: a new chain "Unknown event '%1'." with this object's location.
    [[nodiscard]] CErrorTrace* runEvent(const CString& name, CAttrMap& args);
    // The same without a record: a command that takes arguments receives a fresh empty one.
    [[nodiscard]] CErrorTrace* runEvent(const CString& name);
    // Raises eventName with this object as sender through the tree's notify server
    // (CNotifyServer::notify); a tree without a server delivers nothing. alwaysQueue queues every
    // call, even to listeners whose bridge thread is this thread.
    [[nodiscard]] CErrorTrace* notify(const CString& eventName, bool alwaysQueue);
    // The same with the caller's record, into which the server writes "sender", "event-name" and,
    // for queued calls, the "listener" entries; they stay there.
    [[nodiscard]] CErrorTrace* notifyWithArgs(const CString& eventName, CAttrMap& args, bool alwaysQueue);
    // Binds eventName raised by the object of full name senderFullName (which need not exist yet)
    // to this object's command commandName, replacing an earlier binding of the pair. A command
    // that the class lacks makes no binding and writes one debug-log line. Binding "tick" of a
    // timer (CTimer.h) wakes the timer when it sleeps.
    void listenObject(const CString& senderFullName, const CString& eventName, const CString& commandName);
    // Removes the binding of the pair; calls of it that a running delivery has not made yet are
    // withdrawn. A pair never bound: nothing.
    void unlistenObject(const CString& senderFullName, const CString& eventName);
    // Queues the command commandName of this object through the nearest event bridge owner, even
    // on the bridge's own thread: it runs later, on the bridge thread, if this object still exists
    // under its full name and listener id then. Writes "sender" = senderText and the "listener"
    // entries into args, which the bridge copies. Without a bridge owner nothing happens; a bridge
    // that fails to queue is written to the debug log.
    void postEvent(const CString& senderText, const CString& commandName, CAttrMap& args);
    // Has this object destroyed later, on the bridge thread, by its parent's
    // "release-child-bridged" (so an object may end itself while its own code still runs).
    // Without a parent, or without a bridge owner above this object, nothing happens.
    void releaseBridgedChild();
    // The nearest object, this one or an ancestor, that owns an event bridge, with its bridge
    // thread and bridge written to the outputs; null (outputs untouched) when there is none.
    CObject* findEventBridgeOwner(int32_t& bridgeThreadOut, CObjectEventBridge*& bridgeOut);

    // --- fields ----------------------------------------------------------------------------------
    CObjectClass* classRecord = nullptr; // not owned
    CAttrMap attributes;
    CAttrValue* pendingSetters = nullptr;      // head of the queue, linked through nextQueued
    CPtrArray children;                        // CObject*, in the order added; the tree owns them
    CObjectEventBridge* eventBridge = nullptr; // not owned
    CCommandMap* commandMap = nullptr;         // the class record's command map
    CString fullName;
    int32_t state = stateMade;
    bool readOnly = false;
    CObjectContent* content = nullptr;     // owned; set only in a template
    CAttrMap* runtimeAttributes = nullptr; // not owned
    CObject* templateObject = nullptr;     // not owned
    CNameMap<int32_t> nameCounters;        // base name -> highest number handed out
    CChildIndex childIndex;
    CListenedEvents listenedEvents;
    CNotifyServer* notifyServer = nullptr; // owned by the tree's root
    CObject* parent = nullptr;
    CObject* root = nullptr;
    int32_t listenerId = -1;
    CString tag;
    CNameMap<CObject*> templates; // template name -> template child; not owning
    int32_t bridgeThread = 0;
    bool noEventBridge = true;
    CAttrBindings attrBindings;     // kept by a binding's source
    CBindingSources bindingSources; // kept by a bound object

private:
    enum LookupFailure {
        lookupAttrEmpty,
        lookupAttrNotFound,
        lookupAttrWrongClass,
        lookupPathNotFound,
        lookupPathWrongClass,
    };
    // The new two-line chain of a failed checked lookup.
    [[nodiscard]] CErrorTrace* reportLookupFailure(LookupFailure failure, const CString& attrName,
                                                   const CString& path) const;
    template <class T>
    static T* castObject(CObject* object)
    {
        if constexpr (std::is_same_v<T, CObject>)
            return object;
        else
            return dynamic_cast<T*>(object);
    }

    // loadNode at a nesting level (the node's own level, 1 for the node loadNode starts at).
    [[nodiscard]] CErrorTrace* loadNodeAt(CDescriptionCursor& cursor, CDescriptionStrings* strings, bool memoryBacked,
                                          bool runLifeCycle, bool skipRootPrefix, bool skipAttributes,
                                          bool skipChildren, int depth);
    [[nodiscard]] CErrorTrace* loadContentNode(CDescriptionCursor& cursor, CDescriptionStrings* strings,
                                               bool memoryBacked, int depth);
    [[nodiscard]] CErrorTrace* loadElementNode(CDescriptionCursor& cursor, CDescriptionStrings* strings,
                                               bool memoryBacked, bool runLifeCycle, bool skipAttributes,
                                               bool skipChildren, int depth);
    // Reads the template body of templateObject's content: its attributes (init) or its children
    // (postInit).
    [[nodiscard]] CErrorTrace* loadTemplateBody(bool attributes);
    // createChild before and after the class check.
    [[nodiscard]] CErrorTrace* beginCreateChild(CObject*& child, const CString& tag, const CString& name,
                                                bool requireTemplate);
    [[nodiscard]] CErrorTrace* refuseCreatedChild(CObject* child, const CString& tag, const CString& name);
    [[nodiscard]] CErrorTrace* finishCreateChild(CObject* child, CAttrMap* runtimeAttributes,
                                                 const CAttrMap* arguments);
    // Adds this object's location line to a chain from a callee.
    [[nodiscard]] CErrorTrace* passUp(CErrorTrace* chain, int line) const;
    // Evaluates the brace references of text into out; replaced counts the replacements made.
    [[nodiscard]] CErrorTrace* evaluateReferences(const CString& name, const CString& text, CString& out,
                                                  int& replaced);
    // Stores a number through setInt/setDouble, then runs the setter and forwards.
    [[nodiscard]] CErrorTrace* finishSet(const CString& name, CAttrValue& stored, bool apply, int line);
};

template <class T>
CErrorTrace* CObject::createChild(T*& out, const CString& tag, const CString& name, bool requireTemplate,
                                  CAttrMap* runtimeAttributes, const CAttrMap* arguments)
{
    out = nullptr;
    CObject* child = nullptr;
    CErrorTrace* error = beginCreateChild(child, tag, name, requireTemplate);
    if (error != nullptr)
        return error;
    T* typed = castObject<T>(child);
    if (typed == nullptr)
        return refuseCreatedChild(child, tag, name);
    out = typed;
    return finishCreateChild(child, runtimeAttributes, arguments);
}

template <class T>
CErrorTrace* CObject::findObjectByAttr(T*& out, const CString& attrName, bool reportEmpty)
{
    const CString path(getAttr(attrName));
    if (path.isEmpty()) {
        out = nullptr;
        return reportEmpty ? reportLookupFailure(lookupAttrEmpty, attrName, path) : nullptr;
    }
    CObject* found = findObjectByPath(path);
    if (found == nullptr)
        return reportLookupFailure(lookupAttrNotFound, attrName, path);
    out = castObject<T>(found);
    if (out != nullptr)
        return nullptr;
    return reportLookupFailure(lookupAttrWrongClass, attrName, path);
}

template <class T>
CErrorTrace* CObject::findObjectChecked(T*& out, const CString& path)
{
    CObject* found = findObjectByPath(path);
    if (found == nullptr)
        return reportLookupFailure(lookupPathNotFound, g_emptyString, path);
    out = castObject<T>(found);
    if (out != nullptr)
        return nullptr;
    return reportLookupFailure(lookupPathWrongClass, g_emptyString, path);
}

} // namespace qor
