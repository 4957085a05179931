#include "CView.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/CView";

} // namespace

CObject* CView::create(CObjectClass* record)
{
    CView* object = new CView();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CView::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerCommand(CString("request-view-area-updates"),
                            QOR_COMMAND_HANDLER(CView, onRequestViewAreaUpdates, kSourcePath));
}

CErrorTrace* CView::onRequestViewAreaUpdates()
{
    m_areaUpdatesRequested = true;
    return nullptr;
}

} // namespace qor
