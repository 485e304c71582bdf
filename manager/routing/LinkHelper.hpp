#pragma once

#include "RoutingServices.hpp"
#include "common/PropertyList.hpp"
#include "manager/catalogue/HelperRequests.hpp"
#include "platform/ApplicationOpener.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Oskel Link Helper: a small program Oskel writes into the output folder and
// starts for every request, so that delivering links, changing URL handlers
// and quitting app instances run outside Oskel. A request is a file in the
// helper's "Contents/Resources/Requests", one argument per line; the helper
// claims each file by moving it, runs it and deletes it.
//
// Holds nothing but the way to start programs; every operation rewrites the
// helper first, so a helper from an older Oskel is never used.
class LinkHelper final : public HelperRequests, public RoutingHelper {
public:
    class HelperError : public std::runtime_error {
    public:
        enum class Kind { noFolder, unsafeArgument };
        static HelperError noFolder();
        // An argument with a line feed (or a NUL) would become two arguments
        // (or lose its end) in the request file.
        static HelperError unsafeArgument();
        Kind kind() const { return m_kind; }

    private:
        HelperError(Kind kind, const std::string& description);
        Kind m_kind;
    };

    explicit LinkHelper(platform::ApplicationOpener& opener);

    static constexpr std::string_view bundleName = ".Oskel Link Helper.app";
    static constexpr std::string_view usageDescription
        = "Oskel Link Helper passes sign-in links to the copy of the app you signed in from.";
    static PlistDictionary infoPlist();
    static std::string_view scriptText();

    // The request file's bytes: the arguments joined by line feeds, none after
    // the last. Raises HelperError::unsafeArgument.
    static std::string requestFileContent(const std::vector<std::string>& arguments);

    // What LastResult says; nothing while it is empty (no result yet).
    static std::optional<DeliveryOutcome> classifyLastResult(std::string_view text);

    // Writes or rewrites the helper bundle and returns its path. Raises
    // HelperError::noFolder, FileError or PropertyListError.
    std::filesystem::path ensureHelper(const std::optional<std::filesystem::path>& outputFolder);

    // Writes one request file and starts a new helper process. Raises
    // HelperError before anything is written, else FileError,
    // PropertyListError or platform::OpenApplicationError.
    void runRequest(
        const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& outputFolder) override;

    // Hands `url` to process `pid` and waits at most 15 seconds for the
    // helper's result. Blocks the calling thread (run it off the main loop);
    // deliveries run one at a time, across processes too, so none reads
    // another's result. Raises what runRequest raises.
    DeliveryOutcome deliver(
        const std::string& url, std::int32_t pid, const std::optional<std::filesystem::path>& outputFolder) override;

    // Makes the bundle with this identifier the default handler of every
    // scheme. Raises what runRequest raises.
    void setDefaultHandler(const std::string& bundleIdentifier, const std::vector<std::string>& schemes,
        const std::optional<std::filesystem::path>& outputFolder);
    // The router's name for it.
    void makeDefaultHandler(const std::string& bundleIdentifier, const std::vector<std::string>& schemes,
        const std::optional<std::filesystem::path>& outputFolder) override
    {
        setDefaultHandler(bundleIdentifier, schemes, outputFolder);
    }

    // The request shape of the instance store's quit: the match text, then the
    // process IDs in decimal.
    static std::vector<std::string> quitRequest(const std::string& match, const std::vector<std::int32_t>& pids);

private:
    platform::ApplicationOpener& m_opener;
};

} // namespace oskel
