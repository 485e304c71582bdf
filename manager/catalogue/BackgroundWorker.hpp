#pragma once

#include "platform/MainThreadExecutor.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace oskel {

// One thread that runs jobs in the order they were queued and hands each
// job's result to the main thread through the executor. Jobs run one at a
// time, so two of them never hold the library's lock against each other.
//
// Constructed, used and destroyed on the main thread. Destroying it waits for
// the job under way, drops the jobs not yet started, and drops the results
// not yet delivered, so no delivery ever reaches an owner that is gone.
class BackgroundWorker {
public:
    explicit BackgroundWorker(platform::MainThreadExecutor& executor);
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Runs `work` on the worker, then `deliver` with its result on the main
    // thread. `work` must not throw; it catches what its caller wants told.
    template <typename Result> void run(std::function<Result()> work, std::function<void(Result)> deliver)
    {
        enqueue([this, work = std::move(work), deliver = std::move(deliver), alive = std::weak_ptr<char>(m_alive)] {
            auto result = std::make_shared<Result>(work());
            m_executor.post([alive, deliver, result]() mutable {
                if (alive.lock())
                    deliver(std::move(*result));
            });
        });
    }

    platform::MainThreadExecutor& executor() { return m_executor; }

private:
    void enqueue(std::function<void()> job);
    void loop();

    platform::MainThreadExecutor& m_executor;
    // Checked on the main thread before each delivery; reset first when the
    // worker goes.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace oskel
