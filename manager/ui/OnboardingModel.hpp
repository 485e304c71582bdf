#pragma once

#include "manager/catalogue/InstanceStore.hpp"
#include "manager/ui/ChangeSignal.hpp"
#include "platform/UserDefaults.hpp"

#include <filesystem>
#include <string>

namespace oskel {

// The first-run sheet: what Oskel does, and the folder instances go to.
class OnboardingModel {
public:
    static constexpr const char* completedKey = "didCompleteOnboarding";

    OnboardingModel(InstanceStore& store, platform::UserDefaults& defaults);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    // Whether the window presents the sheet: until Get Started was pressed once.
    static bool shouldShow(const platform::UserDefaults& defaults);

    ChangeSignal changed;

    bool hasFolder() const;
    // The chosen folder's display path, or the request to choose one.
    std::string folderText() const;
    void useFolder(const std::filesystem::path& folder);
    std::filesystem::path startingFolder() const;
    // "Get Started" needs a folder.
    bool canGetStarted() const { return hasFolder(); }
    // Remembers that the user went through the sheet; false when it cannot.
    bool getStarted();

private:
    InstanceStore& m_store;
    platform::UserDefaults& m_defaults;
    Subscription m_folder;
};

} // namespace oskel
