// CAudioProcessTerminalBase: what every terminal process shares, whatever its module class. A
// terminal process hosts module objects (CAudioModule): one instance per channel of its input port 0
// (each serving that channel's parameter group) or, with "is-terminal-whole", one instance for all
// of them. CAudioProcessTerminal<T> (CAudioProcessTerminal.h) adds the module class: it constructs
// T, calls T's hooks and runs T's processing in its sub-block loop; the algorithms here are written
// once for all module classes.
//
// Parameters. init binds every parameter allocation of the definition (ascending "index" = key)
// into moduleParams; modules reach the bound copies by key (getModuleParam). A change reaches the
// instances it concerns (every instance for a copy scoped to group 0, for an "is-group0" definition
// with group 0 changed, or with "use-all-param-groups"; otherwise the instances whose group
// changed) in one of two ways at the start of the sub-block in which it falls due (rebuild):
//   - in place: T::update on the module in service;
//   - smooth (the definition's "is-smooth-update", or a key listed in "smooth-update-params"): a
//     renewal (renewModule): a fresh module takes the current values and the output moves from
//     the old module to the new one along a raised cosine of xfadeFrames frames ("xfade-length"
//     seconds, at least 0.0001, times the sample rate, rounded half away from zero), after the new
//     module's added latency. A smooth change during a fade waits for its end and renews again from
//     the values current then; it is never lost, and fades never overlap.
// A full rebuild (the links changed: relinked) ends every fade at once, makes the instances follow
// port 0's channels, configures them for the sample rate and input latency, and updates every
// module in place with every value changed (never a fade); the outputs are then published anew
// (restartOutputLinks).
//
// Sub-block (CAudioProcessTerminal<T>::process): every module of terminals runs (each instance's
// module, then its previous module while it fades), mixCrossfade runs for every fading instance,
// and every output entry is published to the consumers (one reference handed over; queued to each
// consumer, released without one). An entry whose module wrote no output is not published.
//
// Module objects are recycled: a retired module goes to spareModules and serves the next renewal
// or new instance; steady operation with parameter changes constructs none after the first ones.
// Modules are deleted only by the destructor.
//
// Ownership: owns its instances (and through them their modules) and the spare modules; the lists
// terminals, fadingInstances and outputEntries point into them.
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "CAudioModule.h"

#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CPtrArray.h"
#include "Core/CRecordArray.h"

#include <cstdint>

namespace qor {

class CAudioModuleInstance;

// A parameter allocation of the definition as the process binds it.
struct CAudioModuleParamRecord {
    int32_t key = 0;
    int32_t changedGroups = 0; // bit g: group g changed since the last rebuild (written by the clock)
    uint8_t isSmooth = 0;      // named in "smooth-update-params"
    CAudioParamCopy* value = nullptr;
};

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    static constexpr double kMinXfadeSeconds = 0.0001;
    static constexpr int32_t kMaxOutputEntries = 32;

    CAudioProcessTerminalBase() = default;
    // Deletes the spare modules and the instances (last first), which release what they hold.
    ~CAudioProcessTerminalBase() override;

    // Binds the definition's allocations into moduleParams and reads "xfade-length". Never fails.
    CErrorTrace* init() override;
    // The base flush (input links), then: timed entries cancelled, every instance's module drops
    // its signal history (T::flushState), every fade ends at once with the new module in service.
    // A renewal that was waiting for a fade's end is applied in place.
    void flush() override;
    // See above; run by the clock step at the start of a sub-block.
    void rebuild() override;

    // Stores the bound copy of key in *value; a key the definition does not allocate writes
    // nothing and logs "regModuleParam error <key> <process name>".
    void getModuleParam(int32_t key, CAudioParamCopy** value) const;
    // Finds in the input port portId the channels matching refs[0 .. count-1] by key and group.
    // With count 1 the first entry with both equal, else the last entry of the same group; with
    // more, per reference the first entry with both equal. Unmatched results (and all results when
    // the port does not exist) are invalid ports.
    void findPortBuffers(CAudioModulePort* out, const CAudioModulePort* refs, int32_t count, int32_t portId) const;
    // Publishes the outputs anew: a new generation on every consumer link at the first module's
    // sample rate (the process's without an instance), one output channel per entry of every
    // instance's module, and outputEntries rebuilt to match.
    void restartOutputLinks();
    // terminals = every instance's module, followed by its previous module while it fades.
    void collectTerminals();
    // Replaces the instance's module by a fresh one holding the current values. True when a
    // cross-fade started; false when the new module took over at once (its entries differ in count,
    // key or group from the old one's).
    bool renewModule(CAudioModuleInstance* instance);
    // Makes the instances follow the channels of input port 0.
    void syncInstances();
    // Mixes the instance's fade over the current sub-block into fresh buffers, which become the
    // new module's outputs; both modules' own outputs are released.
    void mixCrossfade(CAudioModuleInstance* instance);
    // The instance at index.
    CAudioModuleInstance* instanceAt(int index) const { return instances.getAs<CAudioModuleInstance>(index); }

    uint8_t isOutputRestartNeeded = 0;
    CAudioModuleEntry* outputEntries[kMaxOutputEntries] = {};
    int32_t outputEntryCount = 0;
    uint8_t isOutputListDirty = 0;
    uint8_t isTerminalListDirty = 0;
    CPtrArray instances;       // CAudioModuleInstance*, owned
    CPtrArray terminals;       // CAudioModule*, the modules that run in a sub-block
    CPtrArray spareModules;    // CAudioModule*, owned
    CPtrArray fadingInstances; // CAudioModuleInstance*
    int32_t xfadeFrames = 0;
    double xfadeSeconds = 0.0;
    CRecordArray<CAudioModuleParamRecord> moduleParams;

protected:
    // What the module class supplies (CAudioProcessTerminal<T>).
    virtual CAudioModule* newModule() = 0;
    virtual void configureModule(CAudioModule* module) = 0;
    virtual void updateModule(CAudioModule* module) = 0;
    virtual void flushModule(CAudioModule* module) = 0;
    virtual int32_t moduleEntryLimit() const = 0;

    // The end of a sub-block after the modules ran: fades mixed, outputs published, clock advanced.
    void finishSubBlock();

private:
    // The last spare module, or a new one bound to this process.
    CAudioModule* takeModule();
    void retireModule(CAudioModule* module);
    // Ends every fade at once, the new module staying in service; with applyPending a renewal that
    // waited for a fade's end is applied in place.
    void endAllFades(bool applyPending);
    void finishFade(CAudioModuleInstance* instance);
    // Entries from the ports: key and group of each port, the given latency, no output.
    void setEntries(CAudioModule* module, int32_t latency) const;
    // Full rebuild: ports assigned and instances (re)configured where needed.
    void configureInstances();
    // Raises every flag of a full update and runs it.
    void updateFully(CAudioModule* module);
    // The parameter pass: true when a change concerns some instance; smooth tells how to apply it.
    bool markChangedInstances(bool& smooth);
    void applyChanges(bool smooth);
    void completeFades();
    void rebuildOutputList();
    void publishOutputs();
};

} // namespace qor
