/*
 * Sends the first port's sub-block through a delay line into a new output, tolerating a line that
 * no derived class has made yet.
 */
#include "CAudioRingModule.h"

#include "Audio/Processes/CAudioBufferRing.h"

namespace qor {

CAudioRingModule::~CAudioRingModule()
{
    delete ring;
}

void CAudioRingModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    if (ring == nullptr) {
        passInput(0);
        return;
    }
    ring->write(ports[0].handle(), takeOutput(0), frames);
}

void CAudioRingModule::flushState()
{
    if (ring != nullptr)
        ring->reset();
}

} // namespace qor
