/*
 * Tests path cleaning and package writing. Most refusals go through the fixture's problem(), which
 * gives AppPackage::write an in-memory recorder and returns the refusal text, so a test can also
 * see that nothing was written first. The tests of real disk behaviour call write without a
 * recorder, inside a temporary folder, and read the files back. Together they pin down the order a
 * write must keep: check the whole package and encode the definition, then write the listed files,
 * then app.json.
 */
#include "OrvoCore/AppPackage.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace fs = std::filesystem;
using namespace OrvoCore;
using Platform::Json::Value;

namespace {

// Records what would be written instead of touching the disk.
class RecordingFileSystem : public AppPackage::FileSystem {
public:
    // The package folder itself arrives as an empty relative path, which is why the last test
    // expects "" before "a".
    void createFolder(const fs::path&, std::string_view relative) override { folders.emplace_back(relative); }
    void writeFile(const fs::path&, std::string_view relative, std::string_view bytes) override {
        files[std::string(relative)] = std::string(bytes);
        order.emplace_back(relative);
    }
    std::vector<std::string> folders;
    std::map<std::string, std::string> files;
    // Holds one entry per write in call order, so an empty list means that no file was written.
    std::vector<std::string> order;
};

// Each test gets a new fixture object and so its own folder, which lets several tests use the same
// "pkg" name.
class AppPackageTest : public ::testing::Test {
protected:
    void SetUp() override { temp = Platform::Files::makeTemporaryFolder("app-package-test"); }
    void TearDown() override { fs::remove_all(temp); }

    // Returns the refusal text, or "" when the package was accepted. Only Problem is caught: a
    // file system or encoding error escapes and fails the test instead of passing for a refusal.
    std::string problem(const std::vector<AppPackage::File>& files, const Value& definition = Value::object()) {
        RecordingFileSystem recorder;
        try {
            AppPackage::write(files, definition, temp / "pkg", recorder);
        } catch (const AppPackage::Problem& p) {
            // EXPECT is needed here because ASSERT returns without a value, which does not compile
            // in a function returning a string.
            EXPECT_TRUE(recorder.order.empty()) << "wrote before refusing: " << p.description;
            return p.description;
        }
        return "";
    }

    // The placeholder makes an absent file fail the comparison with a readable message and keeps
    // it distinct from an empty one.
    static std::string contents(const fs::path& file) { return Platform::Files::read(file).value_or("<missing>"); }

    fs::path temp;
};

}  // namespace

// Cleaning only collapses repeated slashes and drops a trailing one. Everything else is refused
// rather than repaired: a leading slash, a backslash, a NUL, ill-formed UTF-8, and any path
// component that starts with "." or "__". A single leading underscore is accepted, as are
// underscores or dots later in a name.
TEST(AppPackageSafePath, Cleaning) {
    // The NUL case passes its length, 10 + 1 + 3 = 14, because a plain literal would end at the
    // NUL. The literal before "etc" is split since "e" is a hex digit and would be read as part of
    // the escape.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"css//site.css/", "css/site.css"},
        {"a.b/c_d/e..f", "a.b/c_d/e..f"},
        {"_x/y", "_x/y"},
        {"index.html", "index.html"},
        {"x/_/y__", "x/_/y__"},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"//", std::nullopt},
        {"/index.html", std::nullopt},
        {"a\\b.html", std::nullopt},
        {"./index.html", std::nullopt},
        {"a/../b", std::nullopt},
        {"a/..", std::nullopt},
        {".git/config", std::nullopt},
        {"img/.hidden.png", std::nullopt},
        {"__MACOSX/x", std::nullopt},
        {"a/__init__.py", std::nullopt},
        // Tested on bytes: a combining mark after "/" or "." does not hide them.
        {"/\xCC\x81" "etc/passwd", std::nullopt},
        {"..\xCC\x81/x", std::nullopt},
        {"a/\xCC\x81../x", "a/\xCC\x81../x"},  // a name that merely contains ".."
        {std::string("index.html\0.js", 14), std::nullopt},
        {"bad\xFF.html", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(AppPackage::safePath(path), expected) << path;

    // At most 300 characters, counted as the user sees them and before cleaning.
    EXPECT_TRUE(AppPackage::safePath(std::string(300, 'a')));
    EXPECT_FALSE(AppPackage::safePath(std::string(301, 'a')));
    // 3 + 298 = 301 characters as given, but 300 once "a//" becomes "a/", so this fails only if
    // the length is taken before cleaning.
    EXPECT_FALSE(AppPackage::safePath("a//" + std::string(298, 'b')));
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "e\xCC\x81";  // 300 characters, 900 bytes
    EXPECT_TRUE(AppPackage::safePath(accented));
}

TEST_F(AppPackageTest, Limits) {
    EXPECT_EQ(problem({}), "an app needs at least one file");

    std::vector<AppPackage::File> files;
    for (int i = 0; i < 500; ++i) files.push_back({"f" + std::to_string(i) + ".html", ""});
    // The start page goes last, as file 501, so that erasing the first entry below leaves it in
    // place. Otherwise the second check would report a missing start page.
    files.push_back({"index.html", ""});
    EXPECT_EQ(problem(files), "at most 500 files and 50 MB");
    files.erase(files.begin());
    EXPECT_EQ(problem(files), "");  // exactly 500

    // (maxBytes - 1) + 1 is exactly the limit and is accepted; the one byte in b.js then exceeds
    // it.
    std::vector<AppPackage::File> large = {{"index.html", std::string(AppPackage::maxBytes - 1, 'x')}, {"a.js", "y"}};
    EXPECT_EQ(problem(large), "");
    large.push_back({"b.js", "z"});
    EXPECT_EQ(problem(large), "at most 500 files and 50 MB");
}

TEST_F(AppPackageTest, RefusalsComeBeforeAnyWrite) {
    struct Case {
        std::vector<AppPackage::File> files;
        const char* definition;
        std::string message;
    };
    // Duplicates are found after cleaning, ignoring case and treating composed and decomposed
    // accents as equal, and the message shows the cleaned path. A start_url that is not a string
    // or not a usable path falls back to index.html, while "index.html?x=1" is a usable path and
    // is looked up as it stands.
    const Case cases[] = {
        {{{"index.html", ""}, {"app.json", "{}"}}, "{}", "not a usable file path: app.json"},
        {{{"index.html", ""}, {"./app.json", "{}"}}, "{}", "not a usable file path: ./app.json"},
        {{{"index.html", ""}, {"x\\y", ""}}, "{}", "not a usable file path: x\\y"},
        {{{"index.html", ""}, {"Index.HTML", ""}}, "{}", "listed twice: Index.HTML"},
        {{{"index.html", ""}, {"css//a.css", ""}, {"CSS/A.css/", ""}}, "{}", "listed twice: CSS/A.css"},
        {{{"caf\xC3\xA9.html", ""}, {"cafe\xCC\x81.html", ""}}, R"({"start_url": "café.html"})",
         "listed twice: cafe\xCC\x81.html"},
        {{{"home.html", ""}}, "{}", "the start page index.html is not among the files"},
        {{{"home.html", ""}}, R"({"start_url": "/home.html"})", "the start page index.html is not among the files"},
        {{{"home.html", ""}}, R"({"start_url": "./home.html"})", "the start page index.html is not among the files"},
        {{{"home.html", ""}}, R"({"start_url": 5})", "the start page index.html is not among the files"},
        {{{"index.html", ""}}, R"({"start_url": "index.html?x=1"})",
         "the start page index.html?x=1 is not among the files"},
    };
    for (const auto& c : cases) EXPECT_EQ(problem(c.files, Platform::Json::parse(c.definition)), c.message) << c.message;
}

TEST_F(AppPackageTest, WritesFilesAndDefinition) {
    // Neither "deep" nor "pkg" exists yet, so write has to create the parents too.
    fs::path target = temp / "deep" / "pkg";
    Value definition = Platform::Json::parse(R"({"name": "Docs", "start_url": "docs//Start.html", "orvo": {"a/b": 1}})");
    // The name app.json is reserved only at the top level and in that exact case, so
    // assets/app.json and App.json are ordinary files. Checking App.json beside app.json needs a
    // case-sensitive file system.
    AppPackage::write({{"docs/start.html", "<h1>start</h1>"},
                       {"assets/app.json", "{\"asset\":true}"},
                       {"App.json", "upper"},
                       {"css//site.css/", "body{}"}},
                      definition, target);

    EXPECT_EQ(contents(target / "docs" / "start.html"), "<h1>start</h1>");
    EXPECT_EQ(contents(target / "assets" / "app.json"), "{\"asset\":true}");
    EXPECT_EQ(contents(target / "App.json"), "upper");
    EXPECT_EQ(contents(target / "css" / "site.css"), "body{}");

    // The start page names the file as it is spelled on disk.
    std::string written = contents(target / "app.json");
    // Starting from the given definition shows that its other keys, nested ones included, come
    // through unchanged.
    Value expected = definition;
    expected["start_url"] = "docs/start.html";
    EXPECT_EQ(Platform::Json::parse(written), expected);
    EXPECT_EQ(written, Platform::Json::writePretty(expected));  // sorted keys, pretty, "/" not escaped
}

// Any name the file system takes, up to its 255 bytes.
TEST_F(AppPackageTest, WritesTheLongestFileNames) {
    // 250 + 5 = 255 bytes, which leaves no room for a temporary name made by adding to the final
    // one.
    const std::string name = std::string(250, 'p') + ".html";
    AppPackage::write({{"docs/" + name, "long"}}, Platform::Json::parse(R"({"start_url": "docs/)" + name + "\"}"),
                      temp / "pkg");
    EXPECT_EQ(contents(temp / "pkg" / "docs" / name), "long");
}

TEST_F(AppPackageTest, WritingIntoAnExistingFolder) {
    fs::path target = temp / "pkg";
    fs::create_directories(target / "img");
    Platform::Files::writeAtomically(target / "keep.txt", "old");
    Platform::Files::writeAtomically(target / "index.html", "old index");
    Platform::Files::writeAtomically(target / "app.json", "{\"old\":true}");

    // Writing merges into the folder: listed files are replaced and unlisted ones stay. The
    // definition is replaced as a whole, so "old" disappears, and start_url is filled in although
    // the given object is empty.
    AppPackage::write({{"index.html", "new index"}, {"img/a.png", "png"}}, Value::object(), target);
    EXPECT_EQ(contents(target / "keep.txt"), "old");
    EXPECT_EQ(contents(target / "index.html"), "new index");
    EXPECT_EQ(contents(target / "img" / "a.png"), "png");
    EXPECT_EQ(Platform::Json::parse(contents(target / "app.json")), Platform::Json::parse(R"({"start_url": "index.html"})"));

    // A refused package leaves the earlier one as it was.
    EXPECT_THROW(AppPackage::write({{"index.html", "third"}, {"INDEX.html", ""}}, Value::object(), target),
                 AppPackage::Problem);
    EXPECT_EQ(contents(target / "index.html"), "new index");
}

TEST_F(AppPackageTest, NeverWritesThroughALinkInTheFolder) {
    fs::path target = temp / "pkg";
    fs::path outside = temp / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target / "js");
    // The link dangles on purpose: writing through it would create victim.html, which the check
    // below would notice.
    fs::create_symlink(outside / "victim.html", target / "index.html");

    EXPECT_THROW(AppPackage::write({{"index.html", "x"}, {"js/a.js", "evil"}}, Value::object(), target),
                 fs::filesystem_error);
    EXPECT_FALSE(fs::exists(outside / "a.js"));
    EXPECT_FALSE(fs::exists(outside / "victim.html"));  // the link at the file's name was replaced, not followed
    // As write has thrown by now, this also shows that index.html was replaced despite the failure
    // at js, and that the error did not bring the link back.
    EXPECT_FALSE(fs::is_symlink(target / "index.html"));
}

TEST_F(AppPackageTest, FileSystemErrorsPassOn) {
    // The target is a file.
    Platform::Files::writeAtomically(temp / "file", "x");
    EXPECT_THROW(AppPackage::write({{"index.html", ""}}, Value::object(), temp / "file"), fs::filesystem_error);

    // A definition that cannot be written fails before any file is written.
    RecordingFileSystem recorder;
    Value definition = Value::object();
    // C3 opens a two-byte sequence but 28 is no continuation byte, so the string is not valid
    // UTF-8.
    definition["name"] = std::string("\xC3\x28");
    EXPECT_THROW(AppPackage::write({{"index.html", ""}}, definition, temp / "pkg", recorder), Platform::Json::EncodeError);
    // The definition has to be an object; an array is reported as an encoding error.
    EXPECT_THROW(AppPackage::write({{"index.html", ""}}, Value::array(), temp / "pkg", recorder), Platform::Json::EncodeError);
    EXPECT_TRUE(recorder.order.empty());

    // Writes go in the listed order, the definition last.
    AppPackage::write({{"b.html", ""}, {"a/index.html", ""}}, Platform::Json::parse(R"({"start_url": "a//index.html"})"), temp / "pkg",
                      recorder);
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"b.html", "a/index.html", "app.json"}));
    // The recorder is shared with the two failed calls above, so this exact list also proves that
    // they created no folder.
    EXPECT_EQ(recorder.folders, (std::vector<std::string>{"", "a"}));
}
