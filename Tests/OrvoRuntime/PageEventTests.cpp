// Page events: held back during main-frame navigations, the "window" event first.
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

// Events show up in these tests as scripts evaluated in a headless web view. A test starts the
// app, moves the view through the start, commit and finish of a load, and dispatches events in
// between. Comparing the whole list of evaluated scripts checks order, payload and count at once,
// so a repeated or stray script fails the test too.
class PageEvents : public RuntimeFixture {
protected:
    // Copies every script the first web view has evaluated, not only events. Tests that look at a
    // later step clear evaluatedScripts first, or the window event of the first load would still
    // be in the list.
    std::vector<std::string> delivered() const {
        std::vector<std::string> out;
        for (const auto& script : platform->webViews().front()->evaluatedScripts) out.push_back(script);
        return out;
    }
    // The json argument is pasted in unescaped, so it must already be the serialised payload. For
    // "tray" and {"id":"a"} the result is window.__orvo && window.__orvo.dispatch("tray",
    // {"id":"a"}).
    static std::string script(const std::string& type, const std::string& json) {
        return "window.__orvo && window.__orvo.dispatch(\"" + type + "\", " + json + ")";
    }
    const std::string windowEvent = script("window", R"({"controlsWidth":0,"titleBarHeight":0})");
};

TEST_F(PageEvents, EventsRaisedBeforeTheFirstLoadWaitForIt) {
    startWith(makeRecord());
    delegate->dispatch("command", {{"id", std::string("compose")}});
    EXPECT_TRUE(delivered().empty());
    view().completeLoad();
    // The command was raised first but comes second: the window event goes ahead of whatever was
    // waiting.
    EXPECT_EQ(delivered(), (std::vector<std::string>{windowEvent, script("command", R"({"id":"compose"})")}));
    EXPECT_TRUE(delegate->pageEvents().held() == 0);
}

TEST_F(PageEvents, QueuedDuringANavigationDeliveredInOrderAfterTheWindowEvent) {
    startWith(makeRecord());
    view().completeLoad();
    view().evaluatedScripts.clear();

    view().startProvisional("https://mail.example.com/next");
    // Starting a navigation is enough to make the page not ready, although the old document has
    // not been replaced yet.
    EXPECT_FALSE(delegate->pageEvents().ready());
    delegate->dispatch("tray", {{"id", std::string("a")}});
    delegate->dispatch("shortcut", {{"keys", std::string("Cmd+K")}});
    delegate->dispatch("notificationclick", {{"id", std::string("n1")}});
    view().commit();
    // Committing does not release the queue; the three events go out only when the load finishes.
    EXPECT_TRUE(delivered().empty());
    view().finish();
    EXPECT_EQ(delivered(), (std::vector<std::string>{windowEvent, script("tray", R"({"id":"a"})"),
                                                     script("shortcut", R"({"keys":"Cmd+K"})"),
                                                     script("notificationclick", R"({"id":"n1"})")}));
    // Nothing is delivered twice.
    view().evaluatedScripts.clear();
    view().completeLoad("https://mail.example.com/again");
    EXPECT_EQ(delivered(), std::vector<std::string>{windowEvent});
}

TEST_F(PageEvents, ReadyPageGetsEventsAtOnce) {
    startWith(makeRecord());
    view().completeLoad();
    view().evaluatedScripts.clear();
    delegate->dispatch("command", {{"id", std::string("x")}, {"n", std::int64_t{-3}}});
    EXPECT_EQ(delivered(), std::vector<std::string>{script("command", R"({"id":"x","n":-3})")});
    EXPECT_TRUE(delegate->pageEvents().held() == 0);
}

TEST_F(PageEvents, FailedNavigationsKeepEventsWaiting) {
    startWith(makeRecord());
    view().completeLoad();
    view().evaluatedScripts.clear();
    view().startProvisional("https://mail.example.com/offline");
    delegate->dispatch("tray", {{"id", std::string("a")}});
    // A failed navigation does not release the queue: "a", raised before the failure, and "b",
    // raised after it, both wait, which gives the count of 2 below.
    view().failProvisional({NavigationErrorKind::Other, "offline", std::nullopt});
    delegate->dispatch("tray", {{"id", std::string("b")}});
    EXPECT_FALSE(delegate->pageEvents().ready());
    EXPECT_TRUE(delivered().empty());
    EXPECT_EQ(delegate->pageEvents().held(), 2u);
    view().completeLoad("https://mail.example.com/");
    EXPECT_EQ(delivered(), (std::vector<std::string>{windowEvent, script("tray", R"({"id":"a"})"),
                                                     script("tray", R"({"id":"b"})")}));
}

TEST_F(PageEvents, OtherWebViewsDoNotDriveTheLoadCycle) {
    startWith(makeRecord());
    view().completeLoad();
    WebViewConfiguration configuration;
    auto other = platform->createWebView(configuration);
    // The callback is called directly with a second view, so only the delegate's own comparison of
    // views can keep the page ready. The second half checks the reverse: a finish from that view
    // must not end the main view's navigation.
    delegate->didStartProvisionalNavigation(*other);
    EXPECT_TRUE(delegate->pageEvents().ready());
    view().startProvisional("https://mail.example.com/next");
    delegate->didFinishNavigation(*other);
    EXPECT_FALSE(delegate->pageEvents().ready());
}

TEST_F(PageEvents, ScriptTextIsSafeForAnyPayload) {
    // Quotes, backslashes, a closing script tag and line separators stay inside the text.
    const auto text = OrvoRuntime::PageEvents::script(
        "command", {{"id", std::string("a\"b\\c</script>\xE2\x80\xA8\xE2\x80\xA9\n")}});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, script("command", R"({"id":"a\"b\\c</script>\u2028\u2029\n"})"));
    // A payload that is not UTF-8 cannot be written: the event is dropped.
    EXPECT_FALSE(OrvoRuntime::PageEvents::script("command", {{"id", std::string("\xFF")}}));
    startWith(makeRecord());
    view().completeLoad();
    view().evaluatedScripts.clear();
    delegate->dispatch("command", {{"id", std::string("\xFF")}});
    EXPECT_TRUE(delivered().empty());
    EXPECT_TRUE(delegate->pageEvents().held() == 0);
}

TEST_F(PageEvents, WindowEventCarriesTheInsetsOfAHiddenTitleBar) {
    auto record = makeRecord();
    record.window = WindowConfig(1200, 800, "hidden");
    startWith(record);
    view().completeLoad("https://mail.example.com/inbox");
    EXPECT_EQ(delivered(), std::vector<std::string>{script("window", R"({"controlsWidth":75,"titleBarHeight":46})")});
    // A page outside the scope shows the normal title bar and tells the page (0, 0).
    view().evaluatedScripts.clear();
    view().completeLoad("https://elsewhere.example.org/");
    EXPECT_EQ(delivered(), std::vector<std::string>{windowEvent});
    EXPECT_FALSE(mainWindow().fullSizeContent);
    EXPECT_TRUE(mainWindow().titleVisible);
}

}  // namespace
}  // namespace RuntimeTest
