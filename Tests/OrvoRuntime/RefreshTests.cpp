// The background definition refresh: with a scripted site for the merge rules, and end to
// end with the real web session against a server on 127.0.0.1.
#include "LoopbackServer.hpp"
#include "RuntimeFixture.hpp"

#include "OrvoCore/DefinitionReader.hpp"
#include "OrvoRuntime/DragRegions.hpp"
#include "OrvoRuntime/Fetch.hpp"
#include "Platform/Files.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace RuntimeTest;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::LoopbackServer;

// ScriptedSite looks addresses up by exact text, so these must match what the refresh asks for.
// The manifest address is the page's relative link "/manifest.json" resolved against the page. No
// test gives the well-known address an answer, so the refresh always has to go on to the page.
const std::string page = "https://mail.example.com/inbox";
const std::string wellKnown = "https://mail.example.com/.well-known/orvo.json";
const std::string manifest = "https://mail.example.com/manifest.json";
const std::string pageHTML =
    R"(<html><head><title>Inbox</title><link rel="manifest" href="/manifest.json"></head><body>mail</body></html>)";

// Holds a site's answers back while closed. A test closes it before the app starts, so
// that the refresh's result cannot arrive before the test has set up what it looks for
// (cleared the journal, noted the stored bytes), and opens it when it waits for the result.
class Gate {
public:
    // Holds back only later calls of wait(); a thread that has already passed is not stopped.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Notifies after the inner block has released the mutex, so a woken thread can take it
        // straight away.
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate lets a caller through at once when the gate is already open, and sends a
        // thread that wakes without reason back to waiting.
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};

// A site played from a table of addresses; called on the refresh's worker thread.
class ScriptedSite {
public:
    explicit ScriptedSite(Gate& gate) : gate_(gate) {}

    void answer(const std::string& address, std::string body) {
        std::lock_guard lock(mutex_);
        answers_[address] = std::move(body);
    }
    // Returns a copy made under the lock, because the worker may be adding calls while a test
    // compares them.
    std::vector<std::pair<std::string, std::int64_t>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The returned function captures this, so the site must outlive every refresh that uses it.
    std::function<std::optional<Fetched>(const std::string&, std::int64_t)> fetch() {
        return [this](const std::string& address, std::int64_t limit) -> std::optional<Fetched> {
            // Waits before taking the mutex. The other way round, a closed gate would leave the
            // worker holding the lock, and answer() and calls() would block the test thread.
            gate_.wait();
            std::lock_guard lock(mutex_);
            // Recorded before the lookup, so requests that get no answer count as calls too.
            calls_.emplace_back(address, limit);
            auto it = answers_.find(address);
            // An unknown address and a body over the limit look the same to the caller: no result.
            // A body of exactly the limit is still returned.
            if (it == answers_.end() || static_cast<std::int64_t>(it->second.size()) > limit) return std::nullopt;
            return Fetched{it->second, address};
        };
    }

private:
    Gate& gate_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> answers_;
    std::vector<std::pair<std::string, std::int64_t>> calls_;
};

// Runs an app against the scripted site in a fixed order: SetUp closes the gate, the test installs
// a record, starts the app and ends its first load, which begins the refresh. The refresh then
// waits at the gate while the test notes bytes or clears the journal, and finishRefresh() lets it
// through and applies the result.
class Refresh : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        // Only the page has an answer from the start. A test adds the manifest it needs, and
        // addresses left out give no result.
        options.fetch = site.fetch();
        site.answer(page, pageHTML);
        gate.close();
    }
    void TearDown() override {
        gate.open();  // a refresh still under way ends before the delegate goes
        RuntimeFixture::TearDown();
    }

    // A declared remote app, saved in the registry as the host installs it.
    AppRecord installed() const {
        AppRecord record = makeRecord();
        record.declared = true;
        // A known colour to compare with: a manifest that also says #000000 changes nothing, and
        // any other colour is a change.
        record.themeColor = "#000000";
        return record;
    }

    void install(const AppRecord& record) {
        // The same record goes to the registry and to the app's bundle, so the app starts in
        // agreement with the registry. Later checks through stored() read the registry copy.
        OrvoCore::Registry(registryFolder()).save(record);
        writeBundleRecord(record);
    }

    void startAndLoad(const AppRecord& record) {
        install(record);
        start();
        // ASSERT returns from this helper only; the calling test carries on after it.
        ASSERT_TRUE(delegate && delegate->webView());
        view().completeLoad();
        runQueue();
    }

    // Lets the site answer, then runs the main queue until the refresh has ended and its
    // result was applied.
    void finishRefresh() {
        gate.open();
        // The limit turns a worker that never ends into a failed test instead of a hanging one.
        // The steady clock keeps it independent of changes to the system time.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            runQueue();
            if (!delegate->refreshing()) {
                // Runs the queue once more for work that was still queued when refreshing() turned
                // false, so callers see the applied result.
                runQueue();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the refresh did not end";
    }

    // Opens a new Registry for each call, so the answer comes from the folder and not from an
    // object the test kept. It finds only records that carry the id of makeRecord().
    std::optional<AppRecord> stored() const { return OrvoCore::Registry(registryFolder()).get(makeRecord().id); }
    std::string storedBytes() const {
        return Platform::Files::read(registryFolder() / (makeRecord().id + ".json")).value_or("");
    }

    std::size_t insetEvents() const {
        // The pattern fixes the event type and leaves the payload open, so it counts window events
        // whatever their insets are.
        return platform->journal().matching("webview.evaluateJavaScript window.__orvo && window.__orvo.dispatch(\"window\"*").size();
    }

    // Declared before the site, which keeps a reference to it: members are built in this order and
    // destroyed in reverse.
    Gate gate;
    ScriptedSite site{gate};
};

TEST_F(Refresh, WaitsForTheEndOfTheFirstLoadAndRunsOnce) {
    // However the first load of the main view ends, the site is read after it, never before.
    NavigationError failure;
    failure.kind = NavigationErrorKind::Other;
    failure.description = "offline";
    const std::vector<std::pair<std::string, std::function<void(HeadlessWebView&)>>> endings{
        {"finished", [](HeadlessWebView& shown) { shown.completeLoad(); }},
        {"failed before committing",
         [&failure](HeadlessWebView& shown) {
             shown.startProvisional();
             shown.failProvisional(failure);
         }},
        {"failed after committing",
         [&failure](HeadlessWebView& shown) {
             shown.startProvisional();
             shown.commit();
             shown.fail(failure);
         }},
        {"its page process ended", [](HeadlessWebView& shown) { shown.terminateContentProcess(); }},
    };
    site.answer(manifest, R"({"name":"Mail","theme_color":"#000000","orvo":{"capabilities":["notifications","badge"]}})");
    install(installed());
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        // The previous round's finishRefresh() left the gate open. It has to be closed before the
        // next start, or the refresh could end before refreshing() is checked.
        gate.close();
        // Both handles to the old delegate are released before its platform goes, and the new
        // start then gives a delegate that has not refreshed yet.
        WebAppDelegate::shared.reset();
        delegate.reset();
        platform.reset();
        start();
        ASSERT_TRUE(delegate && delegate->webView());
        EXPECT_FALSE(delegate->refreshing());
        end(view());
        runQueue();
        EXPECT_TRUE(delegate->refreshing());
        // The site's list grows over all four rounds, so each round compares with its own starting
        // count: 0, 3, 6 and 9. The closed gate keeps the worker from adding a call before this is
        // read.
        const std::size_t calls = site.calls().size();
        finishRefresh();
        // Well-known file, page, manifest.
        EXPECT_EQ(site.calls().size(), calls + 3);
        // Later loads read nothing more.
        view().completeLoad();
        runQueue();
        EXPECT_FALSE(delegate->refreshing());
        EXPECT_EQ(site.calls().size(), calls + 3);
    }
}

TEST_F(Refresh, APackagedAppNeverFetches) {
    AppRecord record = makeRecord("5c1a0a8e-8d2b-4c55-9f6e-1e2d3c4b5a69", "Notes", AppKind::packaged,
                                  "orvo-app://app/index.html");
    startAndLoad(record);
    // Both checks are needed: a fetch held at the closed gate would not be in calls() yet, but it
    // would show as refreshing.
    EXPECT_FALSE(delegate->refreshing());
    EXPECT_TRUE(site.calls().empty());
}

TEST_F(Refresh, AnUnchangedDefinitionSavesAndPostsNothing) {
    // Repeats the name, colour and capabilities the installed record already has, so merging it
    // leaves nothing to save.
    site.answer(manifest, R"({"name":"Mail","theme_color":"#000000","orvo":{"capabilities":["notifications","badge"]}})");
    startAndLoad(installed());
    const std::string before = storedBytes();
    finishRefresh();

    // Well-known file, page, manifest: one after the other with their limits.
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {wellKnown, 200000}, {page, 5000000}, {manifest, 500000}};
    // The pairs check the order and the size limit of each request together. The well-known file
    // gives no result here, which is why the page and its manifest follow.
    EXPECT_EQ(site.calls(), expected);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_FALSE(journal().contains("distributed.post*"));
}

TEST_F(Refresh, AThemeColourChangeReappliesTheColoursOnly) {
    site.answer(manifest, R"({"theme_color":"#336699","orvo":{"capabilities":["notifications","badge"]}})");
    // Turns on the log line expected at the end of this test; the hidden title bar test runs
    // without it and expects no lines.
    options.environment = {{"ORVO_DEBUG", "1"}};
    startAndLoad(installed());
    // Start-up writes window and script entries of its own. With those cleared while the refresh
    // is still held, what remains comes from the refresh.
    journal().clear();
    finishRefresh();

    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->themeColor, "#336699");
    EXPECT_EQ(delegate->record()->themeColor, "#336699");
    // The change is announced before the window is touched. The colour #336699 is logged with its
    // alpha added, as #336699ff.
    EXPECT_TRUE(journal().containsInOrder(
        {"distributed.post io.nimbrel.orvo.registryChanged {}", "window.setBackgroundColor #336699ff"}))
        << ::testing::PrintToString(journal().entries());
    EXPECT_FALSE(journal().contains("webview.addUserScript*"));
    EXPECT_FALSE(journal().contains("window.setFullSizeContent*"));
    EXPECT_EQ(platform->hostState().logLines, std::vector<std::string>{"orvo: definition refreshed from mail.example.com"});
}

TEST_F(Refresh, AHiddenTitleBarReappliesTheTitleBarScriptsDragRegionsAndInsets) {
    site.answer(manifest, R"({"orvo":{"capabilities":["notifications","badge"],"window":{"titleBar":"hidden"}}})");
    AppRecord record = installed();
    // The manifest in this test names no colour, so the record must have none either; that leaves
    // the title bar as the difference.
    record.themeColor.reset();
    startAndLoad(record);
    const std::size_t eventsBefore = insetEvents();
    journal().clear();
    finishRefresh();

    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->window.titleBar, "hidden");
    // The order matters to the page: the window changes first, so the insets sent last describe
    // the new title bar. The installed scripts serve later loads, so the document already on show
    // gets the drag script evaluated directly.
    EXPECT_TRUE(journal().containsInOrder({"distributed.post io.nimbrel.orvo.registryChanged {}",
                                           "window.setFullSizeContent true", "webview.removeAllUserScripts",
                                           "webview.addUserScript*",
                                           "webview.evaluateJavaScript " + DragRegions::script(),
                                           "webview.evaluateJavaScript window.__orvo && window.__orvo.dispatch(\"window\"*"}))
        << ::testing::PrintToString(journal().entries());
    // The journal was cleared after the first load, so this counts only the event sent by the
    // refresh. The count taken before shows that the load had sent its own.
    EXPECT_EQ(insetEvents(), 1u);
    EXPECT_GE(eventsBefore, 1u);
    // No log lines without ORVO_DEBUG.
    EXPECT_TRUE(platform->hostState().logLines.empty());
}

TEST_F(Refresh, WhatTheHostChangedMeanwhileSurvives) {
    site.answer(manifest,
                R"({"name":"Site Mail","theme_color":"#336699","orvo":{"capabilities":["notifications","badge"]}})");
    AppRecord record = installed();
    record.grants = {Capability::notifications};
    startAndLoad(record);
    // While the app runs, the host renames it and grants the badge.
    AppRecord changed = record;
    changed.name = "My Mail";
    changed.grants = {Capability::notifications, Capability::badge};
    // Saved to the registry only, so the running app still holds the old name and grants. If the
    // refresh wrote back its own copy, "My Mail" and the badge would be lost.
    OrvoCore::Registry(registryFolder()).save(changed);
    finishRefresh();

    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->name, "My Mail");
    EXPECT_EQ(stored()->grants, (std::vector<Capability>{Capability::notifications, Capability::badge}));
    // The result is a merge: the colour comes from the site, while the name and grants are the
    // ones the host saved.
    EXPECT_EQ(stored()->themeColor, "#336699");
    // The window keeps the title it was built with.
    EXPECT_EQ(mainWindow().title, "Mail");
}

TEST_F(Refresh, TheLocalCatalogEntryIsReadAndStamped) {
    // The site answers nothing; the catalog's definition alone still counts.
    site.answer(page, "");
    // The entry's id matches record.catalog below, which ties it to the app. Its colour equals the
    // installed one, so the script is the difference the refresh finds.
    writeFile(root / "data" / "Orvo" / "catalog.json",
              R"({"version":1,"apps":[{"id":"mail","name":"Mail","url":"https://mail.example.com/inbox",)"
              R"("category":"Communication","theme_color":"#000000","script":"document.title"}]})");
    AppRecord record = installed();
    record.catalog = "mail";
    startAndLoad(record);
    journal().clear();
    finishRefresh();

    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->script, "document.title");
    EXPECT_EQ(delegate->record()->script, "document.title");
    // A changed script only: scripts first, then the colours.
    EXPECT_TRUE(journal().containsInOrder({"webview.removeAllUserScripts", "window.setBackgroundColor*"}))
        << ::testing::PrintToString(journal().entries());
    EXPECT_FALSE(journal().contains("window.setFullSizeContent*"));
}

TEST_F(Refresh, AnAppThatGoesAwayCancelsItsRefresh) {
    std::atomic<bool> release{false};
    // Replaces the scripted site with a fetch that blocks until released, so the refresh is
    // certain to be under way when the delegate goes. The gate plays no part here.
    options.fetch = [&release](const std::string&, std::int64_t) -> std::optional<Fetched> {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::nullopt;
    };
    install(installed());
    start();
    view().completeLoad();
    ASSERT_TRUE(delegate->refreshing());
    // The release must come from another thread, since the main thread is blocked in
    // delegate.reset() until the worker ends. The 50 ms give the reset time to begin first.
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    // Ending the delegate waits for its worker; nothing is left to run afterwards.
    WebAppDelegate::shared.reset();
    delegate.reset();
    // Joined before the test returns, because the thread refers to the local variable release.
    releaser.join();
    runQueue();
    // A result left in the queue would later run against a delegate that no longer exists.
    EXPECT_EQ(platform->queue().pendingCount(), 0u);
}

// ------------------------------------------------------------------ end to end

// A site on 127.0.0.1 whose manifest can change, or that misbehaves.
class LoopbackSite {
public:
    // The mode changes only the answer for "/". The manifest is served in every mode, so a test
    // can tell from the requests whether the page was used.
    enum class Mode { normal, notFound, redirectToFile, huge };

    explicit LoopbackSite(Gate& gate)
        : gate_(gate), server_([this](const HttpRequest& request) { return answer(request); }) {}

    void setManifestVersion(int version) { version_ = version; }
    void setMode(Mode mode) { mode_ = mode; }
    std::string url(std::string_view path = "/") const { return server_.url(path); }
    std::vector<std::string> requests() const { return server_.requests(); }

private:
    HttpResponse answer(const HttpRequest& request) {
        // Every request waits here, so a closed gate holds back the real web session just as it
        // does the scripted site.
        gate_.wait();
        const std::string html = R"(<html><head><title>Loop</title><link rel="manifest" href=")" +
                                 server_.url("/manifest.json") + R"("></head><body>loop</body></html>)";
        if (request.path == "/manifest.json") {
            // Version 1 is the manifest as installed; any other number gives the changed one, with
            // a new name, a new colour and a hidden title bar.
            if (version_ == 1)
                return HttpResponse::text(R"({"name":"Loop","theme_color":"#112233","orvo":{"capabilities":["notifications"]}})",
                                          "application/manifest+json");
            return HttpResponse::text(
                R"({"name":"Loop Two","theme_color":"#445566","orvo":{"capabilities":["notifications"],"window":{"titleBar":"hidden"}}})",
                "application/manifest+json");
        }
        // This also answers the well-known address with 404, which sends the reader on to the
        // page.
        if (request.path != "/") return HttpResponse::withStatus(404);
        switch (mode_.load()) {
            case Mode::normal: return HttpResponse::text(html);
            // The body is the complete page with its manifest link, so only the status can keep
            // the app from using it.
            case Mode::notFound: {
                auto response = HttpResponse::text(html);
                response.status = 404;
                return response;
            }
            case Mode::redirectToFile: return HttpResponse::redirect("file:///etc/hostname");
            // Six million spaces exceed the page limit of 5,000,000 bytes. The manifest link
            // stands before them, so a reader that merely cut the body short would still find it.
            case Mode::huge: return HttpResponse::text(html + std::string(6'000'000, ' '));
        }
        return HttpResponse::withStatus(500);
    }

    Gate& gate_;
    // Atomic because a test may change the version and mode while the server is handling requests.
    std::atomic<int> version_{1};
    std::atomic<Mode> mode_{Mode::normal};
    // Declared last, so the gate, version and mode exist before the server can call answer(), and
    // the server is destroyed before them.
    LoopbackServer server_;
};

class RefreshEndToEnd : public Refresh {
protected:
    void SetUp() override {
        // The base set-up comes first, because it installs the scripted fetch and closes the gate;
        // the two lines after it undo both.
        Refresh::SetUp();
        options.fetch = nullptr;  // the real web session
        gate.open();              // the install reads the site at once
    }

    // The record an install of the site makes now, with the same real session.
    AppRecord installFromSite() {
        HttpFetcher fetcher;
        const auto start = Platform::Url::parse(loop.url());
        const auto result = OrvoCore::DefinitionReader::read(
            *start, false, std::nullopt, [&fetcher](const Platform::Url& address, std::int64_t limit) {
                // Adapts the fetcher to the reader: a failed fetch becomes an empty result, and a
                // good one passes on its body with the address the fetcher reports.
                auto fetched = fetcher.get(address.text(), limit);
                if (!fetched) return std::optional<OrvoCore::DefinitionReader::Response>();
                return std::optional<OrvoCore::DefinitionReader::Response>(
                    OrvoCore::DefinitionReader::Response{fetched->body, *Platform::Url::parse(fetched->url)});
            });
        EXPECT_TRUE(result);
        AppRecord record = result->definition.record(result->page, AppKind::remote);
        // Kept for recordBytes() and the registry lookup, since the inherited storedBytes() goes
        // by the id of makeRecord().
        id = record.id;
        return record;
    }

    std::string recordBytes() const { return Platform::Files::read(registryFolder() / (id + ".json")).value_or(""); }

    void restart() {
        // A new delegate is needed for each run, because one delegate refreshes only after its
        // first load. The files on disk stay, so the new app starts from what the last run left.
        WebAppDelegate::shared.reset();
        delegate.reset();
        platform.reset();
        start();
        ASSERT_TRUE(delegate && delegate->webView());
        view().completeLoad();
        runQueue();
    }

    LoopbackSite loop{gate};
    std::string id;
};

TEST_F(RefreshEndToEnd, AChangedManifestReachesTheRecordOnDiskAndThePage) {
    const AppRecord record = installFromSite();
    EXPECT_EQ(record.name, "Loop");
    install(record);

    // First run: the site says what it said at install time.
    restart();
    const std::string installedBytes = recordBytes();
    finishRefresh();
    EXPECT_EQ(recordBytes(), installedBytes);
    EXPECT_FALSE(journal().contains("distributed.post*"));

    // The site changes its manifest; the next run picks it up.
    loop.setManifestVersion(2);
    // Holds the refresh back over the restart, so that clearing the journal removes the start-up
    // entries and not the result.
    gate.close();
    restart();
    journal().clear();
    finishRefresh();
    const auto updated = OrvoCore::Registry(registryFolder()).get(id);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->themeColor, "#445566");
    EXPECT_EQ(updated->window.titleBar, "hidden");
    EXPECT_EQ(updated->name, "Loop");  // the installed name stays
    EXPECT_TRUE(journal().contains("distributed.post io.nimbrel.orvo.registryChanged {}"));
    // The page hears of its new insets.
    const auto events = journal().matching("webview.evaluateJavaScript window.__orvo && window.__orvo.dispatch(\"window\"*");
    ASSERT_EQ(events.size(), 1u) << ::testing::PrintToString(journal().entries());
    // Checks only that the height is no longer 0, which is enough to show that the hidden title
    // bar reached the page.
    EXPECT_EQ(events.front().find("\"titleBarHeight\":0"), std::string::npos) << events.front();
}

TEST_F(RefreshEndToEnd, AMisbehavingSiteChangesNothing) {
    const AppRecord record = installFromSite();
    install(record);
    // The install itself asked for the manifest, so the check at the end must begin after its
    // requests.
    const std::size_t askedAtInstall = loop.requests().size();
    loop.setManifestVersion(2);  // what the app would pick up if the page were read
    for (const auto mode : {LoopbackSite::Mode::notFound, LoopbackSite::Mode::redirectToFile, LoopbackSite::Mode::huge}) {
        loop.setMode(mode);
        restart();
        const std::string before = recordBytes();
        finishRefresh();
        EXPECT_EQ(recordBytes(), before) << static_cast<int>(mode);
        EXPECT_FALSE(journal().contains("distributed.post*")) << static_cast<int>(mode);
        // Still the colour of version 1; #445566 here would mean that the manifest had been read
        // and merged.
        EXPECT_EQ(delegate->record()->themeColor, "#112233") << static_cast<int>(mode);
    }
    // The manifest was never asked for.
    const auto asked = loop.requests();
    // Shows that the refreshes did reach the site. With no new requests the loop below would pass
    // without checking anything.
    ASSERT_GT(asked.size(), askedAtInstall);
    for (std::size_t i = askedAtInstall; i < asked.size(); ++i) EXPECT_NE(asked[i], "/manifest.json");
}

}  // namespace
