// The stub launcher, run for real: stub bundles and host folders are laid out in a
// temporary folder, the stub runs as a child process, and its exit status and output
// are checked.
#include "../Requirements.hpp"
#include "ChildProcess.hpp"

#include "OrvoCore/AppModel.hpp"
#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace Plist = Platform::PropertyList;
using TestSupport::runChild;

const fs::path buildDir = ORVO_BINARY_DIR;
const fs::path stubProgram = buildDir / "OrvoStub";
const fs::path builtHost = buildDir / "Orvo.app";
const fs::path noEntryLibrary = buildDir / "StubFixtures" / "libOrvoStubFixtureNoEntry.so";
const fs::path returningLibrary = buildDir / "StubFixtures" / "libOrvoStubFixtureReturns.so";

const std::string alertText =
    "Orvo is needed to open this app\n"
    "This app runs on Orvo, which could not be found. Reinstall Orvo, then open the app again.\n";
const std::string noEntryText = "orvo: runtime has no entry point\n";

// Whether this machine has a host at the fallback place, which would change outcomes.
bool fallbackHostPresent() { return fs::exists("/Applications/Orvo.app/Contents/Frameworks/libOrvoRuntime.dylib"); }

class StubLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        root = Platform::Files::makeTemporaryFolder("orvo-stub-test");
        home = root / "home";
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(root); }

    // A stub bundle whose Info.plist holds `info`.
    fs::path makeStubBundle(const std::string& name, const Plist::Dictionary& info) {
        const fs::path bundle = root / "apps" / (name + ".app");
        fs::create_directories(bundle / "Contents" / "MacOS");
        fs::create_directories(bundle / "Contents" / "Resources");
        fs::copy_file(stubProgram, bundle / "Contents" / "MacOS" / "stub");
        fs::permissions(bundle / "Contents" / "MacOS" / "stub", fs::perms(0755));
        TestSupport::writeWholeFile(bundle / "Contents" / "Info.plist", Plist::write(Plist::Value(info)));
        return bundle;
    }

    // A host application folder with the given runtime library (none: no library).
    fs::path makeHost(const fs::path& folder, const std::string& name, const std::string& bundleIdentifier,
                      const std::optional<fs::path>& library) {
        const fs::path host = folder / (name + ".app");
        fs::create_directories(host / "Contents" / "Frameworks");
        Plist::Dictionary info{{"CFBundleIdentifier", Plist::Value(bundleIdentifier)}};
        TestSupport::writeWholeFile(host / "Contents" / "Info.plist", Plist::write(Plist::Value(info)));
        if (library) fs::copy_file(*library, host / "Contents" / "Frameworks" / "libOrvoRuntime.dylib");
        return host;
    }

    TestSupport::ChildResult run(const fs::path& program) {
        return runChild(program, {}, TestSupport::testEnvironment({{"HOME", home.string()},
                                                                  {"XDG_DATA_HOME", (root / "data").string()}}),
                        root);
    }

    static fs::path stubOf(const fs::path& bundle) { return bundle / "Contents" / "MacOS" / "stub"; }

    fs::path root, home;
};

TEST_F(StubLauncher, BuildLaidOutTheHostApplication) {
    ASSERT_TRUE(fs::is_regular_file(builtHost / "Contents" / "Frameworks" / "libOrvoRuntime.dylib"));
    ASSERT_TRUE(fs::is_regular_file(builtHost / "Contents" / "Resources" / "OrvoStub"));
    const auto info = Plist::readDictionary(builtHost / "Contents" / "Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(Plist::stringValue(*info, "CFBundleIdentifier"), "io.nimbrel.orvo");
}

TEST_F(StubLauncher, EntryPointThatReturnsEndsWithStatusZero) {
    const auto host = makeHost(root / "hosts", "Orvo", "io.nimbrel.orvo", returningLibrary);
    const auto bundle = makeStubBundle("Mail", {{"OrvoHostPath", Plist::Value(host.string())}});
    const auto result = run(stubOf(bundle));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "fixture entry point ran\n");
    EXPECT_EQ(result.err, "");
}

// The built host application: its runtime starts the app of the stub's bundle (on the
// headless platform), or shows its own alert when the bundle holds no usable record.
TEST_F(StubLauncher, BuiltHostRunsTheRuntime) {
    const OrvoCore::AppRecord record("0f8fad5b-d9cb-469f-a165-70867728950e", "Mail", OrvoCore::AppKind::remote,
                                     "https://mail.example.com/", "https://mail.example.com/", std::nullopt, false, {},
                                     {}, {}, OrvoCore::WindowConfig(800, 600, "default"), "", Platform::Date{0}, "");
    const auto good = makeStubBundle("Good", {{"OrvoHostPath", Plist::Value(builtHost.string())}});
    TestSupport::writeWholeFile(good / "Contents" / "Resources" / "app.json", record.toJSON());
    const fs::path journal = root / "journal.txt";
    const auto started = runChild(stubOf(good), {},
                                  TestSupport::testEnvironment({{"HOME", home.string()},
                                                                {"XDG_DATA_HOME", (root / "data").string()},
                                                                {"ORVO_HEADLESS_JOURNAL", journal.string()}}),
                                  root);
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_NE(TestSupport::readWholeFile(journal).find("webview.load https://mail.example.com/ 60"), std::string::npos);

    const auto empty = makeStubBundle("Empty", {{"OrvoHostPath", Plist::Value(builtHost.string())}});
    const auto refused = run(stubOf(empty));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "This app can't open\nIts settings are missing or damaged. Remove it and install it again from Orvo.\n");
}

// Without a display the app does not run unseen: it says why and ends with status 1,
// before it reads or touches anything of the app's.
TEST_F(StubLauncher, BuiltHostWithoutADisplaySaysSoAndEndsWithStatusOne) {
    const OrvoCore::AppRecord record("0f8fad5b-d9cb-469f-a165-70867728950e", "Mail", OrvoCore::AppKind::remote,
                                     "https://mail.example.com/", "https://mail.example.com/", std::nullopt, false, {},
                                     {}, {}, OrvoCore::WindowConfig(800, 600, "default"), "", Platform::Date{0}, "");
    const auto bundle = makeStubBundle("Mail", {{"OrvoHostPath", Plist::Value(builtHost.string())}});
    TestSupport::writeWholeFile(bundle / "Contents" / "Resources" / "app.json", record.toJSON());
    const std::string sentence =
        "This app needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set.\n";
    for (const auto& environment : {std::map<std::string, std::string>{},
                                    TestSupport::testEnvironment({{"HOME", home.string()},
                                                                  {"ORVO_HEADLESS", ""},
                                                                  {"DISPLAY", ""},
                                                                  {"WAYLAND_DISPLAY", ""}})}) {
        const auto result = runChild(stubOf(bundle), {}, environment, root);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, sentence);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(home / ".local" / "share" / "Orvo"));
}

// On a display the runtime loads its desktop platform, the module beside the library: a
// host folder without it, or with a module that is not one, says so and ends with status 1
// before it touches anything of the app's; the built host's module runs the app (here it
// finds no display to open).
TEST_F(StubLauncher, BuiltHostLoadsItsDesktopModuleOrSaysWhyNot) {
    const OrvoCore::AppRecord record("0f8fad5b-d9cb-469f-a165-70867728950e", "Mail", OrvoCore::AppKind::remote,
                                     "https://mail.example.com/", "https://mail.example.com/", std::nullopt, false, {},
                                     {}, {}, OrvoCore::WindowConfig(800, 600, "default"), "", Platform::Date{0}, "");
    const fs::path builtLibrary = builtHost / "Contents" / "Frameworks" / "libOrvoRuntime.dylib";
    const fs::path noModule = makeHost(root / "hosts", "NoModule", "io.nimbrel.orvo", builtLibrary);
    const fs::path notAModule = makeHost(root / "hosts", "NotAModule", "io.nimbrel.orvo", builtLibrary);
    fs::create_directories(notAModule / "Contents" / "Frameworks" / "orvo-runtime");
    fs::copy_file(noEntryLibrary, notAModule / "Contents" / "Frameworks" / "orvo-runtime" / "OrvoDesktop.so");
    // Without DISPLAY, a Wayland display that is not there: the toolkit cannot start.
    auto environment = TestSupport::testEnvironment({{"HOME", home.string()},
                                                     {"XDG_DATA_HOME", (root / "data").string()},
                                                     {"ORVO_HEADLESS", ""},
                                                     {"WAYLAND_DISPLAY", (root / "no-display").string()}});
    // The toolkit keeps its own allocations until the process ends: not ours to report.
    environment["ASAN_OPTIONS"] += (environment["ASAN_OPTIONS"].empty() ? "" : ":") + std::string("detect_leaks=0");
    const std::string reinstall = " Reinstall Orvo, then open the app again.\n";
    struct Case {
        const char* what;
        fs::path host;
        std::string start, end;
    };
    for (const auto& c : {
             Case{"no module", noModule,
                  "This app can't start: the desktop platform of Orvo could not be loaded (" +
                      (noModule / "Contents" / "Frameworks" / "orvo-runtime" / "OrvoDesktop.so").string() + ": ",
                  ")." + reinstall},
             Case{"a module without the entry point", notAModule,
                  "This app can't start: the desktop platform of Orvo (" +
                      (notAModule / "Contents" / "Frameworks" / "orvo-runtime" / "OrvoDesktop.so").string() +
                      ") has no entry point.",
                  reinstall},
             Case{"the built module", builtHost, "",
                  "This app needs a graphical session, but the display named by DISPLAY or WAYLAND_DISPLAY could "
                  "not be opened.\n"},
         }) {
        SCOPED_TRACE(c.what);
        const auto bundle = makeStubBundle(c.host.stem().string() + "App", {{"OrvoHostPath", Plist::Value(c.host.string())}});
        TestSupport::writeWholeFile(bundle / "Contents" / "Resources" / "app.json", record.toJSON());
        const auto result = runChild(stubOf(bundle), {}, environment, root);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.substr(0, c.start.size()), c.start) << result.err;
        ASSERT_GE(result.err.size(), c.end.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - c.end.size()), c.end) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(root / "data" / "Orvo"));
}

// A host may load the library by a relative name or through a symbolic link, then change its
// working folder before an app opens: the module is still the one beside the library's real
// file, and where none is there the app says so; never one found from the working folder or
// beside the link.
TEST_F(StubLauncher, DesktopModuleComesFromBesideTheLibraryNotTheWorkingFolder) {
    const fs::path builtLibrary = builtHost / "Contents" / "Frameworks" / "libOrvoRuntime.dylib";
    const fs::path elsewhere = root / "elsewhere";
    const auto layModule = [](const std::string& fixture, const fs::path& folder) {
        fs::create_directories(folder / "orvo-runtime");
        fs::copy_file(buildDir / "StubFixtures" / fixture / ("libOrvoStubFixtureModule" + fixture + ".so"),
                      folder / "orvo-runtime" / "OrvoDesktop.so");
    };
    for (const fs::path& folder : {elsewhere, elsewhere / "lib"}) layModule("Elsewhere", folder);
    const auto environment = TestSupport::testEnvironment({{"HOME", home.string()},
                                                           {"ORVO_HEADLESS", ""},
                                                           {"WAYLAND_DISPLAY", (root / "no-display").string()}});
    const std::string notLoaded = "This app can't start: the desktop platform of Orvo could not be loaded (";
    // Each case has a folder of its own: the library's real file in real/lib, a link to it in
    // links; the host starts in `working` (below the case's folder) and loads `name`.
    enum class Link { none, withoutModule, withModule };
    struct Case {
        const char* what;
        bool moduleBeside;  // beside the real file
        Link link;
        const char* working;
        const char* name;  // relative to the case's folder when it does not start with "."
    };
    const Case cases[] = {
        {"a relative name, a module beside the library", true, Link::none, "real", "./lib/libOrvoRuntime.so"},
        {"a relative name, no module beside the library", false, Link::none, "real", "./lib/libOrvoRuntime.so"},
        {"a link in another folder without a module", true, Link::withoutModule, "real", "links/libOrvoRuntime.so"},
        {"a link in another folder with a module of its own", true, Link::withModule, "real", "links/libOrvoRuntime.so"},
        {"a link beside a module, to a library without one", false, Link::withModule, "real", "links/libOrvoRuntime.so"},
        {"./libOrvoRuntime.so, a link in the working folder beside a module", true, Link::withModule, "links",
         "./libOrvoRuntime.so"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = root / ("case" + std::to_string(++number));
        fs::create_directories(folder / "real" / "lib");
        fs::copy_file(builtLibrary, folder / "real" / "lib" / "libOrvoRuntime.so");
        if (c.moduleBeside) layModule("Beside", folder / "real" / "lib");
        if (c.link != Link::none) {
            fs::create_directories(folder / "links");
            fs::create_symlink("../real/lib/libOrvoRuntime.so", folder / "links" / "libOrvoRuntime.so");
            if (c.link == Link::withModule) layModule("Elsewhere", folder / "links");
        }
        const std::string name = c.name[0] == '.' ? c.name : (folder / c.name).string();
        const auto result = runChild(buildDir / "RelativeLibraryHost", {name, elsewhere.string()}, environment,
                                     folder / c.working);
        EXPECT_EQ(result.out.find("working folder"), std::string::npos) << result.out;
        if (c.moduleBeside) {
            EXPECT_EQ(result.status, 7) << result.out << result.err;
            EXPECT_EQ(result.out, "the desktop module beside the library ran\n");
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.out;
        ASSERT_EQ(result.err.substr(0, notLoaded.size()), notLoaded) << result.err;
        // The module it names is the one beside the library's real file, by its absolute name.
        const std::string named = result.err.substr(notLoaded.size(), result.err.find(": ", notLoaded.size()) - notLoaded.size());
        EXPECT_TRUE(fs::path(named).is_absolute()) << named;
        EXPECT_EQ(fs::path(named), fs::canonical(folder / "real" / "lib") / "orvo-runtime" / "OrvoDesktop.so");
        const std::string end = "). Reinstall Orvo, then open the app again.\n";
        ASSERT_GE(result.err.size(), end.size());
        EXPECT_EQ(result.err.substr(result.err.size() - end.size()), end);
    }
}

TEST_F(StubLauncher, HostWithoutLibraryShowsTheAlertAndEndsWithStatusOne) {
    if (fallbackHostPresent()) GTEST_SKIP() << "a host is installed at /Applications/Orvo.app";
    const auto host = makeHost(root / "hosts", "Orvo", "io.nimbrel.orvo", std::nullopt);
    const auto bundle = makeStubBundle("Mail", {{"OrvoHostPath", Plist::Value(host.string())},
                                                {"OrvoHostBundleID", Plist::Value("io.nimbrel.orvo")}});
    const auto result = run(stubOf(bundle));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, alertText);
    EXPECT_EQ(result.out, "");
}

// With a display the alert is a real dialog, and the stub ends only once it is closed.
TEST_F(StubLauncher, AlertWaitsForTheDialogOnADisplay) {
    if (fallbackHostPresent()) GTEST_SKIP() << "a host is installed at /Applications/Orvo.app";
    ORVO_REQUIRE(fs::exists("/usr/bin/xvfb-run") && fs::exists("/usr/bin/xdotool") && fs::exists("/usr/bin/dbus-run-session") &&
                     fs::exists("/usr/lib/x86_64-linux-gnu/libgtk-4.so.1"),
                 "needs xvfb-run, dbus-run-session, xdotool and GTK 4");
    const auto bundle = makeStubBundle("Mail", {});
    const fs::path script = root / "dialog.sh";
    TestSupport::writeWholeFile(script,
                                "\"$1\" >/dev/null 2>\"$2\" &\n"
                                "pid=$!\n"
                                "win=$(timeout 30 xdotool search --sync --onlyvisible --pid $pid | head -1)\n"
                                "sleep 0.5\n"
                                "kill -0 $pid 2>/dev/null && echo waiting\n"
                                "xdotool windowfocus --sync \"$win\" key Return\n"
                                "wait $pid\n"
                                "echo status $?\n");
    // The toolkit keeps its own allocations until the process ends: not ours to report.
    auto environment = TestSupport::testEnvironment({{"HOME", home.string()}});
    environment["ASAN_OPTIONS"] += (environment["ASAN_OPTIONS"].empty() ? "" : ":") + std::string("detect_leaks=0");
    // A session bus of its own, which starts none of the services the machine has installed.
    const auto result = runChild("/usr/bin/xvfb-run",
                                 {"-a", "dbus-run-session", "--config-file=" ORVO_SOURCE_DIR "/Tests/EndToEnd/session-bus.conf",
                                  "--", "/bin/bash", script.string(), stubOf(bundle).string(), (root / "err").string()},
                                 environment, root, std::chrono::seconds(90));
    EXPECT_EQ(result.out, "waiting\nstatus 1\n") << result.err;
    EXPECT_EQ(TestSupport::readWholeFile(root / "err").substr(0, alertText.size()), alertText);
}

TEST_F(StubLauncher, LibraryWithoutEntryPointEndsWithStatusTwoAndTheExactLine) {
    const auto host = makeHost(root / "hosts", "Orvo", "io.nimbrel.orvo", noEntryLibrary);
    const auto bundle = makeStubBundle("Mail", {{"OrvoHostPath", Plist::Value(host.string())}});
    const auto result = run(stubOf(bundle));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, noEntryText);
    EXPECT_EQ(result.err.size(), 33u);
}

TEST_F(StubLauncher, OutsideABundleOnlyTheFallbackIsTried) {
    if (fallbackHostPresent()) GTEST_SKIP() << "a host is installed at /Applications/Orvo.app";
    // A registered host in ~/Applications does not count without a bundle to name it.
    makeHost(home / "Applications", "Orvo", "io.nimbrel.orvo", returningLibrary);
    const fs::path loose = root / "stub";
    fs::copy_file(stubProgram, loose);
    const auto result = run(loose);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, alertText);
}

// The hosts registered for the bundle identifier, and which one is used.
TEST_F(StubLauncher, RegisteredHostsAreTriedInNameOrderAndTheFirstThatLoadsWins) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::optional<fs::path>>> hosts;  // in ~/Applications
        int status;
    };
    const std::vector<Case> cases{
        {"first loads, lacks the entry point: no later host is tried", {{"A", noEntryLibrary}, {"B", returningLibrary}}, 2},
        {"first loads and runs", {{"A", returningLibrary}, {"B", noEntryLibrary}}, 0},
        {"a host without its library is passed over", {{"A", std::nullopt}, {"B", returningLibrary}}, 0},
        {"names sort by bytes: Z before a", {{"a", noEntryLibrary}, {"Z", returningLibrary}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home / "Applications");
        for (const auto& [name, library] : c.hosts) makeHost(home / "Applications", name, "io.nimbrel.orvo", library);
        // Another application with a different identifier is never a candidate.
        makeHost(home / "Applications", "0Other", "io.nimbrel.other", noEntryLibrary);
        const auto bundle = makeStubBundle(std::string("App") + std::to_string(&c - cases.data()),
                                           {{"OrvoHostBundleID", Plist::Value("io.nimbrel.orvo")}});
        const auto result = run(stubOf(bundle));
        EXPECT_EQ(result.status, c.status) << result.err;
    }
}

TEST_F(StubLauncher, HostPathThatIsNotATextOrNotLoadableFallsThroughToTheBundleIdentifier) {
    makeHost(home / "Applications", "Orvo", "io.nimbrel.orvo", returningLibrary);
    const auto broken = makeHost(root / "hosts", "Broken", "io.nimbrel.orvo", std::nullopt);
    const auto numberPath = makeStubBundle("Number", {{"OrvoHostPath", Plist::Value(std::int64_t{42})},
                                                      {"OrvoHostBundleID", Plist::Value("io.nimbrel.orvo")}});
    const auto missingLibrary = makeStubBundle("Missing", {{"OrvoHostPath", Plist::Value(broken.string())},
                                                           {"OrvoHostBundleID", Plist::Value("io.nimbrel.orvo")}});
    for (const auto& bundle : {numberPath, missingLibrary}) {
        const auto result = run(stubOf(bundle));
        EXPECT_EQ(result.status, 0) << bundle << result.err;
        EXPECT_EQ(result.out, "fixture entry point ran\n");
    }
}

TEST_F(StubLauncher, HostPathsLongerThan981BytesCountAsNotFound) {
    if (fallbackHostPresent()) GTEST_SKIP() << "a host is installed at /Applications/Orvo.app";
    // Builds a host folder whose path has exactly `bytes` UTF-8 bytes, made of
    // two-byte characters where `multibyte` is set.
    auto hostOfLength = [&](std::size_t bytes, bool multibyte) {
        fs::path path = root / (multibyte ? "m" : "a");
        const std::string unit = multibyte ? "\xC3\xA9" : "x";  // "é" or "x"
        while (path.string().size() + 1 + 200 < bytes) path /= [&] {
                std::string part;
                while (part.size() + unit.size() <= 200) part += unit;
                return part;
            }();
        std::string last;
        while (path.string().size() + 1 + last.size() + unit.size() <= bytes) last += unit;
        while (path.string().size() + 1 + last.size() < bytes) last += "y";
        path /= last;
        EXPECT_EQ(path.string().size(), bytes);
        fs::create_directories(path / "Contents" / "Frameworks");
        fs::copy_file(returningLibrary, path / "Contents" / "Frameworks" / "libOrvoRuntime.dylib");
        return path;
    };
    struct Case {
        std::size_t bytes;
        bool multibyte;
        int status;
    };
    for (const auto& c : {Case{981, false, 0}, Case{982, false, 1}, Case{981, true, 0}, Case{982, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.multibyte ? " bytes of two-byte characters" : " bytes"));
        const auto host = hostOfLength(c.bytes, c.multibyte);
        const auto bundle = makeStubBundle("Long" + std::to_string(c.bytes) + (c.multibyte ? "m" : ""),
                                           {{"OrvoHostPath", Plist::Value(host.string())}});
        const auto result = run(stubOf(bundle));
        EXPECT_EQ(result.status, c.status) << result.err;
    }
}

TEST_F(StubLauncher, RelativeHostPathIsNeverLoaded) {
    if (fallbackHostPresent()) GTEST_SKIP() << "a host is installed at /Applications/Orvo.app";
    // A relative path would name a library below whatever folder the app starts in.
    makeHost(root, "Orvo", "io.nimbrel.orvo", returningLibrary);
    const auto bundle = makeStubBundle("Relative", {{"OrvoHostPath", Plist::Value("Orvo.app")}});
    const auto result = run(stubOf(bundle));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

}  // namespace
