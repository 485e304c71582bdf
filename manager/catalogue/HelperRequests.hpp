#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel {

// The link helper as the store sees it: the helper lives in the routing layer
// above the catalogue, and the store only ever asks it to run a request
// (quitting an app instance's processes).
class HelperRequests {
public:
    virtual ~HelperRequests() = default;

    // Writes one request and starts the helper. Raises an error whose what()
    // is the text the user sees (no output folder, a file that cannot be
    // written, a helper that cannot be started).
    virtual void runRequest(
        const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& outputFolder)
        = 0;
};

} // namespace oskel
