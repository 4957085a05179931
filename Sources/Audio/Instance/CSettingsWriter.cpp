/*
 * Runs settings writes one after another on a single background thread, so a caller pays for a
 * short lock and a copy instead of the disk. Both free functions reach one shared worker, whose
 * mutex guards the pending writes and two running counts that flush compares.
 */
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
    ~CWriterThread()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void queue(CApplicationData& store, const CString& key, const CString& text, void* sender)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_writes.push_back(CWrite{&store, key, text, sender});
            ++m_queued;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The target is fixed on entry: with 5 queued and 3 written, flush waits for 5, and a
        // sixth write queued meanwhile does not prolong it.
        const uint64_t target = m_queued;
        m_done.wait(lock, [&] { return m_written >= target || !m_thread.joinable(); });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stopping || !m_writes.empty(); });
            // Stopping alone does not end the loop: pending writes still run, as the thread
            // returns only once the queue is empty.
            if (m_writes.empty())
                return;
            CWrite write = m_writes.front();
            m_writes.pop_front();
            // The lock is open during the write so that queue need not wait for it; m_written
            // rises only afterwards, so flush also covers a write already taken off the queue.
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

} // namespace qor::settingsWriter
