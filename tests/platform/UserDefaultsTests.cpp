/*
 * Checks FileUserDefaults, a key-value store kept in one property list file: typed getters and
 * removal, several processes writing the same file at once, and what happens when the file cannot
 * be parsed. Each test works in its own temporary folder.
 */
#include "common/AtomicFile.hpp"
#include "platform/linux/FileUserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace oskel;

TEST(UserDefaults, stores_typed_values_per_key)
{
    test::TemporaryDirectory folder;
    // The oskel subfolder does not exist yet; the final parse of file() shows the store creates
    // what it needs.
    platform::FileUserDefaults defaults(folder / "oskel" / "com.norvane.oskel.plist");
    EXPECT_FALSE(defaults.value("missing"));
    defaults.setValue("flag", true);
    defaults.setValue("bytes", PlistData { "/a/b" });
    defaults.setValue("text", "x");
    EXPECT_TRUE(defaults.boolean("flag"));
    EXPECT_EQ(defaults.data("bytes"), "/a/b");
    EXPECT_EQ(defaults.string("text"), "x");
    EXPECT_FALSE(defaults.data("text")) << "a text is not data";
    defaults.removeValue("text");
    EXPECT_FALSE(defaults.value("text"));
    // readWholeFile's result is dereferenced unchecked, so the file must exist after these writes
    // and must parse as a property list.
    EXPECT_TRUE(parsePropertyList(*readWholeFile(defaults.file())));
}

// Four forked children each write 40 distinct keys through their own FileUserDefaults on one file.
// All 160 must be present at the end, so each write has to keep what other processes wrote
// meanwhile instead of saving a stale copy over it.
TEST(UserDefaults, concurrent_processes_writing_different_keys_lose_nothing)
{
    test::TemporaryDirectory folder;
    auto file = folder / "domain.plist";
    constexpr int writers = 4;
    constexpr int keysEach = 40;
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // In the child: write the keys, then leave through _exit, so the copied test framework
        // state and exit handlers do not run a second time.
        if (child == 0) {
            platform::FileUserDefaults defaults(file);
            for (int key = 0; key < keysEach; ++key) {
                std::string name = "w";
                name += std::to_string(writer) + "k" + std::to_string(key);
                defaults.setValue(name, key);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (auto child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that crashed or exited non-zero fails here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto root = parsePropertyList(*readWholeFile(file));
    ASSERT_TRUE(root && root->dictionary());
    EXPECT_EQ(root->dictionary()->size(), static_cast<std::size_t>(writers * keysEach));
}

// Each pass writes text that does not parse: reading then gives no value, and after setValue the
// key is readable again. Both texts must be found in files named "domain.plist.unreadable-" plus a
// suffix, so the second file set aside gets a name different from the first.
TEST(UserDefaults, every_unreadable_file_is_kept_aside_under_a_name_of_its_own)
{
    test::TemporaryDirectory folder;
    auto file = folder / "domain.plist";
    platform::FileUserDefaults defaults(file);
    // The second unreadable copy must not replace the first one kept aside.
    for (std::string content : { "first unreadable", "second unreadable" }) {
        test::writeFile(file, content);
        EXPECT_FALSE(defaults.value("key"));
        defaults.setValue("key", 1);
        EXPECT_TRUE(defaults.value("key"));
    }
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("domain.plist.unreadable-"))
            kept.insert(test::readFile(entry.path()));
    EXPECT_EQ(kept, (std::set<std::string> { "first unreadable", "second unreadable" }));
}
