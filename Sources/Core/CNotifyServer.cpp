#include "CNotifyServer.h"

namespace qor {

CNotifyServer::CNotifyServer(int32_t id) : m_id(id) {}

CNotifyServer::~CNotifyServer() = default;

int32_t CNotifyServer::takeListenerId()
{
    CCriticalSection::CScope scope(m_counterLock);
    return m_objectCounter++;
}

} // namespace qor
