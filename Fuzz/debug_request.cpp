// Debug requests arrive as JSON details of a cross-process notice, and the page's script
// results come back as JSON text. Whatever they hold, a request runs at most one script
// or snapshot and its answer is written, never a crash. The input is the request's
// details, then a NUL byte, then the page's result. Paths a request names are moved into
// a scratch folder before it is handled, so the fuzzer writes nowhere else.
#include "FuzzSupport.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace OrvoRuntime;

namespace {

const char* const record = R"({
  "id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "Mail", "kind": "packaged",
  "startURL": "orvo-app://app/index.html", "scope": "orvo-app://app/", "catalog": "mail",
  "declared": false, "requested": [], "grants": [], "commands": [],
  "window": {"width": 1000, "height": 700, "titleBar": "default"},
  "bundlePath": "", "installedAt": "2025-03-01T09:30:00Z", "source": "Packaged"
})";

fs::path scratch() { return FuzzSupport::scratchFolder("debug"); }

HeadlessPlatform& platform() {
    static HeadlessPlatform* const made = [] {
        HeadlessOptions options;
        options.environment = {{"ORVO_DEBUG", "1"}};
        return &FuzzSupport::startApp(scratch(), record, std::move(options));
    }();
    return *made;
}

// The request with every text under "out" and "snap" replaced by a scratch file.
std::string confined(std::string_view details) {
    auto value = Platform::Json::tryParse(details);
    if (!value || !value->is_object()) return std::string(details);
    for (const char* key : {"out", "snap"}) {
        auto it = value->find(key);
        if (it != value->end() && it->is_string()) *it = (scratch() / key).string();
    }
    return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view details = input.substr(0, split);
    const std::string_view result = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    HeadlessPlatform& headless = platform();
    HeadlessWebView& view = *headless.webViews().front();
    const std::size_t calls = view.asyncCalls.size();
    const std::size_t entries = headless.journal().entries().size();

    headless.distributed().deliver(std::string(WebAppDelegate::debugNotification), confined(details));
    headless.queue().runUntilIdle();

    const bool ranScript = view.asyncCalls.size() != calls;
    const bool tookSnapshot = headless.journal().find("webview.takeSnapshot", entries) != Journal::npos;
    if (ranScript && tookSnapshot) std::abort();  // a snapshot request never runs its script
    if (ranScript) view.answerAsyncCall(ScriptResult{std::string(result), std::nullopt});
    if (tookSnapshot) view.answerSnapshot(std::string(result), std::nullopt);

    // The answer texts for any result or error.
    (void)WebAppDelegate::debugAnswer(ScriptResult{std::string(result), std::nullopt});
    if (WebAppDelegate::debugAnswer(ScriptResult{std::nullopt, std::string(result)}).rfind("ERROR ", 0) != 0)
        std::abort();

    headless.journal().clear();
    view.asyncCalls.clear();
    return 0;
}
