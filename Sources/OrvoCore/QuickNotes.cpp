/*
 * Keeps notes as ".md" files in one folder and holds them in memory, newest first. The file's stem
 * is the id, its modification time is updatedAt and its birth time, where reported, is createdAt.
 * reload rebuilds all_ from the folder, reading a file again only when its stamp has changed;
 * upsert and deleteNote find the file through target, change it and then bring all_ into line.
 * search scores all_ with prepared keys held in index_. These members are changed without a lock,
 * so calls on one store must not overlap.
 */
#include "OrvoCore/QuickNotes.hpp"

#include "Platform/FilePath.hpp"
#include "Platform/Files.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>

namespace OrvoCore {

namespace Text = Platform::Text;
namespace Json = Platform::Json;
using Platform::Date;

namespace {

constexpr std::string_view untitled = "Untitled Note";
constexpr std::string_view ellipsis = "\u2026";

// Length in bytes of the line-break scalar at i (U+000A..U+000D, U+0085, U+2028,
// U+2029), or 0. Line breaks are control characters, so a grapheme never joins one to
// another character (apart from CR LF, which splits into an empty line here).
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
    // Compared as UTF-8 bytes: U+0085 is C2 85, U+2028 and U+2029 are E2 80 A8 and E2 80 A9. A
    // sequence cut off by the end of the text is no break.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(text[i + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

// The first n lines that hold more than spaces, each trimmed of spaces.
std::vector<std::string> leadingLines(std::string_view text, std::size_t n) {
    std::vector<std::string> kept;
    std::size_t start = 0;
    // Blank lines do not count towards n: "\n A \n\nB" with n of 2 gives "A" and "B".
    while (kept.size() < n && start <= text.size()) {
        std::size_t end = start, width = 0;
        while (end < text.size() && (width = lineBreakAt(text, end)) == 0) ++end;
        std::string line = Text::trimmingWhitespace(text.substr(start, end - start));
        if (!line.empty()) kept.push_back(std::move(line));
        if (end >= text.size()) break;
        start = end + width;
    }
    return kept;
}

std::string cut(const std::string& text, std::size_t characters) {
    // The ellipsis comes on top of the limit, so 81 characters cut to 80 still give 81.
    if (Text::characterCount(text) <= characters) return text;
    return Text::prefix(text, characters) + std::string(ellipsis);
}

bool isSafeStem(std::string_view id) {
    // target joins an id that passes here to the folder unchanged. A slash could lead to another
    // folder, a null byte would end the C path early, and a leading dot would name a file that
    // listFolder skips.
    return !id.empty() && id.front() != '.' && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

Date fromTimestamp(const struct statx_timestamp& t) {
    // 10 s and 250,000,000 ns give 10.25. For present-day dates a double cannot hold single
    // nanoseconds, so a date may come back slightly changed from what setModified was given.
    return Date{static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9};
}

// A field stays empty when the call fails or the file system does not report it, so callers must
// test each one.
struct FileInfo {
    std::optional<Date> created;
    std::optional<Date> modified;
    std::optional<bool> regular;
    std::optional<std::uint64_t> size;
};

// The entry itself, never what a symbolic link points at.
FileInfo fileInfo(const std::filesystem::path& path) {
    FileInfo info;
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_MTIME | STATX_BTIME | STATX_SIZE, &st) != 0) {
        return info;
    }
    // stx_mask tells which fields were really filled in; without the test, a missing birth time
    // could read as the start of 1970.
    if (st.stx_mask & STATX_BTIME) info.created = fromTimestamp(st.stx_btime);
    if (st.stx_mask & STATX_MTIME) info.modified = fromTimestamp(st.stx_mtime);
    if (st.stx_mask & STATX_TYPE) info.regular = S_ISREG(st.stx_mode);
    if (st.stx_mask & STATX_SIZE) info.size = st.stx_size;
    return info;
}

bool entryExists(const std::filesystem::path& path) {
    // lstat does not follow links, so a symbolic link without a target still counts as existing.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Far beyond any note; a larger file is left alone.
constexpr std::size_t maxNoteBytes = 64u << 20;

// Reads a regular note file without following a symbolic link.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    return Platform::Files::read(path, maxNoteBytes, nullptr, Platform::Files::FinalLink::refuse);
}

bool setModified(const std::filesystem::path& path, Date date) {
    // Rounded down so that the nanoseconds are never negative: -1.25 becomes -2 s and 750,000,000
    // ns.
    const double whole = std::floor(date.secondsSince1970);
    // Refuses NaN, infinities and huge values before the cast to time_t, which is undefined for a
    // number that does not fit.
    if (!std::isfinite(whole) || std::fabs(whole) > 9.0e15) return false;
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    // A fraction just below 1 can round up to 1,000,000,000, which utimensat does not accept as
    // nanoseconds, hence the cap.
    times[1].tv_nsec = std::min(999999999L, static_cast<long>(std::lround((date.secondsSince1970 - whole) * 1e9)));
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

struct Listing {
    std::string name;
    std::filesystem::path path;
};

// A shallow listing without hidden entries; absent when the folder cannot be read.
std::optional<std::vector<Listing>> listFolder(const std::filesystem::path& dir) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return std::nullopt;
    std::vector<Listing> entries;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;
        entries.push_back({name, dir / name});
    }
    ::closedir(folder);
    return entries;
}

std::string lowercasedAscii(std::string_view text) { return Text::asciiLowercased(text); }

bool isNoteFileName(std::string_view name) { return lowercasedAscii(Platform::FilePath::extension(name)) == "md"; }

std::string stem(std::string_view name) {
    // The name must have an extension, which both callers check first with isNoteFileName;
    // otherwise the 1 for the dot would cut into the name. "Idea.MD" has 7 bytes, less 2 and 1,
    // which leaves "Idea".
    const auto ext = Platform::FilePath::extension(name);
    return std::string(name.substr(0, name.size() - ext.size() - 1));
}

std::optional<Date> readDate(const std::string& text, QuickNote::Dates dates) {
    // A dot marks a fraction of a second. It is refused here because parse is not told which form
    // is wanted.
    if (dates == QuickNote::Dates::wholeSeconds && text.find('.') != std::string::npos) return std::nullopt;
    return Platform::Iso8601::parse(text);
}

void sortNewestFirst(std::vector<QuickNote>& notes) {
    // Stable, so a new note that upsert puts at the front stays ahead of others with the same
    // date.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const QuickNote& a, const QuickNote& b) { return a.updatedAt > b.updatedAt; });
}

}  // namespace

// --- QuickNote -------------------------------------------------------------------------

QuickNote::QuickNote(std::string id, std::string text, Date createdAt, std::optional<Date> updatedAt)
    : id(std::move(id)), text(std::move(text)), createdAt(createdAt), updatedAt(updatedAt.value_or(createdAt)) {}

bool QuickNote::isEmpty() const { return Text::trimmingWhitespaceAndNewlines(text).empty(); }

std::string QuickNote::title() const {
    const auto lines = leadingLines(text, 1);
    if (lines.empty()) return std::string(untitled);
    const std::string& line = lines.front();
    // Drop the "#" characters that begin the line; a "#" that a following mark joins
    // into another character (a keycap, say) is not one.
    std::size_t run = 0;
    while (run < line.size() && line[run] == '#') ++run;
    std::size_t dropped = 0;
    if (run > 0) {
        // Only the run and the 16 bytes after it are split, enough to see a mark that follows
        // without splitting a long line. Each dropped "#" is one byte, so the count is also a byte
        // offset: "## Plan" drops 2 and leaves "Plan".
        for (const std::string& character : Text::characters(std::string_view(line).substr(0, run + 16))) {
            if (character != "#") break;
            ++dropped;
        }
    }
    std::string rest = Text::trimmingWhitespace(std::string_view(line).substr(dropped));
    // A line of nothing but "#" keeps them: "###" has the title "###".
    if (rest.empty()) return cut(line, 80);
    return cut(rest, 80);
}

std::string QuickNote::preview() const {
    const auto lines = leadingLines(text, 2);
    if (lines.size() < 2) return "";
    return cut(lines[1], 100);
}

std::size_t QuickNote::wordCount() const {
    std::size_t words = 0;
    bool inWord = false;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // In ASCII text each byte can be tested by itself, which saves splitting into characters. An
    // empty text takes this way too and gives 0.
    if (ascii) {
        for (char c : text) {
            const bool space = c == ' ' || (c >= '\t' && c <= '\r');
            // A word is counted at its first character, so the two spaces in "one  two" still give
            // 2.
            if (!space && !inWord) ++words;
            inWord = !space;
        }
        return words;
    }
    // A character is white space when its first scalar is.
    for (const std::string& character : Text::characters(text)) {
        const auto first = Text::scalars(character);
        const bool space = !first.empty() && Text::hasWhiteSpaceProperty(first.front());
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

bool operator==(const QuickNote& a, const QuickNote& b) {
    return Text::equal(a.id, b.id) && Text::equal(a.text, b.text) && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

std::string QuickNote::toJSON(Dates dates) const {
    auto date = [dates](Date d) {
        return dates == Dates::wholeSeconds ? Platform::Iso8601::formatWholeSeconds(d)
                                            : Platform::Iso8601::formatRoundTrip(d);
    };
    // Each string goes through the JSON writer for its quotes and escapes, so quotes or line
    // breaks in a note cannot break the object joined by hand below.
    auto quoted = [](const std::string& s) { return Json::writeCompact(Json::Value(s)); };
    return "{\"id\":" + quoted(id) + ",\"text\":" + quoted(text) + ",\"createdAt\":" + quoted(date(createdAt)) +
           ",\"updatedAt\":" + quoted(date(updatedAt)) + "}";
}

QuickNote QuickNote::fromJSONValue(const Json::Value& value, Dates dates) {
    if (!value.is_object()) throw Json::DecodeError("a note is not an object");
    const Json::FieldReader fields(
        value, [](const Json::FieldProblem& problem) { throw Json::DecodeError("a note: " + Json::sentence(problem)); });
    std::string id = fields.text("id");
    std::string text = fields.text("text");
    const auto date = [&](const char* key) {
        const auto read = readDate(fields.text(key), dates);
        if (!read) throw Json::DecodeError("a note: \"" + std::string(key) + "\" is not an ISO 8601 date");
        return *read;
    };
    // Read into locals to fix the order: as constructor arguments they would be evaluated in no
    // set order, and a note with two bad dates could report either.
    const Platform::Date createdAt = date("createdAt");
    const Platform::Date updatedAt = date("updatedAt");
    return QuickNote(std::move(id), std::move(text), createdAt, updatedAt);
}

QuickNote QuickNote::fromJSON(std::string_view json, Dates dates) { return fromJSONValue(Json::parse(json), dates); }

// --- NoteStore -------------------------------------------------------------------------

NoteStore::NoteStore(std::filesystem::path dir, std::optional<std::filesystem::path> legacyJSON)
    : dir_(std::move(dir)) {
    // The import comes before reload, so that the final list is built from the files and their
    // dates. upsert leaves no stamps behind, so reload reads each imported file.
    if (legacyJSON) migrate(*legacyJSON);
    reload();
    fileError_.reset();
}

std::string NoteStore::newID(Date now) {
    // One formatter serves all threads, and the lock keeps two of them from using it at once.
    // format is null when ICU could not build it.
    struct Formatter {
        std::mutex lock;
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    // Built on first use and never deleted, so ids can still be made while other statics are being
    // destroyed at exit.
    static Formatter* const shared = [] {
        auto* made = new Formatter;
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale keeps digits and calendar the same whatever the user's language
        // settings.
        made->format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("yyyy-MM-dd-HHmmss"),
                                                                icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) made->format.reset();
        if (made->format) made->format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
        return made;
    }();
    std::string stamp;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->format) {
            icu::UnicodeString out;
            // ICU counts in milliseconds since 1970, hence the factor.
            shared->format->format(now.secondsSince1970 * 1000.0, out);
            out.toUTF8String(stamp);
        }
    }
    if (stamp.empty()) stamp = "note";
    // The stamp repeats within a second, so four random characters tell such ids apart. Without a
    // formatter the id is "note-" and those four.
    return stamp + "-" + Platform::Random::uuid().substr(0, 4);
}

std::string NoteStore::safeID(std::string_view raw) {
    std::string id;
    // Folders in front are dropped and a colon becomes a hyphen: "x/a:b" gives "a-b".
    for (char c : Platform::FilePath::lastComponent(raw)) {
        if (c == '/' || c == '\0') continue;
        id.push_back(c == ':' ? '-' : c);
    }
    // Leading dots would make the file hidden (or name the folder itself).
    for (;;) {
        // Trimming and removing dots take turns, since each can uncover the other: ". .idea" loses
        // a dot, a space and the second dot. For "..." no other character is found and erase
        // empties the text.
        id = Text::trimmingWhitespaceAndNewlines(id);
        if (id.empty() || id.front() != '.') break;
        id.erase(0, id.find_first_not_of('.'));
    }
    // Each call makes a new id for such a text, so a caller must go on with the id it gets back.
    if (id.empty()) return newID(Date::now());
    return id;
}

std::filesystem::path NoteStore::fileURL(std::string_view id) const { return dir_ / (safeID(id) + ".md"); }

std::pair<std::string, std::filesystem::path> NoteStore::target(std::string_view raw) const {
    // A listed note keeps its own id, even when the id is not in the form safeID gives
    // ("a:b" from a file copied in): it names an existing file in the folder.
    std::string id;
    if (isSafeStem(raw) && std::any_of(all_.begin(), all_.end(), [&](const QuickNote& n) { return n.id == raw; })) {
        id = std::string(raw);
    } else {
        id = safeID(raw);
    }
    std::filesystem::path path = dir_ / (id + ".md");
    // The folder is listed only when the plain ".md" name is absent. If nothing matches, that
    // plain path is returned for upsert to create.
    if (!entryExists(path)) {
        // The same note under another case of the extension ("Idea.MD").
        if (auto entries = listFolder(dir_)) {
            for (const auto& entry : *entries) {
                if (isNoteFileName(entry.name) && stem(entry.name) == id) return {id, entry.path};
            }
        }
    }
    return {id, path};
}

void NoteStore::migrate(const std::filesystem::path& legacy) {
    if (!entryExists(legacy)) return;
    auto data = readFile(legacy);
    if (!data) return;
    std::vector<QuickNote> notes;
    try {
        const Json::Value value = Json::parse(*data);
        if (!value.is_array()) return;
        // All notes are decoded before the first is written, so one bad entry stops the import
        // with the folder unchanged and the old file still in place.
        for (const auto& element : value) notes.push_back(QuickNote::fromJSONValue(element, QuickNote::Dates::wholeSeconds));
    } catch (const Json::DecodeError&) {
        return;
    }
    for (const QuickNote& note : notes) {
        if (note.isEmpty()) continue;
        // A file edited after its import (when an earlier import could not remove the
        // old file) is newer than the old note: keep the edit.
        const auto info = fileInfo(target(note.id).second);
        // An imported file carries the note's own date, and the 0.001 s allows for rounding:
        // 0.0005 s later still counts as the import, 0.002 s as an edit. A file that does not
        // exist has no date, so the note is written.
        if (info.modified && info.modified->secondsSince1970 > note.updatedAt.secondsSince1970 + 0.001) continue;
        upsert(note.id, note.text, note.updatedAt);
    }
    std::error_code ignored;
    std::filesystem::remove(legacy, ignored);
}

void NoteStore::reload() {
    // A folder that does not exist yet reads as empty; upsert creates it.
    const auto entries = listFolder(dir_).value_or(std::vector<Listing>{});
    std::map<std::string, const QuickNote*> lookup;
    // These pointers lead into all_, so the new list is built beside it and all_ is replaced only
    // after the last lookup.
    for (const QuickNote& note : all_) lookup.emplace(note.id, &note);

    std::vector<QuickNote> notes;
    std::map<std::string, Stamp> stamps;
    for (const Listing& entry : entries) {
        if (!isNoteFileName(entry.name)) continue;
        const FileInfo info = fileInfo(entry.path);
        const std::string id = stem(entry.name);
        if (info.modified && info.size) {
            // Taken before the file is read, so a change in between leaves an outdated stamp and
            // the next reload reads the file again. Files skipped below get a stamp too, but
            // without a note in lookup they are tried again each time.
            stamps[id] = Stamp{*info.modified, *info.size};
            const auto known = lookup.find(id);
            const auto old = stamps_.find(id);
            if (known != lookup.end() && old != stamps_.end() && old->second.modified == *info.modified &&
                old->second.size == *info.size) {
                notes.push_back(*known->second);
                continue;
            }
        }
        if (info.regular && !*info.regular) continue;
        auto data = readFile(entry.path);
        if (!data || !Text::isValidUtf8(*data)) continue;
        // Without a birth time, createdAt falls back to the modification time.
        const Date updated = info.modified ? *info.modified : info.created ? *info.created : Date::now();
        const Date created = info.created ? *info.created : updated;
        notes.emplace_back(id, std::move(*data), created, updated);
    }
    sortNewestFirst(notes);
    all_ = std::move(notes);
    stamps_ = std::move(stamps);
    // Only keys of vanished files need to go; for a changed note, score compares the text and
    // rebuilds the entry.
    for (auto it = index_.begin(); it != index_.end();) {
        if (stamps_.count(it->first) == 0) it = index_.erase(it); else ++it;
    }
}

std::optional<QuickNote> NoteStore::get(std::string_view id) const {
    for (const QuickNote& note : all_) {
        if (Text::equal(note.id, id)) return note;
    }
    return std::nullopt;
}

std::optional<QuickNote> NoteStore::upsert(std::string_view id, std::string_view text, Date now) {
    // target returns copies, so s stays valid even if id is a view into an entry of all_ that is
    // removed below.
    const auto found = target(id);
    const std::string& s = found.first;
    const std::filesystem::path& path = found.second;
    fileError_.reset();
    const bool blank = Text::trimmingWhitespaceAndNewlines(text).empty();
    if (blank) {
        if (entryExists(path) || std::any_of(all_.begin(), all_.end(), [&](const QuickNote& n) { return n.id == s; })) {
            deleteNote(s);
        }
        return std::nullopt;
    }

    std::error_code ignored;
    std::filesystem::create_directories(dir_, ignored);
    try {
        Platform::Files::writeAtomically(path, text, 0644);
        // Must follow the write, which gives the file a fresh date. reload takes updatedAt from
        // the file, so otherwise an imported old note would sort as new.
        if (!setModified(path, now)) fileError_ = "The note's date could not be set.";
    } catch (const std::exception& error) {
        // The note still enters all_ and is returned, so fileError_ is the only sign that the save
        // failed.
        fileError_ = std::string("The note could not be saved: ") + error.what();
    }
    // After a failed write the file may still match its old stamp, and reload would then keep the
    // text in memory instead of reading the file.
    stamps_.erase(s);

    auto existing = std::find_if(all_.begin(), all_.end(), [&](const QuickNote& n) { return n.id == s; });
    QuickNote note = existing != all_.end() ? QuickNote(s, std::string(text), existing->createdAt, now)
                                            : QuickNote(s, std::string(text), now, now);
    if (existing != all_.end()) {
        *existing = note;
    } else {
        all_.insert(all_.begin(), note);
    }
    sortNewestFirst(all_);
    return note;
}

void NoteStore::deleteNote(std::string_view id) {
    const auto found = target(id);
    const std::string& s = found.first;
    const std::filesystem::path& path = found.second;
    fileError_.reset();
    // ENOENT is no error, since a note can be listed without a file, for instance after a failed
    // save. After any other error the note leaves the list all the same, and a later reload can
    // bring it back.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        fileError_ = "The note file could not be removed: " + std::error_code(errno, std::generic_category()).message();
    }
    all_.erase(std::remove_if(all_.begin(), all_.end(), [&](const QuickNote& n) { return n.id == s; }), all_.end());
}

std::vector<QuickNote> NoteStore::search(std::string_view typed) {
    const std::string trimmed = Text::trimmingWhitespace(typed);
    if (trimmed.empty()) return all_;
    const SearchQuery query(trimmed);
    std::vector<QuickNote> found;
    for (const QuickNote& note : all_) {
        // Only the presence of a score counts, so the result keeps the order of all_ and is not
        // ranked by match.
        if (score(note, query)) found.push_back(note);
    }
    return found;
}

std::optional<double> NoteStore::score(const QuickNote& note, const SearchQuery& query) {
    auto entry = index_.find(note.id);
    // Prepared keys are reused for as long as the note's text stays the same.
    if (entry == index_.end() || !Text::equal(entry->second.text, note.text)) {
        Prepared prepared{note.text, SearchKey(note.title()), SearchBody(note.text)};
        entry = index_.insert_or_assign(note.id, std::move(prepared)).first;
    }
    const auto t = entry->second.title.score(query);
    const auto b = entry->second.body.score(query);
    std::optional<double> v;
    // The body counts for nine tenths, so at equal scores the title decides: 0.8 and 0.8 give 0.8,
    // while title 0.5 and body 0.8 give 0.72. With neither, the result is empty and search drops
    // the note.
    if (b) v = 0.9 * *b;
    if (!t) return v;
    return std::max(*t, v.value_or(0.0));
}

}  // namespace OrvoCore
