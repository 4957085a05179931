// CNestingScope: counts one level of a nesting for as long as it lives (a thread_local depth
// counter of a recursion that input can drive: binding deliveries, template instantiations).
// The owner compares the counter with its bound before it makes a scope.
#pragma once

namespace qor {

class CNestingScope {
public:
    explicit CNestingScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~CNestingScope() { --m_depth; }
    CNestingScope(const CNestingScope&) = delete;
    CNestingScope& operator=(const CNestingScope&) = delete;

private:
    int& m_depth;
};

} // namespace qor
