#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace oskel::web {

// A file name a server suggested, made safe to join to a folder: only its
// last path component, without control characters; "." and ".." and an empty
// name become "download".
std::string safeDownloadName(std::string_view suggested);

// Where a download goes in `folder`: the suggested name, or when that is
// taken "stem 2.ext", "stem 3.ext", … (no extension: "name 2"), the first
// name for which `exists` is false.
std::filesystem::path downloadDestination(const std::filesystem::path& folder, std::string_view suggested,
    const std::function<bool(const std::filesystem::path&)>& exists);

} // namespace oskel::web
