#include "OrvoCore/AppDefinition.hpp"

#include "Platform/Date.hpp"
#include "Platform/Json.hpp"
#include "Platform/Numbers.hpp"
#include "Platform/Random.hpp"
#include "Platform/Regex.hpp"
#include "Platform/RegexScanner.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
using Platform::Url;

namespace {

// ------------------------------------------------------------------ lenient JSON reads

// A JSON string with at least one character; anything else is absent.
std::optional<std::string> text(const Json::Value& object, std::string_view key) {
    std::optional<std::string> s = Json::stringMember(object, key);
    if (!s || s->empty()) return std::nullopt;
    return s;
}

// A JSON number, with true and false read as 1 and 0.
std::optional<double> lenientNumber(const Json::Value* value) {
    if (!value) return std::nullopt;
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number()) return value->get<double>();
    return std::nullopt;
}

// An array whose elements are all objects; one element of another kind makes it absent.
const Json::Value* objectArray(const Json::Value& object, std::string_view key) {
    const Json::Value* array = Json::member(object, key);
    if (!array || !array->is_array()) return nullptr;
    for (const auto& element : *array) {
        if (!element.is_object()) return nullptr;
    }
    return array;
}

std::optional<std::vector<std::string>> stringArray(const Json::Value& object, std::string_view key) {
    const Json::Value* array = Json::member(object, key);
    if (!array || !array->is_array()) return std::nullopt;
    return Json::stringArray(*array);
}

// A JSON string (any length) resolved against base.
std::optional<Url> resolvedString(const Json::Value& object, std::string_view key, const Url& base) {
    std::optional<std::string> s = Json::stringMember(object, key);
    if (!s) return std::nullopt;
    return Url::parse(*s, base);
}

std::optional<Url> resolvedText(const Json::Value& object, std::string_view key, const Url& base) {
    std::optional<std::string> s = text(object, key);
    if (!s) return std::nullopt;
    return Url::parse(*s, base);
}

// ------------------------------------------------------------------- small text helpers

// Splits by user-perceived characters equal to the separator, so that a separator
// carrying a combining mark does not split.
std::vector<std::string> splitCharacters(std::string_view text, std::string_view separator, bool keepEmpty) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::string& character : Text::characters(text)) {
        if (character == separator) {
            if (keepEmpty || !current.empty()) pieces.push_back(std::move(current));
            current.clear();
        } else {
            current += character;
        }
    }
    if (keepEmpty || !current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

bool isPlainAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string> split(std::string_view text, char separator, bool keepEmpty) {
    if (!isPlainAscii(text)) return splitCharacters(text, std::string_view(&separator, 1), keepEmpty);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (keepEmpty || !piece.empty()) pieces.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

// The number a size piece such as "48x48" or "x48" states: the text before the first "x"
// (empty parts dropped), read as a whole number with an optional sign.
std::optional<std::int64_t> sizeBeforeX(std::string_view piece) {
    std::vector<std::string> parts = split(piece, 'x', false);
    if (parts.empty()) return std::nullopt;
    return Platform::Numbers::parseInt(parts.front());
}

bool equalTexts(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Text::equal(*a, *b);
}

// ------------------------------------------------------------------------------ parsing

std::vector<AppDefinition::Icon> readIcons(const Json::Value& object, const Url& base) {
    std::vector<AppDefinition::Icon> icons;
    const Json::Value* array = objectArray(object, "icons");
    if (!array) return icons;
    for (const auto& element : *array) {
        std::optional<Url> src = resolvedString(element, "src", base);
        if (!src) continue;
        std::int64_t size = 0;
        bool stated = false;
        std::string sizes = Text::lowercased(Json::stringMember(element, "sizes").value_or(""));
        for (const std::string& piece : split(sizes, ' ', false)) {
            if (std::optional<std::int64_t> n = sizeBeforeX(piece)) {
                if (!stated || *n > size) size = *n;
                stated = true;
            }
        }
        std::string purpose = Text::lowercased(Json::stringMember(element, "purpose").value_or("any"));
        bool maskable = Text::contains(purpose, "maskable") && !Text::contains(purpose, "any");
        icons.push_back({std::move(*src), stated ? size : 0, maskable});
    }
    return icons;
}

std::vector<AppCommand> readShortcuts(const Json::Value& object, const Url& base) {
    std::vector<AppCommand> commands;
    const Json::Value* array = objectArray(object, "shortcuts");
    if (!array) return commands;
    std::size_t index = 0;
    for (const auto& element : *array) {
        std::size_t position = index++;
        std::optional<std::string> name = Json::stringMember(element, "name");
        if (!name) continue;
        std::optional<Url> url = resolvedString(element, "url", base);
        if (!url) continue;
        commands.emplace_back("shortcut-" + std::to_string(position), std::move(*name), url->text());
    }
    return commands;
}

std::vector<Capability> readCapabilities(const Json::Value& block) {
    std::vector<Capability> capabilities;
    std::optional<std::vector<std::string>> texts = stringArray(block, "capabilities");
    if (!texts) return capabilities;
    for (const std::string& t : *texts) {
        if (std::optional<Capability> c = Capability::fromText(t)) capabilities.push_back(*c);
    }
    return capabilities;
}

std::optional<WindowConfig> readWindow(const Json::Value& block) {
    const Json::Value* window = Json::member(block, "window");
    if (!window || !window->is_object()) return std::nullopt;
    double width = lenientNumber(Json::member(*window, "width")).value_or(1200);
    double height = lenientNumber(Json::member(*window, "height")).value_or(800);
    std::string titleBar = Json::stringMember(*window, "titleBar").value_or("default");
    std::optional<TrafficLights> lights;
    const Json::Value* position = Json::member(*window, "trafficLights");
    if (position && position->is_object()) {
        std::optional<double> x = lenientNumber(Json::member(*position, "x"));
        std::optional<double> y = lenientNumber(Json::member(*position, "y"));
        if (x && y) lights = TrafficLights(*x, *y);
    }
    return WindowConfig(width, height, std::move(titleBar), lights);
}

void readBlockCommands(const Json::Value& block, const Url& base, std::vector<AppCommand>& commands) {
    const Json::Value* array = objectArray(block, "commands");
    if (!array) return;
    for (const auto& element : *array) {
        std::optional<std::string> id = Json::stringMember(element, "id");
        std::optional<std::string> title = Json::stringMember(element, "title");
        if (!id || !title) continue;
        std::optional<std::string> url;
        if (std::optional<Url> resolved = resolvedString(element, "url", base)) url = resolved->text();
        std::vector<std::string> keywords = stringArray(element, "keywords").value_or(std::vector<std::string>{});
        commands.emplace_back(std::move(*id), std::move(*title), std::move(url), std::move(keywords));
    }
}

}  // namespace

// ------------------------------------------------------------------------ AppDefinition

const std::set<std::string, std::less<>>& AppDefinition::fileEndings() {
    static const std::set<std::string, std::less<>> endings = {
        "sh", "py", "rs", "md", "js", "ts", "so", "pl", "ps", "cc", "zip",
        "mov", "app", "swift", "json", "txt", "pdf", "png", "jpg", "html", "css"};
    return endings;
}

AppDefinition AppDefinition::parse(std::string_view bytes, const Url& base, bool wellKnown) {
    Json::Value root = Json::parse(bytes);
    if (!root.is_object()) throw ParseError::notAnObject();

    AppDefinition d;
    d.name = text(root, "name");
    if (!d.name) d.name = text(root, "short_name");
    d.packageID = text(root, "id");
    d.themeColor = text(root, "theme_color");
    d.backgroundColor = text(root, "background_color");
    d.startURL = resolvedText(root, "start_url", base);
    d.scope = resolvedText(root, "scope", base);
    d.icons = readIcons(root, base);
    d.commands = readShortcuts(root, base);

    const Json::Value* block = &root;
    if (!wellKnown) {
        block = Json::member(root, "orvo");
        if (!block || !block->is_object()) return d;
    }
    d.declared = true;
    d.capabilities = readCapabilities(*block);
    d.window = readWindow(*block);
    readBlockCommands(*block, base, d.commands);
    return d;
}

AppDefinition AppDefinition::merging(const AppDefinition& other) const {
    AppDefinition m = *this;
    if (!m.name) m.name = other.name;
    if (!m.startURL) m.startURL = other.startURL;
    if (!m.scope) m.scope = other.scope;
    if (!m.themeColor) m.themeColor = other.themeColor;
    if (!m.backgroundColor) m.backgroundColor = other.backgroundColor;
    if (!m.packageID) m.packageID = other.packageID;
    if (!m.window) m.window = other.window;
    if (m.icons.empty()) m.icons = other.icons;
    for (const AppCommand& command : other.commands) {
        bool known = std::any_of(commands.begin(), commands.end(),
                                 [&](const AppCommand& mine) { return Text::equal(mine.id, command.id); });
        if (!known) m.commands.push_back(command);
    }
    for (Capability capability : other.capabilities) {
        if (std::find(capabilities.begin(), capabilities.end(), capability) == capabilities.end()) {
            m.capabilities.push_back(capability);
        }
    }
    m.declared = declared || other.declared;
    return m;
}

std::optional<AppDefinition::Icon> AppDefinition::bestIcon() const {
    std::vector<const Icon*> pool;
    for (const Icon& icon : icons) {
        if (!icon.maskable) pool.push_back(&icon);
    }
    if (pool.empty()) {
        for (const Icon& icon : icons) pool.push_back(&icon);
    }
    if (pool.empty()) return std::nullopt;
    const Icon* best = nullptr;
    for (const Icon* icon : pool) {
        if (icon->size >= 256 && (!best || icon->size < best->size)) best = icon;
    }
    if (best) return *best;
    for (const Icon* icon : pool) {
        if (!best || icon->size > best->size) best = icon;
    }
    return *best;
}

std::optional<Url> AppDefinition::normalizeAddress(std::string_view typed) {
    std::string trimmed = Text::trimmingWhitespaceAndNewlines(typed);
    if (trimmed.empty() || trimmed.find(' ') != std::string::npos) return std::nullopt;
    if (trimmed.find("://") == std::string::npos) trimmed = "https://" + trimmed;
    std::optional<Url> url = Url::parse(trimmed);
    if (!url) return std::nullopt;
    std::optional<std::string_view> scheme = url->scheme();
    std::optional<std::string_view> host = url->host();
    if (!scheme || !host || host->empty()) return std::nullopt;

    std::string lowerScheme = Text::lowercased(*scheme);
    std::string lowerHost = Text::lowercased(*host);
    bool local = lowerHost == "localhost" || lowerHost == "127.0.0.1";
    if (!local) {
        static const Platform::Regex pattern("^([a-z0-9-]+\\.)+[a-z]{2,}$");
        if (!pattern.search(lowerHost)) return std::nullopt;
    }
    if (lowerScheme == "https") return url;
    if (lowerScheme == "http" && local) return url;
    return std::nullopt;
}

bool AppDefinition::looksLikeFileName(std::string_view typed) {
    std::string t = Text::lowercased(Text::trimmingWhitespace(typed));
    for (const std::string& character : Text::characters(t)) {
        if (character == "/" || character == ":") return false;
    }
    std::vector<std::string> pieces = split(t, '.', true);
    if (pieces.size() != 2) return false;
    return fileEndings().count(Text::nfc(pieces[1])) > 0;
}

std::optional<Url> AppDefinition::wellKnownURL(const Url& page) {
    Platform::UrlComponents c;
    std::optional<std::string_view> scheme = page.scheme();
    c.setScheme(scheme ? std::optional<std::string>(std::string(*scheme)) : std::nullopt);
    std::optional<std::string_view> host = page.host();
    c.setHost(host ? std::optional<std::string>(std::string(*host)) : std::nullopt);
    c.setPort(page.port());
    c.setPath("/.well-known/orvo.json");
    return c.url();
}

AppRecord AppDefinition::record(const Url& page, AppKind kind) const {
    std::optional<std::string_view> pageHost = page.host();
    if (pageHost && pageHost->empty()) pageHost.reset();

    std::string recordName;
    if (name) {
        recordName = *name;
    } else if (pageHost) {
        // Every "www." goes, left to right, not only a leading one.
        std::string host(*pageHost);
        std::string::size_type at = 0;
        while ((at = host.find("www.", at)) != std::string::npos) host.erase(at, 4);
        recordName = host;
    } else {
        recordName = "Web App";
    }
    recordName = Text::trimmingWhitespaceAndNewlines(recordName);

    const Url& start = startURL ? *startURL : page;
    Url folder = Url::parse(".", start).value_or(start);
    Url recordScope = scope ? *scope : folder;
    if (!Scope::contains(start, recordScope)) recordScope = folder;

    std::vector<Capability> available = Capability::available(kind, declared);
    std::vector<Capability> asked = declared ? capabilities
                                             : std::vector<Capability>{Capability::notifications, Capability::badge};
    if (!commands.empty() && std::find(asked.begin(), asked.end(), Capability::commands) == asked.end()) {
        asked.push_back(Capability::commands);
    }
    std::vector<Capability> list;
    for (Capability c : Capability::allCases()) {
        bool wanted = std::find(asked.begin(), asked.end(), c) != asked.end();
        bool allowed = std::find(available.begin(), available.end(), c) != available.end();
        if (wanted && allowed) list.push_back(c);
    }

    std::string source;
    if (kind == AppKind::packaged) {
        source = packageID.value_or("Packaged");
    } else if (pageHost) {
        source = std::string(*pageHost);
    }

    AppRecord r(Platform::Random::uuid(), std::move(recordName), kind, start.text(), recordScope.text(), themeColor,
                declared, list, list, commands, window.value_or(WindowConfig(1200, 800, "default")), "",
                Platform::Date::now(), std::move(source));
    r.backgroundColor = backgroundColor;
    return r;
}

bool operator==(const AppDefinition& a, const AppDefinition& b) {
    return equalTexts(a.name, b.name) && a.startURL == b.startURL && a.scope == b.scope &&
           equalTexts(a.themeColor, b.themeColor) && equalTexts(a.backgroundColor, b.backgroundColor) &&
           a.icons == b.icons && a.commands == b.commands && a.capabilities == b.capabilities &&
           a.window == b.window && equalTexts(a.packageID, b.packageID) && a.declared == b.declared;
}

// ----------------------------------------------------------------------------- HTMLMeta

namespace HTMLMeta {

namespace {

// The head's three patterns, compiled once. The work limit is a safety net: the slowest
// linear scan of 600000 bytes (a single run of 600000 letters) needs about 300 units. A
// search that hits it counts as "not found".
constexpr int safetyTimeLimit = 1000;

// The patterns are the head rules' own, run so that their cost grows linearly with the page
// and the engine never keeps a long trail of places to back up to (which exhausts its stack
// on a hostile page and ends the scan early). None of the changes below alters a match.

// "<title[^>]*>([\s\S]*?)</title>", anchored: it only runs from the first "<title", which
// decides the outcome (see titleOf).
const Platform::Regex& titlePattern() {
    static const Platform::Regex pattern("^<title[^>]*>([\\s\\S]*?)</title>",
                                         {.caseInsensitive = true, .timeLimit = safetyTimeLimit});
    return pattern;
}

// "<(?:link|meta)\b[^>]*>", run only up to the last ">" (see tagsOf).
const Platform::RegexScanner& tagPattern() {
    static const Platform::RegexScanner pattern("<(?:link|meta)\\b[^>]*>",
                                                {.caseInsensitive = true, .timeLimit = safetyTimeLimit});
    return pattern;
}

// "([a-zA-Z-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))" with two changes:
//  - A look-behind keeps it from starting inside a run of name characters: a start inside a
//    run meets the same end of the run, and so the same failure, as the start of that run
//    (and a successful match covers the whole run). Without it a long run of letters costs
//    time quadratic in its length.
//  - "\s*" is written "\p{WhiteSpace}*", the set the engine's "\s" stands for: the engine
//    loops over a set without saving a state per character, but not over "\s", so a long run
//    of spaces before a missing "=" would overflow its backtracking stack.
const Platform::RegexScanner& attributePattern() {
    static const Platform::RegexScanner pattern(
        "(?<![a-zA-Z-])([a-zA-Z-]+)\\p{WhiteSpace}*=\\p{WhiteSpace}*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))",
        {.timeLimit = safetyTimeLimit});
    return pattern;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first position of needle in text, ignoring ASCII case. The needle is lower-case and
// starts with a character that is not a letter.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle) {
    for (std::size_t i = text.find(needle[0]); i != std::string_view::npos && i + needle.size() <= text.size();
         i = text.find(needle[0], i + 1)) {
        std::size_t k = 1;
        while (k < needle.size() && asciiLower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// The title's text, from the first match of the title pattern. Only the first "<title"
// can start a match: if it fails, there is no ">" after it or no "</title>" after its
// first ">", and every later "<title" fails the same way. So the pattern runs once,
// anchored there, instead of from every "<title" (quadratic on a page made of them).
// Only ASCII letters fold to the pattern's letters, so an ASCII search finds that start.
std::optional<std::string> titleOf(std::string_view text) {
    std::size_t start = findIgnoringCase(text, "<title");
    if (start == std::string_view::npos) return std::nullopt;
    if (findIgnoringCase(text.substr(start), "</title>") == std::string_view::npos) return std::nullopt;
    std::optional<Platform::Regex::Match> m = titlePattern().firstMatch(text.substr(start));
    if (!m || m->groups.size() < 2 || !m->groups[1]) return std::nullopt;
    return std::move(*m->groups[1]);
}

// The link and meta tags in order. A tag needs a ">" after its start, so the text after
// the last ">" cannot hold one: searching only up to there keeps every scan for ">"
// inside text that the match then consumes.
std::vector<std::string> tagsOf(std::string_view text) {
    std::size_t last = text.rfind('>');
    std::vector<std::string> tags;
    if (last == std::string_view::npos) return tags;
    tagPattern().forEach(text.substr(0, last + 1), [&](const Platform::RegexScanner::Groups& groups) {
        if (groups[0]) tags.emplace_back(*groups[0]);
        return true;
    });
    return tags;
}

// The attributes the head rules read; a later attribute of the same name replaces an
// earlier one. Others are scanned past and not kept.
struct Attributes {
    std::optional<std::string> href, rel, sizes, name, content;
};

std::optional<std::string>* slot(Attributes& attributes, std::string_view name) {
    if (name.size() > 7) return nullptr;
    // Names are ASCII letters and hyphens, so ASCII lower-casing is the full one.
    std::string lower = Text::asciiLowercased(name);
    if (lower == "href") return &attributes.href;
    if (lower == "rel") return &attributes.rel;
    if (lower == "sizes") return &attributes.sizes;
    if (lower == "name") return &attributes.name;
    if (lower == "content") return &attributes.content;
    return nullptr;
}

Attributes attributesOf(std::string_view tag) {
    Attributes attributes;
    attributePattern().forEach(tag, [&](const Platform::RegexScanner::Groups& groups) {
        const std::optional<std::string_view>* value = nullptr;
        for (std::size_t g = 2; g <= 4 && !value; ++g) {
            if (groups[g]) value = &groups[g];
        }
        if (!groups[1] || !value) return true;
        if (std::optional<std::string>* kept = slot(attributes, *groups[1])) *kept = std::string(**value);
        return true;
    });
    return attributes;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(from, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string decodeEntities(std::string_view text) {
    std::string out(text);
    replaceAll(out, "&amp;", "&");
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&#39;", "'");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    return out;
}

std::vector<std::string> matches(std::string_view pattern, std::string_view text) {
    std::vector<std::string> found;
    try {
        Platform::Regex regex(pattern, {.caseInsensitive = true, .timeLimit = safetyTimeLimit});
        for (auto& m : regex.allMatches(text)) {
            if (!m.groups.empty() && m.groups[0]) found.push_back(std::move(*m.groups[0]));
        }
    } catch (const std::invalid_argument&) {
        return {};
    }
    return found;
}

Result parse(std::string_view html, const Url& base) {
    std::string decoded;
    if (!Text::isValidUtf8(html)) {
        decoded = Text::decodeUtf8(html);
        html = decoded;
    }

    Result result;
    AppDefinition& d = result.definition;
    if (std::optional<std::string> title = titleOf(html)) {
        d.name = Text::trimmingWhitespaceAndNewlines(decodeEntities(*title));
    }

    for (const std::string& tag : tagsOf(html)) {
        Attributes attributes = attributesOf(tag);
        bool isLink = tag.size() >= 5 && asciiLower(tag[1]) == 'l' && asciiLower(tag[2]) == 'i' &&
                      asciiLower(tag[3]) == 'n' && asciiLower(tag[4]) == 'k';
        const std::optional<std::string>& href = attributes.href;
        std::optional<Url> address = isLink && href ? Url::parse(decodeEntities(*href), base) : std::nullopt;
        if (address) {
            std::string rel = attributes.rel ? Text::lowercased(*attributes.rel) : std::string();
            if (rel == "manifest") result.manifestURL = *address;
            std::vector<std::string> words = split(rel, ' ', false);
            bool icon = Text::contains(rel, "apple-touch-icon") ||
                        std::find(words.begin(), words.end(), "icon") != words.end();
            if (!icon) continue;
            std::optional<std::int64_t> size =
                sizeBeforeX(attributes.sizes ? Text::lowercased(*attributes.sizes) : std::string());
            if (!size) size = Text::contains(rel, "apple") ? 180 : 32;
            d.icons.push_back({std::move(*address), *size, false});
            continue;
        }
        if (!attributes.name || !attributes.content) continue;
        std::string lowerName = Text::lowercased(*attributes.name);
        if (lowerName == "theme-color") {
            if (!d.themeColor) d.themeColor = *attributes.content;
        } else if (lowerName == "application-name" || lowerName == "apple-mobile-web-app-title") {
            d.name = decodeEntities(*attributes.content);
        }
    }
    return result;
}

}  // namespace HTMLMeta

}  // namespace OrvoCore
