#pragma once

#include "manager/ui/UiServices.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/FakeRouting.hpp"
#include "tests/support/ManualExecutor.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace oskel::test {

// A store over a temporary library, fake routing, and background work that
// runs only when the test says so (as a worker thread and the main loop
// would, in that order).
struct UiModelFixture {
    TemporaryDirectory folder;
    FakeBundleWriter builder;
    ManualExecutor executor;
    platform::FileUserDefaults defaults { folder / "config" / "com.norvane.oskel.plist" };
    InstanceStore store { InstanceStore::Services { makeLibraryFolder(), builder, defaults,
        [](const std::filesystem::path& item) { std::filesystem::remove_all(item); }, executor } };
    CompatibilityDatabase compatibility = CompatibilityDatabase::fromJson(R"({"version": 1, "apps": [
        {"bundleIDs": ["net.whatsapp.WhatsApp"], "family": "sandboxed",
         "note": {"en": "Copies share one container."}, "web": "https://web.whatsapp.com"}]})");
    std::map<std::string, AppInfo> inspectable;
    std::map<std::string, SiteInfo> sites;
    std::vector<std::string> lookedUp;
    std::map<std::string, std::vector<std::string>> schemes;
    FakeHelper helper;
    FakeSystem system;
    std::deque<std::function<std::function<void()>()>> pendingWork;

    UiServices services { store, compatibility, [this] { return installed; },
        [this](const std::filesystem::path& path) {
            auto found = inspectable.find(path.string());
            if (found == inspectable.end())
                throw InspectionError(InspectionError::Reason::notAnApp);
            return found->second;
        },
        [this](const std::string& url) {
            lookedUp.push_back(url);
            return sites[url];
        },
        [this](const std::filesystem::path& path) { return schemes[path.string()]; }, &helper, &system,
        [this](std::function<std::function<void()>()> work) { pendingWork.push_back(std::move(work)); } };
    std::vector<AppInfo> installed;

    std::filesystem::path makeLibraryFolder()
    {
        std::filesystem::create_directories(folder / "data");
        return folder / "data" / "Library.json";
    }

    void chooseOutputFolder()
    {
        std::filesystem::create_directories(folder / "out");
        store.outputFolder.use(folder / "out");
    }

    // Waits for the store's operations asked so far (its worker runs them in
    // order) and delivers their results, as the main loop would.
    void settle() { store.reload(); }

    // Runs every queued piece of background work and its continuation.
    void finishBackgroundWork()
    {
        while (!pendingWork.empty()) {
            auto work = std::move(pendingWork.front());
            pendingWork.pop_front();
            work()();
        }
    }

    static AppInfo app(std::string name, std::string bundleID, AppFamily family)
    {
        return AppInfo { "/Applications/" + name + ".app", name, std::move(bundleID), "1.0", family };
    }
};

} // namespace oskel::test
