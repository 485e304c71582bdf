// `oskel lookup`, `oskel check-updates` and `oskel open`: the commands that
// reach the network or route links.
#include "CommandContext.hpp"
#include "UpdateEnvironment.hpp"
#include "common/AtomicFile.hpp"
#include "common/JsonWriter.hpp"
#include "common/Text.hpp"
#include "manager/network/UpdateChecker.hpp"
#include "manager/routing/LinkRouter.hpp"
#include "manager/ui/InstanceFormRules.hpp"
#include "platform/MainBundle.hpp"
#include "platform/PreferredLanguages.hpp"
#include "platform/SystemVersion.hpp"

#include <ostream>

namespace oskel {

// With a main bundle, the versions come from its CFBundleShortVersionString and CFBundleVersion
// entries; without one, from the OSKEL_VERSION and OSKEL_BUILD_NUMBER values compiled in.
UpdateChecker::Environment updateEnvironment()
{
    UpdateChecker::Environment environment;
    auto bundle = mainBundleURL();
    // A bundle that lacks the short version string gives an empty running version rather than an
    // error.
    environment.runningVersion
        = bundle ? bundleInfoString(*bundle, "CFBundleShortVersionString").value_or("") : OSKEL_VERSION;
    auto build = bundle ? bundleInfoString(*bundle, "CFBundleVersion") : std::optional<std::string>(OSKEL_BUILD_NUMBER);
    // A missing build entry, or one that parseDecimalInteger rejects, becomes build 0.
    environment.runningBuild = build ? parseDecimalInteger(*build).value_or(0) : 0;
    environment.system = platform::operatingSystemVersion();
    // Whether notes are wanted in Arabic is decided once here from the user's preferred-language
    // list.
    environment.arabicNotes = UpdateChecker::prefersArabicNotes(platform::preferredLanguages());
    return environment;
}

namespace {

    // Until the link helper is wired in, a delivery says so instead of
    // failing without a word.
    class NoLinkHelper final : public RoutingHelper {
    public:
        DeliveryOutcome deliver(const std::string&, std::int32_t, const std::optional<std::filesystem::path>&) override
        {
            throw std::runtime_error("Oskel Link Helper isn\u2019t available, so the link can\u2019t be passed on.");
        }
        void makeDefaultHandler(
            const std::string&, const std::vector<std::string>&, const std::optional<std::filesystem::path>&) override
        {
            throw std::runtime_error("Oskel Link Helper isn\u2019t available.");
        }
    };

    // Used by open when the services carry no chooser: it answers every request with no choice,
    // the same answer TerminalChooser gives when it cannot ask.
    class NoChoice final : public CandidateChooser {
    public:
        std::optional<std::size_t> chooseCandidate(const std::vector<RoutingCandidate>&) override
        {
            return std::nullopt;
        }
    };

    int lookUp(CommandContext& context, const std::string& typed, const std::string& iconFile, bool json)
    {
        auto address = checkedWebAddress(typed);
        // Without a lookUpSite service every lookup comes back empty: no title and no icon.
        SiteInfo info = context.services().lookUpSite ? context.services().lookUpSite(address.url) : SiteInfo {};
        // The icon is written only when the site returned PNG data and --icon named a file.
        if (info.iconPNG && !iconFile.empty())
            writeFileAtomically(iconFile, *info.iconPNG);
        if (json) {
            // Both keys are always present, seeded as null and false; a site with a title and no
            // icon prints {"title": "…", "icon": false}.
            nlohmann::json object { { "title", nullptr }, { "icon", info.iconPNG.has_value() } };
            if (info.title)
                object["title"] = *info.title;
            context.out << writePrettyJson(object) << "\n";
        } else if (info.title) {
            context.out << *info.title << "\n";
        }
        // A missing icon is only a note on standard error; the exit status is 0 whether or not
        // anything was found.
        if (!info.iconPNG && !iconFile.empty())
            context.err << "The site shows no icon that could be read; \u201C" << iconFile
                        << "\u201D was not written.\n";
        return 0;
    }

    int checkForUpdates(CommandContext& context, bool json)
    {
        // A client injected through the services, such as a test's, takes precedence over the
        // platform's.
        auto client = context.services().httpClient ? context.services().httpClient : platform::makeHttpClient();
        UpdateChecker checker(client, context.services().defaults, updateEnvironment());
        checker.check(UpdateChecker::Check::manual);
        // available and manualResult are read right after check returns.
        const auto& release = checker.available.get();
        const auto& message = checker.manualResult.get();
        // Failure is recognised only by comparing the message text with couldNotCheckMessage, so a
        // manual result with any other text counts as success.
        bool couldNotCheck = !release && message == UpdateChecker::couldNotCheckMessage;
        if (json) {
            nlohmann::json object { { "available", nullptr }, { "message", nullptr } };
            if (release)
                object["available"] = { { "version", release->version }, { "build", release->build },
                    { "url", release->downloadURL }, { "notes", release->notes } };
            if (message)
                object["message"] = *message;
            context.out << writePrettyJson(object) << "\n";
        } else if (release) {
            context.out << "Oskel " << release->version << " is available.\n" << release->downloadURL << "\n";
            if (!release->notes.empty())
                context.out << "\n" << release->notes << "\n";
        } else if (message) {
            (couldNotCheck ? context.err : context.out) << *message << "\n";
        }
        // The status is 1 on failure in JSON mode too, so a script can rely on it as well as on
        // the message.
        return couldNotCheck ? 1 : 0;
    }

    // In the order of LinkRouter::Outcome.
    constexpr const char* outcomeNames[]
        = { "ignored", "dropped", "openedWithApp", "delivered", "blocked", "failed", "helperError", "cancelled" };

    int open(CommandContext& context, const std::vector<std::string>& urls, bool json)
    {
        auto& services = context.services();
        // Without a routing system nothing is routed at all; the exception ends the command before
        // any link is handled.
        if (!services.routingSystem)
            throw std::runtime_error("Links can\u2019t be routed here.");
        // These fallbacks live on this frame and router holds references to them, so they must
        // outlive the handleOpenedURLs call below.
        NoLinkHelper noHelper;
        NoChoice noChoice;
        LinkRouter::Services router { context.store(), services.linkHelper ? *services.linkHelper : noHelper,
            services.chooser ? *services.chooser : noChoice, *services.routingSystem };
        // Whatever went wrong is in the store's last error, which the command
        // line shows; links that are not Oskel's to route are left alone.
        auto outcomes = LinkRouter::handleOpenedURLs(urls, router);
        if (json) {
            auto array = nlohmann::json::array();
            // Pairs each link with the outcome at the same index, relying on handleOpenedURLs
            // returning one outcome per link in order.
            for (std::size_t index = 0; index < urls.size(); ++index)
                array.push_back(
                    { { "url", urls[index] }, { "outcome", outcomeNames[static_cast<int>(outcomes[index])] } });
            context.out << writePrettyJson(array) << "\n";
        }
        // The status is 0 whatever the outcomes; without --json nothing is printed here at all.
        return 0;
    }

    // CLI11 binds options to these fields by reference, so they live in shared_ptrs that the
    // callbacks also hold, keeping the storage alive after this function returns.
    void addNetworkCommands(CLI::App& root, CommandContext& context)
    {
        struct LookupOptions {
            std::string url;
            std::string icon;
            bool json = false;
        };
        auto lookup = std::make_shared<LookupOptions>();
        auto* lookupCommand = context.command(root, "lookup",
            "Show a website's title and save its icon, as a new web instance gets them.",
            [&context, lookup] { return lookUp(context, lookup->url, lookup->icon, lookup->json); });
        lookupCommand
            ->add_option(
                "URL", lookup->url, "The website's address (https:// is put in front when there is no scheme).")
            ->required();
        lookupCommand->add_option("--icon", lookup->icon, "Write the site's icon to FILE as PNG, when it has one.")
            ->type_name("FILE");
        addJsonFlag(*lookupCommand, lookup->json);

        // The same reasoning as the lookup options: a heap bool owned jointly by the callback
        // keeps the flag's target alive.
        auto updates = std::make_shared<bool>(false);
        auto* updatesCommand
            = context.command(root, "check-updates", "Ask the update feed whether a newer Oskel exists.",
                [&context, updates] { return checkForUpdates(context, *updates); });
        addJsonFlag(*updatesCommand, *updates);

        struct OpenOptions {
            std::vector<std::string> urls;
            bool json = false;
        };
        auto opened = std::make_shared<OpenOptions>();
        auto* openCommand = context.command(root, "open", "Pass sign-in links to the copy of the app they belong to.",
            [&context, opened] { return open(context, opened->urls, opened->json); });
        addJsonFlag(*openCommand, opened->json);
        // required makes at least one URL mandatory; several links are accepted and routed in
        // order.
        openCommand->add_option("URL", opened->urls, "Links such as slack://…; links of other schemes are ignored.")
            ->required();
    }

    const CommandGroupRegistration registration(40, addNetworkCommands);

} // namespace

} // namespace oskel
