/*
 * Turns MCP server configurations to and from JSON, checks them, compares them and keeps the list
 * of which extension may use which server. A configuration read from JSON has only had the kinds
 * of its fields tested; the rules on name, command and address are applied by check(), which
 * MCPServerList::set() runs before it changes the list. Texts are compared through Text::equal
 * throughout, so lookups, removals and permission tests agree on what counts as the same name or
 * id. Permissions live inside each configuration as its allowed list, so replacing or removing a
 * server also decides what becomes of them.
 */
#include "OrvoCore/MCPConfig.hpp"

#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace OrvoCore {

namespace Json = Platform::Json;
namespace Text = Platform::Text;
using json = nlohmann::json;

namespace {

// --- Strict JSON members: missing or null is absent, another kind fails ---------------

// The standard sentences, but a list element that is not a text is told as "holds a value
// that is not a string".
[[noreturn]] void fieldError(const Json::FieldProblem& problem) {
    // Only this fault gets its own sentence; every other one falls through to the standard
    // wording. Both paths throw, as the function must not return to the reader that called it.
    if (problem.fault == Json::FieldProblem::Fault::wrongElement) {
        throw Json::DecodeError("\"" + std::string(problem.key) + "\" holds a value that is not a string");
    }
    throw Json::DecodeError(Json::sentence(problem));
}

// An absent value writes no key rather than null, while a present but empty text is still written.
// Reading back therefore restores the difference between absent and empty.
void putText(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// An empty list is written as [], which matters for "allowed", where absent and empty are
// different values.
void putTexts(json& object, const char* key, const std::optional<std::vector<std::string>>& value) {
    if (value) object[key] = *value;
}

// --- Equality by canonical equivalence ---------------------------------------------

bool equalTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // The sizes have to be compared first: this form of std::equal takes no end for the second
    // list and would read past it if b were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return Text::equal(x, y);
           });
}

bool equalOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // After this line both are present or both absent, so testing a alone is enough before the two
    // are dereferenced.
    if (a.has_value() != b.has_value()) return false;
    return !a || Text::equal(*a, *b);
}

bool equalOptional(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || equalTexts(*a, *b);
}

// --- Addresses ---------------------------------------------------------------------

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// One piece of a dotted IPv4 host: decimal digits only, 0 to 255. A leading zero is
// refused: network libraries read "010" as octal 8, so "010.0.0.1" would pass as a
// private address here and then reach 8.0.0.1 in the clear.
std::optional<int> ipv4Piece(std::string_view piece) {
    // An empty piece comes from input such as "10..0.1". Three digits at most keep the value under
    // 1000, so the sum below cannot overflow.
    if (piece.empty() || piece.size() > 3) return std::nullopt;
    if (piece.size() > 1 && piece.front() == '0') return std::nullopt;
    int value = 0;
    for (char c : piece) {
        if (!isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return value;
}

bool isPrivateIPv4(std::string_view host) {
    std::array<int, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = host.find('.', start);
        std::string_view piece = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Must come before the store below: a fifth piece, even the empty one after a trailing dot
        // in "10.0.0.1.", would otherwise be written past the end of the array.
        if (count == 4) return false;
        auto number = ipv4Piece(piece);
        if (!number) return false;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (count != 4) return false;
    int a = numbers[0], b = numbers[1];
    // The second number matters for three of the four ranges: 172.16 to 172.31 match, 172.32 does
    // not.
    return a == 10 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// `host` is lower-cased.
bool isLocalHost(std::string_view host) {
    return MCPServerConfig::isLoopback(host) || endsWith(host, ".local") || isPrivateIPv4(host);
}

// --- Shell form ----------------------------------------------------------------------

std::string shellWord(const std::string& word) {
    // An empty word needs quotes to remain visible as an argument; it comes out as ''.
    bool needsQuotes = word.empty() || word.find_first_of(" \"'\\$") != std::string::npos;
    if (!needsQuotes) return word;
    std::string out = "'";
    for (char c : word) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting opened again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

}  // namespace

// --- Declared ------------------------------------------------------------------------

MCPServerConfig::Declared::Declared(std::optional<std::string> title, std::optional<std::string> command,
                                    std::optional<std::vector<std::string>> args, std::optional<std::string> url)
    : title(std::move(title)), command(std::move(command)), args(std::move(args)), url(std::move(url)) {}

MCPServerConfig MCPServerConfig::Declared::config(std::string name) const {
    return MCPServerConfig(std::move(name), title, command, args, url);
}

bool operator==(const MCPServerConfig::Declared& a, const MCPServerConfig::Declared& b) {
    return equalOptional(a.title, b.title) && equalOptional(a.command, b.command) && equalOptional(a.args, b.args) &&
           equalOptional(a.url, b.url);
}

MCPServerConfig::Declared MCPServerConfig::Declared::fromJson(const Json::Value& value) {
    if (!value.is_object()) throw Json::DecodeError("a declared server is not a JSON object");
    // Passing fieldError makes a list element of the wrong kind fail with the sentence defined
    // above.
    const Json::FieldReader fields(value, fieldError);
    return Declared(fields.optionalText("title"), fields.optionalText("command"), fields.optionalTexts("args"),
                    fields.optionalText("url"));
}

Json::Value MCPServerConfig::Declared::toJson() const {
    json object = json::object();
    putText(object, "title", title);
    putText(object, "command", command);
    putTexts(object, "args", args);
    putText(object, "url", url);
    return object;
}

// --- MCPServerConfig -------------------------------------------------------------------

MCPServerConfig::MCPServerConfig(std::string name, std::optional<std::string> title, std::optional<std::string> command,
                                 std::optional<std::vector<std::string>> args, std::optional<std::string> url,
                                 std::optional<std::vector<std::string>> env,
                                 std::optional<std::vector<std::string>> headers,
                                 std::optional<std::vector<std::string>> allowed)
    : name(std::move(name)),
      title(std::move(title)),
      command(std::move(command)),
      args(std::move(args)),
      url(std::move(url)),
      env(std::move(env)),
      headers(std::move(headers)),
      allowed(std::move(allowed)) {}

// The reference points into this configuration, so it must not outlive it or a change to the field
// it came from. An empty title counts as none.
const std::string& MCPServerConfig::displayTitle() const {
    if (title && !title->empty()) return *title;
    return name;
}

std::string MCPServerConfig::target() const {
    // The address wins if both are set, a state check() rejects but a configuration not yet
    // checked can have.
    if (url) return *url;
    // A missing command is shown as ''. With command "npx" and args "-y" and "my server" the
    // result is npx -y 'my server'.
    std::string out = shellWord(command.value_or(""));
    if (args) {
        for (const auto& arg : *args) {
            out += ' ';
            out += shellWord(arg);
        }
    }
    return out;
}

void MCPServerConfig::check() const {
    static const std::string eitherOr = "A server has either a command or a URL";
    if (!validName(name)) throw Problem("A server's name is letters, digits, dots, dashes and underscores");
    // Refusing both here lets the two branches below each deal with one kind of server alone.
    if (command && url) throw Problem(eitherOr);
    if (command) {
        // Trimming is for the test only: a command of nothing but white space fails, while one
        // with surrounding spaces passes and is stored with them.
        if (Text::trimmingWhitespace(*command).empty()) throw Problem("The command is empty");
        return;
    }
    if (url) {
        if (!allowedURL(*url)) {
            throw Problem("The address must start with https:// (http:// only works for this Mac and the local network)");
        }
        return;
    }
    // Reached only when both command and address are absent.
    throw Problem(eitherOr);
}

bool MCPServerConfig::validName(std::string_view text) {
    // Every allowed character is one ASCII byte, so bytes and characters count alike; a
    // combining mark after an allowed letter is a non-ASCII byte and fails.
    if (text.empty() || text.size() > 40 || text.front() == '.') return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) || c == '.' || c == '-' ||
               c == '_';
    });
}

std::optional<Platform::Url> MCPServerConfig::allowedURL(std::string_view text) {
    auto address = Platform::Url::parse(text);
    if (!address) return std::nullopt;
    auto rawHost = address->host();
    if (!rawHost || rawHost->empty()) return std::nullopt;
    // Lower-cased because isLocalHost compares its ".local" ending exactly. The URL returned is
    // the parsed one, not rebuilt from this copy.
    std::string host = Text::asciiLowercased(*rawHost);
    // Any user information counts as a user part, an empty one ("https://@host") too.
    if (address->percentEncodedUser() || address->percentEncodedPassword()) return std::nullopt;
    if (address->percentEncodedFragment()) return std::nullopt;
    auto rawScheme = address->scheme();
    if (!rawScheme) return std::nullopt;
    std::string scheme = Text::asciiLowercased(*rawScheme);
    if (scheme == "https") return address;
    if (scheme == "http" && isLocalHost(host)) return address;
    return std::nullopt;
}

// Compares the whole host, so "localhost.example.com" is not loopback. It lower-cases for itself
// since callers may pass any spelling, and takes the IPv6 address with or without brackets.
bool MCPServerConfig::isLoopback(std::string_view host) {
    std::string lower = Text::asciiLowercased(host);
    return lower == "localhost" || lower == "127.0.0.1" || lower == "::1" || lower == "[::1]";
}

std::vector<std::string> MCPServerConfig::words(std::string_view commandLine) {
    // Walks user-perceived characters: a quote or backslash followed by a combining mark
    // is one other character, not a quote or an escape.
    const std::vector<std::string> characters = Text::characters(commandLine);
    std::vector<std::string> result;
    std::string word;
    // Kept apart from word.empty() so that '' or "" yields an empty argument, while a run of
    // several spaces yields none.
    bool started = false;
    char quote = 0;  // 0, '\'' or '"'
    // Judged by the first scalar, so a character made of several, such as CR LF, counts as one
    // separator.
    auto isWhite = [](const std::string& character) {
        std::u32string scalars = Text::scalars(character);
        return !scalars.empty() && Text::hasWhiteSpaceProperty(scalars.front());
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const std::string& c = characters[i];
        if (quote == 0) {
            if (c == "'" || c == "\"") {
                quote = c[0];
                started = true;
            } else if (c == "\\") {
                // Outside quotes a backslash takes the next character literally, white space and
                // quotes included. One at the very end of the line is dropped.
                if (i + 1 < characters.size()) {
                    word += characters[++i];
                    started = true;
                }
            } else if (isWhite(c)) {
                if (started) {
                    result.push_back(std::move(word));
                    // The move leaves word in an unspecified state, so it has to be cleared before
                    // the next word is built.
                    word.clear();
                    started = false;
                }
            } else {
                word += c;
                started = true;
            }
        } else if (c.size() == 1 && c[0] == quote) {
            quote = 0;
        } else if (quote == '"' && c == "\\" && i + 1 < characters.size()) {
            // Inside double quotes a backslash escapes only these four characters; before any
            // other it stays, so "a\n" keeps both the backslash and the n. Inside single quotes
            // this branch is not taken and a backslash is plain text.
            const std::string& next = characters[i + 1];
            if (next == "\"" || next == "\\" || next == "$" || next == "`") {
                word += next;
                ++i;
            } else {
                word += c;  // the next character is added on its own turn
            }
        } else {
            word += c;
        }
    }
    if (quote != 0) throw Problem("A quote is not closed");
    // The last word has no white space after it to push it out, so it is added here.
    if (started) result.push_back(std::move(word));
    return result;
}

// Title, env and headers take no part, so set() keeps the allowed list when only those differ.
// Missing args equal an empty list, but a missing command does not equal an empty one.
bool MCPServerConfig::sameTarget(const MCPServerConfig& other) const {
    static const std::vector<std::string> none;
    return equalOptional(command, other.command) && equalTexts(args.value_or(none), other.args.value_or(none)) &&
           equalOptional(url, other.url);
}

bool operator==(const MCPServerConfig& a, const MCPServerConfig& b) {
    return Text::equal(a.name, b.name) && equalOptional(a.title, b.title) && equalOptional(a.command, b.command) &&
           equalOptional(a.args, b.args) && equalOptional(a.url, b.url) && equalOptional(a.env, b.env) &&
           equalOptional(a.headers, b.headers) && equalOptional(a.allowed, b.allowed);
}

MCPServerConfig MCPServerConfig::fromJson(const Json::Value& value) {
    if (!value.is_object()) throw Json::DecodeError("a server configuration is not a JSON object");
    const Json::FieldReader fields(value, fieldError);
    return MCPServerConfig(fields.text("name"), fields.optionalText("title"), fields.optionalText("command"),
                           fields.optionalTexts("args"), fields.optionalText("url"), fields.optionalTexts("env"),
                           fields.optionalTexts("headers"), fields.optionalTexts("allowed"));
}

Json::Value MCPServerConfig::toJson() const {
    json object = json::object();
    object["name"] = name;
    putText(object, "title", title);
    putText(object, "command", command);
    putTexts(object, "args", args);
    putText(object, "url", url);
    putTexts(object, "env", env);
    putTexts(object, "headers", headers);
    putTexts(object, "allowed", allowed);
    return object;
}

// --- MCPServerList ---------------------------------------------------------------------

namespace {

// The changeable counterpart of MCPServerList::server(). The pointer goes into the vector, so
// adding or removing a server may invalidate it.
MCPServerConfig* firstNamed(std::vector<MCPServerConfig>& servers, std::string_view name) {
    for (auto& server : servers) {
        if (Text::equal(server.name, name)) return &server;
    }
    return nullptr;
}

}  // namespace

// Gives null when no server has the name. The pointer is good only until the list is next changed.
const MCPServerConfig* MCPServerList::server(std::string_view name) const {
    for (const auto& server : servers) {
        if (Text::equal(server.name, name)) return &server;
    }
    return nullptr;
}

void MCPServerList::set(MCPServerConfig config) {
    // Runs before anything is touched, so a rejected configuration leaves the list as it was.
    config.check();
    if (MCPServerConfig* existing = firstNamed(servers, config.name)) {
        // The stored list replaces whatever list the new configuration brought, even if the stored
        // one is absent. With a different target the old permissions are not carried over and the
        // new configuration's own list stands.
        if (config.sameTarget(*existing)) config.allowed = existing->allowed;
        *existing = std::move(config);
        return;
    }
    servers.push_back(std::move(config));
}

void MCPServerList::remove(std::string_view name) {
    std::erase_if(servers, [&](const MCPServerConfig& server) { return Text::equal(server.name, name); });
}

bool MCPServerList::allows(std::string_view extensionId, std::string_view serverName) const {
    const MCPServerConfig* config = server(serverName);
    // An unknown server and an absent list both mean no, so permission has to be given explicitly.
    if (!config || !config->allowed) return false;
    return std::any_of(config->allowed->begin(), config->allowed->end(),
                       [&](const std::string& id) { return Text::equal(id, extensionId); });
}

void MCPServerList::allow(std::string_view extensionId, std::string_view serverName, bool flag) {
    MCPServerConfig* config = firstNamed(servers, serverName);
    if (!config) return;
    // Works on a copy in which absent reads as empty; taking a permission away from a server
    // without a list therefore leaves it with an empty one.
    std::vector<std::string> ids = config->allowed.value_or(std::vector<std::string>{});
    // Removing first keeps the id from appearing twice, but a repeated grant moves it to the end:
    // granting "a" on {"a", "b"} gives {"b", "a"}.
    std::erase_if(ids, [&](const std::string& id) { return Text::equal(id, extensionId); });
    if (flag) ids.emplace_back(extensionId);
    config->allowed = std::move(ids);
}

void MCPServerList::forget(std::string_view extensionId) {
    for (auto& server : servers) {
        // Absent lists are skipped and stay absent, unlike in allow(), which would create one.
        if (!server.allowed) continue;
        std::erase_if(*server.allowed, [&](const std::string& id) { return Text::equal(id, extensionId); });
    }
}

// Fails as a whole at the first bad entry. Neither check() nor a test for repeated names runs
// here, so entries arrive as written and lookups by name find the first.
MCPServerList MCPServerList::fromJson(const Json::Value& value) {
    if (!value.is_object()) throw Json::DecodeError("the server list is not a JSON object");
    const json& list = Json::FieldReader(value).array("servers");
    std::vector<MCPServerConfig> servers;
    servers.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            servers.push_back(MCPServerConfig::fromJson(list[i]));
        } catch (const Json::DecodeError& error) {
            // Adds the position, counted from 1, to the entry's own message: a fault at index 1
            // begins "server 2 of the list: ".
            throw Json::DecodeError("server " + std::to_string(i + 1) + " of the list: " + error.what());
        }
    }
    return MCPServerList(std::move(servers));
}

Json::Value MCPServerList::toJson() const {
    // Starts as an array because a default json value is null; an empty list must be written as []
    // for fromJson to find an array under "servers".
    json list = json::array();
    for (const auto& server : servers) list.push_back(server.toJson());
    json object = json::object();
    object["servers"] = std::move(list);
    return object;
}

// Malformed JSON fails in the parse, a wrong structure in fromJson.
MCPServerList MCPServerList::decode(std::string_view text) {
    return fromJson(Json::parse(text));
}

std::string MCPServerList::encode() const {
    return Json::writeCompact(toJson());
}

}  // namespace OrvoCore
