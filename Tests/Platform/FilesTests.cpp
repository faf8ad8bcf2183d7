/*
 * Checks file replacement and limited reading on real files in temporary folders, and the random
 * bytes and UUIDs beside them. Writes must replace a file whole, with the wanted mode and nothing
 * left over, even while another thread reads it. Reads must refuse whatever is not a regular file
 * within the limit and say why through an error code. Each file test removes its folder as its
 * last step.
 */
#include "Platform/Files.hpp"
#include "Platform/Random.hpp"
#include "../Support/InChild.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <vector>
#include <thread>

namespace fs = std::filesystem;
using namespace Platform;

TEST(Files, AtomicReplacementLeavesNoTemporaryAndSetsTheMode) {
    fs::path dir = Files::makeTemporaryFolder("files-test");
    fs::path file = dir / "a.json";
    Files::writeAtomically(file, "one", 0640);
    // The second write finds the file already there, so both creating and replacing are covered.
    Files::writeAtomically(file, "two", 0640);
    EXPECT_EQ(Files::read(file), "two");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A temporary file left by either write would show up as a second entry.
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1);
    EXPECT_THROW(Files::writeAtomically(dir / "missing" / "x", "y"), fs::filesystem_error);
    EXPECT_FALSE(Files::read(dir / "missing"));
    EXPECT_FALSE(Files::read(file, 2));  // larger than the limit
    fs::remove_all(dir);
}

TEST(Files, AtomicReplacementWritesTheLongestNames) {
    fs::path dir = Files::makeTemporaryFolder("files-long");
    // 255 bytes is the longest name common Linux file systems allow. A temporary name made by
    // adding to the target's own would be too long for them, so these writes succeed only if the
    // temporary is named in another way.
    for (const std::string& name : {std::string(255, 'n'), std::string(250, 'n') + ".json"}) {
        Files::writeAtomically(dir / name, "one");
        Files::writeAtomically(dir / name, "two");
        EXPECT_EQ(Files::read(dir / name), "two");
    }
    EXPECT_THROW(Files::writeAtomically(dir / std::string(256, 'n'), "x"), fs::filesystem_error);
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{std::string(255, 'n'), std::string(250, 'n') + ".json"}));
    fs::remove_all(dir);
}

TEST(Files, ReadersNeverSeeATornFile) {
    fs::path dir = Files::makeTemporaryFolder("files-race");
    fs::path file = dir / "r.json";
    // Each content repeats one letter and both have the same length, so a mix of the two equals
    // neither and is noticed.
    const std::string a(100000, 'a'), b(100000, 'b');
    Files::writeAtomically(file, a);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // The writer starts once the reader has read, and the reader reads until it ends.
    std::thread writer([&] {
        while (reads == 0) std::this_thread::yield();
        // Without the wait above, all 200 writes could be over before the first read, and the race
        // would go untested.
        for (int i = 0; i < 200; ++i) Files::writeAtomically(file, i % 2 ? a : b);
        stop = true;
    });
    int torn = 0;
    while (!stop) {
        const auto content = Files::read(file);
        // A failed read counts as torn too: the name must lead to a complete file at every moment
        // of a replacement.
        if (!content || (*content != a && *content != b)) ++torn;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    fs::remove_all(dir);
}

TEST(Random, UuidsAreLowerCaseVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = Random::uuid();
        ASSERT_TRUE(Random::isUuid(id)) << id;
        EXPECT_EQ(id[14], '4');
        // Character 19 holds the variant, whose top two bits are 10, which leaves the hexadecimal
        // digits 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
        for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'Z');
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Upper case is accepted when checking, although new identifiers are made in lower case.
    EXPECT_TRUE(Random::isUuid("123E4567-E89B-12D3-A456-426614174000"));
    EXPECT_FALSE(Random::isUuid("123e4567e89b12d3a456426614174000"));
    EXPECT_FALSE(Random::isUuid("123e4567-e89b-12d3-a456-42661417400g"));
    EXPECT_EQ(Random::bytes(33).size(), 33u);
}

// The generator may hand out fewer bytes than asked for at once: a large request is
// filled to its end.
TEST(Random, FillsLargeRequestsToTheEnd) {
    const auto bytes = Random::bytes(std::size_t{64} << 20);
    ASSERT_EQ(bytes.size(), std::size_t{64} << 20);
    // 64 random bytes are all zero with a chance of 1 in 2^512, so a zero tail means the end of
    // the buffer was not filled.
    const auto tail = std::vector<std::uint8_t>(bytes.end() - 64, bytes.end());
    EXPECT_NE(tail, std::vector<std::uint8_t>(64, 0));
}

// Pipes, devices and huge files that a user or a site may place are refused at once.
TEST(Files, ReadsOnlyRegularFilesWithinTheLimit) {
    fs::path dir = Files::makeTemporaryFolder("files-read");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "pipe", dir / "to-pipe");
    Files::writeAtomically(dir / "ten", "0123456789");
    fs::create_symlink(dir / "ten", dir / "to-ten");
    fs::create_directory(dir / "folder");

    // Opening a pipe that has no writer normally blocks, and /dev/zero never ends. The reads are
    // therefore tried in a child first, and the assertion ends the test before the table repeats
    // them in this process.
    ASSERT_TRUE(TestSupport::finishesInChild([&] {
        Files::read(dir / "pipe");
        Files::read(dir / "to-pipe");
        Files::read(dir / "zero");
    }));
    struct Case {
        const char* name;
        std::size_t limit;
        std::optional<std::string> bytes;
        std::errc why;
    };
    // The limit is inclusive: ten bytes pass at 10 and fail at 9. A limit of 0 does not mean
    // unlimited. /dev/zero is refused for its kind, not its size, and a link is judged by what it
    // leads to.
    const Case cases[] = {
        {"pipe", 100, std::nullopt, std::errc::invalid_argument},
        {"to-pipe", 100, std::nullopt, std::errc::invalid_argument},
        {"zero", 100, std::nullopt, std::errc::invalid_argument},
        {"folder", 100, std::nullopt, std::errc::is_a_directory},
        {"missing", 100, std::nullopt, std::errc::no_such_file_or_directory},
        {"ten", 10, "0123456789", {}},
        {"ten", 9, std::nullopt, std::errc::file_too_large},
        {"ten", 0, std::nullopt, std::errc::file_too_large},
        {"to-ten", 10, "0123456789", {}},
    };
    for (const Case& c : cases) {
        std::error_code why;
        EXPECT_EQ(Files::read(dir / c.name, c.limit, &why), c.bytes) << c.name << " " << c.limit;
        // The error code is compared only for refused reads, so the empty code in the passing rows
        // is never looked at.
        if (!c.bytes) {
            EXPECT_EQ(why, std::make_error_code(c.why)) << c.name;
        }
    }
    // A link is refused when the caller confines reads to the folder's own files.
    EXPECT_FALSE(Files::read(dir / "to-ten", 10, nullptr, Files::FinalLink::refuse));
    // The same option lets the file itself through, so the refusal above is due to the link alone.
    EXPECT_EQ(Files::read(dir / "ten", 10, nullptr, Files::FinalLink::refuse), "0123456789");
    fs::remove_all(dir);
}
