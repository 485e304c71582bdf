// What a web page, a web app manifest, an update feed and a front file say,
// from raw bytes: the rules that read what websites and launchers wrote.
#include "FuzzCheck.hpp"
#include "common/Text.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "manager/network/UpdateChecker.hpp"
#include "manager/routing/LinkRouter.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

using namespace oskel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto page = SiteInfoFetcher::readPage(bytes, size % 2 == 1, "https://example.com/a/b");
    if (page.title) {
        FUZZ_CHECK(!page.title->empty());
        FUZZ_CHECK(isValidUtf8(*page.title));
    }
    for (const auto& url : page.iconCandidates)
        FUZZ_CHECK(!toLowerAscii(url).ends_with(".svg"));
    SiteInfoFetcher::manifestIconCandidates(bytes, "https://example.com/app/manifest.json");
    auto feed = nlohmann::json::parse(bytes, nullptr, false);
    if (auto release = UpdateChecker::parseRelease(feed, {}))
        FUZZ_CHECK(release->downloadURL.starts_with("https:"));
    if (auto entry = LinkRouter::parseFrontFile(bytes))
        FUZZ_CHECK(entry->time == entry->time);
    return 0;
}
