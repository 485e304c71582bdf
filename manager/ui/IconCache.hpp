#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/icons/RgbaImage.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace oskel::ui {

// The cards' icons, drawn once per run and kept for the whole run. Drawing an
// icon takes milliseconds (the original app's icon is decoded and the badge
// composed), so a miss is drawn on a worker thread of the cache's own and the
// card that asked is told on the main thread; cards show a blank tile until
// then. The most recent request is drawn first: the cards in view were bound
// last.
class IconCache {
public:
    // A drawn icon; an empty pointer when drawing gave nothing.
    using Image = std::shared_ptr<const RgbaImage>;
    // Runs a function on the main thread, from any thread.
    using Post = std::function<void(std::function<void()>)>;

    static constexpr int renderedSize = 512;
    static constexpr int storedSize = 256;

    explicit IconCache(Post post);
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // "<id>|<hash of the icon's settings>|<target path>|<first character of
    // the name>": everything the picture depends on, so an edit that changes
    // the icon misses and one that does not still hits.
    static std::string key(const Instance& instance);
    // Differs when the icons' settings differ (as far as a hash can tell).
    static std::size_t specHash(const IconSpec& spec);

    // The icon when it has been drawn (possibly empty); nothing on a miss.
    std::optional<Image> cached(const Instance& instance) const;
    // Draws the icon on the worker when it is missing and calls `ready` on
    // the main thread once it is in the cache; a hit calls nothing.
    void request(const Instance& instance, std::function<void()> ready);

    // Draws an instance's icon as the cache stores it; any thread.
    static Image draw(const Instance& instance);

private:
    struct Job {
        std::string key;
        Instance instance;
    };
    void work();

    Post m_post;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, Image> m_images;
    std::map<std::string, std::vector<std::function<void()>>> m_waiting;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    // Results posted after the cache is gone find this expired.
    std::shared_ptr<IconCache*> m_lifetime;
    std::thread m_worker;
};

} // namespace oskel::ui
