/*
 * Builds synthetic Mach-O byte strings and minimal app bundles for tests. put() appends
 * fixed-width integers in either byte order, and superBlob() wraps serialized entitlements XML
 * behind a two-entry index. thinMachO() writes a header, a filler load command and, when
 * entitlements are given, a signature load command, then pads to byte 256 and appends the blob.
 * fatMachO() packs slices behind a big-endian fat header, and makeApp() writes a bundle folder.
 */
#include "BundleFixtures.hpp"

#include "TemporaryDirectory.hpp"

#include <cstdint>

namespace oskel::test {

namespace {

    // Appends the low `width` bytes of value: 0x0102 at width 2 gives 01 02 big-endian and 02 01
    // little-endian.
    void put(std::string& out, std::uint64_t value, int width, bool bigEndian)
    {
        for (int i = 0; i < width; ++i) {
            int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }

    // The blob magics, lengths and index are written big-endian whatever the byte order of the
    // binary.
    std::string superBlob(const PlistDictionary& entitlements)
    {
        std::string xml = serializePropertyList(entitlements, PlistFormat::xml);
        std::string codeDirectory;
        put(codeDirectory, 0xfade0c02, 4, true);
        put(codeDirectory, 12, 4, true);
        put(codeDirectory, 0, 4, true);
        std::string entitlementsBlob;
        put(entitlementsBlob, 0xfade7171, 4, true);
        // The length covers the 8-byte header plus the XML.
        put(entitlementsBlob, 8 + xml.size(), 4, true);
        entitlementsBlob += xml;

        // 12 bytes of magic, length and count plus two 8-byte index entries make 28, so the code
        // directory starts at 28, the entitlements at 40, and the total is 48 plus the XML length.
        std::uint32_t headerSize = 12 + 2 * 8;
        std::string blob;
        put(blob, 0xfade0cc0, 4, true);
        put(blob, headerSize + codeDirectory.size() + entitlementsBlob.size(), 4, true);
        put(blob, 2, 4, true);
        put(blob, 0, 4, true); // code directory slot
        put(blob, headerSize, 4, true);
        put(blob, 5, 4, true); // entitlements slot
        put(blob, headerSize + codeDirectory.size(), 4, true);
        return blob + codeDirectory + entitlementsBlob;
    }

} // namespace

std::string thinMachO(std::optional<PlistDictionary> entitlements, MachOShape shape)
{
    bool big = shape.bigEndian;
    // The filler command is 24 bytes: type and size, then 16 zero bytes.
    std::uint32_t fillerSize = 24;
    std::uint32_t signatureCommandSize = entitlements ? 16 : 0;
    std::string signature = entitlements ? superBlob(*entitlements) : std::string {};
    std::uint32_t signatureOffset = 256;

    std::string out;
    put(out, shape.wide ? 0xfeedfacf : 0xfeedface, 4, big);
    put(out, shape.wide ? 0x0100000c : 7, 4, big); // cputype
    put(out, 0, 4, big); // cpusubtype
    put(out, 2, 4, big); // MH_EXECUTE
    put(out, entitlements ? 2 : 1, 4, big); // ncmds
    // With entitlements the commands take 24 + 16 = 40 bytes.
    put(out, fillerSize + signatureCommandSize, 4, big);
    put(out, 0, 4, big); // flags
    // The 64-bit header has one more 4-byte field, making it 32 bytes instead of 28.
    if (shape.wide)
        put(out, 0, 4, big);
    // A load command of another kind first, so the walk has to step over it.
    put(out, 0x2a, 4, big); // LC_SOURCE_VERSION-like filler
    put(out, fillerSize, 4, big);
    out.append(fillerSize - 8, '\0');
    if (entitlements) {
        // The signature command holds its type, its 16-byte size, the fixed offset 256 and the
        // blob length.
        put(out, 0x1d, 4, big);
        put(out, 16, 4, big);
        put(out, signatureOffset, 4, big);
        put(out, signature.size(), 4, big);
    }
    // The header and commands end by byte 72 at most, so padding to 256 puts the blob where the
    // command says it is.
    out.resize(signatureOffset, '\0');
    return out + signature;
}

std::string fatMachO(const std::vector<std::string>& slices, bool wideFatHeader)
{
    // Each entry is five 4-byte fields, or with a wide header an 8-byte offset and size plus a
    // reserved field, giving 20 or 32 bytes.
    std::uint64_t entrySize = wideFatHeader ? 32 : 20;
    // For two narrow entries this is 8 + 40 = 48, already on a 16-byte boundary.
    std::uint64_t offset = 8 + entrySize * slices.size();
    std::string header;
    put(header, wideFatHeader ? 0xcafebabf : 0xcafebabe, 4, true);
    put(header, slices.size(), 4, true);
    std::string body;
    for (const auto& slice : slices) {
        // Slices start on 16-byte boundaries, as alignment fields demand.
        while ((offset + body.size()) % 16 != 0)
            body.push_back('\0');
        std::uint64_t start = offset + body.size();
        put(header, 0x0100000c, 4, true);
        put(header, 0, 4, true);
        put(header, start, wideFatHeader ? 8 : 4, true);
        put(header, slice.size(), wideFatHeader ? 8 : 4, true);
        // An alignment of 4, meaning 2^4 = 16, matches the padding above.
        put(header, 4, 4, true);
        if (wideFatHeader)
            put(header, 0, 4, true);
        body += slice;
    }
    return header + body;
}

PlistDictionary sandboxEntitlements(bool sandboxed)
{
    return PlistDictionary {
        { "com.apple.security.app-sandbox", sandboxed },
        { "com.apple.security.network.client", true },
    };
}

std::filesystem::path makeApp(const std::filesystem::path& folder, const std::string& name, const PlistDictionary& info,
    const std::vector<std::string>& folders)
{
    auto app = folder / name;
    std::filesystem::create_directories(app / "Contents");
    writeFile(app / "Contents" / "Info.plist", serializePropertyList(info, PlistFormat::xml));
    // The folders are relative to the bundle root, not to Contents.
    for (const auto& relative : folders)
        std::filesystem::create_directories(app / relative);
    return app;
}

} // namespace oskel::test
