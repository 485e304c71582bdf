/*
 * Keeps one draft Instance and turns each form setter into an edit of it, emitting changed only
 * when the edit really altered the draft. Most setters pass a lambda to edit, which copies the
 * draft, applies the change and compares the two; setDraft and showAdvanced set state directly
 * instead. The arguments and environment texts live beside the draft: showAdvanced rebuilds them
 * from it, and their setters store the text first and then parse it into the draft. Validity is
 * read from the draft through nameProblem and, for web instances, normalizeWebAddress.
 */
#include "InstanceDraftForm.hpp"

#include "common/Text.hpp"
#include "manager/ui/InstanceDrafts.hpp"
#include "manager/ui/InstanceFormRules.hpp"
#include "platform/Url.hpp"

#include <algorithm>

namespace oskel {

InstanceDraftForm::InstanceDraftForm(Instance draft, DataFolder dataFolder)
    : m_draft(std::move(draft))
    , m_dataFolder(dataFolder)
{
    // Fills the advanced texts from the starting draft, so the fields show its arguments and
    // environment from the start.
    showAdvanced();
}

// The whole Instance is copied before each change and compared after it, so writing the value
// already held (the current language, say) emits nothing.
void InstanceDraftForm::edit(auto&& change)
{
    Instance before = m_draft;
    change(m_draft);
    if (m_draft != before)
        changed.emit();
}

void InstanceDraftForm::setDraft(Instance draft)
{
    // Unlike edit, this always emits and rebuilds the advanced texts, so after Revert those fields
    // show the new draft rather than the text last typed.
    m_draft = std::move(draft);
    showAdvanced();
    changed.emit();
}

void InstanceDraftForm::setName(std::string name)
{
    edit([&](Instance& draft) {
        // Only a form made with followsName lets renameDraft move a default data folder along;
        // with stays only the name changes.
        if (m_dataFolder == DataFolder::followsName)
            renameDraft(draft, std::move(name));
        else
            draft.name = std::move(name);
    });
}

void InstanceDraftForm::setAddressText(std::string_view text)
{
    auto trimmed = trimWhitespaceAndNewlines(text);
    // The URL is kept only when urlScheme finds a scheme and the text holds no space, tab or line
    // feed; otherwise it is cleared. So "example.com" leaves the draft without a URL, and isValid
    // then fails for a web instance.
    edit([&](Instance& draft) {
        // Anything with a scheme parses as a URL; whether it is a website is
        // the validity rule's question.
        if (platform::urlScheme(trimmed) && trimmed.find_first_of(" \t\n") == std::string::npos)
            draft.url = trimmed;
        else
            draft.url.reset();
    });
}

bool InstanceDraftForm::isValid() const
{
    // nameProblem cleans the name before judging it, so a name with spaces at its ends still
    // counts as valid here.
    if (nameProblem(m_draft.name))
        return false;
    if (m_draft.kind != InstanceKind::web)
        return true;
    // The address as stored: http or https with a host, no scheme added.
    return m_draft.url && m_draft.url->find("://") != std::string::npos && normalizeWebAddress(*m_draft.url);
}

void InstanceDraftForm::resetDataFolder()
{
    // Built from the cleaned current name and the id, the same default that renameDraft compares
    // against.
    edit([](Instance& draft) { draft.dataPath = defaultDataPath(cleanDisplayName(draft.name), draft.id); });
}

void InstanceDraftForm::setLanguage(std::optional<std::string> language)
{
    edit([&](Instance& draft) { draft.language = std::move(language); });
}

void InstanceDraftForm::setAppearance(AppearanceOverride appearance)
{
    edit([&](Instance& draft) { draft.appearance = appearance; });
}

void InstanceDraftForm::setOwnDockIcon(bool on)
{
    // Off always means direct.
    edit([&](Instance& draft) { draft.launchMode = on ? LaunchMode::identity : LaunchMode::direct; });
}

void InstanceDraftForm::showAdvanced()
{
    m_argumentsText = oskel::argumentsText(m_draft.arguments);
    m_environmentText = oskel::environmentText(m_draft.environment);
}

bool InstanceDraftForm::sharesHomeItem(const std::string& item) const
{
    return std::find(m_draft.homeLinks.begin(), m_draft.homeLinks.end(), item) != m_draft.homeLinks.end();
}

void InstanceDraftForm::setSharesHomeItem(const std::string& item, bool on)
{
    edit([&](Instance& draft) { draft.homeLinks = withHomeLink(draft.homeLinks, item, on); });
}

void InstanceDraftForm::setArgumentsText(std::string text)
{
    m_argumentsText = std::move(text);
    // The text is stored before parsing, so it stays exactly as typed; adding a blank line changes
    // no argument and therefore emits nothing.
    edit([&](Instance& draft) { draft.arguments = parseArgumentsText(m_argumentsText); });
}

void InstanceDraftForm::setEnvironmentText(std::string text)
{
    m_environmentText = std::move(text);
    edit([&](Instance& draft) { draft.environment = parseEnvironmentText(m_environmentText); });
}

void InstanceDraftForm::setBadge(IconBadge badge)
{
    edit([&](Instance& draft) { draft.icon.badge = badge; });
}

void InstanceDraftForm::setBadgeValue(std::string value)
{
    edit([&](Instance& draft) { draft.icon.badgeValue = std::move(value); });
}

void InstanceDraftForm::setColor(BadgeColor color)
{
    edit([&](Instance& draft) { draft.icon.colorName = std::string(rawValue(color)); });
}

// Gives nullopt when the stored colour name matches no BadgeColor.
std::optional<BadgeColor> InstanceDraftForm::color() const { return enumFromRaw<BadgeColor>(m_draft.icon.colorName); }

void InstanceDraftForm::setTheme(IconTheme theme)
{
    edit([&](Instance& draft) {
        draft.icon.theme = theme;
        // The dark picture is captured only when there is a target path and captureDarkIcon yields
        // one; otherwise only the theme changes and any earlier darkBaseImage stays.
        if (theme == IconTheme::dark && draft.targetPath)
            if (auto dark = captureDarkIcon(*draft.targetPath))
                draft.icon.darkBaseImage = LazyBytes(std::move(*dark));
    });
}

void InstanceDraftForm::setImageStyle(IconImageStyle style)
{
    edit([&](Instance& draft) { draft.icon.customImageStyle = style; });
}

void InstanceDraftForm::setCustomImage(PictureData picture)
{
    edit([&](Instance& draft) {
        draft.icon.customImage = LazyBytes(std::move(picture.data));
        draft.icon.customImageStyle = picture.style;
    });
}

bool InstanceDraftForm::useImageFile(const std::filesystem::path& file)
{
    auto picture = imageFromFile(file);
    // Returns false before edit runs, so nothing changes and nothing is emitted.
    if (!picture)
        return false;
    setCustomImage(std::move(*picture));
    return true;
}

void InstanceDraftForm::useOriginalIcon()
{
    // Clears the picture and its style together, so no style is left behind without an image.
    edit([](Instance& draft) {
        draft.icon.customImage.reset();
        draft.icon.customImageStyle.reset();
    });
}

} // namespace oskel
