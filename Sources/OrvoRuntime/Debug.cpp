/*
 * Answers debug requests by running them against the app's current web view and writing the
 * outcome to a file. A request arrives as JSON from a notification, is matched against the app's
 * record, and then leads to a snapshot or a script call whose callback writes the answer. The page
 * summary takes a separate path: a delayed task evaluates a fixed script and writes its text. The
 * delegate's methods at the end only pass calls on to the channel.
 */
#include "OrvoRuntime/Debug.hpp"

#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace OrvoRuntime {

namespace {

// Replaces the file with the text; a failure is ignored.
void writeAnswer(const std::string& path, std::string_view text) {
    // This runs inside web view callbacks, so a failed write must not throw out into them.
    try {
        Platform::Files::writeAtomically(path, text);
    } catch (const std::exception&) {
    }
}

// A plain (not atomic) write of the bytes; false when it failed.
bool writePlainly(const std::string& path, std::string_view bytes) {
    if (path.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write error shows in the state returned
    // below.
    out.close();
    return static_cast<bool>(out);
}

std::optional<std::string> textMember(const Platform::Json::Value& object, std::string_view key) {
    return Platform::Json::stringMember(object, key);
}

}  // namespace

DebugChannel::DebugChannel(RuntimePlatform& platform, const AppParts& app)
    : platform_(platform), app_(app), enabled_(platform.host().environment("ORVO_DEBUG") == "1") {}

void DebugChannel::log(std::string_view line) const {
    if (enabled_) platform_.host().log(line);
}

void DebugChannel::listen() {
    if (observer_) return;
    // The platform delivers only notices posted by the user this app runs as; the token
    // ends the observation with this object.
    observer_ = platform_.distributedNotifications().observe(
        std::string(WebAppDelegate::debugNotification),
        [this](const std::string& userInfoJson) { handle(userInfoJson); });
}

void DebugChannel::handle(const std::string& userInfoJson) {
    const auto& record = app_.record();
    WebView* webView = app_.webView();
    // Until both the record and the view exist a request is dropped without an answer.
    if (!record || !webView) return;
    const auto info = Platform::Json::tryParse(userInfoJson);
    if (!info || !info->is_object()) return;

    const auto app = textMember(*info, "app");
    // The request may name the app by its name, its id or, when the record has one, its catalog
    // entry; for other apps it is ignored, since the notice may be meant for one of them.
    if (!app || !(*app == record->name || *app == record->id || (record->catalog && *app == *record->catalog)))
        return;
    const auto out = textMember(*info, "out");
    if (!out) return;

    // When a request holds both "snap" and "js", the snapshot wins and the script is not run.
    if (const auto snap = textMember(*info, "snap")) {
        // The callback takes copies because it may run after this method has returned.
        const std::string outPath = *out, snapPath = *snap;
        webView->takeSnapshot([outPath, snapPath](std::optional<std::string> png, std::optional<std::string> error) {
            // The image is written before the answer, so whoever waits for "ok" finds the picture
            // complete.
            if (png && writePlainly(snapPath, *png))
                writeAnswer(outPath, "ok");
            else
                writeAnswer(outPath, "ERROR " + error.value_or("no snapshot"));
        });
        return;
    }
    if (const auto js = textMember(*info, "js")) {
        const std::string outPath = *out;
        webView->callAsyncJavaScript(*js, [outPath](ScriptResult result) { writeAnswer(outPath, answer(result)); });
    }
}

std::string DebugChannel::answer(const ScriptResult& result) {
    if (result.error) return "ERROR " + *result.error;
    // A script that returns nothing answers like one that returns null.
    if (!result.valueJson) return "null";
    const auto value = Platform::Json::tryParse(*result.valueJson);
    if (!value) return *result.valueJson;
    // A string is written without its JSON quotes: the value "hi" gives the two letters hi, while
    // an object such as {"a": 1} is written compactly as {"a":1}.
    if (value->is_string()) return value->get<std::string>();
    if (value->is_null()) return "null";
    if (auto compact = Platform::Json::tryWriteCompact(*value)) return *compact;
    return *result.valueJson;
}

void DebugChannel::dumpSoon() {
    // Summaries go only to the file the environment names, never to one a page or a
    // request could choose.
    const auto path = platform_.host().environment("ORVO_DEBUG_DUMP");
    if (!path) return;
    platform_.mainQueue().postAfter(
        WebAppDelegate::pageSummaryDelay, lifetime_.guard(std::function<void()>([this, path = *path] {
            // Looked up when the delay ends rather than when it starts, as the view may have
            // changed meanwhile.
            WebView* webView = app_.webView();
            if (!webView) return;
            webView->evaluateJavaScript(std::string(WebAppDelegate::pageSummaryScript), [path](ScriptResult result) {
                // Stays empty when the script fails or returns something other than a string; the
                // file is still written, so an old summary does not remain.
                std::string text;
                if (result.valueJson) {
                    if (const auto value = Platform::Json::tryParse(*result.valueJson); value && value->is_string())
                        text = value->get<std::string>();
                }
                writeAnswer(path, text);
            });
        })));
}

// ------------------------------------------------------------------ the delegate's routes

void WebAppDelegate::debugLog(std::string_view line) const { debug_.log(line); }

void WebAppDelegate::listenForDebug() { debug_.listen(); }

void WebAppDelegate::handleDebugRequest(const std::string& userInfoJson) { debug_.handle(userInfoJson); }

std::string WebAppDelegate::debugAnswer(const ScriptResult& result) { return DebugChannel::answer(result); }

void WebAppDelegate::debugDump() { debug_.dumpSoon(); }

}  // namespace OrvoRuntime
