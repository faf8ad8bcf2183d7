// `orvo install ADDRESS`, run for real in a temporary home against a site on 127.0.0.1.
#include "../OrvoRuntime/LoopbackServer.hpp"
#include "ChildProcess.hpp"

#include "OrvoCore/Registry.hpp"
#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::LoopbackServer;

// Runs the built program as a child process while this process plays the web site, then compares
// what the child printed with what it left on disk. The fixture gives each test a fresh root
// folder, and run() points the child's home and data folders into it, so registry() and
// appsFolder() look where the child wrote. One test follows an install through to opening the app;
// the other checks that a refused install leaves nothing behind.
const fs::path orvo = fs::path(ORVO_BINARY_DIR) / "orvo";

class HostInstallSite : public ::testing::Test {
protected:
    void SetUp() override { root = Platform::Files::makeTemporaryFolder("orvo-install-test"); }
    void TearDown() override { fs::remove_all(root); }

    TestSupport::ChildResult run(const std::vector<std::string>& arguments,
                                 std::map<std::string, std::string> extra = {}) {
        // Set after the caller's extras, so a test cannot send the child to another home by
        // mistake. HOME also makes testEnvironment place the cache, configuration and state
        // folders under root.
        extra["HOME"] = root.string();
        // This has to agree with registry(), which reads data/Orvo/apps under the same root.
        extra["XDG_DATA_HOME"] = (root / "data").string();
        return TestSupport::runChild(orvo, arguments, TestSupport::testEnvironment(extra), root);
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        // getline drops the line ends, and a final one adds no empty entry: "a\nb\n" gives two
        // lines.
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    OrvoCore::Registry registry() const { return OrvoCore::Registry(root / "data" / "Orvo" / "apps"); }
    fs::path appsFolder() const { return root / "Applications" / "Orvo Apps"; }

    HttpResponse answer(const HttpRequest& request) {
        if (!siteUp) return HttpResponse::withStatus(404);
        // The page title and the manifest name differ on purpose: "Loop page" here and "Loop"
        // there, so the checks can tell which one the install used.
        if (request.path == "/")
            return HttpResponse::text(R"(<html><head><title>Loop page</title><link rel="manifest" href="/app.webmanifest">)"
                                      R"(</head><body>loop</body></html>)");
        if (request.path == "/app.webmanifest")
            return HttpResponse::text(
                R"({"name":"Loop","start_url":"/inbox","theme_color":"#112233","orvo":{"capabilities":["notifications","tray"]}})",
                "application/manifest+json");
        return HttpResponse::withStatus(404);
    }

    fs::path root;
    // Atomic because run() blocks the test's thread until the child ends, so requests are answered
    // on another one. Declared before the server, it is also destroyed after it, and the handler
    // can read it as long as the server exists.
    std::atomic<bool> siteUp{true};
    LoopbackServer server{[this](const HttpRequest& request) { return answer(request); }};
};

TEST_F(HostInstallSite, InstallsALoopbackSiteThatOpensInItsOwnWindow) {
    const std::string address = server.url("/");
    const auto installed = run({"install", address});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto printed = lines(installed.out);
    // The output is the id and then the bundle path. A wrong count has to stop the test here,
    // before the lines are indexed.
    ASSERT_EQ(printed.size(), 2u) << installed.out;
    const std::string id = printed[0];
    const fs::path bundle = printed[1];
    EXPECT_EQ(bundle, appsFolder() / "Loop.app");

    const auto record = registry().get(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Loop");
    EXPECT_EQ(record->kind, OrvoCore::AppKind::remote);
    // The manifest says just "/inbox"; the record must hold the full address, resolved against the
    // site, port included.
    EXPECT_EQ(record->startURL, server.url("/inbox"));
    // The manifest names no scope, so this one is derived: for a start at "/inbox" it is the
    // site's root.
    EXPECT_EQ(record->scope, server.url("/"));
    EXPECT_EQ(record->themeColor, "#112233");
    EXPECT_TRUE(record->declared);
    // The source is the host alone, without the scheme or the port that the start address carries.
    EXPECT_EQ(record->source, "127.0.0.1");
    EXPECT_EQ(record->bundlePath, bundle.string());

    // The bundle holds the record and the stub, and no packaged files.
    const auto bundled = OrvoCore::AppRecord::fromJSON(TestSupport::readWholeFile(bundle / "Contents/Resources/app.json"));
    ASSERT_TRUE(bundled);
    EXPECT_EQ(bundled->id, id);
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / "MacOS" / "stub"));
    EXPECT_FALSE(fs::exists(bundle / "Contents" / "Resources" / "app"));
    const auto info = Platform::PropertyList::readDictionary(bundle / "Contents" / "Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(Platform::PropertyList::stringValue(*info, "CFBundleIdentifier"), "io.nimbrel.orvo.web." + id);

    // Opening it starts the runtime with the site's start address in its window.
    const fs::path journal = root / "journal.txt";
    // testEnvironment removes any inherited journal setting, so the child writes one only because
    // it is passed here.
    const auto opened = run({"open", id}, {{"ORVO_HEADLESS_JOURNAL", journal.string()}});
    EXPECT_EQ(opened.status, 0) << opened.err << opened.timedOut;
    const std::string entries = TestSupport::readWholeFile(journal);
    // The line end is part of the search, so a window titled "Loop page" would not match.
    EXPECT_NE(entries.find("window.setTitle Loop\n"), std::string::npos) << entries;
    EXPECT_NE(entries.find("webview.load " + server.url("/inbox") + " 60\n"), std::string::npos) << entries;
}

TEST_F(HostInstallSite, ASiteThatCannotBeReadOrAnAddressThatIsNotOneInstallsNothing) {
    // The server keeps listening but answers 404 to everything, so the first case is a site that
    // responds without offering a page.
    siteUp = false;
    struct Case {
        std::string address;
        std::string message;
    };
    // Only the first address is acceptable in form and fails on reading. The others are turned
    // down for their scheme, for plain http to a host that is not local, or for being empty, and
    // the message quotes the address as given.
    const std::vector<Case> cases{
        {server.url("/"), "orvo: Could not read a web app from " + server.url("/") + ".\n"},
        {"ftp://127.0.0.1/", "orvo: \"ftp://127.0.0.1/\" is not a web address Orvo can install (https, or http on localhost).\n"},
        {"http://example.com/", "orvo: \"http://example.com/\" is not a web address Orvo can install (https, or http on localhost).\n"},
        {"", "orvo: \"\" is not a web address Orvo can install (https, or http on localhost).\n"},
    };
    for (const auto& c : cases) {
        const auto result = run({"install", c.address});
        EXPECT_EQ(result.status, 1) << c.address;
        EXPECT_EQ(result.err, c.message);
        // Errors go to standard error alone, so a caller that reads the id and path from standard
        // output gets nothing.
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(registry().all().empty());
    // The folder may be absent or present but empty. exists comes first because is_empty throws
    // for a path that is not there.
    EXPECT_FALSE(fs::exists(appsFolder()) && !fs::is_empty(appsFolder()));
}

}  // namespace
