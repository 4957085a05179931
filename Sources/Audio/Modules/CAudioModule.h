// CAudioModule: the base of the module objects that a terminal process (CAudioProcessTerminal<T>)
// hosts: one per channel of the process's input port 0, or one for all of them when the definition
// sets "is-terminal-whole". A module object holds the per-channel signal state and submits the
// kernel calls; the process decides when it is configured, updated, run, cross-faded and retired.
//
// What a module class T provides (the template calls these on T directly, not through the vtable):
//   T()                   a zero-state module; only its own non-zero initial values (a handle of -1)
//   void bindParams()     binds each of its keys in ascending order with bindParam (virtual; once
//                         per object, right after construction)
//   void configure()      optional: runs each time the object is configured for its channels (a
//                         relink that changes its port count, sample rate or input latency, an
//                         unconfigured instance, and the fresh module of a renewal), after ports,
//                         entries, configSampleRate, configLatency and sampleRate are set;
//                         needsConfigure is 1 only for the first call (the module clears it)
//   void update()         brings the module to its bound values: needsUpdate raised means every
//                         value counts as changed and all state restarts (a full rebuild, or a fresh
//                         module of a renewal; every changed flag is raised too); otherwise only the
//                         keys whose changed flag is raised changed. The caller clears the flags.
//   void processSubBlock() one sub-block of `frames` frames: for every entry i < entryCount it sets
//                         entries[i].output to a buffer holding one reference that it hands over:
//                         a fresh buffer a kernel fills (takeOutput), or the input (passInput)
//   void flushState()     optional: drops the signal history (the process is flushed)
//   static constexpr int32_t kMaxEntries   optional: how many entries the module writes (32; a
//                         module that serves only its first port says 1, and a whole-process
//                         definition then publishes only that entry)
// The destructor releases every buffer the module holds (not its entries' outputs, which it has
// handed over).
//
// Ports and entries. ports[i] names one channel of an input port: its table entry (channel number
// = key, group = ordinal) and the address of the port's pointer to the block that carries the
// current sub-block (handle). entries[i] is the matching output record: key, group, latency in
// frames and the output buffer of the current sub-block (kNoBuffer outside a sub-block).
//
// Parameters are read for the module's group and the process's element (readParamValue); a key
// whose binding failed leaves its value pointer null and reads as the module's default.
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessBase.h"

#include <cstdint>

namespace qor {

class CAudioEnv;
class CAudioProcessDefBase;
class CAudioProcessTerminalBase;
class CString;

// A module's binding of one key: the process's bound copy (null when unbound) and the flag that a
// change of the key raises.
struct CAudioModuleParam {
    CAudioParamCopy* value = nullptr;
    uint8_t changed = 0;
};

// One channel of an input port as a module reads it.
struct CAudioModulePort {
    const CAudioPortChannel* channel = nullptr; // the port's table entry: key and group
    CAudioLinkBlock* const* node = nullptr;     // the port's pointer to the current block

    bool isValid() const { return channel != nullptr; }
    int32_t key() const { return channel->block.key; }
    int32_t group() const { return channel->block.ordinal; }
    // The buffer of the current sub-block (the port keeps the reference).
    int32_t handle() const { return (*node)->handle; }
};

// One output channel of a module.
struct CAudioModuleEntry {
    int32_t key = 0;
    int32_t group = 0;
    int32_t latency = 0;
    int32_t output = CQUELMContext::kNoBuffer;
};

class CAudioModule {
public:
    static constexpr int32_t kMaxKeys = 32;
    static constexpr int32_t kMaxPorts = 32;
    static constexpr int32_t kMaxEntries = 32;

    CAudioModule() = default;
    virtual ~CAudioModule() = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;

    // Binds the module's keys (bindParam per key). The base binds nothing.
    virtual void bindParams() {}

    // The hooks' empty forms (see above).
    void configure() {}
    void update() {}
    void flushState() {}

    // Asks the process for the bound copy of key (logged there when the definition allocates none)
    // and points paramChanged[key] at the binding's flag. A key outside 0..31 is a broken contract.
    void bindParam(int32_t key, CAudioModuleParam& param);
    // The binding's value for the module's group and the process's element; defaultValue when it
    // is unbound or holds no value.
    double paramValue(const CAudioModuleParam& param, double defaultValue) const
    {
        return CAudioProcessBase::readParamValue(param.value, group, element, defaultValue);
    }
    // Raises or clears every bound key's changed flag.
    void setAllChanged(uint8_t value);

    // Output of an entry in a sub-block: passInput hands the entry's port buffer on with one more
    // reference (no kernel); takeOutput makes a fresh buffer of `frames` frames the output and
    // returns it for the kernel that fills it.
    void passInput(int32_t entry)
    {
        const int32_t input = ports[entry].handle();
        context->retainBuffer(input, 1);
        entries[entry].output = input;
    }
    int32_t takeOutput(int32_t entry)
    {
        entries[entry].output = context->allocBuffer(frames * 8);
        return entries[entry].output;
    }

    CAudioProcessTerminalBase* process = nullptr;
    const CString* processName = nullptr;
    CQUELMContext* context = nullptr;
    CAudioProcessDefBase* definition = nullptr;
    CAudioEnv* environment = nullptr;
    int32_t group = 0;
    int32_t slot = 0; // the channel of input port 0 this module serves; -1 for the whole-process one
    int32_t element = 0;
    uint8_t* paramChanged[kMaxKeys] = {};
    uint8_t isConfigured = 0;
    uint8_t needsConfigure = 1;
    uint8_t needsUpdate = 0;
    uint8_t isRenewRequested = 0;
    CAudioModulePort ports[kMaxPorts];
    int32_t portCount = 0;
    CAudioModuleEntry entries[kMaxPorts];
    int32_t entryCount = 0;
    double configSampleRate = 0.0;
    int32_t configLatency = 0;
    double sampleRate = 0.0;
    int32_t frames = 0;
};

} // namespace qor
