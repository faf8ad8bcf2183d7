// The host stand-in `orvo`, run for real in a temporary home: install the example app,
// list it, open it through its stub (on the headless platform) and remove it.
#include "ChildProcess.hpp"

#include "OrvoCore/Registry.hpp"
#include "OrvoCore/DesktopEntry.hpp"
#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using TestSupport::runChild;

// The program under test comes from the build tree and the sample package from the source tree.
// Both roots are compile-time macros, so the tests do not depend on the folder they are started
// from.
const fs::path orvo = fs::path(ORVO_BINARY_DIR) / "orvo";
const fs::path example = fs::path(ORVO_SOURCE_DIR) / "Examples" / "hello";

// Each test gets a fresh root folder that serves as home, data folder and working folder of every
// child. What one run leaves on disk is still there for the next run in the same test, which is
// how install, list, open and remove build on each other.
class HostStandIn : public ::testing::Test {
protected:
    void SetUp() override { root = Platform::Files::makeTemporaryFolder("orvo-host-test"); }
    // Also runs after a failed ASSERT, so a test that stops halfway still leaves no installed
    // bundle behind.
    void TearDown() override { fs::remove_all(root); }

    TestSupport::ChildResult run(const std::vector<std::string>& arguments,
                                 std::map<std::string, std::string> extra = {}) {
        // Set after the caller's variables and by assignment, so an entry in extra cannot point
        // the child at the real home or data folder.
        extra["HOME"] = root.string();
        extra["XDG_DATA_HOME"] = (root / "data").string();
        return runChild(orvo, arguments, TestSupport::testEnvironment(extra), root);
    }

    // Splits at newlines and drops them. A newline at the end adds no empty element: "a\nb\n"
    // gives two lines. A carriage return would stay in its line.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    fs::path root;
};

TEST_F(HostStandIn, InstallsListsOpensAndRemovesThePackagedExample) {
    const auto installed = run({"install-package", example.string()});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto printed = lines(installed.out);
    // Installing prints the id on the first line and the bundle path on the second. The size must
    // hold before either is indexed.
    ASSERT_EQ(printed.size(), 2u);
    const std::string id = printed[0];
    const fs::path bundle = printed[1];
    EXPECT_EQ(bundle, root / "Applications" / "Orvo Apps" / "Hello.app");
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / "Resources" / "app" / "index.html"));
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents" / "Resources" / "app.json"));
    const auto info = Platform::PropertyList::readDictionary(bundle / "Contents" / "Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(Platform::PropertyList::stringValue(*info, "OrvoHostPath"),
              (fs::path(ORVO_BINARY_DIR) / "Orvo.app").string());

    // Opens the folder the child wrote to, which follows from the XDG_DATA_HOME given in run, and
    // so checks the stored record itself and not just the printed output.
    const auto record = OrvoCore::Registry(root / "data" / "Orvo" / "apps").get(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Hello");
    EXPECT_EQ(record->kind, OrvoCore::AppKind::packaged);
    EXPECT_EQ(record->startURL, "orvo-app://app/index.html");
    EXPECT_EQ(record->bundlePath, bundle.string());

    // The desktop lists the app through its desktop entry, which starts the bundle's stub.
    const auto applicationId = OrvoCore::DesktopEntry::applicationId(record->bundleID());
    ASSERT_TRUE(applicationId);
    const fs::path entry = root / "data" / "applications" / (*applicationId + ".desktop");
    const std::string entryText = TestSupport::readWholeFile(entry);
    // The newline in the searched text pins the end of the value: an entry with "Name=Hello 2"
    // would not match.
    EXPECT_NE(entryText.find("Name=Hello\n"), std::string::npos) << entryText;
    EXPECT_NE(entryText.find((bundle / "Contents" / "MacOS" / "stub").string()), std::string::npos) << entryText;

    const auto listed = run({"list"});
    EXPECT_EQ(listed.status, 0);
    // Compares the whole output, so this also shows that there is exactly one app and no heading.
    // The fields are id, kind, name and bundle path, separated by tabs.
    EXPECT_EQ(listed.out, id + "\tpackaged\tHello\t" + bundle.string() + "\n");

    // Opening runs the stub, which loads this build's runtime; the headless platform
    // serves the start page from the bundle and the page gets its first event.
    const fs::path journal = root / "journal.txt";
    const auto opened = run({"open", id}, {{"ORVO_HEADLESS_JOURNAL", journal.string()}});
    EXPECT_EQ(opened.status, 0) << opened.err;
    const std::string entries = TestSupport::readWholeFile(journal);
    EXPECT_NE(entries.find("window.setTitle Hello\n"), std::string::npos) << entries;
    EXPECT_NE(entries.find("webview.load orvo-app://app/index.html 60\n"), std::string::npos) << entries;
    EXPECT_NE(entries.find("webview.served orvo-app://app/index.html"), std::string::npos) << entries;
    // Only the start of the script is matched, up to the event's name; the rest of the event may
    // vary.
    EXPECT_NE(entries.find("window.__orvo && window.__orvo.dispatch(\"window\""), std::string::npos) << entries;

    // The frame the app's window kept is removed with the app.
    const fs::path frames = root / "data" / "Orvo" / "WindowState" / *applicationId;
    // The test lays down the frame file itself, so the check after removal does not depend on
    // whether the headless run saved one. The folder is named by the application id, not by the
    // registry id.
    fs::create_directories(frames);
    std::ofstream(frames / "OrvoMainWindow.json") << "{\"width\":900,\"height\":600}\n";

    const auto removed = run({"remove", id});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(frames));
    EXPECT_EQ(run({"list"}).out, "");
}

// The package alone does not identify an app: every install makes a new id, and a bundle name
// already taken gets a number, here "Hello 2.app". Exit statuses are not looked at; a failed
// install would show as a wrong line count.
TEST_F(HostStandIn, TwoInstallsOfOnePackageAreTwoApps) {
    const auto first = lines(run({"install-package", example.string()}).out);
    const auto second = lines(run({"install-package", example.string()}).out);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_EQ(fs::path(second[1]).filename(), "Hello 2.app");
}

TEST_F(HostStandIn, ErrorsAreOneSentenceAndANonZeroStatus) {
    // Lays out a package folder and returns its path; an empty definition means no app.json is
    // written. The calls sit in the table below, so all packages exist before the first command
    // runs.
    auto package = [&](const std::string& name, const std::string& definition, bool withIndex) {
        const fs::path folder = root / "packages" / name;
        fs::create_directories(folder);
        if (!definition.empty()) TestSupport::writeWholeFile(folder / "app.json", definition);
        if (withIndex) TestSupport::writeWholeFile(folder / "index.html", "<title>x</title>");
        return folder.string();
    };
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {"no such folder", {"install-package", (root / "nothing").string()},
         "orvo: There is no folder at " + (root / "nothing").string() + ".\n"},
        {"no app.json", {"install-package", package("empty", "", true)},
         "orvo: The folder " + (root / "packages" / "empty").string() + " has no readable app.json.\n"},
        {"not an object", {"install-package", package("array", "[1, 2]", true)},
         "orvo: The app.json in " + (root / "packages" / "array").string() +
             " is not a JSON object of an app definition.\n"},
        {"start page missing", {"install-package", package("nostart", R"({"name":"X","start_url":"main.html"})", true)},
         "orvo: The package's start page orvo-app://app/main.html is not a file in " +
             (root / "packages" / "nostart").string() + ".\n"},
        {"start page elsewhere",
         {"install-package", package("remote", R"({"name":"X","start_url":"https://example.com/"})", true)},
         "orvo: The package's start page https://example.com/ is not a file in " +
             (root / "packages" / "remote").string() + ".\n"},
        {"open unknown", {"open", "nope"}, "orvo: No installed app has the id \"nope\".\n"},
        {"remove unknown", {"remove", "../x"}, "orvo: No installed app has the id \"../x\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = run(c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    // Two of the refused packages are named X; neither may leave a bundle behind.
    EXPECT_FALSE(fs::exists(root / "Applications" / "Orvo Apps" / "X.app"));
    const auto unknown = run({"frobnicate"});
    // A command that is not known ends with 2 and the usage text, apart from the 1 of a known
    // command that failed.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("usage: orvo"), std::string::npos);
}

TEST_F(HostStandIn, RemoveNeverDeletesAFolderThatIsNotTheAppsBundle) {
    const auto printed = lines(run({"install-package", example.string()}).out);
    ASSERT_EQ(printed.size(), 2u);
    const std::string id = printed[0];
    // A record that names some other folder as its bundle.
    const fs::path precious = root / "precious";
    fs::create_directories(precious);
    OrvoCore::Registry registry(root / "data" / "Orvo" / "apps");
    auto record = registry.get(id);
    ASSERT_TRUE(record);
    // Saved under the same id, so the remove command reads this path in place of the real
    // bundle's.
    record->bundlePath = precious.string();
    registry.save(*record);
    EXPECT_EQ(run({"remove", id}).status, 0);
    EXPECT_TRUE(fs::exists(precious));
    // The removal still succeeds and drops the record; only the folder is spared. The same
    // registry object must see what the child process changed on disk.
    EXPECT_FALSE(registry.get(id));
}

TEST_F(HostStandIn, ListKeepsEveryAppOnOneLineWhateverItsNameHolds) {
    struct Case {
        const char* id;
        std::string name;
        std::string listed;
    };
    // Control characters and the Unicode line and paragraph separators must come out as escapes,
    // while accents, dashes and Japanese text stay as they are. The backslash is doubled, so a
    // name holding a backslash and a "t" cannot look like one holding a tab. In a5 the null is
    // added as a single char, because a string literal converted to std::string would end at it.
    const std::vector<Case> cases{
        {"a1", "Plain Mail", "Plain Mail"},
        {"a2", "Tab\there", "Tab\\there"},
        {"a3", "Two\nlines\r\n", "Two\\nlines\\r\\n"},
        {"a4", "Back\\slash", "Back\\\\slash"},
        {"a5", std::string("Bell\a Nul") + '\0' + "Del\x7f", "Bell\\x07 Nul\\x00Del\\x7f"},
        {"a6", "Next\u0085Line\u2028Para\u2029", "Next\\u0085Line\\u2028Para\\u2029"},
        {"a7", "Caf\u00e9 \u2013 \u65e5\u672c", "Caf\u00e9 \u2013 \u65e5\u672c"},
    };
    OrvoCore::Registry registry(root / "data" / "Orvo" / "apps");
    // Records are saved directly, without an install, so names can hold anything. The bundles
    // under /Apps are never created, and listing must work all the same.
    for (const auto& c : cases)
        registry.save(OrvoCore::AppRecord(c.id, c.name, OrvoCore::AppKind::remote, "https://mail.example.com/",
                                          "https://mail.example.com/", std::nullopt, false, {}, {}, {},
                                          OrvoCore::WindowConfig(1200, 800, "default"), "/Apps/" + c.name + ".app",
                                          Platform::Date{1740821400}, ""));
    const auto listed = run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto printed = lines(listed.out);
    // A line break printed raw would split an app over several lines and raise this count above
    // the seven records.
    ASSERT_EQ(printed.size(), cases.size()) << listed.out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The name appears twice, as itself and within the bundle path, and both must be escaped.
        // For a2 the third field is Tab\there, with a real backslash, and the fourth is
        // /Apps/Tab\there.app.
        const std::string line = std::string(c.id) + "\tremote\t" + c.listed + "\t/Apps/" + c.listed + ".app";
        // Looks for the line anywhere in the output, so the order of the list is left open.
        EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << listed.out;
    }
}

}  // namespace
