/*
 * Runs queued jobs one at a time on a single thread: enqueue appends under the mutex and wakes the
 * loop, which takes one job under the lock and runs it outside it. The destructor invalidates
 * pending deliveries, stops the loop and joins it.
 */
#include "BackgroundWorker.hpp"

namespace oskel {

BackgroundWorker::BackgroundWorker(platform::MainThreadExecutor& executor)
    : m_executor(executor)
{
    // Started last, once every member it reads exists.
    m_thread = std::thread([this] { loop(); });
}

BackgroundWorker::~BackgroundWorker()
{
    // Reset first, so deliveries already posted to the main thread find it gone.
    m_alive.reset();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_queued.notify_all();
    m_thread.join();
}

void BackgroundWorker::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_queued.notify_one();
}

void BackgroundWorker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace oskel
