#include "CatalogueCommands.hpp"

#include "common/JsonWriter.hpp"
#include "common/Text.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/ui/InstanceFormRules.hpp"

#include <ostream>

namespace oskel {

const char* catalogueCommandsHelp
    = R"(  folder [PATH]        Show the output folder, or choose PATH as the output folder.
  list [--json]        List the instances.
  new-app PATH.app [--name NAME]
                       Make an instance of an installed app.
  new-web URL [--name NAME]
                       Make a web instance of a website.
  edit INSTANCE OPTIONS
                       Change an instance and rebuild its bundle. Options:
                       --name NAME, --language CODE|system, --appearance system|light|dark,
                       --launch-mode identity|direct, --data-folder PATH|none,
                       --arguments-text TEXT, --environment-text TEXT,
                       --home-links ITEM,ITEM…, --badge KIND [VALUE], --color NAME
  duplicate INSTANCE   Make a copy of an instance.
  delete INSTANCE      Move an instance's bundle to the Trash and forget it (its data stays).
  rebuild [--outdated] Rebuild every bundle, or only the outdated ones.
  workspace list|add NAME|rename WORKSPACE NAME|delete WORKSPACE|toggle INSTANCE WORKSPACE
                       Manage workspaces.
INSTANCE and WORKSPACE are an id or a name.
)";

namespace {

    // A command-line mistake; shown as it is, with exit status 2.
    struct UsageError {
        std::string message;
    };

    // A failure the user must hear about; exit status 1.
    struct CommandError {
        std::string message;
    };

    template <typename Record>
    const Record& findByIdOrName(const std::vector<Record>& records, const std::string& key, const char* what)
    {
        if (auto id = Uuid::fromString(key))
            for (const auto& record : records)
                if (record.id == *id)
                    return record;
        const Record* match = nullptr;
        for (const auto& record : records) {
            if (record.name != key)
                continue;
            if (match)
                throw CommandError { std::string("Several ") + what + "s are named \u201C" + key
                    + "\u201D. Use the id instead." };
            match = &record;
        }
        if (!match)
            throw CommandError { std::string("There is no ") + what + " \u201C" + key + "\u201D." };
        return *match;
    }

    nlohmann::json describe(const Instance& instance)
    {
        nlohmann::json object = {
            { "id", instance.id.uuidString() },
            { "name", instance.name },
            { "kind", rawValue(instance.kind) },
            { "family", rawValue(instance.family) },
            { "bundleIdentifier", instance.bundleIdentifier },
            { "bundlePath", instance.bundlePath ? nlohmann::json(*instance.bundlePath) : nlohmann::json() },
            { "dataPath", instance.dataPath ? nlohmann::json(*instance.dataPath) : nlohmann::json() },
            { "stubVersion", instance.stubVersion },
            { "outdated", isOutdated(instance) },
            { "workspaceIDs", nlohmann::json::array() },
        };
        if (instance.url)
            object["url"] = *instance.url;
        if (instance.targetPath)
            object["targetPath"] = *instance.targetPath;
        for (const auto& id : instance.workspaceIDs)
            object["workspaceIDs"].push_back(id.uuidString());
        return object;
    }

    template <typename E> E parseEnum(const std::string& text, const char* option)
    {
        auto value = enumFromRaw<E>(text);
        if (!value)
            throw UsageError { std::string("\u201C") + text + "\u201D is not a valid value for " + option + "." };
        return *value;
    }

    class Session {
    public:
        Session(const std::vector<std::string>& arguments, std::ostream& out, CommandLineServices& services)
            : m_arguments(arguments)
            , m_out(out)
            , m_store(InstanceStore::Services {
                  services.libraryPath, services.builder, services.defaults, services.moveToTrash })
            , m_services(services)
        {
        }

        InstanceStore& store() { return m_store; }

        const std::string& argument(std::size_t index)
        {
            if (index >= m_arguments.size())
                throw UsageError { "oskel " + m_arguments[0]
                    + ": an argument is missing. Run \u201Coskel help\u201D." };
            return m_arguments[index];
        }

        // The value after an option, or nothing when the option is absent.
        std::optional<std::string> option(const char* name, std::size_t from)
        {
            for (std::size_t i = from; i < m_arguments.size(); ++i)
                if (m_arguments[i] == name) {
                    if (i + 1 >= m_arguments.size())
                        throw UsageError { std::string("The option ") + name + " needs a value." };
                    return m_arguments[i + 1];
                }
            return std::nullopt;
        }

        bool flag(const char* name)
        {
            return std::find(m_arguments.begin(), m_arguments.end(), name) != m_arguments.end();
        }

        int folder()
        {
            if (m_arguments.size() > 1) {
                std::filesystem::path path(m_arguments[1]);
                std::error_code error;
                if (!std::filesystem::is_directory(path, error))
                    throw CommandError { "\u201C" + path.string() + "\u201D is not a folder." };
                m_store.outputFolder.use(path);
            }
            if (m_store.outputFolder.url.get())
                m_out << m_store.outputFolder.displayPath() << "\n";
            else
                m_out << "No output folder is chosen. Choose one with \u201Coskel folder PATH\u201D.\n";
            return 0;
        }

        int list()
        {
            const auto& instances = m_store.instances.get();
            if (flag("--json")) {
                nlohmann::json array = nlohmann::json::array();
                for (const auto& instance : instances)
                    array.push_back(describe(instance));
                m_out << writePrettyJson(array) << "\n";
                return 0;
            }
            for (const auto& instance : instances) {
                m_out << instance.id.uuidString() << "  " << rawValue(instance.kind) << "  " << instance.name;
                if (isOutdated(instance))
                    m_out << "  (outdated)";
                m_out << "\n";
            }
            return 0;
        }

        int create(Instance draft)
        {
            if (auto name = option("--name", 2)) {
                draft.name = *name;
                if (draft.dataPath && draft.kind == InstanceKind::app)
                    draft.dataPath = defaultDataPath(draft.name, draft.id);
            }
            draft.name = trimSpaces(draft.name);
            auto made = m_store.create(draft);
            m_out << made.id.uuidString() << "  " << made.name << "  " << made.bundlePath.value_or("") << "\n";
            return 0;
        }

        int newApp()
        {
            auto app = m_services.inspectApp(argument(1));
            return create(makeAppDraft(app, m_store.instances.get()));
        }

        int newWeb()
        {
            auto address = normalizeWebAddress(argument(1));
            if (!address)
                throw CommandError { "That doesn\u2019t look like a website address." };
            return create(makeWebDraft(*address, SiteInfo {}));
        }

        Instance instanceArgument(std::size_t index)
        {
            return findByIdOrName(m_store.instances.get(), argument(index), "instance");
        }

        Workspace workspaceArgument(std::size_t index)
        {
            return findByIdOrName(m_store.workspaces.get(), argument(index), "workspace");
        }

        int edit()
        {
            Instance instance = instanceArgument(1);
            for (std::size_t i = 2; i < m_arguments.size(); ++i) {
                const std::string& name = m_arguments[i];
                auto value = [&]() -> const std::string& {
                    if (i + 1 >= m_arguments.size())
                        throw UsageError { "The option " + name + " needs a value." };
                    return m_arguments[++i];
                };
                if (name == "--name")
                    instance.name = trimSpaces(value());
                else if (name == "--language") {
                    const auto& code = value();
                    instance.language = code == "system" || code.empty() ? std::nullopt : std::optional(code);
                } else if (name == "--appearance")
                    instance.appearance = parseEnum<AppearanceOverride>(value(), "--appearance");
                else if (name == "--launch-mode")
                    instance.launchMode = parseEnum<LaunchMode>(value(), "--launch-mode");
                else if (name == "--data-folder") {
                    const auto& path = value();
                    instance.dataPath = path == "none" || path.empty() ? std::nullopt : std::optional(path);
                } else if (name == "--arguments-text")
                    instance.arguments = parseArgumentsText(value());
                else if (name == "--environment-text")
                    instance.environment = parseEnvironmentText(value());
                else if (name == "--home-links") {
                    instance.homeLinks.clear();
                    std::string list = value();
                    for (std::size_t start = 0; start <= list.size();) {
                        auto comma = list.find(',', start);
                        auto item = trimSpaces(list.substr(start, comma - start));
                        if (!item.empty())
                            instance.homeLinks.push_back(item);
                        if (comma == std::string::npos)
                            break;
                        start = comma + 1;
                    }
                } else if (name == "--badge") {
                    instance.icon.badge = parseEnum<IconSpec::Badge>(value(), "--badge");
                    bool hasValue = i + 1 < m_arguments.size() && m_arguments[i + 1].rfind("--", 0) != 0;
                    instance.icon.badgeValue = hasValue ? m_arguments[++i] : "";
                } else if (name == "--color") {
                    const auto& colour = value();
                    parseEnum<BadgeColor>(colour, "--color");
                    instance.icon.colorName = colour;
                } else
                    throw UsageError { "oskel edit: unknown option \u201C" + name + "\u201D." };
            }
            if (instance.name.empty())
                throw CommandError { "The name can\u2019t be empty." };
            m_store.update(instance);
            return 0;
        }

        int duplicate()
        {
            auto copy = m_store.duplicate(instanceArgument(1));
            m_out << copy.id.uuidString() << "  " << copy.name << "  " << copy.bundlePath.value_or("") << "\n";
            return 0;
        }

        int remove()
        {
            m_store.deleteInstance(instanceArgument(1));
            return 0;
        }

        int rebuild()
        {
            auto list = flag("--outdated") ? m_store.outdatedInstances() : m_store.instances.get();
            // Only what was rebuilt and saved counts; failures are in lastError.
            auto result = m_store.rebuild(list);
            auto done = result.rebuilt.size();
            m_out << "Rebuilt " << done;
            if (done != list.size())
                m_out << " of " << list.size();
            m_out << (list.size() == 1 ? " instance.\n" : " instances.\n");
            return 0;
        }

        int workspace()
        {
            const std::string& action = argument(1);
            if (action == "list") {
                for (const auto& workspace : m_store.workspaces.get())
                    m_out << workspace.id.uuidString() << "  " << workspace.name << "  "
                          << m_store.instancesInWorkspace(workspace.id).size() << "\n";
            } else if (action == "add") {
                if (auto added = m_store.addWorkspace(argument(2)))
                    m_out << added->id.uuidString() << "\n";
            } else if (action == "rename")
                m_store.renameWorkspace(workspaceArgument(2).id, argument(3));
            else if (action == "delete")
                m_store.deleteWorkspace(workspaceArgument(2).id);
            else if (action == "toggle")
                m_store.toggleWorkspace(instanceArgument(2).id, workspaceArgument(3).id);
            else
                throw UsageError { "oskel workspace: unknown action \u201C" + action + "\u201D." };
            return 0;
        }

    private:
        const std::vector<std::string>& m_arguments;
        std::ostream& m_out;
        InstanceStore m_store;
        CommandLineServices& m_services;
    };

} // namespace

std::optional<int> runCatalogueCommand(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services)
{
    using Handler = int (Session::*)();
    static const std::map<std::string, Handler> handlers = {
        { "folder", &Session::folder },
        { "list", &Session::list },
        { "new-app", &Session::newApp },
        { "new-web", &Session::newWeb },
        { "edit", &Session::edit },
        { "duplicate", &Session::duplicate },
        { "delete", &Session::remove },
        { "rebuild", &Session::rebuild },
        { "workspace", &Session::workspace },
    };
    auto handler = handlers.find(arguments.at(0));
    if (handler == handlers.end())
        return std::nullopt;
    Session session(arguments, out, services);
    int status;
    try {
        status = (session.*(handler->second))();
    } catch (const UsageError& error) {
        err << error.message << "\n";
        return 2;
    } catch (const CommandError& error) {
        err << error.message << "\n";
        return 1;
    } catch (const std::exception& error) {
        err << error.what() << "\n";
        return 1;
    }
    // Operations without a dialog report through the store's last error.
    if (auto message = session.store().lastError.get()) {
        err << *message << "\n";
        return 1;
    }
    return status;
}

} // namespace oskel
