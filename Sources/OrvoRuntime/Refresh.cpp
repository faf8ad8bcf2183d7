// Background definition refresh: a remote app re-reads what its site declares about
// itself, merges what changed into its record, saves it for the host and re-applies the
// window chrome and page scripts as far as the change requires.
#include "OrvoRuntime/Refresh.hpp"

#include "OrvoRuntime/Runtime.hpp"

#include "OrvoCore/Catalog.hpp"
#include "OrvoCore/DefinitionReader.hpp"
#include "OrvoRuntime/DragRegions.hpp"
#include "Platform/Files.hpp"

#include <atomic>
#include <exception>
#include <thread>

namespace OrvoRuntime {

using OrvoCore::AppRecord;

// One refresh: its web session and the worker reading the site. Destroying it cancels the
// session and waits for the worker, which then ends within about a second.
class RefreshTask {
public:
    explicit RefreshTask(std::unique_ptr<Fetcher> session) : fetcher(std::move(session)) {}
    ~RefreshTask() {
        fetcher->cancel();
        if (worker.joinable()) worker.join();
    }
    RefreshTask(const RefreshTask&) = delete;
    RefreshTask& operator=(const RefreshTask&) = delete;

    const std::unique_ptr<Fetcher> fetcher;
    std::atomic<bool> running{true};
    std::thread worker;
};

namespace {

// The local catalog index is the host's copy; anything this large is not one.
constexpr std::size_t maxCatalogBytes = 64u << 20;

// The catalog entry of the record's catalog id in the index file, if any.
std::optional<OrvoCore::CatalogEntry> catalogEntry(const AppRecord& record, const std::filesystem::path& file) {
    if (!record.catalog) return std::nullopt;
    const auto bytes = Platform::Files::read(file, maxCatalogBytes);
    if (!bytes) return std::nullopt;
    return OrvoCore::Catalog(*bytes).entry(*record.catalog);
}

// Reads the site and makes the fresh record; nothing when the site gave nothing readable.
std::optional<AppRecord> freshRecord(const AppRecord& start, const Platform::Url& page,
                                     const std::filesystem::path& catalogFile, Fetcher& fetcher) {
    const auto entry = catalogEntry(start, catalogFile);
    const OrvoCore::DefinitionReader::Fetch get =
        [&fetcher](const Platform::Url& address,
                   std::int64_t byteLimit) -> std::optional<OrvoCore::DefinitionReader::Response> {
        auto fetched = fetcher.get(address.text(), byteLimit);
        if (!fetched) return std::nullopt;
        auto finalURL = Platform::Url::parse(fetched->url);
        return OrvoCore::DefinitionReader::Response{std::move(fetched->body), finalURL ? *finalURL : address};
    };
    const std::optional<OrvoCore::AppDefinition> catalogDefinition =
        entry ? std::optional<OrvoCore::AppDefinition>(entry->definition) : std::nullopt;
    const auto result = OrvoCore::DefinitionReader::read(page, true, catalogDefinition, get);
    if (!result) return std::nullopt;
    AppRecord fresh = result->definition.record(result->page, OrvoCore::AppKind::remote);
    if (entry) entry->stamp(fresh);
    return fresh;
}

bool sameLights(const std::optional<OrvoCore::TrafficLights>& a, const std::optional<OrvoCore::TrafficLights>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->x == b->x && a->y == b->y);
}

}  // namespace

void DefinitionRefresh::start(Fresh done) {
    // Packaged apps are never refreshed.
    const auto& record = app_.record();
    if (!record || record->kind != OrvoCore::AppKind::remote) return;
    const auto page = Platform::Url::parse(record->startURL);
    if (!page) return;
    if (running()) return;

    // The catalog index lies at the data root, beside the registry folder.
    const std::filesystem::path catalogFile = registry_.dir().parent_path() / "catalog.json";
    const AppRecord start = *record;
    MainQueue& queue = platform_.mainQueue();

    auto task = std::make_shared<RefreshTask>(platform_.makeFetcher());
    RefreshTask* const running = task.get();
    try {
        task->worker = std::thread([running, start, page = *page, catalogFile, done = std::move(done), &queue] {
            try {
                if (auto fresh = freshRecord(start, page, catalogFile, *running->fetcher)) {
                    queue.post([done, start, fresh = std::move(*fresh)] { done(start, fresh); });
                }
            } catch (const std::exception&) {
                // A refresh that fails for any reason changes nothing.
            }
            running->running = false;
        });
    } catch (const std::system_error&) {
        return;  // no thread: no refresh
    }
    task_ = std::move(task);
}

bool DefinitionRefresh::running() const { return task_ && task_->running; }

// ------------------------------------------------------------------ the delegate's routes

void WebAppDelegate::refreshDefinition() {
    // Everything that touches the delegate runs on the main queue, while it exists.
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    refresh_.start([weak](const AppRecord& start, const AppRecord& fresh) {
        if (auto self = weak.lock()) self->applyRefreshedRecord(start, fresh);
    });
}

bool WebAppDelegate::refreshing() const { return refresh_.running(); }

void WebAppDelegate::endRefresh() { refresh_.end(); }

void WebAppDelegate::applyRefreshedRecord(const AppRecord& start, const AppRecord& fresh) {
    const AppRecord candidate = OrvoCore::refreshed(start, fresh);
    if (candidate == start) return;

    // The registry's copy may hold what the host changed while the app ran (a name, a
    // grant): merge onto it.
    const AppRecord base = registry.get(start.id).value_or(start);
    const AppRecord updated = OrvoCore::refreshed(base, candidate);
    try {
        registry.save(updated);
    } catch (const std::exception& error) {
        debugLog(std::string("orvo: could not save the refreshed record: ") + error.what());
    }
    platform_.distributedNotifications().post(std::string(OrvoCore::Registry::changedNotification), "{}");

    if (!record_) return;
    const bool chromeChanged = updated.window.hidesTitleBar() != record_->window.hidesTitleBar() ||
                               !sameLights(updated.window.trafficLights, record_->window.trafficLights);
    const bool scriptChanged = updated.script != record_->script;
    record_ = updated;

    if (chromeChanged) {
        applyChrome();
        applyTitleBar();
        installPolyfill();
        // The page showing now gets its drag regions at once (the script ignores a second run).
        if (record_->window.hidesTitleBar() && webView_) webView_->evaluateJavaScript(DragRegions::script());
        sendInsets();
    } else if (scriptChanged) {
        installPolyfill();
        applyChrome();
    } else {
        applyChrome();
    }

    const auto page = Platform::Url::parse(start.startURL);
    const auto host = page ? page->host() : std::nullopt;
    debugLog("orvo: definition refreshed from " + std::string(host.value_or("")));
}

}  // namespace OrvoRuntime
