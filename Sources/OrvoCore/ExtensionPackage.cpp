/*
 * Validates input for new extension packages and for scripted inspection, rejecting bad input
 * rather than repairing most of it. Manifest building runs name, version and server checks first,
 * assembles the JSON only when they pass, then decodes the result as a final test. Inspection
 * steps are parsed from single-member JSON objects into a tagged value where members the kind does
 * not use keep their defaults. The session gate derives a key from the shown page or the level id
 * and looks it up in the caller's set. Parsing and manifest failures surface as
 * ExtensionPackage::Problem, while the small text helpers return an empty optional or false.
 */
#include "OrvoCore/ExtensionPackage.hpp"

#include "OrvoCore/Extension.hpp"
#include "OrvoCore/MCPConfig.hpp"
#include "Platform/FilePath.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace OrvoCore {

using Platform::Json::Value;

// ------------------------------------------------------------------------- ExtensionPackage
namespace ExtensionPackage {

std::optional<std::string> safePath(std::string_view path) {
    const auto pieces = Platform::FilePath::relativePieces(path, maxPathCharacters);
    if (!pieces) return std::nullopt;
    std::string out;
    for (std::string_view piece : *pieces) {
        // Dot pieces are refused, not resolved: "a/../b" gives no path at all, never "b".
        if (piece == "." || piece == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out += piece;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool exactVersion(std::string_view text) {
    int groups = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('.', start);
        std::string_view group = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (++groups > 3 || group.empty()) return false;
        for (const std::string& character : Platform::Text::characters(group)) {
            std::u32string scalars = Platform::Text::scalars(character);
            if (scalars.empty() || !Platform::Text::isNumber(scalars.front())) return false;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return groups == 3;
}

// Unlike ExtensionNaming::slug, nothing is replaced: "My Ext" is absent here but becomes "my-ext"
// there. The byte length can serve as the character limit because any non-ASCII byte is refused
// anyway.
std::optional<std::string> slug(std::string_view text) {
    if (text.empty() || text.size() > maxSlugLength) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out += c;
        else return std::nullopt;
    }
    return out;
}

namespace {

// Names are written into the manifest as given, so they must already be lower case.
bool isLowercaseSlug(const std::string& text) {
    // Lowering and comparing covers both rules at once: "Git-Tools" is a valid slug but comes back
    // as "git-tools", so it is refused.
    std::optional<std::string> lowered = slug(text);
    return lowered && *lowered == text;
}

}  // namespace

Value packageJSON(const std::string& name, const std::string& title, const std::optional<std::string>& description,
                  const std::optional<std::string>& icon, const std::vector<Value>& commands,
                  const std::optional<std::vector<Value>>& preferences,
                  const std::map<std::string, std::string>& dependencies, const std::map<std::string, Value>& mcpServers) {
    if (!isLowercaseSlug(name)) throw Problem("name must be a lowercase slug");
    if (Platform::Text::trimmingWhitespaceAndNewlines(title).empty()) throw Problem("title is required");
    if (commands.empty()) throw Problem("at least one command is required");

    std::set<std::string> commandNames;
    for (const Value& command : commands) {
        const Value* commandName = Platform::Json::member(command, "name");
        if (!commandName || !commandName->is_string() || !isLowercaseSlug(commandName->get<std::string>())) {
            throw Problem("every command needs a lowercase slug name");
        }
        // This reference points into the caller's command and stays valid for the whole iteration.
        // The string check above must come first, since get_ref throws the JSON library's own
        // error on another kind.
        const std::string& nameText = commandName->get_ref<const std::string&>();
        const Value* commandTitle = Platform::Json::member(command, "title");
        if (!commandTitle || !commandTitle->is_string() || commandTitle->get_ref<const std::string&>().empty()) {
            throw Problem("command " + nameText + " needs a title");
        }
        // The name is recorded only after the title check, so a duplicate that also lacks a title
        // is reported for its title.
        if (!commandNames.insert(nameText).second) throw Problem("two commands are called " + nameText);
        // The manifest reader refuses a command without a mode text.
        const Value* mode = Platform::Json::member(command, "mode");
        if (!mode || !mode->is_string()) throw Problem("command " + nameText + " needs a mode");
        const std::string& modeText = mode->get_ref<const std::string&>();
        if (modeText != "view" && modeText != "no-view" && modeText != "menu-bar") {
            throw Problem("command " + nameText + " has unknown mode " + modeText);
        }
    }

    for (const auto& [package, version] : dependencies) {
        if (!exactVersion(version)) {
            throw Problem(package + " must use an exact version like 1.2.3, not " + version +
                          ": ranges and tags change under the extension later");
        }
    }

    for (const auto& [serverName, value] : mcpServers) {
        std::optional<MCPServerConfig::Declared> declared;
        if (value.is_object()) {
            // A decoding failure is swallowed on purpose: it leaves `declared` empty, so it ends
            // in the same sentence as a value that is not an object.
            try {
                declared = MCPServerConfig::Declared::fromJson(value);
            } catch (const Platform::Json::DecodeError&) {
            }
        }
        if (!declared) throw Problem("MCP server " + serverName + " needs a command (and args) or a url");
        try {
            // The configuration check throws its own Problem type; it is rethrown as this
            // namespace's Problem so that callers have one type to catch.
            declared->config(serverName).check();
        } catch (const MCPServerConfig::Problem& problem) {
            throw Problem("MCP server " + serverName + ": " + problem.what());
        }
    }

    Value manifest = Value::object();
    manifest["name"] = name;
    manifest["title"] = title;
    manifest["description"] = description.value_or("");
    manifest["icon"] = icon.value_or("icon.png");
    manifest["author"] = "orvo";
    manifest["license"] = "MIT";
    manifest["platforms"] = Value::array({"macOS"});
    manifest["commands"] = Value(commands);
    if (preferences) manifest["preferences"] = Value(*preferences);
    if (!dependencies.empty()) manifest["dependencies"] = Value(dependencies);
    if (!mcpServers.empty()) {
        Value servers = Value::object();
        // The caller's original value is stored, not the decoded declaration, so members the
        // decoder does not model are kept.
        for (const auto& [serverName, value] : mcpServers) servers[serverName] = value;
        // A braced list of one pair whose first element is a string becomes an object in this JSON
        // library, giving {"mcpServers": {...}}.
        manifest["orvo"] = Value{{"mcpServers", std::move(servers)}};
    }

    // Success must mean the launcher can read the package: commands and preferences
    // travel unchanged, and a member of the wrong kind anywhere in them would make the
    // whole manifest unreadable.
    try {
        (void)ExtensionManifest::fromJson(manifest);
    } catch (const Platform::Json::DecodeError& error) {
        throw Problem(std::string("package.json would not read back: ") + error.what());
    }
    return manifest;
}

}  // namespace ExtensionPackage

// ------------------------------------------------------------------------------ InspectStep

namespace {

// A fill value as text: a text as it is, anything else in its compact JSON form.
std::string fillText(const Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (auto text = Platform::Json::tryWriteCompact(value)) return *text;
    // Last resort when the compact writer gives nothing: invalid UTF-8 is written as replacement
    // characters instead of making dump throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

InspectStep::InspectStep(const Value& object) {
    using ExtensionPackage::Problem;
    // The kind must be tested as well as the size, because a plain JSON string or number also
    // reports size 1 and has no key to read. Size 1 in turn guarantees that begin() is a real
    // member.
    if (!object.is_object() || object.size() != 1) throw Problem("each step is one key object");
    const std::string& key = object.begin().key();
    const Value& value = object.begin().value();

    static const std::pair<std::string_view, Kind> textKinds[] = {
        {"type", Kind::type}, {"key", Kind::key}, {"select", Kind::select}, {"action", Kind::action}, {"dropdown", Kind::dropdown}};
    for (const auto& [name, textKind] : textKinds) {
        if (key != name) continue;
        if (!value.is_string()) throw Problem(key + " needs text");
        kind = textKind;
        text = value.get<std::string>();
        return;
    }
    if (key == "fill") {
        if (!value.is_object()) throw Problem("fill needs an object of field ids");
        kind = Kind::fill;
        for (auto it = value.begin(); it != value.end(); ++it) fields[it.key()] = fillText(it.value());
        return;
    }
    if (key == "wait") {
        std::optional<double> number = Platform::Json::number(value);
        // Compared as a double first: converting a huge or NaN value would be undefined.
        double whole = number ? std::trunc(*number) : 0;
        // Written as a negated comparison so that NaN is refused too. 0.9 truncates to 0 and is
        // refused, while 1.9 becomes 1.
        if (!number || !(whole >= 1)) throw Problem("wait needs milliseconds");
        kind = Kind::wait;
        // The cap is applied before the cast, so only values from 1 to 5000 are converted: 250.7
        // gives 250, and 7200.5 or infinity gives 5000.
        milliseconds = whole > 5000 ? 5000 : static_cast<std::int64_t>(whole);
        return;
    }
    if (key == "submit") {
        // The kind is tested first because get<bool> throws on anything but a boolean; {"submit":
        // false} is refused as well.
        if (!value.is_boolean() || !value.get<bool>()) throw Problem("submit is true");
        kind = Kind::submit;
        return;
    }
    throw Problem("unknown inspect step " + key);
}

// The kind is stored unchecked, so pass one of the five that carry text. Other members keep their
// defaults, which lets the result compare equal to the same step read from JSON.
InspectStep InspectStep::textStep(Kind kind, std::string text) {
    InspectStep step;
    step.kind = kind;
    step.text = std::move(text);
    return step;
}

InspectStep InspectStep::fillStep(std::map<std::string, std::string> fields) {
    InspectStep step;
    step.kind = Kind::fill;
    step.fields = std::move(fields);
    return step;
}

// Stores the number as given; the truncation and the 1 to 5000 range are applied only when reading
// JSON, so the caller must keep to them here.
InspectStep InspectStep::waitStep(std::int64_t milliseconds) {
    InspectStep step;
    step.kind = Kind::wait;
    step.milliseconds = milliseconds;
    return step;
}

InspectStep InspectStep::submitStep() {
    InspectStep step;
    step.kind = Kind::submit;
    return step;
}

// -------------------------------------------------------------------------------- ProbeGate
namespace ProbeGate {

const std::set<std::string>& nativeOps() {
    static const std::set<std::string> names = {"type", "key", "press", "select", "action", "actiontitle", "dropdown", "state"};
    return names;
}

// The native names without "press" and "state". The gate below does not consult either set, so
// callers must test the operation name themselves.
const std::set<std::string>& listOps() {
    static const std::set<std::string> names = {"type", "key", "select", "action", "actiontitle", "dropdown"};
    return names;
}

std::optional<std::string> sessionKey(const std::optional<std::string>& levelID) {
    if (!levelID || !levelID->starts_with("ext:")) return std::nullopt;
    // "ext", the second part, then the third part up to the next ":".
    const std::size_t second = levelID->find(':');
    const std::size_t third = levelID->find(':', second + 1);
    if (third == std::string::npos) return std::nullopt;
    // For "ext:files:s1:detail" the colons are at 3, 9 and 12, so two characters are taken from
    // position 10, giving "s1". Without a further colon the key runs to the end of the text.
    const std::size_t end = levelID->find(':', third + 1);
    std::string key = levelID->substr(third + 1, end == std::string::npos ? std::string::npos : end - third - 1);
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<std::string> sessionKey(const Value* page) {
    if (!page) return std::nullopt;
    std::optional<std::string> type = Platform::Json::stringMember(*page, "type");
    // An absent type compares unequal to both names, so a page without a type text yields no key.
    if (type != "extform" && type != "extdetail") return std::nullopt;
    return Platform::Json::stringMember(*page, "session");
}

bool allows(bool showsPage, const std::optional<std::string>& levelID, const Value* page,
            const std::set<std::string>& sessions) {
    if (sessions.empty()) return false;
    // There is no fallback between the two sources: while a page is shown, one without a session
    // key is refused even if the level id names an allowed session.
    std::optional<std::string> key = showsPage ? sessionKey(page) : sessionKey(levelID);
    return key && sessions.count(*key) > 0;
}

}  // namespace ProbeGate

}  // namespace OrvoCore
