/*
 * Implements launch, quit, running and watch on top of an InstanceStore that tracks running
 * copies. Each command builds a RunSession, which takes the caller's runServices or makes its own
 * AppServices, builds a store on a GLib main-thread executor, starts run tracking and drains GLib
 * events already waiting. launch and quit resolve every name before acting, then go through
 * forEachInstance, which clears and checks the store's lastError around each instance. running
 * prints one snapshot; watch observes runningIDs and prints the differences until SIGINT or
 * SIGTERM ends its GLib main loop. addRunCommands registers the four commands, which share one
 * option object.
 */
#include "RunCommands.hpp"

#include "AppServices.hpp"
#include "CommandContext.hpp"

#include "common/JsonWriter.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "manager/ui/InstanceFormRules.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"

#include <csignal>
#include <glib-unix.h>
#include <glib.h>

namespace oskel {

namespace {

    // The store with run-state tracking on the host's services.
    class RunSession {
    public:
        // m_host is made only when the caller supplies no runServices, and it is then the source
        // handed to trackRunning below.
        explicit RunSession(CommandLineServices& services)
            : m_host(services.runServices ? nullptr : std::make_unique<AppServices>())
            , m_store(InstanceStore::Services {
                  services.libraryPath, services.builder, services.defaults, services.moveToTrash, m_executor })
        {
            m_store.trackRunning(services.runServices ? services.runServices() : m_host->runServices());
            // Answers to the start-up ping that have already arrived.
            while (g_main_context_iteration(nullptr, FALSE)) { }
        }

        InstanceStore& store() { return m_store; }

        // The instances named by id or name, in the order given; an unknown
        // or ambiguous name is reported and the command does nothing.
        std::optional<std::vector<Instance>> resolve(const std::vector<std::string>& keys, std::ostream& err)
        {
            std::vector<Instance> found;
            for (const auto& key : keys) {
                try {
                    // findByIdOrName throws FormInputError for an unknown or ambiguous key; the
                    // first such key ends resolution, discarding earlier matches. A key given
                    // twice yields the instance twice.
                    found.push_back(findByIdOrName(m_store.instances.get(), key, "instance"));
                } catch (const FormInputError& error) {
                    err << error.what() << "\n";
                    return std::nullopt;
                }
            }
            return found;
        }

    private:
        // The host's services when the caller handed none (a test's fakes
        // for the rest). First: the store's run state uses them until it goes.
        std::unique_ptr<AppServices> m_host;
        // Declared before m_store, which is built with a reference to it, so the executor exists
        // when the store is made and is destroyed after it.
        platform::GLibMainThreadExecutor m_executor;
        InstanceStore m_store;
    };

    // Runs each instance's operation; lastError after any of them fails the
    // command, with every message shown.
    template <typename Operation>
    int forEachInstance(
        const std::vector<std::string>& keys, std::ostream& err, CommandLineServices& services, Operation operation)
    {
        // Every key is resolved before any operation runs, so `launch A typo` launches nothing and
        // exits 1.
        RunSession session(services);
        auto instances = session.resolve(keys, err);
        if (!instances)
            return 1;
        int status = 0;
        for (const auto& instance : *instances) {
            // Cleared before each instance so that an error is charged to the instance that caused
            // it and is not reported again for later ones.
            session.store().clearLastError();
            operation(session.store(), instance);
            // A failure does not stop the loop: quit A B with A failing prints A's message, still
            // quits B, and exits 1.
            if (auto message = session.store().lastError.get()) {
                err << *message << "\n";
                status = 1;
            }
        }
        return status;
    }

    std::string pidList(const std::vector<platform::RunningApplication>& copies)
    {
        std::string text;
        for (const auto& copy : copies)
            text += (text.empty() ? "" : ",") + std::to_string(copy.processIdentifier);
        return text;
    }

} // namespace

int launchInstances(
    const std::vector<std::string>& instances, std::ostream&, std::ostream& err, CommandLineServices& services)
{
    return forEachInstance(
        instances, err, services, [](InstanceStore& store, const Instance& instance) { store.launch(instance); });
}

int quitInstances(
    const std::vector<std::string>& instances, std::ostream&, std::ostream& err, CommandLineServices& services)
{
    return forEachInstance(
        instances, err, services, [](InstanceStore& store, const Instance& instance) { store.quit(instance); });
}

int listRunning(bool json, std::ostream& out, std::ostream&, CommandLineServices& services)
{
    RunSession session(services);
    auto& store = session.store();
    auto list = nlohmann::json::array();
    for (const auto& instance : store.instances.get()) {
        // Instances are visited in the store's order; those isRunning denies are skipped, so with
        // none running the JSON is [] and the text output is empty.
        if (!store.isRunning(instance.id))
            continue;
        auto copies = store.runningApplications(instance);
        if (json) {
            auto pids = nlohmann::json::array();
            for (const auto& copy : copies)
                pids.push_back(copy.processIdentifier);
            list.push_back({ { "id", instance.id.uuidString() }, { "name", instance.name },
                { "kind", rawValue(instance.kind) }, { "pids", pids } });
        } else {
            // Tab-separated, so that a script can split it.
            out << instance.name << "\t" << pidList(copies) << "\t" << instance.id.uuidString() << "\n";
        }
    }
    if (json)
        out << writePrettyJson(list) << "\n";
    return 0;
}

int watchRunning(bool json, std::ostream& out, std::ostream&, CommandLineServices& services)
{
    RunSession session(services);
    auto& store = session.store();
    auto print = [&](const Uuid& id, bool running) {
        // An instance that is no longer found, such as one deleted meanwhile, is shown by its uuid
        // instead of a name.
        auto instance = store.instance(id);
        std::string name = instance ? instance->name : id.uuidString();
        // A stream of events: one compact JSON object per line.
        if (json)
            out << writeCompactJson({ { "id", id.uuidString() }, { "name", name }, { "running", running } }) << "\n";
        else
            out << (running ? "running\t" : "stopped\t") << name << "\n";
    };
    // The stream starts with the current state: every id running now is printed as running before
    // any change.
    std::set<Uuid> shown = store.runningIDs.get();
    for (const auto& id : shown)
        print(id, true);
    out.flush();
    // Each change is compared with shown, which then takes the new set: with shown {A,B} and now
    // {B,C}, stopped A prints, then running C. The subscription stays alive until this function
    // returns.
    auto subscription = store.runningIDs.observe([&](const std::set<Uuid>& now) {
        for (const auto& id : shown)
            if (!now.contains(id))
                print(id, false);
        for (const auto& id : now)
            if (!shown.contains(id))
                print(id, true);
        // Flushed after each batch so that a reader on a pipe sees the lines at once.
        out.flush();
        shown = now;
    });

    // Instances made, changed or deleted by other programs meanwhile are
    // followed from the moment the library file is replaced.
    store.watchLibrary();

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Returning G_SOURCE_CONTINUE keeps the signal sources installed; they are removed explicitly
    // once the loop has ended.
    auto stop = [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_CONTINUE;
    };
    // The signals become main-loop events, so the loop returns normally on this thread and the
    // subscription and session are destroyed in order.
    guint interrupt = g_unix_signal_add(SIGINT, stop, loop);
    guint terminate = g_unix_signal_add(SIGTERM, stop, loop);
    g_main_loop_run(loop);
    g_source_remove(interrupt);
    g_source_remove(terminate);
    g_main_loop_unref(loop);
    return 0;
}

namespace {

    // All four commands bind to the same Options object: launch and quit fill instances, running
    // and watch set json.
    void addRunCommands(CLI::App& root, CommandContext& context)
    {
        struct Options {
            std::vector<std::string> instances;
            bool json = false;
        };
        auto options = std::make_shared<Options>();
        auto* launch = context.command(
            root, "launch", "Open instances, as their icons in the app menu do.", [&context, options] {
                return launchInstances(options->instances, context.out, context.err, context.services());
            });
        launch->add_option(instanceArgument, options->instances, "The instances' ids or names.")->required();
        auto* quit
            = context.command(root, "quit", "Ask every running copy of the instances to quit.", [&context, options] {
                  return quitInstances(options->instances, context.out, context.err, context.services());
              });
        quit->add_option(instanceArgument, options->instances, "The instances' ids or names.")->required();
        auto* running = context.command(root, "running", "List the running instances with their process IDs.",
            [&context, options] { return listRunning(options->json, context.out, context.err, context.services()); });
        addJsonFlag(*running, options->json);
        auto* watch = context.command(root, "watch",
            "Print a line each time an instance starts or stops running, until interrupted.",
            [&context, options] { return watchRunning(options->json, context.out, context.err, context.services()); });
        addJsonFlag(*watch, options->json);
    }

    // The registration object is constructed during static initialisation with addRunCommands.
    const CommandGroupRegistration registration(40, addRunCommands);

} // namespace

} // namespace oskel
