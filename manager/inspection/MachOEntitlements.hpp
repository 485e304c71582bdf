#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// The entitlements that an executable's code signature carries, read straight
// from the Mach-O bytes: a thin binary (32- or 64-bit, either byte order) or a
// universal binary, whose slices are tried in order until one has them. The
// load command LC_CODE_SIGNATURE points at the embedded signature (a
// big-endian super blob), whose entitlements blob holds an XML property list.
// Returns that property list's text, or nothing when any part is missing or
// malformed.
std::optional<std::string> entitlementsPropertyList(std::string_view machOBytes);

// Whether the entitlements turn the app sandbox on: the key
// "com.apple.security.app-sandbox" holds the boolean true. Anything that
// cannot be read counts as not sandboxed.
bool hasSandboxEntitlement(std::string_view machOBytes);

// The same for an executable file. The file is mapped, not read, because a
// main executable can be large and only a few of its bytes are looked at.
bool executableHasSandboxEntitlement(const std::filesystem::path& executable);

} // namespace oskel
