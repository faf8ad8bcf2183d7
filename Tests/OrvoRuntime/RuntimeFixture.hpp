#pragma once
// A web app started on the headless platform: a temporary stub bundle "Resources"
// folder with the record, a temporary registry, the delegate and the platform.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Registry.hpp"
#include "OrvoRuntime/Headless.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace RuntimeTest {

namespace fs = std::filesystem;
using namespace OrvoRuntime;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline AppRecord makeRecord(std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e", std::string name = "Mail",
                            AppKind kind = AppKind::remote, std::string start = "https://mail.example.com/inbox") {
    return AppRecord(std::move(id), std::move(name), kind, start, "https://mail.example.com/", std::nullopt, false,
                     {Capability::notifications, Capability::badge}, {Capability::notifications, Capability::badge},
                     {}, WindowConfig(1200, 800, "default"), "", Platform::Date{1740821400}, "mail.example.com");
}

class RuntimeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root = Platform::Files::makeTemporaryFolder("orvo-runtime-test");
        resources = root / "Mail.app" / "Contents" / "Resources";
        fs::create_directories(resources);
        options.resourcesFolder = resources;
    }

    void TearDown() override {
        // The delegate owns windows and views of the platform: it goes first.
        WebAppDelegate::shared.reset();
        delegate.reset();
        platform.reset();
        fs::remove_all(root);
    }

    fs::path registryFolder() const { return root / "data" / "Orvo" / "apps"; }

    void writeBundleRecord(const AppRecord& record) { writeFile(resources / "app.json", record.toJSON()); }

    // Starts the app as the entry point would: creates the delegate and runs the loop
    // until nothing is left to do.
    int start() {
        platform = std::make_unique<HeadlessPlatform>(options);
        status = runWebApp(*platform, OrvoCore::Registry(registryFolder()));
        delegate = WebAppDelegate::shared;
        return status;
    }

    // Starts an app with this record in its bundle and checks that the window exists.
    void startWith(const AppRecord& record) {
        writeBundleRecord(record);
        start();
        ASSERT_TRUE(delegate && delegate->window() && delegate->webView());
    }

    HeadlessWebView& view() { return *platform->webViews().front(); }
    HeadlessWindow& mainWindow() { return *platform->windows().front(); }
    Journal& journal() { return platform->journal(); }
    void runQueue() { platform->queue().runUntilIdle(); }

    fs::path root, resources;
    HeadlessOptions options;
    std::unique_ptr<HeadlessPlatform> platform;
    std::shared_ptr<WebAppDelegate> delegate;
    int status = -1;
};

}  // namespace RuntimeTest
