#pragma once

#include "Subscription.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// What views follow. Everyone may read and observe; only the owner (the class
// named as the second template argument) changes the value. Observers are
// called synchronously, on the thread that changes the value, which for the
// store and every model is the main thread: none of these types is safe to
// touch from another thread.
namespace oskel {

namespace detail {

    // The observers of one field, called in the order they subscribed. An
    // observer may subscribe or unsubscribe (itself or others) while it is
    // called; one that was unsubscribed is not called afterwards, and a
    // subscription that outlives the field ends harmlessly.
    template <typename... Arguments> class ObserverList {
    public:
        using Observer = std::function<void(Arguments...)>;

        Subscription add(Observer observer)
        {
            auto id = ++m_state->lastId;
            m_state->observers.emplace(id, std::make_shared<Observer>(std::move(observer)));
            return Subscription([weak = std::weak_ptr<State>(m_state), id] {
                if (auto state = weak.lock())
                    state->observers.erase(id);
            });
        }

        void notify(const Arguments&... arguments) const
        {
            if (m_state->observers.empty())
                return;
            auto state = m_state;
            std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> observers(
                state->observers.begin(), state->observers.end());
            for (const auto& [id, observer] : observers)
                if (state->observers.contains(id))
                    (*observer)(arguments...);
        }

    private:
        struct State {
            std::map<std::uint64_t, std::shared_ptr<Observer>> observers;
            std::uint64_t lastId = 0;
        };
        std::shared_ptr<State> m_state = std::make_shared<State>();
    };

} // namespace detail

// A value. Setting an equal value notifies nobody, so a view redraws only when
// something it shows really changed.
template <typename T, typename Owner> class Observable {
public:
    using Observer = std::function<void(const T&)>;

    Observable() = default;
    explicit Observable(T value)
        : m_value(std::move(value))
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    // Calls `observer` with the new value after every change, until the
    // subscription is destroyed.
    [[nodiscard]] Subscription observe(Observer observer) const { return m_observers.add(std::move(observer)); }

private:
    friend Owner;

    // Returns whether the value changed (and observers were told).
    bool set(T value)
    {
        if (value == m_value)
            return false;
        m_value = std::move(value);
        m_observers.notify(m_value);
        return true;
    }

    T m_value {};
    mutable detail::ObserverList<const T&> m_observers;
};

// Something that happens rather than a value: every emission reaches every
// observer, also one equal to the one before (the same failure twice is two
// failures, and the user is told twice).
template <typename T, typename Owner> class Event {
public:
    using Observer = std::function<void(const T&)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription observe(Observer observer) const { return m_observers.add(std::move(observer)); }

private:
    friend Owner;

    void emit(const T& value) const { m_observers.notify(value); }

    mutable detail::ObserverList<const T&> m_observers;
};

// One change to an observable list, told as it is made: when an observer
// hears it, get() already shows the list with this change and none of the
// later ones, so a list model can apply each in turn (inserted: a new item at
// `index`; removed: the item that was at `index`; updated: the item at
// `index` has new contents; reset: anything may have changed, read it all).
struct ListChange {
    enum class Kind { inserted, removed, updated, reset };
    Kind kind = Kind::reset;
    std::size_t index = 0;

    bool operator==(const ListChange&) const = default;
};

// A list whose items are told apart by their `id` (unique within the list).
// A new list is compared with the current one item by item: items whose id
// went are removed, new ids are inserted, items with the same id but other
// contents are updated, in place. Only when the remaining items changed their
// order is the change a reset.
// Whether two of the items share an id. Found by sorting the ids: a hash set
// of thousands of them allocated a node for each.
template <typename T> bool anyIdRepeats(const std::vector<T>& items)
{
    std::vector<decltype(items.front().id)> ids;
    ids.reserve(items.size());
    for (const auto& item : items)
        ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

template <typename T, typename Owner> class ObservableList {
public:
    using Observer = std::function<void(const std::vector<T>&)>;
    using ChangeObserver = std::function<void(const ListChange&)>;

    ObservableList() = default;
    ObservableList(const ObservableList&) = delete;
    ObservableList& operator=(const ObservableList&) = delete;

    const std::vector<T>& get() const { return m_items; }
    operator const std::vector<T>&() const { return m_items; }

    // The whole list, once after all the item changes of one update.
    [[nodiscard]] Subscription observe(Observer observer) const { return m_observers.add(std::move(observer)); }
    // Each item change as it is made.
    [[nodiscard]] Subscription observeChanges(ChangeObserver observer) const
    {
        return m_changeObservers.add(std::move(observer));
    }

private:
    friend Owner;

    // Returns whether anything changed.
    bool set(std::vector<T> items)
    {
        if (items == m_items)
            return false;
        if (!applyItemChanges(items)) {
            m_items = std::move(items);
            m_changeObservers.notify(ListChange { ListChange::Kind::reset, 0 });
        }
        m_observers.notify(m_items);
        return true;
    }

    using Id = decltype(std::declval<const T&>().id);

    // Fills the empty list with `items`, one insertion after the other, or
    // gives false (with nothing moved) when an id repeats.
    bool fill(std::vector<T>& items)
    {
        if (anyIdRepeats(items))
            return false;
        m_items.reserve(items.size());
        for (std::size_t index = 0; index < items.size(); ++index) {
            m_items.push_back(std::move(items[index]));
            m_changeObservers.notify(ListChange { ListChange::Kind::inserted, index });
        }
        return true;
    }

    // Brings m_items to `items` one change at a time, moving the new and
    // changed items out of `items`; false (with nothing changed or moved)
    // when that takes a reordering or an id repeats.
    bool applyItemChanges(std::vector<T>& items)
    {
        if (m_items.empty())
            return fill(items);
        std::unordered_map<Id, std::size_t> target;
        target.reserve(items.size());
        for (std::size_t index = 0; index < items.size(); ++index)
            if (!target.emplace(items[index].id, index).second)
                return false;
        std::unordered_map<Id, std::size_t> seen;
        std::size_t lastPosition = 0;
        bool first = true;
        for (const auto& item : m_items) {
            if (!seen.emplace(item.id, 0).second)
                return false;
            auto found = target.find(item.id);
            if (found == target.end())
                continue;
            if (!first && found->second < lastPosition)
                return false;
            lastPosition = found->second;
            first = false;
        }
        // From the back, so that the indices still to come stay valid.
        for (std::size_t index = m_items.size(); index-- > 0;)
            if (!target.contains(m_items[index].id)) {
                m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
                m_changeObservers.notify(ListChange { ListChange::Kind::removed, index });
            }
        m_items.reserve(items.size());
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (index < m_items.size() && m_items[index].id == items[index].id) {
                if (!(m_items[index] == items[index])) {
                    m_items[index] = std::move(items[index]);
                    m_changeObservers.notify(ListChange { ListChange::Kind::updated, index });
                }
                continue;
            }
            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(items[index]));
            m_changeObservers.notify(ListChange { ListChange::Kind::inserted, index });
        }
        return true;
    }

    std::vector<T> m_items;
    mutable detail::ObserverList<const std::vector<T>&> m_observers;
    mutable detail::ObserverList<const ListChange&> m_changeObservers;
};

} // namespace oskel
