/*
 * Exercises building an app bundle from a record, and resolving requests for files of the packaged
 * app inside such a bundle. The fixture gives each test its own temporary tree with a fake host
 * and stub, and its create() forwards to StubBundle::create with a destination in that tree.
 * Creation tests then read the disk back, and exact folder listings show missing files as well as
 * leftovers. Failures are injected through a FileManager subclass that throws before a chosen
 * step. Name cleaning and request resolution run over tables of input and expected result, where
 * an empty optional means the request is refused.
 */
#include "OrvoCore/StubBundle.hpp"

#include "OrvoCore/Registry.hpp"
#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>

namespace fs = std::filesystem;
namespace Plist = Platform::PropertyList;
using namespace OrvoCore;
using Platform::Files::read;
using Platform::Files::writeAtomically;

namespace {

// Only the name and id vary between tests. The date and the other values are fixed, so two records
// made from the same arguments hold the same data.
AppRecord makeRecord(std::string name, std::string id = "0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b") {
    return AppRecord(std::move(id), std::move(name), AppKind::packaged, "orvo-app://app/index.html", "orvo-app://app/",
                     std::nullopt, true, {}, {}, {}, WindowConfig(1200, 800, "default"), "", Platform::Date{1740821400},
                     "package");
}

// Lists one level by bare name, without descending or following links, so a dangling link is still
// listed. The iterator throws if the folder is missing; an "is empty" check therefore also proves
// that the folder exists.
std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// Owns a temporary tree per test, so bundles made by one test cannot take names from another.
class StubBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp = Platform::Files::makeTemporaryFolder("stub-bundle-test");
        // The stub sits inside the fake host at the relative path the library publishes, as it
        // would in an installed host.
        stub = temp / "host" / "Orvo.app" / std::string(StubBundle::stubRelativePath);
        fs::create_directories(stub.parent_path());
        // Mode 0600 has no execute bit. The 0755 later found in the bundle must then come from
        // create() setting it, not from copying the stub's mode.
        writeAtomically(stub, "#!/bin/sh\nexit 0\n", 0600);
        // The path is set but the folder is not made, so create() has to make the missing parents
        // itself.
        destination = temp / "home" / "Applications" / "Orvo Apps";
    }
    // remove_all deletes symbolic links themselves and not their targets. This matters because
    // some tests put links to "/" and "/etc/passwd" in the tree.
    void TearDown() override { fs::remove_all(temp); }

    // The record text is a fixed JSON string unrelated to the record argument, which lets tests
    // see that app.json receives exactly the text passed in. The last parameter lets a test swap
    // in a file manager that fails.
    fs::path create(const AppRecord& record, const std::optional<std::string>& icon = std::nullopt,
                    const std::optional<fs::path>& package = std::nullopt,
                    StubBundle::FileManager& files = StubBundle::defaultFileManager()) {
        return StubBundle::create(record, R"({"id":"record"})", (temp / "host" / "Orvo.app").string(), stub, icon,
                                  package, destination, files);
    }

    // Both stub and destination lie under temp, so removing temp cleans up everything.
    fs::path temp, stub, destination;
};

}  // namespace

TEST_F(StubBundleTest, CreateWritesEveryFileInPlace) {
    // A package with a nested folder and its own "app.json".
    fs::path package = temp / "package";
    // The package's own app.json must land in Resources/app while the record goes to
    // Resources/app.json. The different contents show that neither overwrote the other.
    fs::create_directories(package / "js");
    writeAtomically(package / "index.html", "<h1>hi</h1>");
    writeAtomically(package / "app.json", R"({"start_url":"index.html"})");
    writeAtomically(package / "js" / "main.js", "console.log(1)");

    AppRecord record = makeRecord("Mail");
    // The length 10 is explicit (4 letters, a NUL, 5 letters). Built from the literal alone, the
    // string would stop at the NUL and binary icon data would go untested.
    fs::path bundle = create(record, std::string("icns\0bytes", 10), package);
    EXPECT_EQ(bundle, destination / "Mail.app");

    fs::path contents = bundle / "Contents";
    EXPECT_EQ(entries(bundle), (std::set<std::string>{"Contents"}));
    // Comparing whole sets also fails on an unexpected extra file, which single lookups would
    // miss.
    EXPECT_EQ(entries(contents), (std::set<std::string>{"Info.plist", "MacOS", "Resources"}));
    EXPECT_EQ(read(contents / "MacOS" / "stub"), read(stub));
    struct stat info {};
    ASSERT_EQ(::stat((contents / "MacOS" / "stub").c_str(), &info), 0);
    // The mask 07777 keeps the set-id and sticky bits as well as the permissions, so any of those
    // being set would fail too.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(read(contents / "Resources" / "app.json"), R"({"id":"record"})");
    EXPECT_EQ(read(contents / "Resources" / "AppIcon.icns"), std::string("icns\0bytes", 10));
    EXPECT_EQ(read(contents / "Resources" / "app" / "app.json"), R"({"start_url":"index.html"})");
    EXPECT_EQ(read(contents / "Resources" / "app" / "js" / "main.js"), "console.log(1)");
    // No staging folder is left beside the bundle.
    EXPECT_EQ(entries(destination), (std::set<std::string>{"Mail.app"}));

    auto plist = Plist::readDictionary(contents / "Info.plist");
    ASSERT_TRUE(plist);
    // The file read back must equal the dictionary built in memory, so nothing is lost or retyped
    // in writing. The host path is the app folder, not the stub inside it.
    EXPECT_EQ(*plist, StubBundle::infoPlist(record, (temp / "host" / "Orvo.app").string()));
}

TEST_F(StubBundleTest, InfoPlistHoldsTheEighteenKeys) {
    AppRecord record = makeRecord("R&D <Tools>", "AbC-1");
    auto plist = StubBundle::infoPlist(record, "/Applications/Orvo.app");
    // The 16 texts below, one boolean and one array make 18. Checking the size first means a key
    // added to infoPlist fails here until it is listed.
    ASSERT_EQ(plist.size(), 18u);
    const std::pair<const char*, const char*> texts[] = {
        {"CFBundleIdentifier", "io.nimbrel.orvo.web.AbC-1"},
        {"CFBundleName", "R&D <Tools>"},
        {"CFBundleDisplayName", "R&D <Tools>"},
        {"CFBundleExecutable", "stub"},
        {"CFBundleIconFile", "AppIcon"},
        {"CFBundlePackageType", "APPL"},
        {"CFBundleShortVersionString", "1.0"},
        {"CFBundleVersion", "1"},
        {"CFBundleInfoDictionaryVersion", "6.0"},
        {"LSMinimumSystemVersion", "14.0"},
        {"NSPrincipalClass", "NSApplication"},
        {"NSCameraUsageDescription", "R&D <Tools> asked to use the camera."},
        {"NSMicrophoneUsageDescription", "R&D <Tools> asked to use the microphone."},
        {"OrvoHostPath", "/Applications/Orvo.app"},
        {"OrvoHostBundleID", "io.nimbrel.orvo"},
        {"OrvoAppID", "AbC-1"},
    };
    // Names keep "&", "<" and ">" raw in the dictionary; escaping belongs to the writing of the
    // file. The id keeps its mixed case.
    for (auto [key, value] : texts) EXPECT_EQ(Plist::stringValue(plist, key), value) << key;
    EXPECT_EQ(plist.at("NSHighResolutionCapable"), Plist::Value(true));
    // This pointer and the one below point into plist, so it must outlive them. Each is tested for
    // null before its size is read.
    const Plist::Array* types = plist.at("CFBundleURLTypes").array();
    ASSERT_TRUE(types && types->size() == 1);
    const Plist::Dictionary* type = types->front().dictionary();
    ASSERT_TRUE(type && type->size() == 2);
    EXPECT_EQ(Plist::stringValue(*type, "CFBundleURLName"), record.bundleID());
    // The URL scheme is "orvo-" plus the record id, so id "AbC-1" gives "orvo-AbC-1" with its case
    // unchanged.
    EXPECT_EQ(type->at("CFBundleURLSchemes"), Plist::Value(Plist::Array{Plist::Value("orvo-AbC-1")}));
}

// A site names itself; a character XML cannot carry must not make it impossible to install.
TEST_F(StubBundleTest, NamesWithCharactersXmlCannotCarryStillInstall) {
    // Sixteen bytes, counted so that the NUL before "y" is kept. The bytes EF BF BE are one
    // character, U+FFFE, which XML does not allow.
    const AppRecord record = makeRecord(std::string("Bell\x07 \x1b[0m\xEF\xBF\xBEx\x00y", 16));
    const fs::path bundle = create(record);
    const auto plist = Plist::readDictionary(bundle / "Contents" / "Info.plist");
    ASSERT_TRUE(plist);
    // Each forbidden character becomes one U+FFFD: the bell, the escape, U+FFFE (one mark for
    // three bytes) and the NUL. The "[0m" after the escape is ordinary text and stays.
    const std::string shown = "Bell\uFFFD \uFFFD[0m\uFFFDx\uFFFDy";
    EXPECT_EQ(Plist::stringValue(*plist, "CFBundleName"), shown);
    EXPECT_EQ(Plist::stringValue(*plist, "CFBundleDisplayName"), shown);
    EXPECT_EQ(Plist::stringValue(*plist, "NSCameraUsageDescription"), shown + " asked to use the camera.");
    // The JSON text is passed in separately, so the replacement made for the property list leaves
    // it alone.
    EXPECT_EQ(read(bundle / "Contents" / "Resources" / "app.json"), R"({"id":"record"})");
}

TEST_F(StubBundleTest, WithoutIconOrPackageTheirFilesAreAbsent) {
    fs::path bundle = create(makeRecord("Notes"));
    EXPECT_EQ(entries(bundle / "Contents" / "Resources"), (std::set<std::string>{"app.json"}));
    auto plist = Plist::readDictionary(bundle / "Contents" / "Info.plist");
    ASSERT_TRUE(plist);
    // The key names an icon even though no icon file was written, so its presence does not prove
    // that AppIcon.icns exists.
    EXPECT_EQ(Plist::stringValue(*plist, "CFBundleIconFile"), "AppIcon");
}

TEST_F(StubBundleTest, TakenNamesGetTheNextNumber) {
    fs::create_directories(destination / "Mail.app");
    fs::create_directories(destination / "Mail 2.app");
    // Numbering starts at 2 for the second holder of a name. With "Mail.app" and "Mail 2.app"
    // taken, the next free one is "Mail 3.app".
    EXPECT_EQ(create(makeRecord("Mail")), destination / "Mail 3.app");
    // Items of any kind count: a plain file, an empty folder, a dangling link.
    writeAtomically(destination / "Chat.app", "");
    fs::create_directory(destination / "Chat 2.app");
    // An existence test that follows links reports false for a dangling one, so the name would
    // wrongly look free. The link itself has to be examined.
    fs::create_symlink(temp / "nowhere", destination / "Chat 3.app");
    EXPECT_EQ(create(makeRecord("Chat")), destination / "Chat 4.app");
    // On POSIX a folder can be renamed over an empty folder without an error. This check proves
    // that the existing empty folder was not replaced that way.
    EXPECT_TRUE(fs::is_empty(destination / "Chat 2.app"));
    EXPECT_EQ(create(makeRecord("Chat")), destination / "Chat 5.app");
    // The cleaned name is used (the blank left where the dots were stays).
    EXPECT_EQ(create(makeRecord("../News/Daily: Today")), destination / " News Daily  Today.app");
}

TEST_F(StubBundleTest, ConcurrentCreatesNeverShareABundle) {
    // The vector is sized before the threads start and each thread writes its own element, so no
    // lock is needed. Growing it meanwhile would move the elements.
    std::vector<fs::path> made(6);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. An exception
    // leaving create() here would end the process rather than fail the test.
    for (std::size_t i = 0; i < made.size(); ++i) threads.emplace_back([&, i] { made[i] = create(makeRecord("Mail")); });
    for (auto& t : threads) t.join();
    // Six different paths mean that no two threads were given the same name.
    EXPECT_EQ(std::set<fs::path>(made.begin(), made.end()).size(), made.size());
    // Six entries on disk show that every bundle exists and that no thread left a staging folder.
    EXPECT_EQ(entries(destination).size(), made.size());
}

namespace {

// Fails the chosen step.
struct FailingFiles : StubBundle::FileManager {
    // Left empty it matches no step, and every operation goes through to the base class.
    std::string failAt;
    // Called before the base operation, so the failing step has done no work of its own; what must
    // be cleaned up comes from earlier steps.
    void check(const char* step, const fs::path& path) {
        if (failAt == step) throw fs::filesystem_error("injected", path, std::make_error_code(std::errc::io_error));
    }
    void writeFile(const fs::path& file, std::string_view bytes) override {
        // Icon and other files share this method, and the file name tells them apart. That allows
        // a failure at the icon, separate from one at the first other write.
        check(file.filename() == "AppIcon.icns" ? "icon" : "write", file);
        FileManager::writeFile(file, bytes);
    }
    void copyFile(const fs::path& from, const fs::path& to) override {
        check("copy", to);
        FileManager::copyFile(from, to);
    }
    void setPermissions(const fs::path& file, fs::perms permissions) override {
        check("chmod", file);
        FileManager::setPermissions(file, permissions);
    }
    void copyFolder(const fs::path& from, const fs::path& to) override {
        check("package", to);
        FileManager::copyFolder(from, to);
    }
};

}  // namespace

TEST_F(StubBundleTest, AFailedCreateLeavesNothingBehindAndARetryKeepsTheName) {
    fs::path package = temp / "package";
    fs::create_directories(package);
    writeAtomically(package / "index.html", "x");
    // Every step fails in turn, with both an icon and a package supplied, since otherwise "icon"
    // and "package" might not be reached and nothing would throw.
    for (const char* step : {"write", "copy", "chmod", "icon", "package"}) {
        SCOPED_TRACE(step);
        FailingFiles files;
        files.failAt = step;
        EXPECT_THROW(create(makeRecord("Mail"), "icon", package, files), fs::filesystem_error);
        // The listing throws if the folder is absent, so the destination itself must remain, with
        // neither a bundle nor a staging folder in it.
        EXPECT_TRUE(entries(destination).empty());
    }
    // A missing stub or package fails the same way.
    EXPECT_THROW(StubBundle::create(makeRecord("Mail"), "{}", "/h", temp / "no-stub", std::nullopt, std::nullopt,
                                    destination),
                 fs::filesystem_error);
    // Here the real file manager meets the error, which shows that cleanup does not depend on the
    // injected one.
    EXPECT_THROW(create(makeRecord("Mail"), std::nullopt, temp / "no-package"), fs::filesystem_error);
    // A host path a property list cannot hold.
    EXPECT_THROW(StubBundle::create(makeRecord("Mail"), "{}", "/h\x07", stub, std::nullopt, std::nullopt, destination),
                 Plist::WriteError);
    EXPECT_TRUE(entries(destination).empty());

    // The plain "Mail.app" shows that none of the failed attempts kept the name; a leftover would
    // have pushed this one to "Mail 2.app".
    EXPECT_EQ(create(makeRecord("Mail")), destination / "Mail.app");
}

TEST_F(StubBundleTest, CopyingAPackageNeverFollowsLinksOutOfIt) {
    fs::path outside = temp / "outside";
    // The target exists and is readable, so a link to it being left out cannot be explained by a
    // missing file.
    fs::create_directories(outside);
    writeAtomically(outside / "secret", "secret");
    fs::path package = temp / "package";
    fs::create_directories(package / "sub");
    writeAtomically(package / "index.html", "x");
    writeAtomically(package / "sub" / "page.html", "page");
    // A relative target is resolved from the folder holding the link. So "../index.html" in "sub"
    // stays in the package, while "../outside/secret" at the top leaves it. The package's parent,
    // temp, also holds the destination, so following ".." would copy the growing bundle into
    // itself.
    fs::create_symlink("sub/page.html", package / "inner");         // inside: kept as a link
    fs::create_symlink("../index.html", package / "sub" / "up");    // inside: kept
    fs::create_symlink("sub", package / "folder-link");             // inside: kept, not descended
    fs::create_symlink(outside / "secret", package / "absolute");   // absolute: left out
    fs::create_symlink("../outside/secret", package / "escape");    // climbs out: left out
    fs::create_symlink("..", package / "parent");                   // would loop: left out
    fs::create_symlink("/", package / "root");                      // whole disk: left out
    fs::create_symlink("missing", package / "dangling");            // nothing there: left out
    fs::create_symlink(package / "index.html", package / "abs-in"); // absolute, even inside: left out

    fs::path app = create(makeRecord("Pack"), std::nullopt, package) / "Contents" / "Resources" / "app";
    // Six of the eight links at the top level are left out; "sub", a real folder, is copied with
    // its contents.
    EXPECT_EQ(entries(app), (std::set<std::string>{"index.html", "sub", "inner", "folder-link"}));
    EXPECT_EQ(entries(app / "sub"), (std::set<std::string>{"page.html", "up"}));
    EXPECT_TRUE(fs::is_symlink(app / "inner"));
    // Reading follows the link, so this shows that its target was copied too and that the link
    // resolves from its new place.
    EXPECT_EQ(read(app / "inner"), "page");
    EXPECT_EQ(read(app / "sub" / "up"), "x");
    EXPECT_EQ(read(app / "folder-link" / "page.html"), "page");
}

TEST(StubBundleNames, FileNameCleansNames) {
    const std::string hundred(100, 'a');
    // The results fit one order: forbidden characters become blanks, outer blanks go, then leading
    // dots, then the cut to 80. So "  .Notes  " gives "Notes", but ". Notes" keeps the blank
    // behind its dot. In the ". .." case the dropped dot and the cut leave " .." and blanks;
    // without the blanks that is "..", the parent folder, so the default name is used. Literals
    // split in two stop a hex escape from taking in following letters such as "b".
    const std::pair<std::string, std::string> cases[] = {
        {"Mail", "Mail"},
        {"News/Daily: Today", "News Daily  Today"},
        {"a\\b", "a b"},
        {"", "Web App"},
        {"...", "Web App"},
        {"   ", "Web App"},
        {"/:\\", "Web App"},
        {". . .", " . ."},  // only the first dot goes: a blank follows it
        {"..Notes", "Notes"},
        {". Notes", " Notes"},
        {"  .Notes  ", "Notes"},
        {"\tTabbed\t", "Tabbed"},
        {"line\nbreak\r\nend", "line break  end"},
        {std::string("nul\0byte", 8), "nul byte"},
        {"a\xC2\x85" "b\u2028c\u2029d", "a b c d"},   // NEL, line and paragraph separators
        {"soft\u00ADhyphen\u200Bzero", "soft hyphen zero"},  // format characters
        {"\U0001F468\u200D\U0001F4BB", "\U0001F468 \U0001F4BB"},  // a joiner is a format character
        {".\u0301x", ".\u0301x"},  // a dot with a combining mark is not a dot
        {"\u3000wide\u3000", "wide"},
        {hundred, std::string(80, 'a')},
        {std::string(78, 'a') + "   tail", std::string(78, 'a')},
        {"caf\u00e9", "caf\u00e9"},
        {"\xFF" "bad", "\uFFFD" "bad"},
        // The 80-character cut must not leave a name that means a folder.
        {"x" + std::string(1, '.') + " .." + std::string(90, ' ') + "y", "x. .."},
        {". .." + std::string(90, ' ') + "y", "Web App"},
        {". ." + std::string(90, ' ') + "y", "Web App"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(StubBundle::fileName(input), expected) << testing::PrintToString(input);
    }
    // 80 user-perceived characters, not bytes or scalars.
    std::string flags;
    // One flag is two scalars and eight bytes in UTF-8 but a single character to a reader. The 80
    // kept flags are 160 scalars; a cut by scalars would keep 40.
    for (int i = 0; i < 90; ++i) flags += "\U0001F1EF\U0001F1F5";
    std::string expected;
    for (int i = 0; i < 80; ++i) expected += "\U0001F1EF\U0001F1F5";
    EXPECT_EQ(StubBundle::fileName(flags), expected);
}

TEST(StubBundleNames, HostPlaces) {
    // Spelled out as literals because the fixture builds its stub path from the constant and would
    // silently follow a change to it.
    EXPECT_EQ(StubBundle::runtimeRelativePath, "Contents/Frameworks/libOrvoRuntime.dylib");
    EXPECT_EQ(StubBundle::stubRelativePath, "Contents/Resources/OrvoStub");
}

TEST_F(StubBundleTest, PackagedFileStaysInsideTheAppFolder) {
    fs::path root = temp / "bundle" / "app";
    fs::create_directories(root / "sub");
    // "app2" begins with the root's own path as text, so a plain prefix comparison without a
    // separator would let it through.
    fs::create_directories(temp / "bundle" / "app2");
    writeAtomically(temp / "bundle" / "secret", "secret");
    writeAtomically(temp / "bundle" / "app2" / "x", "x");
    writeAtomically(root / "index.html", "home");
    writeAtomically(root / "sub" / "index.html", "sub");
    fs::create_symlink("sub/index.html", root / "inner");
    fs::create_symlink("sub/missing", root / "dangling-in");
    fs::create_symlink("../secret", root / "escape");
    fs::create_symlink(temp / "bundle", root / "escape-dir");
    fs::create_symlink("/etc/passwd", root / "passwd");
    fs::create_symlink(temp / "nowhere", root / "dangling-out");

    // Expected paths keep the root as it was given, and "inner" comes back under its own name.
    // Links are judged but not replaced by their targets.
    const std::string r = root.string();
    // A result says where a file would be, not that it exists: "js/main.js" is not created here.
    // An empty path or a final "/" gets "index.html", while "sub/.." names the root without one.
    // Decoding happens before ".." is resolved, so "%2e%2e/secret" becomes "../secret" and is
    // refused. Steps may leave the root and come back: "../app/index.html" ends inside and is
    // accepted.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", r + "/index.html"},
        {"/", r + "/index.html"},
        {"sub/", r + "/sub/index.html"},
        {"/sub/", r + "/sub/index.html"},
        {"js/main.js", r + "/js/main.js"},
        {"/js/main.js", r + "/js/main.js"},
        {"a%20b.txt", r + "/a b.txt"},
        {"caf%C3%A9", r + "/caf\u00e9"},
        {"sub/../index.html", r + "/index.html"},
        {"sub/./x/../y", r + "/sub/y"},
        {"sub/..", r},
        {".", r},
        {"//double//slash", r + "/double/slash"},
        {"/etc/passwd", r + "/etc/passwd"},  // a leading "/" stays inside the folder
        {"%FF", r + "/%FF"},                 // not UTF-8 once decoded: used as it came
        {"%zz", r + "/%zz"},                 // malformed escape: used as it came
        {"%252e%252e/secret", r + "/%2e%2e/secret"},  // decoded once only
        {"..\u0301/x", r + "/..\u0301/x"},   // not ".." on disk
        {"inner", r + "/inner"},             // a link that stays inside
        // Climbing out, plainly, encoded or mixed.
        {"..", std::nullopt},
        {"../secret", std::nullopt},
        {"/../secret", std::nullopt},
        {"sub/../../secret", std::nullopt},
        {"%2e%2e/secret", std::nullopt},
        {"%2E%2E%2Fsecret", std::nullopt},
        {"..%2fsecret", std::nullopt},
        {"../app2/x", std::nullopt},         // a sibling whose name starts like the root
        {"../app/index.html", r + "/index.html"},
        // Through symbolic links inside the folder.
        {"escape", std::nullopt},
        {"escape-dir/secret", std::nullopt},
        {"escape-dir/", std::nullopt},
        {"passwd", std::nullopt},
        {"dangling-out", std::nullopt},
        {"dangling-in", std::nullopt},  // could be made to point anywhere later
        // NUL, raw or encoded.
        {"%00", std::nullopt},
        {"index.html%00.png", std::nullopt},
        {std::string("index\0.html", 11), std::nullopt},
    };
    for (const auto& [request, expected] : cases) {
        auto file = StubBundle::packagedFile(root, request);
        if (expected) {
            EXPECT_EQ(file, fs::path(*expected)) << testing::PrintToString(request);
        } else {
            // Prints the path wrongly returned, since the failed condition alone would not show
            // where the request led.
            EXPECT_FALSE(file) << testing::PrintToString(request) << " gave " << file.value_or("");
        }
    }
    // The root may be written with "." parts or a final "/".
    EXPECT_EQ(StubBundle::packagedFile(temp / "bundle" / "." / "app" / "", "sub/"), root / "sub" / "index.html");
    // The unusual spelling of the root must not weaken the refusal either.
    EXPECT_FALSE(StubBundle::packagedFile(temp / "bundle" / "." / "app" / "", "../secret"));
}

TEST_F(StubBundleTest, PackagedFileRefusesARootReachedThroughALinkOnlyWhenLeavingIt) {
    // The app folder itself may lie behind a link; files inside it are still served.
    fs::path real = temp / "real-app";
    fs::create_directories(real);
    writeAtomically(real / "index.html", "home");
    writeAtomically(temp / "secret", "secret");
    fs::create_symlink(real, temp / "linked-app");
    // The answer keeps the "linked-app" spelling. Comparing a resolved file with an unresolved
    // root would refuse every file here, so both sides need the same treatment.
    EXPECT_EQ(StubBundle::packagedFile(temp / "linked-app", ""), temp / "linked-app" / "index.html");
    // The link and its target share one parent, so "../secret" names the same outside file whether
    // or not the link is resolved first.
    EXPECT_FALSE(StubBundle::packagedFile(temp / "linked-app", "../secret"));
}

TEST_F(StubBundleTest, ABundleForARegistryRecord) {
    // The whole path: a record saved, listed, badge-stamped, bundled and removed.
    Registry registry(OrvoPaths(temp / "data").apps());
    AppRecord record = makeRecord("Mail");
    registry.save(record);
    // The badge is stored by id and the local record is not passed in, so the record encoded below
    // is the one that was saved.
    registry.setBadge(record.id, 4);
    ASSERT_EQ(registry.all().size(), 1u);
    fs::path bundle = StubBundle::create(record, Registry::encode(record), "/Applications/Orvo.app", stub, std::nullopt,
                                         std::nullopt, destination);
    // Comparing whole records shows that encoding, writing, reading and decoding lose no compared
    // field. The dereference relies on app.json having been written.
    EXPECT_EQ(Registry::decode(*read(bundle / "Contents" / "Resources" / "app.json")), record);
    EXPECT_EQ(registry.badge(record.id), 4);
    registry.remove(record.id);
    EXPECT_TRUE(registry.all().empty());
    // An id without a record reads as 0, so removal must clear the badge as well; otherwise the
    // old 4 would still be reported.
    EXPECT_EQ(registry.badge(record.id), 0);
}
