// The commands that work on the catalogue through the store: folder, list,
// new-app, new-web, edit, duplicate, delete, rebuild and workspace.
#include "CommandContext.hpp"
#include "common/JsonWriter.hpp"
#include "common/Text.hpp"
#include "manager/ui/InstanceFormRules.hpp"

#include <ostream>

namespace oskel {

namespace {

    // Resolves an id or a name through findByIdOrName over the store's instances, passing it the
    // label "instance". It calls store() rather than storeForReading(), so even a lookup made for
    // a read-only step opens the library in the mode kept for one change.
    Instance findInstance(CommandContext& context, const std::string& key)
    {
        return findByIdOrName(context.store().instances.get(), key, "instance");
    }

    // This is the same lookup as findInstance, but it searches the store's workspaces and passes
    // the label "workspace".
    Workspace findWorkspace(CommandContext& context, const std::string& key)
    {
        return findByIdOrName(context.store().workspaces.get(), key, "workspace");
    }

    void addInstanceArgument(CLI::App& command, std::string& key)
    {
        // The argument is required and named instanceArgument, which is the name the shell
        // completion recognises to offer instance names.
        command.add_option(instanceArgument, key, "The instance's id or name.")->required();
    }

    void addWorkspaceArgument(CLI::App& command, std::string& key)
    {
        command.add_option(workspaceArgument, key, "The workspace's id or name.")->required();
    }

    // An instance as the commands' JSON shows it, written straight into the
    // output (a listing of thousands of instances builds no tree): keys in
    // code-point order, absent paths as null.
    void describe(PrettyJsonWriter& out, const Instance& instance)
    {
        out.open('{');
        out.text("bundleIdentifier", instance.bundleIdentifier);
        out.textOrNull("bundlePath", instance.bundlePath);
        out.textOrNull("dataPath", instance.dataPath);
        out.text("family", rawValue(instance.family));
        out.text("id", instance.id.uuidString());
        out.text("kind", rawValue(instance.kind));
        out.text("name", instance.name);
        // The "outdated" flag is worked out by isOutdated each time the instance is described; it
        // is not a stored field of the instance.
        out.boolean("outdated", isOutdated(instance));
        out.integer("stubVersion", instance.stubVersion);
        out.optionalText("targetPath", instance.targetPath);
        out.optionalText("url", instance.url);
        // Workspace membership is written as a list of UUID strings, one for each id the instance
        // holds.
        out.textList("workspaceIDs", instance.workspaceIDs, [](const Uuid& id) { return id.uuidString(); });
        out.close('}');
    }

    // An instance the command made: its id, name and bundle, or all of it as JSON.
    int reportInstance(CommandContext& context, const Instance& instance, bool json)
    {
        // With --json the instance is written through describe, so new-app, new-web and duplicate
        // print the same shape as one element of "list --json".
        if (json) {
            PrettyJsonWriter out;
            describe(out, instance);
            context.out << out.take() << "\n";
        } else
            context.out << instance.id.uuidString() << "\t" << instance.name << "\t" << instance.bundlePath.value_or("")
                        << "\n";
        // Every path that reaches here returns 0; failures leave the action as exceptions before
        // this point.
        return 0;
    }

    // These are the values CLI11 writes while parsing and the action reads afterwards. nameOption
    // is kept so the action can tell that --name was given even when its value is empty.
    struct CreateOptions {
        std::string target;
        std::string name;
        CLI::Option* nameOption = nullptr;
        bool json = false;
    };

    int create(CommandContext& context, Instance draft, const CreateOptions& options)
    {
        // A given name replaces whatever name makeDraft chose, after checkedName has accepted it.
        // Without --name, the draft keeps the name taken from the app or the site.
        if (options.nameOption->count() > 0)
            renameDraft(draft, checkedName(options.name));
        // What gets reported is the instance the store returns from create, not the draft that was
        // passed in.
        return reportInstance(context, context.store().create(draft), options.json);
    }

    void addCreateCommand(CLI::App& root, CommandContext& context, const char* name, const char* description,
        const char* target, const char* targetType, const char* targetHelp,
        std::function<Instance(const std::string& target, bool nameGiven)> makeDraft)
    {
        // The options live in a shared_ptr captured by the action, so the fields that CLI11 binds
        // by reference outlive this function and stay valid until the action runs.
        auto options = std::make_shared<CreateOptions>();
        auto* command = context.command(root, name, description, [&context, options, makeDraft] {
            // The count of nameOption is read when the action runs, after the whole command line
            // has parsed, so it reflects the arguments that were actually given.
            return create(context, makeDraft(options->target, options->nameOption->count() > 0), *options);
        });
        command->add_option(target, options->target, targetHelp)->required()->type_name(targetType);
        options->nameOption = command->add_option("--name", options->name, "The instance's name.");
        addJsonFlag(*command, options->json);
    }

    struct EditOptions {
        std::string instance;
        std::string name, language, appearance, launchMode, dataFolder, argumentsText, environmentText, homeLinks,
            color, url;
        std::vector<std::string> badge;
        // This maps each option's spelling to its CLI11 option. has() uses at(), so a spelling
        // that addEditCommand never registered throws std::out_of_range instead of reading as "not
        // given".
        std::map<std::string, CLI::Option*> given;
        bool has(const std::string& option) const { return given.at(option)->count() > 0; }
    };

    int edit(CommandContext& context, const EditOptions& options)
    {
        // Editing starts from the stored instance and changes only the options that were given.
        // Every check above the update throws before update runs, so a bad value leaves the
        // library unchanged.
        Instance instance = findInstance(context, options.instance);
        if (options.has("--name"))
            instance.name = checkedName(options.name);
        if (options.has("--url")) {
            // A website address on an instance that is not a web instance is a UsageError, so it
            // exits with status 2 and the command's usage is shown.
            if (instance.kind != InstanceKind::web)
                throw UsageError("Only a web instance has a website address.");
            instance.url = checkedWebAddress(options.url).url;
        }
        if (options.has("--language"))
            instance.language = options.language == "system" || options.language.empty()
                ? std::nullopt
                : std::optional(options.language);
        if (options.has("--appearance"))
            instance.appearance = *enumFromRaw<AppearanceOverride>(options.appearance);
        if (options.has("--launch-mode"))
            instance.launchMode = *enumFromRaw<LaunchMode>(options.launchMode);
        if (options.has("--data-folder")) {
            const auto& path = options.dataFolder;
            // "none" or an empty value clears the data folder. A value starting with "~" or "/" is
            // stored verbatim, with the tilde left unexpanded. Anything else is made absolute
            // against the current folder and normalised: "data/../x" given in /home/u becomes
            // "/home/u/x".
            if (path == "none" || path.empty())
                instance.dataPath = std::nullopt;
            else if (path[0] == '~' || path[0] == '/')
                instance.dataPath = path;
            else {
                // The launcher runs in another working folder.
                std::error_code ignored;
                instance.dataPath = std::filesystem::absolute(path, ignored).lexically_normal().string();
            }
        }
        if (options.has("--arguments-text"))
            instance.arguments = parseArgumentsText(options.argumentsText);
        if (options.has("--environment-text"))
            instance.environment = parseEnvironmentText(options.environmentText);
        if (options.has("--home-links"))
            instance.homeLinks = parseHomeLinksList(options.homeLinks);
        if (options.has("--badge")) {
            // expected(1, 2) guarantees at least one value, so at(0) is the badge kind. A second
            // value becomes the badge text: "--badge text W2" stores W2. Giving the kind alone
            // clears any earlier text.
            instance.icon.badge = *enumFromRaw<IconSpec::Badge>(options.badge.at(0));
            instance.icon.badgeValue = options.badge.size() > 1 ? options.badge[1] : "";
        }
        if (options.has("--color"))
            instance.icon.colorName = options.color;
        // Nothing is saved before this single update call. The "edit" description says the bundle
        // is rebuilt as part of it.
        context.store().update(instance);
        return 0;
    }

    void addEditCommand(CLI::App& root, CommandContext& context)
    {
        // The same shared_ptr pattern is used here: the bound strings and the given map must
        // outlive registration, because the action reads them after parsing.
        auto options = std::make_shared<EditOptions>();
        auto* command = context.command(root, "edit", "Change an instance and rebuild its bundle.",
            [&context, options] { return edit(context, *options); });
        addInstanceArgument(*command, options->instance);
        auto& given = options->given;
        // Every given key is the exact spelling that edit() later passes to has().
        given["--name"] = command->add_option("--name", options->name, "A new name.");
        given["--url"] = command->add_option("--url", options->url, "A new website address (web instances).");
        given["--language"] = command->add_option(
            "--language", options->language, "A language code (ar, en, fr, zh-Hans, \u2026), or system.");
        given["--appearance"] = command->add_option("--appearance", options->appearance, "How the app looks.")
                                    ->check(oneOfCases<AppearanceOverride>());
        given["--launch-mode"]
            = command
                  ->add_option("--launch-mode", options->launchMode,
                      "identity: the running app shows the instance's icon and name; direct: the original's.")
                  ->check(oneOfCases<LaunchMode>());
        given["--data-folder"]
            = command
                  ->add_option("--data-folder", options->dataFolder, "The folder the app keeps its data in, or none.")
                  ->type_name(folderType);
        given["--arguments-text"] = command->add_option(
            "--arguments-text", options->argumentsText, "Extra arguments, one per line; blank lines are dropped.");
        given["--environment-text"] = command->add_option(
            "--environment-text", options->environmentText, "Environment variables, one NAME=value per line.");
        // listOf checks each comma-separated item against defaultHomeLinks(), so one unknown item
        // rejects the whole value.
        given["--home-links"]
            = command
                  ->add_option("--home-links", options->homeLinks,
                      "Home-folder items shared with the real home folder, separated by commas (.ssh,Documents).")
                  ->check(listOf(defaultHomeLinks()));
        // application_index(0) applies the kind check to the first value only, so the free-form
        // badge text is never compared with the badge kinds.
        given["--badge"] = command
                               ->add_option("--badge", options->badge,
                                   "The icon's badge and its text, emoji or symbol name (--badge text W2).")
                               ->expected(1, 2)
                               ->type_name("KIND [VALUE]")
                               ->check(oneOfCases<IconSpec::Badge>().application_index(0));
        given["--color"]
            = command->add_option("--color", options->color, "The badge colour.")->check(oneOfCases<BadgeColor>());
    }

    void addWorkspaceCommands(CLI::App& root, CommandContext& context)
    {
        // group() makes exactly one subcommand of "workspace" required, so a bare "oskel
        // workspace" fails parsing and never runs an action.
        auto* workspace = context.group(root, "workspace", "Manage workspaces, the named groups of instances.");

        auto listJson = std::make_shared<bool>(false);
        auto* list = context.command(*workspace, "list",
            "List the workspaces: id, name and number of instances, separated by tabs.", [&context, listJson] {
                // The listing only reads, so the store is opened without keeping a copy for
                // changes. This holds only if nothing earlier in the run has already opened it.
                auto& store = context.storeForReading();
                nlohmann::json array = nlohmann::json::array();
                for (const auto& item : store.workspaces.get()) {
                    auto members = store.instancesInWorkspace(item.id);
                    // Text mode prints each workspace as it is visited. JSON mode collects them
                    // and prints once at the end, so with no workspaces JSON still prints an empty
                    // array while text mode prints nothing.
                    if (!*listJson) {
                        context.out << item.id.uuidString() << "\t" << item.name << "\t" << members.size() << "\n";
                        continue;
                    }
                    nlohmann::json ids = nlohmann::json::array();
                    for (const auto& member : members)
                        ids.push_back(member.id.uuidString());
                    array.push_back({ { "id", item.id.uuidString() }, { "name", item.name }, { "instanceIDs", ids } });
                }
                if (*listJson)
                    context.out << writePrettyJson(array) << "\n";
                return 0;
            });
        addJsonFlag(*list, *listJson);

        struct AddOptions {
            std::string name;
            bool json = false;
        };
        auto add = std::make_shared<AddOptions>();
        auto* addCommand = context.command(*workspace, "add", "Make a workspace and print its id.", [&context, add] {
            // Nothing was saved when this is empty; the store's last error says why.
            auto made = context.store().addWorkspace(checkedName(add->name));
            // Exit status 1 signals that addWorkspace returned no workspace; nothing is printed to
            // out.
            if (!made)
                return 1;
            if (add->json)
                context.out << writePrettyJson({ { "id", made->id.uuidString() }, { "name", made->name },
                    { "instanceIDs", nlohmann::json::array() } })
                            << "\n";
            else
                context.out << made->id.uuidString() << "\n";
            return 0;
        });
        addCommand->add_option("NAME", add->name, "The workspace's name.")->required();
        addJsonFlag(*addCommand, add->json);

        // first holds the workspace's id or name; second holds the new name.
        auto rename = std::make_shared<std::pair<std::string, std::string>>();
        auto* renameCommand = context.command(*workspace, "rename", "Rename a workspace.", [&context, rename] {
            context.store().renameWorkspace(findWorkspace(context, rename->first).id, checkedName(rename->second));
            return 0;
        });
        addWorkspaceArgument(*renameCommand, rename->first);
        renameCommand->add_option("NAME", rename->second, "The new name.")->required();

        auto remove = std::make_shared<std::string>();
        auto* removeCommand
            = context.command(*workspace, "delete", "Delete a workspace; its instances stay.", [&context, remove] {
                  context.store().deleteWorkspace(findWorkspace(context, *remove).id);
                  return 0;
              });
        addWorkspaceArgument(*removeCommand, *remove);

        // first holds the instance key; second holds the workspace key.
        auto toggle = std::make_shared<std::pair<std::string, std::string>>();
        auto* toggleCommand = context.command(
            *workspace, "toggle", "Put an instance into a workspace, or take it out.", [&context, toggle] {
                // The instance is looked up in its own statement, before the workspace, so a bad
                // instance key is reported even when the workspace key is also bad.
                auto instance = findInstance(context, toggle->first);
                context.store().toggleWorkspace(instance.id, findWorkspace(context, toggle->second).id);
                return 0;
            });
        addInstanceArgument(*toggleCommand, toggle->first);
        addWorkspaceArgument(*toggleCommand, toggle->second);
    }

    void addCatalogueCommands(CLI::App& root, CommandContext& context)
    {
        // first holds the optional PATH; second holds the --json flag.
        auto folder = std::make_shared<std::pair<std::string, bool>>();
        auto* folderCommand = context.command(
            root, "folder", "Show the folder instance bundles go to, or choose PATH for it.", [&context, folder] {
                auto& store = context.store();
                if (!folder->first.empty()) {
                    std::filesystem::path path(folder->first);
                    std::error_code error;
                    // The error_code overload returns false on failure, so a missing or unreadable
                    // path gets the same "is not a folder" message as a regular file.
                    if (!std::filesystem::is_directory(path, error))
                        throw std::runtime_error("\u201C" + path.string() + "\u201D is not a folder.");
                    // Kept absolute and without a trailing slash: later runs
                    // start in other folders.
                    auto absolute = std::filesystem::absolute(path, error).lexically_normal();
                    // This strips a trailing separator. "/srv/out/" normalises to a path whose
                    // filename is empty, so its parent "/srv/out" is kept. "/" equals its root
                    // path and is left as it is.
                    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path())
                        absolute = absolute.parent_path();
                    store.outputFolder.use(absolute);
                }
                // The folder is read after any change above, so "folder PATH" prints the folder it
                // just chose.
                const auto& url = store.outputFolder.url.get();
                if (folder->second)
                    context.out << writePrettyJson(
                        { { "path", url ? nlohmann::json(url->string()) : nlohmann::json() } })
                                << "\n";
                else if (url)
                    context.out << store.outputFolder.displayPath() << "\n";
                else
                    context.err << "No output folder is chosen. Choose one with \u201Coskel folder PATH\u201D.\n";
                return 0;
            });
        folderCommand->add_option("PATH", folder->first, "An existing folder.")->type_name(folderType);
        addJsonFlag(*folderCommand, folder->second);

        auto listJson = std::make_shared<bool>(false);
        auto* listCommand = context.command(root, "list",
            "List the instances: id, kind, name and \u201Coutdated\u201D (built with an older launcher), "
            "separated by tabs.",
            [&context, listJson] {
                const auto& instances = context.storeForReading().instances.get();
                if (*listJson) {
                    PrettyJsonWriter out(instances.size() * 512);
                    out.open('[');
                    for (const auto& instance : instances) {
                        // item() comes before each describe, so every instance is written as its
                        // own array element.
                        out.item();
                        describe(out, instance);
                    }
                    out.close(']');
                    context.out << out.take() << "\n";
                    return 0;
                }
                for (const auto& instance : instances)
                    context.out << instance.id.uuidString() << "\t" << rawValue(instance.kind) << "\t" << instance.name
                                << (isOutdated(instance) ? "\toutdated\n" : "\n");
                return 0;
            });
        addJsonFlag(*listCommand, *listJson);

        addCreateCommand(root, context, "new-app",
            "Make an instance of an installed app; print its id, name and bundle.", "PATH", fileType,
            "The app's bundle (PATH.app), or its desktop entry's file or ID (NAME.desktop).",
            [&context](const std::string& path, bool) {
                // The bool for a given name is ignored. The draft is built from what inspectApp
                // finds at PATH, together with the instances already in the store.
                return makeAppDraft(context.services().inspectApp(path), context.store().instances.get());
            });
        addCreateCommand(root, context, "new-web", "Make a web instance of a website; print its id, name and bundle.",
            "URL", "TEXT", "The website's address (https:// is put in front when there is no scheme).",
            [&context](const std::string& url, bool nameGiven) {
                // Without a name of its own the instance takes the site's
                // title and icon; offline it falls back to the address.
                auto address = checkedWebAddress(url);
                const auto& lookUp = context.services().lookUpSite;
                // The site is fetched only when no name was given and a lookUpSite is set. For
                // example, "new-web example.org --name Mail" passes an empty SiteInfo and never
                // goes to the network.
                return makeWebDraft(address, nameGiven || !lookUp ? SiteInfo {} : lookUp(address.url));
            });

        addEditCommand(root, context);

        struct DuplicateOptions {
            std::string instance;
            bool json = false;
        };
        auto duplicate = std::make_shared<DuplicateOptions>();
        auto* duplicateCommand = context.command(
            root, "duplicate", "Make a copy of an instance; print its id, name and bundle.", [&context, duplicate] {
                // The copy is reported the same way as a new instance: its id, name and bundle, or
                // JSON.
                auto copy = context.store().duplicate(findInstance(context, duplicate->instance));
                return reportInstance(context, copy, duplicate->json);
            });
        addInstanceArgument(*duplicateCommand, duplicate->instance);
        addJsonFlag(*duplicateCommand, duplicate->json);

        auto remove = std::make_shared<std::string>();
        auto* removeCommand = context.command(root, "delete",
            "Move an instance's bundle to the Trash and forget it; its data stays.", [&context, remove] {
                // The key is resolved to the full stored instance before deleteInstance runs, so
                // an unknown key throws before anything is moved.
                context.store().deleteInstance(findInstance(context, *remove));
                return 0;
            });
        addInstanceArgument(*removeCommand, *remove);

        struct RebuildOptions {
            bool outdated = false;
            bool json = false;
        };
        auto rebuild = std::make_shared<RebuildOptions>();
        auto* rebuildCommand = context.command(
            root, "rebuild", "Rebuild every instance's bundle, or only the outdated ones.", [&context, rebuild] {
                auto& store = context.store();
                // The list is copied, so its size is still available for the summary after rebuild
                // has changed the store.
                auto list = rebuild->outdated ? store.outdatedInstances() : store.instances.get();
                // Only what was rebuilt and saved counts; each failure is a
                // line of the store's last error.
                auto result = store.rebuild(list);
                if (rebuild->json) {
                    nlohmann::json ids = nlohmann::json::array();
                    for (const auto& id : result.rebuilt)
                        ids.push_back(id.uuidString());
                    nlohmann::json failed = nlohmann::json::array();
                    for (const auto& [id, reason] : result.failed)
                        failed.push_back({ { "id", id.uuidString() }, { "error", reason } });
                    context.out << writePrettyJson({ { "rebuiltIDs", ids }, { "failed", failed } }) << "\n";
                } else {
                    auto done = result.rebuilt.size();
                    context.out << "Rebuilt " << done;
                    // The total appears only when some instance failed. With 5 listed and 3
                    // rebuilt, the output is "Rebuilt 3 of 5 instances." The plural follows the
                    // list size, so 0 of 1 prints "Rebuilt 0 of 1 instance."
                    if (done != list.size())
                        context.out << " of " << list.size();
                    context.out << (list.size() == 1 ? " instance.\n" : " instances.\n");
                }
                // The exit status is 1 when any instance failed or the store reports a last error,
                // even if every listed instance was rebuilt.
                return result.failed.empty() && !store.lastError.get() ? 0 : 1;
            });
        rebuildCommand->add_flag("--outdated", rebuild->outdated, "Only the instances built with an older launcher.");
        addJsonFlag(*rebuildCommand, rebuild->json);

        addWorkspaceCommands(root, context);
    }

    // This is constructed during static initialisation. The number 30 places this group among the
    // others when addCommandGroups sorts them.
    const CommandGroupRegistration registration(30, addCatalogueCommands);

} // namespace

} // namespace oskel
