/*
 * Tests the on-disk store of app records: the paths derived from a root folder, and a registry
 * that keeps an app as a JSON file named after its id, beside an icon and a small badge state
 * file. A failed save throws, while a failed read gives an empty result or 0 and a failed setBadge
 * stays silent. Ids are checked before they become part of a path. The registry tests share a
 * fixture with a fresh folder for each test; the last two set threads and then processes against
 * one record, to show that a reader finds a complete record while others write.
 */
#include "OrvoCore/Registry.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include "../Support/InChild.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace OrvoCore;
using Platform::Files::read;
using Platform::Files::writeAtomically;

namespace {

// Builds a full record in which only id and name vary. The install date is 2025-03-01T09:30:00Z, a
// whole second, because the stored form has no fractions and a decoded record must compare equal
// to the one saved.
AppRecord makeRecord(std::string id, std::string name) {
    return AppRecord(std::move(id), std::move(name), AppKind::remote, "https://mail.example.com/inbox",
                     "https://mail.example.com/", std::nullopt, false, {Capability::notifications, Capability::badge},
                     {Capability::badge}, {AppCommand("compose", "Compose")}, WindowConfig(1200, 800, "default"),
                     "/home/me/Applications/Orvo Apps/Mail.app", Platform::Date{1740821400}, "mail.example.com");
}

// GoogleTest builds a new fixture object for each test and still runs TearDown after a failed
// ASSERT, so tests neither see each other's files nor leave them behind. Removing the folder does
// not follow symbolic links, so links to devices are deleted as links.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { temp = Platform::Files::makeTemporaryFolder("registry-test"); }
    void TearDown() override { fs::remove_all(temp); }

    // Keeps the order that all() returns, which is what the sorting test examines.
    std::vector<std::string> names(const Registry& registry) {
        std::vector<std::string> out;
        for (const auto& record : registry.all()) out.push_back(record.name);
        return out;
    }

    fs::path temp;
};

}  // namespace

TEST(OrvoPaths, EntriesAreComputedFromTheRoot) {
    OrvoPaths paths("/tmp/x");
    EXPECT_EQ(paths.apps(), fs::path("/tmp/x/apps"));
    EXPECT_EQ(paths.catalog(), fs::path("/tmp/x/catalog.json"));
    EXPECT_EQ(paths.notes(), fs::path("/tmp/x/notes"));
    EXPECT_EQ(paths.clipboard(), fs::path("/tmp/x/clipboard"));
    EXPECT_EQ(paths.snippets(), fs::path("/tmp/x/snippets.json"));
    EXPECT_EQ(paths.legacyNotes(), fs::path("/tmp/x/notes.json"));
    EXPECT_EQ(paths.usage(), fs::path("/tmp/x/usage.json"));
    EXPECT_EQ(paths.prompts(), fs::path("/tmp/x/prompts.json"));
    EXPECT_EQ(paths.extensionData(), fs::path("/tmp/x/extension-data"));
    // Changing the root afterwards must move the entries with it, so the paths are worked out on
    // each call and not stored at construction.
    paths.root = "/srv/y";
    EXPECT_EQ(paths.apps(), fs::path("/srv/y/apps"));
}

// The second argument stands for the data folder setting of the XDG rules. Unset, empty and
// relative values all fall back to .local/share under the home folder; only an absolute path
// replaces it, so "/data/me" gives "/data/me/Orvo".
TEST(OrvoPaths, StandardPlacesFollowTheDesktopRules) {
    struct Case {
        const char* xdg;
        const char* root;
    };
    const Case cases[] = {
        {nullptr, "/home/me/.local/share/Orvo"},
        {"", "/home/me/.local/share/Orvo"},
        {"relative/data", "/home/me/.local/share/Orvo"},
        {"/data/me", "/data/me/Orvo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrvoPaths::standard("/home/me", c.xdg).root, fs::path(c.root)) << (c.xdg ? c.xdg : "(unset)");
    }
    EXPECT_EQ(OrvoPaths::installedApps("/home/me"), fs::path("/home/me/Applications/Orvo Apps"));
    EXPECT_EQ(OrvoPaths::installedApps(), Platform::Files::homeFolder() / "Applications" / "Orvo Apps");
}

TEST_F(RegistryTest, SaveCreatesTheFolderAndWritesExactlyTheEncodedBytes) {
    // Neither "not-yet" nor the folders below it exist, so save has to create the whole chain of
    // parents and not just the last folder.
    OrvoPaths paths(temp / "not-yet" / "Orvo");
    Registry registry(paths.apps());
    AppRecord record = makeRecord("0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "Mail");
    registry.save(record);

    auto file = registry.recordURL(record.id);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, paths.apps() / "0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b.json");
    auto bytes = read(*file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, Registry::encode(record));
    // Pretty-printed, sorted keys, whole-second date.
    EXPECT_NE(bytes->find("\n  \"bundlePath\""), std::string::npos);
    EXPECT_LT(bytes->find("\"bundlePath\""), bytes->find("\"commands\""));
    EXPECT_NE(bytes->find("\"2025-03-01T09:30:00Z\""), std::string::npos);

    EXPECT_EQ(registry.get(record.id), record);
    EXPECT_EQ(Registry::decode(*bytes), record);
    // What is wrong is named: a member, or the place of a syntax error.
    const auto failure = [](std::string_view bytes) -> std::string {
        try {
            (void)Registry::decode(bytes);
        } catch (const Platform::Json::DecodeError& error) {
            return error.what();
        }
        return "";
    };
    EXPECT_EQ(failure(R"({"id": 1})"), R"(not an app record: "id" is not a string)");
    EXPECT_EQ(failure("[1]"), "not an app record: the JSON is not an object");
    EXPECT_EQ(failure("{"), "the data is not valid JSON: line 1, column 2: the text ends before the value does");

    // A failed write passes its error on and leaves the stored record as it was.
    AppRecord broken = record;
    // JSON has no way to write NaN, so encoding fails. The bytes read before this attempt serve as
    // the reference for the unchanged file.
    broken.window.width = std::nan("");
    EXPECT_THROW(registry.save(broken), Platform::Json::EncodeError);
    EXPECT_EQ(read(*file), bytes);
    // A registry "folder" that is a file cannot be created.
    writeAtomically(temp / "file", "x");
    EXPECT_THROW(Registry(temp / "file").save(record), fs::filesystem_error);
}

// Each file placed here beside "a" is left out for its own reason: a state file or an image, an
// extension in capitals, a bare ".json" (to std::filesystem a name without an extension), broken
// JSON, a date with fractional seconds, and a folder. None of them may stop the listing or hide
// the good record.
TEST_F(RegistryTest, AllListsReadableRecordsOnlyAndNeverFails) {
    EXPECT_TRUE(Registry(temp / "missing").all().empty());

    Registry registry(temp);
    registry.save(makeRecord("a", "A"));
    writeAtomically(temp / "a.state.json", R"({"badge":2})");
    writeAtomically(temp / "a.png", "png");
    writeAtomically(temp / "b.JSON", Registry::encode(makeRecord("b", "B")));
    writeAtomically(temp / ".json", Registry::encode(makeRecord("dot", "Dot")));
    writeAtomically(temp / "damaged.json", "{\"id\": \"damaged\"");
    auto fraction = nlohmann::json::parse(Registry::encode(makeRecord("f", "F")));
    fraction["installedAt"] = "2025-03-01T09:30:00.250Z";
    writeAtomically(temp / "fraction.json", fraction.dump());
    fs::create_directory(temp / "folder.json");

    auto records = registry.all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "a");

    // A damaged record gives nothing and is still removed with the rest.
    EXPECT_FALSE(registry.get("damaged"));
    registry.remove("damaged");
    EXPECT_FALSE(fs::exists(temp / "damaged.json"));
    // One call takes away the record, the icon and the badge state, so that a later app with the
    // same id starts without old leftovers.
    registry.remove("a");
    EXPECT_FALSE(fs::exists(temp / "a.json"));
    EXPECT_FALSE(fs::exists(temp / "a.png"));
    EXPECT_FALSE(fs::exists(temp / "a.state.json"));
    registry.remove("never-there");  // missing files are no error
}

// Names compare without regard to case: "zebra" comes before "Zeta", though capitals sort first by
// byte value. The accented names come after z, where a language-aware order would put them near e.
// Names that differ only in case tie, and ties follow the folder listing, whose order is not
// fixed, so those pairs are compared as sets.
TEST_F(RegistryTest, AllSortsByNameIgnoringCaseWhateverTheLocale) {
    Registry registry(temp);
    const char* list[][2] = {{"1", "beta"}, {"2", "Alpha"}, {"3", "alpha"}, {"4", "Zeta"}, {"5", "\u00c9clair"},
                             {"6", "zebra"}, {"7", "\u00e9clair"}};
    for (auto& [id, name] : list) registry.save(makeRecord(id, name));
    auto sorted = names(registry);
    ASSERT_EQ(sorted.size(), 7u);
    // The two alphas come first in either order (listing order between them), then the rest.
    EXPECT_EQ(std::set<std::string>(sorted.begin(), sorted.begin() + 2), (std::set<std::string>{"Alpha", "alpha"}));
    EXPECT_EQ(sorted[2], "beta");
    EXPECT_EQ(std::set<std::string>(sorted.begin() + 3, sorted.begin() + 5), (std::set<std::string>{"zebra", "Zeta"}));
    EXPECT_EQ(sorted[3], "zebra");
    EXPECT_EQ(std::set<std::string>(sorted.begin() + 5, sorted.end()),
              (std::set<std::string>{"\u00c9clair", "\u00e9clair"}));
}

// Writing and reading treat negative numbers differently: setBadge stores -3 as 0, but a stored -5
// is read back as -5. Fractions are cut towards zero (2.7 gives 2, -2.7 gives -2), numbers too
// large for 64 bits become INT64_MAX, and values of other types count as 0.
TEST_F(RegistryTest, BadgeStateIsCompactAndReadLeniently) {
    Registry registry(temp / "apps");
    const std::pair<std::int64_t, const char*> writes[] = {{-3, R"({"badge":0})"}, {0, R"({"badge":0})"},
                                                           {12, R"({"badge":12})"}, {INT64_MAX, R"({"badge":9223372036854775807})"}};
    for (auto [count, expected] : writes) {
        registry.setBadge("x", count);  // creates the folder on first use
        EXPECT_EQ(read(temp / "apps" / "x.state.json"), expected) << count;
    }
    // The last write is still in place and must come back exactly; a double would round it up to
    // 2^63.
    EXPECT_EQ(registry.badge("x"), INT64_MAX);

    const std::pair<const char*, std::int64_t> reads[] = {
        {"[]", 0},          {"{}", 0},         {R"({"badge":"2"})", 0}, {R"({"badge":true})", 0},
        {R"({"badge":null})", 0}, {"not json", 0}, {"", 0},                {R"({"badge":2.7})", 2},
        {R"({"badge":-2.7})", -2}, {R"({"badge":-5})", -5}, {R"({"badge":1e300})", INT64_MAX},
        {R"({"badge":18446744073709551615})", INT64_MAX}, {R"({"badge":3,"other":1})", 3},
    };
    for (auto [stored, expected] : reads) {
        // Relies on the folder that the first setBadge call above created.
        writeAtomically(temp / "apps" / "y.state.json", stored);
        EXPECT_EQ(registry.badge("y"), expected) << stored;
    }
    EXPECT_EQ(registry.badge("missing"), 0);
    // A badge for an app without a record is kept and ignored by the listing.
    EXPECT_TRUE(registry.all().empty());

    // Failures are swallowed: the registry folder is a file.
    writeAtomically(temp / "blocked", "x");
    // Unlike save, which throws for the same kind of folder, setBadge drops the error, and the
    // badge then reads as 0.
    EXPECT_NO_THROW(Registry(temp / "blocked").setBadge("x", 3));
    EXPECT_EQ(Registry(temp / "blocked").badge("x"), 0);
}

// Files placed in the folder by someone else: a pipe, a link to a device, a huge file.
TEST_F(RegistryTest, PipesDevicesAndHugeFilesAreUnreadableRecords) {
    Registry registry(temp);
    registry.save(makeRecord("a", "A"));
    registry.setBadge("a", 4);
    // Opening a pipe for reading normally waits until someone opens it for writing, and no one
    // does here. /dev/zero, linked below, never reaches an end. A plain open and read would hang
    // on either.
    ASSERT_EQ(::mkfifo((temp / "x.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((temp / "x.state.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp / "z.json");
    fs::create_symlink("/dev/zero", temp / "z.state.json");
    // A record padded with blanks far beyond any real one.
    writeAtomically(temp / "huge.json", Registry::encode(makeRecord("huge", "Huge")) + std::string(40u << 20, ' '));

    // The calls that could hang run in a child first. The ASSERT ends the test if they do not
    // finish, before the same calls are made in this process.
    ASSERT_TRUE(TestSupport::finishesInChild([&] {
        registry.all();
        registry.get("x");
        registry.get("z");
        registry.badge("x");
        registry.badge("z");
    }));
    const auto records = registry.all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "a");
    for (const char* id : {"x", "z", "huge"}) {
        EXPECT_FALSE(registry.get(id)) << id;
        EXPECT_EQ(registry.badge(id), 0) << id;
    }
    EXPECT_EQ(registry.badge("a"), 4);
}

// A record whose own id could not name its files is left out, as unreadable: a host that
// lists and then opens, saves or removes it would otherwise build a path from it.
TEST_F(RegistryTest, AllLeavesOutRecordsWhoseIdCannotNameAFile) {
    Registry registry(temp);
    registry.save(makeRecord("a", "A"));
    // The files are written directly because save refuses such ids. The length of the id tells the
    // names apart (bad12, bad2, bad3 and bad0), and both file names and JSON are in order, so only
    // the id inside can be the reason for leaving them out.
    for (const std::string id : {"../../escape", "..", "a/b", ""})
        writeAtomically(temp / ("bad" + std::to_string(id.size()) + ".json"), Registry::encode(makeRecord(id, "Bad")));
    const auto records = registry.all();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, "a");
}

TEST_F(RegistryTest, IdsThatCannotNameAFileAreRefusedEverywhere) {
    // The registry folder sits one level below "Orvo", so that "../victim" would lead from it to
    // the two victim files. It must exist for such a path to resolve at all.
    fs::path apps = temp / "Orvo" / "apps";
    Registry registry(apps);
    fs::create_directories(apps);
    // Files a traversing id would reach.
    writeAtomically(temp / "Orvo" / "victim.json", Registry::encode(makeRecord("victim", "Victim")));
    writeAtomically(temp / "Orvo" / "victim.state.json", R"({"badge":7})");

    // The explicit length 3 keeps the zero byte inside the string, which would otherwise end at
    // it. The literal "a\x01" "b" is split because the hex escape would take b as another digit.
    // The bytes C2 85 are the UTF-8 form of the control character U+0085.
    const std::string bad[] = {"", ".", "..", "../victim", "a/b", "/etc/passwd", std::string("a\0b", 3),
                               "a\x01" "b", "a\nb", "a\x7f", "a\xC2\x85z"};
    for (const auto& id : bad) {
        SCOPED_TRACE(testing::PrintToString(id));
        EXPECT_FALSE(Registry::isSafeId(id));
        EXPECT_FALSE(registry.recordURL(id));
        EXPECT_FALSE(registry.iconURL(id));
        EXPECT_FALSE(registry.stateURL(id));
        EXPECT_FALSE(registry.get(id));
        EXPECT_EQ(registry.badge(id), 0);
        // Only save reports a refused id. setBadge and remove return quietly, and an exception
        // from either would fail the test.
        EXPECT_THROW(registry.save(makeRecord(id, "Evil")), fs::filesystem_error);
        registry.setBadge(id, 5);
        registry.remove(id);
    }
    // "victim" itself is a valid id, but nothing of that name lies in the registry folder. The
    // checks after it show that setBadge(id, 5) and remove(id) did not reach the files one level
    // up, and that no refused id left a file behind.
    EXPECT_EQ(registry.badge("victim"), 0);
    EXPECT_TRUE(fs::exists(temp / "Orvo" / "victim.json"));
    EXPECT_EQ(read(temp / "Orvo" / "victim.state.json"), R"({"badge":7})");
    EXPECT_TRUE(fs::is_empty(apps));

    // Ordinary ids, also unusual but harmless ones, work.
    for (std::string good : {"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "Mail", "...", "a b", "caf\u00e9", "a..b"}) {
        // Dots alone do not disqualify an id: only "." and ".." name folders, so "..." and "a..b"
        // are ordinary file names.
        EXPECT_TRUE(Registry::isSafeId(good)) << good;
        registry.save(makeRecord(good, good));
        EXPECT_TRUE(registry.get(good)) << good;
    }
}

namespace {

// A record large enough that a torn read would not decode.
AppRecord bigRecord(const std::string& name) {
    AppRecord record = makeRecord("shared", name);
    // The filler is the last character of the name, so "writer1" carries 200000 times '1'. A
    // reader can rebuild the expected script from the name alone and notice a mix of two writers.
    record.script = std::string(200000, name.back());
    return record;
}

// Reads the shared record until `done`, checking every read is one complete write.
void checkReads(const Registry& registry, const std::set<std::string>& names, const std::atomic<bool>& done,
                std::atomic<int>& torn, std::atomic<int>& reads) {
    while (!done) {
        auto record = registry.get("shared");
        // An empty result counts as torn as well, because the record exists from before the first
        // read until the end. That covers a file that is briefly missing as well as one that does
        // not decode.
        if (!record || !names.count(record->name) || record->script != std::string(200000, record->name.back())) ++torn;
        for (const auto& listed : registry.all()) {
            if (!names.count(listed.name)) ++torn;
        }
        ++reads;
    }
}

}  // namespace

TEST_F(RegistryTest, ConcurrentWritersAndReadersNeverSeeATornRecord) {
    Registry registry(temp);
    const std::set<std::string> names{"writer0", "writer1", "writer2"};
    // Must come before the readers start, since they count a missing record as torn.
    registry.save(bigRecord("writer0"));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    // std::thread copies its arguments, and atomics cannot be copied, hence the reference
    // wrappers. The referenced locals outlive the threads because both groups are joined before
    // the test ends.
    for (int i = 0; i < 2; ++i) readers.emplace_back(checkReads, std::cref(registry), std::cref(names), std::cref(done),
                                                     std::ref(torn), std::ref(reads));
    // The writers start once both readers are reading.
    while (reads < 2) std::this_thread::yield();
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        // w is captured by value: the loop changes it while earlier threads may still be starting.
        writers.emplace_back([&, w] {
            AppRecord record = bigRecord("writer" + std::to_string(w));
            for (int i = 0; i < 15; ++i) {
                registry.save(record);
                registry.setBadge("shared", i);
            }
        });
    }
    for (auto& t : writers) t.join();
    // Last writer wins: one more save after the others have finished decides the file.
    registry.save(bigRecord("writer2"));
    // Set only after all writes, so the readers keep checking through the last one. Without it
    // their loops would not end and the joins would block.
    done = true;
    for (auto& t : readers) t.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(registry.get("shared")->name, "writer2");
    EXPECT_GE(registry.badge("shared"), 0);
    // No temporary file is left behind or listed.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp)) ++entries;
    // More than two entries would mean that one of the 46 or so record writes, or a badge write,
    // left its temporary file behind.
    EXPECT_EQ(entries, 2);  // shared.json, shared.state.json
}

// Repeats the check across processes, where a lock held in memory by one registry object could not
// protect the file.
TEST_F(RegistryTest, WriterProcessesAndAReaderProcessShareTheFolder) {
    Registry registry(temp);
    const std::set<std::string> names{"writer0", "writer1"};
    registry.save(bigRecord("writer0"));

    std::vector<pid_t> children;
    for (int w = 0; w < 2; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            AppRecord record = bigRecord("writer" + std::to_string(w));
            // The child has to leave through _exit on both paths. Returning or throwing would run
            // the rest of the test a second time, including the TearDown that deletes the folder
            // the others still use. The exit code carries a failed save to the parent.
            try {
                for (int i = 0; i < 15; ++i) registry.save(record);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // This process reads while the children write.
    int torn = 0, reads = 0;
    // -1 marks a child whose exit has not been collected yet.
    std::vector<int> statuses(children.size(), -1);
    // Reads once before looking at the children, so at least one read takes place even if both
    // have already finished.
    for (bool running = true; running;) {
        auto record = registry.get("shared");
        if (!record || !names.count(record->name) || record->script != std::string(200000, record->name.back())) ++torn;
        ++reads;
        running = false;
        for (std::size_t i = 0; i < children.size(); ++i) {
            // With WNOHANG, waitpid returns 0 at once while the child is still running, and then
            // the loop goes round again. A collected child has its real status here and is not
            // waited for a second time.
            if (statuses[i] == -1 && ::waitpid(children[i], &statuses[i], WNOHANG) == 0) {
                statuses[i] = -1;
                running = true;
            }
        }
    }
    // A child ended by a signal fails here too, not just one that reported a failed save with exit
    // code 1.
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}
