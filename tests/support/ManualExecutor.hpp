#pragma once

#include "platform/MainThreadExecutor.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace oskel::test {

// A main thread without a main loop: posted tasks wait until the test runs
// them, so a test decides exactly when results arrive.
class ManualExecutor : public platform::MainThreadExecutor {
public:
    void post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_all();
    }

    // Waits for posted tasks and runs them until `done`.
    void runUntil(const std::function<bool()>& done) override
    {
        while (!done()) {
            waitForTask();
            runPending();
        }
    }

    // Waits until a task is queued (a worker handed a result over).
    void waitForTask()
    {
        std::unique_lock lock(m_mutex);
        m_posted.wait(lock, [this] { return !m_tasks.empty(); });
    }

    // Runs the tasks queued now (not those they queue); returns how many.
    std::size_t runPending()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (auto& task : tasks)
            task();
        return tasks.size();
    }

    std::size_t pendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace oskel::test
