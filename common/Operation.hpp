#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace oskel {

// The handle of work that runs elsewhere and ends on the main thread: its
// result or its failure, and functions to call when it ends. Copies share one
// operation. Everything here happens on the main thread (the worker hands its
// result over through the main-thread executor before finish() is called), so
// the handle needs no lock.
template <typename T> class Operation {
public:
    using Completion = std::function<void(const Operation&)>;

    Operation()
        : m_state(std::make_shared<State>())
    {
    }

    bool isDone() const { return m_state->done; }

    // The result, or the failure rethrown. Only once the operation is done.
    const T& result() const
    {
        if (!m_state->done)
            throw std::logic_error("The operation has not ended yet.");
        if (m_state->failure)
            std::rethrow_exception(m_state->failure);
        return *m_state->value;
    }
    // The failure, or null when the operation succeeded (or runs still).
    std::exception_ptr failure() const { return m_state->failure; }
    // What the failure says to the user (its what()), or nothing when the
    // operation succeeded or runs still. A failure that is not a
    // std::exception is rethrown.
    std::optional<std::string> failureText() const
    {
        if (!m_state->failure)
            return std::nullopt;
        try {
            std::rethrow_exception(m_state->failure);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    }

    // Calls `completion` once when the operation ends; at once when it
    // already has.
    void whenDone(Completion completion) const
    {
        if (m_state->done)
            completion(*this);
        else
            m_state->completions.push_back(std::move(completion));
    }

    // For the code that runs the operation: ends it, once.
    void finish(T value) const
    {
        m_state->value = std::move(value);
        end();
    }
    void fail(std::exception_ptr failure) const
    {
        m_state->failure = std::move(failure);
        end();
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr failure;
        std::vector<Completion> completions;
    };

    void end() const
    {
        if (m_state->done)
            throw std::logic_error("The operation has ended already.");
        m_state->done = true;
        for (auto& completion : std::exchange(m_state->completions, {}))
            completion(*this);
    }

    std::shared_ptr<State> m_state;
};

} // namespace oskel
