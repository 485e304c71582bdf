/*
 * Tests the observable fields that a model owns. Observable tells its observers about real changes
 * only, Event passes on every emission, ObservableList reports per-item changes that a follower
 * can replay, and Operation completes once. Model holds each field and is the only code that calls
 * set or emit. Observers register through observe or observeChanges and keep the returned
 * Subscription; once it ends, the calls stop. Follower mirrors the list by applying each
 * ListChange in order, and after every step it checks that its copy matches what the list shows at
 * that moment.
 */
#include "common/Observable.hpp"
#include "common/Operation.hpp"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace oskel;

namespace {

// Equality compares both id and text. In the list cases, an item with the same id but different
// text is expected as an update in place, while a second item with an existing id forces a reset.
struct Item {
    int id = 0;
    std::string text;
    bool operator==(const Item&) const = default;
};

// The owner, the only one that may change the fields.
struct Model {
    Observable<int, Model> value;
    Event<std::string, Model> failures;
    ObservableList<Item, Model> items;

    // Passes on what set returns: true when the value differed and observers were told, false when
    // it was equal and nobody was called.
    bool setValue(int next) { return value.set(next); }
    void fail(const std::string& message) { failures.emit(message); }
    bool setItems(std::vector<Item> next) { return items.set(std::move(next)); }
};

// Follows the list as a toolkit's list model does: applies each change to a
// copy of its own, reading only the item the change names.
struct Follower {
    // Members initialise in declaration order: list, mirror and heard come before subscription.
    // The mirror therefore already holds the starting items before any change can arrive.
    explicit Follower(const ObservableList<Item, Model>& list)
        : list(list)
        , mirror(list.get())
        , subscription(list.observeChanges([this](const ListChange& change) { apply(change); }))
    {
    }
    void apply(const ListChange& change)
    {
        // Recorded before applying, so the whole sequence can still be compared with the expected
        // changes even if a mirror check below fails.
        heard.push_back(change);
        // During a batch, get() returns the list as it stands right after this one change, not the
        // final list; the check at the end of apply relies on that.
        const auto& now = list.get();
        // The index is converted to a signed offset for iterator arithmetic on the mirror.
        auto at = static_cast<std::ptrdiff_t>(change.index);
        switch (change.kind) {
        case ListChange::Kind::inserted:
            // For an insertion, the new item is read from the list at the same index it was
            // inserted at.
            mirror.insert(mirror.begin() + at, now[change.index]);
            break;
        case ListChange::Kind::removed:
            mirror.erase(mirror.begin() + at);
            break;
        case ListChange::Kind::updated:
            mirror[change.index] = now[change.index];
            break;
        // A reset always carries index 0 and means: copy the whole list.
        case ListChange::Kind::reset:
            mirror = now;
            break;
        }
        EXPECT_EQ(mirror, now) << "after each change the list shows that change and no other";
    }
    const ObservableList<Item, Model>& list;
    std::vector<Item> mirror;
    std::vector<ListChange> heard;
    // Declared last, so it is destroyed first, which stops calls before mirror and heard go away.
    Subscription subscription;
};

} // namespace

TEST(Observable, tells_changes_only_and_only_while_subscribed)
{
    Model model;
    std::vector<int> seen;
    {
        // The subscription lives only inside this block, so the later set to 3 reaches nobody.
        auto subscription = model.value.observe([&](int now) { seen.push_back(now); });
        EXPECT_TRUE(model.setValue(1));
        // Setting the same value again returns false and calls no observer.
        EXPECT_FALSE(model.setValue(1));
        EXPECT_TRUE(model.setValue(2));
    }
    model.setValue(3);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(model.value.get(), 3);
}

TEST(Observable, observers_may_end_subscriptions_while_told_and_outlive_the_field)
{
    Model model;
    std::vector<std::string> calls;
    // Declared before first, so it is still alive whenever first's callback resets it.
    Subscription second;
    auto first = model.value.observe([&](int) {
        calls.push_back("first");
        second.reset(); // the later observer is not called this time either
    });
    second = model.value.observe([&](int) { calls.push_back("second"); });
    model.setValue(1);
    EXPECT_EQ(calls, std::vector<std::string> { "first" });

    // This subscription outlives the Model whose field it watched. Resetting it after that Model
    // is gone must not touch the destroyed field.
    Subscription outliving;
    {
        Model gone;
        outliving = gone.value.observe([](int) {});
    }
    outliving.reset(); // ends harmlessly
}

TEST(Event, delivers_every_emission_also_a_repeated_one)
{
    Model model;
    std::vector<std::string> heard;
    auto subscription = model.failures.observe([&](const std::string& message) { heard.push_back(message); });
    // The same message twice: unlike Observable, Event does not drop equal repeats.
    model.fail("The library couldn\u2019t be saved");
    model.fail("The library couldn\u2019t be saved");
    EXPECT_EQ(heard.size(), 2u);
}

TEST(ObservableList, tells_item_changes_a_list_model_can_follow)
{
    using Kind = ListChange::Kind;
    Item a { 1, "a" }, b { 2, "b" }, c { 3, "c" }, d { 4, "d" }, x { 5, "x" }, y { 6, "y" };
    Item changedB { 2, "b'" }, changedC { 3, "c'" };
    struct Case {
        const char* what;
        std::vector<Item> before, after;
        std::vector<ListChange> changes;
    };
    // Each case starts from before, sets after, and lists the expected ListChange steps in order.
    // Removals come first, from the back; insertions and updates then use final indexes. In "all
    // at once", removing index 1 leaves {a,c,d}, inserting x at 0 gives {x,a,c,d}, updating index
    // 2 gives c', and inserting at 4 appends y.
    const std::vector<Case> cases {
        { "filled", {}, { a, b }, { { Kind::inserted, 0 }, { Kind::inserted, 1 } } },
        { "appended", { a, b }, { a, b, c }, { { Kind::inserted, 2 } } },
        { "removed in the middle", { a, b, c }, { a, c }, { { Kind::removed, 1 } } },
        { "emptied, from the back", { a, b, c }, {},
            { { Kind::removed, 2 }, { Kind::removed, 1 }, { Kind::removed, 0 } } },
        { "updated in place", { a, b }, { a, changedB }, { { Kind::updated, 1 } } },
        { "all at once", { a, b, c, d }, { x, a, changedC, d, y },
            { { Kind::removed, 1 }, { Kind::inserted, 0 }, { Kind::updated, 2 }, { Kind::inserted, 4 } } },
        { "reordered", { a, b, c }, { c, a, b }, { { Kind::reset, 0 } } },
        { "a repeated id", { a }, { a, Item { 1, "again" } }, { { Kind::reset, 0 } } },
        { "unchanged", { a, b }, { a, b }, {} },
    };
    for (const auto& test : cases) {
        Model model;
        model.setItems(test.before);
        Follower follower(model.items);
        int wholeLists = 0;
        // Whole-list observers are told once for each set that changed anything, and not at all
        // for an unchanged list.
        auto whole = model.items.observe([&](const std::vector<Item>&) { ++wholeLists; });
        model.setItems(test.after);
        EXPECT_EQ(follower.heard, test.changes) << test.what;
        EXPECT_EQ(follower.mirror, test.after) << test.what;
        EXPECT_EQ(wholeLists, test.changes.empty() ? 0 : 1) << test.what;
    }
}

TEST(Operation, ends_once_and_tells_every_completion)
{
    Operation<int> operation;
    std::vector<int> told;
    // Registered before finish, so it runs when finish(7) runs.
    operation.whenDone([&](const Operation<int>& done) { told.push_back(done.result()); });
    EXPECT_FALSE(operation.isDone());
    EXPECT_THROW(operation.result(), std::logic_error);
    operation.finish(7);
    // Registered after finish, so it is called at once with the stored result, adding 7 + 1 = 8.
    operation.whenDone([&](const Operation<int>& done) { told.push_back(done.result() + 1); });
    EXPECT_EQ(told, (std::vector<int> { 7, 8 }));
    EXPECT_THROW(operation.finish(9), std::logic_error);

    Operation<int> failing;
    // fail stores the exception, and result() rethrows it with its own type.
    failing.fail(std::make_exception_ptr(std::runtime_error("No space left on device")));
    EXPECT_THROW(failing.result(), std::runtime_error);
}
