#pragma once
// Extensions as the launcher keeps them: the manifest "package.json" at the top of an
// installed extension's folder, the preference values worked out from it, the general
// JSON value that carries preference defaults and saved values, and the small record
// the host keeps for every installed extension.
//
// Decoding is strict everywhere: keys match exactly and unknown keys are ignored; a
// required key that is missing or null fails; an optional key that is missing or null
// is absent; a value of the wrong JSON kind anywhere fails the whole value (booleans
// and numbers are never mixed up). Encoding leaves absent optional fields out.
#include "OrvoCore/Export.hpp"
#include "OrvoCore/MCPConfig.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// A general JSON value: text, number, boolean, object, array or null. (The boolean case
// is called `boolean` here, `bool` being a reserved word.)
class JSONValue {
public:
    enum class Kind : std::uint8_t { string, number, boolean, object, array, null };
    // Members by name; member order plays no part.
    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Array = std::vector<JSONValue>;

    JSONValue() = default;  // null

    static JSONValue string(std::string text);
    static JSONValue number(double value);
    static JSONValue boolean(bool value);
    static JSONValue object(Object members);
    static JSONValue array(Array elements);
    static JSONValue null() { return JSONValue(); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    // The payload of the case, or nullptr/nothing for another case.
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    std::optional<double> asNumber() const;
    std::optional<bool> asBool() const;
    const Object* asObject() const { return std::get_if<Object>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }

    // True for empty text, an object without members, an array without elements and
    // null; false for every number (0 too) and both booleans.
    bool isEmptyValue() const;

    // The value as an untyped tree of the JSON library (null as its null value).
    Platform::Json::Value any() const;
    // From an untyped tree: null or nothing (nullptr) gives null; booleans stay booleans,
    // any number becomes a 64-bit floating-point number; kinds with no case here (binary
    // data) give null, in an object or array only for that member or element.
    static JSONValue from(const Platform::Json::Value* value);
    static JSONValue from(const Platform::Json::Value& value) { return from(&value); }

    // Decoding never fails: every JSON value has a case. Encoding is any().
    static JSONValue fromJson(const Platform::Json::Value& value) { return from(&value); }
    Platform::Json::Value toJson() const;

    // Same case and equal payloads: texts by canonical equivalence, numbers by
    // floating-point equality (so NaN differs from itself), objects as maps, arrays in order.
    friend ORVO_EXPORT bool operator==(const JSONValue& a, const JSONValue& b);

private:
    // Alternatives in the order of Kind.
    std::variant<std::string, double, bool, Object, Array, std::monostate> value_{std::monostate{}};
};

// An extension's manifest. Records start with every optional field absent. (A member
// named "default" in the JSON is the field `defaultValue`, "default" being a reserved word.)
struct ExtensionManifest {
    struct Preference {
        // One choice of a preference that offers a list.
        struct Choice {
            std::string title;
            std::string value;

            friend ORVO_EXPORT bool operator==(const Choice& a, const Choice& b);
            static Choice fromJson(const Platform::Json::Value& value);
            Platform::Json::Value toJson() const;
        };

        std::string name;  // the key the user's value is saved under
        std::string type;  // "password" marks a secret
        std::optional<bool> required;  // only true makes the preference required
        std::optional<std::string> title;
        std::optional<std::string> description;
        std::optional<JSONValue> defaultValue;  // "default"; JSON null there leaves it absent
        std::optional<std::vector<Choice>> data;
        std::optional<std::string> label;
        std::optional<double> min;
        std::optional<double> max;

        friend ORVO_EXPORT bool operator==(const Preference& a, const Preference& b);
        static Preference fromJson(const Platform::Json::Value& value);
        Platform::Json::Value toJson() const;
    };

    struct Command {
        struct Argument {
            std::string name;
            std::string type;
            std::optional<std::string> title;
            std::optional<std::string> placeholder;
            std::optional<bool> required;
            std::optional<std::string> defaultValue;  // "default": text only

            friend ORVO_EXPORT bool operator==(const Argument& a, const Argument& b);
            static Argument fromJson(const Platform::Json::Value& value);
            Platform::Json::Value toJson() const;
        };

        std::string name;
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<std::string> description;
        std::string mode;  // any text is read
        std::optional<std::vector<std::string>> keywords;
        std::optional<std::string> icon;
        std::optional<std::string> interval;  // such as "10m"
        std::optional<std::vector<Argument>> arguments;
        std::optional<std::vector<Preference>> preferences;
        std::optional<std::vector<std::string>> platforms;

        // True without platforms, else when one of them is exactly "macOS".
        bool runsOnMac() const;

        friend ORVO_EXPORT bool operator==(const Command& a, const Command& b);
        static Command fromJson(const Platform::Json::Value& value);
        Platform::Json::Value toJson() const;
    };

    // The block of the launcher's own under "orvo".
    struct Orvo {
        std::optional<std::map<std::string, MCPServerConfig::Declared>> mcpServers;  // by server name
        std::optional<std::string> linkHandler;  // kept and written back, never read here

        friend ORVO_EXPORT bool operator==(const Orvo& a, const Orvo& b);
        static Orvo fromJson(const Platform::Json::Value& value);
        Platform::Json::Value toJson() const;
    };

    // Saved or effective preference values, by preference name.
    using Values = JSONValue::Object;

    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> owner;
    std::optional<std::string> icon;
    std::vector<Command> commands;  // required, may be empty
    std::optional<std::vector<Preference>> preferences;
    std::optional<std::vector<std::string>> platforms;
    std::optional<Orvo> orvo;

    // Reads folder/"package.json". Throws std::filesystem::filesystem_error when the
    // file cannot be read and Platform::Json::DecodeError when it is not a manifest.
    // Nothing else is checked (names, modes, duplicates, server declarations).
    static ExtensionManifest read(const std::filesystem::path& folder);

    // The title whenever present (empty text too), else the name.
    const std::string& displayTitle() const;
    // True without platforms, else when one of them is exactly "macOS".
    bool runsOnMac() const;
    // The first command with exactly this name, or nullptr.
    const Command* command(std::string_view name) const;

    // --- Preferences ------------------------------------------------------------------
    // Preference names, in declarations and in saved values, compare as texts do: by
    // canonical equivalence.
    // The extension's preferences, then the command's, in order, duplicates kept.
    std::vector<Preference> allPreferences(const Command* command = nullptr) const;
    // For each preference in that order: the saved value under its name (whatever it is,
    // null and empty included), else its default, else null; later names win. Saved
    // entries no preference names are left out.
    Values mergedPreferences(const Values& saved, const Command* command = nullptr) const;
    // Required (true) preferences whose saved value is missing or empty and whose
    // default is absent or empty, in order (a name may appear twice).
    std::vector<Preference> missingRequiredPreferences(const Values& saved, const Command* command = nullptr) const;
    // Names of the preferences of type exactly "password", of the extension and of every command.
    std::set<std::string> passwordPreferences() const;

    friend ORVO_EXPORT bool operator==(const ExtensionManifest& a, const ExtensionManifest& b);

    // --- JSON form ------------------------------------------------------------------------
    // Throws Platform::Json::DecodeError.
    static ExtensionManifest fromJson(const Platform::Json::Value& value);
    Platform::Json::Value toJson() const;
    static ExtensionManifest decode(std::string_view json);
    // Compact JSON. Throws Platform::Json::EncodeError (a text that is not UTF-8, a
    // number that is not finite).
    std::string encode() const;
};

// What the host keeps for every installed extension.
struct ExtensionRecord {
    // Where an extension from the store came from.
    struct Store {
        std::string author;
        std::optional<std::string> owner;
        std::string name;
        std::optional<std::string> commitSHA;
        std::optional<std::string> updatedAt;  // the store's text, never parsed
        std::optional<std::string> url;        // kept as text

        Store(std::string author, std::optional<std::string> owner, std::string name,
              std::optional<std::string> commitSHA = std::nullopt, std::optional<std::string> updatedAt = std::nullopt,
              std::optional<std::string> url = std::nullopt);

        friend ORVO_EXPORT bool operator==(const Store& a, const Store& b);
        static Store fromJson(const Platform::Json::Value& value);
        Platform::Json::Value toJson() const;
    };

    std::string id;
    std::string source;
    std::optional<Store> store;
    Platform::Date installedAt;
    std::vector<std::string> disabledCommands;  // always written, [] when empty
    std::vector<std::string> activeMenuBar;     // always written, [] when empty
    std::optional<std::map<std::string, std::string>> commandSubtitles;  // starts absent

    ExtensionRecord(std::string id, std::string source, std::optional<Store> store, Platform::Date installedAt,
                    std::vector<std::string> disabledCommands, std::vector<std::string> activeMenuBar);

    // All fields; texts by canonical equivalence, the date to the instant.
    friend ORVO_EXPORT bool operator==(const ExtensionRecord& a, const ExtensionRecord& b);

    // "installedAt" is ISO 8601 in UTC with as many fraction digits as the instant needs
    // to read back unchanged ("2025-03-01T09:30:00.25Z"); reading accepts any ISO 8601
    // date with a zone. fromJson throws Platform::Json::DecodeError; toJson throws
    // Platform::Json::EncodeError for an instant that is not finite or outside the
    // years 0 to 9999.
    static ExtensionRecord fromJson(const Platform::Json::Value& value);
    Platform::Json::Value toJson() const;
    static ExtensionRecord decode(std::string_view json);
    std::string encode() const;
};

}  // namespace OrvoCore

ORVO_EXPORT_END
