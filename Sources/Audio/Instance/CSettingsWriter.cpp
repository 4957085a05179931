#include "CSettingsWriter.h"

#include "Core/CApplicationData.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qor::settingsWriter {

namespace {

struct CWrite {
    CApplicationData* store;
    CString key;
    CString text;
    void* sender;
};

class CWriterThread {
public:
    ~CWriterThread() { stop(); }

    void retain()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_users;
    }
    // The last user stops the thread once it has written what was queued.
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (--m_users > 0)
                return;
        }
        stop();
    }

    void queue(CApplicationData& store, const CString& key, const CString& text, void* sender)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_writes.push_back(CWrite{&store, key, text, sender});
            ++m_queued;
            if (!m_running) {
                // A thread that ended (a stop raced with this write) is joined first.
                if (m_thread.joinable())
                    m_thread.join();
                m_running = true;
                m_thread = std::thread([this] { run(); });
            }
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const uint64_t target = m_queued;
        m_done.wait(lock, [&] { return m_written >= target || !m_running; });
    }

private:
    void stop()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stopping = true;
            ending = std::move(m_thread);
        }
        m_wake.notify_all();
        if (ending.joinable())
            ending.join();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = false;
        m_done.notify_all();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_writes.empty(); });
            if (m_writes.empty()) {
                m_running = false;
                m_done.notify_all();
                return;
            }
            CWrite write = m_writes.front();
            m_writes.pop_front();
            lock.unlock();
            write.store->writeStringValue(write.key, write.text, write.sender);
            lock.lock();
            ++m_written;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<CWrite> m_writes;
    uint64_t m_queued = 0;
    uint64_t m_written = 0;
    bool m_stopping = false;
    int m_users = 0;
    bool m_running = false; // a thread runs run() (set by queue, cleared by run as it returns)
    std::thread m_thread;
};

CWriterThread& writer()
{
    static CWriterThread instance;
    return instance;
}

} // namespace

void queue(CApplicationData& store, const CString& key, const CString& text, void* sender)
{
    writer().queue(store, key, text, sender);
}

void flush()
{
    writer().flush();
}

void retain()
{
    writer().retain();
}

void release()
{
    writer().release();
}

} // namespace qor::settingsWriter
