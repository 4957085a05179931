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
    // One record published under name; record is borrowed for the call only.
    virtual void processVizData(const CString& name, CAudioVizData* record) = 0;
};

} // namespace qor
