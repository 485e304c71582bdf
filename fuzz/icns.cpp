// parseIcns and the picture decoders behind decodeIcnsImage on raw bytes.
#include "FuzzCheck.hpp"
#include "manager/icons/IcnsFile.hpp"

#include <cstddef>
#include <cstdint>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto entries = parseIcns(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries)
        return 0;
    if (auto image = decodeIcnsImage(*entries))
        FUZZ_CHECK(image->width() > 0 && image->height() > 0);
    // Entries that parsed must come back unchanged after encodeIcns, so writing and reading stay
    // inverse. A decoded picture must have nonzero sides.
    FUZZ_CHECK(parseIcns(encodeIcns(*entries)) == entries);
    return 0;
}
