// The Linux desktop services on a session bus of the test's own: the test plays the
// desktop (a notification service, a status-item watcher, a dock listening for badges,
// other processes posting notices) and checks what each service says and does.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "../Requirements.hpp"
#include "BusFixture.hpp"
#include "OrvoDesktop/Linux/DistributedNotifications.hpp"
#include "OrvoDesktop/Linux/LauncherBadge.hpp"
#include "OrvoDesktop/Linux/Notifications.hpp"
#include "OrvoDesktop/Linux/StatusBar.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>

namespace {

using namespace OrvoRuntime;
using namespace OrvoRuntime::Linux;
using namespace DesktopTest;

// ------------------------------------------------------------------ fixture

using DesktopServices = BusTest;

// ------------------------------------------------------------------ notifications

struct Clicks : UserNotificationEvents {
    // The user info is kept as an optional, so a click without any differs from one with empty
    // text.
    struct Click {
        std::string identifier;
        std::optional<std::string> userInfoId;
    };
    void didReceiveResponse(const std::string& identifier, const std::optional<std::string>& userInfoId,
                            std::function<void()> done) override {
        clicks.push_back({identifier, userInfoId});
        // Tells the service at once that the click has been dealt with; the test looks at the list
        // later.
        done();
    }
    std::vector<Click> clicks;
};

// What `add` answered.
struct Added {
    bool done = false;
    std::optional<std::string> error;
    // The callback holds a pointer to this object, so an Added must stay in place and outlive the
    // answer. That is why the tests declare it before they call add() and then pump until done is
    // set.
    std::function<void(std::optional<std::string>)> callback() {
        return [this](std::optional<std::string> e) {
            done = true;
            error = std::move(e);
        };
    }
};

// Follows notifications through their whole life on one service. The app speaks of identifiers
// such as "n-1" while the bus speaks of numeric ids, and each step checks that the service
// translates between the two in the right direction.
TEST_F(DesktopServices, NotificationsArePostedReplacedClickedAndClosedByIdentifier) {
    FakeNotificationServer server(desktop);
    Notifications notifications(app, {"Mail", "io.nimbrel.orvo.web._0f8fad5b"}, logger());
    Clicks clicks;
    notifications.setEvents(&clicks);

    std::optional<NotificationAuthorization> status;
    // The answer comes through the main loop, so the optional stays empty until the loop is
    // pumped.
    notifications.getAuthorization([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::Authorized);

    // The page's text is text: the service reads bodies as markup, so it is escaped.
    Added first;
    notifications.add({"n-1", "New mail", "<b>Ann</b> & <img src='file:///etc/passwd'>", "n-1"}, first.callback());
    ASSERT_TRUE(pumpUntil([&] { return first.done; }));
    EXPECT_EQ(first.error, std::nullopt);
    ASSERT_EQ(server.notified.size(), 1u);
    const auto shown = server.notified[0];
    EXPECT_EQ(shown.app, "Mail");
    // Zero means that nothing is replaced, as expected for an identifier that has not been shown
    // yet.
    EXPECT_EQ(shown.replaces, 0u);
    EXPECT_EQ(shown.summary, "New mail");
    EXPECT_EQ(shown.body, "&lt;b&gt;Ann&lt;/b&gt; &amp; &lt;img src=&apos;file:///etc/passwd&apos;&gt;");
    ASSERT_FALSE(shown.actions.empty());
    // "default" is the action a desktop invokes when the notification itself is clicked; without
    // it in the list no click would come back.
    EXPECT_EQ(shown.actions[0], "default");
    EXPECT_EQ(shown.hints.at("desktop-entry"), "io.nimbrel.orvo.web._0f8fad5b");

    // The same identifier replaces the notification; another one is a notification of its own.
    Added again, other;
    notifications.add({"n-1", "Newer mail", "", "n-1"}, again.callback());
    notifications.add({"n-2", "Other", "", std::nullopt}, other.callback());
    ASSERT_TRUE(pumpUntil([&] { return again.done && other.done; }));
    // Three calls so far: the first "n-1", its replacement and "n-2". The replacement carries the
    // bus id that the first call was given, and "n-2" carries zero.
    ASSERT_EQ(server.notified.size(), 3u);
    EXPECT_EQ(server.notified[1].replaces, shown.id);
    EXPECT_EQ(server.notified[2].replaces, 0u);
    const guint32 second = server.notified[2].id;

    // A click on ours reaches the app with the identifier and user info; clicks on other
    // programs' notifications do not.
    server.emit("ActionInvoked", g_variant_new("(us)", 999u, "default"));
    server.emit("ActionInvoked", g_variant_new("(us)", shown.id, "default"));
    server.emit("ActionInvoked", g_variant_new("(us)", second, "default"));
    ASSERT_TRUE(pumpUntil([&] { return clicks.clicks.size() == 2; }));
    // Two clicks are already in. The extra time lets a wrongly reported third one, such as the
    // click on id 999, arrive before the count is checked again.
    pumpFor(50ms);
    ASSERT_EQ(clicks.clicks.size(), 2u);
    EXPECT_EQ(clicks.clicks[0].identifier, "n-1");
    EXPECT_EQ(clicks.clicks[0].userInfoId, "n-1");
    EXPECT_EQ(clicks.clicks[1].identifier, "n-2");
    EXPECT_EQ(clicks.clicks[1].userInfoId, std::nullopt);

    // Closing by identifier closes that one only; unknown identifiers are nothing.
    notifications.removeDelivered({"n-1", "never-shown"});
    // One identifier in the list was never shown. Waiting for the first close and then a little
    // longer shows that it causes no second call.
    ASSERT_TRUE(pumpUntil([&] { return !server.closed.empty(); }));
    pumpFor(50ms);
    EXPECT_EQ(server.closed, std::vector<guint32>{shown.id});

    // Once the desktop closed it (the user dismissed it), it is no longer ours to report.
    // A click on a later notification comes after, so a report of that one would come first.
    server.emit("NotificationClosed", g_variant_new("(uu)", second, 2u));
    server.emit("ActionInvoked", g_variant_new("(us)", second, "default"));
    Added third;
    notifications.add({"n-3", "Third", "", std::nullopt}, third.callback());
    ASSERT_TRUE(pumpUntil([&] { return third.done; }));
    // The click on "n-3" acts as a marker. Signals from one sender arrive in order, so once it is
    // seen, the click on the closed notification has been handled too, and a third entry named
    // "n-3" proves that it was dropped.
    server.emit("ActionInvoked", g_variant_new("(us)", server.notified.back().id, "default"));
    ASSERT_TRUE(pumpUntil([&] { return clicks.clicks.size() >= 3; }));
    EXPECT_EQ(clicks.clicks.size(), 3u);
    EXPECT_EQ(clicks.clicks[2].identifier, "n-3");
}

TEST_F(DesktopServices, TheFirstPermissionQuestionIsAskedWhenTheServiceIsMade) {
    // The question goes out before the app asks, and the app's first question takes its answer.
    FakeNotificationServer server(desktop);
    Notifications notifications(app, {"Mail", ""}, logger());
    // Nothing has called getAuthorization() yet, so this one question can only come from the
    // constructor.
    ASSERT_TRUE(pumpUntil([&] { return server.capabilityQuestions == 1; }));
    std::optional<NotificationAuthorization> status;
    notifications.getAuthorization([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::Authorized);
    // The count is still one: the app's first question was served by the answer to the early one,
    // with no second trip to the service.
    EXPECT_EQ(server.capabilityQuestions, 1);

    // Later questions ask the service again: it may have gone since.
    status.reset();
    notifications.getAuthorization([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(pumpUntil([&] { return status.has_value(); }));
    EXPECT_EQ(server.capabilityQuestions, 2);
}

TEST_F(DesktopServices, NotificationBodiesStayPlainForServicesWithoutMarkupAndRefusalsAreReported) {
    FakeNotificationServer server(desktop);
    // Set before the service object is made, because its constructor already asks for the
    // capabilities. "body-markup" is not in the list, so the body must go out unescaped; escaping
    // here would show the reader "&lt;" instead of "<".
    server.capabilities = {"body", "actions"};
    Notifications notifications(app, {"Mail", ""}, logger());

    Added plain;
    notifications.add({"a", "T", "1 < 2 & 3", std::nullopt}, plain.callback());
    ASSERT_TRUE(pumpUntil([&] { return plain.done; }));
    ASSERT_EQ(server.notified.size(), 1u);
    EXPECT_EQ(server.notified[0].body, "1 < 2 & 3");
    // The desktop entry given above is empty, so the hint is left out altogether instead of being
    // sent as empty text.
    EXPECT_EQ(server.notified[0].hints.count("desktop-entry"), 0u);

    // The service's own words, without the error's bus name, are the page's error.
    server.refusal = "Notifications from Mail are turned off";
    Added refused;
    notifications.add({"b", "T", "", std::nullopt}, refused.callback());
    ASSERT_TRUE(pumpUntil([&] { return refused.done; }));
    EXPECT_EQ(refused.error, "Notifications from Mail are turned off");
}

// Tells two kinds of absence apart. A bus on which nobody offers notifications gives Denied,
// because the question was asked and failed; no bus at all gives NotDetermined, because it could
// not be asked.
TEST_F(DesktopServices, NotificationsWithoutAServiceAreDeniedAndWithoutABusNotDetermined) {
    Notifications noService(app, {"Mail", ""}, logger());
    std::optional<NotificationAuthorization> status;
    noService.getAuthorization([&](NotificationAuthorization s) { status = s; });
    std::optional<std::pair<bool, std::optional<std::string>>> asked;
    noService.requestAuthorization([&](bool granted, std::optional<std::string> error) { asked.emplace(granted, error); });
    Added added;
    noService.add({"a", "T", "", std::nullopt}, added.callback());
    // All three requests are waited for together, as each one must be answered even though no
    // service exists. A callback that was never called would leave the app waiting for good.
    ASSERT_TRUE(pumpUntil([&] { return status && asked && added.done; }));
    EXPECT_EQ(*status, NotificationAuthorization::Denied);
    EXPECT_FALSE(asked->first);
    ASSERT_TRUE(asked->second.has_value());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The message may go on with details after the fixed text.
    EXPECT_EQ(asked->second->rfind(Notifications::unavailableText, 0), 0u) << *asked->second;
    ASSERT_TRUE(added.error.has_value());

    Notifications noBus(nullptr, {"Mail", ""}, logger());
    status.reset();
    noBus.getAuthorization([&](NotificationAuthorization s) { status = s; });
    Added offline;
    noBus.add({"a", "T", "", std::nullopt}, offline.callback());
    noBus.removeDelivered({"a"});
    // Read without pumping the loop: with no bus, the callbacks run before getAuthorization() and
    // add() return. Code that calls them has to expect an answer during the call.
    EXPECT_EQ(status, NotificationAuthorization::NotDetermined);
    EXPECT_EQ(offline.error, std::string(Notifications::unavailableText));
    EXPECT_TRUE(logged("no session bus"));
}

// ------------------------------------------------------------------ launcher badge

TEST(LauncherBadgeCount, LabelsBecomeCounts) {
    using Count = LauncherBadge::Count;
    // A label that is a whole number above zero gives that count, and zero or less hides the
    // badge. Other text, "2.9" included, still shows a badge, counted as 1. Numbers too large for
    // 64 bits stop at the largest value, and those too far below zero are hidden like "-3".
    const std::vector<std::pair<std::optional<std::string>, Count>> cases = {
        {std::nullopt, {0, false}},
        {"", {0, false}},
        {"5", {5, true}},
        {"0", {0, false}},
        {"-3", {0, false}},
        {"\u2022", {1, true}},  // a badge without a number
        {"2.9", {1, true}},
        {"99999999999999999999999", {std::numeric_limits<std::int64_t>::max(), true}},
        {"-99999999999999999999999", {0, false}},
    };
    for (const auto& [label, count] : cases)
        EXPECT_EQ(LauncherBadge::countFor(label), count) << label.value_or("(none)");
}

TEST_F(DesktopServices, LauncherBadgeIsSentForTheDesktopEntryAndCanBeAskedFor) {
    // Listens before the badge exists, so that no update can be missed. The signals are later read
    // by position, in the order of the set() calls.
    SignalRecorder dock(desktop, "com.canonical.Unity.LauncherEntry");
    {
        LauncherBadge badge(app, "io.nimbrel.orvo.web._0f8fad5b", logger());
        badge.set("3");
        badge.set("\u2022");
        badge.set(std::nullopt);
        badge.set("12");
        // Four calls make four signals; changes are not merged, even when they follow one another
        // without the loop running in between.
        ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 4; }));
        // The quotes are part of the text, because GVariant prints strings that way. The desktop
        // entry gets a scheme in front and ".desktop" behind it.
        const std::string uri = "'application://io.nimbrel.orvo.web._0f8fad5b.desktop'";
        EXPECT_EQ(printed(dock.signals[0].parameters), "(" + uri + ", {'count': <int64 3>, 'count-visible': <true>})");
        EXPECT_EQ(printed(dock.signals[1].parameters), "(" + uri + ", {'count': <int64 1>, 'count-visible': <true>})");
        EXPECT_EQ(printed(dock.signals[2].parameters), "(" + uri + ", {'count': <int64 0>, 'count-visible': <false>})");
        EXPECT_EQ(dock.signals[0].member, "Update");
        // The update comes from the app's own connection, which is also the address the query
        // below is sent to.
        EXPECT_EQ(dock.signals[0].sender, app->uniqueName());

        // A dock that starts later asks for what is shown.
        GVariant* state = call(desktop, app->uniqueName(), LauncherBadge::objectPath,
                               "com.canonical.Unity.LauncherEntry", "Query", nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(printed(state), "(" + uri + ", {'count': <int64 12>, 'count-visible': <true>})");
        // The reply belongs to the caller, which has to release it.
        g_variant_unref(state);
    }
    // The badge goes with the app.
    ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 5; }));
    // The fifth signal is sent by the destructor at the end of the block above. Without it a dock
    // would go on showing 12 for an app that has ended.
    EXPECT_NE(printed(dock.signals[4].parameters).find("'count-visible': <false>"), std::string::npos);
}

// Counts signals to show what is sent and what is not. Badge 2 and the request make two; the
// repeated request adds none; badge 3 and taking the request back make four; asking again makes
// five. The destructor adds two more, which clear the badge and the request.
TEST_F(DesktopServices, LauncherEntryAsksForAttentionUntilItIsTakenBack) {
    SignalRecorder dock(desktop, "com.canonical.Unity.LauncherEntry");
    const std::string uri = "'application://io.nimbrel.orvo.web._0f8fad5b.desktop'";
    auto query = [&] {
        GVariant* state = call(desktop, app->uniqueName(), LauncherBadge::objectPath,
                               "com.canonical.Unity.LauncherEntry", "Query", nullptr);
        // A failed call becomes readable text, so the comparison fails with a message and no null
        // reaches the printer.
        const std::string text = state ? printed(state) : "(no answer)";
        if (state) g_variant_unref(state);
        return text;
    };
    {
        LauncherBadge badge(app, "io.nimbrel.orvo.web._0f8fad5b", logger());
        badge.set("2");
        EXPECT_TRUE(badge.setUrgent(true));
        EXPECT_TRUE(badge.setUrgent(true));  // asked already: nothing more is sent
        ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 2; }));
        // An urgency update names only its own key. The badge keys are left out, so a dock that
        // merges updates keeps the count it has.
        EXPECT_EQ(printed(dock.signals[1].parameters), "(" + uri + ", {'urgent': <true>})");
        // A dock that starts later sees the request with the badge.
        EXPECT_EQ(query(), "(" + uri + ", {'count': <int64 2>, 'count-visible': <true>, 'urgent': <true>})");
        // A badge change leaves the request as it is.
        badge.set("3");
        EXPECT_TRUE(badge.urgent());

        EXPECT_TRUE(badge.setUrgent(false));
        ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 4; }));
        EXPECT_EQ(printed(dock.signals[3].parameters), "(" + uri + ", {'urgent': <false>})");
        // Once the request is taken back, the key disappears from the full state instead of
        // staying there as false, while the count is the later badge, 3.
        EXPECT_EQ(query(), "(" + uri + ", {'count': <int64 3>, 'count-visible': <true>})");
        EXPECT_TRUE(badge.setUrgent(true));
        ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 5; }));
    }
    // An app that ends takes its badge and its request with it.
    ASSERT_TRUE(pumpUntil([&] { return dock.signals.size() == 7; }));
    EXPECT_EQ(printed(dock.signals[6].parameters), "(" + uri + ", {'urgent': <false>})");
}

TEST(LauncherBadgeOffline, WithoutABusIsALoggedNoOp) {
    std::vector<std::string> lines;
    // The null connection is accepted, and the constructor logs nothing by itself: the two lines
    // expected below come from set() and setUrgent(), one each.
    LauncherBadge badge(nullptr, "io.x.y", [&](std::string_view line) { lines.emplace_back(line); });
    badge.set("3");
    // False tells the caller that the request did not go out, so it can choose another way to get
    // attention.
    EXPECT_FALSE(badge.setUrgent(true));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no session bus"), std::string::npos);
    EXPECT_NE(lines[1].find("no session bus"), std::string::npos);
}

// ------------------------------------------------------------------ status item

GVariant* property(GDBusConnection* connection, const std::string& service, const char* name) {
    // Get answers with a tuple that holds one boxed variant. The box is opened and the tuple
    // released, so the caller gets a reference of its own to release, or null when the call
    // failed.
    GVariant* reply = call(connection, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    g_variant_unref(reply);
    return boxed;
}

// Returns the value in GVariant's text form, so strings keep their quotes: a title of Mail reads
// 'Mail'. A missing property gives text too and shows up in the failed comparison.
std::string propertyText(GDBusConnection* connection, const std::string& service, const char* name) {
    GVariant* value = property(connection, service, name);
    if (!value) return "(missing)";
    std::string text = printed(value);
    g_variant_unref(value);
    return text;
}

// Has one entry of each kind the menu code must tell apart: disabled, with an attachment,
// separator, with an action only, and with a standard action. Their order matters, because the
// test below addresses them by the ids 1 to 5.
Menu trayMenu() {
    MenuItem status;
    status.title = "Status";
    status.enabled = false;
    MenuItem mute;
    mute.title = "Mute_all";
    mute.action = "trayItemPicked";
    mute.attached = "mute";
    MenuItem open;
    open.title = "Open Mail";
    open.action = "openFromTray";
    MenuItem quit;
    quit.title = "Quit Mail";
    quit.standardAction = StandardAction::Quit;
    return Menu{"", {status, mute, MenuItem::separator(), open, quit}};
}

TEST_F(DesktopServices, StatusItemRegistersWithTheWatcherAndShowsTitleRingToolTipAndMenu) {
    FakeWatcher watcher(desktop);
    std::vector<MenuItem> chosen;
    Linux::StatusBar bar(app, {"io.nimbrel.orvo.web._0f8fad5b", "Mail", [&](const MenuItem& item) { chosen.push_back(item); }},
                       logger());
    auto item = bar.createItem();
    ASSERT_TRUE(pumpUntil([&] { return !watcher.registered.empty(); }));
    // Each registration is kept as a pair of the sender's bus name and the service name it
    // announced. The properties are read through the second.
    const std::string service = watcher.registered[0].second;
    EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;
    // A connection of its own, not the app's.
    EXPECT_NE(watcher.registered[0].first, app->uniqueName());

    // Created after registration and before the update, so that the signals counted below come
    // from the update() calls.
    SignalRecorder itemSignals(desktop, "org.kde.StatusNotifierItem");
    SignalRecorder menuSignals(desktop, "com.canonical.dbusmenu");
    // A quarter ring with a title. The leading space of the title only sets it apart from the
    // ring, so the label is expected without it.
    item->update(StatusButton{0.25, true, " Upload", "Sending 3 files"}, trayMenu());
    ASSERT_TRUE(pumpUntil([&] { return !menuSignals.signals.empty(); }));

    EXPECT_EQ(propertyText(desktop, service, "Id"), "'io.nimbrel.orvo.web._0f8fad5b'");
    EXPECT_EQ(propertyText(desktop, service, "Title"), "'Mail'");
    EXPECT_EQ(propertyText(desktop, service, "Status"), "'Active'");
    EXPECT_EQ(propertyText(desktop, service, "XAyatanaLabel"), "'Upload'");
    // The four parts are icon name, icon pixels, title and text. The tooltip goes into the title,
    // and the rest stays empty.
    EXPECT_EQ(propertyText(desktop, service, "ToolTip"), "('', [], 'Sending 3 files', '')");
    EXPECT_EQ(propertyText(desktop, service, "ItemIsMenu"), "true");
    GVariant* menuPath = property(desktop, service, "Menu");
    ASSERT_NE(menuPath, nullptr);
    // The type is checked as well as the text, because a panel that expects an object path would
    // not accept a plain string with the same characters.
    EXPECT_TRUE(g_variant_is_of_type(menuPath, G_VARIANT_TYPE_OBJECT_PATH));
    EXPECT_STREQ(g_variant_get_string(menuPath, nullptr), "/MenuBar");
    g_variant_unref(menuPath);
    GVariant* pixmaps = property(desktop, service, "IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    // One picture for each ring size, so that a panel can choose the one nearest to its height.
    ASSERT_EQ(g_variant_n_children(pixmaps), std::size(Linux::StatusBar::ringSizes));
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, 16);
    // Four bytes for each pixel: 16 x 16 x 4 is 1024.
    EXPECT_EQ(g_variant_n_children(bytes), 16u * 16u * 4u);
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);
    bool newIcon = false, newLabel = false;
    // The whole list is searched, because the update sends several signals and their order among
    // themselves is not part of what is promised.
    for (const auto& signal : itemSignals.signals) {
        newIcon = newIcon || signal.member == "NewIcon";
        newLabel = newLabel || (signal.member == "XAyatanaNewLabel" && printed(signal.parameters) == "('Upload', '')");
    }
    EXPECT_TRUE(newIcon);
    EXPECT_TRUE(newLabel);

    // The menu: disabled and separator entries as such, underscores not taken for mnemonics.
    GVariant* layout = call(desktop, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    ASSERT_NE(layout, nullptr);
    // The leading 2 is the layout's revision and 0 is the root entry. The ids count the entries of
    // trayMenu() from 1, and the separator uses up one as well. "Mute_all" is sent with its
    // underscore doubled, since a single one would mark a shortcut letter.
    EXPECT_EQ(printed(layout),
              "(2, (0, {'children-display': <'submenu'>}, ["
              "<(1, {'label': <'Status'>, 'enabled': <false>, 'visible': <true>}, @av [])>, "
              "<(2, {'label': <'Mute__all'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
              "<(3, {'type': <'separator'>, 'visible': <true>}, @av [])>, "
              "<(4, {'label': <'Open Mail'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
              "<(5, {'label': <'Quit Mail'>, 'enabled': <true>, 'visible': <true>}, @av [])>]))");
    g_variant_unref(layout);

    // Choosing: enabled entries reach the app (after the desktop got its answer); a
    // disabled entry, a separator and an unknown id do not.
    for (const int id : {1, 3, 42, 2, 5}) {
        GVariant* answer = call(desktop, service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (answer) g_variant_unref(answer);
    }
    ASSERT_TRUE(pumpUntil([&] { return chosen.size() == 2; }));
    pumpFor(30ms);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].action, "trayItemPicked");
    EXPECT_EQ(chosen[0].attached, "mute");
    // The callback receives the whole menu item, so a standard action arrives as such, without
    // needing an action name.
    EXPECT_EQ(chosen[1].standardAction, StandardAction::Quit);

    // Without a ring: no pixels; the label is the title as given.
    item->update(StatusButton{std::nullopt, true, "Recording", std::nullopt}, Menu{});
    // The second update must announce its layout too, even though the menu is now empty. The first
    // signal was counted before, so two are expected.
    ASSERT_TRUE(pumpUntil([&] { return menuSignals.signals.size() == 2; }));
    EXPECT_EQ(propertyText(desktop, service, "IconPixmap"), "[]");
    EXPECT_EQ(propertyText(desktop, service, "XAyatanaLabel"), "'Recording'");
    EXPECT_EQ(propertyText(desktop, service, "ToolTip"), "('', [], '', '')");

    // Destroying the item takes it off the bus, which is how panels learn it is gone.
    EXPECT_EQ(hasOwner(desktop, service), true);
    item.reset();
    // Asked straight after reset() with no wait for the main loop, so the name has to be given up
    // before the destructor returns.
    EXPECT_EQ(hasOwner(desktop, service), false);
}

// Covers an app that starts before the panel. The item is created and filled while no watcher owns
// the name, which is logged, and it must then register by itself with its current title, without
// another update().
TEST_F(DesktopServices, StatusItemRegistersWhenAWatcherAppearsLater) {
    Linux::StatusBar bar(app, {"id", "Mail", nullptr}, logger());
    auto item = bar.createItem();
    item->update(StatusButton{std::nullopt, true, "Mail", std::nullopt}, Menu{});
    EXPECT_TRUE(pumpUntil([&] { return logged("no status item watcher"); }));

    FakeWatcher watcher(desktop);
    ASSERT_TRUE(pumpUntil([&] { return !watcher.registered.empty(); }));
    EXPECT_EQ(propertyText(desktop, watcher.registered[0].second, "XAyatanaLabel"), "'Mail'");
}

TEST(StatusItemOffline, WithoutABusItemsAreLoggedNoOps) {
    std::vector<std::string> lines;
    Linux::StatusBar bar(nullptr, {"id", "Mail", nullptr}, [&](std::string_view line) { lines.emplace_back(line); });
    auto item = bar.createItem();
    // An object is returned even without a bus, so callers can update an item without checking for
    // null first.
    ASSERT_NE(item, nullptr);
    item->update(StatusButton{0.5, true, "Mail", std::nullopt}, Menu{});
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no session bus"), std::string::npos);
}

// The alpha of one pixel of a ring drawn at 16 x 16.
int alphaAt(const std::vector<std::uint8_t>& pixels, int x, int y, int size = 16) {
    // Pixels lie row by row, four bytes each with alpha first. At size 16 the pixel (12, 3) starts
    // at (3 x 16 + 12) x 4 = 240.
    return pixels[static_cast<std::size_t>((y * size + x) * 4)];
}

// Samples single pixels instead of comparing whole pictures, and allows a margin where edges are
// smoothed, so small differences in drawing do not break it.
TEST(StatusItemRing, DrawsTheTrackAndAClockwiseArcFromTheTop) {
    const Color white{1, 1, 1, 1};
    const auto quarter = Linux::StatusBar::ringPixels(0.25, 16, white);
    ASSERT_EQ(quarter.size(), 16u * 16u * 4u);
    // On the circle: the top right is covered by the arc, the bottom left by the faint
    // track only, the centre by nothing.
    EXPECT_GT(alphaAt(quarter, 12, 3), 200);
    // The track is drawn at roughly 77 of 255, about three tenths opaque. The tolerance covers
    // smoothing at the edge.
    EXPECT_NEAR(alphaAt(quarter, 3, 12), 77, 25);
    EXPECT_EQ(alphaAt(quarter, 8, 8), 0);
    // Round caps reach past the arc's end at three o'clock.
    EXPECT_GT(alphaAt(quarter, 14, 8), 150);
    // Colour is kept whole where the arc is opaque (not premultiplied).
    const std::size_t top = (3 * 16 + 12) * 4;
    // The byte after alpha is the first colour channel. For white it must be 255, while the test
    // above requires only more than 200 for alpha at this pixel.
    EXPECT_EQ(quarter[top + 1], 255);

    // Progress above 1 is held at a full circle, so the bottom left, which had only the track at a
    // quarter, is now covered by the arc.
    const auto full = Linux::StatusBar::ringPixels(1.7, 16, white);
    EXPECT_GT(alphaAt(full, 3, 12), 200);
    // Below zero, zero and not-a-number all draw the track with no arc. At zero the round caps
    // must not leave a dot at the top, so both sample points show only the track.
    for (const double none : {-1.0, 0.0, std::nan("")}) {
        const auto track = Linux::StatusBar::ringPixels(none, 16, white);
        EXPECT_NEAR(alphaAt(track, 12, 3), 77, 25) << none;
        EXPECT_NEAR(alphaAt(track, 3, 12), 77, 25) << none;
    }
    // Larger sizes are the same drawing, scaled.
    const auto big = Linux::StatusBar::ringPixels(0.25, 32, white);
    // Coordinates double with the size: (12, 3) becomes about (25, 6), and (3, 12) becomes about
    // (6, 25).
    EXPECT_GT(alphaAt(big, 25, 6, 32), 200);
    EXPECT_NEAR(alphaAt(big, 6, 25, 32), 77, 25);
}

// ------------------------------------------------------------------ distributed notifications

TEST(DistributedNoticeDetails, JsonObjectsBecomeDictionariesAndBack) {
    // Holds every JSON type, with lists and objects inside. The "big" value is the largest
    // unsigned 64-bit number; a conversion through a signed integer or a double would change it,
    // and the round trip would fail.
    const std::string json =
        R"({"app":"Mail","out":"/tmp/answer.txt","count":3,"big":18446744073709551615,"ratio":0.5,)"
        R"("flag":true,"none":null,"list":[1,"a",[false]],"nested":{"k":"v"}})";
    const auto variant = Linux::DistributedNotifications::variantTextForJson(json);
    ASSERT_TRUE(variant.has_value());
    EXPECT_NE(variant->find("'app': <'Mail'>"), std::string::npos) << *variant;
    const auto back = Linux::DistributedNotifications::jsonForVariantText(*variant);
    ASSERT_TRUE(back.has_value());
    // Both sides are parsed before comparing, so the order of keys and the spacing do not matter.
    EXPECT_EQ(Platform::Json::parse(*back), Platform::Json::parse(json));

    // Not an object, not JSON, too deep: nothing to send.
    std::string deep = "{\"a\":";
    // Forty arrays inside one another form valid JSON, so this text is turned down for its depth
    // and not for its syntax.
    for (int i = 0; i < 40; ++i) deep += "[";
    for (int i = 0; i < 40; ++i) deep += "]";
    deep += "}";
    for (const std::string& bad : std::vector<std::string>{"[1]", "\"text\"", "{", "", deep})
        EXPECT_EQ(Linux::DistributedNotifications::variantTextForJson(bad), std::nullopt) << bad;

    // What other senders may send: any dictionary, with types JSON lacks mapped sensibly.
    EXPECT_EQ(Linux::DistributedNotifications::jsonForVariantText("{'d': <2.5>, 'u': <uint32 7>, 'p': <objectpath '/a'>, "
                                                                "'m': <@ms nothing>, 'nan': <nan>}"),
              std::optional<std::string>(R"({"d":2.5,"m":null,"nan":null,"p":"/a","u":7})"));
    // Only a dictionary can become an object of details, so a list that prints properly is still
    // refused.
    EXPECT_EQ(Linux::DistributedNotifications::jsonForVariantText("[1, 2]"), std::nullopt);
}

void roundTrip(GDBusConnection* connection) {
    // Waits for the bus itself to answer. The daemon handles one connection's messages in order,
    // so after the reply the subscriptions sent earlier are in place. Without this, a notice from
    // another connection could pass before its observer is known to the bus. The id in the reply
    // is not used.
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

void emitNotice(GDBusConnection* connection, GVariant* parameters) {
    // Emits the raw signal without the class under test, as a foreign program would. The null
    // destination makes it a broadcast.
    g_dbus_connection_emit_signal(connection, nullptr, Linux::DistributedNotifications::objectPath,
                                  Linux::DistributedNotifications::interfaceName,
                                  Linux::DistributedNotifications::signalName, parameters, nullptr);
    // Pushes the signal out before returning, since a caller may close the connection right
    // afterwards.
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

constexpr const char* changedName = "io.nimbrel.orvo.registryChanged";
constexpr const char* debugName = "io.nimbrel.orvo.app.debug";

TEST_F(DesktopServices, NoticesReachTheObserversOfTheirNameInOrder) {
    // The host and the running app: two processes of one user.
    auto hostBus = SessionBus::connect(bus->address(), logger());
    Linux::DistributedNotifications host(hostBus, logger());
    Linux::DistributedNotifications runtime(app, logger());
    std::vector<std::string> changed, debug, own;
    auto changedToken = host.observe(changedName, [&](const std::string& info) { changed.push_back(info); });
    auto debugToken = runtime.observe(debugName, [&](const std::string& info) { debug.push_back(info); });
    auto ownToken = runtime.observe(changedName, [&](const std::string& info) { own.push_back(info); });
    // Both connections have subscribed, so both need a round trip before the first notice is
    // posted.
    roundTrip(hostBus->connection());
    roundTrip(app->connection());

    runtime.post(changedName);
    for (int i = 1; i <= 3; ++i)
        host.post(debugName, R"({"app":"Mail","out":"/tmp/answer-)" + std::to_string(i) + R"(","js":"return 1"})");
    // The single notice without details is expected twice, once at the host and once at the
    // runtime that posted it. The three debug notices go only to the observer of that name.
    ASSERT_TRUE(pumpUntil([&] { return changed.size() == 1 && debug.size() == 3 && own.size() == 1; }));
    EXPECT_EQ(changed[0], "{}");
    EXPECT_EQ(own[0], "{}");  // the sender's own observers hear it too
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Platform::Json::parse(debug[static_cast<std::size_t>(i - 1)]),
                  Platform::Json::parse(R"({"app":"Mail","js":"return 1","out":"/tmp/answer-)" + std::to_string(i) +
                                        R"("})"));

    // A notice without details (as a shell sends it) has an empty object.
    emitNotice(desktop, g_variant_new("(s)", debugName));
    ASSERT_TRUE(pumpUntil([&] { return debug.size() == 4; }));
    EXPECT_EQ(debug[3], "{}");

    // Details that are not a JSON object are not sent.
    runtime.post(changedName, "[1, 2]");
    // The refusal is logged during post(), so no pumping is needed. The later count of own
    // notices, which goes from one to two, also shows that nothing was sent here.
    EXPECT_TRUE(logged("not sent"));

    // An ended observation hears nothing more. The same sender's next notice comes after,
    // so the ended one would be heard first.
    debugToken.reset();
    host.post(debugName, R"({"app":"Mail","out":"/tmp/late"})");
    host.post(changedName);
    // The first post is for the ended observation and the second for one still active. When the
    // second has arrived, the first has had its turn, so debug must still hold four.
    ASSERT_TRUE(pumpUntil([&] { return own.size() == 2; }));
    EXPECT_EQ(debug.size(), 4u);
}

TEST_F(DesktopServices, NoticesFromSendersWhoseUserCannotBeCheckedAreRefused) {
    Linux::DistributedNotifications runtime(app, logger());
    std::vector<std::string> debug;
    // One observer hears both senders, so the list shows which notice got through and in what
    // order.
    auto token = runtime.observe(debugName, [&](const std::string& info) { debug.push_back(info); });
    roundTrip(app->connection());

    // A sender that has left the bus before its user could be asked for.
    GDBusConnection* gone = bus->connect();
    // g_variant_new() uses up the builder's contents, so it has to be initialised again for the
    // second notice.
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&details, "{sv}", "app", g_variant_new_string("first"));
    emitNotice(gone, g_variant_new("(sa{sv})", debugName, &details));
    // The connection closes right after the signal is flushed, so the bus no longer knows the
    // sender by the time the receiver asks which user it belongs to.
    g_dbus_connection_close_sync(gone, nullptr, nullptr);
    g_object_unref(gone);
    // A sender of this user, after it: still delivered, in its turn.
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&details, "{sv}", "app", g_variant_new_string("second"));
    emitNotice(desktop, g_variant_new("(sa{sv})", debugName, &details));

    ASSERT_TRUE(pumpUntil([&] { return !debug.empty(); }));
    // The notice from the remaining sender is in. The wait gives the refused one time to appear
    // late, which would raise the count to two.
    pumpFor(50ms);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0], R"({"app":"second"})");
    EXPECT_TRUE(logged("refused"));
}

TEST(DistributedNoticesOffline, WithoutABusAreLoggedNoOps) {
    std::vector<std::string> lines;
    Linux::DistributedNotifications notices(nullptr, [&](std::string_view line) { lines.emplace_back(line); });
    notices.post(changedName);
    auto token = notices.observe(changedName, [](const std::string&) {});
    // The token is real even though nothing can be heard, so the caller can hold and release it as
    // usual. post() and observe() log one line each, which makes two.
    EXPECT_NE(token, nullptr);
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace

#endif  // ORVO_HAVE_DESKTOP_SERVICES
