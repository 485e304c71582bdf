#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace oskel {

// Tells the views that a model changed; they read what they show again. A
// connection ends when its handle is destroyed, so a view that goes away is
// never called afterwards.
class ChangeSignal {
public:
    class Connection {
    public:
        Connection() = default;
        Connection(std::weak_ptr<std::map<int, std::function<void()>>> slots, int key)
            : m_slots(std::move(slots))
            , m_key(key)
        {
        }
        Connection(Connection&& other) noexcept { *this = std::move(other); }
        Connection& operator=(Connection&& other) noexcept
        {
            disconnect();
            m_slots = std::move(other.m_slots);
            m_key = other.m_key;
            other.m_slots.reset();
            return *this;
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { disconnect(); }

        void disconnect()
        {
            if (auto slots = m_slots.lock())
                slots->erase(m_key);
            m_slots.reset();
        }

    private:
        std::weak_ptr<std::map<int, std::function<void()>>> m_slots;
        int m_key = 0;
    };

    [[nodiscard]] Connection connect(std::function<void()> slot)
    {
        m_slots->emplace(++m_lastKey, std::move(slot));
        return Connection(m_slots, m_lastKey);
    }

    void emit() const
    {
        // A slot may connect or disconnect others: the keys are taken first
        // and each is looked up again, so a slot removed meanwhile is skipped.
        std::vector<int> keys;
        for (const auto& entry : *m_slots)
            keys.push_back(entry.first);
        auto slots = m_slots;
        for (int key : keys)
            if (auto found = slots->find(key); found != slots->end()) {
                auto slot = found->second;
                slot();
            }
    }

private:
    std::shared_ptr<std::map<int, std::function<void()>>> m_slots
        = std::make_shared<std::map<int, std::function<void()>>>();
    int m_lastKey = 0;
};

} // namespace oskel
