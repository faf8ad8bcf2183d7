// The debug channel: log lines with ORVO_DEBUG=1, requests from a developer's tools
// (a snapshot of the page, or a script's answer, written to files the request names),
// and the page summary written to the file ORVO_DEBUG_DUMP names after every load.
#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace OrvoRuntime {

namespace {

// Replaces the file with the text; a failure is ignored.
void writeAnswer(const std::string& path, std::string_view text) {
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
    out.close();
    return static_cast<bool>(out);
}

std::optional<std::string> textMember(const Platform::Json::Value& object, std::string_view key) {
    return Platform::Json::stringMember(object, key);
}

}  // namespace

void WebAppDelegate::debugLog(std::string_view line) const {
    if (debug_) platform_.host().log(line);
}

void WebAppDelegate::listenForDebug() {
    if (debugObserver_) return;
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    // The platform delivers only notices posted by the user this app runs as.
    debugObserver_ = platform_.distributedNotifications().observe(
        std::string(debugNotification), [weak](const std::string& userInfoJson) {
            if (auto self = weak.lock()) self->handleDebugRequest(userInfoJson);
        });
}

void WebAppDelegate::handleDebugRequest(const std::string& userInfoJson) {
    if (!record_ || !webView_) return;
    const auto info = Platform::Json::tryParse(userInfoJson);
    if (!info || !info->is_object()) return;

    const auto app = textMember(*info, "app");
    if (!app || !(*app == record_->name || *app == record_->id || (record_->catalog && *app == *record_->catalog)))
        return;
    const auto out = textMember(*info, "out");
    if (!out) return;

    if (const auto snap = textMember(*info, "snap")) {
        const std::string outPath = *out, snapPath = *snap;
        webView_->takeSnapshot([outPath, snapPath](std::optional<std::string> png, std::optional<std::string> error) {
            if (png && writePlainly(snapPath, *png))
                writeAnswer(outPath, "ok");
            else
                writeAnswer(outPath, "ERROR " + error.value_or("no snapshot"));
        });
        return;
    }
    if (const auto js = textMember(*info, "js")) {
        const std::string outPath = *out;
        webView_->callAsyncJavaScript(*js,
                                      [outPath](ScriptResult result) { writeAnswer(outPath, debugAnswer(result)); });
    }
}

std::string WebAppDelegate::debugAnswer(const ScriptResult& result) {
    if (result.error) return "ERROR " + *result.error;
    // A script that returns nothing answers like one that returns null.
    if (!result.valueJson) return "null";
    const auto value = Platform::Json::tryParse(*result.valueJson);
    if (!value) return *result.valueJson;
    if (value->is_string()) return value->get<std::string>();
    if (value->is_null()) return "null";
    if (auto compact = Platform::Json::tryWriteCompact(*value)) return *compact;
    return *result.valueJson;
}

void WebAppDelegate::debugDump() {
    // Summaries go only to the file the environment names, never to one a page or a
    // request could choose.
    const auto path = platform_.host().environment("ORVO_DEBUG_DUMP");
    if (!path) return;
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    platform_.mainQueue().postAfter(pageSummaryDelay, [weak, path = *path] {
        auto self = weak.lock();
        if (!self || !self->webView_) return;
        self->webView_->evaluateJavaScript(std::string(pageSummaryScript), [path](ScriptResult result) {
            std::string text;
            if (result.valueJson) {
                if (const auto value = Platform::Json::tryParse(*result.valueJson); value && value->is_string())
                    text = value->get<std::string>();
            }
            writeAnswer(path, text);
        });
    });
}

}  // namespace OrvoRuntime
