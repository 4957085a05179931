#include "CPluginControl.h"

#include "Core/CLogListener.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Presets/CPluginControl";

void logCall(const CObject* control, const char* command, int32_t count)
{
    CString line("Plug-in control ");
    line.append(control->fullName);
    line.appendC(": ");
    line.appendC(command);
    line.appendC(" #");
    line.append(CString::fromInt(count));
    logLine(line);
}

} // namespace

CObject* CPluginControl::create(CObjectClass* record)
{
    auto* object = new CPluginControl();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CPluginControl::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand("on-ab", QOR_COMMAND_HANDLER(CPluginControl, onAb, kSourcePath));
    record->registerCommand("on-copy", QOR_COMMAND_HANDLER(CPluginControl, onCopy, kSourcePath));
}

CErrorTrace* CPluginControl::onAb()
{
    logCall(this, "on-ab", ++abCount);
    return nullptr;
}

CErrorTrace* CPluginControl::onCopy()
{
    logCall(this, "on-copy", ++copyCount);
    return nullptr;
}

} // namespace qor
