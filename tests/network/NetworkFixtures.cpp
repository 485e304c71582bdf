/*
 * Builds image bytes for the network tests. PNG, JPEG and ICO files are encoded by gdk-pixbuf from
 * a solid-filled pixbuf. An ICO wrapping a PNG and a PNG that is only a header claiming a given
 * size are assembled by hand from integers written little- or big-endian.
 */
#include "NetworkFixtures.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <zlib.h>

namespace oskel::test {

namespace {

    std::string encode(int width, int height, const char* type, bool alpha = true)
    {
        // 8 bits per sample; the JPEG is made without alpha because that format has no alpha
        // channel.
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
        gdk_pixbuf_fill(pixbuf, 0x3366ccff);
        gchar* buffer = nullptr;
        gsize size = 0;
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
        g_object_unref(pixbuf);
        // The bytes are copied before g_free because the buffer belongs to GLib's allocator.
        std::string bytes(buffer, size);
        g_free(buffer);
        return bytes;
    }

    void appendLittleEndian(std::string& out, unsigned value, int width)
    {
        // Writes width bytes, lowest first; for example 22 with width 4 gives 0x16, 0, 0, 0.
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }

    void appendBigEndian(std::string& out, unsigned value)
    {
        // Always writes four bytes, highest first: 13 gives 0, 0, 0, 13.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((value >> shift) & 0xff));
    }

} // namespace

std::string pngPicture(int width, int height) { return encode(width, height, "png"); }

std::string jpegPicture(int width, int height) { return encode(width, height, "jpeg", false); }

std::string icoPicture(int side) { return encode(side, side, "ico"); }

std::string icoWithPngEntry(int side)
{
    std::string png = pngPicture(side, side);
    std::string ico("\0\0\1\0\1\0", 6);
    // An ICO entry stores width and height in one byte each, with 0 standing for 256.
    ico.push_back(static_cast<char>(side >= 256 ? 0 : side));
    ico.push_back(static_cast<char>(side >= 256 ? 0 : side));
    appendLittleEndian(ico, 0, 2);
    appendLittleEndian(ico, 1, 2);
    appendLittleEndian(ico, 32, 2);
    appendLittleEndian(ico, static_cast<unsigned>(png.size()), 4);
    // The PNG starts at offset 22: the 6-byte header plus one 16-byte entry.
    appendLittleEndian(ico, 22, 4);
    return ico + png;
}

std::string pngHeaderClaiming(unsigned width, unsigned height)
{
    std::string chunk = "IHDR";
    appendBigEndian(chunk, width);
    appendBigEndian(chunk, height);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // 13 counts the IHDR data: 4 bytes of width, 4 of height and the five after them. The type
    // "IHDR" is left out of the length but included in the CRC below.
    appendBigEndian(png, 13);
    png += chunk;
    appendBigEndian(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size())));
    // A little compressed data of zeros, far too little for the claimed size.
    png += std::string(64, '\0');
    return png;
}

} // namespace oskel::test
