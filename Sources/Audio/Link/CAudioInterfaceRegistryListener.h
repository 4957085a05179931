// CAudioInterfaceRegistryListener: an editor object that follows one parameter registry through
// the interface client (CAudioInterfaceClient::listenRegistry): its program and factory preset
// names, and the presets and banks it asks for. Calls arrive on the editor's thread; arguments are
// valid only during the call. Every operation but onRegistryListened does nothing by default.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CAudioPreset;
class CAudioPresetBank;
class CString;
class CStringArray;

class CAudioInterfaceRegistryListener : public CCheckedObject {
public:
    virtual ~CAudioInterfaceRegistryListener() = default;
    // Once, from listenRegistry, after the listen command was sent (and the registry's first name
    // lists delivered) and the new listener id stored in the caller's variable.
    virtual void onRegistryListened() = 0;
    // The factory presets' names (factory true, current -1) or the session bank's program names
    // with the current program's index.
    virtual void onRegistryUpdate(bool factory, const CString& registryId, const CStringArray& names, int32_t current)
    {
        (void)factory;
        (void)registryId;
        (void)names;
        (void)current;
    }
    // The preset or bank asked for with requestPreset / requestBank, with its request tag.
    virtual void onPresetData(int32_t requestTag, CAudioPreset& preset)
    {
        (void)requestTag;
        (void)preset;
    }
    virtual void onBankData(int32_t requestTag, CAudioPresetBank& bank)
    {
        (void)requestTag;
        (void)bank;
    }
    // The audio side refused a preset whose activation had waited behind the editor's edits, with
    // the refusal tag given to activatePreset.
    virtual void onPresetRefused(int32_t refusalTag) { (void)refusalTag; }
};

} // namespace qor
