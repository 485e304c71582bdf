// Writes the small valid inputs the fuzz targets start from into
// <folder>/<target>/: each a well-formed example of what the parser reads,
// made with the project's own encoders so that they stay in step with them.
#include "common/InstanceConfig.hpp"
#include "common/PropertyList.hpp"
#include "manager/catalogue/Instance.hpp"
#include "manager/catalogue/Library.hpp"
#include "manager/icons/IcnsFile.hpp"
#include "manager/icons/RgbaImage.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/SampleInstances.hpp"

#include <cairo.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace oskel;
namespace fs = std::filesystem;

namespace {

// Set once from the command line in main before any write.
fs::path root;

// The target folder is created on every call. The binary stream keeps NUL and CR bytes unchanged.
void write(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary) << bytes;
}

Instance sampleInstance()
{
    // The name carries an Arabic letter. The arguments include one with a space, and the
    // environment value contains '='. The date is fractional. Together these give the encoders
    // something beyond plain ASCII and whole numbers.
    auto instance = test::sampleApp("Mail \u0645", test::sampleID);
    instance.family = AppFamily::chromium;
    instance.targetPath = "/Applications/Mail.app";
    instance.arguments = { "--a", "b c" };
    instance.environment = { { "K", "V=1" } };
    instance.homeLinks = { "Documents" };
    instance.language = "ar";
    instance.icon.badgeValue = "M";
    // The explicit length of 4 keeps the leading 0x89 byte with the three letters.
    instance.icon.baseImage = std::string("\x89PNG", 4);
    instance.createdAt = Date { 0.5 };
    return instance;
}

// A 4×4 picture with a gradient and some transparency.
RgbaImage smallPicture()
{
    // Creation is assumed to succeed; the optional is dereferenced unchecked.
    auto image = *RgbaImage::create(4, 4);
    auto* surface = image.surface();
    // Cairo must be flushed before its pixel memory is written directly. mark_dirty afterwards
    // tells it the data changed.
    cairo_surface_flush(surface);
    auto* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Each pixel takes four bytes, and rows lie stride bytes apart, which may be more than
            // 16.
            auto* pixel = pixels + y * stride + x * 4;
            // The first two channels rise by 40 per step, reaching 120 at x or y = 3.
            pixel[0] = static_cast<unsigned char>(x * 40);
            pixel[1] = static_cast<unsigned char>(y * 40);
            pixel[2] = 0;
            pixel[3] = 0xFF;
        }
    cairo_surface_mark_dirty(surface);
    return image;
}

// Classic RLE channel data of a 16×16 icon: each channel two runs of 128.
std::string rleChannels(int channels)
{
    std::string bytes;
    for (int channel = 0; channel < channels; ++channel)
        bytes += std::string { '\xFD', static_cast<char>(0x40 * channel), '\xFD', '\x7F' };
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        // Exit status 2 is used for wrong usage.
        return 2;
    }
    root = argv[1];

    auto instance = sampleInstance();
    auto web
        = test::sampleWeb("Docs", "https://example.com/a", *Uuid::fromString("00000000-0000-4000-8000-000000000002"));
    // One app instance, one web instance and one workspace, together with the empty library below,
    // give the decoder both a full and a bare input.
    Library library { { instance, web },
        { Workspace { *Uuid::fromString("00000000-0000-4000-8000-000000000001"), "Work" } } };
    write("library", "two-instances.json", encodeLibrary(library));
    write("library", "empty.json", encodeLibrary(Library {}));

    // The record for the sample instance is written in both XML and binary form.
    auto config = encodeInstanceConfig(makeInstanceConfig(instance));
    write("property_list", "config.xml", serializePropertyList(config, PlistFormat::xml));
    write("property_list", "config.bplist", serializePropertyList(config, PlistFormat::binary));
    // Each property-list kind appears here: date, data, real, negative integer, boolean and a
    // mixed array. Every one goes through both formats.
    PlistDictionary kinds { { "date", Date { 86400.25 } }, { "data", PlistData { "\x01\x02" } }, { "real", 1.5 },
        { "negative", -7 }, { "flag", true }, { "list", PlistArray { "a", 2 } } };
    write("property_list", "kinds.xml", serializePropertyList(kinds, PlistFormat::xml));
    write("property_list", "kinds.bplist", serializePropertyList(kinds, PlistFormat::binary));

    // PNG encoding is assumed to succeed. The same bytes are reused below as an icns payload.
    auto png = *encodePng(smallPicture());
    write("image", "small.png", png);
    write("image", "small.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='2' height='3' fill='red'/></svg>");
    // A 1×1 GIF and a 1×1 BMP.
    write("image", "small.gif",
        std::string(
            "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02"
            "\x02\x44\x01\x00;",
            35));
    // Literals with embedded NUL bytes are given explicit lengths, because otherwise the copy
    // would stop at the first NUL.
    write("image", "small.bmp",
        std::string("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
                    "\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00"
                    "\x00\x00\x00\x00\x00\x00\xff\x00",
            58));

    // A 1×1 icon file with one 32-bit DIB frame: header, directory entry,
    // bitmap header (twice the height: pixels, then the mask), pixel, mask row.
    std::string dib("\x28\0\0\0\x01\0\0\0\x02\0\0\0\x01\0\x20\0\0\0\0\0\x08\0\0\0"
                    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                    "\x10\x20\x30\xFF\0\0\0\0",
        48);
    // A 22-byte header and directory entry come first, followed by the 48-byte bitmap.
    write("image", "small.ico", std::string("\0\0\x01\0\x01\0\x01\x01\0\0\x01\0\x20\0\x30\0\0\0\x16\0\0\0", 22) + dib);
    // There are three icns payload kinds: PNG, RLE channels with a 256-byte mask (16×16, all
    // 0xFF), and an "ARGB" prefix with four RLE channels.
    write("icns", "png.icns", encodeIcns({ { "icp4", png } }));
    write("icns", "rle.icns", encodeIcns({ { "is32", rleChannels(3) }, { "s8mk", std::string(256, '\xFF') } }));
    write("icns", "argb.icns", encodeIcns({ { "ic04", "ARGB" + rleChannels(4) } }));

    using test::thinMachO;
    write("macho_entitlements", "thin64.bin", thinMachO(test::sandboxEntitlements(true)));
    // The file names mark the layouts: 64-bit, 32-bit big-endian, and a universal file.
    write("macho_entitlements", "thin32be.bin", thinMachO(test::sandboxEntitlements(false), { false, true }));
    // One slice carries no entitlements and the other does, so the reader must search past the
    // empty slice.
    write("macho_entitlements", "fat.bin",
        test::fatMachO({ thinMachO(std::nullopt), thinMachO(test::sandboxEntitlements(true), { true, true }) }));

    // The first entry shares its note between two bundle IDs and gives it in two languages. The
    // second entry has a web address instead of a family.
    write("compatibility", "small.json",
        R"({"version":1,"apps":[{"bundleIDs":["com.example.a","com.example.b"],"family":"chromium",)"
        R"("note":{"en":"Note.","ar":"\u0645"}},{"bundleIDs":["com.example.c"],"web":"https://example.com"}]})");

    PlistDictionary info { { "CFBundleURLTypes",
        PlistArray { PlistDictionary { { "CFBundleURLSchemes", PlistArray { "Slack", "notion", "mailto" } } } } } };
    write("schemes_pid", "info.xml", serializePropertyList(info, PlistFormat::xml));
    write("schemes_pid", "info.bplist", serializePropertyList(info, PlistFormat::binary));
    // A leading space, a trailing newline and the smallest 32-bit value give the reader edge
    // cases.
    write("schemes_pid", "pid", " -2147483648\n");

    write("web_signal_objects", "did-launch", "1A2B3C4D-0000-4000-8000-00000000ABCD|4242");
    // Empty pieces, lower-case digits and a plus sign give the parser inputs it must reject or
    // read exactly.
    write("web_signal_objects", "pieces", "|1a2b3c4d-0000-4000-8000-00000000abcd||+7|");

    // This covers a blank line, CRLF endings, spaces around '=', a value containing '=' and an
    // empty name.
    write("text_rules", "arguments", "--one\n  \n--two words\r\nNAME = value=x\n=empty\n");
    write("text_rules", "address", "  www.example.com/path?q=1  ");
    // The explicit length keeps the NUL, which splits the title from the rest for the target.
    write("text_rules", "title", std::string("Inbox \u2014 Mail | Site\0https://mail.example.com", 45));
    // The text has bidirectional marks, a slash and colon, a joined emoji sequence and a trailing
    // no-break space.
    write("text_rules", "name", "\u200F Caf\u00E9 / Bar:Baz \U0001F468\u200D\U0001F469\u00A0");
    write("text_rules", "base64", "SGVsbG8sIHdvcmxkIQ==");
    write("text_rules", "quote", "it's ~/a b");

    // An upper-case tag, an entity, mixed quotes and relative links let readPage resolve them
    // against its base address.
    write("site_rules", "page.html",
        R"(<html><head><TITLE lang="en"> Docs &amp; Notes </TITLE><link rel="icon" href="/a.png" sizes="32x32">)"
        R"(<link rel='apple-touch-icon' href="b.png"><link rel="manifest" href="m.json"></head></html>)");
    write("site_rules", "manifest.json",
        R"({"icons": [{"src": "512.png", "sizes": "512x512", "type": "image/png"}, {"src": "a.svg", "sizes": "any"}]})");
    // The fields mix version text, a download address and a localised note.
    write("site_rules", "feed.json",
        R"({"version": "1.4", "build": "120", "url": "https://x.test/a.dmg", "minimumSystemVersion": "13.5",)"
        R"( "notes": "New", "notes_ar": "\u062c"})");
    write("site_rules", "front", "501  1700000000.5");
    return 0;
}
