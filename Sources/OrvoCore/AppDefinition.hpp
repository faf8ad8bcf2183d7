#pragma once
// What a web site says about itself as an installable app: the definition read from
// its web app manifest (with the "orvo" block), its well-known file "/.well-known/orvo.json"
// or its HTML head, how definitions combine, and how one becomes a new app record.
//
// Definitions are read leniently: a key of the wrong JSON type, an address that does not
// resolve, an unknown capability or a malformed icon or command counts as absent and the
// rest is still read. Addresses are resolved but their schemes are NOT checked here: a
// definition may name "javascript:", "file:" or "data:" addresses. DefinitionReader
// confines what it reads from the network to the page's origin; whoever loads a start
// address or an icon from a definition it got another way must check the scheme itself.
#include "OrvoCore/AppModel.hpp"
#include "OrvoCore/Export.hpp"
#include "Platform/Url.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

struct AppDefinition {
    struct Icon {
        Platform::Url url;      // absolute
        std::int64_t size = 0;  // stated width in pixels, 0 when unknown
        bool maskable = false;  // meant to be cropped to a mask shape

        friend bool operator==(const Icon&, const Icon&) = default;
    };

    // A definition that is JSON but not a JSON object. (Bytes that are not JSON fail with
    // the JSON reader's Platform::Json::DecodeError.)
    struct ParseError : std::exception {
        enum class Code { notAnObject };
        Code code = Code::notAnObject;

        static ParseError notAnObject() { return ParseError{}; }
        const char* what() const noexcept override { return "the definition is not a JSON object"; }
        friend bool operator==(const ParseError& a, const ParseError& b) { return a.code == b.code; }
    };

    std::optional<std::string> name;
    std::optional<Platform::Url> startURL;  // absolute
    std::optional<Platform::Url> scope;     // absolute
    std::optional<std::string> themeColor;       // as the site wrote it
    std::optional<std::string> backgroundColor;  // as the site wrote it
    std::vector<Icon> icons;
    std::vector<AppCommand> commands;
    std::vector<Capability> capabilities;  // in the site's order; duplicates possible
    std::optional<WindowConfig> window;
    std::optional<std::string> packageID;
    bool declared = false;  // the site spoke through the "orvo" block or the well-known file

    // The 21 lower-case file-name endings that make typed text look like a file name.
    static const std::set<std::string, std::less<>>& fileEndings();

    // Reads definition bytes; relative addresses resolve against base. With wellKnown set
    // the top-level object is read both for the manifest keys and as the "orvo" block.
    // Throws Platform::Json::DecodeError for bytes that are not JSON, ParseError for a
    // JSON value that is not an object.
    static AppDefinition parse(std::string_view bytes, const Platform::Url& base, bool wellKnown);

    // This definition with other's values wherever this one has none (this one first).
    AppDefinition merging(const AppDefinition& other) const;

    // The icon to show: non-maskable icons preferred; the smallest of at least 256
    // pixels, else the largest; the first listed on equal sizes. Nothing without icons.
    std::optional<Icon> bestIcon() const;

    // A typed site address: "https://" is added when the text has no "://"; only https
    // addresses with a dotted host, or http and https on localhost and 127.0.0.1, pass.
    static std::optional<Platform::Url> normalizeAddress(std::string_view typed);

    // True for typed text such as "notes.md": exactly one "." and a known ending.
    static bool looksLikeFileName(std::string_view typed);

    // The site's well-known file for a page: its scheme, host and explicit port with the
    // path "/.well-known/orvo.json". Nothing when no such address can be formed.
    static std::optional<Platform::Url> wellKnownURL(const Platform::Url& page);

    // A brand-new record (new random id, installed now) for this definition, read for page.
    AppRecord record(const Platform::Url& page, AppKind kind) const;

    friend ORVO_EXPORT bool operator==(const AppDefinition& a, const AppDefinition& b);
};

// What a page's HTML head says about the page as an app. Regular expressions, not an
// HTML parser; it never fails.
namespace HTMLMeta {

struct Result {
    // Only name, themeColor and icons are ever filled.
    AppDefinition definition;
    std::optional<Platform::Url> manifestURL;  // absolute

    friend bool operator==(const Result&, const Result&) = default;
};

// Reads the title, "application-name"/"apple-mobile-web-app-title", the first
// "theme-color", icon links and the manifest link. Relative addresses resolve against base
// (the address the page was finally loaded from). Time grows linearly with the text.
Result parse(std::string_view html, const Platform::Url& base);

// The whole text of every match of pattern in text, in order, not overlapping, matched
// case-insensitively. A pattern that does not compile gives an empty list.
std::vector<std::string> matches(std::string_view pattern, std::string_view text);

// Replaces "&amp;", "&quot;", "&#39;", "&lt;" and "&gt;", one after the other.
std::string decodeEntities(std::string_view text);

}  // namespace HTMLMeta

}  // namespace OrvoCore

ORVO_EXPORT_END
