#pragma once
// The launcher's data root and the registry of installed web apps inside it.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// ---------------------------------------------------------------------------- OrvoPaths
// The data root and the places inside it. Only computes paths; creates nothing.
struct OrvoPaths {
    std::filesystem::path root;

    explicit OrvoPaths(std::filesystem::path dataRoot) : root(std::move(dataRoot)) {}

    // "Orvo" in $XDG_DATA_HOME when that is an absolute path, else in ~/.local/share.
    static OrvoPaths standard();
    // The same rule for a given home folder and $XDG_DATA_HOME value (null when unset).
    static OrvoPaths standard(const std::filesystem::path& home, const char* xdgDataHome);

    // "Applications/Orvo Apps" in the user's home folder.
    static std::filesystem::path installedApps();
    static std::filesystem::path installedApps(const std::filesystem::path& home);

    std::filesystem::path apps() const { return root / "apps"; }  // the registry folder
    std::filesystem::path notes() const { return root / "notes"; }
    std::filesystem::path clipboard() const { return root / "clipboard"; }
    std::filesystem::path snippets() const { return root / "snippets.json"; }
    std::filesystem::path legacyNotes() const { return root / "notes.json"; }
    std::filesystem::path usage() const { return root / "usage.json"; }
    // The runtime's saved window frames, a folder per desktop application id.
    std::filesystem::path windowState() const { return root / "WindowState"; }
    std::filesystem::path prompts() const { return root / "prompts.json"; }
    std::filesystem::path catalog() const { return root / "catalog.json"; }
    // Folders of the extensions.
    std::filesystem::path extensions() const { return root / "extensions"; }
    std::filesystem::path extensionData() const { return root / "extension-data"; }
    std::filesystem::path tools() const { return root / "tools"; }
};

// ----------------------------------------------------------------------------- Registry
// The installed apps: per app id, "<id>.json" (the record), "<id>.png" (the icon) and
// "<id>.state.json" (the badge state) in one folder. Several processes use the folder at
// once without locks: every write replaces a whole file atomically, the last writer wins.
//
// An id that cannot be a file-name stem (empty, "." or "..", holding "/", NUL or a
// control character) is refused by every operation: it has no files, no record and no
// badge, saving it throws and writing its badge or removing it does nothing.
class Registry {
public:
    explicit Registry(std::filesystem::path dir) : dir_(std::move(dir)) {}

    const std::filesystem::path& dir() const { return dir_; }

    // Name of the cross-process notice that records or badge states changed. The
    // registry never posts it; the web apps do after their writes.
    static constexpr std::string_view changedNotification = "io.nimbrel.orvo.registryChanged";

    // True when the id can name the app's files.
    static bool isSafeId(std::string_view id);

    // The app's record, icon and badge-state files; absent for an id that is not safe.
    std::optional<std::filesystem::path> recordURL(std::string_view id) const;
    std::optional<std::filesystem::path> iconURL(std::string_view id) const;
    std::optional<std::filesystem::path> stateURL(std::string_view id) const;

    // Every readable record in the folder, by name ignoring case (stable, independent of
    // the process locale). Never fails: a missing folder gives an empty list. Only regular
    // files of at most 16 MiB are read, and a record whose own id is not safe is left out.
    std::vector<AppRecord> all() const;
    // The app's record; absent when it is missing, unreadable or the id is not safe.
    std::optional<AppRecord> get(std::string_view id) const;
    // Writes the record file named by the record's id, atomically. Throws
    // std::filesystem::filesystem_error (also for an unsafe id) or
    // Platform::Json::EncodeError; a failed write leaves the previous file intact.
    void save(const AppRecord& record) const;
    // Deletes the app's three files; failures are ignored.
    void remove(std::string_view id) const noexcept;
    // The stored badge number, truncated toward zero; 0 when missing or malformed.
    std::int64_t badge(std::string_view id) const;
    // Stores the badge number (below 1 stored as 0) as {"badge":n}; failures are ignored.
    void setBadge(std::string_view id, std::int64_t count) const noexcept;

    // The bytes save writes: pretty-printed, sorted keys, dates in whole seconds.
    // Throws Platform::Json::EncodeError.
    static std::string encode(const AppRecord& record);
    // A record from its JSON. Throws Platform::Json::DecodeError.
    static AppRecord decode(std::string_view bytes);

private:
    std::filesystem::path dir_;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
