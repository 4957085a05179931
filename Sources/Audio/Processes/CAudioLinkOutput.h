// CAudioLinkOutput: the side of an input link (CAudioInputLink) that sources write through: the
// link's stream of generations, oldest first. The consumer reads the first generation; the source
// writes into the last one. Sources (processes publishing outputs, port forwards, and the plug-in
// instance feeding the host's input) keep a pointer to this view, never to the link.
//
// Ownership: owned by its link, which is owned by the consuming process's port. The view owns its
// generations.
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "CAudioLinkGeneration.h"

#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioInputLink;
class CQUELMContext;

class CAudioLinkOutput {
public:
    CAudioLinkOutput(CAudioInputLink* link, CQUELMContext* context) : context(context), m_link(link) {}
    CAudioLinkOutput(const CAudioLinkOutput&) = delete;
    CAudioLinkOutput& operator=(const CAudioLinkOutput&) = delete;

    // Starts a new stream format: deletes the generations at the end that never received a block
    // (no channel, or nothing queued on the first channel; the walk stops at the first that holds a
    // block), appends a new empty generation stamped with sourceRate and makes it the link's newest.
    // When every earlier generation was deleted the reader restarts on the new one (restart
    // marker); otherwise it reaches it after draining the ones before. Clears the consumer's steady
    // flag either way. The caller then adds the channels and writes into the returned generation.
    CAudioLinkGeneration* beginGeneration(double sourceRate);

    CAudioLinkGeneration* firstGeneration() const { return generations.isEmpty() ? nullptr : generations.at(0); }
    CAudioLinkGeneration* lastGeneration() const
    {
        return generations.isEmpty() ? nullptr : generations.at(generations.count() - 1);
    }
    // The link this view belongs to.
    CAudioInputLink* link() const { return m_link; }

    CQUELMContext* context;
    COwnedPtrArray<CAudioLinkGeneration> generations;

private:
    CAudioInputLink* m_link;
};

} // namespace qor
