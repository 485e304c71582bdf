/*
 * Keeps drawn icons in a map keyed by everything a picture depends on and draws misses on one
 * low-priority worker thread. request queues a job at the front and records the callback under its
 * key; work draws outside the lock and posts the result to the main thread, which stores it and
 * calls the waiting callbacks. One mutex guards the map, callbacks, queue and stop flag.
 */
#include "IconCache.hpp"

#include "manager/icons/CustomIconImage.hpp"
#include "manager/icons/IconRenderer.hpp"
#include "platform/TextSegmentation.hpp"

#include <cairo.h>
#include <sys/resource.h>
#include <unistd.h>

namespace oskel::ui {

namespace {

    void combine(std::size_t& seed, std::size_t value)
    {
        // Mixes each value into the running seed, so the order of the fields affects the result.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }

    std::size_t hashText(std::string_view text) { return std::hash<std::string_view>()(text); }

    // Pictures are hashed through their library text, which equal bytes
    // share, so a hash never decodes a picture.
    std::size_t hashPicture(const std::optional<LazyBytes>& picture)
    {
        // Adding 1 keeps a present picture apart from an absent one, which hashes to 0.
        return picture ? hashText(picture->libraryText()) + 1 : 0;
    }

} // namespace

std::size_t IconCache::specHash(const IconSpec& spec)
{
    std::size_t seed = 0;
    combine(seed, static_cast<std::size_t>(spec.badge));
    combine(seed, hashText(spec.badgeValue));
    combine(seed, hashText(spec.colorName));
    combine(seed, hashPicture(spec.baseImage));
    combine(seed, hashPicture(spec.customImage));
    // The same +1 keeps an absent setting (0) apart from its first enumerator (1).
    combine(seed, spec.customImageStyle ? static_cast<std::size_t>(*spec.customImageStyle) + 1 : 0);
    combine(seed, spec.theme ? static_cast<std::size_t>(*spec.theme) + 1 : 0);
    combine(seed, hashPicture(spec.darkBaseImage));
    return seed;
}

std::string IconCache::key(const Instance& instance)
{
    // The first character as userCharacters splits the name; an empty name adds nothing after the
    // last separator.
    auto first = platform::userCharacters(instance.name, 1);
    return instance.id.uuidString() + "|" + std::to_string(specHash(instance.icon)) + "|"
        + instance.targetPath.value_or("") + "|" + (first.empty() ? std::string() : first.front());
}

IconCache::Image IconCache::draw(const Instance& instance)
{
    auto rendered = IconRenderer().render(renderedSize, baseIcon(instance), instance.icon, instance.name);
    if (!rendered)
        return nullptr;
    auto stored = RgbaImage::create(storedSize, storedSize);
    if (!stored)
        return nullptr;
    cairo_t* context = cairo_create(stored->surface());
    // Renders at 512 and paints scaled by 256 / 512 = 0.5, with a smoothing filter, into the
    // 256-pixel image.
    double scale = static_cast<double>(storedSize) / renderedSize;
    cairo_scale(context, scale, scale);
    cairo_set_source_surface(context, rendered->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_flush(stored->surface());
    return std::make_shared<const RgbaImage>(*stored);
}

// Members start in declaration order, so the worker, declared last, starts only after the mutex,
// queue and maps it reads exist.
IconCache::IconCache(Post post)
    : m_post(std::move(post))
    , m_lifetime(std::make_shared<IconCache*>(this))
    , m_worker([this] { work(); })
{
}

IconCache::~IconCache()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Pending jobs are dropped; join then waits for a draw already under way, whose posted
        // result finds the lifetime expired once the members are gone.
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

std::optional<IconCache::Image> IconCache::cached(const Instance& instance) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_images.find(key(instance));
    if (found == m_images.end())
        return std::nullopt;
    return found->second;
}

void IconCache::request(const Instance& instance, std::function<void()> ready)
{
    auto wanted = key(instance);
    {
        std::lock_guard lock(m_mutex);
        // A failed draw is stored as an empty image too, so it is not retried and later requests
        // for it call nothing.
        if (m_images.contains(wanted))
            return;
        auto& waiting = m_waiting[wanted];
        bool queued = !waiting.empty();
        waiting.push_back(std::move(ready));
        if (queued) {
            // Asked again: draw it sooner.
            for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job)
                if (job->key == wanted) {
                    auto moved = std::move(*job);
                    m_jobs.erase(job);
                    // The loop stops here because erasing invalidated the iterator.
                    m_jobs.push_front(std::move(moved));
                    break;
                }
        } else {
            m_jobs.push_front({ wanted, instance });
        }
    }
    m_wake.notify_one();
}

void IconCache::work()
{
    // Drawing yields to the main thread: a window that fills with hundreds
    // of cards draws its frames first and its icons in the time left over.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::weak_ptr<IconCache*> lifetime = m_lifetime;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        auto image = draw(job.instance);
        m_post([lifetime, key = std::move(job.key), image = std::move(image)] {
            auto alive = lifetime.lock();
            if (!alive)
                return;
            IconCache& cache = **alive;
            std::vector<std::function<void()>> waiting;
            {
                std::lock_guard lock(cache.m_mutex);
                cache.m_images[key] = image;
                // Callbacks are moved out and run after the lock is released, so one may call
                // cached or request without deadlocking.
                waiting = std::move(cache.m_waiting[key]);
                cache.m_waiting.erase(key);
            }
            for (auto& ready : waiting)
                if (ready)
                    ready();
        });
    }
}

} // namespace oskel::ui
