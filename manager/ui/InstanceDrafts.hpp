#pragma once

#include "manager/catalogue/Instance.hpp"
#include "manager/network/SiteInfo.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// Home-folder items a new instance shares with the real home folder.
const std::vector<std::string>& defaultHomeLinks();

// A website address as typed: trimmed, "https://" put in front when it has no
// "://", and accepted only with an http or https scheme and a host.
struct WebAddress {
    std::string url; // the normalised address
    std::string host;
};
std::optional<WebAddress> normalizeWebAddress(std::string_view typed);

// The name a web draft proposes: the first piece of the title (split at
// "|–—-·:") when it has 1 to 40 characters, else the host without "www.",
// else the whole address. Cleaned as stored names are (cleanDisplayName), so
// that a new instance is never taken for one whose name needs repair.
std::string webDraftName(const std::optional<std::string>& title, const std::string& url, const std::string& host);

// A new web instance for a normalised address and what the site told about itself.
Instance makeWebDraft(const WebAddress& address, const SiteInfo& info);

// A new app instance of an inspected app, numbered after the instances of the
// same app already in the library (the first copy is "Name 2").
struct AppDraftSource {
    std::string name;
    std::string bundleIdentifier;
    std::string path;
    AppFamily family = AppFamily::native;
};
Instance makeAppDraft(const AppDraftSource& app, const std::vector<Instance>& library);

// Gives a draft that is not stored yet a new name. Its data folder follows
// the name while it is still the default folder of the old name; a folder the
// user chose stays.
void renameDraft(Instance& draft, std::string name);

} // namespace oskel
