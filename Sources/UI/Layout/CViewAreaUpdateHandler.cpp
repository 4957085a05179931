/*
 * Default answers for views that do not override the update calls: a trace line written on
 * request, and a compact-size step that succeeds without touching anything.
 */
#include "CViewAreaUpdateHandler.h"

#include "Core/CLogListener.h"

namespace qor {

CErrorTrace* CViewAreaUpdateHandler::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (!isDebug)
        return nullptr;
    CString line("handleViewAreaUpdate \"");
    line.append(debugName);
    line.appendC("\" Total=");
    line.append(total.toString());
    line.appendC(" Clip=");
    line.append(clip.nearlyEquals(total) ? CString("no") : clip.toString());
    logLine(line);
    return nullptr;
}

CErrorTrace* CViewAreaUpdateHandler::updateCompactSize()
{
    return nullptr;
}

} // namespace qor
