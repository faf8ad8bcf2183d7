#pragma once
// Checks around extensions that the launcher creates itself and around inspecting an
// extension's interface step by step: the manifest ("package.json") of a new extension
// package, relative file paths, exact versions and slugs; the steps of an inspection
// script; and the gate that lets an inspection request act only on views of the
// extension sessions it names. Pure computation: nothing here touches the disk.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace ExtensionPackage {

// A check failed: one finished sentence (lower case, no final full stop), shown to the
// user unchanged.
struct Problem : std::exception {
    std::string description;

    explicit Problem(std::string text) : description(std::move(text)) {}
    const char* what() const noexcept override { return description.c_str(); }
    friend bool operator==(const Problem& a, const Problem& b) { return a.description == b.description; }
};

inline constexpr std::size_t maxPathCharacters = 300;
inline constexpr std::size_t maxSlugLength = 60;

// The pieces between "/" without empty ones, joined by "/" ("a//b/" gives "a/b").
// Absent when nothing is left, or the path begins with "/", holds "\" or a NUL, is not
// UTF-8, has more than 300 characters, or a piece is "." or "..". Pieces are cut at the
// "/" byte, so a combining mark cannot hide a separator.
std::optional<std::string> safePath(std::string_view path);

// True for three dot-separated groups of numeric characters, such as "1.2.3" or
// "01.002.3"; false for ranges ("^1.2.3", "~1.2.3"), tags, wildcards, suffixes after
// "-" and any other number of groups.
bool exactVersion(std::string_view text);

// The text in lower case when it is 1 to 60 ASCII letters, digits and "-"; else absent.
std::optional<std::string> slug(std::string_view text);

// The manifest object of a new extension package. Checks, in this order, and throws
// Problem with the first that fails:
//   the name is a slug already in lower case      "name must be a lowercase slug"
//   the title, trimmed, is not empty                "title is required"
//   there is at least one command                   "at least one command is required"
//   each command: "name" a lower-case slug          "every command needs a lowercase slug name"
//                 "title" a non-empty text          "command <name> needs a title"
//                 a name not used before            "two commands are called <name>"
//                 "mode" a text                     "command <name> needs a mode"
//                 "mode" view, no-view or menu-bar  "command <name> has unknown mode <mode>"
//   each dependency (in name order) has an exact version
//       "<package> must use an exact version like 1.2.3, not <version>: ranges and tags change under the extension later"
//   each MCP server (in name order) is a declaration ("title", "command", "args", "url")
//       "MCP server <name> needs a command (and args) or a url"
//     that passes the configuration check         "MCP server <name>: <the check's sentence>"
//   the manifest reads back as an extension manifest
//       "package.json would not read back: <reason>"
// The result holds "name", "title" (both as given), "description" (or ""), "icon" (or
// "icon.png"), "author" "orvo", "license" "MIT", "platforms" ["macOS"], "commands" as
// given, "preferences" when a list is given (even empty), "dependencies" when there are
// any, and "orvo": {"mcpServers": ...} when servers are declared.
Platform::Json::Value packageJSON(const std::string& name, const std::string& title,
                                  const std::optional<std::string>& description, const std::optional<std::string>& icon,
                                  const std::vector<Platform::Json::Value>& commands,
                                  const std::optional<std::vector<Platform::Json::Value>>& preferences,
                                  const std::map<std::string, std::string>& dependencies,
                                  const std::map<std::string, Platform::Json::Value>& mcpServers);

}  // namespace ExtensionPackage

// ------------------------------------------------------------------------------ InspectStep
// One step of an inspection script, read from an object with exactly one member.
struct InspectStep {
    enum class Kind { type, key, select, action, dropdown, fill, wait, submit };

    Kind kind = Kind::submit;
    std::string text;                           // type, key, select, action, dropdown
    std::map<std::string, std::string> fields;  // fill: field id -> value
    std::int64_t milliseconds = 0;              // wait: 1 to 5000

    // Reads {"type": text}, {"key": text}, {"select": text}, {"action": text},
    // {"dropdown": text}, {"fill": {field: value, ...}} (values other than text become
    // their compact JSON text), {"wait": number} (truncated toward zero, at least 1,
    // above 5000 lowered to 5000) or {"submit": true}. Throws ExtensionPackage::Problem:
    //   "each step is one key object", "<key> needs text", "fill needs an object of field ids",
    //   "wait needs milliseconds", "submit is true", "unknown inspect step <key>".
    explicit InspectStep(const Platform::Json::Value& object);

    static InspectStep textStep(Kind kind, std::string text);
    static InspectStep fillStep(std::map<std::string, std::string> fields);
    static InspectStep waitStep(std::int64_t milliseconds);
    static InspectStep submitStep();

    friend bool operator==(const InspectStep&, const InspectStep&) = default;

private:
    InspectStep() = default;
};

// -------------------------------------------------------------------------------- ProbeGate
namespace ProbeGate {

// The operation names that act natively ("type", "key", "press", "select", "action",
// "actiontitle", "dropdown", "state") and those that act on a list ("type", "key",
// "select", "action", "actiontitle", "dropdown"). Built once; for the caller.
const std::set<std::string>& nativeOps();
const std::set<std::string>& listOps();

// From a level id "ext:<anything>:<session>[:...]": the third ":"-part when it is not empty.
std::optional<std::string> sessionKey(const std::optional<std::string>& levelID);
// From a page description: its "session" text when its "type" is "extform" or "extdetail".
// `page` may be null.
std::optional<std::string> sessionKey(const Platform::Json::Value* page);

// Whether a request may act: the session key of the page when the launcher shows one,
// else of the level id, must be one of `sessions` (never when `sessions` is empty).
bool allows(bool showsPage, const std::optional<std::string>& levelID, const Platform::Json::Value* page,
            const std::set<std::string>& sessions);

}  // namespace ProbeGate

}  // namespace OrvoCore

ORVO_EXPORT_END
