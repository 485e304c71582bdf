#include "manager/network/SiteInfoFetcher.hpp"
#include "tests/network/NetworkFixtures.hpp"
#include "tests/support/LocalHttpServer.hpp"

#include <benchmark/benchmark.h>

namespace {

using oskel::SiteInfoFetcher;

// Decoding, title, icon links and manifest link of a page as large as the
// part that is parsed.
// A page as large as the part that is parsed: a head with a title and icon
// links, then body text with many other tags, some Arabic among it.
std::string largePage()
{
    std::string page = "<!doctype html><html><head><meta charset=utf-8><title>Docs &amp; Notes \xD9\x85\xD8\xB1\xD8\xAD"
                       "\xD8\xA8\xD8\xA7</title>\n";
    for (int i = 0; i < 20; ++i)
        page += "<link rel=\"icon\" sizes=\"" + std::to_string(16 * (i + 1)) + "x" + std::to_string(16 * (i + 1))
            + "\" href=\"/icons/" + std::to_string(i) + ".png\">\n";
    page += "<link rel=\"manifest\" href=\"/app.webmanifest\"><link rel=\"stylesheet\" href=\"/a.css\"></head><body>";
    while (page.size() < SiteInfoFetcher::pageBytes - 200)
        page += "<div class=\"row\"><a href=\"/x\">Entry \xD9\x85\xD8\xB1</a><p>Some text of a paragraph.</p></div>\n";
    return page + "</body></html>";
}

void titleAndLinks(benchmark::State& state)
{
    std::string page = largePage();
    for (auto _ : state) {
        auto info = SiteInfoFetcher::readPage(page, true, "https://example.com/");
        benchmark::DoNotOptimize(info);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(titleAndLinks)->Unit(benchmark::kMicrosecond);

// A page of 400,000 bytes whose title never ends, the worst case for the
// title's lazy match.
void unclosedTitle(benchmark::State& state)
{
    std::string page = "<title>" + std::string(SiteInfoFetcher::pageBytes - 7, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(SiteInfoFetcher::extractTitle(page));
}
BENCHMARK(unclosedTitle)->Unit(benchmark::kMicrosecond);

// A whole lookup against a local server: the page above, a manifest, one
// missing icon and a 192-pixel icon that ends the search.
void wholeLookup(benchmark::State& state)
{
    oskel::test::LocalHttpServer server;
    oskel::test::writeFile(server.root() / "index.html", largePage());
    oskel::test::writeFile(server.root() / "app.webmanifest",
        R"({"icons": [{"src": "/missing.png", "sizes": "512x512"}, {"src": "/icon.png", "sizes": "192x192"}]})");
    oskel::test::writeFile(server.root() / "icon.png", oskel::test::pngPicture(192, 192));
    auto client = oskel::platform::makeHttpClient();
    SiteInfoFetcher fetcher(*client);
    for (auto _ : state) {
        auto info = fetcher.fetch(server.url("/index.html"));
        if (!info.title || !info.iconPNG)
            state.SkipWithError("the lookup found nothing");
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(wholeLookup)->Unit(benchmark::kMillisecond);

} // namespace
