#pragma once

#include "manager/icons/RgbaImage.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// One entry of an ICNS file: a four-character type code and its payload.
struct IcnsEntry {
    std::string type; // four bytes, e.g. "ic10"
    std::string data;

    bool operator==(const IcnsEntry&) const = default;
};

// The type code under which a square PNG frame of this many pixels is stored
// in icon files we write ("icp4" for 16 … "ic10" for 1024); nothing for a size
// that has no such code.
std::optional<std::string_view> icnsTypeForSize(int pixels);

// The ICNS container: "icns", the big-endian length of the whole file, then
// each entry as type, big-endian length including its 8-byte header, payload.
std::string encodeIcns(const std::vector<IcnsEntry>& entries);

// Nothing when the bytes are not an ICNS container or an entry runs past the
// end; entries after a damaged one are not trusted either.
std::optional<std::vector<IcnsEntry>> parseIcns(std::string_view bytes);

// The largest picture in an icon file that can be decoded: PNG payloads under
// any type, the classic RLE formats (is32, il32, ih32, it32 with their s8mk,
// l8mk, h8mk, t8mk masks) and the ARGB formats (ic04, ic05). Entries that
// cannot be decoded (JPEG 2000 among them) are skipped. Part of the icon
// stack (IcnsImage.cpp): the program reaches it through IconDrawing.
std::optional<RgbaImage> decodeIcnsImage(const std::vector<IcnsEntry>& entries);

} // namespace oskel
