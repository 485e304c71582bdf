/*
 * Holds the sign-in-links toggle of one instance and applies a change through runInBackground. The
 * constructor collects the app's routable schemes and reads the current handler state. setOn moves
 * the toggle at once, runs the handler change in the background, then in the returned continuation
 * writes the routes files and rereads the real state.
 */
#include "LinkRoutingSection.hpp"

#include "manager/routing/LinkRouter.hpp"
#include "manager/ui/InstanceFormSections.hpp"

namespace oskel {

LinkRoutingSection::LinkRoutingSection(UiServices& services, const Instance& instance)
    : m_services(services)
    , m_instance(instance)
{
    // With no app path or no lookup service, the scheme list stays empty and shown() is false.
    if (instance.kind == InstanceKind::app && instance.targetPath && services.routableSchemes)
        m_schemes = services.routableSchemes(*instance.targetPath);
    if (shown())
        m_isOn = readIsOn();
}

LinkRoutingSection::~LinkRoutingSection() = default;

bool LinkRoutingSection::readIsOn() const
{
    // One scheme Oskel doesn't handle makes the toggle read off.
    for (const auto& scheme : m_schemes)
        if (!LinkRouter::isOskelHandler(scheme, *m_services.routingSystem))
            return false;
    return true;
}

std::string LinkRoutingSection::caption() const { return signInCaption(m_schemes); }

void LinkRoutingSection::setOn(bool on)
{
    // A second switch while one is running is ignored.
    if (!shown() || m_busy)
        return;
    m_busy = true;
    m_error.reset();
    // Set before the work so the toggle moves at once; the continuation rereads the real state, so
    // a failed switch springs back.
    m_isOn = on;
    changed.emit();
    std::weak_ptr<bool> alive = m_alive;
    // The background part uses only these copies.
    auto schemes = m_schemes;
    std::filesystem::path target = *m_instance.targetPath;
    auto folder = m_services.store.outputFolder.url.get();
    auto* helper = m_services.routingHelper;
    auto* system = m_services.routingSystem;
    m_services.runInBackground([=, this]() -> std::function<void()> {
        std::optional<std::string> failure;
        try {
            LinkRouter::setDefaultHandler(on, schemes, target, folder, *helper, *system);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        return [=, this] {
            // The section may be destroyed while the work runs; once m_alive has expired, this
            // must not be touched.
            if (alive.expired())
                return;
            // The routes files follow only a handler change that took.
            if (!failure && m_instance.targetBundleID)
                LinkRouter::writeRoutes(on, schemes, *m_instance.targetBundleID, m_services.store);
            m_busy = false;
            m_error = failure;
            m_isOn = readIsOn();
            changed.emit();
        };
    });
}

} // namespace oskel
