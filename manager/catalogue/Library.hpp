#pragma once

#include "Instance.hpp"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The content of the library file.
struct Library {
    std::vector<Instance> instances; // catalogue order
    std::vector<Workspace> workspaces; // sidebar order

    bool operator==(const Library&) const = default;
};

// Why a library file did not decode; what() names the first offending place,
// for example "instances[2]: the key “homeLinks” is missing.".
class LibraryDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pretty-printed JSON with sorted keys; absent optionals are left out.
std::string encodeLibrary(const Library& library);
// encodeLibrary's bytes written to `path` with writeFileAtomically; pictures
// go from where they are held to the file, not through a joined copy.
void writeLibraryFile(const std::filesystem::path& path, const Library& library);

// Strict: the whole document must decode or LibraryDecodeError is raised.
Library decodeLibrary(std::string_view bytes);
// The same; the pictures stay views into `bytes`, which `owner` keeps
// alive, instead of copies.
Library decodeLibrary(std::string_view bytes, std::shared_ptr<const void> owner);

} // namespace oskel
