/*
 * Turns extension manifests and installation records from JSON text into typed values and back,
 * and answers questions about a manifest's commands and preferences. Decoding runs from decode
 * through Json::parse into fromJson, which checks for an object, reads fields through a
 * FieldReader and passes nested records on; a DecodeError gains the name of the place it came from
 * at nested levels. Encoding goes the other way through toJson and leaves absent optional fields
 * out. Equality rests on the overloads of same, and the preference queries share allPreferences
 * and findName.
 */
#include "OrvoCore/Extension.hpp"

#include "Platform/Files.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
namespace fs = std::filesystem;
using json = nlohmann::json;

// --- Field-wise equality: texts by canonical equivalence --------------------------------

namespace {

// As a non-template this wins over the generic overload for two std::string arguments. Without it,
// "é" stored as one code point and as "e" plus a combining accent would count as different.
bool same(const std::string& a, const std::string& b) {
    return Text::equal(a, b);
}
// Exact comparison without tolerance. NaN differs from itself, so a preference whose min is NaN is
// not even equal to its own copy.
bool same(double a, double b) {
    return a == b;
}
bool same(bool a, bool b) {
    return a == b;
}
// Fallback for types with their own operator==, such as JSONValue or Preference. The vector, map
// and optional overloads below are more specialised and win for those containers; otherwise a list
// of texts would be compared byte by byte.
template <class T>
bool same(const T& a, const T& b)
    requires requires { a == b; }
{
    return a == b;
}
// Order counts: ["a", "b"] and ["b", "a"] differ. The size check comes first because the loop
// indexes b by a's size.
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}
// Walks both maps in step, which works because they share a comparator type and so sort alike.
// Equal sizes keep j within b. Keys must match exactly, byte for byte; only the values go through
// same.
template <class V, class C>
bool same(const std::map<std::string, V, C>& a, const std::map<std::string, V, C>& b) {
    if (a.size() != b.size()) return false;
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second, j->second)) return false;
    }
    return true;
}
// An absent value differs from a present empty one, so a manifest without "keywords" is not equal
// to one with an empty list. This overload stands last because it calls the vector and map ones,
// and argument-dependent lookup would not find them in this unnamed namespace.
template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || same(*a, *b);
}

// --- Strict decoding ---------------------------------------------------------------------

std::string keyText(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// Runs before a FieldReader is built on the value. The wording of `what` starts the message, as in
// "a choice is not a JSON object".
void requireObject(const json& value, const char* what) {
    if (!value.is_object()) throw Json::DecodeError(std::string(what) + " is not a JSON object");
}

// Records in a list: an error inside one names the list and the item's position.
template <class T>
std::vector<T> records(const json& array, const char* key) {
    std::vector<T> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            out.push_back(T::fromJson(array[i]));
        } catch (const Json::DecodeError& error) {
            // Positions count from 1, so a failure at index 2 reads as item 3. Prefixes pile up as
            // the error passes outwards: a bad first preference in the second command is reported
            // under "commands" item 2, then "preferences" item 1.
            throw Json::DecodeError(keyText(key) + " item " + std::to_string(i + 1) + ": " + error.what());
        }
    }
    return out;
}

// Keeps a missing list apart from an empty one: no array gives nullopt, while [] gives an empty
// vector. putRecords keeps the same distinction when writing.
template <class T>
std::optional<std::vector<T>> optionalRecords(const Json::FieldReader& fields, const char* key) {
    const json* array = fields.optionalArray(key);
    if (!array) return std::nullopt;
    return records<T>(*array, key);
}

// Errors inside a nested record name where they happened.
template <class T>
T nested(const json& value, const char* key) {
    try {
        return T::fromJson(value);
    } catch (const Json::DecodeError& error) {
        throw Json::DecodeError(keyText(key) + ": " + error.what());
    }
}

// --- Encoding ------------------------------------------------------------------------------

template <class T>
void put(json& object, const char* key, const std::optional<T>& value) {
    // An absent value leaves the key out rather than writing null, so decoding the result finds it
    // absent again.
    if (value) object[key] = *value;
}

// The counterpart of put for lists whose items need toJson. A present but empty list is still
// written, as [].
template <class T>
void putRecords(json& object, const char* key, const std::optional<std::vector<T>>& records) {
    if (!records) return;
    json array = json::array();
    for (const auto& record : *records) array.push_back(record.toJson());
    object[key] = std::move(array);
}

}  // namespace

// --- JSONValue -------------------------------------------------------------------------------

JSONValue JSONValue::string(std::string text) {
    JSONValue v;
    v.value_ = std::move(text);
    return v;
}

JSONValue JSONValue::number(double value) {
    JSONValue v;
    v.value_ = value;
    return v;
}

JSONValue JSONValue::boolean(bool value) {
    JSONValue v;
    v.value_ = value;
    return v;
}

JSONValue JSONValue::object(Object members) {
    JSONValue v;
    v.value_ = std::move(members);
    return v;
}

JSONValue JSONValue::array(Array elements) {
    JSONValue v;
    v.value_ = std::move(elements);
    return v;
}

// No conversion between kinds: a boolean true gives nullopt here, not 1, and a text "5" gives
// nullopt too.
std::optional<double> JSONValue::asNumber() const {
    if (const double* n = std::get_if<double>(&value_)) return *n;
    return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const {
    if (const bool* b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

json JSONValue::toJson() const {
    return any();
}

// Decides whether a preference value counts as not filled in. The number 0 and false are real
// answers and do not count as empty, so an unticked box satisfies a required preference. A text of
// one space is not empty either, as nothing is trimmed.
bool JSONValue::isEmptyValue() const {
    switch (kind()) {
        case Kind::string: return asString()->empty();
        case Kind::object: return asObject()->empty();
        case Kind::array: return asArray()->empty();
        case Kind::null: return true;
        case Kind::number:
        case Kind::boolean: return false;
    }
    return false;
}

// Recurses through objects and arrays and copies everything into a new tree, so the result does
// not depend on this value's lifetime. Nulls inside containers are written as null, not skipped.
json JSONValue::any() const {
    switch (kind()) {
        case Kind::string: return *asString();
        case Kind::number: return std::get<double>(value_);
        case Kind::boolean: return std::get<bool>(value_);
        case Kind::object: {
            json object = json::object();
            for (const auto& [key, member] : *asObject()) object[key] = member.any();
            return object;
        }
        case Kind::array: {
            json array = json::array();
            for (const auto& element : *asArray()) array.push_back(element.any());
            return array;
        }
        // Leaves the switch for the shared return below, where nullptr becomes a JSON null.
        case Kind::null: break;
    }
    return nullptr;
}

// A null pointer and a JSON null give the same null value, so a caller may pass on the result of a
// lookup that found nothing.
JSONValue JSONValue::from(const json* value) {
    if (!value || value->is_null()) return JSONValue();
    if (value->is_boolean()) return boolean(value->get<bool>());
    // Integers become doubles here, so those beyond 2^53 can lose their last digit:
    // 9007199254740993 turns into 9007199254740992.
    if (value->is_number()) return number(value->get<double>());
    if (value->is_string()) return string(value->get<std::string>());
    if (value->is_object()) {
        Object members;
        for (auto it = value->begin(); it != value->end(); ++it) members.emplace(it.key(), from(&it.value()));
        return object(std::move(members));
    }
    if (value->is_array()) {
        Array elements;
        elements.reserve(value->size());
        for (const auto& element : *value) elements.push_back(from(&element));
        return array(std::move(elements));
    }
    // Only the library's binary and discarded kinds get this far; they become null.
    return JSONValue();
}

// Values of different kinds are never equal: 1 is not true, and an empty text is not null. This
// first check also makes the dereferences below valid, since both sides then hold the kind named
// by the case.
bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JSONValue::Kind::string: return Text::equal(*a.asString(), *b.asString());
        case JSONValue::Kind::number: return *a.asNumber() == *b.asNumber();
        case JSONValue::Kind::boolean: return *a.asBool() == *b.asBool();
        case JSONValue::Kind::object: return same(*a.asObject(), *b.asObject());
        case JSONValue::Kind::array: return same(*a.asArray(), *b.asArray());
        case JSONValue::Kind::null: return true;
    }
    return false;
}

// --- Preference ------------------------------------------------------------------------------

bool operator==(const ExtensionManifest::Preference::Choice& a, const ExtensionManifest::Preference::Choice& b) {
    return same(a.title, b.title) && same(a.value, b.value);
}

ExtensionManifest::Preference::Choice ExtensionManifest::Preference::Choice::fromJson(const json& value) {
    requireObject(value, "a choice");
    const Json::FieldReader fields(value);
    return Choice{fields.text("title"), fields.text("value")};
}

json ExtensionManifest::Preference::Choice::toJson() const {
    return json{{"title", title}, {"value", value}};
}

bool operator==(const ExtensionManifest::Preference& a, const ExtensionManifest::Preference& b) {
    return same(a.name, b.name) && same(a.type, b.type) && same(a.required, b.required) && same(a.title, b.title) &&
           same(a.description, b.description) && same(a.defaultValue, b.defaultValue) && same(a.data, b.data) &&
           same(a.label, b.label) && same(a.min, b.min) && same(a.max, b.max);
}

ExtensionManifest::Preference ExtensionManifest::Preference::fromJson(const json& value) {
    requireObject(value, "a preference");
    const Json::FieldReader fields(value);
    Preference p;
    p.name = fields.text("name");
    // Kept as free text, so an unknown type decodes without an error. The only type given a
    // meaning in this code is "password", in passwordPreferences.
    p.type = fields.text("type");
    p.required = fields.optionalBoolean("required");
    p.title = fields.optionalText("title");
    p.description = fields.optionalText("description");
    // A null default is no default at all; inside it, null stays a value.
    if (const json* d = fields.optional("default")) p.defaultValue = JSONValue::from(d);
    p.data = optionalRecords<Choice>(fields, "data");
    p.label = fields.optionalText("label");
    p.min = fields.optionalNumber("min");
    p.max = fields.optionalNumber("max");
    return p;
}

json ExtensionManifest::Preference::toJson() const {
    json object = json::object();
    object["name"] = name;
    object["type"] = type;
    put(object, "required", required);
    put(object, "title", title);
    put(object, "description", description);
    // Written whenever it is set, even when the value held is null. Such a null does not survive a
    // round trip, because reading treats a null default as no default.
    if (defaultValue) object["default"] = defaultValue->any();
    putRecords(object, "data", data);
    put(object, "label", label);
    put(object, "min", min);
    put(object, "max", max);
    return object;
}

// --- Command ---------------------------------------------------------------------------------

bool operator==(const ExtensionManifest::Command::Argument& a, const ExtensionManifest::Command::Argument& b) {
    return same(a.name, b.name) && same(a.type, b.type) && same(a.title, b.title) &&
           same(a.placeholder, b.placeholder) && same(a.required, b.required) && same(a.defaultValue, b.defaultValue);
}

ExtensionManifest::Command::Argument ExtensionManifest::Command::Argument::fromJson(const json& value) {
    requireObject(value, "an argument");
    const Json::FieldReader fields(value);
    Argument a;
    a.name = fields.text("name");
    a.type = fields.text("type");
    a.title = fields.optionalText("title");
    a.placeholder = fields.optionalText("placeholder");
    a.required = fields.optionalBoolean("required");
    // An argument's default can only be text, whereas a preference's default may be any JSON value
    // and is kept as a JSONValue.
    a.defaultValue = fields.optionalText("default");
    return a;
}

json ExtensionManifest::Command::Argument::toJson() const {
    json object = json::object();
    object["name"] = name;
    object["type"] = type;
    put(object, "title", title);
    put(object, "placeholder", placeholder);
    put(object, "required", required);
    put(object, "default", defaultValue);
    return object;
}

namespace {

// No list means no restriction, hence true. An empty list names no platform and gives false,
// because any_of over nothing is false. Case matters: "macos" does not match.
bool claimsMac(const std::optional<std::vector<std::string>>& platforms) {
    if (!platforms) return true;
    return std::any_of(platforms->begin(), platforms->end(), [](const std::string& p) { return same(p, "macOS"); });
}

}  // namespace

// Asks the command's own list only. A command without a list answers true even inside a manifest
// whose list leaves out macOS, so a caller who needs both conditions must also ask the manifest.
bool ExtensionManifest::Command::runsOnMac() const {
    return claimsMac(platforms);
}

bool operator==(const ExtensionManifest::Command& a, const ExtensionManifest::Command& b) {
    return same(a.name, b.name) && same(a.title, b.title) && same(a.subtitle, b.subtitle) &&
           same(a.description, b.description) && same(a.mode, b.mode) && same(a.keywords, b.keywords) &&
           same(a.icon, b.icon) && same(a.interval, b.interval) && same(a.arguments, b.arguments) &&
           same(a.preferences, b.preferences) && same(a.platforms, b.platforms);
}

ExtensionManifest::Command ExtensionManifest::Command::fromJson(const json& value) {
    requireObject(value, "a command");
    const Json::FieldReader fields(value);
    Command c;
    c.name = fields.text("name");
    c.title = fields.text("title");
    c.subtitle = fields.optionalText("subtitle");
    c.description = fields.optionalText("description");
    c.mode = fields.text("mode");
    c.keywords = fields.optionalTexts("keywords");
    c.icon = fields.optionalText("icon");
    c.interval = fields.optionalText("interval");
    c.arguments = optionalRecords<Argument>(fields, "arguments");
    c.preferences = optionalRecords<Preference>(fields, "preferences");
    c.platforms = fields.optionalTexts("platforms");
    return c;
}

json ExtensionManifest::Command::toJson() const {
    json object = json::object();
    object["name"] = name;
    object["title"] = title;
    put(object, "subtitle", subtitle);
    put(object, "description", description);
    object["mode"] = mode;
    put(object, "keywords", keywords);
    put(object, "icon", icon);
    put(object, "interval", interval);
    putRecords(object, "arguments", arguments);
    putRecords(object, "preferences", preferences);
    put(object, "platforms", platforms);
    return object;
}

// --- Orvo block --------------------------------------------------------------------------------

bool operator==(const ExtensionManifest::Orvo& a, const ExtensionManifest::Orvo& b) {
    return same(a.mcpServers, b.mcpServers) && same(a.linkHandler, b.linkHandler);
}

ExtensionManifest::Orvo ExtensionManifest::Orvo::fromJson(const json& value) {
    requireObject(value, "the \"orvo\" block");
    const Json::FieldReader fields(value);
    Orvo block;
    // Servers are keyed by name, so an error names the key instead of a position. The map is moved
    // into the block only after every server has decoded; an empty object gives a present, empty
    // map, and toJson writes it back as {}.
    if (const json* servers = fields.optionalObject("mcpServers")) {
        std::map<std::string, MCPServerConfig::Declared> declared;
        for (auto it = servers->begin(); it != servers->end(); ++it) {
            try {
                declared.insert_or_assign(it.key(), MCPServerConfig::Declared::fromJson(it.value()));
            } catch (const Json::DecodeError& error) {
                throw Json::DecodeError("\"mcpServers\" server " + keyText(it.key()) + ": " + error.what());
            }
        }
        block.mcpServers = std::move(declared);
    }
    block.linkHandler = fields.optionalText("linkHandler");
    return block;
}

json ExtensionManifest::Orvo::toJson() const {
    json object = json::object();
    if (mcpServers) {
        json servers = json::object();
        for (const auto& [name, server] : *mcpServers) servers[name] = server.toJson();
        object["mcpServers"] = std::move(servers);
    }
    put(object, "linkHandler", linkHandler);
    return object;
}

// --- ExtensionManifest -------------------------------------------------------------------------

namespace {

// Far beyond any manifest; a larger file cannot be read.
constexpr std::size_t maxManifestBytes = 16u << 20;

// The whole regular file, or a filesystem_error carrying the reason.
std::string readWholeFile(const fs::path& path) {
    std::error_code why;
    // The limit is 16 × 2^20 = 16777216 bytes. The reason for a failed read lands in `why` and
    // travels on in the exception thrown below.
    auto bytes = Platform::Files::read(path, maxManifestBytes, &why);
    if (!bytes) throw fs::filesystem_error("cannot read the extension manifest", path, why);
    return std::move(*bytes);
}

}  // namespace

// Fails in two distinct ways: a filesystem_error when package.json cannot be read, and a
// DecodeError when its JSON does not have the shape of a manifest. Callers that want to handle
// both must catch both.
ExtensionManifest ExtensionManifest::read(const fs::path& folder) {
    return decode(readWholeFile(folder / "package.json"));
}

// The reference points into this manifest, so it must not outlive the manifest or a change to
// title or name. A title that is present but empty is returned as it is; only an absent one falls
// back to the name.
const std::string& ExtensionManifest::displayTitle() const {
    return title ? *title : name;
}

bool ExtensionManifest::runsOnMac() const {
    return claimsMac(platforms);
}

// The pointer refers to an element of `commands` and dangles once that vector is changed or the
// manifest is destroyed. When several commands have equal names, the first one is returned.
const ExtensionManifest::Command* ExtensionManifest::command(std::string_view commandName) const {
    for (const auto& c : commands) {
        if (same(c.name, std::string(commandName))) return &c;
    }
    return nullptr;
}

// The manifest's preferences come first and the command's after them, with duplicates kept.
// mergedPreferences depends on this order to let a command's preference override the manifest's. A
// null command gives the manifest's preferences alone.
std::vector<ExtensionManifest::Preference> ExtensionManifest::allPreferences(const Command* forCommand) const {
    std::vector<Preference> all = preferences.value_or(std::vector<Preference>{});
    if (forCommand && forCommand->preferences) {
        all.insert(all.end(), forCommand->preferences->begin(), forCommand->preferences->end());
    }
    return all;
}

namespace {

// The entry under a preference name, names compared as texts (by canonical equivalence);
// the exact spelling first.
template <class Map>
auto findName(Map& values, const std::string& name) {
    // The exact lookup avoids normalising every key in the usual case. The scan after a miss goes
    // in map order, so of several equivalent spellings the first in that order is found. The
    // result is the end iterator when nothing matches, and it is writable only if the map passed
    // in is not const.
    auto it = values.find(name);
    if (it != values.end()) return it;
    const std::string key = Text::nfc(name);
    for (it = values.begin(); it != values.end(); ++it) {
        if (Text::nfc(it->first) == key) break;
    }
    return it;
}

}  // namespace

// Gives each declared preference an entry: the saved value, else its default, else null. With a
// default of "en", a saved "de" gives "de" and no saved value gives "en". Saved values that no
// preference declares are left out, since the loop runs over the declarations.
ExtensionManifest::Values ExtensionManifest::mergedPreferences(const Values& saved, const Command* forCommand) const {
    Values result;
    for (const auto& preference : allPreferences(forCommand)) {
        JSONValue value;
        // Being saved is what counts, not being filled: a saved empty text or null still wins over
        // the default.
        if (auto it = findName(saved, preference.name); it != saved.end()) value = it->second;
        else if (preference.defaultValue) value = *preference.defaultValue;
        // A later preference of the same name replaces the value, under the name first used.
        if (auto it = findName(result, preference.name); it != result.end()) it->second = std::move(value);
        else result.emplace(preference.name, std::move(value));
    }
    return result;
}

std::vector<ExtensionManifest::Preference> ExtensionManifest::missingRequiredPreferences(
    const Values& saved, const Command* forCommand) const {
    std::vector<Preference> missing;
    // Each item may be moved from below because allPreferences returns a fresh vector; the
    // manifest itself is not touched.
    for (auto& preference : allPreferences(forCommand)) {
        // `required` is an optional boolean, so comparing with true treats an absent flag like
        // false.
        if (preference.required != true) continue;
        auto it = findName(saved, preference.name);
        bool savedEmpty = it == saved.end() || it->second.isEmptyValue();
        bool defaultEmpty = !preference.defaultValue || preference.defaultValue->isEmptyValue();
        // Missing means that neither source offers a filled value: a saved "" with the default
        // "en" is not missing, and neither is a saved false. A name declared both by the manifest
        // and by the command can be listed twice.
        if (savedEmpty && defaultEmpty) missing.push_back(std::move(preference));
    }
    return missing;
}

// Covers the manifest and all of its commands, where allPreferences takes in one command at most.
// Of equivalent spellings only the first met is returned, the manifest's before a command's, so a
// caller should compare these names by canonical equivalence.
std::set<std::string> ExtensionManifest::passwordPreferences() const {
    std::set<std::string> names, seen;  // seen: the names' canonical forms
    auto gather = [&](const std::optional<std::vector<Preference>>& list) {
        if (!list) return;
        for (const auto& preference : *list) {
            // The type is tested before the name is marked as seen. In the other order, a plain
            // text preference would hide a later password preference of the same name.
            if (preference.type == "password" && seen.insert(Text::nfc(preference.name)).second) {
                names.insert(preference.name);
            }
        }
    };
    gather(preferences);
    for (const auto& c : commands) gather(c.preferences);
    return names;
}

bool operator==(const ExtensionManifest& a, const ExtensionManifest& b) {
    return same(a.name, b.name) && same(a.title, b.title) && same(a.description, b.description) &&
           same(a.author, b.author) && same(a.owner, b.owner) && same(a.icon, b.icon) && same(a.commands, b.commands) &&
           same(a.preferences, b.preferences) && same(a.platforms, b.platforms) && same(a.orvo, b.orvo);
}

ExtensionManifest ExtensionManifest::fromJson(const json& value) {
    requireObject(value, "the manifest");
    const Json::FieldReader fields(value);
    ExtensionManifest m;
    m.name = fields.text("name");
    m.title = fields.optionalText("title");
    m.description = fields.optionalText("description");
    m.author = fields.optionalText("author");
    m.owner = fields.optionalText("owner");
    m.icon = fields.optionalText("icon");
    // One faulty command makes the whole manifest fail, as the exception from its fromJson is
    // passed on and no partial result is kept.
    m.commands = records<Command>(fields.array("commands"), "commands");
    m.preferences = optionalRecords<Preference>(fields, "preferences");
    m.platforms = fields.optionalTexts("platforms");
    // A block of the wrong kind is reported with the key in front: "orvo": the "orvo" block is not
    // a JSON object.
    if (const json* block = fields.optional("orvo")) m.orvo = nested<Orvo>(*block, "orvo");
    return m;
}

json ExtensionManifest::toJson() const {
    json object = json::object();
    object["name"] = name;
    put(object, "title", title);
    put(object, "description", description);
    put(object, "author", author);
    put(object, "owner", owner);
    put(object, "icon", icon);
    json list = json::array();
    for (const auto& c : commands) list.push_back(c.toJson());
    // Written even when there are no commands, because fromJson reads this list with array and not
    // with optionalArray.
    object["commands"] = std::move(list);
    putRecords(object, "preferences", preferences);
    put(object, "platforms", platforms);
    if (orvo) object["orvo"] = orvo->toJson();
    return object;
}

ExtensionManifest ExtensionManifest::decode(std::string_view text) {
    return fromJson(Json::parse(text));
}

// Writes just the fields that toJson names, so other keys in the text a manifest was decoded from
// are not carried over.
std::string ExtensionManifest::encode() const {
    return Json::writeCompact(toJson());
}

// --- ExtensionRecord ---------------------------------------------------------------------------

ExtensionRecord::Store::Store(std::string author, std::optional<std::string> owner, std::string name,
                              std::optional<std::string> commitSHA, std::optional<std::string> updatedAt,
                              std::optional<std::string> url)
    : author(std::move(author)),
      owner(std::move(owner)),
      name(std::move(name)),
      commitSHA(std::move(commitSHA)),
      updatedAt(std::move(updatedAt)),
      url(std::move(url)) {}

bool operator==(const ExtensionRecord::Store& a, const ExtensionRecord::Store& b) {
    return same(a.author, b.author) && same(a.owner, b.owner) && same(a.name, b.name) &&
           same(a.commitSHA, b.commitSHA) && same(a.updatedAt, b.updatedAt) && same(a.url, b.url);
}

ExtensionRecord::Store ExtensionRecord::Store::fromJson(const json& value) {
    requireObject(value, "the store origin");
    const Json::FieldReader fields(value);
    // Reading author, owner and name in separate statements fixes which error is reported first.
    // The order in which function arguments are evaluated is unspecified, so the three fields read
    // inside the call below have no such order.
    std::string author = fields.text("author");
    std::optional<std::string> owner = fields.optionalText("owner");
    std::string name = fields.text("name");
    return Store(std::move(author), std::move(owner), std::move(name), fields.optionalText("commitSHA"),
                 fields.optionalText("updatedAt"), fields.optionalText("url"));
}

json ExtensionRecord::Store::toJson() const {
    json object = json::object();
    object["author"] = author;
    put(object, "owner", owner);
    object["name"] = name;
    put(object, "commitSHA", commitSHA);
    put(object, "updatedAt", updatedAt);
    put(object, "url", url);
    return object;
}

// In each initialiser the name inside the parentheses is the parameter and the one outside is the
// member. commandSubtitles is not among the parameters; fromJson sets it after construction.
ExtensionRecord::ExtensionRecord(std::string id, std::string source, std::optional<Store> store,
                                 Platform::Date installedAt, std::vector<std::string> disabledCommands,
                                 std::vector<std::string> activeMenuBar)
    : id(std::move(id)),
      source(std::move(source)),
      store(std::move(store)),
      installedAt(installedAt),
      disabledCommands(std::move(disabledCommands)),
      activeMenuBar(std::move(activeMenuBar)) {}

// Dates are compared as exact seconds, fractions included. A record therefore equals its decoded
// copy only if the date text preserves the full value, which is why toJson must not use a coarser
// format.
bool operator==(const ExtensionRecord& a, const ExtensionRecord& b) {
    return same(a.id, b.id) && same(a.source, b.source) && same(a.store, b.store) &&
           a.installedAt.secondsSince1970 == b.installedAt.secondsSince1970 &&
           same(a.disabledCommands, b.disabledCommands) && same(a.activeMenuBar, b.activeMenuBar) &&
           same(a.commandSubtitles, b.commandSubtitles);
}

ExtensionRecord ExtensionRecord::fromJson(const json& value) {
    requireObject(value, "the extension record");
    const Json::FieldReader fields(value);
    std::string id = fields.text("id");
    std::string source = fields.text("source");
    std::optional<Store> store;
    if (const json* s = fields.optional("store")) store = nested<Store>(*s, "store");
    std::string dateText = fields.text("installedAt");
    // Parsed before the record is built because the constructor takes a finished date. A text that
    // is present but is no date ends decoding here, with no fallback to another time.
    auto installedAt = Platform::Iso8601::parse(dateText);
    if (!installedAt) throw Json::DecodeError("\"installedAt\" is not an ISO 8601 date");
    ExtensionRecord record(std::move(id), std::move(source), std::move(store), *installedAt,
                           fields.texts("disabledCommands"), fields.texts("activeMenuBar"));
    // Optional, unlike the two lists above, which are read with texts and which toJson always
    // writes. A missing object leaves commandSubtitles absent, while {} gives a present, empty
    // map.
    if (const json* subtitles = fields.optionalObject("commandSubtitles")) {
        std::map<std::string, std::string> map;
        for (auto it = subtitles->begin(); it != subtitles->end(); ++it) {
            map.insert_or_assign(it.key(), fields.asText(it.value(), "commandSubtitles"));
        }
        record.commandSubtitles = std::move(map);
    }
    return record;
}

json ExtensionRecord::toJson() const {
    // The lower bound is included and the upper one is not: 253402300799.5 still passes,
    // 253402300800 throws. The finiteness test is needed because NaN makes both comparisons false
    // and would otherwise get through. Throwing here happens before any output is built.
    double seconds = installedAt.secondsSince1970;
    // Years 0 to 9999: what the date form can write and read back.
    if (!std::isfinite(seconds) || seconds < -62167219200.0 || seconds >= 253402300800.0) {
        throw Json::EncodeError("\"installedAt\" is outside the dates that can be stored");
    }
    json object = json::object();
    object["id"] = id;
    object["source"] = source;
    if (store) object["store"] = store->toJson();
    object["installedAt"] = Platform::Iso8601::formatRoundTrip(installedAt);
    object["disabledCommands"] = disabledCommands;
    object["activeMenuBar"] = activeMenuBar;
    if (commandSubtitles) {
        json map = json::object();
        for (const auto& [command, subtitle] : *commandSubtitles) map[command] = subtitle;
        object["commandSubtitles"] = std::move(map);
    }
    return object;
}

ExtensionRecord ExtensionRecord::decode(std::string_view text) {
    return fromJson(Json::parse(text));
}

// Can throw an EncodeError because of the date check in toJson, so code that saves records has to
// expect a failure and should not discard the old text before this returns.
std::string ExtensionRecord::encode() const {
    return Json::writeCompact(toJson());
}

}  // namespace OrvoCore
