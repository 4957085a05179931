// Catches broken contracts inside a test instead of stopping the process: while a CAssertCapture
// lives, QOR_ASSERT failures are counted and their messages kept, and the checked code goes on
// past them (so a test can also see what the code does after refusing). Not thread-safe: one
// capture at a time, failures raised on the test's own thread.
#pragma once

#include <string>
#include <vector>

#include "Core/QorAssert.h"

namespace qor::test {

class CAssertCapture {
public:
    CAssertCapture() { previous = setAssertHandler(&record); }
    ~CAssertCapture()
    {
        setAssertHandler(previous);
        messages().clear();
    }
    CAssertCapture(const CAssertCapture&) = delete;
    CAssertCapture& operator=(const CAssertCapture&) = delete;

    // The messages of the failures seen so far, in order.
    const std::vector<std::string>& failures() const { return messages(); }
    // Whether some failure's message contains text.
    bool saw(const std::string& text) const
    {
        for (const std::string& m : messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }
    static void record(const char*, int, const char*, const char* message) { messages().push_back(message); }

    AssertHandler previous = nullptr;
};

} // namespace qor::test
