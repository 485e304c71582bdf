#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/icons/CustomIconImage.hpp"
#include "manager/ui/ChangeSignal.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// The form's sections bound to one draft instance: every edit the editor and
// the new-instance sheet make goes through here, so both follow the same
// rules. Nothing reaches the disk; the owner hands the draft to the store.
class InstanceDraftForm {
public:
    // Whether the data folder follows name changes: only for a draft that is
    // not stored yet (an existing instance's data stays where it is).
    enum class DataFolder { followsName, stays };

    InstanceDraftForm(Instance draft, DataFolder dataFolder);

    ChangeSignal changed;

    const Instance& draft() const { return m_draft; }
    // Replaces the whole draft (the stored instance changed, or Revert).
    void setDraft(Instance draft);

    // Identity.
    void setName(std::string name);
    // The address as the field shows it: the draft URL's text, empty when none.
    std::string addressText() const { return m_draft.url.value_or(""); }
    // The text trimmed of white space becomes the URL when it parses as one
    // (no scheme is added); otherwise the draft has no URL.
    void setAddressText(std::string_view text);
    // Whether the name and, for a web instance, the address may be saved.
    bool isValid() const;

    // Behavior.
    void resetDataFolder();
    void setLanguage(std::optional<std::string> language);
    void setAppearance(AppearanceOverride appearance);
    bool ownDockIcon() const { return m_draft.launchMode == LaunchMode::identity; }
    void setOwnDockIcon(bool on);

    // Advanced. The texts are made from the draft when the section is shown;
    // from then on they are the source and the draft follows every edit.
    void showAdvanced();
    bool sharesHomeItem(const std::string& item) const;
    void setSharesHomeItem(const std::string& item, bool on);
    const std::string& argumentsText() const { return m_argumentsText; }
    void setArgumentsText(std::string text);
    const std::string& environmentText() const { return m_environmentText; }
    void setEnvironmentText(std::string text);

    // Icon.
    void setBadge(IconBadge badge);
    void setBadgeValue(std::string value);
    void setColor(BadgeColor color);
    std::optional<BadgeColor> color() const;
    // Dark takes the target app's dark icon when the system shows one now.
    void setTheme(IconTheme theme);
    void setImageStyle(IconImageStyle style);
    void setCustomImage(PictureData picture);
    // A chosen or dropped picture, .icns file or app; false when it holds no
    // picture (nothing changes then).
    bool useImageFile(const std::filesystem::path& file);
    void useOriginalIcon();

private:
    void edit(auto&& change);

    Instance m_draft;
    DataFolder m_dataFolder;
    std::string m_argumentsText;
    std::string m_environmentText;
};

} // namespace oskel
