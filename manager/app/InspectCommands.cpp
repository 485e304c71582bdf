// `oskel inspect` and `oskel apps`: what Oskel makes of installed apps.
#include "CommandContext.hpp"
#include "common/JsonWriter.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "platform/PreferredLanguages.hpp"

#include <ostream>

namespace oskel {

namespace {

    // The fields shared by the JSON of inspect and apps. The family goes in as its raw text, the
    // same text the plain output prints.
    nlohmann::json appJson(const AppInfo& app)
    {
        return {
            { "name", app.name },
            { "bundleID", app.bundleID },
            { "version", app.version },
            { "family", std::string(rawValue(app.family)) },
        };
    }

    void addInspectCommands(CLI::App& root, CommandContext& context)
    {
        struct Options {
            std::string path;
            bool json = false;
        };
        // The options sit in a shared_ptr because the bound option storage and the action lambda
        // both need it after this function returns.
        auto inspect = std::make_shared<Options>();
        auto* inspectCommand = context.command(root, "inspect",
            "Show what Oskel makes of the app at PATH, or why no instance can be made of it.", [&context, inspect] {
                // When no instance can be made of the app, the exception propagates to
                // runCommandLine, which prints it and returns status 1.
                auto app = context.services().inspector().inspect(inspect->path);
                // The note is looked up for the user's preferred languages. When there is none,
                // the JSON has no "note" key and the text has no Note line.
                auto note = context.services().inspector().database().noteFor(
                    app.bundleID, app.family, platform::preferredLanguages());
                // The JSON output returns before the text lines are printed, so only one of the
                // two forms is ever printed.
                if (inspect->json) {
                    auto object = appJson(app);
                    if (note)
                        object["note"] = *note;
                    context.out << writePrettyJson(object) << "\n";
                    return 0;
                }
                context.out << "Name: " << app.name << "\n"
                            << "Bundle identifier: " << app.bundleID << "\n"
                            << "Version: " << app.version << "\n"
                            << "Family: " << rawValue(app.family) << "\n";
                if (note)
                    context.out << "Note: " << *note << "\n";
                return 0;
            });
        inspectCommand
            ->add_option(
                "PATH", inspect->path, "An application bundle, or a desktop entry's file or ID (NAME.desktop).")
            ->required()
            ->type_name(fileType);
        addJsonFlag(*inspectCommand, inspect->json);

        auto apps = std::make_shared<bool>(false);
        auto* appsCommand = context.command(root, "apps",
            "List the apps instances can be made of: name, version, id, family and path.", [&context, apps] {
                // With --json, each app becomes appJson plus its path, and the whole list is
                // printed as one array.
                auto list = context.services().inspector().installedApps();
                if (*apps) {
                    auto array = nlohmann::json::array();
                    for (const auto& app : list) {
                        auto object = appJson(app);
                        object["path"] = app.url.string();
                        array.push_back(std::move(object));
                    }
                    context.out << writePrettyJson(array) << "\n";
                    return 0;
                }
                // One tab-separated line per app with a fixed field order, so a single field can
                // be taken out with cut.
                for (const auto& app : list)
                    context.out << app.name << "\t" << app.version << "\t" << app.bundleID << "\t"
                                << rawValue(app.family) << "\t" << app.url.string() << "\n";
                return 0;
            });
        addJsonFlag(*appsCommand, *apps);
    }

    // Registers the group with the order value 20; the library commands use 10.
    const CommandGroupRegistration registration(20, addInspectCommands);

} // namespace

} // namespace oskel
