#pragma once

#include "Instance.hpp"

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

// Strict: the whole document must decode or LibraryDecodeError is raised.
Library decodeLibrary(std::string_view bytes);
// The same; the pictures stay views into `bytes` (kept alive by them)
// instead of copies.
Library decodeLibrary(std::shared_ptr<const std::string> bytes);

} // namespace oskel
