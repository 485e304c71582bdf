#include "SettingsModel.hpp"

#include "platform/LocaleText.hpp"

namespace oskel {

SettingsModel::SettingsModel(InstanceStore& store)
    : m_store(store)
{
    m_folderToken = m_store.outputFolder.url.observe([this](const auto&) { changed.emit(); });
    m_instancesToken = m_store.instances.observe([this](const auto&) { changed.emit(); });
}

SettingsModel::~SettingsModel()
{
    m_store.outputFolder.url.removeObserver(m_folderToken);
    m_store.instances.removeObserver(m_instancesToken);
}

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

InstanceStore::RebuildResult SettingsModel::rebuildAll() { return m_store.rebuild(m_store.instances.get()); }

} // namespace oskel
