// Test support: records the kernel calls a kernel context accepts (name, frames, constant,
// handles), through the context's call observer, while a CKernelCallLog lives. Recording allocates:
// do not combine it with an allocation counter.
#pragma once

#include "Audio/CQUELMContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor::test {

class CKernelCallLog {
public:
    struct Call {
        std::string name;
        int32_t frames;
        double constant;
        std::vector<int32_t> handles;
    };

    explicit CKernelCallLog(CQUELMContext& context) : m_context(context) { context.setCallObserver(&record, this); }
    ~CKernelCallLog() { m_context.setCallObserver(nullptr, nullptr); }
    CKernelCallLog(const CKernelCallLog&) = delete;
    CKernelCallLog& operator=(const CKernelCallLog&) = delete;

    // Kernel names in call order, without the "QUELM_" prefix.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Call& call : calls)
            out.push_back(call.name);
        return out;
    }
    // Frame counts of the calls of one kernel, in order.
    std::vector<int32_t> framesOf(const std::string& name) const
    {
        std::vector<int32_t> out;
        for (const Call& call : calls) {
            if (call.name == name)
                out.push_back(call.frames);
        }
        return out;
    }
    int count(const std::string& name) const { return static_cast<int>(framesOf(name).size()); }
    void clear() { calls.clear(); }

    std::vector<Call> calls;

private:
    static void record(void* user, const CQUELMKernelDesc& desc, int32_t frames, double constant,
                       const int32_t* handles)
    {
        auto* log = static_cast<CKernelCallLog*>(user);
        std::string name(desc.name);
        if (name.rfind("QUELM_", 0) == 0)
            name = name.substr(6);
        log->calls.push_back(Call{name, frames, constant, std::vector<int32_t>(handles, handles + desc.bufferCount)});
    }

    CQUELMContext& m_context;
};

} // namespace qor::test
