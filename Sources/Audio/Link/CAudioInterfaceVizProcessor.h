// CAudioInterfaceVizProcessor: the editor's receiver of visualisation data (the visualisation
// exchange), set on the interface client while it lives. The client connector hands it the body
// of every "viz-data" and "export-slot-names" update on the editor's thread; an error chain it
// returns is logged and dropped there.
#pragma once

#include "Core/CCheckedObject.h"

namespace qor {

class CErrorTrace;
class CInputStream;

class CAudioInterfaceVizProcessor : public CCheckedObject {
public:
    virtual ~CAudioInterfaceVizProcessor() = default;
    // The "viz-data" payload: clock, groups of typed records, end marker.
    virtual CErrorTrace* onVizData(CInputStream& stream) = 0;
    // The "export-slot-names" payload: count, then (slot, name) entries.
    virtual CErrorTrace* onExportSlotNames(CInputStream& stream) = 0;
    // The processor's refresh rate in frames per second (at least 1.0); the link never asks.
    virtual double getFrameRate() = 0;
};

} // namespace qor
