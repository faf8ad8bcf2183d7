#pragma once
// What the end-to-end tests share: a desktop platform whose data lives in a test folder,
// scripts run in a page, and the whole runtime started for a record as a stub starts it.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoDesktop/Gtk/GtkPlatform.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace EndToEnd {

using namespace std::chrono_literals;

// The id of the app the end-to-end tests start.
inline constexpr const char* appId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The record of a packaged app with that id: its pages under orvo-app://app/, the
// capabilities granted and its window.
inline OrvoCore::AppRecord packagedRecord(std::string name, const std::vector<OrvoCore::Capability>& grants,
                                          OrvoCore::WindowConfig window) {
    return OrvoCore::AppRecord(appId, std::move(name), OrvoCore::AppKind::packaged, "orvo-app://app/index.html",
                               "orvo-app://app/", std::nullopt, false, grants, grants, {}, std::move(window), "",
                               Platform::Date{1740821400}, "");
}

// A file's whole text; empty when it cannot be read (a journal not written yet).
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The "Resources" folder of the app bundle below `data`: the record and the packaged
// pages the runtime reads.
inline std::filesystem::path bundleResources(const std::filesystem::path& data) {
    return data / "Mail.app" / "Contents" / "Resources";
}

// Options of a desktop platform whose bundle, website data and downloads live below
// `data`, with its journal where ORVO_GTK_JOURNAL says.
inline OrvoRuntime::Gtk::Options desktopOptions(const std::filesystem::path& data) {
    OrvoRuntime::Gtk::Options options;
    options.resourcesFolder = bundleResources(data);
    options.websiteDataFolder = data / "WebsiteData";
    options.downloadsFolder = data / "Downloads";
    if (const char* journal = std::getenv("ORVO_GTK_JOURNAL"); journal && *journal) options.journal = journal;
    return options;
}

// Runs the body of an async function in the page; its result, or nothing (and a test
// failure) when none came within `limit`.
inline std::optional<OrvoRuntime::ScriptResult> callAsync(OrvoRuntime::WebView& view, const std::string& body,
                                                          std::chrono::milliseconds limit) {
    std::optional<OrvoRuntime::ScriptResult> result;
    view.callAsyncJavaScript(body, [&](OrvoRuntime::ScriptResult r) { result = std::move(r); });
    EXPECT_TRUE(OrvoRuntime::Linux::runLoopUntil([&] { return result.has_value(); }, limit));
    return result;
}

// A script's value as JSON; else the text of its error (or "no result") as a JSON string.
inline nlohmann::json valueOrError(const std::optional<OrvoRuntime::ScriptResult>& result) {
    if (!result || !result->valueJson) return nlohmann::json(result && result->error ? *result->error : "no result");
    return Platform::Json::parse(*result->valueJson);
}

// The whole runtime on the process's one platform: a delegate for a record, with its
// registry below the test's data folder.
class RuntimeTest : public ::testing::Test {
protected:
    // `desktop` gives the process's platform, or null when there is no display.
    RuntimeTest(OrvoRuntime::RuntimePlatform* (*desktop)(), std::filesystem::path data)
        : desktop_(desktop), data_(std::move(data)) {}

    void SetUp() override {
        platform = desktop_();
        if (!platform) GTEST_SKIP() << "no display";
        std::filesystem::remove_all(bundleResources(data_) / "app");
        registry = data_ / "registry";
    }
    void TearDown() override {
        delegate.reset();
        OrvoRuntime::WebAppDelegate::shared.reset();
        if (platform) OrvoRuntime::Linux::runLoopUntil([] { return false; }, 100ms);
    }

    // Starts the runtime for `record` with its window, as the stub does.
    void start(const OrvoCore::AppRecord& record) {
        delegate = std::make_shared<OrvoRuntime::WebAppDelegate>(*platform, OrvoCore::Registry(registry));
        OrvoRuntime::WebAppDelegate::shared = delegate;
        delegate->setRecord(record);
        delegate->buildWindow("default");
        ASSERT_TRUE(delegate->webView());
    }

    OrvoRuntime::RuntimePlatform* platform = nullptr;
    std::filesystem::path registry;
    std::shared_ptr<OrvoRuntime::WebAppDelegate> delegate;

private:
    OrvoRuntime::RuntimePlatform* (*desktop_)();
    std::filesystem::path data_;
};

}  // namespace EndToEnd
