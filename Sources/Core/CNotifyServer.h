// CNotifyServer: the notify server of one object tree (an instance tree or an editor tree; the
// shared tree has none). Owned by the tree's root, which deletes it in its destructor; every object
// of the tree points to it.
//
// This holds the server's identity and its object counter: every object that joins the tree takes
// the counter's value as its listener id (the root 0, then 1, 2, ... in join order) and raises it
// by one, under the counter lock, so objects may join from any thread.
#pragma once

#include "CCheckedObject.h"
#include "Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CNotifyServer : public CCheckedObject {
public:
    // id: the server's key in the process-wide server registry (the first server gets 1).
    explicit CNotifyServer(int32_t id);
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    int32_t id() const { return m_id; }
    // Hands out the next listener id. Any thread.
    int32_t takeListenerId();

private:
    int32_t m_id;
    CCriticalSection m_counterLock;
    int32_t m_objectCounter = 0;
};

} // namespace qor
