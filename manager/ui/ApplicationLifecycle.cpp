/*
 * Picks the interface language from preferred language tags, and from it the layout direction;
 * also decides whether an early link hides the window.
 */
#include "ApplicationLifecycle.hpp"

#include "common/Text.hpp"
#include "platform/TextCollation.hpp"

namespace oskel::ui {

std::string chosenLocalization(const std::vector<std::string>& preferredLanguages)
{
    for (const auto& tag : preferredLanguages) {
        // "AR_EG" yields "ar"; "pt-BR" yields "pt", which matches nothing, so the next tag is
        // tried.
        auto language = toLowerAscii(tag.substr(0, tag.find_first_of("-_")));
        for (const char* localization : localizations)
            if (language == localization)
                return language;
    }
    return localizations[0];
}

bool interfaceIsRightToLeft(const std::vector<std::string>& preferredLanguages)
{
    return platform::isRightToLeftLanguage(chosenLocalization(preferredLanguages));
}

bool hidesAfterOpenedURLs(std::chrono::steady_clock::duration sinceLaunch)
{
    return sinceLaunch < hideAfterLinksWithin;
}

} // namespace oskel::ui
