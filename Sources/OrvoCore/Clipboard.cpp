/*
 * Defines the clipboard item with its title, JSON form and equality, and the rules that decide
 * what enters the history and what leaves it. The policy functions keep no history of their own:
 * insert and prune take one by value and hand back the new one along with the items that fell out.
 * Several of them, and title, read a file item's text as one path per line through the shared
 * lines helper.
 */
#include "OrvoCore/Clipboard.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/FilePath.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

namespace OrvoCore {

namespace {

// Lines cut at each line feed, a CR LF pair counting as one line break; empty lines
// are dropped.
std::vector<std::string_view> lines(std::string_view text) {
    // The pieces are views into the argument, so the text must outlive them. "a", CR LF, LF, "b"
    // gives "a" and "b".
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // When no line feed is left, end becomes the size and start moves one past it, which ends the
    // loop. Empty text takes one round and yields nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return is cut only where a line feed follows; one at the very end of the text
        // stays part of its line.
        if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Two absent texts are equal, but an absent text differs from an empty one.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Platform::Text::equal(*a, *b);
}

}  // namespace

// ---------------------------------------------------------------- ClipItem

std::string_view ClipItem::kindName(Kind kind) {
    // These names are written to JSON and read back by kindNamed, so both functions must change
    // together, and renaming one makes stored items unreadable.
    switch (kind) {
        case Kind::text: return "text";
        case Kind::link: return "link";
        case Kind::image: return "image";
        case Kind::file: return "file";
    }
    return "text";
}

// The match is exact, so "Text" is unknown; fromJSONValue turns that into a DecodeError.
std::optional<ClipItem::Kind> ClipItem::kindNamed(std::string_view name) {
    if (name == "text") return Kind::text;
    if (name == "link") return Kind::link;
    if (name == "image") return Kind::image;
    if (name == "file") return Kind::file;
    return std::nullopt;
}

ClipItem::ClipItem(std::string id, Kind kind, std::optional<std::string> text, std::optional<std::string> blob,
                   std::optional<std::string> sourceApp, std::optional<std::string> sourceBundleID,
                   Platform::Date createdAt, bool pinned, std::int64_t byteCount, std::optional<std::string> pixelSize)
    : id(std::move(id)), kind(kind), text(std::move(text)), blob(std::move(blob)), sourceApp(std::move(sourceApp)),
      sourceBundleID(std::move(sourceBundleID)), createdAt(createdAt), pinned(pinned), byteCount(byteCount),
      pixelSize(std::move(pixelSize)) {}

std::string ClipItem::title() const {
    switch (kind) {
        case Kind::file: {
            // Three paths ending in x.png, y.png and z.png give "x.png and 2 more". Blank lines
            // are not counted, as lines drops them.
            auto paths = lines(text ? std::string_view(*text) : std::string_view());
            if (paths.empty()) return "File";
            std::string title(Platform::FilePath::lastComponent(paths.front()));
            if (paths.size() >= 2) title += " and " + std::to_string(paths.size() - 1) + " more";
            return title;
        }
        case Kind::image:
            return pixelSize ? "Image " + *pixelSize : "Image";
        case Kind::text:
        case Kind::link: {
            // Trimming comes first because lines drops only empty lines: a first line of mere
            // spaces would otherwise become the title. The views in all point into trimmed, so it
            // has to stay alive until the return.
            std::string trimmed = Platform::Text::trimmingWhitespaceAndNewlines(text ? *text : std::string());
            auto all = lines(trimmed);
            if (all.empty()) return "";
            return Platform::Text::prefix(all.front(), 120);
        }
    }
    return "";
}

// An absent optional field gets no key at all, and fromJSONValue reads a missing key back as
// absent.
Platform::Json::Value ClipItem::toJSONValue() const {
    nlohmann::json j = nlohmann::json::object();
    j["id"] = id;
    j["kind"] = std::string(kindName(kind));
    if (text) j["text"] = *text;
    if (blob) j["blob"] = *blob;
    if (sourceApp) j["sourceApp"] = *sourceApp;
    if (sourceBundleID) j["sourceBundleID"] = *sourceBundleID;
    j["createdAt"] = Platform::Iso8601::formatRoundTrip(createdAt);
    j["pinned"] = pinned;
    j["byteCount"] = byteCount;
    if (pixelSize) j["pixelSize"] = *pixelSize;
    return j;
}

std::string ClipItem::toJSON() const { return Platform::Json::writeCompact(toJSONValue()); }

ClipItem ClipItem::fromJSONValue(const Platform::Json::Value& value) {
    using Platform::Json::DecodeError;
    if (!value.is_object()) throw DecodeError("clipboard item: not an object");
    // A required member that is null has the wrong type; an optional one is absent.
    const Platform::Json::FieldReader fields(
        value,
        [](const Platform::Json::FieldProblem& problem) {
            // The handler leaves by throwing, so the first bad field ends the decoding. Every
            // fault other than a missing key is reported as a wrong type.
            const bool missing = problem.fault == Platform::Json::FieldProblem::Fault::missing;
            throw DecodeError("clipboard item: \"" + std::string(problem.key) + "\"" +
                              (missing ? " is missing" : " has the wrong type"));
        },
        Platform::Json::FieldReader::Null::wrongKind);

    // Required fields are read in separate statements, so when several are bad the first in this
    // order is reported. The optional ones are read as constructor arguments, whose order C++
    // leaves open.
    std::string id = fields.text("id");
    auto kind = kindNamed(fields.text("kind"));
    if (!kind) throw DecodeError("clipboard item: unknown \"kind\"");
    auto createdAt = Platform::Iso8601::parse(fields.text("createdAt"));
    if (!createdAt) throw DecodeError("clipboard item: \"createdAt\" is not a date");
    const bool pinned = fields.boolean("pinned");
    const std::int64_t byteCount = fields.integer("byteCount");

    return ClipItem(std::move(id), *kind, fields.optionalText("text"), fields.optionalText("blob"),
                    fields.optionalText("sourceApp"), fields.optionalText("sourceBundleID"), *createdAt, pinned,
                    byteCount, fields.optionalText("pixelSize"));
}

ClipItem ClipItem::fromJSON(std::string_view text) { return fromJSONValue(Platform::Json::parse(text)); }

// Compares every field, including the pin and the date, so it is much stricter than the duplicate
// test in insert, which looks at kind and text.
bool operator==(const ClipItem& a, const ClipItem& b) {
    return Platform::Text::equal(a.id, b.id) && a.kind == b.kind && sameText(a.text, b.text) &&
           sameText(a.blob, b.blob) && sameText(a.sourceApp, b.sourceApp) &&
           sameText(a.sourceBundleID, b.sourceBundleID) && a.createdAt == b.createdAt && a.pinned == b.pinned &&
           a.byteCount == b.byteCount && sameText(a.pixelSize, b.pixelSize);
}

// ---------------------------------------------------------------- ClipboardPolicy

namespace ClipboardPolicy {

// Built at first use and then shared. The transparent comparison lets callers look up a string
// view without making a string.
const std::set<std::string, std::less<>>& secretTypes() {
    static const std::set<std::string, std::less<>> types = {
        "org.nspasteboard.ConcealedType", "org.nspasteboard.TransientType", "org.nspasteboard.AutoGeneratedType",
        "com.agilebits.onepassword"};
    return types;
}

// shouldStore does not consult this list by itself; the apps count only when the caller puts them
// in the excluded set.
const std::vector<std::string>& defaultExcludedApps() {
    static const std::vector<std::string> apps = {"com.1password.1password", "com.agilebits.onepassword7",
                                                  "com.apple.keychainaccess", "com.bitwarden.desktop",
                                                  "com.apple.Passwords"};
    return apps;
}

namespace {
// Entries are lower case and without a dot, to fit the lower-cased extension that imagePath looks
// up.
const std::set<std::string, std::less<>>& imageEndings() {
    static const std::set<std::string, std::less<>> endings = {"png", "jpg",  "jpeg", "gif",  "heic", "heif",
                                                               "tiff", "tif", "bmp",  "webp", "avif"};
    return endings;
}
}  // namespace

// One secret type among many is enough to refuse the copy. A copy from an unknown application
// passes the second test, since there is no id to compare.
bool shouldStore(const std::vector<std::string>& types, const std::optional<std::string>& bundleID,
                 const std::set<std::string, std::less<>>& excluded) {
    const auto& secrets = secretTypes();
    for (const auto& type : types)
        if (secrets.count(type) != 0) return false;
    if (bundleID && excluded.count(*bundleID) != 0) return false;
    return true;
}

// Trims first, so an address copied with a trailing line break is still a link, while a sentence
// that contains an address is text.
ClipItem::Kind kind(std::string_view text) {
    std::string trimmed = Platform::Text::trimmingWhitespaceAndNewlines(text);
    // Any white space or line break inside makes it text, whatever else it holds.
    for (char32_t c : Platform::Text::scalars(trimmed))
        if (Platform::Text::isWhitespaceOrNewline(c) || Platform::Text::hasWhiteSpaceProperty(c))
            return ClipItem::Kind::text;
    auto url = Platform::Url::parse(trimmed);
    if (!url) return ClipItem::Kind::text;
    auto scheme = url->scheme();
    auto host = url->host();
    if (!scheme || !host || host->empty()) return ClipItem::Kind::text;
    // Schemes ignore letter case, so "HTTPS" counts too. Any other scheme, such as ftp, makes the
    // item text even with a host.
    std::string lower = Platform::Text::asciiLowercased(*scheme);
    return (lower == "http" || lower == "https") ? ClipItem::Kind::link : ClipItem::Kind::text;
}

// Looks at the first path alone: a PDF followed by a PNG gives nothing. The ending is lower-cased
// just for the lookup, and the path comes back as it was written.
std::optional<std::string> imagePath(const std::optional<std::string>& filePaths) {
    if (!filePaths) return std::nullopt;
    auto all = lines(*filePaths);
    if (all.empty()) return std::nullopt;
    std::string_view first = all.front();
    if (first.empty() || first.front() != '/') return std::nullopt;
    std::string ending = Platform::Text::lowercased(Platform::FilePath::extension(first));
    if (imageEndings().count(ending) == 0) return std::nullopt;
    return std::string(first);
}

Inserted insert(ClipItem item, std::vector<ClipItem> history) {
    Inserted result;
    // Images skip the duplicate test because their content is not in the text: two different
    // images without text would count as the same.
    if (item.kind != ClipItem::Kind::image) {
        auto same = std::find_if(history.begin(), history.end(), [&](const ClipItem& old) {
            return old.kind == item.kind && sameText(old.text, item.text);
        });
        if (same != history.end()) {
            // The new copy takes over the old pin, so copying a pinned text again does not unpin
            // it. The old item must be moved to dropped before erase destroys its place.
            item.pinned = same->pinned;
            result.dropped.push_back(std::move(*same));
            history.erase(same);
        }
    }
    // The new item goes to the front whatever its date; prune is what sorts by date.
    history.insert(history.begin(), std::move(item));
    result.history = std::move(history);
    return result;
}

Pruned prune(std::vector<ClipItem> history, Platform::Date now, std::int64_t maxAgeDays, std::int64_t maxItems) {
    // Converted to double before multiplying, so a huge day count cannot overflow an integer. For
    // 30 days the cutoff lies 2592000 seconds before now, and an item dated exactly then is kept.
    const double cutoff = now.secondsSince1970 - static_cast<double>(maxAgeDays) * 86400;
    // A date that is not a number sorts as the oldest, so the order stays a strict one.
    auto newness = [](const ClipItem& item) {
        double t = item.createdAt.secondsSince1970;
        return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t;
    };
    // Newest first, so the count limit below drops the oldest. The sort is stable, so items with
    // equal dates keep their order.
    std::stable_sort(history.begin(), history.end(),
                     [&](const ClipItem& a, const ClipItem& b) { return newness(a) > newness(b); });
    Pruned result;
    std::int64_t keptUnpinned = 0;
    for (ClipItem& item : history) {
        // Pinned items stay whatever their age and use up none of maxItems. With maxItems 2,
        // unpinned A, B, C from newest to oldest and an older pinned P, the result keeps A, B, P
        // and removes C. A limit of zero or less removes every unpinned item.
        if (item.pinned) {
            result.kept.push_back(std::move(item));
        } else if (keptUnpinned >= maxItems || item.createdAt.secondsSince1970 < cutoff) {
            result.removed.push_back(std::move(item));
        } else {
            ++keptUnpinned;
            result.kept.push_back(std::move(item));
        }
    }
    return result;
}

}  // namespace ClipboardPolicy

}  // namespace OrvoCore
