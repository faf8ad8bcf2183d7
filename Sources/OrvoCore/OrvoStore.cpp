/*
 * Reads the store's JSON into Info and Published, builds the store's addresses and cleans up text
 * for publishing. An answer enters through parse, which decodes the body, hands it to
 * Info::fromJSONValue and turns a failed decode into a Problem, while the fromJSON readers let
 * DecodeError out. The address functions all start from site, which asks the current environment
 * reader anew at each call; that reader is the one piece of shared mutable state and is held in an
 * atomic. The remaining functions work on their arguments alone.
 */
#include "OrvoCore/OrvoStore.hpp"

#include "OrvoCore/InstallLink.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>

namespace OrvoCore::OrvoStore {

using Platform::Json::DecodeError;
using Platform::Json::Value;
namespace Text = Platform::Text;

// ------------------------------------------------------------------------------ Kind
std::optional<Kind> kindFromText(std::string_view text) {
    // The match is exact, so "App" or an empty text gives nullopt, which kindOf turns into a
    // DecodeError.
    if (text == "app") return Kind::app;
    if (text == "extension") return Kind::extension;
    return std::nullopt;
}

std::string_view text(Kind kind) { return kind == Kind::app ? "app" : "extension"; }

// ------------------------------------------------------------------------ decoding
namespace {

using Platform::Json::FieldReader;

FieldReader fieldsOf(const Value& object) { return FieldReader(object, Platform::Json::Wording::text); }

Kind kindOf(const FieldReader& fields) {
    auto kind = kindFromText(fields.text("kind"));
    if (!kind) throw DecodeError("\"kind\" is not a known kind");
    return *kind;
}

Value parseObject(std::string_view bytes) {
    // Throws DecodeError for text that is not JSON, too deep or not an object.
    return Platform::Json::parseObject(bytes);
}

}  // namespace

Info Info::fromJSONValue(const Value& value) {
    // Needed for callers that pass a value directly; on the way through fromJSON, parseObject has
    // refused a non-object already.
    if (!value.is_object()) throw DecodeError("the item is not a JSON object");
    const FieldReader fields = fieldsOf(value);
    Info info;
    info.id = fields.text("id");
    info.kind = kindOf(fields);
    info.name = fields.text("name");
    info.description = fields.optionalText("description");
    info.author = fields.optionalText("author");
    info.version = fields.integer("version");
    info.size = fields.optionalInteger("size");
    info.sha256 = fields.optionalText("sha256");
    // A missing list leaves commands without a value, while [] gives a present list with no
    // entries, and operator== tells the two apart.
    if (const Value* commands = fields.optionalArray("commands")) {
        std::vector<Command> list;
        list.reserve(commands->size());
        for (const Value& c : *commands) {
            if (!c.is_object()) throw DecodeError("a command is not an object");
            const FieldReader commandFields = fieldsOf(c);
            Command command;
            command.name = commandFields.text("name");
            command.title = commandFields.text("title");
            command.mode = commandFields.optionalText("mode");
            list.push_back(std::move(command));
        }
        info.commands = std::move(list);
    }
    info.url = fields.text("url");
    info.token = fields.optionalText("token");
    return info;
}

Info Info::fromJSON(std::string_view bytes) { return fromJSONValue(parseObject(bytes)); }

// ------------------------------------------------------------------------- Published
Published::Published(std::string id, Kind kind, std::string local, std::string name, std::int64_t version,
                     Platform::Date updatedAt)
    : id(std::move(id)), kind(kind), local(std::move(local)), name(std::move(name)), version(version),
      updatedAt(updatedAt) {}

Platform::Url Published::url() const { return page(id); }

Value Published::toJSONValue() const {
    Value out = Value::object();
    out["id"] = id;
    out["kind"] = std::string(text(kind));
    out["local"] = local;
    out["name"] = name;
    out["version"] = version;
    // The fraction of a second is kept, since a whole-second form would make a re-read item
    // unequal to the one written.
    out["updatedAt"] = Platform::Iso8601::formatRoundTrip(updatedAt);
    return out;
}

std::string Published::toJSON() const { return Platform::Json::writePretty(toJSONValue()); }

Published Published::fromJSONValue(const Value& value) {
    if (!value.is_object()) throw DecodeError("the published item is not a JSON object");
    const FieldReader fields = fieldsOf(value);
    // Published has no default constructor, so the date is parsed and checked up front and all six
    // values are handed over together.
    auto date = Platform::Iso8601::parse(fields.text("updatedAt"));
    if (!date) throw DecodeError("\"updatedAt\" is not an ISO 8601 date");
    return Published(fields.text("id"), kindOf(fields), fields.text("local"), fields.text("name"),
                     fields.integer("version"), *date);
}

Published Published::fromJSON(std::string_view text) { return fromJSONValue(parseObject(text)); }

// ------------------------------------------------------------------------- addresses
namespace {

std::optional<std::string> processEnvironment(std::string_view name) {
    // getenv needs a null-terminated string, which a string_view need not be, hence the temporary.
    // A variable set to an empty text comes back as a present, empty string, and site treats that
    // like an unset one.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

std::atomic<EnvironmentReader> environmentReader{&processEnvironment};

}  // namespace

// Passing null restores the process environment, so the stored pointer is never null and site can
// call it without a test. A test can pass the returned reader back in to undo its change.
EnvironmentReader setEnvironmentReader(EnvironmentReader reader) {
    return environmentReader.exchange(reader ? reader : &processEnvironment);
}

Platform::Url site() {
    // The store's address is the one place all requests, item tokens included, go: only
    // an absolute http or https address with a host replaces the product site.
    if (auto value = environmentReader.load()("ORVO_STORE_URL"); value && !value->empty()) {
        if (auto url = Platform::Url::parse(*value)) {
            auto scheme = url->scheme();
            auto host = url->host();
            if (scheme && host && !host->empty()) {
                // The scheme is compared in lower case, so "HTTPS" passes too, but the address is
                // returned as parsed. Any test that fails here falls through to the product site
                // without an error.
                std::string lower = Text::asciiLowercased(*scheme);
                if (lower == "http" || lower == "https") return *url;
            }
        }
    }
    return InstallLink::site();
}

Platform::Url api() { return site().appendingPathComponent("api/store"); }

Platform::Url page(std::string_view id) {
    // The slash is joined to the id itself, so that the page address ends in one.
    std::string component(id);
    component += '/';
    return site().appendingPathComponent("store").appendingPathComponent(component);
}

Platform::Url info(std::string_view id) { return api().appendingPathComponent(id); }

Platform::Url package(std::string_view id) { return info(id).appendingPathComponent("package"); }

// ---------------------------------------------------------------------------- checks
bool valid(std::string_view text) {
    // Counting bytes is enough, because each accepted character is a single byte. Capitals and
    // non-ASCII text fail the ranges: "abc123def4" passes, "Abc123def4" does not.
    if (text.size() != 10) return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::string tokenAccount(std::string_view id) { return "store." + std::string(id); }

Info parse(std::string_view body, int status) {
    // Decoded once for two uses: as the item, and as the carrier of an "error" text. A body that
    // is not a JSON object leaves this empty and ends in the general message.
    std::optional<Value> object;
    try {
        object = Platform::Json::parseObject(body);
    } catch (const DecodeError&) {
    }
    // A body that is no Info and an id that valid refuses both fall through to the Problem below,
    // so a 200 answer can still throw, with status 200. A 404 is not read as an item, whatever its
    // body holds.
    if (status >= 200 && status <= 299 && object) {
        try {
            Info item = Info::fromJSONValue(*object);
            if (valid(item.id)) return item;
        } catch (const DecodeError&) {
        }
    }
    if (object) {
        // An empty or blank text would be shown as no message at all: the status says more.
        if (auto error = Platform::Json::stringMember(*object, "error");
            error && !Platform::Text::trimmingWhitespaceAndNewlines(*error).empty())
            throw Problem(*error, status);
    }
    throw Problem("The Orvo Store answered " + std::to_string(status) + ".", status);
}

namespace {

// The parts of a path split at "/", empty parts dropped.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // start may equal the size for one last round, which adds no part: "/a//b/" gives "a" and "b".
    // The parts are views into path and must not outlive it.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

}  // namespace

bool includes(std::string_view path, const std::vector<std::string>& commandNames) {
    // Paths are split at the "/" byte: a "/" followed by a combining mark still separates
    // folders on disk.
    auto parts = pathParts(path);
    // With no parts, as for "" or "/", the path stands in for both, so front and back are not
    // called on an empty vector.
    std::string_view first = parts.empty() ? path : parts.front();
    std::string_view last = parts.empty() ? path : parts.back();
    for (std::string_view folder : {"node_modules", ".orvo", ".git", "__MACOSX"}) {
        if (Text::equal(first, folder)) return false;
    }
    // No slash means a file at the top level: with a command "run", "run.js" is refused while
    // "lib/run.js" goes on to the next test.
    if (path.find('/') == std::string_view::npos) {
        for (const std::string& command : commandNames) {
            if (Text::equal(path, command + ".js")) return false;
        }
    }
    if (Text::equal(last, ".DS_Store")) return false;
    return true;
}

// ----------------------------------------------------------------------- clean-ups
std::string author(std::string_view text) {
    const std::u32string scalars = Text::scalars(text);
    auto isBreak = [](char32_t c) {
        return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    // Leading breaks are skipped, then the line runs up to the next break: "\n\n Ann \nBob" gives
    // "Ann". Blanks are not skipped, so a first line of spaces is the one chosen and the result is
    // empty.
    std::size_t begin = 0;
    while (begin < scalars.size() && isBreak(scalars[begin])) ++begin;
    std::size_t end = begin;
    while (end < scalars.size() && !isBreak(scalars[end])) ++end;
    std::string line = Text::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
    // Trimmed before the cut, so that leading blanks do not use up the 40 characters.
    return Text::prefix(Text::trimmingWhitespace(line), 40);
}

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place at or after `from` where the lower-case ASCII `needle` appears,
// ignoring ASCII case.
std::size_t findIgnoringCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.size() > haystack.size()) return std::string_view::npos;
    // The bound is checked before a byte is read, so a start past the end gives npos. The needle
    // must not be empty, as needle[0] is read at once.
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (asciiLower(haystack[i]) != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && asciiLower(haystack[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<std::string> title(std::optional<std::string_view> html) {
    if (!html) return std::nullopt;
    const std::string page = Text::isValidUtf8(*html) ? std::string(*html) : Text::decodeUtf8(*html);
    std::size_t open = findIgnoringCase(page, "<title", 0);
    if (open == std::string::npos) return std::nullopt;
    // 6 is the length of the needle just found, so attributes after the name are stepped over. If
    // the bracket or the end tag is missing there is no title, rather than the rest of the page.
    std::size_t close = page.find('>', open + 6);
    if (close == std::string::npos) return std::nullopt;
    std::size_t end = findIgnoringCase(page, "</title>", close + 1);
    if (end == std::string::npos) return std::nullopt;

    std::string inner = page.substr(close + 1, end - close - 1);
    std::string decoded;
    decoded.reserve(inner.size());
    // One pass, and the output is not scanned again: "&amp;amp;" becomes "&amp;", not "&". Other
    // entities are copied as they stand.
    for (std::size_t i = 0; i < inner.size();) {
        if (inner.compare(i, 5, "&amp;") == 0) {
            decoded += '&';
            i += 5;
        } else {
            decoded += inner[i++];
        }
    }

    // A word joins the result only once white space or the end follows it, with a space in front
    // unless it is the first. " A \n B" therefore gives "A B", with no blanks at either end.
    std::u32string joined;
    std::u32string word;
    for (char32_t c : Text::scalars(decoded)) {
        if (Text::isWhitespaceOrNewline(c)) {
            if (!word.empty()) {
                if (!joined.empty()) joined += U' ';
                joined += word;
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        if (!joined.empty()) joined += U' ';
        joined += word;
    }
    // A blank title counts as none, which lets definition use the fallback name.
    if (joined.empty()) return std::nullopt;
    return Text::prefix(Text::fromScalars(joined), 60);
}

Value definition(std::string_view startPage, std::optional<std::string_view> html, std::string_view fallbackName,
                 const Value* existing) {
    Value out = (existing && existing->is_object()) ? *existing : Value::object();
    auto name = out.find("name");
    // A name that is missing, not a string or empty is replaced, and only then is the page
    // searched for a title. The other two keys are tested for presence alone, so an existing null
    // or empty value stays.
    if (name == out.end() || !name->is_string() || name->get_ref<const std::string&>().empty()) {
        auto pageTitle = title(html);
        out["name"] = pageTitle ? *pageTitle : std::string(fallbackName);
    }
    if (!out.contains("start_url")) out["start_url"] = std::string(startPage);
    if (!out.contains("capabilities")) out["capabilities"] = Value::array({"notifications", "badge"});
    return out;
}

}  // namespace OrvoCore::OrvoStore
