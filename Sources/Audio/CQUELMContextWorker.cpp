/*
 * Holds the wake event from construction to destruction, closing it exactly once.
 */
#include "Audio/CQUELMContextWorker.h"

namespace qor {

CQUELMContextWorker::CQUELMContextWorker()
{
    uint32_t error = 0;
    m_wakeEvent = platform::createAutoResetEvent(error);
}

CQUELMContextWorker::~CQUELMContextWorker()
{
    platform::closeEvent(m_wakeEvent);
}

} // namespace qor
