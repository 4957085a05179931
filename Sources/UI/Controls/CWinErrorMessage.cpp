/*
 * Adds a clipboard command to the draggable root view, on top of the names and the drag handling
 * it inherits.
 */
#include "CWinErrorMessage.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CWinErrorMessage";

} // namespace

CObject* CWinErrorMessage::create(CObjectClass* record)
{
    CWinErrorMessage* object = new CWinErrorMessage();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CWinErrorMessage::registerHandlers(CObjectClass* record)
{
    CWinDrag::registerHandlers(record);
    record->registerCommand("copy-to-clipboard", QOR_COMMAND_HANDLER(CWinErrorMessage, onCopyToClipboard, kSourcePath));
}

CErrorTrace* CWinErrorMessage::onCopyToClipboard()
{
    // The attribute is read at each run, so the copied text is the current one; the outcome of the
    // copy is not reported.
    getAttr("title-message").copyToClipboard();
    return nullptr;
}

} // namespace qor
