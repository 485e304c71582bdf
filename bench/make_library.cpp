// Writes the inputs of bench/commands.sh: a library of web instances with
// pictures of a given size, or an app bundle to make instances of.
//   make_library library PATH COUNT IMAGE_BYTES
//   make_library app FOLDER
#include "common/PropertyList.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/SampleInstances.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <cstdio>
#include <random>
#include <string>

using namespace oskel;

// The mode comes from the first argument, and each mode needs an exact argument count. Any other
// combination prints the usage and exits with 2.
int main(int argc, char** argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "library" && argc == 5) {
        // std::stoi and std::stoul throw on text that is not a number, and nothing here catches
        // the exception.
        int count = std::stoi(argv[3]);
        std::size_t imageBytes = std::stoul(argv[4]);
        // The fixed seed 7 means the same COUNT and IMAGE_BYTES produce the same picture bytes on
        // every run.
        std::mt19937 random(7);
        Library library;
        for (int i = 0; i < count; ++i) {
            auto instance = test::sampleWeb("Site " + std::to_string(i), "https://example.com/" + std::to_string(i));
            instance.icon.badgeValue = "S";
            if (imageBytes > 0) {
                std::string image(imageBytes, '\0');
                for (auto& byte : image)
                    byte = static_cast<char>(random());
                instance.icon.customImage = std::move(image);
            }
            instance.stubVersion = currentStubVersion;
            // Each instance gets a distinct creation time, for example 700000000.0 for the first
            // and 700000004.0 for the fifth.
            instance.createdAt = Date { 700000000.0 + i };
            library.instances.push_back(std::move(instance));
        }
        // The library file is written to PATH, the second argument.
        LibraryFile(argv[2]).save(library);
        return 0;
    }
    if (what == "app" && argc == 3) {
        auto app = test::makeApp(argv[2], "Example.app",
            { { "CFBundleIdentifier", "com.example.app" }, { "CFBundleExecutable", "example" },
                { "CFBundleName", "Example" }, { "CFBundleShortVersionString", "1.0" } },
            { "Contents/MacOS", "Contents/Resources" });
        test::writeFile(app / "Contents/MacOS/example", "#!/bin/sh\n");
        // The bundle's full path goes to stdout, one line, so the calling script can read it.
        std::printf("%s\n", app.c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: make_library library PATH COUNT IMAGE_BYTES | make_library app FOLDER\n");
    return 2;
}
