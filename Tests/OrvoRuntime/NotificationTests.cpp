// Notifications: permission, posting, closing, and the user's click.
#include "BridgeFixture.hpp"

#include "Platform/Random.hpp"

namespace RuntimeTest {
namespace {

using nlohmann::json;

// The page's side goes through call, and the system's side through the delegate or the headless
// notification centre, whose lists and switches the tests read and set.
class Notifications : public BridgeFixture {};

TEST_F(Notifications, ContentFromThePageWithTheAppsNameAsFallback) {
    startAt(fullRecord());
    // Values of the wrong type count as missing: a title of 5 falls back to the app's name and an
    // id of 3 gets a fresh one. Unknown fields such as "extra" are ignored.
    EXPECT_EQ(call("notify.show", {{"id", "n7"}}), value(true));
    EXPECT_EQ(call("notify.show", {{"title", "New mail"}, {"body", "From Ana"}, {"id", 3}, {"extra", true}}),
              value(true));
    EXPECT_EQ(call("notify.show", {{"title", 5}, {"body", nullptr}}), value(true));
    const auto& added = platform->notifications().added;
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].identifier, "n7");
    EXPECT_EQ(added[0].title, "Mail");
    EXPECT_EQ(added[0].body, "");
    EXPECT_EQ(added[0].userInfoId, "n7");

    // Without a text id: a fresh upper-case UUID each time, kept as the user info too.
    EXPECT_EQ(added[1].title, "New mail");
    EXPECT_EQ(added[1].body, "From Ana");
    EXPECT_NE(added[1].identifier, added[2].identifier);
    for (const auto& request : {added[1], added[2]}) {
        EXPECT_TRUE(Platform::Random::isUuid(request.identifier)) << request.identifier;
        // Rules out lower-case hex digits, which the check for the UUID's form need not do.
        EXPECT_EQ(request.identifier.find_first_of("abcdef"), std::string::npos) << request.identifier;
        EXPECT_EQ(request.userInfoId, request.identifier);
    }
    EXPECT_EQ(added[2].title, "Mail");
}

TEST_F(Notifications, TheSystemsRefusalIsTheReply) {
    startAt(fullRecord());
    // The refusal is set before the call, and its text has to reach the page unchanged as the
    // error.
    platform->notifications().addError = "Notifications are not allowed for this application";
    EXPECT_EQ(call("notify.show", {{"title", "Hi"}}), error("Notifications are not allowed for this application"));
}

TEST_F(Notifications, PermissionFollowsTheSystemAfterAsking) {
    startAt(fullRecord());
    platform->notifications().grantOnRequest = false;
    EXPECT_EQ(call("notify.request"), value("denied"));
    platform->notifications().grantOnRequest = true;
    EXPECT_EQ(call("notify.request"), value("granted"));
    // Two requests on record mean the first denial was not remembered: each call asks the system
    // again.
    EXPECT_EQ(journal().matching("notifications.requestAuthorization").size(), 2u);
    // The runtime's own copy is the page script's business.
    EXPECT_EQ(delegate->permission(), "default");
}

TEST_F(Notifications, WithoutTheCapabilityThePermissionIsDeniedWithoutAsking) {
    startAt(recordWithout());
    // The page gets the same answer as after a real refusal, but the system is not asked.
    EXPECT_EQ(call("notify.request"), value("denied"));
    EXPECT_FALSE(journal().contains("notifications.requestAuthorization"));
}

TEST_F(Notifications, CloseRemovesDeliveredOnesByIdAndAlwaysAnswersTrue) {
    // This record lacks the notification capability, so closing must work without it. An id that
    // is not text, or none at all, removes nothing and still gets true.
    startAt(recordWithout());
    EXPECT_EQ(call("notify.close", {{"id", "n7"}}), value(true));
    EXPECT_EQ(call("notify.close", {{"id", 7}}), value(true));
    EXPECT_EQ(call("notify.close"), value(true));
    EXPECT_EQ(platform->notifications().removed, std::vector<std::string>{"n7"});
}

TEST_F(Notifications, AClickBringsTheAppForwardThenTellsThePage) {
    startAt(fullRecord());
    journal().clear();
    // The click is handled on the main queue; the centre is told when it is done.
    bool done = false;
    delegate->didReceiveResponse("request-id", std::string("n7"), [&done] { done = true; });
    EXPECT_FALSE(done);
    runQueue();
    EXPECT_TRUE(done);
    EXPECT_TRUE(journal().containsInOrder({"window.makeKeyAndOrderFront", "app.activateIgnoringOtherApps",
                                          R"(webview.evaluateJavaScript window.__orvo && window.__orvo.dispatch("notificationclick", {"id":"n7"}))"}));
    // Without the page's id, the request's identifier.
    platform->notifications().click("8C1D2F3A-0000-4000-8000-000000000000", std::nullopt);
    runQueue();
    // The first click's event is still in the list, so only the last entry is looked at.
    EXPECT_EQ(events().back(), R"("notificationclick", {"id":"8C1D2F3A-0000-4000-8000-000000000000"})");
}

TEST_F(Notifications, AClickDuringALoadReachesThePageWhenItFinishes) {
    startAt(fullRecord());
    // A load under way holds the event back: the queue has run, yet the page sees nothing until
    // the load has committed and finished.
    view().startProvisional("https://mail.example.com/next");
    delegate->didReceiveResponse("r", std::string("n1"), [] {});
    runQueue();
    EXPECT_TRUE(events().empty());
    view().commit();
    view().finish();
    EXPECT_EQ(events(), std::vector<std::string>{R"("notificationclick", {"id":"n1"})"});
}

TEST_F(Notifications, WorkLeftWaitingEndsWithTheAppButTheCentreIsStillAnswered) {
    // A badge write held back by a burst, a page summary to come and a click: the app
    // goes before any of them runs.
    options.environment["ORVO_DEBUG_DUMP"] = (root / "summary.txt").string();
    startAt(fullRecord());
    EXPECT_EQ(call("badge.set", {{"count", 1}}), value(true));
    EXPECT_EQ(call("badge.set", {{"count", 2}}), value(true));
    view().completeLoad();
    bool done = false;
    delegate->didReceiveResponse("r", std::string("n1"), [&done] { done = true; });
    // Two owning pointers keep the app alive, and both have to go; with one left, the waiting work
    // would still run.
    WebAppDelegate::shared.reset();
    delegate.reset();
    // Cleared after the teardown, so anything found at the end was done by work that outlived the
    // app.
    journal().clear();
    platform->queue().advance(std::chrono::seconds(10));
    EXPECT_TRUE(done);
    // The first count was stored at once and the second was waiting, so a fresh registry reads 1,
    // not 2.
    EXPECT_EQ(OrvoCore::Registry(registryFolder()).badge(appId), 1);
    EXPECT_FALSE(fs::exists(root / "summary.txt"));
    EXPECT_TRUE(journal().entries().empty()) << ::testing::PrintToString(journal().entries());
}

}  // namespace
}  // namespace RuntimeTest
