// Reading the pictures of an icon file. Apart from the file's container
// (IcnsFile.cpp) because it draws into bitmaps: it belongs to the icon stack,
// which is loaded only when something is drawn.
#include "manager/icons/IcnsFile.hpp"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cstdint>
#include <vector>

namespace oskel {

namespace {

    struct FrameType {
        std::string_view type;
        int pixels;
    };

    // Types whose payload is a PNG or JPEG 2000 stream, with their pixel size.
    constexpr std::array<FrameType, 13> encodedTypes { { { "icp4", 16 }, { "icp5", 32 }, { "icp6", 64 },
        { "ic07", 128 }, { "ic08", 256 }, { "ic09", 512 }, { "ic10", 1024 }, { "ic11", 32 }, { "ic12", 64 },
        { "ic13", 256 }, { "ic14", 512 }, { "ic04", 16 }, { "ic05", 32 } } };

    struct ClassicType {
        std::string_view type;
        std::string_view mask;
        int pixels;
    };

    constexpr std::array<ClassicType, 4> classicTypes { { { "is32", "s8mk", 16 }, { "il32", "l8mk", 32 },
        { "ih32", "h8mk", 48 }, { "it32", "t8mk", 128 } } };

    bool isPng(std::string_view data) { return data.starts_with("\x89PNG\r\n\x1a\n"); }

    // The icon RLE: a control byte below 0x80 copies the next (byte + 1)
    // bytes; from 0x80 it repeats the next byte (byte − 125) times. Fills
    // `channelCount` planes of `planeSize` bytes one after the other.
    std::optional<std::vector<std::uint8_t>> unpackRle(std::string_view data, std::size_t planeSize, int channelCount)
    {
        std::vector<std::uint8_t> out;
        std::size_t wanted = planeSize * static_cast<std::size_t>(channelCount);
        out.reserve(wanted);
        std::size_t position = 0;
        while (out.size() < wanted) {
            if (position >= data.size())
                return std::nullopt;
            auto control = static_cast<std::uint8_t>(data[position++]);
            if (control < 0x80) {
                std::size_t count = control + 1u;
                if (position + count > data.size() || out.size() + count > wanted)
                    return std::nullopt;
                out.insert(out.end(), data.begin() + position, data.begin() + position + count);
                position += count;
            } else {
                std::size_t count = control - 125u;
                if (position >= data.size() || out.size() + count > wanted)
                    return std::nullopt;
                out.insert(out.end(), count, static_cast<std::uint8_t>(data[position++]));
            }
        }
        return out;
    }

    // Planes in the order given by `order` (indices of alpha, red, green,
    // blue in the unpacked data; alpha −1 when there is none) into a bitmap.
    std::optional<RgbaImage> imageFromPlanes(
        const std::vector<std::uint8_t>& planes, int pixels, int alphaPlane, std::string_view mask)
    {
        auto image = RgbaImage::create(pixels, pixels);
        if (!image)
            return std::nullopt;
        std::size_t planeSize = static_cast<std::size_t>(pixels) * pixels;
        int colourStart = alphaPlane == 0 ? 1 : 0;
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        unsigned char* target = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (std::size_t i = 0; i < planeSize; ++i) {
            std::uint32_t alpha = 255;
            if (alphaPlane >= 0)
                alpha = planes[static_cast<std::size_t>(alphaPlane) * planeSize + i];
            else if (mask.size() == planeSize)
                alpha = static_cast<std::uint8_t>(mask[i]);
            auto sample = [&](int channel) {
                return (planes[static_cast<std::size_t>(colourStart + channel) * planeSize + i] * alpha + 127) / 255;
            };
            auto* row = reinterpret_cast<std::uint32_t*>(target + (i / pixels) * stride);
            row[i % pixels] = alpha << 24 | sample(0) << 16 | sample(1) << 8 | sample(2);
        }
        cairo_surface_mark_dirty(surface);
        return image;
    }

    std::optional<RgbaImage> decodeClassic(const ClassicType& kind, std::string_view data, std::string_view mask)
    {
        std::size_t planeSize = static_cast<std::size_t>(kind.pixels) * kind.pixels;
        // it32 starts with four bytes of zero before its planes.
        if (kind.type == "it32" && data.size() >= 4 && data.substr(0, 4) == std::string_view("\0\0\0\0", 4))
            data.remove_prefix(4);
        if (data.size() == planeSize * 4) {
            // Uncompressed, one byte of padding or alpha before each RGB.
            std::vector<std::uint8_t> planes(planeSize * 3);
            for (std::size_t i = 0; i < planeSize; ++i)
                for (std::size_t channel = 0; channel < 3; ++channel)
                    planes[channel * planeSize + i] = static_cast<std::uint8_t>(data[i * 4 + 1 + channel]);
            return imageFromPlanes(planes, kind.pixels, -1, mask);
        }
        auto planes = unpackRle(data, planeSize, 3);
        if (!planes)
            return std::nullopt;
        return imageFromPlanes(*planes, kind.pixels, -1, mask);
    }

    std::optional<RgbaImage> decodeArgb(std::string_view data, int pixels)
    {
        if (!data.starts_with("ARGB"))
            return std::nullopt;
        auto planes = unpackRle(data.substr(4), static_cast<std::size_t>(pixels) * pixels, 4);
        if (!planes)
            return std::nullopt;
        return imageFromPlanes(*planes, pixels, 0, {});
    }

    const IcnsEntry* findEntry(const std::vector<IcnsEntry>& entries, std::string_view type)
    {
        auto it
            = std::find_if(entries.begin(), entries.end(), [&](const IcnsEntry& entry) { return entry.type == type; });
        return it == entries.end() ? nullptr : &*it;
    }

} // namespace

std::optional<RgbaImage> decodeIcnsImage(const std::vector<IcnsEntry>& entries)
{
    // Candidates from the largest declared size down; the first that decodes
    // wins, so a damaged large frame falls back to a smaller one.
    struct Candidate {
        int pixels;
        const IcnsEntry* entry;
        const ClassicType* classic;
    };
    std::vector<Candidate> candidates;
    for (const auto& entry : entries) {
        for (const auto& kind : encodedTypes)
            if (entry.type == kind.type)
                candidates.push_back({ kind.pixels, &entry, nullptr });
        for (const auto& kind : classicTypes)
            if (entry.type == kind.type)
                candidates.push_back({ kind.pixels, &entry, &kind });
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.pixels > b.pixels; });
    for (const auto& candidate : candidates) {
        std::optional<RgbaImage> image;
        const std::string& data = candidate.entry->data;
        if (candidate.classic) {
            const IcnsEntry* mask = findEntry(entries, candidate.classic->mask);
            image = decodeClassic(*candidate.classic, data, mask ? std::string_view(mask->data) : std::string_view {});
        } else if (isPng(data)) {
            image = decodeImage(data);
        } else if (data.starts_with("ARGB")) {
            image = decodeArgb(data, candidate.pixels);
        }
        if (image)
            return image;
    }
    return std::nullopt;
}

} // namespace oskel
