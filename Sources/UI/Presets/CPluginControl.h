// CPluginControl ("ui:plugin-control"; "ui.plugin-control" in the product): the editor's object
// that the A/B button, its copy button and the reset button address. Until the preset manager
// stands behind it, it only records its commands: each "on-ab" and "on-copy" is counted and
// written to the debug log, and nothing is sent to the audio side.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace qor {

class CPluginControl : public CObject {
public:
    CPluginControl() = default;
    ~CPluginControl() override = default;

    static CObject* create(CObjectClass* record);
    // The object's names, then the commands "on-ab" and "on-copy" (no argument record).
    static void registerHandlers(CObjectClass* record);

    // Command "on-ab": the swap of the current state with the other one. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onAb();
    // Command "on-copy": the copy of the current state into the other one. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onCopy();

    int32_t abCount = 0;
    int32_t copyCount = 0;
};

} // namespace qor
