#include "platform/PictureDecoding.hpp"

#include "OpenedLibrary.hpp"
#include <algorithm>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <vector>

namespace oskel::platform {

namespace {

    // The image loaders (and the libraries for each format they bring) are
    // loaded with the first picture, not when the program starts: most
    // commands never decode one.
    struct Pixbuf {
        decltype(&gdk_pixbuf_loader_new) loaderNew = nullptr;
        decltype(&gdk_pixbuf_loader_write) loaderWrite = nullptr;
        decltype(&gdk_pixbuf_loader_close) loaderClose = nullptr;
        decltype(&gdk_pixbuf_loader_get_pixbuf) loaderGetPixbuf = nullptr;
        decltype(&gdk_pixbuf_get_has_alpha) getHasAlpha = nullptr;
        decltype(&gdk_pixbuf_get_colorspace) getColorspace = nullptr;
        decltype(&gdk_pixbuf_get_bits_per_sample) getBitsPerSample = nullptr;
        decltype(&gdk_pixbuf_get_n_channels) getNChannels = nullptr;
        decltype(&gdk_pixbuf_read_pixels) readPixels = nullptr;
        decltype(&gdk_pixbuf_get_width) getWidth = nullptr;
        decltype(&gdk_pixbuf_get_height) getHeight = nullptr;
        decltype(&gdk_pixbuf_get_rowstride) getRowstride = nullptr;
        decltype(&gdk_pixbuf_add_alpha) addAlpha = nullptr;
        decltype(&gdk_pixbuf_scale_simple) scaleSimple = nullptr;
        decltype(&gdk_pixbuf_save_to_bufferv) saveToBufferv = nullptr;

        // Nothing when the library or one of its functions is missing: then
        // no bytes are a picture.
        static const Pixbuf* loaded()
        {
            return openedOnce<Pixbuf>("libgdk_pixbuf-2.0.so.0", [](OpenedLibrary& opened, Pixbuf& pixbuf) {
                opened.find(pixbuf.loaderNew, "gdk_pixbuf_loader_new");
                opened.find(pixbuf.loaderWrite, "gdk_pixbuf_loader_write");
                opened.find(pixbuf.loaderClose, "gdk_pixbuf_loader_close");
                opened.find(pixbuf.loaderGetPixbuf, "gdk_pixbuf_loader_get_pixbuf");
                opened.find(pixbuf.getHasAlpha, "gdk_pixbuf_get_has_alpha");
                opened.find(pixbuf.getColorspace, "gdk_pixbuf_get_colorspace");
                opened.find(pixbuf.getBitsPerSample, "gdk_pixbuf_get_bits_per_sample");
                opened.find(pixbuf.getNChannels, "gdk_pixbuf_get_n_channels");
                opened.find(pixbuf.readPixels, "gdk_pixbuf_read_pixels");
                opened.find(pixbuf.getWidth, "gdk_pixbuf_get_width");
                opened.find(pixbuf.getHeight, "gdk_pixbuf_get_height");
                opened.find(pixbuf.getRowstride, "gdk_pixbuf_get_rowstride");
                opened.find(pixbuf.addAlpha, "gdk_pixbuf_add_alpha");
                opened.find(pixbuf.scaleSimple, "gdk_pixbuf_scale_simple");
                opened.find(pixbuf.saveToBufferv, "gdk_pixbuf_save_to_bufferv");
            });
        }
    };

    struct LoaderState {
        bool tooLarge = false;
        bool updated = false;
        int rowsCovered = 0;
    };

    void checkSize(GdkPixbufLoader*, int width, int height, gpointer data)
    {
        if (width <= 0 || height <= 0 || width > maximumImageSide || height > maximumImageSide)
            static_cast<LoaderState*>(data)->tooLarge = true;
    }

    void noteUpdate(GdkPixbufLoader*, int, int y, int, int height, gpointer data)
    {
        auto* state = static_cast<LoaderState*>(data);
        state->updated = true;
        state->rowsCovered = std::max(state->rowsCovered, y + height);
    }

    std::uint32_t readLittleEndian(std::string_view bytes, std::size_t offset, std::size_t width)
    {
        std::uint32_t value = 0;
        for (std::size_t i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    }

    std::uint32_t readBigEndian32(std::string_view bytes, std::size_t offset)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
        return value;
    }

    // Headers that some loaders act on before they report a size, checked
    // here so that a few hostile bytes cannot claim gigabytes:
    // - the BMP loader grows its buffer to the header size and to the pixel
    //   offset a file declares (up to 4 GiB each); the largest real header
    //   (version 5) has 124 bytes, and the colour table and the pixels start
    //   within the file;
    // - the GIF loader allocates a canvas of the logical screen's size, and
    //   paints it, whatever size its frames have.
    bool headerPlausible(std::string_view bytes)
    {
        if (bytes.starts_with("BM") && bytes.size() >= 18) {
            std::uint64_t header = readLittleEndian(bytes, 14, 4);
            if (header > 124 || readLittleEndian(bytes, 10, 4) > bytes.size())
                return false;
            return header < 40 || bytes.size() < 50
                || 14 + header + 4 * std::uint64_t { readLittleEndian(bytes, 46, 4) } <= bytes.size();
        }
        if ((bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) && bytes.size() >= 10)
            return readLittleEndian(bytes, 6, 2) <= maximumImageSide
                && readLittleEndian(bytes, 8, 2) <= maximumImageSide;
        return true;
    }

    constexpr std::string_view pngSignature { "\x89PNG\r\n\x1a\n", 8 };

    // An icon file holds several pictures; the system's loader cannot read
    // the PNG-compressed ones that modern favicons use for their large sizes,
    // and picks its own entry otherwise. So the widest entry is chosen here
    // and handed on alone: a PNG entry as the PNG it is, any other as an icon
    // file of one entry. Nothing when the bytes are not an icon file.
    std::optional<std::string> widestIconEntry(std::string_view bytes)
    {
        if (bytes.size() < 6 || readLittleEndian(bytes, 0, 2) != 0 || readLittleEndian(bytes, 2, 2) != 1)
            return std::nullopt;
        std::size_t count = readLittleEndian(bytes, 4, 2);
        if (count == 0 || bytes.size() < 6 + 16 * count)
            return std::nullopt;
        std::optional<std::string_view> best;
        std::string_view bestEntry;
        std::uint32_t bestWidth = 0;
        for (std::size_t index = 0; index < count; ++index) {
            std::string_view entry = bytes.substr(6 + 16 * index, 16);
            std::uint64_t size = readLittleEndian(entry, 8, 4);
            std::uint64_t offset = readLittleEndian(entry, 12, 4);
            if (size == 0 || offset + size > bytes.size())
                continue;
            std::string_view data = bytes.substr(offset, size);
            std::uint32_t width = static_cast<unsigned char>(entry[0]);
            if (width == 0)
                width = 256;
            if (data.starts_with(pngSignature) && data.size() >= 24)
                width = readBigEndian32(data, 16);
            if (!best || width > bestWidth) {
                best = data;
                bestEntry = entry;
                bestWidth = width;
            }
        }
        if (!best)
            return std::nullopt;
        if (best->starts_with(pngSignature))
            return std::string(*best);
        std::string single("\0\0\1\0\1\0", 6);
        single += bestEntry.substr(0, 12);
        single += std::string("\x16\0\0\0", 4); // the data follows the one entry, at offset 22
        single += *best;
        return single;
    }

    std::optional<Picture> load(
        const Pixbuf& gdk, std::string_view bytes, std::shared_ptr<void>& owner, LoaderState& state)
    {
        GdkPixbufLoader* loader = gdk.loaderNew();
        g_signal_connect(loader, "size-prepared", G_CALLBACK(checkSize), &state);
        g_signal_connect(loader, "area-updated", G_CALLBACK(noteUpdate), &state);
        // The bytes go in slices so that an oversized picture is noticed from
        // its header, before the loader allocates its pixels.
        constexpr std::size_t sliceBytes = 64 * 1024;
        bool failed = false;
        for (std::size_t offset = 0; offset < bytes.size() && !failed && !state.tooLarge; offset += sliceBytes) {
            std::size_t length = std::min(sliceBytes, bytes.size() - offset);
            failed = !gdk.loaderWrite(loader, reinterpret_cast<const guchar*>(bytes.data() + offset), length, nullptr);
        }
        failed = !gdk.loaderClose(loader, nullptr) || failed;
        GdkPixbuf* pixbuf = nullptr;
        if (!failed && !state.tooLarge)
            pixbuf = gdk.loaderGetPixbuf(loader);
        // Some loaders accept a stream that ends early and leave the missing
        // rows blank; a picture that was not filled to its last row is
        // damaged, not a picture.
        if (pixbuf && (!state.updated || state.rowsCovered < gdk.getHeight(pixbuf)))
            pixbuf = nullptr;
        if (pixbuf)
            g_object_ref(pixbuf);
        g_object_unref(loader);
        if (!pixbuf)
            return std::nullopt;
        owner = std::shared_ptr<void>(pixbuf, g_object_unref);
        return std::optional<Picture>(std::in_place);
    }

} // namespace

std::optional<Picture> decodePicture(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > maximumEncodedImageBytes || !headerPlausible(bytes))
        return std::nullopt;
    std::optional<std::string> entry = widestIconEntry(bytes);
    std::string_view input = entry ? std::string_view(*entry) : bytes;
    const Pixbuf* gdk = Pixbuf::loaded();
    if (!gdk)
        return std::nullopt;
    LoaderState state;
    std::shared_ptr<void> owner;
    auto picture = load(*gdk, input, owner, state);
    if (!picture)
        return std::nullopt;
    auto* pixbuf = static_cast<GdkPixbuf*>(owner.get());
    bool hasAlpha = gdk->getHasAlpha(pixbuf);
    if (gdk->getColorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk->getBitsPerSample(pixbuf) != 8
        || gdk->getNChannels(pixbuf) != (hasAlpha ? 4 : 3))
        return std::nullopt;
    picture->m_pixels = gdk->readPixels(pixbuf);
    picture->m_width = gdk->getWidth(pixbuf);
    picture->m_height = gdk->getHeight(pixbuf);
    picture->m_rowStride = gdk->getRowstride(pixbuf);
    picture->m_hasAlpha = hasAlpha;
    picture->m_owner = std::move(owner);
    return picture;
}

std::optional<std::string> Picture::scaledPng(int width, int height) const
{
    if (width <= 0 || height <= 0 || width > maximumImageSide || height > maximumImageSide || !m_owner)
        return std::nullopt;
    // A picture exists only once the library was loaded.
    const Pixbuf& gdk = *Pixbuf::loaded();
    auto* source = static_cast<GdkPixbuf*>(m_owner.get());
    GdkPixbuf* withAlpha
        = m_hasAlpha ? static_cast<GdkPixbuf*>(g_object_ref(source)) : gdk.addAlpha(source, FALSE, 0, 0, 0);
    if (!withAlpha)
        return std::nullopt;
    GdkPixbuf* scaled = (width == m_width && height == m_height)
        ? static_cast<GdkPixbuf*>(g_object_ref(withAlpha))
        : gdk.scaleSimple(withAlpha, width, height, GDK_INTERP_HYPER);
    g_object_unref(withAlpha);
    if (!scaled)
        return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    bool saved = gdk.saveToBufferv(scaled, &buffer, &size, "png", nullptr, nullptr, nullptr);
    g_object_unref(scaled);
    if (!saved)
        return std::nullopt;
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

} // namespace oskel::platform
