#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace oskel::platform {

// The system refused to start an application; what() is its description
// ("No such file or directory").
class OpenApplicationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts application bundles as independent processes.
class ApplicationOpener {
public:
    virtual ~ApplicationOpener() = default;

    // Starts the bundle's executable ("Contents/MacOS/" + CFBundleExecutable
    // of its Info.plist) in a session of its own, with no arguments, and
    // returns its process identifier. The process outlives the caller.
    // Raises OpenApplicationError.
    virtual std::int32_t openApplication(const std::filesystem::path& bundle) = 0;
};

} // namespace oskel::platform
