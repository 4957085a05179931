// Captures the debug log inside a test: while a CLogCapture lives it is the registered log
// listener and keeps every line (narrowed to 8 bits); the previous listener comes back after it.
// Not thread-safe: lines logged on the test's own thread.
#pragma once

#include <string>
#include <vector>

#include "Core/CLogListener.h"

namespace qor::test {

class CLogCapture : public CLogListener {
public:
    CLogCapture() : m_previous(logListener) { logListener = this; }
    ~CLogCapture() override { logListener = m_previous; }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void onLogLine(const CString& line) override
    {
        std::string text;
        for (int i = 0; i < line.length(); ++i)
            text.push_back(static_cast<char>(line.charAt(i)));
        lines.push_back(text);
    }

    std::vector<std::string> lines;

private:
    CLogListener* m_previous;
};

} // namespace qor::test
