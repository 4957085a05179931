/*
 * Builds error chains and ends their lives. appendError starts a chain at the first fault and is
 * called again with the same pointer as the failure travels up; errorsToString or
 * showFatalErrorWindow finally turns the lines into text and deletes the chain.
 */
#include "CErrorTrace.h"

#include "CLogListener.h"
#include "Platform/PlatformSystem.h"

namespace qor {

namespace {

// constinit rules out run-time initialisation, so these texts are ready even while other static
// objects are still being constructed.
constinit const CString kFatalWindowTitle(CString::ConstantTag{}, "Halvorn Application Message");
constinit const CString kNoDetails(CString::ConstantTag{}, "<no details>");
constinit const CString kSupportAddress(CString::ConstantTag{}, "support@halvorn.com");

CString fatalNotice()
{
    CString notice("An issue has happened when executing Halvorn application.\n\nIf this issue persists "
                   "please contact Halvorn support staff as soon as possible. Please copy the following "
                   "information to the clipboard by selecting its text and pressing Ctrl+Insert, and "
                   "send it via e-mail to ");
    notice.append(kSupportAddress);
    notice.appendC(". Use Shift+Insert to insert information from the clipboard into your e-mail message.");
    return notice;
}

// The human text of a message: a leading key ("@" up to and including the first blank) is dropped.
CString messageText(const CString& message)
{
    if (message.charAt(0) != '@')
        return message;
    // "@key Unable" has its blank at 4, so the text from 5 on, "Unable", remains. Without a blank
    // the message is kept whole.
    const int blank = message.find(' ', 0);
    if (blank < 0)
        return message;
    return message.mid(blank + 1, -1);
}

} // namespace

int CErrorTrace::count() const
{
    return m_lines.count();
}

const CString& CErrorTrace::line(int index) const
{
    return m_lines[index];
}

void CErrorTrace::addLine(const CString& text)
{
    m_lines.add(text);
}

CErrorTrace* appendError(CErrorTrace* chain, const CString& sourcePath, int line, const CString& objectName,
                         const CString& message, const CString& arg1, const CString& arg2, const CString& arg3,
                         const CString& arg4, const CString& arg5)
{
    if (!chain)
        chain = new CErrorTrace;
    if (!message.isEmpty()) {
        const CString* arguments[5] = {&arg1, &arg2, &arg3, &arg4, &arg5};
        // The key goes before the arguments are filled in, so a percent sign in it is never taken
        // for a placeholder.
        chain->addLine(messageText(message).format(arguments, 5));
    }
    CString location(sourcePath);
    location.appendC("( ");
    location.append(CString::fromInt(line));
    if (objectName.isEmpty()) {
        location.appendC(" )");
    } else {
        location.appendC(" ) // ");
        location.append(objectName);
    }
    chain->addLine(location);
    return chain;
}

bool errorsToString(CErrorTrace* chain, CString& text, bool allLines)
{
    text.assign(g_emptyString);
    if (!chain)
        return false;
    const int lines = allLines ? chain->count() : (chain->count() > 0 ? 1 : 0);
    for (int i = 0; i < lines; ++i) {
        text.append(chain->line(i));
        text.appendC("\r\n");
    }
    // The pointer was passed by value, so the caller's own copy dangles from here on and must not
    // be used.
    delete chain;
    return true;
}

void showFatalErrorWindow(CErrorTrace*& chain)
{
    CString details;
    if (chain) {
        // logErrors leaves the chain alive, so its lines can still be read below and it must be
        // deleted here.
        logErrors(chain);
        for (int i = 0; i < chain->count(); ++i) {
            details.append(chain->line(i));
            details.appendC("\r\n");
        }
        delete chain;
        chain = nullptr; // a caller that used the variable again would find nothing to free twice
    } else {
        details.assign(kNoDetails);
    }
    platform::runFatalErrorWindow(kFatalWindowTitle, fatalNotice(), details);
}

} // namespace qor
