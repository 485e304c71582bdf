// decodeImage (gdk-pixbuf underneath) on raw bytes.
#include "FuzzCheck.hpp"
#include "manager/icons/RgbaImage.hpp"

#include <cstddef>
#include <cstdint>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (auto image = decodeImage(std::string_view(reinterpret_cast<const char*>(data), size))) {
        FUZZ_CHECK(image->width() > 0 && image->width() <= maximumImageSide);
        FUZZ_CHECK(image->height() > 0 && image->height() <= maximumImageSide);
        // Reading the bottom-right pixel checks that the reported size agrees with the stored
        // pixels. Each side must also lie within maximumImageSide.
        FUZZ_CHECK(image->pixel(image->width() - 1, image->height() - 1).has_value());
    }
    return 0;
}
