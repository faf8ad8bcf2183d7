/*
 * Checks notes and the store that keeps each one as a Markdown file in a folder. A note derives
 * its title, preview and word count from its text. The store writes through to disk on each edit,
 * uses the file's modification time as the note's update date, and rereads files on reload only
 * when size or date has changed. Tests therefore set file dates by hand and often open a second
 * store on the same folder to see what really reached the disk. Others cover cleaning of ids from
 * outside, failed writes, search, and the one-time import of an older JSON file.
 */
#include "OrvoCore/QuickNotes.hpp"

#include "Platform/Files.hpp"
#include "Platform/Regex.hpp"

#include "../Support/InChild.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace OrvoCore;
using Platform::Date;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> ids(const std::vector<QuickNote>& notes) {
    std::vector<std::string> out;
    for (const auto& n : notes) out.push_back(n.id);
    return out;
}

// The id and date are fixed because title, preview and word count depend on the text alone.
QuickNote note(std::string text) { return QuickNote("n", std::move(text), Date{0}); }

// Each test gets its own temporary folder, deleted afterwards with everything in it, so tests
// share no files.
class NoteStoreTest : public ::testing::Test {
protected:
    void SetUp() override { root = Platform::Files::makeTemporaryFolder("orvo-notes"); }
    void TearDown() override { fs::remove_all(root); }

    // SetUp does not create this folder. A store must cope with its absence and create it on the
    // first write.
    fs::path notes() const { return root / "notes"; }

    void writeFile(const fs::path& path, std::string_view data) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before a store looks. An existing file is truncated first, and binary mode
        // keeps line endings as given.
        std::ofstream(path, std::ios::binary) << data;
    }
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static double modified(const fs::path& path) {
        struct stat st {};
        // A non-fatal check, since ASSERT_EQ needs a function that returns void. On failure the
        // zeroed struct gives 0.
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    }
    static void setModified(const fs::path& path, double seconds) {
        struct timespec times[2] {};
        // Entry 0 is the access time, left as it is; entry 1 is the modification time, which is
        // what the store reads. A fraction in seconds is dropped by the cast.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(seconds);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    fs::path root;
};

}  // namespace

TEST(QuickNote, TitlePreviewAndWords) {
    struct Case {
        std::string text, title, preview;
        std::size_t words;
    };
    const std::string eighty(80, 'a');
    const std::string hundredOne(101, 'b');
    // The title is the first non-blank line without its heading marks, cut at 80 characters; the
    // preview is the next non-blank line, cut at 100. Words are counted in the raw text, marks
    // included: "## Shopping list" and "milk" make 4, and "# A" with "# B ##" make 5. The ellipsis
    // appears only when something was cut, so 80 letters stay whole and 81 do not.
    const std::vector<Case> cases = {
        {"", "Untitled Note", "", 0},
        {" \n\t\r\n \u2028", "Untitled Note", "", 0},
        {"\n\n   ## Shopping list  \nmilk", "Shopping list", "milk", 4},
        {"###\nx", "###", "x", 2},
        {"#  \t", "#", "", 1},  // only "#" and spaces: the trimmed line as it was
        {eighty, eighty, "", 1},
        {eighty + "c", eighty + "\u2026", "", 1},
        {"t\n" + hundredOne, "t", std::string(100, 'b') + "\u2026", 2},
        {"one  two\nthree\t", "one  two", "three", 3},
        {"# A\r\n\r\n# B ##", "A", "# B ##", 5},            // CRLF breaks; Markdown kept in the preview
        {"#\uFE0F\u20E3 keycap", "#\uFE0F\u20E3 keycap", "", 2},  // a keycap is not a "#"
        {"a\u2029b\u0085c", "a", "b", 3},
        {"caf\u00E9\u3000na\u00EFve", "caf\u00E9\u3000na\u00EFve", "", 2},
        {"a \u0301b", "a \u0301b", "", 2},
    };
    for (const auto& c : cases) {
        const QuickNote n = note(c.text);
        EXPECT_EQ(n.title(), c.title) << c.text;
        EXPECT_EQ(n.preview(), c.preview) << c.text;
        EXPECT_EQ(n.wordCount(), c.words) << c.text;
    }
    EXPECT_TRUE(note(" \n\t").isEmpty());
    EXPECT_FALSE(note(" x ").isEmpty());
}

TEST(QuickNote, JsonForms) {
    // The two dates differ in form: a fraction is written only when there is one, as in
    // "09:30:01.5Z" against "09:30:00Z".
    const QuickNote n("id-1", "a \"quoted\"\nline", Date{1714555800}, Date{1714555801.5});
    EXPECT_EQ(n.toJSON(), R"({"id":"id-1","text":"a \"quoted\"\nline","createdAt":"2024-05-01T09:30:00Z",)"
                          R"("updatedAt":"2024-05-01T09:30:01.5Z"})");
    EXPECT_EQ(QuickNote::fromJSON(n.toJSON()), n);
    // With one date given, the update date starts out equal to the creation date.
    EXPECT_EQ(QuickNote("x", "y", Date{5}).updatedAt, Date{5});

    const std::string whole = R"({"id":"a","text":"t","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"})";
    // This mode takes only dates without a fraction. The first bad row below fails for its ".5"
    // alone, although the default mode writes and reads such dates.
    EXPECT_EQ(QuickNote::fromJSON(whole, QuickNote::Dates::wholeSeconds).createdAt, Date{1714555800});
    // Each failure names what is wrong.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"id":"a","text":"t","createdAt":"2024-05-01T09:30:00.5Z","updatedAt":"2024-05-01T09:30:00Z"})",
         R"(a note: "createdAt" is not an ISO 8601 date)"},
        {R"({"id":"a","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"})",
         R"(a note: missing key "text")"},
        {R"({"id":1,"text":"t","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"})",
         R"(a note: "id" is not a string)"},
        {R"({"id":"a","text":"t","createdAt":"2024-05-01T09:30:00Z","updatedAt":null})", R"(a note: missing key "updatedAt")"},
        {"[]", "a note is not an object"},
        {"nope", "the data is not valid JSON: line 1, column 1: an unknown word or character"},
    };
    for (const auto& [text, problem] : bad) {
        try {
            (void)QuickNote::fromJSON(text, QuickNote::Dates::wholeSeconds);
            // Reached only when fromJSON returned, so a note that should be refused fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << text;
        } catch (const Platform::Json::DecodeError& error) {
            EXPECT_STREQ(error.what(), problem) << text;
        }
    }
}

TEST(NoteStoreIds, SafeIdStaysInsideTheFolder) {
    // Only the last path segment is kept, colons become dashes, NULs are removed, and leading dots
    // go along with surrounding blanks. Dots further in stay, as in "notes.v2". The explicit
    // length 3 keeps the NUL inside the test string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../a:b/c", "c"}, {"a:b", "a-b"}, {"  x \n", "x"}, {"inbox/", "inbox"},
        {std::string("a\0b", 3), "ab"}, {".plan", "plan"}, {". x", "x"}, {"notes.v2", "notes.v2"},
    };
    for (const auto& [raw, id] : cases) {
        EXPECT_EQ(NoteStore::safeID(raw), id) << raw;
        // Cleaning a clean id must change nothing, or a stored id would lead to another file the
        // next time it is used.
        EXPECT_EQ(NoteStore::safeID(id), id) << id;
    }
    // When cleaning leaves nothing, a new id is made in the form that newID gives. Its random end
    // cannot be predicted, so only the shape is checked.
    const Platform::Regex fresh(R"(\d{4}-\d{2}-\d{2}-\d{6}-[0-9a-f]{4})");
    for (const std::string& raw : std::vector<std::string>{"", "/", ".", "..", "//", " .. ", std::string(1, '\0')}) {
        const std::string id = NoteStore::safeID(raw);
        EXPECT_TRUE(fresh.matchesWhole(id)) << raw << " -> " << id;
    }
}

TEST(NoteStoreIds, NewIdFormatsTheLocalTime) {
    const Date when{1741357509};  // 2025-03-07T14:25:09Z
    const std::string id = NoteStore::newID(when);
    // Ten characters of date, a dash, six of time, a dash and four random digits make 22. The
    // assertion also keeps the substr calls below within the string.
    ASSERT_EQ(id.size(), 22u);
    const time_t t = 1741357509;
    struct tm local {};
    localtime_r(&t, &local);
    char expected[32];
    // Formatting the same moment through localtime_r lets the test pass in any time zone. In UTC
    // the first 18 characters would be "2025-03-07-142509-".
    strftime(expected, sizeof expected, "%Y-%m-%d-%H%M%S-", &local);
    EXPECT_EQ(id.substr(0, 18), expected);
    EXPECT_TRUE(Platform::Regex("[0-9a-f]{4}").matchesWhole(id.substr(18)));
    // The last four digits are 16 random bits: two ids may share them (1 in 65536), 64 ids
    // all sharing them would take 2^-1008.
    std::set<std::string> suffixes;
    for (int i = 0; i < 64; ++i) suffixes.insert(NoteStore::newID(when).substr(18));
    EXPECT_GT(suffixes.size(), 1u);
}

TEST_F(NoteStoreTest, UpsertWritesAndOrdersNotes) {
    NoteStore store(notes());
    EXPECT_TRUE(store.all().empty());

    // The date passed in becomes both dates of a new note and also the file's modification time.
    const auto first = store.upsert("a", "  alpha\n", Date{1000});
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, QuickNote("a", "  alpha\n", Date{1000}, Date{1000}));
    EXPECT_EQ(readFile(notes() / "a.md"), "  alpha\n");  // written as given, not trimmed
    EXPECT_DOUBLE_EQ(modified(notes() / "a.md"), 1000);
    EXPECT_FALSE(store.fileError());

    store.upsert("b", "beta", Date{2000});
    EXPECT_EQ(ids(store.all()), (std::vector<std::string>{"b", "a"}));
    // Editing moves only the update date. The list is ordered by that date, newest first, so 3000
    // puts "a" above "b" at 2000.
    const auto edited = store.upsert("a", "alpha 2", Date{3000});
    EXPECT_EQ(edited->createdAt, Date{1000});
    EXPECT_EQ(ids(store.all()), (std::vector<std::string>{"a", "b"}));
    store.upsert("a", "alpha 3", Date{500});  // an older date moves it down
    EXPECT_EQ(ids(store.all()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(store.get("a")->text, "alpha 3");
    // Ids are compared exactly, so the case of a letter matters.
    EXPECT_FALSE(store.get("A"));

    // A fresh store sees the same notes, dated by their files.
    NoteStore again(notes());
    EXPECT_EQ(ids(again.all()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(again.get("a")->updatedAt, Date{500});
    EXPECT_EQ(again.get("a")->text, "alpha 3");
}

TEST_F(NoteStoreTest, BlankTextDeletes) {
    NoteStore store(notes());
    // Blank text returns nothing and creates no file; for a note that exists, the same call
    // deletes it together with its file.
    EXPECT_FALSE(store.upsert("none", " \n", Date{1}));
    EXPECT_FALSE(fs::exists(notes() / "none.md"));
    store.upsert("x", "text", Date{1});
    EXPECT_FALSE(store.upsert("x", "\t\r\n", Date{2}));
    EXPECT_FALSE(fs::exists(notes() / "x.md"));
    EXPECT_TRUE(store.all().empty());
}

TEST_F(NoteStoreTest, ReloadListsOnlyNoteFiles) {
    // Only this file qualifies: the extension matches in any case, and the id is the name without
    // it. The others fail for being hidden, having another extension or none, not being valid
    // UTF-8, or being a folder or a symbolic link.
    writeFile(notes() / "Idea.MD", "idea");
    writeFile(notes() / ".scratch.md", "hidden");
    writeFile(notes() / "list.txt", "text");
    writeFile(notes() / "plain", "no extension");
    writeFile(notes() / "bad.md", "\xC3\x28");
    fs::create_directories(notes() / "old.md");
    writeFile(root / "outside.md", "outside");
    fs::create_symlink(root / "outside.md", notes() / "link.md");
    NoteStore store(notes());
    EXPECT_EQ(ids(store.all()), std::vector<std::string>{"Idea"});

    // Editing and deleting reach the file as it is named.
    store.upsert("Idea", "better idea", Date{10});
    // The store has to remember the real file name. Building it again as id plus ".md" would
    // create a second file beside the first on a case-sensitive disk.
    EXPECT_EQ(readFile(notes() / "Idea.MD"), "better idea");
    EXPECT_FALSE(fs::exists(notes() / "Idea.md"));
    store.deleteNote("Idea");
    EXPECT_FALSE(fs::exists(notes() / "Idea.MD"));
    store.reload();
    EXPECT_TRUE(store.all().empty());
    // The link's target must be untouched by everything done in the folder.
    EXPECT_EQ(readFile(root / "outside.md"), "outside");
}

TEST_F(NoteStoreTest, ReloadRereadsOnlyChangedFiles) {
    NoteStore store(notes());
    store.upsert("n", "one", Date{1000});
    store.reload();
    // Same size and date: not noticed.
    writeFile(notes() / "n.md", "two");
    // Writing stamped the file with the current time, so the old date is put back. "two" is as
    // long as "one", which leaves neither sign of a change.
    setModified(notes() / "n.md", 1000);
    store.reload();
    // The old text is the expected price of not reading each file on every reload.
    EXPECT_EQ(store.get("n")->text, "one");
    // A new size is.
    writeFile(notes() / "n.md", "three");
    // The date is equal again, so only the length, five bytes instead of three, can give the
    // change away.
    setModified(notes() / "n.md", 1000);
    store.reload();
    EXPECT_EQ(store.get("n")->text, "three");
    // A new date is too.
    writeFile(notes() / "n.md", "four!");
    // "four!" has the same five bytes as "three", so this time only the date differs.
    setModified(notes() / "n.md", 2000);
    store.reload();
    EXPECT_EQ(store.get("n")->text, "four!");
    EXPECT_EQ(store.get("n")->updatedAt, Date{2000});
    // Removed from outside.
    fs::remove(notes() / "n.md");
    store.reload();
    EXPECT_TRUE(store.all().empty());
}

TEST_F(NoteStoreTest, NotesNamedOutsideTheStoreCanBeEditedAndDeleted) {
    writeFile(notes() / "a:b.md", "copied in");
    NoteStore store(notes());
    ASSERT_EQ(ids(store.all()), std::vector<std::string>{"a:b"});
    // Cleaning would turn "a:b" into "a-b" and write a second file. An id that matches a listed
    // note must be used as it is.
    store.upsert("a:b", "edited", Date{50});
    EXPECT_EQ(ids(store.all()), std::vector<std::string>{"a:b"});
    EXPECT_EQ(readFile(notes() / "a:b.md"), "edited");
    store.deleteNote("a:b");
    EXPECT_FALSE(fs::exists(notes() / "a:b.md"));
    EXPECT_TRUE(store.all().empty());
    // An id that is not a listed note is still cleaned.
    store.upsert("c:d", "new", Date{60});
    EXPECT_TRUE(fs::exists(notes() / "c-d.md"));
}

TEST_F(NoteStoreTest, OutsideIdsNeverLeaveTheFolder) {
    NoteStore store(notes());
    // Four of these reduce to "escape", "passwd", "y" and "hidden", while ".." leaves nothing and
    // gets a new id. The length 7 passes the NUL and the path after it to the store.
    for (const std::string& id : std::vector<std::string>{"../../escape", "/etc/passwd", std::string("x\0/../y", 7), "..", ".hidden"}) {
        const auto stored = store.upsert(id, "body", Date{5});
        ASSERT_TRUE(stored) << id;
        EXPECT_EQ(store.fileURL(stored->id).parent_path(), notes());
        // Checked under the id that was returned, since it may differ from the one passed in.
        EXPECT_TRUE(fs::exists(notes() / (stored->id + ".md"))) << stored->id;
    }
    EXPECT_FALSE(fs::exists(root / "escape.md"));
    NoteStore again(notes());
    EXPECT_EQ(again.all().size(), 5u);  // none hidden
}

TEST_F(NoteStoreTest, FailedWritesAreReported) {
    // A plain file at the folder's path makes it impossible to create the folder or write into it.
    writeFile(notes(), "a file where the folder should be");
    NoteStore store(notes());
    // The note is still returned and listed, so the text is not lost at once when the disk fails;
    // fileError tells the caller. The reload below then drops it, because no file stands behind
    // it.
    const auto kept = store.upsert("n", "text", Date{1});
    ASSERT_TRUE(kept);
    EXPECT_EQ(store.all().size(), 1u);
    EXPECT_TRUE(store.fileError());
    store.reload();
    EXPECT_TRUE(store.all().empty());
}

TEST_F(NoteStoreTest, SearchFiltersInListOrder) {
    NoteStore store(notes());
    store.upsert("1", "Groceries\nbuy milk and eggs", Date{1});
    store.upsert("2", "Meeting notes\nthe budget", Date{2});
    store.upsert("3", "milkshake recipe", Date{3});
    // A blank query filters nothing and gives the full list, newest first.
    EXPECT_EQ(ids(store.search("  \t")), (std::vector<std::string>{"3", "2", "1"}));
    // Matches keep the order of the list and are not ranked by score: "3" comes first because it
    // is newer.
    EXPECT_EQ(ids(store.search("milk")), (std::vector<std::string>{"3", "1"}));
    EXPECT_TRUE(store.search("zebra").empty());

    // Found only inside a word of the body, not in the title.
    const QuickNote inside("4", "Title\nxxudgetxx", Date{4});
    // This note is not in the store, so score must work from the note passed in. The dereference
    // relies on a match being found.
    EXPECT_DOUBLE_EQ(*store.score(inside, SearchQuery("udget")), 0.9 * 0.7);
    // The cache follows a changed text.
    store.upsert("2", "Meeting notes\nthe plan", Date{5});
    EXPECT_EQ(ids(store.search("budget")), std::vector<std::string>{});
}

TEST_F(NoteStoreTest, LegacyFileIsImportedOnce) {
    const fs::path legacy = root / "notes.json";
    // The first entry becomes a file dated by its updatedAt, so the imported date survives in the
    // modification time. The second is blank and must leave no file.
    writeFile(legacy, R"([{"id":"old","text":"from before","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-05-01T09:30:00Z"},
                         {"id":"blank","text":"  \n","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}])");
    NoteStore store(notes(), legacy);
    EXPECT_EQ(ids(store.all()), std::vector<std::string>{"old"});
    EXPECT_EQ(store.get("old")->updatedAt, Date{1714555800});
    EXPECT_DOUBLE_EQ(modified(notes() / "old.md"), 1714555800);
    // Removing the old file after a successful import keeps later starts from importing it again.
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_FALSE(fs::exists(notes() / "blank.md"));
}

TEST_F(NoteStoreTest, BadLegacyFileStaysAndImportsNothing) {
    const fs::path legacy = root / "notes.json";
    // The import is all or nothing. In the last row the first entry is a good note, but the 3
    // after it spoils the whole list, so not even that note appears.
    for (const std::string& bad : std::vector<std::string>{
             R"({"id":"x"})", "not json",
             R"([{"id":"x","text":"t","createdAt":"2024-01-01T00:00:00.5Z","updatedAt":"2024-01-01T00:00:00Z"}])",
             R"([{"id":"x","text":"t","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}, 3])"}) {
        writeFile(legacy, bad);
        NoteStore store(notes(), legacy);
        EXPECT_TRUE(store.all().empty()) << bad;
        // The bytes must be unchanged, since this may be the only copy of the notes.
        EXPECT_EQ(readFile(legacy), bad);
    }
}

// A pipe where the old notes file was, or notes far larger than anyone writes, are left
// alone instead of blocking or filling memory.
TEST_F(NoteStoreTest, PipesAndHugeFilesAreNotRead) {
    const fs::path legacy = root / "notes.json";
    // Opening a pipe to read normally waits until someone opens it to write, and nobody does here,
    // so a plain read would hang.
    ASSERT_EQ(::mkfifo(legacy.c_str(), 0600), 0);
    writeFile(notes() / "small.md", "small");
    // 80 MiB of NULs without using the disk: valid UTF-8, but far beyond any note.
    writeFile(notes() / "huge.md", "");
    // Grows the empty file to 83,886,080 bytes. The added part reads as zeros, and file systems
    // with sparse files allocate no blocks for it.
    fs::resize_file(notes() / "huge.md", 80u << 20);
    // The same opening is tried through the child helper first, and the assertion ends the test
    // before the store is opened directly below if that did not finish.
    ASSERT_TRUE(TestSupport::finishesInChild([&] { NoteStore store(notes(), legacy); }));
    NoteStore store(notes(), legacy);
    EXPECT_EQ(ids(store.all()), std::vector<std::string>{"small"});
    EXPECT_TRUE(fs::exists(legacy));
}

TEST_F(NoteStoreTest, LegacyImportKeepsLaterEdits) {
    // An import whose old file stayed behind must not undo edits made since.
    const fs::path legacy = root / "notes.json";
    writeFile(legacy, R"([{"id":"n","text":"old","createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z"}])");
    writeFile(notes() / "n.md", "edited later");
    // This date lies after the entry's 2024-01-01, so the file on disk wins over the imported
    // text. The old file is still removed, since nothing in it is needed any more.
    setModified(notes() / "n.md", 1800000000);
    NoteStore store(notes(), legacy);
    EXPECT_EQ(store.get("n")->text, "edited later");
    EXPECT_FALSE(fs::exists(legacy));
}
