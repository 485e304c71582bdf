/*
 * Builds the notices shown above the grid from the update, output-folder and outdated-instance
 * state, and the question asked before deleting an instance.
 */
#include "Banners.hpp"

#include "Texts.hpp"

namespace oskel::ui {

std::vector<Banner> banners(const BannerInputs& inputs)
{
    std::vector<Banner> shown;
    // Banners are appended in a fixed order: with a version on offer, no folder and 3 outdated
    // instances, the result is update, output folder, outdated.
    if (inputs.availableVersion)
        shown.push_back({ Banner::Kind::update, "arrow.down.circle.fill", Banner::Tint::accent,
            trWith("Oskel %s is available.", *inputs.availableVersion),
            { { tr("Later"), Banner::Action::skipUpdate }, { tr("Download"), Banner::Action::downloadUpdate } } });
    if (!inputs.hasOutputFolder)
        shown.push_back({ Banner::Kind::outputFolder, "folder.badge.questionmark", Banner::Tint::orange,
            tr("Choose where Oskel saves your instances."),
            { { tr("Choose Folder\u2026"), Banner::Action::chooseFolder } } });
    // The text has one form for every count, one included.
    if (inputs.outdatedCount > 0)
        shown.push_back({ Banner::Kind::outdated, "arrow.triangle.2.circlepath", Banner::Tint::blue,
            trCount(
                "%d instances were made with an older version of Oskel.", static_cast<long long>(inputs.outdatedCount)),
            { { tr("Update All"), Banner::Action::updateAll } } });
    return shown;
}

DeleteConfirmation deleteConfirmation(const Instance& instance)
{
    // The instance's name is quoted in the title; the message says only the app moves to the
    // Trash.
    return { trWith("Delete \u201C%s\u201D?", instance.name), tr("Move to Trash"),
        tr("The instance app is moved to the Trash. Its data folder is kept, so you can recover your data. The "
           "original app is not affected.") };
}

} // namespace oskel::ui
