// CObjectClass: the class record of one factory tag, shared by every object of that tag. It binds
// attribute names to class setters and command names to command records.
//
// Registration of names. A class's registration function receives a fresh record and fills it:
// first with everything its base class registers (so every class begins with the command
// "release-child-bridged" of CObject::registerHandlers), then with its own attribute and command
// names, each by find-or-insert with the record overwritten. Every setter and handler is a small
// generated function (QOR_ATTR_SETTER, QOR_COMMAND_HANDLER, QOR_COMMAND_ARGS_HANDLER) that calls
// exactly one virtual operation of the object; the class declares these operations after the ones
// it inherits, one per registered name, in the order in which it registers the names. When the
// operation returns an error chain the generated function appends one location line with the
// class's source path and the line of the registration, without an object name.
//
// Registration happens once per process, never from a global constructor (hosts load and unload the
// module many times). Start-up makes every factory tag's record and leaves its registration function
// pending (setPendingRegistration); the first lookup of the tag runs it (completeRegistration), so a
// process that never opens an editor never fills the records of the editor's classes. Records are
// handed out only through that lookup, filled; afterwards they are read-only and may be read from
// any thread.
#pragma once

#include "CAttrValue.h"
#include "CCheckedObject.h"
#include "CMap.h"
#include "CString.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CAttrMap;
class CErrorTrace;
class CObject;

// A command without arguments: takes the object, returns an error chain or null.
using CCommandHandler = CErrorTrace* (*)(CObject* object);
// A command with arguments: takes the object and the caller's argument record.
using CCommandArgsHandler = CErrorTrace* (*)(CObject* object, CAttrMap& args);

// One command: the handler that takesArgs names is set, the other is null. With takesArgs set the
// command runs through argsHandler with the caller's record, else through handler and a record is
// dropped.
struct CCommandRecord {
    CCommandHandler handler = nullptr;
    CCommandArgsHandler argsHandler = nullptr;
    uint8_t takesArgs = 0;
};

using CAttrSetterMap = CMap<CString, CAttrSetter>;
using CCommandMap = CMap<CString, CCommandRecord>;

class CObjectClass;
// A class's registration function: fills a fresh record.
using CClassRegistration = void (*)(CObjectClass* record);

class CObjectClass : public CCheckedObject {
public:
    CObjectClass() = default;
    CObjectClass(const CObjectClass&) = delete;
    CObjectClass& operator=(const CObjectClass&) = delete;

    // Binds an attribute name to a setter, replacing an earlier binding of the name.
    void registerAttribute(const CString& name, CAttrSetter setter);
    // Binds a command name to a handler without arguments (takesArgs clear).
    void registerCommand(const CString& name, CCommandHandler handler);
    // Binds a command name to a handler with arguments (takesArgs set).
    void registerCommandWithArgs(const CString& name, CCommandArgsHandler handler);

    // Leaves registration to run on this record at its first completeRegistration (null: nothing
    // pending). Start-up only, before the record is entered in the factory registry.
    void setPendingRegistration(CClassRegistration registration);
    // Runs the pending registration, once, whichever thread asks first; a caller that arrives while
    // another thread runs it waits until the record is filled. Without one pending: nothing.
    void completeRegistration()
    {
        if (m_pending.load(std::memory_order_acquire) != nullptr)
            runPendingRegistration();
    }
    bool registrationPending() const { return m_pending.load(std::memory_order_acquire) != nullptr; }

    // The setter of an attribute name, or null when the class has none.
    CAttrSetter findSetter(const CString& name) const;
    // The command record of a name, or null when the class has no such command.
    const CCommandRecord* findCommand(const CString& name) const;

    CAttrSetterMap setters;
    CCommandMap commands;

private:
    void runPendingRegistration();

    std::atomic<CClassRegistration> m_pending{nullptr};
};

// Passes a chain returned by a class operation up from a generated setter or handler: appends the
// location line (sourcePath, line, no object name) to a non-null chain; null stays null.
[[nodiscard]] CErrorTrace* passUpFromClassOperation(CErrorTrace* chain, const char* sourcePath, int line);

} // namespace qor

// Generated setter for Class::operation(CAttrValue&) -> CErrorTrace*; sourcePath names the class
// (its header without extension, e.g. "Sources/Core/CTimer"). Yields a plain function pointer.
#define QOR_ATTR_SETTER(Class, operation, sourcePath)                                                                  \
    [](::qor::CObject* object, ::qor::CAttrValue& value) -> ::qor::CErrorTrace* {                                      \
        return ::qor::passUpFromClassOperation(static_cast<Class*>(object)->operation(value), sourcePath, __LINE__);   \
    }

// Generated handler for Class::operation() -> CErrorTrace*.
#define QOR_COMMAND_HANDLER(Class, operation, sourcePath)                                                              \
    [](::qor::CObject* object) -> ::qor::CErrorTrace* {                                                                \
        return ::qor::passUpFromClassOperation(static_cast<Class*>(object)->operation(), sourcePath, __LINE__);        \
    }

// Generated handler for Class::operation(CAttrMap&) -> CErrorTrace*.
#define QOR_COMMAND_ARGS_HANDLER(Class, operation, sourcePath)                                                         \
    [](::qor::CObject* object, ::qor::CAttrMap& args) -> ::qor::CErrorTrace* {                                         \
        return ::qor::passUpFromClassOperation(static_cast<Class*>(object)->operation(args), sourcePath, __LINE__);    \
    }
