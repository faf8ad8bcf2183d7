#pragma once
// Model Context Protocol servers as the launcher knows them: one configuration per
// server (a local program or a remote address), the servers an extension declares in
// its manifest, and the stored list of configured servers with the extensions allowed
// to use each. Pure values: nothing here starts a process, opens a connection or
// stores a file; the host does all of that.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct MCPServerConfig {
    // The error of the configuration checks and of the servers' sign-in steps: one
    // finished sentence, shown to the user unchanged.
    struct Problem : std::exception {
        std::string message;

        explicit Problem(std::string text) : message(std::move(text)) {}
        const char* what() const noexcept override { return message.c_str(); }
        friend bool operator==(const Problem& a, const Problem& b) { return a.message == b.message; }
    };

    // A server as an extension declares it in its manifest, keyed there by its name.
    struct Declared {
        std::optional<std::string> title;
        std::optional<std::string> command;
        std::optional<std::vector<std::string>> args;
        std::optional<std::string> url;

        Declared(std::optional<std::string> title = std::nullopt,
                 std::optional<std::string> command = std::nullopt,
                 std::optional<std::vector<std::string>> args = std::nullopt,
                 std::optional<std::string> url = std::nullopt);

        // A configuration named `name` with this declaration's title, command, args and
        // url, and no env, headers or allowed list. Checks nothing.
        MCPServerConfig config(std::string name) const;

        // Texts compare by canonical equivalence; absent equals only absent.
        friend ORVO_EXPORT bool operator==(const Declared& a, const Declared& b);

        // JSON object with the optional keys "title", "command", "args", "url". A missing
        // key or null leaves the field absent; a value of another kind throws
        // Platform::Json::DecodeError. Other keys are ignored.
        static Declared fromJson(const Platform::Json::Value& value);
        Platform::Json::Value toJson() const;  // absent fields left out
    };

    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> command;
    std::optional<std::vector<std::string>> args;
    std::optional<std::string> url;
    std::optional<std::vector<std::string>> env;      // stored and copied as given
    std::optional<std::vector<std::string>> headers;  // stored and copied as given
    // Ids of the extensions that may use the server. Absent and empty are different
    // values; both allow no extension.
    std::optional<std::vector<std::string>> allowed;

    explicit MCPServerConfig(std::string name,
                             std::optional<std::string> title = std::nullopt,
                             std::optional<std::string> command = std::nullopt,
                             std::optional<std::vector<std::string>> args = std::nullopt,
                             std::optional<std::string> url = std::nullopt,
                             std::optional<std::vector<std::string>> env = std::nullopt,
                             std::optional<std::vector<std::string>> headers = std::nullopt,
                             std::optional<std::vector<std::string>> allowed = std::nullopt);

    // The title when present and not empty, else the name.
    const std::string& displayTitle() const;
    // True when the configuration has an address.
    bool isRemote() const { return url.has_value(); }
    // What the server runs or reaches: the address as written, or else the command and
    // its arguments in shell form joined by single spaces. For display and comparison
    // only: the quoting covers spaces, quotes, "\" and "$", not every shell
    // metacharacter, so this text must never be handed to a shell.
    std::string target() const;

    // Returns when the configuration is usable; throws Problem with the first rule it
    // breaks (name, then command or address).
    void check() const;

    // 1 to 40 characters, each an ASCII letter, ASCII digit, ".", "-" or "_", the first not ".".
    static bool validName(std::string_view text);
    // The parsed address when a server may be reached there: https to any host, http only
    // to a local host (loopback, ".local", private or link-local IPv4); never with a user
    // part or a fragment.
    static std::optional<Platform::Url> allowedURL(std::string_view text);
    // "localhost", "127.0.0.1", "::1" or "[::1]", ignoring case.
    static bool isLoopback(std::string_view host);
    // Splits a command line into words with shell-like quoting (no expansion). Throws
    // Problem("A quote is not closed").
    static std::vector<std::string> words(std::string_view commandLine);

    // Same command (absent equals absent), same args (absent read as empty) and same url.
    bool sameTarget(const MCPServerConfig& other) const;

    // All eight fields: texts by canonical equivalence, lists in order, absent equals only absent.
    friend ORVO_EXPORT bool operator==(const MCPServerConfig& a, const MCPServerConfig& b);

    // JSON object keyed by the field names; only "name" is required. Missing keys and null
    // leave a field absent; a value of another kind throws Platform::Json::DecodeError.
    static MCPServerConfig fromJson(const Platform::Json::Value& value);
    Platform::Json::Value toJson() const;  // absent fields left out
};

// The configured servers, in the order they were added. Names stay unique as long as
// the list is changed only through set(). Names and extension ids compare exactly
// (case included).
struct MCPServerList {
    std::vector<MCPServerConfig> servers;

    MCPServerList() = default;
    explicit MCPServerList(std::vector<MCPServerConfig> configs) : servers(std::move(configs)) {}

    // The first configuration with exactly this name.
    const MCPServerConfig* server(std::string_view name) const;

    // Adds the configuration, or replaces the one of the same name in its place. When the
    // replaced one has the same target, its allowed list is kept. Throws the
    // configuration's Problem (and changes nothing) when check() rejects it.
    void set(MCPServerConfig config);
    // Removes every configuration with this name.
    void remove(std::string_view name);
    // Whether the extension is in the allowed list of that server.
    bool allows(std::string_view extensionId, std::string_view serverName) const;
    // Gives (flag true) or takes away (false) the extension's use of the server: every
    // entry equal to the id is removed, then the id is appended when the flag is true. The
    // list is stored even when empty. Nothing happens when no server has the name.
    void allow(std::string_view extensionId, std::string_view serverName, bool flag);
    // Removes the extension from every present allowed list (emptied lists stay present).
    void forget(std::string_view extensionId);

    friend bool operator==(const MCPServerList&, const MCPServerList&) = default;

    // {"servers": [configuration, ...]}; "servers" is required. Throws
    // Platform::Json::DecodeError.
    static MCPServerList fromJson(const Platform::Json::Value& value);
    Platform::Json::Value toJson() const;
    // Text forms. decode throws Platform::Json::DecodeError; encode throws
    // Platform::Json::EncodeError when a text is not UTF-8.
    static MCPServerList decode(std::string_view json);
    std::string encode() const;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
