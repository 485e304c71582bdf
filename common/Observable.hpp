#pragma once

#include <functional>
#include <map>
#include <utility>

namespace oskel {

// A field that views follow. Assigning an equal value notifies nobody, so a
// view redraws only when something it shows really changed.
template <typename T> class Observable {
public:
    using Observer = std::function<void(const T&)>;
    using Token = int;

    Observable() = default;
    explicit Observable(T value)
        : m_value(std::move(value))
    {
    }

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    // Returns whether the value changed (and observers were told).
    bool set(T value)
    {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        // Copy first: an observer may add or remove observers.
        auto observers = m_observers;
        for (const auto& [token, observer] : observers)
            observer(m_value);
        return true;
    }

    // Changes the value in place through a function; notifies when it changed.
    template <typename F> bool modify(F&& change)
    {
        T copy = m_value;
        change(copy);
        return set(std::move(copy));
    }

    Token observe(Observer observer)
    {
        m_observers.emplace(++m_lastToken, std::move(observer));
        return m_lastToken;
    }
    void removeObserver(Token token) { m_observers.erase(token); }

private:
    T m_value {};
    std::map<Token, Observer> m_observers;
    Token m_lastToken = 0;
};

} // namespace oskel
