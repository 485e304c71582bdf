#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace oskel::platform {

// Tells when a file was replaced, created, removed or written by any process,
// without polling. The callback runs on the main loop that was current when
// the watch began; it may run for a change that left the content as it was.
class FileWatch {
public:
    virtual ~FileWatch() = default;
};

// Watches `file` until the returned object goes away. A symbolic link is
// watched together with the file it names.
std::unique_ptr<FileWatch> watchFile(const std::filesystem::path& file, std::function<void()> changed);

} // namespace oskel::platform
