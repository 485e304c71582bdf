// decodeLibrary on raw bytes; what decodes must encode and decode to the same
// library.
#include "manager/catalogue/Library.hpp"
#include "FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    oskel::Library library;
    try {
        library = oskel::decodeLibrary(bytes);
    } catch (const oskel::LibraryDecodeError&) {
        return 0;
    }
    auto encoded = oskel::encodeLibrary(library);
    FUZZ_CHECK(oskel::decodeLibrary(encoded) == library);
    return 0;
}
