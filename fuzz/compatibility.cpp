// CompatibilityDatabase::fromJson on raw bytes.
#include "FuzzCheck.hpp"
#include "manager/inspection/CompatibilityDatabase.hpp"

#include <cstddef>
#include <cstdint>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto database = CompatibilityDatabase::fromJson(std::string_view(reinterpret_cast<const char*>(data), size));
    // Bytes of any kind, malformed JSON included, must give a database. Each indexed entry must be
    // found again by its own bundle ID. Note lookup for an Arabic and an English locale must not
    // crash.
    for (const auto& [bundleID, entry] : database.byBundleID()) {
        FUZZ_CHECK(database.entry(bundleID) == entry);
        (void)CompatibilityDatabase::localizedNote(entry, { "ar-SA" });
        (void)CompatibilityDatabase::localizedNote(entry, { "en" });
    }
    return 0;
}
