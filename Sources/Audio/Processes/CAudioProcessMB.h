// CAudioProcessMB: the process made for a definition with "is-multiband": it splits every input
// port into frequency bands and runs one copy of the definition's own process per band (the band
// module, element index = band number), fed through filter processes made from the definitions
// that "multiband-lp" (required), "multiband-hp" and "multiband-pre" name (object paths relative to
// the definition, usually prototypes). Every band module is an output delegate, so each consumer
// receives one link per band. The process itself does no signal work (isLeaf 0).
//
// Bands. The band-count parameter ("multiband-count-param", 1 without values) rounded half away
// from zero bounds the count n; the band-frequency parameter ("multiband-freq-param") gives the
// frequencies. The count is 1 plus the number of leading frequencies that are ascending (equal
// neighbours allowed), not negative and below half the sample rate, at most n - 1 of them and never
// more than kMaxBands - 1; both parameters are read in group 0 with the definition's "is-group0",
// else in the process's group.
//
// Chains per band k and input port i (P this process): with a high-pass definition the bands form a
// cascade (band 0 filters the input, band k > 0 the high-pass output of band k - 1, the last band
// takes the last high-pass output unfiltered; the pre stage sits behind the low-pass); without one
// every band but a single one filters the input in parallel with its low-pass. A single band takes
// every port straight: P's port i feeds the module's port i. Filters take their input on port 0 and
// feed the module's port i. Filter processes and modules are made by createProcess as inner
// processes (neither stacked nor multi-band again, group and group scoping of this process,
// element = band number); a failed one is logged and kept.
//
// Rebuild (at the start of a sub-block, when a parameter change fell due or the links changed):
// the band count is recomputed; chains follow the process's ports (removals from the last band
// down, additions from the first band up, so that a cascade is always fed from a band that has its
// chain); then bands are added or removed, touching only the bands that must change (the last band
// of a cascade and a single band are rebuilt whenever that role changes).
//
// Threading: the processing thread, including the creation and deletion of processes in rebuild.
#pragma once

#include "CAudioParamCopy.h"
#include "CAudioProcessBase.h"

#include "Audio/CInlineArray.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioProcessDefBase;

// The chain of one input port in one band. Processes owned; null where the case makes none.
struct CAudioProcessMBChain {
    int32_t port = 0;
    CAudioProcessBase* lowPass = nullptr;
    CAudioProcessBase* highPass = nullptr;
    CAudioProcessBase* pre = nullptr;
    // The module takes the port without a filter of its own: from the process's port (a single
    // band) or from the high-pass of the band below (the last band of a cascade).
    bool direct = false;
};

class CAudioProcessMBBand {
public:
    CAudioProcessMBBand() = default;
    // Deletes the module, then the high-pass, low-pass and pre processes, each from the last port.
    ~CAudioProcessMBBand();
    CAudioProcessMBBand(const CAudioProcessMBBand&) = delete;
    CAudioProcessMBBand& operator=(const CAudioProcessMBBand&) = delete;

    // The chain of a port, or null.
    CAudioProcessMBChain* chainOf(int32_t port);

    int32_t index = 0;
    CInlineArray<CAudioProcessMBChain, 2> chains; // ascending port
    CAudioProcessBase* module = nullptr;
};

class CAudioProcessMB : public CAudioProcessBase {
public:
    // Bands at most; more would let a parameter run the kernel context out of buffer slots.
    static constexpr int32_t kMaxBands = 64;

    CAudioProcessMB();
    // Deletes the bands (last first) with their processes, then the process-node part.
    ~CAudioProcessMB() override;

    // Fails without "multiband-freq-param" ("No 'multiband-freq-param' attribute defined."), without
    // "multiband-count-param" (the same for it), or when "multiband-lp" names no process definition
    // (the object lookup's chain). Binds the two parameters; no band exists yet.
    CErrorTrace* init() override;
    // The process-node flush, then every child.
    void flush() override;
    // See above.
    void rebuild() override;
    // The sub-block loop: begin, clock, end (the ports' blocks go on to the first process of every
    // chain), then every child.
    void process() override;
    // disconnectOutputs of every child, then of the process-node part.
    void disconnectOutputs() override;

    // The band count the parameters give now (see above).
    int32_t computeBandCount() const;

    CString lpName;
    CString hpName;
    CString preName;
    CString moduleName;
    CAudioParamCopy freqCopy;
    CAudioParamCopy countCopy;
    CPtrArray children; // CAudioProcessBase*: band by band, low-passes, pres, high-passes, module
    COwnedPtrArray<CAudioProcessMBBand> bands;
    CAudioProcessDefBase* preDef = nullptr;
    CAudioProcessDefBase* lpDef = nullptr;
    CAudioProcessDefBase* hpDef = nullptr;

private:
    // Brings a band's chains in line with the ports: removals only, or everything.
    void syncBandPorts(CAudioProcessMBBand* band, bool isLast, const CInlineArray<int32_t, 4>& ports, bool removeOnly);
    void setBandCount(int32_t count);
    void appendBand(bool isLast);
    // Tears a band's chains down and takes its module out of the outputs.
    void retireBand(CAudioProcessMBBand* band, bool isLast);
    void addBandChain(CAudioProcessMBBand* band, int32_t port, bool isLast);
    void removeBandChain(CAudioProcessMBBand* band, int32_t port);
    CAudioProcessBase* makeInner(CAudioProcessDefBase* def, const CString& innerName, int32_t band);
    // The high-pass of port in the band below band (null for band 0 or when it has none).
    CAudioProcessBase* highPassBelow(const CAudioProcessMBBand* band, int32_t port);
    void rebuildChildren();

    CInlineArray<int32_t, 4> m_ports; // the process's port ids, ascending
};

} // namespace qor
