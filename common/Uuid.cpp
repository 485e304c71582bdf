/*
 * Makes, parses and prints 128-bit identifiers. random fills the 16 bytes from two 64-bit draws of
 * a per-thread generator, then sets the version 4 and variant bits. fromString reads the
 * 36-character hyphenated form, taking hex digits of either case through hexDigitValue. uuidString
 * writes the upper-case form back. Both store bytes in text order, so fromString(uuidString())
 * gives back the same bytes.
 */
#include "Uuid.hpp"

#include "Text.hpp"

#include <random>
#include <unistd.h>

namespace oskel {

Uuid Uuid::random()
{
    // One generator per thread, seeded from the system's entropy source, and
    // seeded again in a forked child: a copied state would hand the child the
    // very ids its parent hands out next.
    auto seeded = [] {
        std::random_device device;
        // Eight 32-bit draws go through seed_seq, which spreads them over the 64-bit engine's
        // whole state.
        std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
        return std::mt19937_64(seed);
    };
    thread_local std::mt19937_64 generator = seeded();
    // A forked child gets a different getpid(), so the check below reseeds it.
    thread_local pid_t seededIn = ::getpid();
    if (seededIn != ::getpid()) {
        generator = seeded();
        seededIn = ::getpid();
    }
    Uuid uuid;
    std::uint64_t high = generator();
    std::uint64_t low = generator();
    for (int i = 0; i < 8; ++i) {
        // The most significant byte comes first: for i = 0 the shift is 56, which takes bits
        // 56–63.
        uuid.bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
        uuid.bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
    }
    // The high nibble of byte 6 becomes 4, marking version 4. For example, 0xA7 turns into 0x47.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become binary 10, the standard variant. For example, 0xFF turns
    // into 0xBF.
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    // With exactly 36 characters, text[i + 1] stays in range, because digit pairs start at even
    // distances between the fixed hyphen slots.
    if (text.size() != 36)
        return std::nullopt;
    Uuid uuid;
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < 36;) {
        // The hyphens sit at 8, 13, 18 and 23, which gives 8-4-4-4-12 digits. byteIndex reaches
        // exactly 16.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = hexDigitValue(text[i]);
        int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::uuidString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // A hyphen goes before bytes 4, 6, 8 and 10, which mirrors the positions fromString
        // expects.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace oskel
