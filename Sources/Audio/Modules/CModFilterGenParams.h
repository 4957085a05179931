// CModFilterGenParams: what the FIR and IIR filter modules share about their filter generators: the
// generator array their definition names by "gen-array", and their generator parameters, the
// parameter allocations that are none of the module's own keys.
//
// Generator parameters are registered once per module object (bind, from the module's first
// configure): the allocations in ascending key order, less the skipped names, take value indexes
// 0, 1, 2 ... in names (the map a design reads them by); each key's changed flag is the one shared
// flag `changed`, so a change of any of them raises it. An allocation whose key lies outside 0..31
// is registered without a changed flag (nothing reports its changes).
//
// A missing or mistyped array is not an error of the graph: the lookup's lines and "The 'gen-array'
// '<attribute>' not found in '<process>'." go to the debug log, and the module builds no filter.
//
// Ownership: the array lives in the shared tree; the copies are the process's bound copies. The
// name map belongs to this object. Threading: the thread that processes the graph.
#pragma once

#include "Audio/CInlineArray.h"
#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>
#include <initializer_list>

namespace qor {

class CAudioFilterGenArray;
class CAudioModule;
struct CAudioParamCopy;

class CModFilterGenParams {
public:
    static const CString kGenArrayAttr;

    CModFilterGenParams() = default;
    ~CModFilterGenParams() = default;
    CModFilterGenParams(const CModFilterGenParams&) = delete;
    CModFilterGenParams& operator=(const CModFilterGenParams&) = delete;

    // Finds the array and registers the generator parameters of the module's definition, skipping
    // the allocations whose parameter name is one of skipped.
    void bind(CAudioModule& module, std::initializer_list<const char*> skipped);

    int32_t count() const { return copies.count(); }
    // Whether every generator parameter's copy holds values (a design needs them all).
    bool hasAllValues() const;
    // Generator parameter i for the module's group at its element plus offset; 0 without values.
    double value(const CAudioModule& module, int32_t i, int32_t offset) const;
    // The value index of a name, or -1.
    int32_t indexOf(const CString& name) const;

    CAudioFilterGenArray* generators = nullptr;
    CInlineArray<CAudioParamCopy*, 4> copies; // by value index; null when the process has no such key
    CAudioFilterParamNames names;
    uint8_t changed = 0;
};

} // namespace qor
