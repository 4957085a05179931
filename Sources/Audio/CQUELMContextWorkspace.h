// Base of the workspaces a kernel context keeps for its users (filter design, real DFT), stored
// under an int32 id. The context owns a stored workspace and deletes it through this virtual
// destructor when another workspace is stored under the same id or when the context is destroyed;
// at that point the context's buffers are still intact, so a workspace may release the context
// buffers it holds in its destructor.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CQUELMContextWorkspace : public CCheckedObject {
public:
    // Ids of the workspaces in use.
    static constexpr int32_t kFilterDesignId = 0xFFFF; // 65535
    static constexpr int32_t kRealDFTId = 0xDFDF;      // 57311

    CQUELMContextWorkspace() = default;
    virtual ~CQUELMContextWorkspace() = default;
    CQUELMContextWorkspace(const CQUELMContextWorkspace&) = delete;
    CQUELMContextWorkspace& operator=(const CQUELMContextWorkspace&) = delete;
};

} // namespace qor
