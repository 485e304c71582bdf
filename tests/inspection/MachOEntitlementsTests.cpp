/*
 * Tests the functions that read a Mach-O executable's code signature. entitlementsPropertyList
 * extracts the entitlements text, hasSandboxEntitlement reports whether the app-sandbox key is the
 * boolean true, and executableHasSandboxEntitlement does the same for a file on disk. The binaries
 * come from the support helpers: thin ones in every header width and byte order, and universal
 * ones holding several slices. Cut and corrupted copies are fed in to show that malformed input
 * always reads as not sandboxed.
 */
#include "manager/inspection/MachOEntitlements.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
using test::MachOShape;

// MachOShape's two flags choose the wide header and big-endian byte order; all four combinations
// must agree, and an unsigned binary reads as not sandboxed.
TEST(MachOEntitlements, reads_the_sandbox_entitlement_of_thin_binaries_of_every_width_and_byte_order)
{
    for (MachOShape shape : { MachOShape { true, false }, MachOShape { false, false }, MachOShape { true, true },
             MachOShape { false, true } }) {
        SCOPED_TRACE(testing::Message() << "wide " << shape.wide << ", big-endian " << shape.bigEndian);
        EXPECT_TRUE(hasSandboxEntitlement(test::thinMachO(test::sandboxEntitlements(true), shape)));
        EXPECT_FALSE(hasSandboxEntitlement(test::thinMachO(test::sandboxEntitlements(false), shape)));
        EXPECT_FALSE(hasSandboxEntitlement(test::thinMachO(std::nullopt, shape)));
    }
    // Present but not the boolean true.
    EXPECT_FALSE(hasSandboxEntitlement(test::thinMachO(PlistDictionary { { "com.apple.security.app-sandbox", 1 } })));
    EXPECT_FALSE(hasSandboxEntitlement(test::thinMachO(PlistDictionary { { "other", true } })));
    // The extracted text must parse back into exactly the dictionary that was signed in.
    auto text = entitlementsPropertyList(test::thinMachO(test::sandboxEntitlements(true)));
    ASSERT_TRUE(text);
    EXPECT_EQ(parsePropertyList(*text), PlistValue(test::sandboxEntitlements(true)));
}

// Only the second slice is sandboxed, so a true result shows that later slices are tried after an
// unsigned first one. A universal binary with no slices is false, and wideHeader switches the
// width of the universal header.
TEST(MachOEntitlements, tries_each_slice_of_a_universal_binary)
{
    auto unsigned_ = test::thinMachO(std::nullopt);
    auto sandboxed = test::thinMachO(test::sandboxEntitlements(true), { false, false });
    for (bool wideHeader : { false, true }) {
        EXPECT_TRUE(hasSandboxEntitlement(test::fatMachO({ unsigned_, sandboxed }, wideHeader)));
        EXPECT_FALSE(hasSandboxEntitlement(test::fatMachO({ unsigned_ }, wideHeader)));
        EXPECT_FALSE(hasSandboxEntitlement(test::fatMachO({}, wideHeader)));
    }
}

// Every prefix of a valid binary, from zero bytes up to one byte short, must read as false, so no
// truncated read may reach the entitlements.
TEST(MachOEntitlements, truncated_or_corrupted_binaries_count_as_not_sandboxed)
{
    auto thin = test::thinMachO(test::sandboxEntitlements(true));
    auto fat = test::fatMachO({ thin });
    // Every cut through the header, the load commands, the index and the blob.
    for (const auto& binary : { thin, fat })
        for (std::size_t length = 0; length < binary.size(); ++length)
            ASSERT_FALSE(hasSandboxEntitlement(std::string_view(binary).substr(0, length))) << length;
    // Offsets and sizes that point far beyond the end: the signature's offset
    // and size in its load command, the entitlements slot's offset in the
    // super blob, and the entitlements blob's length.
    for (std::size_t at : { 32 + 24 + 8, 32 + 24 + 12, 256 + 12 + 8 + 4, 256 + 28 + 12 + 4 }) {
        // Each copy has four bytes replaced at one of the positions listed above, one field per
        // copy.
        auto corrupt = thin;
        corrupt.replace(at, 4, "\xff\xff\xff\x7f", 4);
        EXPECT_FALSE(hasSandboxEntitlement(corrupt)) << at;
    }
    // A load command of size zero must not make the walk spin in place.
    auto stuck = thin;
    stuck.replace(32 + 4, 4, std::string(4, '\0'));
    EXPECT_FALSE(hasSandboxEntitlement(stuck));
    EXPECT_FALSE(hasSandboxEntitlement("\xca\xfe\xba\xbe\x00\x00\x00\x2d not a universal binary"));
    // An empty view is false as well.
    EXPECT_FALSE(hasSandboxEntitlement(""));
}

// On disk, a zero-byte file, a path that does not exist and a folder all give false rather than
// letting an error leave the call.
TEST(MachOEntitlements, reads_an_executable_file_and_survives_a_missing_one)
{
    test::TemporaryDirectory folder;
    test::writeFile(folder / "Sandboxed", test::fatMachO({ test::thinMachO(test::sandboxEntitlements(true)) }));
    test::writeFile(folder / "Empty", "");
    EXPECT_TRUE(executableHasSandboxEntitlement(folder / "Sandboxed"));
    EXPECT_FALSE(executableHasSandboxEntitlement(folder / "Empty"));
    EXPECT_FALSE(executableHasSandboxEntitlement(folder / "Missing"));
    EXPECT_FALSE(executableHasSandboxEntitlement(folder.path()));
}
