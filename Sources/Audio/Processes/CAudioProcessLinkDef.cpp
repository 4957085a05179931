/*
 * Parses one declared link between two processes: its ends, each a name with an optional port, its
 * state identifier and the states that bypass it. init stops at the first error and reports it
 * with the offending text, so the fields hold a complete link only when it returns null. The graph
 * update reads them afterwards to decide whether, and between which members and ports, to record
 * the link.
 */
#include "CAudioProcessLinkDef.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

const CString kSrcAttr(CString::ConstantTag{}, "src");
const CString kDstAttr(CString::ConstantTag{}, "dst");
const CString kStateIdAttr(CString::ConstantTag{}, "state-id");
const CString kBypassStateIdAttr(CString::ConstantTag{}, "bypass-state-id");

// Splits "name[/port]": false when the port text is not an integer of 0 or more.
bool splitEnd(const CString& text, CString& process, int32_t& port)
{
    // "mixer/2" gives the process "mixer" and port 2, plain "mixer" gives port 0. "/2" passes here
    // with an empty name, which readEnd then rejects.
    const int slash = text.find('/', 0);
    if (slash < 0) {
        process = text;
        port = 0;
        return true;
    }
    process = text.mid(0, slash);
    bool ok = false;
    port = text.mid(slash + 1, -1).toInt(0, &ok);
    return ok && port >= 0;
}

// The two messages of a bad end: its port, its process.
struct CEndMessages {
    const char* port;
    const char* process;
};

const CEndMessages kSrcMessages{
    "@qorstr_CAudioProcessLinkDef_init_SrcPortError Invalid port in the 'src' attribute value '%1' specified.",
    "@qorstr_CAudioProcessLinkDef_init_SrcNameError Invalid process in the 'src' attribute value '%1' specified."};
const CEndMessages kDstMessages{
    "@qorstr_CAudioProcessLinkDef_init_DstPortError Invalid port in the 'dst' attribute value '%1' specified.",
    "@qorstr_CAudioProcessLinkDef_init_DstNameError Invalid process in the 'dst' attribute value '%1' specified."};

// Reads "name[/port]" into process and port: the port's message when the port is bad, then the
// process's when the name is empty.
CErrorTrace* readEnd(const CString& text, CString& process, int32_t& port, const CEndMessages& messages,
                     const CString& objectName)
{
    // The outputs are written even when the text is refused, so they mean nothing after an error.
    if (!splitEnd(text, process, port))
        return appendError(nullptr, QOR_HERE, objectName, CString(messages.port), text);
    if (process.isEmpty())
        return appendError(nullptr, QOR_HERE, objectName, CString(messages.process), text);
    return nullptr;
}

} // namespace

CObject* CAudioProcessLinkDef::create(CObjectClass* record)
{
    // The object only borrows the class record and points into its command table, so the record
    // has to outlive it.
    auto* object = new CAudioProcessLinkDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioProcessLinkDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioProcessLinkDef::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const CString& src = getAttr(kSrcAttr);
    const CString& dst = getAttr(kDstAttr);
    if (src.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessLinkDef_init_NoSrc No 'src' attribute defined.");
    if (dst.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessLinkDef_init_NoDst No 'dst' attribute defined.");
    // The source is read completely before the destination, so when both are bad only the source
    // is reported.
    if (CErrorTrace* chain = readEnd(src, sourceProcess, sourcePort, kSrcMessages, fullName))
        return chain;
    if (CErrorTrace* chain = readEnd(dst, destProcess, destPort, kDstMessages, fullName))
        return chain;

    // An absent or non-numeric text counts as -1 without an error, and a written -1 means the
    // same. Only lower numbers fail: "3" is kept, "abc" becomes -1, "-5" is refused.
    const CString& stateText = getAttr(kStateIdAttr);
    bool ok = false;
    const int32_t state = stateText.toInt(-1, &ok);
    stateId = ok ? state : -1;
    if (stateId < -1)
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioProcessLinkDef_init_StateError Invalid state identifier '%1' specified.",
                           stateText);

    // Emptied first so that a repeated init does not add the identifiers again.
    bypassStateIds.setCount(0);
    CStringArray pieces;
    getAttr(kBypassStateIdAttr).split(pieces, ' ', true);
    for (int i = 0; i < pieces.count(); ++i) {
        const int32_t id = pieces[i].toInt(-1, &ok);
        // Unlike the state identifier, a bad entry here is dropped without an error: "3 x -1 7"
        // leaves 3 and 7.
        if (ok && id >= 0)
            bypassStateIds.append(id);
    }
    return nullptr;
}

} // namespace qor
