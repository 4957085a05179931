// CVizListener: an object that receives visualisation records from the editor's visualisation
// exchange (CVizExchange), under the visualisation names it registered for.
//
// Threading: called on the editor's thread only, from inside the exchange's timer tick, reply
// handling and clear.
#pragma once

namespace qor {

class CAudioVizData;
class CString;

class CVizListener {
public:
    virtual ~CVizListener() = default;
    // Drop what is shown: the source went idle or the audio side reset the client.
    virtual void clearVizData() = 0;
    // One record published under name; record is borrowed for the call only. Returns whether the
    // record changed what the listener shows: the exchange slows its requests while records change
    // nothing (a listener that cannot tell answers true).
    virtual bool processVizData(const CString& name, CAudioVizData* record) = 0;
    // Every tick of the exchange while it rests (CVizExchange::isResting), after its request: a
    // listener that ages what it shows on a timer of its own does it here instead, so that one
    // timer ticks rather than several.
    virtual void onVizRestTick() {}
};

} // namespace qor
