#include "OrvoCore/Registry.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace OrvoCore {

// ---------------------------------------------------------------------------- OrvoPaths

OrvoPaths OrvoPaths::standard(const fs::path& home, const char* xdgDataHome) {
    // Relative or empty values of XDG_DATA_HOME are ignored, as the base-directory rules say.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return OrvoPaths(fs::path(xdgDataHome) / "Orvo");
    return OrvoPaths(home / ".local" / "share" / "Orvo");
}

OrvoPaths OrvoPaths::standard() { return standard(Platform::Files::homeFolder(), std::getenv("XDG_DATA_HOME")); }

fs::path OrvoPaths::installedApps(const fs::path& home) { return home / "Applications" / "Orvo Apps"; }

fs::path OrvoPaths::installedApps() { return installedApps(Platform::Files::homeFolder()); }

// ----------------------------------------------------------------------------- Registry

namespace {

constexpr std::string_view recordEnding = ".json";
constexpr std::string_view iconEnding = ".png";
constexpr std::string_view stateEnding = ".state.json";

// Far above any real record or badge state; a larger file counts as unreadable.
constexpr std::size_t maxFileBytes = 16u << 20;

// The file's bytes when it is a regular file within the limit.
std::optional<std::string> readRecordFile(const fs::path& path) { return Platform::Files::read(path, maxFileBytes); }

std::optional<fs::path> fileFor(const fs::path& dir, std::string_view id, std::string_view ending) {
    if (!Registry::isSafeId(id)) return std::nullopt;
    std::string name(id);
    name += ending;
    return dir / name;
}

bool endsWith(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

bool Registry::isSafeId(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    if (id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos) return false;
    for (char32_t scalar : Platform::Text::scalars(id)) {
        if (u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR) return false;
    }
    return true;
}

std::optional<fs::path> Registry::recordURL(std::string_view id) const { return fileFor(dir_, id, recordEnding); }
std::optional<fs::path> Registry::iconURL(std::string_view id) const { return fileFor(dir_, id, iconEnding); }
std::optional<fs::path> Registry::stateURL(std::string_view id) const { return fileFor(dir_, id, stateEnding); }

std::string Registry::encode(const AppRecord& record) { return record.toJSON(AppRecord::JSONStyle::pretty); }

AppRecord Registry::decode(std::string_view bytes) { return AppRecord::decodeJSONValue(Platform::Json::parse(bytes)); }

std::vector<AppRecord> Registry::all() const {
    struct Entry {
        std::string key;
        AppRecord record;
    };
    std::vector<Entry> entries;
    std::error_code error;
    fs::directory_iterator listing(dir_, error);
    if (error) return {};
    for (fs::directory_iterator end; listing != end; listing.increment(error)) {
        if (error) break;
        const fs::path& path = listing->path();
        std::string name = path.filename().string();
        // The path extension is exactly "json": "b.JSON" is no record, nor is a dot file
        // named ".json", nor a badge state.
        if (path.extension() != ".json" || endsWith(name, stateEnding)) continue;
        try {
            std::optional<std::string> bytes = readRecordFile(path);
            if (!bytes) continue;
            std::optional<AppRecord> record = AppRecord::fromJSON(*bytes);
            // A record whose own id names no file of its own is as good as unreadable.
            if (!record || !isSafeId(record->id)) continue;
            std::string key = Platform::Text::nfc(Platform::Text::lowercased(record->name));
            entries.push_back(Entry{std::move(key), std::move(*record)});
        } catch (const std::exception&) {
            // Out of memory for this one record: skipped like any other unreadable file.
        }
    }
    // Lower-cased canonical forms in scalar order (UTF-8 byte order is scalar order);
    // equal names keep their listing order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<AppRecord> records;
    records.reserve(entries.size());
    for (auto& entry : entries) records.push_back(std::move(entry.record));
    return records;
}

std::optional<AppRecord> Registry::get(std::string_view id) const {
    std::optional<fs::path> path = recordURL(id);
    if (!path) return std::nullopt;
    std::optional<std::string> bytes = readRecordFile(*path);
    if (!bytes) return std::nullopt;
    return AppRecord::fromJSON(*bytes);
}

void Registry::save(const AppRecord& record) const {
    std::optional<fs::path> path = recordURL(record.id);
    if (!path) {
        throw fs::filesystem_error("the app id cannot name a registry file", dir_ / record.id,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    fs::create_directories(dir_);
    std::string bytes = encode(record);
    Platform::Files::writeAtomically(*path, bytes);
}

void Registry::remove(std::string_view id) const noexcept {
    for (std::string_view ending : {recordEnding, iconEnding, stateEnding}) {
        std::optional<fs::path> path = fileFor(dir_, id, ending);
        if (!path) return;
        std::error_code ignored;
        fs::remove(*path, ignored);
    }
}

std::int64_t Registry::badge(std::string_view id) const {
    std::optional<fs::path> path = stateURL(id);
    if (!path) return 0;
    std::optional<std::string> bytes = readRecordFile(*path);
    if (!bytes) return 0;
    std::optional<Platform::Json::Value> state = Platform::Json::tryParse(*bytes);
    if (!state) return 0;
    // Whole numbers read exactly, whatever their size; fractions are cut toward zero.
    const Platform::Json::Value* stored = Platform::Json::member(*state, "badge");
    return stored ? Platform::Json::clampedInteger(*stored).value_or(0) : 0;
}

void Registry::setBadge(std::string_view id, std::int64_t count) const noexcept {
    try {
        std::optional<fs::path> path = stateURL(id);
        if (!path) return;
        std::error_code ignored;
        fs::create_directories(dir_, ignored);
        Platform::Json::Value state = Platform::Json::Value::object();
        state["badge"] = count < 1 ? std::int64_t(0) : count;
        Platform::Files::writeAtomically(*path, Platform::Json::writeCompact(state));
    } catch (...) {
        // A badge that cannot be stored is only a missed count; the web app goes on.
    }
}

}  // namespace OrvoCore
