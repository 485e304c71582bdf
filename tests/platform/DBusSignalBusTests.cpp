#include "common/WebSignalNames.hpp"
#include "platform/linux/DBusSignalBus.hpp"
#include "tests/support/PrivateSessionBus.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace oskel;
using platform::DBusSignalBus;

namespace {

// Runs the default main context until `done` holds or the time is up.
template <typename Predicate>
bool iterateUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

} // namespace

TEST(DBusSignalBus, maps_names_to_an_interface_and_a_member)
{
    auto address = DBusSignalBus::address(webSignalNames::didLaunch);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->interface, "com.norvane.oskel.web");
    EXPECT_EQ(address->member, "didLaunch");
    for (auto bad : { "", "didLaunch", "com.norvane.", "com..x.y", "com.norvane.oskel.web.1x" })
        EXPECT_FALSE(DBusSignalBus::address(bad)) << bad;
}

TEST(DBusSignalBus, delivers_posts_of_another_process_and_its_own_with_and_without_object)
{
    test::PrivateSessionBus daemon;
    auto bus = DBusSignalBus::connect(daemon.address());
    ASSERT_TRUE(bus);
    std::vector<std::optional<std::string>> received;
    auto subscription = bus->observe(
        webSignalNames::didLaunch, [&](const std::optional<std::string>& object) { received.push_back(object); });

    // Another process, posting the way a shell user would. A number sent
    // unquoted arrives as an integer and is not an object of ours.
    const std::string emit = "gdbus emit --session --object-path /com/norvane/oskel/web --signal "
                             "com.norvane.oskel.web.didLaunch ";
    ASSERT_EQ(std::system((emit + "\"'ABC|12'\"").c_str()), 0);
    ASSERT_EQ(std::system((emit + "42").c_str()), 0);
    ASSERT_EQ(std::system(emit.c_str()), 0);
    bus->post(webSignalNames::didLaunch, std::string_view("mine"));
    bus->post(webSignalNames::didTerminate, std::string_view("other name"));
    ASSERT_TRUE(iterateUntil([&] { return received.size() >= 3; }));
    // Give a wrongly delivered signal the chance to show up.
    iterateUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(received, (std::vector<std::optional<std::string>> { "ABC|12", std::nullopt, "mine" }));
}

TEST(DBusSignalBus, a_destroyed_subscription_is_never_called)
{
    test::PrivateSessionBus daemon;
    auto bus = DBusSignalBus::connect(daemon.address());
    ASSERT_TRUE(bus);
    int calls = 0;
    auto subscription = bus->observe(webSignalNames::ping, [&](const auto&) { ++calls; });
    bus->post(webSignalNames::ping, std::nullopt);
    // Destroyed while the post may still be queued in the main context.
    subscription.reset();
    iterateUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 0);
}
