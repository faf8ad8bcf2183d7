// The window frame kept between runs: what a saved file may hold, and which files are read.
#include "OrvoRuntime/WindowFrame.hpp"
#include "Platform/Files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using OrvoRuntime::SavedFrame;
namespace Store = OrvoRuntime::WindowFrameStore;

// Checks the store from the inside out: decode turns text into a frame or nothing, file turns a
// folder and a name into a path or nothing, and save and load are then run on real files. Bad
// input is expected to come back as false or an empty optional, not as an exception. The tests
// that write successfully do so in a temporary folder of their own.
TEST(WindowFrame, DecodesOnlyAUsableFrame) {
    struct Case {
        const char* text;
        std::optional<SavedFrame> frame;
    };
    // Width and height must both be present, be numbers and lie in range: 1 and 100000 pass, 0 and
    // 1e300 do not. A missing flag means false, but a flag of the wrong type, such as "maximized":
    // 1, rejects the whole frame. Unknown keys such as "x" are ignored.
    const std::vector<Case> cases{
        {R"({"width": 900, "height": 700})", SavedFrame{{900, 700}, false, false}},
        {R"({"width": 640.5, "height": 480, "maximized": true, "fullScreen": false, "x": 3})",
         SavedFrame{{640.5, 480}, true, false}},
        {R"({"width": 100, "height": 80, "fullScreen": true})", SavedFrame{{100, 80}, false, true}},
        {R"({"width": 1, "height": 100000})", SavedFrame{{1, 100000}, false, false}},
        {R"({"width": 0, "height": 700})", std::nullopt},
        {R"({"width": -900, "height": 700})", std::nullopt},
        {R"({"width": 900, "height": 1e300})", std::nullopt},
        {R"({"width": "900", "height": 700})", std::nullopt},
        {R"({"width": true, "height": 700})", std::nullopt},
        {R"({"height": 700})", std::nullopt},
        {R"({"width": 900, "height": 700, "maximized": 1})", std::nullopt},
        {R"({"width": 900, "height": 700, "fullScreen": "yes"})", std::nullopt},
        {R"([900, 700])", std::nullopt},
        {R"({"width": 900, "height": 700)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Store::decode(c.text), c.frame);
    }
}

TEST(WindowFrame, NamesThatAreNoFileStemHaveNoFile) {
    const fs::path folder = "/state";
    EXPECT_EQ(Store::file(folder, "OrvoMainWindow"), fs::path("/state/OrvoMainWindow.json"));
    // A name has to be a single path component. With "../x" the file would land outside the
    // folder, and control characters are refused too.
    for (const char* name : {"", ".", "..", "a/b", "../x", "line\nbreak", "tab\there"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Store::file(folder, name));
        // The frame is a usable one, so its size is not what makes save fail.
        EXPECT_FALSE(Store::save(folder, name, SavedFrame{{900, 700}}));
    }
    // The length is given because a plain C string would end at the zero byte and leave "nul",
    // which is an acceptable name.
    EXPECT_FALSE(Store::file(folder, std::string("nul\0x", 5)));
}

class WindowFrameFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = Platform::Files::makeTemporaryFolder("orvo-window-frame"); }
    // remove_all deletes symbolic links themselves and does not follow them, so the link to
    // /dev/zero made below does no harm here.
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(WindowFrameFiles, SavesAtomicallyAndReadsItBack) {
    // Neither level exists yet. load has to treat that as no saved frame, and the first save has
    // to create both.
    const fs::path state = folder / "state" / "app";
    EXPECT_FALSE(Store::load(state, "OrvoMainWindow"));
    const SavedFrame frame{{1024, 768}, true, false};
    ASSERT_TRUE(Store::save(state, "OrvoMainWindow", frame));
    EXPECT_EQ(Store::load(state, "OrvoMainWindow"), frame);
    // Written again in place, and nothing else is left in the folder.
    ASSERT_TRUE(Store::save(state, "OrvoMainWindow", SavedFrame{{500, 400}}));
    EXPECT_EQ(Store::load(state, "OrvoMainWindow"), (SavedFrame{{500, 400}}));
    std::vector<std::string> names;
    // Listing the folder would reveal a temporary file left over from either save.
    for (const auto& entry : fs::directory_iterator(state)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"OrvoMainWindow.json"});
    // The mask leaves just the read, write and execute bits, which must come to 0600: the owner
    // alone may read or write the file.
    EXPECT_EQ(fs::status(state / "OrvoMainWindow.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Sizes that cannot be read back are never written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using OrvoRuntime::Size;
    // Each size has one bad dimension beside a good one, so checking only the width or only the
    // height would let some through.
    for (const Size size : {Size{0, 400}, Size{nan, 400}, Size{500, inf}, Size{-inf, 400}, Size{500, 1e300}})
        EXPECT_FALSE(Store::save(state, "OrvoMainWindow", SavedFrame{size})) << size.width << "x" << size.height;
    // A refused save must leave the earlier file alone, so the 500 by 400 frame is still there.
    EXPECT_EQ(Store::load(state, "OrvoMainWindow"), (SavedFrame{{500, 400}}));
}

TEST_F(WindowFrameFiles, ReadsOnlyASmallRegularFile) {
    // The same valid text goes into the link target, the oversized file and the good file, so a
    // refusal comes from the kind or size of the file and not from its content.
    const std::string good = R"({"width": 900, "height": 700})";
    // A FIFO nobody writes to: read, it would block for ever.
    ASSERT_EQ(::mkfifo((folder / "Fifo.json").c_str(), 0600), 0);
    EXPECT_FALSE(Store::load(folder, "Fifo"));
    // Links are not followed, not even to a good file.
    std::ofstream(folder / "target.txt") << good;
    fs::create_symlink(folder / "target.txt", folder / "Link.json");
    // /dev/zero never reaches an end, so a load that followed this link could not simply read
    // until the file stops.
    fs::create_symlink("/dev/zero", folder / "Device.json");
    EXPECT_FALSE(Store::load(folder, "Link"));
    EXPECT_FALSE(Store::load(folder, "Device"));
    fs::create_directory(folder / "Folder.json");
    EXPECT_FALSE(Store::load(folder, "Folder"));
    // A frame padded past the bound.
    std::ofstream(folder / "Huge.json") << good << std::string(Store::maxBytes, ' ');
    // The file is 29 characters of JSON plus maxBytes spaces. Trailing spaces are valid JSON, so
    // only the size can rule it out.
    EXPECT_FALSE(Store::load(folder, "Huge"));
    // The temporary stream closes at the end of this statement, so the text is on disk before load
    // looks for it.
    std::ofstream(folder / "Good.json") << good;
    EXPECT_EQ(Store::load(folder, "Good"), (SavedFrame{{900, 700}}));
}

TEST_F(WindowFrameFiles, AFolderThatCannotBeMadeIsAFailureNotAThrow) {
    // A regular file stands where a parent folder would be needed, so "below" cannot be created.
    // An exception from either call would fail the test.
    std::ofstream(folder / "plain") << "a file";
    EXPECT_FALSE(Store::save(folder / "plain" / "below", "OrvoMainWindow", SavedFrame{{900, 700}}));
    EXPECT_FALSE(Store::load(folder / "plain" / "below", "OrvoMainWindow"));
}

}  // namespace
