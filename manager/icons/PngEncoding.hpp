#pragma once

#include "manager/icons/RgbaImage.hpp"

#include <optional>
#include <string>
#include <vector>

namespace oskel {

// The PNG encoding of one bitmap, cut into bands of rows that are filtered
// and compressed independently, so that the bands of a large frame can be
// shared between threads. Each band is a deflate stream of its own that ends
// on a byte boundary without closing the stream; laid end to end behind one
// zlib header, with the checksum of the whole combined from theirs, they form
// the single zlib stream that PNG expects.
//
// Create and finish it on one thread; `encodeBand` may run on any thread,
// once per band, for different bands at the same time. The bitmap must not
// change until `finish`.
class PngEncoding {
public:
    // `bands` is clamped to the number of rows.
    PngEncoding(RgbaImage image, int bands);

    int bandCount() const { return static_cast<int>(m_bands.size()); }

    // Filters and compresses one band. Never throws: a failure shows in
    // `finish`.
    void encodeBand(int index) noexcept;

    // The PNG bytes once every band has been encoded; nothing when one failed.
    std::optional<std::string> finish() const;

private:
    struct Band {
        int firstRow = 0;
        int endRow = 0;
        std::string deflated;
        unsigned long checksum = 1; // Adler-32 of the band's filtered rows
        bool encoded = false;
    };

    RgbaImage m_image;
    const unsigned char* m_pixels = nullptr;
    int m_stride = 0;
    int m_width = 0;
    std::vector<Band> m_bands;
};

} // namespace oskel
