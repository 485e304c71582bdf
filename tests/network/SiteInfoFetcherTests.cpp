/*
 * Tests SiteInfoFetcher in two layers. First the static text rules with no network: title
 * extraction, page decoding, attribute and link parsing, and ordering of icon candidates from page
 * and manifest. Then whole fetches against a LocalHttpServer serving files written into its root,
 * checking the title, the icon PNG and the exact order of requests. The SiteFetch fixture gives
 * each test one server and one HTTP client. It also uses server paths such as /redirect, /status,
 * /loop, /huge, /gzip-bomb, /slow and /__agent, whose answers LocalHttpServer defines.
 */
#include "NetworkFixtures.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "tests/support/LocalHttpServer.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace oskel {
namespace {

    using test::LocalHttpServer;
    using test::writeFile;

    // --- The rules, on text alone ---

    TEST(SiteTitle, is_trimmed_decoded_for_three_entities_only_and_refused_when_it_reads_like_an_error)
    {
        // Only &amp;, &#39; and &quot; are decoded, so "&lt;b&gt;" stays as written. Titles
        // reading like errors or waiting pages, and blank or unclosed titles, give nullopt. Tag
        // case and attributes do not matter, and the first title wins.
        struct Case {
            const char* html;
            std::optional<std::string> title;
        } cases[] = {
            { "<title>  Tom &amp; Jerry </title>", "Tom & Jerry" },
            { "<TITLE lang=\"en\">\n It&#39;s &quot;on&quot; &lt;b&gt;\n</TITLE>", "It's \"on\" &lt;b&gt;" },
            { "<title>&amp;quot;</title>", "\"" },
            { "<title>Just a moment...</title>", std::nullopt },
            { "<title>404 Not Found</title>", std::nullopt },
            { "<title>Terror Tales</title>", std::nullopt }, // "error" anywhere
            { "<title>   </title>", std::nullopt },
            { "<title></title>", std::nullopt },
            { "<title>Unclosed page", std::nullopt },
            { "<head><title>First</title><title>Second</title>", "First" },
            { "<title>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x91\x8B</title>", "مرحبا 👋" },
        };
        // Each failure names its HTML.
        for (const auto& [html, title] : cases)
            EXPECT_EQ(SiteInfoFetcher::extractTitle(html), title) << html;
        // Long enough to overflow a backtracking matcher's stack.
        EXPECT_EQ(SiteInfoFetcher::extractTitle("<title>" + std::string(390'000, 'a') + "</title>")->size(), 390'000u);
    }

    TEST(SiteTitle, a_character_split_by_the_page_cut_does_not_turn_the_page_into_latin1)
    {
        // Arabic letters are two bytes each; an odd offset puts the cut inside one.
        std::string page = "<title>" + std::string(200'001 - 7, ' ');
        // 7 + (200,001 - 7) = 200,001 bytes come before the characters, and each addition is two
        // bytes, so the size stays odd.
        while (page.size() < SiteInfoFetcher::pageBytes + 10)
            page += "\xD9\x85";
        ASSERT_EQ(page.size() % 2, 1u);
        // Every two-byte character starts at an odd offset of a page longer than pageBytes.
        // Getting pageBytes - 1 bytes back, ending in a whole character, shows that the half
        // character at the cut was dropped rather than the page read as Latin-1. The tests pass
        // true only for this page longer than pageBytes.
        std::string text = SiteInfoFetcher::decodePage(page, true);
        EXPECT_EQ(text.size(), SiteInfoFetcher::pageBytes - 1);
        EXPECT_TRUE(text.ends_with("\xD9\x85"));
        // A page that is not UTF-8 at all still reads as Latin-1.
        EXPECT_EQ(SiteInfoFetcher::decodePage("<title>Caf\xE9</title>", false), "<title>Caf\xC3\xA9</title>");
        // A broken character that the cut did not make stays broken.
        EXPECT_EQ(SiteInfoFetcher::decodePage("ab\xD9", false), "ab\xC3\x99");
    }

    TEST(SiteLinks, attributes_match_the_rules_quirks)
    {
        // Names match without regard to case, spaces may surround "=", single quotes work, and the
        // value keeps its case.
        EXPECT_EQ(SiteInfoFetcher::attribute("rel", R"(<link REL = 'Icon' href="a.png">)"), "Icon");
        // Not anchored at a word start: "data-rel" also answers "rel".
        EXPECT_EQ(SiteInfoFetcher::attribute("rel", R"(<link data-rel="icon">)"), "icon");
        // An unquoted value is not matched.
        EXPECT_EQ(SiteInfoFetcher::attribute("href", "<link href=a.png>"), std::nullopt);
        // "<linked>" is not a link tag, while a newline after "link" still is, so two of the three
        // count.
        EXPECT_EQ(SiteInfoFetcher::linkTags("<LINK rel=icon><linked><link\nhref=x>").size(), 2u);
    }

    TEST(SiteIcons, page_icons_are_ordered_by_size_with_the_rules_for_sizes_svg_and_touch_icons)
    {
        // In the expected list the touch icon's root-relative href resolves to the site root, and
        // the rest against /app/. The stylesheet and c.SVG with its 512x512 are absent, while
        // "d.svg?v=2" is kept. a.png with 16x16 comes last.
        std::string html = R"(
            <link rel="icon" href="a.png" sizes="16x16">
            <link rel="apple-touch-icon" href="/b.png">
            <link rel="icon" href="c.SVG" sizes="512x512">
            <link rel="icon" href="d.svg?v=2" sizes="64x64">
            <link rel="shortcut icon" href="e.png" sizes="192X192">
            <link rel="icon" href="f.png" sizes="x48">
            <link rel="stylesheet" href="s.css">
            <link rel="icon" href="g.png" sizes="any">)";
        EXPECT_EQ(SiteInfoFetcher::pageIconCandidates(html, "https://example.com/app/page"),
            (std::vector<std::string> { "https://example.com/b.png", "https://example.com/app/d.svg?v=2",
                "https://example.com/app/f.png", "https://example.com/app/e.png", "https://example.com/app/g.png",
                "https://example.com/app/a.png" }));
    }

    TEST(SiteIcons, manifest_icons_are_ordered_by_size_skip_svg_types_and_refuse_malformed_manifests)
    {
        // vector.svg is dropped for its SVG type, while plain.svg, with no type, stays and comes
        // last; "/192.png" resolves to the site root.
        std::string manifest = R"({"name": "x", "icons": [
            {"src": "512.png", "sizes": "512x512"},
            {"src": "any.png", "sizes": "any"},
            {"src": "vector.svg", "type": "image/svg+xml", "sizes": "1024x1024"},
            {"src": "plain.svg"},
            {"src": "/192.png", "sizes": "192x192", "type": "image/png"}]})";
        EXPECT_EQ(SiteInfoFetcher::manifestIconCandidates(manifest, "https://example.com/m/site.webmanifest"),
            (std::vector<std::string> { "https://example.com/m/512.png", "https://example.com/192.png",
                "https://example.com/m/any.png", "https://example.com/m/plain.svg" }));
        // Each bad manifest yields nothing: an icon without src, icons not an array, a top-level
        // array, truncated JSON, and sizes given as a number even next to a valid src.
        for (const char* bad : { R"({"icons": [{"sizes": "16x16"}]})", R"({"icons": {}})", R"([])", "{",
                 R"({"icons": [{"src": "a.png", "sizes": 16}]})" })
            EXPECT_TRUE(SiteInfoFetcher::manifestIconCandidates(bad, "https://example.com/").empty()) << bad;
        // rel matches "manifest" without regard to case, and the first match wins.
        EXPECT_EQ(
            SiteInfoFetcher::manifestURL(
                R"(<link rel="Manifest" href="one.json"><link rel="manifest" href="two.json">)", "https://a.b/c/"),
            "https://a.b/c/one.json");
        // A rel of "manifest x" is not taken as the manifest.
        EXPECT_EQ(
            SiteInfoFetcher::manifestURL(
                R"(<link rel="manifest x" href="0.json"><link rel="manifest" href="one.json">)", "https://a.b/c/"),
            "https://a.b/c/one.json");
    }

    // --- Whole fetches against the local server ---

    class SiteFetch : public testing::Test {
    protected:
        // Each call builds a new fetcher on the fixture's shared client; the timeout defaults to
        // eight seconds.
        SiteInfo fetch(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(8))
        {
            return SiteInfoFetcher(*m_client, timeout).fetch(m_server.url(path));
        }
        void write(const std::string& path, std::string_view content) { writeFile(m_server.root() / path, content); }
        // Decodes the returned PNG so a test can check its size; nullopt when no icon came back.
        static std::optional<platform::Picture> picture(const std::optional<std::string>& png)
        {
            return png ? platform::decodePicture(*png) : std::nullopt;
        }

        LocalHttpServer m_server;
        std::unique_ptr<platform::HttpClient> m_client = platform::makeHttpClient();
    };

    TEST_F(SiteFetch, tries_manifest_icons_before_page_icons_and_stops_at_the_first_wide_enough_one)
    {
        write("site/index.html", R"(<html><head><title>Docs &amp; Notes</title>
            <link rel="manifest" href="app.webmanifest">
            <link rel="icon" href="small.png" sizes="32x32"></head></html>)");
        // Manifest icons in listed order: a missing 512 one, a 128 JPEG, a 256 ICO holding a PNG,
        // and a 48 one that is never requested.
        write("site/app.webmanifest",
            R"({"icons": [{"src": "missing.png", "sizes": "512x512"}, {"src": "mid.jpg", "sizes": "128x128"},
                          {"src": "big.ico", "sizes": "96x96"}, {"src": "never.png", "sizes": "48x48"}]})");
        write("site/mid.jpg", test::jpegPicture(128, 128));
        write("site/big.ico", test::icoWithPngEntry(256));
        write("site/small.png", test::pngPicture(32, 32));

        auto info = fetch("/site/index.html");
        EXPECT_EQ(info.title, "Docs & Notes");
        auto icon = picture(info.iconPNG);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width(), 256);
        // The manifest candidates are tried before the page's small.png, the 404 is skipped and
        // the 128-pixel JPEG is passed over. The 256-pixel icon ends the search, so the width that
        // is enough lies above 128 and at most 256.
        EXPECT_EQ(m_server.requests(),
            (std::vector<std::string> {
                "/site/index.html", "/site/app.webmanifest", "/site/missing.png", "/site/mid.jpg", "/site/big.ico" }));
        // The server keeps the User-Agent it received, readable at /__agent.
        EXPECT_EQ(m_server.get("/__agent"), SiteInfoFetcher::userAgent);
    }

    TEST_F(SiteFetch,
        a_redirected_page_resolves_its_links_against_the_final_address_and_its_fallbacks_against_the_given_one)
    {
        write("final/index.html", R"(<title>Moved</title><link rel="icon" href="tiny.png">)");
        write("final/tiny.png", test::pngPicture(16, 16));
        auto info = fetch("/redirect/2/final/index.html");
        EXPECT_EQ(info.title, "Moved");
        // The redirect steps come first, then the page's only icon, too small to end the search,
        // then the two root fallbacks, which were never written; the 16-pixel icon is used after
        // all.
        EXPECT_EQ(m_server.requests(),
            (std::vector<std::string> { "/redirect/2/final/index.html", "/redirect/1/final/index.html",
                "/final/index.html", "/final/tiny.png", "/apple-touch-icon.png", "/favicon.ico" }));
        // A 16-pixel favicon comes back as a 64 × 64 PNG.
        auto icon = picture(info.iconPNG);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->width(), 64);
        EXPECT_EQ(icon->height(), 64);
    }

    TEST_F(SiteFetch, a_page_that_cannot_be_downloaded_leaves_only_the_root_fallbacks)
    {
        write("favicon.ico", test::icoPicture(48));
        // /loop never yields a page, so there is no title.
        auto info = fetch("/loop");
        EXPECT_EQ(info.title, std::nullopt);
        auto requests = m_server.requests();
        ASSERT_GE(requests.size(), 3u);
        // Only the last two requests are fixed; how many come before depends on the server's loop.
        EXPECT_EQ(std::vector<std::string>(requests.end() - 2, requests.end()),
            (std::vector<std::string> { "/apple-touch-icon.png", "/favicon.ico" }));
        auto icon = picture(info.iconPNG);
        ASSERT_TRUE(icon);
        // The 48-pixel favicon is scaled to 64 wide.
        EXPECT_EQ(icon->width(), 64);
    }

    TEST_F(SiteFetch, only_eight_candidates_are_tried_and_failures_among_them_are_skipped)
    {
        std::string html = "<title>Many</title>";
        // Nine icons with bare sizes from 100 down to 92, each behind a path that answers 404.
        for (int i = 0; i < 9; ++i)
            html += "<link rel='icon' sizes='" + std::to_string(100 - i) + "' href='/status/404/i" + std::to_string(i)
                + ".png'>";
        write("many.html", html);
        for (int i = 0; i < 9; ++i)
            write("i" + std::to_string(i) + ".png", test::pngPicture(100, 100));
        auto info = fetch("/many.html");
        EXPECT_EQ(info.iconPNG, std::nullopt);
        auto requests = m_server.requests();
        // The page plus eight candidates, i0 to i7; i8 and the root fallbacks are never requested.
        EXPECT_EQ(requests.size(), 9u);
        EXPECT_EQ(requests.back(), "/status/404/i7.png");
    }

    TEST_F(SiteFetch, an_arabic_page_cut_inside_a_character_keeps_its_title)
    {
        // The page length is kept odd so that the pageBytes cut can fall inside a two-byte
        // character, as in the decodePage test.
        std::string page = "<html><title>\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7</title>";
        if (page.size() % 2 == 0)
            page += ' ';
        while (page.size() < SiteInfoFetcher::pageBytes + 100)
            page += "\xD9\x85";
        writeFile(m_server.root() / "arabic.html", page);
        EXPECT_EQ(fetch("/arabic.html").title, "مرحبا");
    }

    TEST_F(SiteFetch, hostile_servers_and_pictures_end_in_absent_values_within_their_bounds)
    {
        // A header claiming 100,000 × 100,000 pixels with almost no data behind it.
        write("claims.png", test::pngHeaderClaiming(100'000, 100'000));
        // A Latin-1 title byte and three icons: a file: URL, the claiming PNG and an ftp: URL;
        // none of them yields an icon.
        write("hostile.html",
            "<title>Caf\xE9 ok</title><link rel='icon' sizes='999' href='file:///etc/passwd'>"
            "<link rel='icon' sizes='998' href='/claims.png'><link rel='icon' sizes='997' "
            "href='ftp://127.0.0.1/x.png'>");
        auto info = fetch("/hostile.html");
        EXPECT_EQ(info.title, "Caf\xC3\xA9 ok");
        EXPECT_EQ(info.iconPNG, std::nullopt);

        auto started = std::chrono::steady_clock::now();
        info = fetch("/huge");
        EXPECT_EQ(info.title, "Huge");
        // What the server pushed into the connection before it was closed,
        // far below the 50 MB it meant to send.
        EXPECT_LT(m_server.hugeBytesSent(), 20'000'000);

        info = fetch("/gzip-bomb");
        // SiteInfo {} has neither title nor icon.
        EXPECT_EQ(info, SiteInfo {});

        // A 1.5-second timeout for each download.
        info = fetch("/slow", std::chrono::milliseconds(1500));
        EXPECT_EQ(info, SiteInfo {});
        // Each of the three downloads (page and two fallbacks) is cut at its
        // time-out; nothing waits for the server to finish.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }

} // namespace
} // namespace oskel
