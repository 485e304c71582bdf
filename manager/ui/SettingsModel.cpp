#include "SettingsModel.hpp"

#include "platform/LocaleText.hpp"

namespace oskel {

SettingsModel::SettingsModel(InstanceStore& store)
    : m_store(store)
{
    m_folder = m_store.outputFolder.url.observe([this](const auto&) { changed.emit(); });
    m_instances = m_store.instances.observe([this](const auto&) { changed.emit(); });
}

SettingsModel::~SettingsModel() = default;

std::string SettingsModel::folderText() const
{
    return m_store.outputFolder.url.get() ? m_store.outputFolder.displayPath() : "\u2014";
}

void SettingsModel::changeFolder(const std::filesystem::path& folder) { m_store.outputFolder.use(folder); }

std::filesystem::path SettingsModel::startingFolder() const { return m_store.outputFolder.startingFolder(); }

std::string SettingsModel::instanceCount() const
{
    return platform::localizedInteger(static_cast<std::int64_t>(m_store.instances.get().size()));
}

std::string SettingsModel::launcherVersion() const { return platform::localizedInteger(currentStubVersion); }

Operation<InstanceStore::RebuildResult> SettingsModel::rebuildAll()
{
    // Each failure is a line in the store's lastError, which the window's
    // alert shows; the window does not wait for the builds.
    return m_store.rebuildAsync(m_store.instances.get());
}

} // namespace oskel
