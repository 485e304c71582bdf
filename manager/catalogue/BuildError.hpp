/*
 * Makes the errors a failed bundle build shows the user through three factories, each pairing a
 * Case with its message; the constructor is private, so no other text or case can be made outside
 * the class.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace oskel {

// Why an instance bundle could not be written; what() is the text the user sees.
class BuildError : public std::runtime_error {
public:
    // Callers branch on this rather than on what(), whose text is for display.
    enum class Case { targetMissing, noSharedContainer, noOutputFolder };

    static BuildError targetMissing(const std::string& appName)
    {
        return BuildError(Case::targetMissing,
            "The original app \u201C" + appName + "\u201D can\u2019t be found. Is it still installed?");
    }
    static BuildError noSharedContainer()
    {
        return BuildError(Case::noSharedContainer,
            "Oskel couldn\u2019t open the storage it shares with its web helper. Please reinstall Oskel.");
    }
    static BuildError noOutputFolder()
    {
        return BuildError(Case::noOutputFolder, "Choose a folder for your instances first (Oskel \u25B8 Settings).");
    }

    Case errorCase() const { return m_case; }

private:
    BuildError(Case errorCase, const std::string& description)
        : std::runtime_error(description)
        , m_case(errorCase)
    {
    }
    Case m_case;
};

} // namespace oskel
