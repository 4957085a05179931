/*
 * Moves a link to a new stream format while audio of the older formats may still be waiting to be
 * read.
 */
#include "CAudioLinkOutput.h"

#include "CAudioInputLink.h"

namespace qor {

CAudioLinkGeneration* CAudioLinkOutput::beginGeneration(double sourceRate)
{
    // With A holding blocks and B and C empty behind it, C and B are deleted and the reader stays
    // on A.
    while (!generations.isEmpty()) {
        const int last = generations.count() - 1;
        if (generations.at(last)->hasQueuedBlock())
            break;
        generations.removeAt(last);
    }
    // Taken before adopt, after which the list is no longer empty. If it is true, readFifo points
    // into a deleted generation until restartOn moves it.
    const bool readerLost = generations.isEmpty();
    CAudioLinkGeneration* generation = generations.adopt(new CAudioLinkGeneration(context, sourceRate));
    generation->consumerSteady = m_link->consumerSteady;
    if (m_link->consumerSteady != nullptr)
        *m_link->consumerSteady = 0;
    m_link->newest = generation;
    if (readerLost)
        m_link->restartOn(generation);
    return generation;
}

} // namespace qor
