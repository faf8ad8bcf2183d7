#pragma once
// Clipboard history: the items the launcher keeps of what the user copies, and the
// rules for what may be kept, how a copy is classified, how a new copy enters the
// history and how the history is trimmed.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Date.hpp"
#include "Platform/Json.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct ClipItem {
    enum class Kind { text, link, image, file };
    // "text", "link", "image", "file".
    static std::string_view kindName(Kind kind);
    static std::optional<Kind> kindNamed(std::string_view name);

    std::string id;
    Kind kind = Kind::text;
    std::optional<std::string> text;  // the text, a link's address, or file paths one per line
    std::optional<std::string> blob;  // the host's reference to stored content
    std::optional<std::string> sourceApp;
    std::optional<std::string> sourceBundleID;
    Platform::Date createdAt;
    bool pinned = false;
    std::int64_t byteCount = 0;
    std::optional<std::string> pixelSize;  // an image's size as display text

    ClipItem(std::string id, Kind kind, std::optional<std::string> text, std::optional<std::string> blob,
             std::optional<std::string> sourceApp, std::optional<std::string> sourceBundleID, Platform::Date createdAt,
             bool pinned, std::int64_t byteCount, std::optional<std::string> pixelSize = std::nullopt);
    ClipItem(std::string itemId, Kind itemKind, Platform::Date created, bool isPinned, std::int64_t bytes)
        : id(std::move(itemId)), kind(itemKind), createdAt(created), pinned(isPinned), byteCount(bytes) {}

    // The one-line label of the history list: the first line of a text (at most 120
    // characters), the first file's name ("a.png and 2 more" for three files), or
    // "Image" with its pixel size.
    std::string title() const;

    // JSON object with the field names as keys; absent optional fields are left out and
    // createdAt is ISO 8601 UTC. Throws Platform::Json::EncodeError.
    Platform::Json::Value toJSONValue() const;
    std::string toJSON() const;
    // "id", "kind", "createdAt", "pinned" and "byteCount" are required; optional keys may be
    // missing or null. Throws Platform::Json::DecodeError.
    static ClipItem fromJSONValue(const Platform::Json::Value& value);
    static ClipItem fromJSON(std::string_view text);

    // All fields equal, texts by canonical equivalence.
    friend ORVO_EXPORT bool operator==(const ClipItem& a, const ClipItem& b);
};

namespace ClipboardPolicy {

constexpr std::int64_t defaultMaxAgeDays = 30;
constexpr std::int64_t defaultMaxItems = 1000;
// Pasteboard types that mark a copy which must not be kept.
const std::set<std::string, std::less<>>& secretTypes();
// Bundle identifiers of password managers, in this order.
const std::vector<std::string>& defaultExcludedApps();

// False when any type is a secret type or the source application is excluded.
bool shouldStore(const std::vector<std::string>& types, const std::optional<std::string>& bundleID,
                 const std::set<std::string, std::less<>>& excluded);

// "link" for a lone http or https address with a host, else "text".
ClipItem::Kind kind(std::string_view text);

// The first line of a file copy when it is an absolute path to an image file.
std::optional<std::string> imagePath(const std::optional<std::string>& filePaths);

struct Inserted {
    std::vector<ClipItem> history;
    std::vector<ClipItem> dropped;
};
// The new item goes to the front; an older item of the same kind and text (never for
// images) is removed and hands its pinned flag to the new one.
Inserted insert(ClipItem item, std::vector<ClipItem> history);

struct Pruned {
    std::vector<ClipItem> kept;
    std::vector<ClipItem> removed;
};
// Newest first; pinned items stay, unpinned ones stay while fewer than maxItems are kept
// and they are not older than maxAgeDays.
Pruned prune(std::vector<ClipItem> history, Platform::Date now, std::int64_t maxAgeDays, std::int64_t maxItems);

}  // namespace ClipboardPolicy

}  // namespace OrvoCore

ORVO_EXPORT_END
