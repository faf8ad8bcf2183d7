/*
 * Turns the bytes of the catalog index into checked entries and answers lookups over them. The
 * Catalog constructor builds one CatalogEntry per element of "apps"; an entry that breaks a rule
 * throws Problem, which becomes a line in `problems`, so a bad entry does not cost the others. An
 * entry's rules run in a fixed order, because later ones lean on earlier results: a relative scope
 * or command address resolves against the start address, and commands must lie inside the scope.
 * Lookups walk the finished entries in index order, and stamp writes an entry's extras onto an app
 * record. The last two functions wrap a script for a page and read a count from a page title.
 */
#include "OrvoCore/Catalog.hpp"

#include "OrvoCore/Fuzzy.hpp"
#include "OrvoCore/Theme.hpp"
#include "Platform/Collation.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Regex.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

// The catalog site; its index is https://<host>/catalog.json.
#ifndef ORVO_CATALOG_HOST
#define ORVO_CATALOG_HOST "catalog.orvo.example"
#endif

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
using Platform::Url;

namespace {

// Ends the reading of the current entry; the Catalog constructor catches the Problem. Because it
// never returns, code after a failed check may read the optional that was tested.
[[noreturn]] void fail(std::string sentence) { throw CatalogEntry::Problem(std::move(sentence)); }

// A key counts as present whatever its value, JSON null included.
const Json::Value* present(const Json::Value& object, const std::string& key) {
    // Anything but an object has no keys, so a malformed entry passed on as null simply reads as
    // one with everything missing.
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// One shared null that lives as long as the program, so valueOf can return a reference even when
// there is no member to refer to.
const Json::Value& nullValue() {
    static const Json::Value value;
    return value;
}

// The member's value, or null when the key is missing.
const Json::Value& valueOf(const Json::Value& object, const std::string& key) {
    // A missing key and an explicit null look the same here. Where the difference matters, test
    // with present first: "scope": null is present and fails its rule, while a missing scope gets
    // the default.
    const Json::Value* value = present(object, key);
    return value ? *value : nullValue();
}

// "^[a-z0-9][a-z0-9-]{0,39}$", read as the whole text: unlike a "$" anchor, a final line
// break does not pass.
bool isCatalogID(std::string_view text) {
    auto letterOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // The empty test must come before text[0] is read. The limit of 40 is the first character plus
    // up to 39 more, and the first may not be a hyphen: "a-1" passes, "-a1" does not.
    if (text.empty() || text.size() > 40 || !letterOrDigit(text[0])) return false;
    return std::all_of(text.begin() + 1, text.end(), [&](char c) { return letterOrDigit(c) || c == '-'; });
}

// True for an empty array, so an index with no apps is valid and an empty commands list gives no
// commands.
bool allObjects(const Json::Value& array) {
    return std::all_of(array.begin(), array.end(), [](const Json::Value& v) { return v.is_object(); });
}

// With a base, relative text is resolved against it; without one the address must be absolute. A
// missing key reads as null, which is no string, so missing and malformed both come back absent.
std::optional<Url> httpsMember(const Json::Value& object, const std::string& key, const std::optional<Url>& base) {
    return CatalogEntry::https(valueOf(object, key), base);
}

// The window rule.
WindowConfig readWindow(const Json::Value& window, const Json::Value& entry) {
    // Takes the whole entry as well as the window, because a hidden title bar depends on the entry
    // having a script. Only the key's presence is tested here; its content is checked later, by
    // the script rule.
    static const char* windowMessage = "window takes width and height in points, titleBar and trafficLights";
    if (!window.is_object()) fail(windowMessage);
    for (const auto& item : window.items()) {
        const std::string& key = item.key();
        if (key != "width" && key != "height" && key != "titleBar" && key != "trafficLights") fail(windowMessage);
    }
    // Numbers only: true and false are not sizes.
    std::optional<double> width = Json::number(valueOf(window, "width"));
    std::optional<double> height = Json::number(valueOf(window, "height"));
    // Both bounds are inclusive and fractions are allowed: 320 by 240 passes, 319.5 by 240 fails.
    // The missing-value tests come first so that the ranges never read an absent number.
    if (!width || !height || !(*width >= 320 && *width <= 2400) || !(*height >= 240 && *height <= 1600)) {
        fail(windowMessage);
    }

    std::string titleBar = "default";
    // The default stands only when the key is absent; a null or any other non-string fails.
    if (const Json::Value* value = present(window, "titleBar")) {
        std::optional<std::string> text = Json::string(*value);
        if (!text || (*text != "default" && *text != "hidden")) fail("titleBar is \"default\" or \"hidden\"");
        titleBar = *text;
    }
    const Json::Value* lights = present(window, "trafficLights");
    // The two keys are tied one way: trafficLights needs a hidden title bar, but a hidden title
    // bar may leave trafficLights out, and the position then stays absent.
    if (titleBar == "hidden") {
        if (!present(entry, "script")) {
            fail("a hidden title bar needs a script that marks the parts of the page that move the window");
        }
    } else if (lights) {
        fail("trafficLights goes with titleBar \"hidden\"");
    }
    std::optional<TrafficLights> position;
    if (lights) {
        // Exactly two members, with both x and y among them, rules out any further key without a
        // loop over the names.
        if (!lights->is_object() || lights->size() != 2 || !present(*lights, "x") || !present(*lights, "y")) {
            fail("trafficLights takes x and y");
        }
        std::optional<double> x = Json::number(valueOf(*lights, "x"));
        std::optional<double> y = Json::number(valueOf(*lights, "y"));
        if (!x || !y) fail("trafficLights takes x and y");
        position = TrafficLights(*x, *y);
    }
    return WindowConfig(*width, *height, titleBar, position);
}

// The command rule.
std::vector<AppCommand> readCommands(const Json::Value& entry, const Url& start, const Url& scope) {
    static const char* countMessage = "commands must be a list of at most 12 commands";
    const Json::Value* value = present(entry, "commands");
    // The number of elements as written, kept for comparison with the number read. The loop below
    // is skipped when an element is not an object, so a list of one command and the number 5 has 2
    // listed and 0 read, and fails at the end.
    std::size_t listed = value && value->is_array() ? value->size() : 0;
    std::vector<AppCommand> commands;
    if (value && value->is_array() && allObjects(*value)) {
        for (const auto& command : *value) {
            std::optional<std::string> id = Json::string(valueOf(command, "id"));
            std::optional<std::string> title = Json::string(valueOf(command, "title"));
            // Ids need to be unique within this entry only; the search covers the commands already
            // accepted.
            bool known = id && std::any_of(commands.begin(), commands.end(),
                                           [&](const AppCommand& earlier) { return earlier.id == *id; });
            bool keysKnown = true;
            for (const auto& item : command.items()) {
                const std::string& key = item.key();
                keysKnown = keysKnown && (key == "id" || key == "title" || key == "url" || key == "keywords");
            }
            // A missing title counts as length 0 and so fails the lower bound together with an
            // empty one.
            std::size_t titleLength = title ? Text::characterCount(*title) : 0;
            if (!id || !isCatalogID(*id) || known || titleLength < 1 || titleLength > 50 || !keysKnown) {
                fail("a command needs a unique id and a title");
            }
            // Resolved against the start address, then held to the scope: with a start path of
            // /mail/inbox, "compose" becomes /mail/compose, which a scope of /mail/ accepts. A
            // missing url fails here too.
            std::optional<Url> url = httpsMember(command, "url", start);
            if (!url || !Scope::contains(*url, scope)) fail("command \"" + *id + "\" needs a url inside the scope");
            std::vector<std::string> keywords;
            // Keywords that cannot be read as a list of strings count as none here, whereas the
            // entry's own keywords then fail the entry.
            if (const Json::Value* words = present(command, "keywords")) {
                keywords = Json::stringArray(*words).value_or(std::vector<std::string>{});
            }
            commands.emplace_back(std::move(*id), std::move(*title), url->text(), std::move(keywords));
        }
    }
    // Tested after the loop, so a faulty command is reported before a list that is too long.
    if (commands.size() != listed || commands.size() > 12) fail(countMessage);
    return commands;
}

// The also rule.
std::vector<Url> readAlso(const Json::Value& entry, const Url& start) {
    std::vector<Url> also;
    const Json::Value* value = present(entry, "also");
    if (!value || !value->is_array()) return also;
    for (const auto& element : *value) {
        // Called without a base, so a relative text such as "/help" is refused rather than
        // resolved against the start address.
        std::optional<Url> origin = CatalogEntry::https(element);
        std::string path = origin ? origin->path() : std::string();
        if (!origin || !(path.empty() || path == "/") || origin->query() || Scope::sameOrigin(*origin, start)) {
            fail("also lists other https origins, without a path");
        }
        // Resolving "/" gives an origin written with or without its final slash the same form, so
        // the two compare equal and are stamped alike.
        std::optional<Url> root = Url::parse("/", *origin);
        if (!root) fail("also lists other https origins, without a path");
        also.push_back(std::move(*root));
    }
    if (also.size() > 8) fail("also must be a list of at most 8 origins");
    return also;
}

// Rebuilds the list in the order of Capability::allCases() instead of appending, so tray or script
// is not added again when already listed, and applying it a second time changes nothing.
std::vector<Capability> withTrayAndScript(const std::vector<Capability>& list) {
    std::vector<Capability> out;
    for (Capability c : Capability::allCases()) {
        bool listed = std::find(list.begin(), list.end(), c) != list.end();
        if (listed || c == Capability::tray || c == Capability::script) out.push_back(c);
    }
    return out;
}

}  // namespace

// -------------------------------------------------------------------------- CatalogEntry

const std::vector<std::string>& CatalogEntry::categories() {
    // The order shows: the category rule lists these names in this order in its message. Matching
    // is exact, so "design" is not "Design".
    static const std::vector<std::string> list = {"Communication", "Productivity", "Developer", "Design",
                                                  "AI",            "Media",        "Social",    "Other"};
    return list;
}

// The keys an entry may have at its top level. A new one has to be added here as well as read in
// the constructor, or the first rule rejects each entry that uses it.
const std::set<std::string, std::less<>>& CatalogEntry::keys() {
    static const std::set<std::string, std::less<>> set = {
        "id",          "name",     "url",      "scope", "category", "keywords", "icon", "theme_color",
        "background_color", "window", "commands", "also",  "badge",    "script"};
    return set;
}

std::optional<Url> CatalogEntry::https(const Json::Value& value, const std::optional<Url>& base) {
    std::optional<std::string> text = Json::string(value);
    if (!text) return std::nullopt;
    std::optional<Url> url = base ? Url::parse(*text, *base) : Url::parse(*text);
    if (!url) return std::nullopt;
    std::optional<std::string_view> scheme = url->scheme();
    std::optional<std::string_view> host = url->host();
    // The host needs a dot, which turns away bare names such as "localhost". The optionals are
    // tested before they are read.
    if (!scheme || *scheme != "https" || !host || host->find('.') == std::string_view::npos) return std::nullopt;
    return url;
}

// Members are filled in as their rules pass. A failed rule throws out of the constructor, so no
// half-read entry reaches a caller, and only the first broken rule is reported.
CatalogEntry::CatalogEntry(const Json::Value& object) {
    const Json::Value& o = object.is_object() ? object : nullValue();

    // 1. Unknown keys, the smallest first (the object's keys are kept in code-point order).
    if (o.is_object()) {
        for (const auto& item : o.items()) {
            if (!keys().count(item.key())) fail("unknown key \"" + item.key() + "\"");
        }
    }

    // 2. id
    const Json::Value* idValue = present(o, "id");
    std::optional<std::string> idText = idValue ? Json::string(*idValue) : std::nullopt;
    if (!idText || !isCatalogID(*idText)) fail("id must be lowercase letters, digits and hyphens");
    id = *idText;

    // 3. name
    const Json::Value* nameValue = present(o, "name");
    std::optional<std::string> nameText = nameValue ? Json::string(*nameValue) : std::nullopt;
    if (!nameText) fail("name is missing or too long");
    // Trimmed before it is measured, so surrounding spaces do not count towards the 40 and a name
    // of spaces alone has length 0 and fails. The trimmed form is the one kept.
    name = Text::trimmingWhitespace(*nameText);
    std::size_t nameLength = Text::characterCount(name);
    if (nameLength < 1 || nameLength > 40) fail("name is missing or too long");

    // 4. url
    std::optional<Url> startURL = httpsMember(o, "url", std::nullopt);
    if (!startURL) fail("url must be an https address");
    start = std::move(*startURL);

    // 5. scope
    if (present(o, "scope")) {
        // A scope may be relative to the start address, but must contain it: a start path of
        // /mail/inbox goes with "/mail/", not with "/docs/".
        std::optional<Url> s = httpsMember(o, "scope", start);
        if (!s || !Scope::contains(start, *s)) fail("scope must contain url");
        scope = std::move(*s);
    } else {
        // Without a scope the entry covers the whole origin of its start address, whatever path
        // that has.
        std::optional<Url> root = Url::parse("/", start);
        if (!root) fail("scope must contain url");
        scope = std::move(*root);
    }

    // 6. category
    const Json::Value* categoryValue = present(o, "category");
    std::optional<std::string> categoryText = categoryValue ? Json::string(*categoryValue) : std::nullopt;
    const auto& all = categories();
    if (!categoryText || std::find(all.begin(), all.end(), *categoryText) == all.end()) {
        std::string message = "category must be one of: ";
        // Built from categories(), so the message follows the list when it changes.
        for (std::size_t i = 0; i < all.size(); ++i) message += (i ? ", " : "") + all[i];
        fail(message);
    }
    category = *categoryText;

    // 7. keywords
    if (const Json::Value* words = present(o, "keywords")) {
        std::optional<std::vector<std::string>> list = words->is_array() ? Json::stringArray(*words) : std::nullopt;
        // An empty list passes; a thirteenth word fails the entry rather than being cut off.
        if (!list || list->size() > 12) fail("keywords must be a short list of words");
        keywords = std::move(*list);
    }

    // 8. icon
    std::vector<AppDefinition::Icon> icons;
    if (present(o, "icon")) {
        // No base is given, so unlike scope and command addresses an icon address has to be
        // absolute.
        std::optional<Url> icon = httpsMember(o, "icon", std::nullopt);
        if (!icon) fail("icon must be an https address");
        icons.push_back({std::move(*icon), 512, false});
    }

    // 9. colours
    std::optional<std::string> colours[2];
    // The order pairs with `colours`: index 0 becomes the definition's theme colour and index 1
    // its background colour at the end of the constructor.
    const char* colourKeys[2] = {"theme_color", "background_color"};
    for (int i = 0; i < 2; ++i) {
        if (const Json::Value* value = present(o, colourKeys[i])) {
            std::optional<std::string> text = Json::string(*value);
            // Parsing serves only as a check; the colour is kept as the text that was written.
            if (!text || !ThemeColor::parse(*text)) fail(std::string(colourKeys[i]) + " must be a colour like #1a73e8");
            colours[i] = std::move(text);
        }
    }

    // 10. window
    std::optional<WindowConfig> window;
    if (const Json::Value* value = present(o, "window")) window = readWindow(*value, o);

    // 11. commands
    std::vector<AppCommand> commands = readCommands(o, start, scope);

    // 12. also
    also = readAlso(o, start);

    // 13. badge
    if (const Json::Value* value = present(o, "badge")) {
        // Comparing optionals covers both failures at once: a value that is not a string reads as
        // absent, which differs from "title".
        if (Json::string(*value) != std::optional<std::string>("title")) fail("badge can only be \"title\"");
        badgeFromTitle = true;
    }

    // 14. script
    if (const Json::Value* value = present(o, "script")) {
        std::optional<std::string> text = Json::string(*value);
        // The limit is in bytes, 64 * 1024 = 65536, so a character that takes two bytes in UTF-8
        // counts twice.
        if (!text || text->empty() || text->size() > 65536) fail("script must be the script's code, at most 64 KB");
        script = std::move(text);
    }

    // The definition is put together last, from checked values. Name, start and scope are copied
    // because the entry keeps its own; the local values are moved, so they must not be read after
    // this.
    definition.name = name;
    definition.startURL = start;
    definition.scope = scope;
    definition.themeColor = std::move(colours[0]);
    definition.backgroundColor = std::move(colours[1]);
    definition.icons = std::move(icons);
    definition.commands = std::move(commands);
    definition.window = std::move(window);
}

// Overwrites the catalog fields outright, so stamping a record again after the entry has changed
// also clears what the entry no longer has.
void CatalogEntry::stamp(AppRecord& record) const {
    record.catalog = id;
    // No further origins are stored as an absent list, not an empty one; likewise the badge flag
    // below is true or absent, never false.
    if (also.empty()) {
        record.also.reset();
    } else {
        std::vector<std::string> texts;
        for (const Url& origin : also) texts.push_back(origin.text());
        record.also = std::move(texts);
    }
    record.badgeFromTitle = badgeFromTitle ? std::optional<bool>(true) : std::nullopt;
    record.script = script;
    // A script brings the tray and script capabilities with it, both as requested and as granted.
    // Without a script the two lists are left as they are.
    if (script) {
        record.requested = withTrayAndScript(record.requested);
        record.grants = withTrayAndScript(record.grants);
    }
}

bool operator==(const CatalogEntry& a, const CatalogEntry& b) {
    // The keyword counts must be compared first: this form of std::equal takes no end for the
    // second list and would read past a shorter one. Likewise both scripts are known to be present
    // or absent together before either is read. Keyword order counts.
    return a.id == b.id && Text::equal(a.name, b.name) && a.category == b.category && a.keywords.size() == b.keywords.size() &&
           std::equal(a.keywords.begin(), a.keywords.end(), b.keywords.begin(),
                      [](const std::string& x, const std::string& y) { return Text::equal(x, y); }) &&
           a.start == b.start && a.scope == b.scope && a.also == b.also && a.badgeFromTitle == b.badgeFromTitle &&
           a.script.has_value() == b.script.has_value() && (!a.script || Text::equal(*a.script, *b.script)) &&
           a.definition == b.definition;
}

// ------------------------------------------------------------------------------- Catalog

Catalog::Catalog(std::string_view indexBytes) {
    std::optional<Json::Value> root = Json::tryParse(indexBytes);
    const Json::Value* version = root ? Json::member(*root, "version") : nullptr;
    const Json::Value* apps = root ? Json::member(*root, "apps") : nullptr;
    // The whole number 1: 1, 1.0 and 1e0 are the same JSON number; "1" and true are not.
    bool versionOne = version && version->is_number() && version->get<double>() == 1.0;
    // A fault in the outer shape refuses the whole index with a single problem and no entries.
    // That includes one element of "apps" that is not an object, whereas an object that breaks an
    // entry rule costs only itself.
    if (!root || !root->is_object() || !versionOne || !apps || !apps->is_array() || !allObjects(*apps)) {
        problems.push_back("not a version 1 catalog");
        return;
    }
    for (const auto& element : *apps) {
        try {
            CatalogEntry entry(element);
            // The first entry that passes its rules keeps the id. A broken one is not in the list,
            // so a later valid entry with the same id is still accepted.
            bool listed = std::any_of(entries.begin(), entries.end(),
                                      [&](const CatalogEntry& earlier) { return earlier.id == entry.id; });
            if (listed) {
                problems.push_back(entry.id + ": listed twice");
            } else {
                entries.push_back(std::move(entry));
            }
        } catch (const CatalogEntry::Problem& problem) {
            // The entry was never finished, so the id for the message is read from the raw JSON;
            // "?" is shown when none can be read.
            std::string id = Json::stringMember(element, "id").value_or("?");
            problems.push_back(id + ": " + problem.description);
        }
    }
}

// The comparison is exact, capitals included, and the result is absent when no entry has the id.
std::optional<CatalogEntry> Catalog::entry(std::string_view id) const {
    for (const CatalogEntry& e : entries) {
        if (e.id == id) return e;
    }
    return std::nullopt;
}

std::optional<CatalogEntry> Catalog::match(const Url& address) const {
    // The first scope that holds the address wins, in index order; a narrower scope further down
    // does not take precedence.
    for (const CatalogEntry& e : entries) {
        if (Scope::contains(address, e.scope)) return e;
    }
    std::string path = address.path();
    // The second pass is for the bare root of a site whose entry has a narrower scope: with a
    // scope of /mail/, the address with path "/" still finds the entry, while /docs does not.
    if (!(path.empty() || path == "/") || entries.empty()) return std::nullopt;
    std::string scheme = Text::lowercased(address.scheme().value_or(""));
    std::string host = Text::lowercased(address.host().value_or(""));
    // A missing host was read as empty text; stopping here keeps it from being compared with the
    // entries.
    if (host.empty()) return std::nullopt;
    int port = Scope::effectivePort(address);
    for (const CatalogEntry& e : entries) {
        if (Text::lowercased(e.start.scheme().value_or("")) == scheme &&
            Text::lowercased(e.start.host().value_or("")) == host && Scope::effectivePort(e.start) == port) {
            return e;
        }
    }
    return std::nullopt;
}

// Ranks pointers into `entries` and copies only the results within the limit, so `entries` must
// not change while this runs.
std::vector<CatalogEntry> Catalog::search(std::string_view query, std::size_t limit) const {
    std::string trimmed = Text::trimmingWhitespace(query);
    std::vector<const CatalogEntry*> order;
    if (trimmed.empty()) {
        // A blank query lists the entries by name. The collation key is worked out once per entry
        // rather than in each comparison, and the stable sort keeps index order for equal keys.
        std::vector<std::pair<std::string, const CatalogEntry*>> keyed;
        keyed.reserve(entries.size());
        for (const CatalogEntry& e : entries) keyed.emplace_back(Platform::Collation::caseInsensitiveKey(e.name), &e);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& k : keyed) order.push_back(k.second);
    } else {
        std::vector<std::pair<double, const CatalogEntry*>> scored;
        for (const CatalogEntry& e : entries) {
            // The name counts in full, while keywords, category and host count nine tenths, and
            // the best one stands. With a name score of 80, a keyword score of 85 gives 76.5 and
            // changes nothing; 90 gives 81 and wins. An entry may match without its name, and is
            // left out when nothing matches.
            std::optional<double> score = Fuzzy::score(trimmed, e.name);
            auto consider = [&](std::string_view text) {
                if (std::optional<double> s = Fuzzy::score(trimmed, text)) {
                    double candidate = 0.9 * *s;
                    if (!score || candidate > *score) score = candidate;
                }
            };
            for (const std::string& keyword : e.keywords) consider(keyword);
            consider(e.category);
            consider(e.start.host().value_or(""));
            if (score) scored.emplace_back(*score, &e);
        }
        // Highest score first; the stable sort leaves ties in index order.
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& s : scored) order.push_back(s.second);
    }
    std::vector<CatalogEntry> result;
    for (std::size_t i = 0; i < order.size() && i < limit; ++i) result.push_back(*order[i]);
    return result;
}

Url Catalog::remoteURL() {
    // The pieces are joined as string literals, so ORVO_CATALOG_HOST must be a quoted literal that
    // makes a parseable address: the optional is read directly. Parsing happens once, on the first
    // call.
    static const Url url = *Url::parse("https://" ORVO_CATALOG_HOST "/catalog.json");
    return url;
}

// ------------------------------------------------------------------ CatalogScript, badge

std::string CatalogScript::wrap(std::string_view script, std::string_view scope) {
    // The wrapper returns early when the page's window already carries the mark or its address
    // does not begin with the scope. The mark is set before the script runs, so a script that
    // throws is not run again in that window; the property cannot be reassigned.
    static constexpr std::string_view opening = "(() => {\n  if (window.__orvoScript || !location.href.startsWith(";
    static constexpr std::string_view middle =
        "[0])) return;\n  Object.defineProperty(window, \"__orvoScript\", { value: true });\n  try {\n";
    // The leading line break matters: a script ending in a "//" comment would otherwise swallow
    // the closing brace.
    static constexpr std::string_view closing = "\n  } catch (e) { console.error(\"Orvo catalog script:\", e); }\n})();";
    // The scope goes in as a one-element JSON array, from which the "[0]" in `middle` takes the
    // text back out. Writing it as JSON escapes quotes and backslashes that would otherwise end
    // the string literal.
    std::string list = Json::tryWriteCompact(Json::Value::array({std::string(scope)})).value_or("[\"\"]");
    std::string out;
    out.reserve(opening.size() + list.size() + middle.size() + script.size() + closing.size());
    out.append(opening).append(list).append(middle).append(script).append(closing);
    return out;
}

// Reads the first bracketed number of one to four digits: "Inbox (12)" gives 12, "[3+] Chat" gives
// 3, and "(12345)" gives 0 because it has too many digits. A title without such a number gives 0.
std::int64_t TitleBadge::count(std::string_view title) {
    static const Platform::Regex pattern("[(\\[]\\d{1,4}\\+?[)\\]]", {.timeLimit = 100});
    std::optional<Platform::Regex::Match> m = pattern.firstMatch(title);
    if (!m || m->groups.empty() || !m->groups[0]) return 0;
    std::string digits;
    // Walks whole scalars rather than bytes, since a digit outside ASCII takes several bytes in
    // UTF-8. Dropping the brackets and the plus sign leaves at most four digits to parse.
    for (char32_t c : Text::scalars(*m->groups[0])) {
        if (c == '(' || c == '[' || c == ')' || c == ']' || c == '+') continue;
        Text::appendScalar(digits, c);  // a digit, of any script
    }
    return Platform::Numbers::parseInt(digits).value_or(0);
}

}  // namespace OrvoCore
