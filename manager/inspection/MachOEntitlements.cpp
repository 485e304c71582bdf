/*
 * Reads the entitlements out of a Mach-O executable's code signature by walking its raw bytes, and
 * answers whether they switch the app sandbox on. entitlementsPropertyList either picks a
 * universal binary's slices or takes the whole file as one binary. entitlementsInThin then finds
 * the code-signature load command in that binary, and entitlementsInSignature looks through the
 * signature's super blob for the entitlements blob. Every read goes through Reader or slice, so a
 * short file or an offset that points outside it ends the search with nothing rather than reading
 * out of range. executableHasSandboxEntitlement maps a file and sends its bytes down this same
 * path.
 */
#include "MachOEntitlements.hpp"

#include "common/PropertyList.hpp"

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskel {

namespace {

    constexpr std::uint32_t machMagic32 = 0xfeedface;
    constexpr std::uint32_t machMagic64 = 0xfeedfacf;
    constexpr std::uint32_t fatMagic32 = 0xcafebabe;
    constexpr std::uint32_t fatMagic64 = 0xcafebabf;
    constexpr std::uint32_t loadCommandCodeSignature = 0x1d;
    constexpr std::uint32_t superBlobMagic = 0xfade0cc0;
    constexpr std::uint32_t entitlementsBlobMagic = 0xfade7171;
    // A universal binary holds a handful of slices; more than this is not one
    // (Java class files share the magic number).
    constexpr std::uint32_t maximumSlices = 64;

    // Bounds-checked reads of fixed-width integers in either byte order.
    class Reader {
    public:
        Reader(std::string_view bytes, bool bigEndian)
            : m_bytes(bytes)
            , m_bigEndian(bigEndian)
        {
        }

        // Widened so that offset arithmetic on the result cannot wrap.
        std::optional<std::uint64_t> u32(std::uint64_t offset) const { return read(offset, 4); }
        std::optional<std::uint64_t> u64(std::uint64_t offset) const { return read(offset, 8); }

    private:
        // Compares offset with the size before subtracting, so size - offset cannot wrap when the
        // offset is past the end. Big-endian takes the bytes in order and little-endian takes them
        // from the last one back: bytes 01 02 03 04 read little-endian give 0x04030201.
        std::optional<std::uint64_t> read(std::uint64_t offset, std::size_t width) const
        {
            if (offset > m_bytes.size() || m_bytes.size() - offset < width)
                return std::nullopt;
            std::uint64_t value = 0;
            for (std::size_t i = 0; i < width; ++i) {
                std::uint64_t byte = static_cast<unsigned char>(m_bytes[offset + (m_bigEndian ? i : width - 1 - i)]);
                value = (value << 8) | byte;
            }
            return value;
        }

        std::string_view m_bytes;
        bool m_bigEndian;
    };

    // Uses the same two-step bounds check as Reader::read, so a range that runs past the end gives
    // nothing rather than a shorter view.
    std::optional<std::string_view> slice(std::string_view bytes, std::uint64_t offset, std::uint64_t size)
    {
        if (offset > bytes.size() || bytes.size() - offset < size)
            return std::nullopt;
        return bytes.substr(offset, size);
    }

    // The entitlements blob inside an embedded signature. Offsets in the
    // super blob's index are relative to its start, and every field is
    // big-endian whatever the binary's own byte order.
    std::optional<std::string> entitlementsInSignature(std::string_view signature)
    {
        // The header holds the magic at 0, the total length at 4 and the index count at 8,
        // followed by 8-byte index entries (type, offset) from 12. An empty optional compares
        // unequal to the magic, so a signature too short to hold one also ends here.
        Reader reader(signature, true);
        if (reader.u32(0) != superBlobMagic)
            return std::nullopt;
        auto length = reader.u32(4);
        auto count = reader.u32(8);
        if (!length || !count || *length > signature.size())
            return std::nullopt;
        // Cut to the length the blob claims, so an index offset that lies inside the signature but
        // past the blob's own end reads as missing.
        signature = signature.substr(0, *length);
        reader = Reader(signature, true);
        // A count larger than the index really holds stops at the first entry that cannot be read,
        // returning nothing.
        for (std::uint64_t index = 0; index < *count; ++index) {
            auto offset = reader.u32(12 + index * 8 + 4);
            if (!offset)
                return std::nullopt;
            // The slot type says where entitlements usually live, but the
            // blob's own magic is what identifies them.
            if (reader.u32(*offset) != entitlementsBlobMagic)
                continue;
            auto blobLength = reader.u32(*offset + 4);
            // The length counts the 8-byte magic-and-length header, so a length under 8 is
            // malformed; the property list is whatever follows that header.
            if (!blobLength || *blobLength < 8)
                return std::nullopt;
            auto blob = slice(signature, *offset, *blobLength);
            if (!blob)
                return std::nullopt;
            return std::string(blob->substr(8));
        }
        return std::nullopt;
    }

    std::optional<std::string> entitlementsInThin(std::string_view binary)
    {
        // The magic number tells the width and, read in our byte order, the
        // binary's byte order.
        auto littleMagic = Reader(binary, false).u32(0);
        if (!littleMagic)
            return std::nullopt;
        bool bigEndian;
        bool wide;
        if (*littleMagic == machMagic32 || *littleMagic == machMagic64) {
            bigEndian = false;
            wide = *littleMagic == machMagic64;
        } else {
            auto bigMagic = Reader(binary, true).u32(0);
            if (bigMagic != machMagic32 && bigMagic != machMagic64)
                return std::nullopt;
            bigEndian = true;
            wide = *bigMagic == machMagic64;
        }
        Reader reader(binary, bigEndian);
        // The command count sits at offset 16 in both widths, and the load commands start right
        // after the header, which is 28 bytes long (32-bit) or 32 bytes long (64-bit).
        auto commandCount = reader.u32(16);
        if (!commandCount)
            return std::nullopt;
        std::uint64_t offset = wide ? 32 : 28;
        for (std::uint64_t command = 0; command < *commandCount; ++command) {
            auto type = reader.u32(offset);
            auto size = reader.u32(offset + 4);
            // A size under 8 would not cover the type and size fields and could stop the offset
            // from moving forward. If the count runs past the bytes, the next read fails instead.
            if (!type || !size || *size < 8)
                return std::nullopt;
            if (*type == loadCommandCodeSignature) {
                // The signature's offset and size count from the start of this binary, so a
                // universal binary's slice is cut out before the search reaches here.
                auto dataOffset = reader.u32(offset + 8);
                auto dataSize = reader.u32(offset + 12);
                if (!dataOffset || !dataSize)
                    return std::nullopt;
                auto signature = slice(binary, *dataOffset, *dataSize);
                return signature ? entitlementsInSignature(*signature) : std::nullopt;
            }
            offset += *size;
        }
        return std::nullopt;
    }

} // namespace

std::optional<std::string> entitlementsPropertyList(std::string_view machOBytes)
{
    // Universal headers are read big-endian whatever byte order the slices use. Anything else,
    // including a file too short to hold a magic, is tried as a thin binary.
    Reader reader(machOBytes, true);
    auto magic = reader.u32(0);
    if (magic != fatMagic32 && magic != fatMagic64)
        return entitlementsInThin(machOBytes);
    bool wide = *magic == fatMagic64;
    auto sliceCount = reader.u32(4);
    if (!sliceCount || *sliceCount > maximumSlices)
        return std::nullopt;
    // fat_arch is 20 bytes (32-bit offsets), fat_arch_64 is 32.
    std::uint64_t entrySize = wide ? 32 : 20;
    for (std::uint64_t index = 0; index < *sliceCount; ++index) {
        // Entries follow the 8-byte header. The slice offset is at +8 in both forms, and the size
        // is at +12 (32-bit) or +16 (64-bit). Offsets count from the start of the file.
        std::uint64_t entry = 8 + index * entrySize;
        auto offset = wide ? reader.u64(entry + 8) : reader.u32(entry + 8);
        auto size = wide ? reader.u64(entry + 16) : reader.u32(entry + 12);
        if (!offset || !size)
            return std::nullopt;
        // A slice lying outside the file is skipped so that later slices are still tried, but an
        // entry that cannot be read at all ends the search.
        auto binary = slice(machOBytes, *offset, *size);
        if (!binary)
            continue;
        if (auto entitlements = entitlementsInThin(*binary))
            return entitlements;
    }
    return std::nullopt;
}

bool hasSandboxEntitlement(std::string_view machOBytes)
{
    auto text = entitlementsPropertyList(machOBytes);
    if (!text)
        return false;
    auto entitlements = parsePropertyList(*text);
    if (!entitlements || !entitlements->dictionary())
        return false;
    auto sandbox = entitlements->dictionary()->find("com.apple.security.app-sandbox");
    // The key must be present and boolean() must give true; false, or any value that boolean()
    // does not give, counts as not sandboxed.
    return sandbox != entitlements->dictionary()->end() && sandbox->second.boolean() && *sandbox->second.boolean();
}

bool executableHasSandboxEntitlement(const std::filesystem::path& executable)
{
    int descriptor = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status { };
    // Only a non-empty regular file is mapped, because mmap fails for a zero length.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        ::close(descriptor);
        return false;
    }
    auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (mapped == MAP_FAILED)
        return false;
    bool sandboxed = hasSandboxEntitlement(std::string_view(static_cast<const char*>(mapped), size));
    ::munmap(mapped, size);
    return sandboxed;
}

} // namespace oskel
