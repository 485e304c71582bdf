/*
 * Tests reading the PID file a launcher leaves at Contents/Resources/OskelPID in a bundle.
 * parsePID's number syntax is checked first, then recordedPID's extra rules on size and sign, then
 * runningPID, which also asks the running-applications source whether the process still lives. The
 * last test follows a real child process through its end.
 */
#include "manager/catalogue/PidFile.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

using namespace oskel;
using namespace oskel::test;
namespace fs = std::filesystem;

TEST(PidFile, parses_a_signed_32_bit_decimal_between_blanks)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> pid;
    };
    // Blanks around the number include U+00A0 and U+2028. At most one sign is allowed, only
    // decimal digits count, and the value must fit a signed 32-bit integer, so 2147483648 fails
    // while -2147483648 passes. That last value is written as -2147483647 - 1 because the positive
    // literal would not fit.
    for (auto [text, pid] : {
             Case { "42\n", 42 },
             Case { "+42", 42 },
             Case { " \t42\r\n\n", 42 },
             Case { "\u00A042\u2028", 42 },
             Case { "-7", -7 },
             Case { "0", 0 },
             Case { "2147483647", 2147483647 },
             Case { "-2147483648", -2147483647 - 1 },
             Case { "2147483648", std::nullopt },
             Case { "99999999999999999999", std::nullopt },
             Case { "42a", std::nullopt },
             Case { "4 2", std::nullopt },
             Case { "", std::nullopt },
             Case { " \n", std::nullopt },
             Case { "+", std::nullopt },
             Case { "+-42", std::nullopt },
             Case { "0x2A", std::nullopt },
             Case { "\xFF", std::nullopt },
         })
        EXPECT_EQ(parsePID(text), pid) << '"' << text << '"';
}

namespace {

// The PID functions here use only the bundle path; the name is set but not checked.
Instance instanceAt(const fs::path& bundle)
{
    Instance instance;
    instance.name = "Work";
    instance.bundlePath = bundle.string();
    return instance;
}

void writePID(const fs::path& bundle, std::string_view content)
{
    // The file sits inside the bundle, so each instance has its own.
    writeFile(bundle / "Contents/Resources/OskelPID", content);
}

} // namespace

TEST(PidFile, records_only_positive_numbers_of_readable_files)
{
    TemporaryDirectory folder;
    fs::path bundle = folder / "Work.app";
    auto instance = instanceAt(bundle);
    EXPECT_EQ(recordedPID(instance), std::nullopt) << "no file";
    // recordedPID takes what parsePID accepts, but only positive values: "0" and "-5" parse, yet
    // give no PID.
    for (auto [content, pid] :
        std::initializer_list<std::pair<const char*, std::optional<std::int32_t>>> { { "1234\n", 1234 }, { "+42", 42 },
            { "0\n", std::nullopt }, { "-5\n", std::nullopt }, { "42a", std::nullopt }, { "", std::nullopt } }) {
        writePID(bundle, content);
        EXPECT_EQ(recordedPID(instance), pid) << content;
    }
    // One MiB of blanks before the digits would parse, so the nullopt shows recordedPID refuses
    // the file by its size.
    writePID(bundle, std::string(1 << 20, ' ') + "42");
    EXPECT_EQ(recordedPID(instance), std::nullopt) << "a huge file is not a PID file";
    // With no bundle path there is no file to read, and the result is nullopt.
    instance.bundlePath.reset();
    EXPECT_EQ(recordedPID(instance), std::nullopt);
}

TEST(PidFile, running_pid_follows_the_recorded_process_until_it_ends)
{
    TemporaryDirectory folder;
    fs::path bundle = folder / "Work.app";
    writeFile(bundle / "Contents/MacOS/OskelLauncher", "#!/bin/sh\nsleep 30\n");
    // owner_all sets the execute bit the child needs to run the script.
    fs::permissions(bundle / "Contents/MacOS/OskelLauncher", fs::perms::owner_all);
    auto instance = instanceAt(bundle);
    platform::ProcRunningApplications applications;

    ChildProcess process(
        bundle / "Contents/MacOS/OskelLauncher", { (bundle / "Contents/MacOS/OskelLauncher").string() });
    // The test writes the file itself, as a launcher would.
    writePID(bundle, std::to_string(process.pid()) + "\n");
    EXPECT_EQ(runningPID(instance, applications), process.pid());

    // Ended but not yet reaped: still listed, but terminated.
    process.killWithoutReaping();
    EXPECT_EQ(runningPID(instance, applications), std::nullopt);
    process.reap();
    EXPECT_EQ(runningPID(instance, applications), std::nullopt);
    // recordedPID only reads the file, so it still returns the PID after the process has gone.
    EXPECT_EQ(recordedPID(instance), process.pid());
}
