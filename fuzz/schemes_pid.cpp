// The schemes an Info.plist declares, and the PID file's number, from raw bytes.
#include "FuzzCheck.hpp"
#include "manager/bundle/RoutableSchemes.hpp"
#include "manager/catalogue/PidFile.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes feed both readers. Every scheme found must be in supportedSchemes, and the
    // count may not exceed that list's size.
    auto schemes = routableSchemesInInfoPlist(bytes);
    FUZZ_CHECK(schemes.size() <= supportedSchemes.size());
    for (const auto& scheme : schemes)
        FUZZ_CHECK(std::find(supportedSchemes.begin(), supportedSchemes.end(), scheme) != supportedSchemes.end());
    // A number read from a PID file must print in decimal and read back as the same number.
    if (auto pid = parsePID(bytes))
        FUZZ_CHECK(parsePID(std::to_string(*pid)) == pid);
    return 0;
}
