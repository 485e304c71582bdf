/*
 * Backs the first-run sheet: the output folder is read from and written to the store, a
 * subscription re-emits changed whenever the folder's URL changes so the sheet redraws, and
 * getStarted records completion under completedKey in user defaults, which shouldShow reads to
 * decide whether the sheet appears.
 */
#include "OnboardingModel.hpp"

#include "manager/ui/Localization.hpp"

namespace oskel {

OnboardingModel::OnboardingModel(InstanceStore& store, platform::UserDefaults& defaults)
    : m_store(store)
    , m_defaults(defaults)
{
    // Held in m_folder for the model's lifetime; a folder chosen anywhere redraws the sheet.
    m_folder = m_store.outputFolder.url.observe([this](const auto&) { changed.emit(); });
}

OnboardingModel::~OnboardingModel() = default;

bool OnboardingModel::shouldShow(const platform::UserDefaults& defaults) { return !defaults.boolean(completedKey); }

bool OnboardingModel::hasFolder() const { return m_store.outputFolder.url.get().has_value(); }

std::string OnboardingModel::folderText() const
{
    return hasFolder() ? m_store.outputFolder.displayPath() : ui::tr("Choose where your instances are saved.");
}

void OnboardingModel::useFolder(const std::filesystem::path& folder) { m_store.outputFolder.use(folder); }

std::filesystem::path OnboardingModel::startingFolder() const { return m_store.outputFolder.startingFolder(); }

bool OnboardingModel::getStarted()
{
    // Without a folder nothing is written.
    if (!canGetStarted())
        return false;
    try {
        m_defaults.setValue(completedKey, PlistValue(true));
    } catch (const std::exception& error) {
        // A failed write is reported through the store and the sheet stays open.
        m_store.reportError(error.what());
        return false;
    }
    return true;
}

} // namespace oskel
