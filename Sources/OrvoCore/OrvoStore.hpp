#pragma once
// The Orvo Store: its addresses, the test for an item id, reading its answer about an
// item, the files that go into a published extension, and the clean-up of what a
// published web app says about itself. The host performs every request; nothing here
// reads or writes anything but the environment variable ORVO_STORE_URL.
#include "OrvoCore/Export.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore::OrvoStore {

// What a store item is: written and read as "app" and "extension", exactly.
enum class Kind : std::uint8_t { app, extension };
std::optional<Kind> kindFromText(std::string_view text);
std::string_view text(Kind kind);

// The store's description of one item.
struct Info {
    struct Command {
        std::string name;
        std::string title;
        std::optional<std::string> mode;
        friend bool operator==(const Command&, const Command&) = default;
    };

    std::string id;
    Kind kind = Kind::app;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::int64_t version = 0;
    std::optional<std::int64_t> size;
    std::optional<std::string> sha256;
    std::optional<std::vector<Command>> commands;
    std::string url;
    std::optional<std::string> token;

    // Reads an info object. Required: "id", "kind", "name", "version" (an integer) and
    // "url"; the optional keys may be missing or null, but a present value of the wrong
    // kind fails, as does one bad command. Unknown keys are ignored. The id is not checked
    // here. Throws Platform::Json::DecodeError.
    static Info fromJSONValue(const Platform::Json::Value& value);
    static Info fromJSON(std::string_view bytes);

    friend bool operator==(const Info&, const Info&) = default;
};

// A store answer that is not a usable item: the sentence to show and the HTTP status.
struct Problem : std::exception {
    std::string message;
    int status = 0;

    Problem(std::string text, int httpStatus) : message(std::move(text)), status(httpStatus) {}
    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const Problem& a, const Problem& b) {
        return a.message == b.message && a.status == b.status;
    }
};

// One item the user published, as the host keeps it.
struct Published {
    std::string id;
    Kind kind;
    std::string local;
    std::string name;
    std::int64_t version;
    Platform::Date updatedAt;

    Published(std::string id, Kind kind, std::string local, std::string name, std::int64_t version,
              Platform::Date updatedAt);

    // The item's store page (the same address as OrvoStore::page(id)).
    Platform::Url url() const;

    // All six keys; updatedAt as ISO 8601 UTC with the fraction digits it needs.
    Platform::Json::Value toJSONValue() const;
    std::string toJSON() const;
    // All six keys are required. Throws Platform::Json::DecodeError.
    static Published fromJSONValue(const Platform::Json::Value& value);
    static Published fromJSON(std::string_view text);

    friend bool operator==(const Published&, const Published&) = default;
};

// --- Addresses (ORVO_STORE_URL is read at every call) ----------------------------------
// ORVO_STORE_URL when it holds an absolute http or https address with a host; otherwise
// the product site (InstallLink::site()).
Platform::Url site();
Platform::Url api();                      // <site>/api/store
Platform::Url page(std::string_view id);  // <site>/store/<id>/
Platform::Url info(std::string_view id);  // <site>/api/store/<id>
Platform::Url package(std::string_view id);  // <site>/api/store/<id>/package

// Where OrvoStore reads the environment from. Tests replace it; the default reads the
// process environment. Returns the previous reader.
using EnvironmentReader = std::optional<std::string> (*)(std::string_view name);
EnvironmentReader setEnvironmentReader(EnvironmentReader reader);

// --- Other operations -------------------------------------------------------------------
// Exactly ten characters, each "a"-"z" or "0"-"9".
bool valid(std::string_view text);
// "store." followed by the id.
std::string tokenAccount(std::string_view id);

// The item of a 2xx answer whose body reads as an Info with a valid id. Anything else
// throws Problem with the answer's status and the body's "error" text, or
// "The Orvo Store answered <status>." when the body has none.
Info parse(std::string_view body, int status);

// Whether a file (its path relative to the extension folder) goes into a published
// extension package: not inside a top-level "node_modules", ".orvo", ".git" or "__MACOSX",
// not a top-level "<command>.js", not a ".DS_Store".
bool includes(std::string_view path, const std::vector<std::string>& commandNames);

// The first non-empty line, trimmed of blanks, cut to 40 characters.
std::string author(std::string_view text);

// The text of the page's first <title> element: "&amp;" decoded, runs of white space
// and line breaks made one space, cut to 60 characters. Nothing when there is no
// title or it is blank.
std::optional<std::string> title(std::optional<std::string_view> html);

// A web app definition for a page being published: the existing definition (a JSON
// object; anything else counts as none) with "name" (the page title, else the fallback
// name), "start_url" and "capabilities" (["notifications", "badge"]) filled in where it
// lacks them. Every other member stays as it was.
Platform::Json::Value definition(std::string_view startPage, std::optional<std::string_view> html,
                                 std::string_view fallbackName, const Platform::Json::Value* existing = nullptr);

}  // namespace OrvoCore::OrvoStore

ORVO_EXPORT_END
