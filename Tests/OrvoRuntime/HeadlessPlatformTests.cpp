// The headless platform itself: the queue and its clock, observers, replies, held
// addresses and the load cycle it plays.
#include "OrvoRuntime/Headless.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace OrvoRuntime;
using namespace std::chrono_literals;

// The clock moves only through advance(). Running until idle executes "a", "b" and the work that
// "a" posted, three in all, and leaves both timers waiting at 1000 seconds. The steps of 999, 1
// and 10000 ms add up to 11 seconds, hence 1011 at the end.
TEST(HeadlessQueue, RunsWorkInOrderAndTimedWorkWhenItFallsDue) {
    HeadlessQueue queue(Platform::Date{1000});
    std::vector<std::string> ran;
    queue.postAfter(6000ms, [&] { ran.push_back("6s"); });
    queue.postAfter(1000ms, [&] { ran.push_back("1s"); });
    queue.post([&] {
        ran.push_back("a");
        queue.post([&] { ran.push_back("posted by a"); });
    });
    queue.post([&] { ran.push_back("b"); });
    EXPECT_EQ(queue.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "posted by a"}));
    EXPECT_EQ(queue.now(), Platform::Date{1000});

    queue.advance(999ms);
    EXPECT_EQ(ran.size(), 3u);
    queue.advance(1ms);
    EXPECT_EQ(ran.back(), "1s");
    // A delay of zero falls due at the present time, one second in, so it runs ahead of the
    // six-second timer although that one was posted first.
    queue.postAfter(0ms, [&] { ran.push_back("now"); });
    queue.advance(10000ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "posted by a", "1s", "now", "6s"}));
    EXPECT_EQ(queue.now(), Platform::Date{1011});
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(HeadlessQueue, AcceptsWorkFromOtherThreads) {
    HeadlessQueue queue(Platform::Date{0});
    // A plain int is enough, because the posted work runs on the thread that calls runUntilIdle(),
    // not on the threads that post it.
    int count = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) queue.post([&] { ++count; });
        });
    // Joining first means that all 4 x 100 posts are in the queue before it is drained.
    for (auto& t : threads) t.join();
    queue.runUntilIdle();
    EXPECT_EQ(count, 400);
}

// A pattern matches a whole entry unless it ends in "*", which makes it a prefix. The order check
// allows other entries in between: "b.two x" lies between the two that are asked for.
TEST(HeadlessJournal, FindsEntriesExactlyOrByPrefixInOrder) {
    Journal journal;
    for (const char* e : {"a.one", "b.two x", "a.three"}) journal.add(e);
    EXPECT_TRUE(journal.contains("b.two x"));
    EXPECT_FALSE(journal.contains("b.two"));
    EXPECT_TRUE(journal.contains("b.two*"));
    EXPECT_TRUE(journal.containsInOrder({"a.one", "a.three"}));
    EXPECT_FALSE(journal.containsInOrder({"a.three", "a.one"}));
    EXPECT_EQ(journal.matching("a.*"), (std::vector<std::string>{"a.one", "a.three"}));
}

TEST(ScriptReplyOnce, OnlyTheFirstAnswerCounts) {
    int answers = 0;
    std::optional<std::string> value, error;
    ScriptReply reply([&](std::optional<std::string> v, std::optional<std::string> e) {
        ++answers;
        value = v;
        error = e;
    });
    // Copies share one answered state, so the text sent through the copy uses up the original's
    // reply as well.
    ScriptReply copy = reply;
    EXPECT_FALSE(reply.answered());
    copy.text("say \"hi\"");
    reply.error("too late");
    reply.boolean(true);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(reply.answered());
    // The value is JSON text, so the string arrives in quotes with its inner quotes escaped.
    EXPECT_EQ(value, R"("say \"hi\"")");
    EXPECT_FALSE(error);
}

// Stands in for the app, the navigation observer and the script handler at once and writes every
// recorded call into one list, so a test can compare the order across all three. A missing
// optional is written as "-".
struct Recorder : AppEvents, WebViewEvents, ScriptMessageHandler {
    std::vector<std::string> seen;
    void applicationWillFinishLaunching() override { seen.push_back("willFinish"); }
    void applicationDidFinishLaunching() override { seen.push_back("didFinish"); }
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    bool applicationShouldHandleReopen(bool) override { return true; }
    void menuAction(const std::string& action, const std::optional<std::string>& attached) override {
        seen.push_back("menu " + action + " " + attached.value_or("-"));
    }
    void didStartProvisionalNavigation(WebView&) override { seen.push_back("start"); }
    void didCommitNavigation(WebView&) override { seen.push_back("commit"); }
    void didFinishNavigation(WebView&) override { seen.push_back("finish"); }
    void didFailNavigation(WebView&, const NavigationError& e, bool provisional) override {
        seen.push_back(std::string(provisional ? "failProvisional " : "fail ") + e.description);
    }
    void didReceiveScriptMessage(const ScriptMessage& m, ScriptReply reply) override {
        seen.push_back("message " + m.body + (m.mainFrame ? " main" : " sub") + " " + m.frameURL.value_or("-"));
        // The answer repeats the frame flag, so a test can tell from the reply which message it
        // belongs to.
        reply.boolean(m.mainFrame);
    }
};

// Addresses from the options come first, then the one opened before the handler was set, then the
// later one. The queue is not run here, so held addresses must be handed over during
// handleOpenURLs() itself.
TEST(HeadlessApplication, HoldsAddressesUntilAHandlerIsSet) {
    HeadlessOptions options;
    options.openURLs = {"orvo-x://open"};
    HeadlessPlatform platform(options);
    platform.app().openURL("orvo-x://command/a");
    std::vector<std::string> got;
    platform.application().handleOpenURLs([&](const std::string& a) { got.push_back(a); });
    platform.app().openURL("orvo-x://command/b");
    EXPECT_EQ(got, (std::vector<std::string>{"orvo-x://open", "orvo-x://command/a", "orvo-x://command/b"}));
}

TEST(HeadlessApplication, RunStopsAtExitAndReportsTheStatus) {
    HeadlessPlatform platform;
    Recorder recorder;
    bool later = false;
    // Both pieces of work are queued before run() starts. The first asks to exit, so the second
    // must stay unrun even though it was already waiting.
    platform.mainQueue().post([&] { platform.application().exit(3); });
    platform.mainQueue().post([&] { later = true; });
    EXPECT_EQ(platform.application().run(recorder), 3);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"willFinish", "didFinish"}));
    EXPECT_FALSE(later);
}

TEST(HeadlessApplication, ObservationsEndWithTheirTokens) {
    HeadlessPlatform platform;
    int changes = 0;
    auto token = platform.application().observeAppearance([&] { ++changes; });
    platform.app().changeAppearance(Appearance::Dark);
    platform.app().changeAppearance(Appearance::Dark);  // no change, no call
    token.reset();
    platform.app().changeAppearance(Appearance::Light);
    EXPECT_EQ(changes, 1);
}

TEST(HeadlessWebViewPlay, MessagesCarryTheirFrameAndGetOneReply) {
    HeadlessPlatform platform;
    Recorder recorder;
    WebViewConfiguration configuration;
    configuration.messageHandlerName = "orvo";
    configuration.messageHandler = &recorder;
    // The handle is kept for the whole test, because the reference taken on the next line owns
    // nothing.
    auto made = platform.createWebView(configuration);
    auto& view = *platform.webViews().front();
    auto top = view.postMessage("orvo", R"({"method":"x"})");
    auto inner = view.postMessage("orvo", "1", false, "https://ads.example/");
    // No handler was registered under this name, so there is no reply object to inspect.
    EXPECT_FALSE(view.postMessage("other", "1"));
    ASSERT_TRUE(top && inner);
    EXPECT_EQ(top->answers, 1);
    EXPECT_EQ(top->valueJson, "true");
    EXPECT_EQ(inner->valueJson, "false");
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{R"(message {"method":"x"} main -)",
                                                       "message 1 sub https://ads.example/"}));
}

TEST(HeadlessWebViewPlay, LoadsOfUnservedSchemesFailProvisionally) {
    HeadlessOptions options;
    options.playLoads = true;
    HeadlessPlatform platform(options);
    Recorder recorder;
    auto made = platform.createWebView(WebViewConfiguration{});
    made->setEvents(&recorder);
    made->load("https://example.com/", 60s);
    // The load is played through the queue, so its events are complete only once the queue has
    // drained. Nothing was committed, so the view still has no address.
    platform.queue().runUntilIdle();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"start", "failProvisional The headless platform has no network."}));
    EXPECT_FALSE(made->url());
}

TEST(HeadlessWebViewPlay, HistoryMovesWithCommits) {
    HeadlessPlatform platform;
    auto made = platform.createWebView(WebViewConfiguration{});
    auto& view = *platform.webViews().front();
    view.completeLoad("https://a.example/1");
    view.completeLoad("https://a.example/2");
    EXPECT_TRUE(view.canGoBack());
    view.goBack();
    // Without an address this completes the pending step back, and only then does the current
    // address become the first page.
    view.completeLoad();
    EXPECT_EQ(view.url(), "https://a.example/1");
    EXPECT_TRUE(view.canGoForward());
    // A new page loaded after going back replaces what lay ahead, so the second page can no longer
    // be reached by going forward.
    view.completeLoad("https://a.example/3");
    EXPECT_FALSE(view.canGoForward());
}

}  // namespace
