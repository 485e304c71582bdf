/*
 * Tests the library's JSON text and the LibraryFile that loads and saves it on disk. A sample
 * instance and its exact expected text anchor the round trips, and withInstanceField derives
 * broken or extended variants of that text. Decoding is strict about required keys and enumeration
 * spellings but lenient about absent optionals and unknown keys. The file tests cover unreadable
 * files set aside on the first save, symlinked libraries, swept temporary files, folders that have
 * vanished, the XDG data location, and pictures kept as views into shared Base64 text.
 */
#include "common/AtomicFile.hpp"
#include "common/JsonWriter.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace oskel;

namespace {

Instance sampleInstance()
{
    // Builds on a web sample so that the text below exercises the environment object, the icon's
    // badge value, base picture and theme, and a fractional creation time.
    auto instance = test::sampleWeb("Docs", "https://example.com/a", test::sampleID);
    instance.environment = { { "K", "V" } };
    instance.icon.badgeValue = "D";
    // Four raw bytes, written in the text as the Base64 value shown under baseImage.
    instance.icon.baseImage = std::string("\x89PNG", 4);
    instance.icon.theme = IconSpec::Theme::dark;
    instance.stubVersion = 9;
    instance.createdAt = Date { 0.5 };
    return instance;
}

// The exact pretty-printed form: keys sorted, two-space indents, spaces on both sides of each
// colon, slashes escaped as \/ and empty arrays written as []. Comparing bytes against it pins the
// writer's format down. Its bundleIdentifier is the same string makeBundleIdentifier gives for
// this ID.
const char* sampleText = R"({
  "instances" : [
    {
      "appearance" : "system",
      "arguments" : [],
      "bundleIdentifier" : "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd",
      "createdAt" : 0.5,
      "environment" : {
        "K" : "V"
      },
      "family" : "web",
      "homeLinks" : [],
      "icon" : {
        "badge" : "dot",
        "badgeValue" : "D",
        "baseImage" : "iVBORw==",
        "colorName" : "blue",
        "theme" : "dark"
      },
      "id" : "1A2B3C4D-0000-4000-8000-00000000ABCD",
      "kind" : "web",
      "launchMode" : "direct",
      "name" : "Docs",
      "strategy" : "none",
      "stubVersion" : 9,
      "url" : "https:\/\/example.com\/a",
      "workspaceIDs" : []
    }
  ],
  "workspaces" : [
    {
      "id" : "00000000-0000-4000-8000-000000000001",
      "name" : "Work",
      "symbol" : "square.stack.3d.up"
    }
  ]
})";

Library sampleLibrary()
{
    // No symbol is given here, yet the expected text has one, so the symbol comes from Workspace
    // or its encoding.
    return Library { { sampleInstance() },
        { Workspace { *Uuid::fromString("00000000-0000-4000-8000-000000000001"), "Work" } } };
}

// The sample document with one instance field changed; nullptr removes it.
std::string withInstanceField(const char* key, const nlohmann::json* value)
{
    // Parsing and dumping again gives compact text with the library's own escapes, so these
    // variants test only decoding, never the written format.
    auto document = nlohmann::json::parse(sampleText);
    if (value)
        document["instances"][0][key] = *value;
    else
        document["instances"][0].erase(key);
    // dump() has no indent argument, so the result is a single line.
    return document.dump();
}

} // namespace

TEST(Library, encodes_exactly_the_file_form)
{
    // The encoder must produce the text exactly, and the decoder must give back an equal library.
    EXPECT_EQ(encodeLibrary(sampleLibrary()), sampleText);
    EXPECT_EQ(decodeLibrary(sampleText), sampleLibrary());
}

TEST(Library, a_missing_required_key_or_unknown_enumeration_rejects_the_whole_file)
{
    // A differently cased spelling of the "app" kind is refused rather than matched without regard
    // to case.
    nlohmann::json wrongCase = "App";
    nlohmann::json number = 3;
    EXPECT_THROW(decodeLibrary(withInstanceField("homeLinks", nullptr)), LibraryDecodeError);
    EXPECT_THROW(decodeLibrary(withInstanceField("kind", &wrongCase)), LibraryDecodeError);
    EXPECT_THROW(decodeLibrary(withInstanceField("name", &number)), LibraryDecodeError);
    // An instances array alone fails because workspaces is required too. Truncated JSON and empty
    // text fail with the same LibraryDecodeError, not a parser exception.
    EXPECT_THROW(decodeLibrary(R"({"instances":[]})"), LibraryDecodeError);
    EXPECT_THROW(decodeLibrary("{\"instances\":[],"), LibraryDecodeError);
    EXPECT_THROW(decodeLibrary(""), LibraryDecodeError);
    try {
        decodeLibrary(withInstanceField("homeLinks", nullptr));
    } catch (const LibraryDecodeError& error) {
        // The message gives the path to the failing element and the key in curly quotes.
        EXPECT_STREQ(error.what(), "instances[0]: the key \u201ChomeLinks\u201D is missing.");
    }
}

TEST(Library, optional_fields_may_be_missing_or_null_and_unknown_keys_are_ignored)
{
    nlohmann::json null = nullptr;
    nlohmann::json extra = "future";
    // A null value and an absent key both decode to no url.
    EXPECT_FALSE(decodeLibrary(withInstanceField("url", &null)).instances[0].url);
    EXPECT_FALSE(decodeLibrary(withInstanceField("url", nullptr)).instances[0].url);
    // An extra key decodes to exactly the sample instance, so unknown keys are dropped, not
    // refused.
    EXPECT_EQ(decodeLibrary(withInstanceField("somethingNew", &extra)).instances[0], sampleInstance());
    nlohmann::json zero = 0;
    // The file counts createdAt from a reference point that lies 978307200 seconds after the Unix
    // epoch; unixTime adds that offset, so 0 in the file becomes 978307200.
    EXPECT_EQ(decodeLibrary(withInstanceField("createdAt", &zero)).instances[0].createdAt.unixTime(), 978307200.0);
}

TEST(Library, absent_optionals_write_no_keys)
{
    Instance instance = sampleInstance();
    instance.url.reset();
    // A default IconSpec holds no pictures, so no baseImage key may be written.
    instance.icon = IconSpec {};
    auto text = encodeLibrary(Library { { instance }, {} });
    // Checking for "null" anywhere in the text shows that absent optionals leave their key out
    // rather than writing null.
    for (const char* key : { "\"url\"", "\"bundlePath\"", "\"bundleBookmark\"", "\"baseImage\"", "null" })
        EXPECT_EQ(text.find(key), std::string::npos) << key;
}

// Collects the copies LibraryFile set aside, recognised by their name prefix; the suffix after it
// is not checked.
static std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("Library.json.unreadable-"))
            found.push_back(entry.path());
    return found;
}

TEST(LibraryFile, a_file_that_does_not_decode_is_kept_aside_before_the_first_save)
{
    test::TemporaryDirectory folder;
    auto path = folder / "Library.json";
    // The text is valid JSON, but "App" is a kind spelling the decoder refuses, so the load fails
    // on content, not syntax.
    test::writeFile(path, "{\"instances\": [ {\"kind\": \"App\"} ], \"workspaces\": []}");
    LibraryFile file(path);
    // A failed load gives an empty library and records the reason in loadProblem instead of
    // throwing.
    EXPECT_TRUE(file.load().instances.empty());
    EXPECT_TRUE(file.loadProblem());
    // Loading again does not touch the file; only a save moves it aside.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // The first save moves the unreadable file aside before writing, so what could not be read is
    // not overwritten.
    file.save(sampleLibrary());
    ASSERT_TRUE(file.keptAsidePath());
    EXPECT_EQ(test::readFile(*file.keptAsidePath()), "{\"instances\": [ {\"kind\": \"App\"} ], \"workspaces\": []}");
    EXPECT_EQ(file.keptAsidePath()->filename().string().rfind("Library.json.unreadable-", 0), 0u);
    // A fresh LibraryFile reads the saved library back, so the save wrote to the original path.
    EXPECT_EQ(LibraryFile(path).load(), sampleLibrary());

    // Later saves replace the good file in place and keep nothing more aside.
    file.save(Library {});
    EXPECT_EQ(keptAside(folder.path()).size(), 1u);

    // A second unreadable file, kept aside within the same second, gets a
    // name of its own.
    test::writeFile(path, "not json");
    // The save finds unreadable content again and sets it aside too; two copies kept in the same
    // second show the name does not rest on the time alone.
    file.save(Library {});
    EXPECT_EQ(keptAside(folder.path()).size(), 2u);
}

TEST(LibraryFile, a_linked_library_stays_a_link_and_temporary_files_of_killed_saves_are_swept)
{
    test::TemporaryDirectory folder;
    auto real = folder / "synced" / "Library.json";
    test::writeFile(real, encodeLibrary(Library {}));
    std::filesystem::create_directories(folder / "Oskel");
    // The library path is a relative symlink into another folder, as a synced library would be.
    std::filesystem::create_symlink("../synced/Library.json", folder / "Oskel" / "Library.json");
    // Only a leftover whose suffix has the form the saver creates is swept; ".notours" lacks that
    // form and must survive.
    test::writeFile(folder / "synced" / ".Library.json.a1B2c3", "left by a killed save");
    test::writeFile(folder / "synced" / ".Library.json.notours", "someone else's");

    LibraryFile file(folder / "Oskel" / "Library.json");
    file.save(sampleLibrary());
    // The save writes through the link to its target instead of replacing the link with a plain
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Oskel" / "Library.json"));
    EXPECT_EQ(test::readFile(real), sampleText);
    // Sweeping happens in the target's folder, where the saves' temporary files are made.
    EXPECT_FALSE(std::filesystem::exists(folder / "synced" / ".Library.json.a1B2c3"));
    EXPECT_TRUE(std::filesystem::exists(folder / "synced" / ".Library.json.notours"));
}

TEST(LibraryFile, a_missing_file_loads_empty_and_is_simply_written)
{
    test::TemporaryDirectory folder;
    LibraryFile file(folder / "Library.json");
    EXPECT_EQ(file.load(), Library {});
    // A missing file is the normal first-run case and counts as no problem.
    EXPECT_FALSE(file.loadProblem());
    file.save(sampleLibrary());
    // Nothing is set aside when there was nothing to read.
    EXPECT_FALSE(file.keptAsidePath());
    EXPECT_EQ(test::readFile(folder / "Library.json"), sampleText);

    // A library folder removed while the program runs is made again.
    LibraryFile moved(folder / "Gone" / "Oskel" / "Library.json");
    // save creates missing parent folders before writing.
    moved.save(sampleLibrary());
    EXPECT_EQ(test::readFile(folder / "Gone" / "Oskel" / "Library.json"), sampleText);
}

TEST(LibraryFile, library_url_follows_xdg_data_home_and_creates_the_folder)
{
    test::TemporaryDirectory folder;
    // The variable holds only while data lives; libraryURL puts the library under it and creates
    // the folder as it goes.
    test::ScopedEnvironment data("XDG_DATA_HOME", (folder / "data").string());
    EXPECT_EQ(libraryURL(), folder / "data" / "Oskel" / "Library.json");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "data" / "Oskel"));
}

TEST(Library, the_direct_writer_matches_the_generic_json_form_for_every_field)
{
    // Every optional field set, texts that need escaping, pictures whose
    // Base64 holds slashes: the output must be what the generic pretty
    // printer makes of the same document, byte for byte.
    Instance full = sampleInstance();
    full.targetBundleID = "com.example.app";
    full.targetPath = "/Applications/Example \"Beta\".app";
    full.targetName = "Example \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \U0001F600";
    full.arguments = { "--a", "tab\there", "" };
    full.environment = { { "Z", "1" }, { "A", "line\nfeed" }, { "\u00E9", "/" } };
    full.dataPath = "~/Data/Docs";
    full.language = "ar";
    full.homeLinks = { "Documents", "Downloads" };
    // Bytes chosen so that their Base64 contains slashes, which the writer must escape.
    full.icon.customImage = std::string("\xFF\xFF\xFE/??", 6);
    full.icon.customImageStyle = IconSpec::ImageStyle::asIs;
    full.icon.darkBaseImage = std::string(1000, '\xFB');
    full.workspaceIDs = { *Uuid::fromString("00000000-0000-4000-8000-000000000001") };
    // The fraction .125 is exact in binary, so the round trip can be compared for equality.
    full.createdAt = Date { 786000000.125 };
    full.bundlePath = "/home/u/Oskel/Docs.app";
    full.bundleBookmark = "/home/u/Oskel";
    Library library { { full, sampleInstance() }, sampleLibrary().workspaces };

    auto encoded = encodeLibrary(library);
    // writePrettyJson prints the parsed document again; equality shows the hand-written encoder
    // agrees with the generic printer on escapes, non-Latin text, emoji and large Base64 values.
    EXPECT_EQ(encoded, writePrettyJson(nlohmann::json::parse(encoded)));
    EXPECT_EQ(decodeLibrary(encoded), library);
    // Pictures read from the file go back into it unchanged.
    EXPECT_EQ(encodeLibrary(decodeLibrary(encoded)), encoded);
    // Read from shared bytes, the pictures stay views into them and keep them
    // alive once nothing else does.
    auto shared = std::make_shared<const std::string>(encoded);
    // The second argument hands over ownership of the text, so decoded pictures refer into it
    // instead of copying it.
    Library viewed = decodeLibrary(*shared, shared);
    // Once the test's pointer is dropped the library is the only holder, so the checks below show
    // the views keep the text alive.
    shared.reset();
    EXPECT_EQ(viewed, library);
    EXPECT_EQ(viewed.instances[0].icon.darkBaseImage->bytes(), std::string(1000, '\xFB'));
    EXPECT_EQ(encodeLibrary(viewed), encoded);
}

TEST(LibraryFile, large_pictures_go_to_the_file_as_the_writer_puts_them_in_its_text)
{
    // Pictures this large are written from where they are held, not copied
    // into the writer's text: the file's bytes must not change for it.
    Library library = sampleLibrary();
    // Pictures this large are written from their own storage rather than copied into the writer's
    // text.
    library.instances[0].icon.baseImage = std::string(300000, '\xFB');
    library.instances[0].icon.customImage = std::string(20000, '?');
    test::TemporaryDirectory folder;
    writeLibraryFile(folder / "Library.json", library);
    auto written = readWholeFile(folder / "Library.json");
    // The file must match encodeLibrary's text byte for byte, so both ways of writing pictures
    // give identical output.
    EXPECT_EQ(written, encodeLibrary(library));
    EXPECT_EQ(LibraryFile(folder / "Library.json").load(), library);
}

TEST(Library, pictures_written_in_another_valid_form_are_read_and_written_back_canonically)
{
    // Unescaped slashes and non-zero spare bits are valid Base64 JSON that
    // another writer may have produced.
    auto document = nlohmann::json::parse(sampleText);
    // "/w==" leaves the slash unescaped in the JSON, and "QR==" has spare bits that are not zero;
    // both are valid Base64 input.
    document["instances"][0]["icon"]["baseImage"] = "/w==";
    document["instances"][0]["icon"]["customImage"] = "QR==";
    auto library = decodeLibrary(document.dump());
    EXPECT_EQ(library.instances[0].icon.baseImage->bytes(), "\xFF");
    EXPECT_EQ(library.instances[0].icon.customImage->bytes(), "A");
    auto written = encodeLibrary(library);
    // Written back, the slash is escaped and the spare bits are cleared, so "QR==" becomes "QQ==".
    EXPECT_NE(written.find("\"baseImage\" : \"\\/w==\""), std::string::npos);
    EXPECT_NE(written.find("\"customImage\" : \"QQ==\""), std::string::npos);
}

TEST(LibraryFile, a_folder_where_the_library_belongs_is_reported_as_a_folder)
{
    test::TemporaryDirectory folder;
    // A directory where the library belongs makes reading fail with EISDIR instead of reading as a
    // missing file.
    std::filesystem::create_directories(folder / "Library.json");
    LibraryFile file(folder / "Library.json");
    EXPECT_TRUE(file.load().instances.empty());
    ASSERT_TRUE(file.loadProblem());
    // The problem text contains the system's wording for EISDIR, so the user sees that a folder is
    // in the way.
    EXPECT_NE(file.loadProblem()->find(std::strerror(EISDIR)), std::string::npos) << *file.loadProblem();
}
