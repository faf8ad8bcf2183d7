// The app's own URL scheme: "open" (the end of a browser sign-in) and "command".
#include "BridgeFixture.hpp"

namespace RuntimeTest {
namespace {

using nlohmann::json;

// Starts an app with a record, hands it addresses in its own scheme, and checks what each one did:
// bring the window forward, load a page, or send the page an event. Tests call open() after the
// app has started; it sets aside what earlier calls left behind and returns the effects of one
// address as an Outcome. The app keeps running between calls, so the time limit on a sign-in
// origin can be tested by moving the queue's clock from one open() to the next.
class UrlScheme : public BridgeFixture {
protected:
    // The four differ in their address: compose has none, inbox stays on mail.example.com, help
    // points to another host, and broken has an empty one. In the Addresses test only inbox turns
    // into a load; the other three reach the page as an event with their id.
    static AppRecord withCommands(AppRecord record) {
        record.commands = {
            OrvoCore::AppCommand("compose", "New message"),
            OrvoCore::AppCommand("inbox", "Inbox", "https://mail.example.com/inbox?folder=1"),
            OrvoCore::AppCommand("help", "Help", "https://help.example.org/mail"),
            OrvoCore::AppCommand("broken", "Broken", ""),
        };
        return record;
    }
    static std::string scheme() { return std::string("orvo-") + appId; }

    // A default Outcome means that nothing happened. Equality compares all three fields, so a row
    // that expects an event also fails if a page was loaded as well.
    struct Outcome {
        bool forward = false;
        std::optional<std::string> load;
        std::optional<std::string> event;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    // GoogleTest finds this operator by itself and uses it to print both sides of a failed
    // comparison.
    friend std::ostream& operator<<(std::ostream& out, const Outcome& o) {
        return out << "forward " << o.forward << ", load " << o.load.value_or("-") << ", event "
                   << o.event.value_or("-");
    }

    // What one address did.
    Outcome open(const std::string& address) {
        journal().clear();
        view().evaluatedScripts.clear();
        // Loads are counted, not cleared, so those from the start and from earlier addresses stay
        // in the list. With one load before and two after, back() is the new one.
        const auto loads = view().loads.size();
        platform->app().openURL(address);
        // Work that openURL leaves on the queue has to run before the results are read, or the
        // outcome would look empty.
        runQueue();
        Outcome outcome;
        // Both steps are required: a window made key in an app that was not activated counts as
        // not brought forward.
        outcome.forward = journal().contains("window.makeKeyAndOrderFront") &&
                          journal().contains("app.activateIgnoringOtherApps");
        if (view().loads.size() > loads) {
            EXPECT_EQ(view().loads.back().second, std::chrono::seconds(60));
            outcome.load = view().loads.back().first;
        }
        if (!events().empty()) outcome.event = events().back();
        return outcome;
    }
};

TEST_F(UrlScheme, Addresses) {
    startAt(withCommands(fullRecord()));
    const std::string s = scheme();
    const Outcome nothing;
    const Outcome forwardOnly{true, std::nullopt, std::nullopt};
    const std::vector<std::pair<std::string, Outcome>> rows = {
        {s + "://open?url=https%3A%2F%2Fmail.example.com%2Fmessage%2F1", {true, "https://mail.example.com/message/1", {}}},
        {s + "://open?other=1&url=https://mail.example.com/a&url=https://mail.example.com/b",
         {true, "https://mail.example.com/a", {}}},
        {s + "://open", forwardOnly},
        {s + "://open?url", forwardOnly},
        {s + "://open?url=", forwardOnly},
        {s + "://open?url&url=https://mail.example.com/b", forwardOnly},
        {s + "://open?url=https%3A%2F%2Fevil.example.org%2F", forwardOnly},
        {s + "://open?url=javascript:alert(1)", forwardOnly},
        {s + "://command/compose", {true, {}, R"("command", {"id":"compose"})"}},
        {s + "://command/compose/", {true, {}, R"("command", {"id":"compose"})"}},
        {s + "://command/comp%6Fse", {true, {}, R"("command", {"id":"compose"})"}},
        {s + "://command/inbox", {true, "https://mail.example.com/inbox?folder=1", {}}},
        {s + "://command/help", {true, {}, R"("command", {"id":"help"})"}},
        {s + "://command/broken", {true, {}, R"("command", {"id":"broken"})"}},
        {s + "://command/unknown", nothing},
        {s + "://command/Compose", nothing},
        {s + "://command", nothing},
        {s + "://command/", nothing},
        {s + "://command?compose", nothing},
        {s + "://Command/compose", nothing},
        {s + "://OPEN?url=https://mail.example.com/a", nothing},
        {s + "://settings/compose", nothing},
        {s + ":compose", nothing},
        {s + ":///open", nothing},
        {"ORVO-0F8FAD5B-D9CB-469F-A165-70867728950E://command/compose", nothing},
        {"orvo-6b1d9a4e-0000-4000-8000-000000000000://command/compose", nothing},
        {"https://mail.example.com/inbox", nothing},
        {"", nothing},
        {"::::", nothing},
    };
    for (const auto& [address, expected] : rows) EXPECT_EQ(open(address), expected) << address;
}

// The address the launcher opens for a command names exactly that command, whatever
// its id holds.
TEST_F(UrlScheme, CommandAddressesReadBackTheirOwnId) {
    auto record = fullRecord();
    // Put into a path as they are, ids such as ".." or "a/b" could be resolved away or split into
    // segments. Each must come back in the event unchanged.
    const std::vector<std::string> ids{"..", ".", "../x", "x/..", "a/", "a/b", "...", "new mail", "x"};
    for (const auto& id : ids) record.commands.emplace_back(id, id);
    startAt(record);
    for (const auto& id : ids) {
        const auto address = record.openURL(OrvoCore::AppCommand(id, id));
        ASSERT_TRUE(address) << id;
        // Building the expected payload with json takes care of any quoting. For "../x" it gives
        // {"id":"../x"}, without spaces, like the literals in the table above.
        EXPECT_EQ(open(address->text()), (Outcome{true, {}, "\"command\", " + json{{"id", id}}.dump()}))
            << address->text();
    }
}

TEST_F(UrlScheme, CommandsNeedTheCapability) {
    auto record = withCommands(fullRecord());
    // This replaces the grants of the full record, so notifications is the only one left. Both
    // addresses bring the window forward in the Addresses test; here they must not do even that.
    record.grants = {Capability::notifications};
    startAt(record);
    EXPECT_EQ(open(scheme() + "://command/compose"), Outcome{});
    EXPECT_EQ(open(scheme() + "://command/inbox"), Outcome{});
}

TEST_F(UrlScheme, TheSignInOriginCountsForSixHundredSeconds) {
    startAt(withCommands(fullRecord()));
    const std::string outside = "https://login.example.net/start";
    ASSERT_EQ(call("auth.start", {{"url", "https://login.example.net/next"}}, Sender::page, outside),
              value(scheme() + "://open"));
    const std::string back = scheme() + "://open?url=https%3A%2F%2Flogin.example.net%2Fdone";
    // The limit is exclusive: at 599 seconds the origin still counts, and one more second makes
    // 600, when it no longer does. The window still comes forward then; only the load is dropped.
    platform->queue().advance(std::chrono::seconds(599));
    EXPECT_EQ(open(back).load, "https://login.example.net/done");
    // Not cleared by use; its time runs out.
    EXPECT_EQ(open(back).load, "https://login.example.net/done");
    platform->queue().advance(std::chrono::seconds(1));
    EXPECT_EQ(open(back), (Outcome{true, std::nullopt, std::nullopt}));
    // Plain http on that origin never counts.
    ASSERT_EQ(call("auth.start", {{"url", "https://login.example.net/next"}}, Sender::page, outside),
              value(scheme() + "://open"));
    // The second auth.start has just renewed the allowance, so the load is refused because of http
    // and not because the time ran out.
    EXPECT_EQ(open(scheme() + "://open?url=http%3A%2F%2Flogin.example.net%2Fdone").load, std::nullopt);
}

TEST_F(UrlScheme, ACommandThatOpenedTheAppWaitsForTheFirstLoad) {
    // The address has to be in the options before startWith, since it stands for the one that
    // launched the app.
    options.openURLs = {scheme() + "://command/compose"};
    startWith(withCommands(fullRecord()));
    EXPECT_TRUE(events().empty());
    // Finishing the first load releases the waiting command. Comparing the whole list shows that
    // it arrives once, neither lost nor repeated.
    view().completeLoad(inside);
    EXPECT_EQ(events(), std::vector<std::string>{R"("command", {"id":"compose"})"});
}

}  // namespace
}  // namespace RuntimeTest
