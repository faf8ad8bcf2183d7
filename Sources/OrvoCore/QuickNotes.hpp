#pragma once
// Quick notes: short Markdown texts kept one per UTF-8 file ("<id>.md") in the notes
// folder, whose file dates are the notes' dates. QuickNote is the value with what a note
// list shows; NoteStore lists the folder (rereading only files that changed), writes
// and deletes notes, imports the older single-file store once and searches the notes.
// A store belongs to one caller at a time and is not locked.
#include "OrvoCore/Export.hpp"
#include "OrvoCore/SearchIndex.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct QuickNote {
    std::string id;    // also the base name of the note's file
    std::string text;  // Markdown, exactly as stored
    Platform::Date createdAt;
    Platform::Date updatedAt;

    // An absent updatedAt takes the value of createdAt.
    QuickNote(std::string id, std::string text, Platform::Date createdAt,
              std::optional<Platform::Date> updatedAt = std::nullopt);

    // Nothing but spaces and line breaks.
    bool isEmpty() const;
    // The first non-blank line without its leading "#" signs, at most 80 characters
    // and "…"; "Untitled Note" for an empty note.
    std::string title() const;
    // The second non-blank line, at most 100 characters and "…"; "" without one.
    std::string preview() const;
    std::size_t wordCount() const;

    // Ids and texts compare by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const QuickNote& a, const QuickNote& b);

    // How dates are written in JSON: ISO 8601 with whole seconds (the older notes
    // file), or ISO 8601 with the fraction digits the instant needs.
    enum class Dates { wholeSeconds, roundTrip };
    // {"id", "text", "createdAt", "updatedAt"} in this order. Throws Platform::Json::EncodeError.
    std::string toJSON(Dates dates = Dates::roundTrip) const;
    // All four keys required. Throws Platform::Json::DecodeError.
    static QuickNote fromJSONValue(const Platform::Json::Value& value, Dates dates = Dates::roundTrip);
    static QuickNote fromJSON(std::string_view json, Dates dates = Dates::roundTrip);
};

class NoteStore {
public:
    // Imports the older notes file when one is named, then reloads. Never fails.
    explicit NoteStore(std::filesystem::path dir, std::optional<std::filesystem::path> legacyJSON = std::nullopt);

    const std::filesystem::path& dir() const { return dir_; }
    // Newest updatedAt first.
    const std::vector<QuickNote>& all() const { return all_; }

    // "yyyy-MM-dd-HHmmss" in the time zone of the first call, "-" and four hex digits.
    static std::string newID(Platform::Date now);
    // The id under which a caller's id is stored: a plain file-name stem that never
    // leaves the notes folder (a new id when nothing usable is left).
    static std::string safeID(std::string_view raw);
    std::filesystem::path fileURL(std::string_view id) const;

    // Rereads the folder into all(); unchanged files are not read again.
    void reload();
    std::optional<QuickNote> get(std::string_view id) const;
    // Writes the note (or deletes it when the text is blank) and gives it as now stored.
    std::optional<QuickNote> upsert(std::string_view id, std::string_view text, Platform::Date now);
    // Removes a note and its file ("delete" in the launcher's own terms).
    void deleteNote(std::string_view id);

    // The notes that match the typed query, in the order of all().
    std::vector<QuickNote> search(std::string_view query);
    std::optional<double> score(const QuickNote& note, const SearchQuery& query);

    // Why the last upsert or deleteNote could not change the folder; absent when it did.
    // The in-memory list changes regardless, so a caller can keep the edit and warn.
    const std::optional<std::string>& fileError() const { return fileError_; }

private:
    struct Prepared {
        std::string text;
        SearchKey title;
        SearchBody body;
    };
    struct Stamp {
        Platform::Date modified;
        std::uint64_t size = 0;
    };

    void migrate(const std::filesystem::path& legacy);
    // The id a caller's id stands for and the file that holds it.
    std::pair<std::string, std::filesystem::path> target(std::string_view id) const;

    std::filesystem::path dir_;
    std::vector<QuickNote> all_;
    std::map<std::string, Prepared> index_;
    std::map<std::string, Stamp> stamps_;
    std::optional<std::string> fileError_;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
