/*
 * Implements the stored record of an installed web app: which addresses belong to its window, what
 * it may do, which addresses it opens and returns through, and its JSON form. The scope tests
 * settle scheme, host, port and path questions for the record's sign-in, return and window
 * methods. A capability counts only when it is both available to the app and granted. JSON is
 * strict in both directions: unwritable text, numbers or dates throw on the way out, and one bad
 * field rejects the whole record on the way in.
 */
#include "OrvoCore/AppModel.hpp"

#include "Platform/Numbers.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace OrvoCore {

namespace Json = Platform::Json;

namespace {

// The equality operators below compare their text through this helper, so two records are equal
// exactly when Platform::Text::equal says their texts are.
bool sameText(const std::string& a, const std::string& b) { return Platform::Text::equal(a, b); }

// Absent and empty text are different values here. Once the presence flags agree, an absent a
// means that both are absent.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameText(*a, *b);
}

// The four-iterator form of std::equal also compares lengths, so a list that merely begins like
// the other is unequal. Order counts too.
bool sameTexts(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return sameText(x, y); });
}

// An absent list is not the same as an empty one, so "also" missing and "also" with no items make
// two records differ.
bool sameTexts(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameTexts(*a, *b);
}

// Rounds half away from zero, then keeps the result within 0...60 (at or below 0 is 0).
double roundedButtonOffset(double value) {
    double rounded = std::round(value);
    // Testing with <= also turns the negative zero that rounding -0.3 gives into plain 0. At the
    // other end 59.5 rounds to 60 and stays, while 60.5 rounds to 61 and is cut to 60.
    if (rounded <= 0) return 0;
    if (rounded > 60) return 60;
    return rounded;
}

}  // namespace

// -------------------------------------------------------------------------------- Scope

namespace {

// Keeps an absent value absent, so callers can compare the result directly with a literal or with
// another lowered value. It returns a new string rather than a view, because the lowercased text
// has to live somewhere.
std::optional<std::string> lowered(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return Platform::Text::asciiLowercased(*text);
}

// Two addresses that both lack a scheme do not match: each must have one, and case is ignored.
bool sameScheme(const Platform::Url& a, const Platform::Url& b) {
    std::optional<std::string> sa = lowered(a.scheme());
    std::optional<std::string> sb = lowered(b.scheme());
    return sa && sb && *sa == *sb;
}

// The path the scope rules compare: decoded, an empty path counting as "/".
std::string scopePath(const Platform::Url& url) {
    std::string path = url.path();
    return path.empty() ? "/" : path;
}

}  // namespace

// An explicit port wins. Without one, http counts as 80 and everything else as 443, so an https
// address that spells out 443 equals one that leaves it off. The fallback ignores other schemes'
// own ports, which is why both callers compare schemes first.
int Scope::effectivePort(const Platform::Url& url) {
    if (std::optional<int> port = url.port()) return *port;
    return lowered(url.scheme()) == "http" ? 80 : 443;
}

// Stricter about hosts than contains(): a missing or empty host never matches, not even another
// missing one. Paths play no part.
bool Scope::sameOrigin(const Platform::Url& a, const Platform::Url& b) {
    if (!sameScheme(a, b)) return false;
    std::optional<std::string_view> ha = a.host();
    std::optional<std::string_view> hb = b.host();
    if (!ha || !hb || ha->empty() || lowered(ha) != lowered(hb)) return false;
    return effectivePort(a) == effectivePort(b);
}

// Only scheme, host, port and path are compared, cheapest mismatch first, with paths matched by
// whole segments. Unlike sameOrigin(), two addresses that both lack a host can match.
bool Scope::contains(const Platform::Url& url, const Platform::Url& scope) {
    if (!sameScheme(url, scope)) return false;
    if (lowered(url.host()) != lowered(scope.host())) return false;  // both absent, or equal
    if (effectivePort(url) != effectivePort(scope)) return false;
    std::string p = scopePath(scope);
    std::string q = scopePath(url);
    // A scope of "/mail/" takes "/mail/inbox" by prefix, and takes "/mail" itself because the
    // added slash makes the two equal. Calling back() is fine since scopePath never returns an
    // empty string.
    if (p.back() == '/') return Platform::Text::hasPrefix(q, p) || Platform::Text::equal(q + "/", p);
    // The slash is added before the prefix test so that a scope of "/mail" takes "/mail" and
    // "/mail/inbox" but not "/mailbox".
    return Platform::Text::equal(q, p) || Platform::Text::hasPrefix(q, p + "/");
}

// The order of the cases matters: blank addresses first, then sized requests, and only then the
// scope.
Scope::NewWindow Scope::newWindow(const std::optional<Platform::Url>& url, const Platform::Url& scope, bool linkClick,
                                  bool sized) {
    // No address, an empty one and any "about" address all count as blank. There is nothing to
    // test against the scope, so only the kind of request decides.
    if (!url || url->text().empty() || lowered(url->scheme()) == "about")
        return linkClick ? NewWindow::sameWindow : NewWindow::popup;
    // This comes before the scope test, so a sized request that is not a link click becomes a
    // popup even for an address outside the scope. For a link click the size is ignored.
    if (!linkClick && sized) return NewWindow::popup;
    return contains(*url, scope) ? NewWindow::sameWindow : NewWindow::browser;
}

// ------------------------------------------------------------------------------ AppKind

std::optional<AppKind> AppKind::fromText(std::string_view text) {
    // The match is exact, including case: "Remote" gives nothing, and the record reader then
    // rejects the whole record.
    if (text == "remote") return AppKind::remote;
    if (text == "packaged") return AppKind::packaged;
    return std::nullopt;
}

std::string_view AppKind::text() const { return value == Value::packaged ? "packaged" : "remote"; }

// --------------------------------------------------------------------------- Capability

namespace {

// The text is the spelling used in JSON and must stay stable for stored records to be readable;
// title and detail are wording that can change without affecting them.
struct CapabilityTexts {
    std::string_view text;
    std::string_view title;
    std::string_view detail;
};

// Rows must stand in the numeric order of the Capability values, because textsOf uses the value as
// an index. A row inserted in the wrong place would give the later capabilities each other's
// texts, in stored records too. A new capability also needs an entry in allCases(), or fromText
// will not find it.
constexpr std::array<CapabilityTexts, 6> capabilityTexts{{
    {"notifications", "Send notifications", "Shown under the app's own name"},
    {"badge", "Show a Dock badge", "Unread count on its Dock icon"},
    {"commands", "Add launcher commands", "Its shortcuts appear in Orvo search"},
    {"tray", "Add a menu bar item", "A status item while the app is running"},
    {"shortcut", "Register global shortcuts", "Keys that work in any app"},
    {"script", "Run its catalog script", "Code from Orvo's community catalog, in its pages, signed in as you"},
}};

const CapabilityTexts& textsOf(Capability capability) {
    return capabilityTexts[static_cast<std::size_t>(capability.value)];
}

}  // namespace

// An unknown text gives nothing instead of an error, which leaves the choice to the caller: the
// record reader treats it as a reason to reject the record.
std::optional<Capability> Capability::fromText(std::string_view text) {
    for (Capability capability : allCases())
        if (textsOf(capability).text == text) return capability;
    return std::nullopt;
}

std::string_view Capability::text() const { return textsOf(*this).text; }
std::string_view Capability::title() const { return textsOf(*this).title; }
std::string_view Capability::detail() const { return textsOf(*this).detail; }

// This order is visible outside: AppRecord::available() lists capabilities in it when the app has
// a script. The array is static, so the returned reference stays valid.
const std::array<Capability, 6>& Capability::allCases() {
    static constexpr std::array<Capability, 6> all{Capability::notifications, Capability::badge,
                                                   Capability::commands,      Capability::tray,
                                                   Capability::shortcut,      Capability::script};
    return all;
}

// Three capabilities are open to every app; tray and shortcut need a packaged app or one whose
// site declared itself. An undeclared remote app therefore gets three and a packaged one five.
// Script is never in this list, since it depends on the record and is added by
// AppRecord::available().
std::vector<Capability> Capability::available(AppKind kind, bool declared) {
    std::vector<Capability> result{Capability::notifications, Capability::badge, Capability::commands};
    if (kind == AppKind::packaged || declared) {
        result.push_back(Capability::tray);
        result.push_back(Capability::shortcut);
    }
    return result;
}

// -------------------------------------------------------------------------- AppCommand

AppCommand::AppCommand(std::string id, std::string title, std::optional<std::string> url,
                       std::vector<std::string> keywords)
    : id(std::move(id)), title(std::move(title)), url(std::move(url)), keywords(std::move(keywords)) {}

bool operator==(const AppCommand& a, const AppCommand& b) {
    return sameText(a.id, b.id) && sameText(a.title, b.title) && sameText(a.url, b.url) &&
           sameTexts(a.keywords, b.keywords);
}

// ------------------------------------------------------------------------ TrafficLights

TrafficLights::TrafficLights(double x, double y) : x(roundedButtonOffset(x)), y(roundedButtonOffset(y)) {}

// Selects the Raw constructor rather than the one above that rounds and clamps. The record reader
// uses it for positions found in JSON.
TrafficLights TrafficLights::stored(double x, double y) { return TrafficLights(Raw{}, x, y); }

// Goes through the rounding constructor, so a close button at 7.5 gives 11.5 and then an x of 12,
// and a large position ends at 60.
TrafficLights TrafficLights::standard(double closeButtonX) { return TrafficLights(closeButtonX + 4, 15); }

// The offset y is counted once above and once below the button, which centres it in the strip: a
// height of 14 with the standard y of 15 gives 44.
double TrafficLights::stripHeight(double buttonHeight) const { return buttonHeight + 2 * y; }

// ------------------------------------------------------------------------- WindowConfig

WindowConfig::WindowConfig(double width, double height, std::string titleBar,
                           std::optional<TrafficLights> trafficLights)
    : width(width), height(height), titleBar(std::move(titleBar)), trafficLights(trafficLights) {}

// Only the exact text "hidden" hides the bar. The reader accepts any text for titleBar, so an
// unknown one is kept and counts as a visible bar.
bool WindowConfig::hidesTitleBar() const { return titleBar == "hidden"; }

bool operator==(const WindowConfig& a, const WindowConfig& b) {
    return a.width == b.width && a.height == b.height && sameText(a.titleBar, b.titleBar) &&
           a.trafficLights == b.trafficLights;
}

// ------------------------------------------------------------------------- WindowInsets

WindowInsets::WindowInsets(bool hidden, bool fullScreen, double titleBarHeight, double rightEdge) {
    // With a visible title bar, or in full screen, the measurements are ignored and both sizes
    // keep their initial values.
    if (!hidden || fullScreen) return;
    // NaN needs its own test because it compares false with everything and would pass a plain
    // check for negative values.
    auto atLeastZero = [](double value) { return std::isnan(value) || value < 0 ? 0.0 : value; };
    this->titleBarHeight = atLeastZero(std::round(titleBarHeight));
    // Leaves 10 beyond the right edge of the controls and rounds up, so the reserved width is
    // never short: an edge of 67.2 gives 77.2 and then 78.
    this->controlsWidth = atLeastZero(std::ceil(rightEdge + 10));
}

// Stands in where nothing has been measured. The 78 is what the measuring constructor would give
// for a right edge of 68.
WindowInsets WindowInsets::estimate(bool hidden) {
    return hidden ? WindowInsets(28.0, 78.0) : WindowInsets(0.0, 0.0);
}

std::vector<std::pair<std::string, std::string>> WindowInsets::css() const {
    // The conversion to an integer matters: std::to_string on a double would write "28.000000px"
    // where "28px" is wanted.
    auto pixels = [](double value) { return std::to_string(Platform::Numbers::clampToInt64(value)) + "px"; };
    return {{"--orvo-titlebar-height", pixels(titleBarHeight)},
            {"--orvo-window-controls-width", pixels(controlsWidth)}};
}

// ------------------------------------------------------------------ TitleBarDoubleClick

namespace {
// An absent setting equals neither literal, so it falls through to zoom together with every
// unrecognised text. The comparison is case-sensitive.
TitleBarDoubleClick::Value doubleClickAction(std::optional<std::string_view> setting) {
    if (setting == "Minimize") return TitleBarDoubleClick::Value::minimize;
    if (setting == "None") return TitleBarDoubleClick::Value::nothing;
    return TitleBarDoubleClick::Value::zoom;
}
}  // namespace

TitleBarDoubleClick::TitleBarDoubleClick(std::optional<std::string_view> setting)
    : value(doubleClickAction(setting)) {}

// ---------------------------------------------------------------------------- AppRecord

AppRecord::AppRecord(std::string id, std::string name, AppKind kind, std::string startURL, std::string scope,
                     std::optional<std::string> themeColor, bool declared, std::vector<Capability> requested,
                     std::vector<Capability> grants, std::vector<AppCommand> commands, WindowConfig window,
                     std::string bundlePath, Platform::Date installedAt, std::string source)
    : id(std::move(id)),
      name(std::move(name)),
      kind(kind),
      startURL(std::move(startURL)),
      scope(std::move(scope)),
      themeColor(std::move(themeColor)),
      declared(declared),
      requested(std::move(requested)),
      grants(std::move(grants)),
      commands(std::move(commands)),
      window(std::move(window)),
      bundlePath(std::move(bundlePath)),
      installedAt(installedAt),
      source(std::move(source)) {}

// Built from the id alone, so a new name or start address leaves it unchanged.
std::string AppRecord::bundleID() const { return "io.nimbrel.orvo.web." + id; }

// A script widens what the app may ask for: tray and script become available even to an undeclared
// remote app, which then has notifications, badge, commands, tray and script. Shortcut still
// depends on the base list. Walking allCases() instead of appending keeps the order fixed and
// avoids listing tray twice for an app that already had it.
std::vector<Capability> AppRecord::available() const {
    std::vector<Capability> base = Capability::available(kind, declared);
    if (!script) return base;
    std::vector<Capability> result;
    for (Capability capability : Capability::allCases()) {
        bool inBase = std::find(base.begin(), base.end(), capability) != base.end();
        if (inBase || capability == Capability::tray || capability == Capability::script)
            result.push_back(capability);
    }
    return result;
}

// Both lists must name the capability. A grant left in the record has no effect while the
// capability is unavailable, for example a script grant on a record without a script.
bool AppRecord::allows(Capability capability) const {
    std::vector<Capability> may = available();
    return std::find(may.begin(), may.end(), capability) != may.end() &&
           std::find(grants.begin(), grants.end(), capability) != grants.end();
}

// Order counts in the capability and command lists. The install time is compared with its
// fraction, although JSON stores whole seconds, so a record installed at 12.7 differs from its own
// copy read back from JSON. A new field has to be added here as well as to the writer and the
// reader.
bool operator==(const AppRecord& a, const AppRecord& b) {
    return sameText(a.id, b.id) && sameText(a.name, b.name) && a.kind == b.kind &&
           sameText(a.startURL, b.startURL) && sameText(a.scope, b.scope) && sameText(a.themeColor, b.themeColor) &&
           sameText(a.backgroundColor, b.backgroundColor) && sameText(a.catalog, b.catalog) &&
           sameTexts(a.also, b.also) && a.badgeFromTitle == b.badgeFromTitle && sameText(a.script, b.script) &&
           a.declared == b.declared && a.requested == b.requested && a.grants == b.grants &&
           a.commands == b.commands && a.window == b.window && sameText(a.bundlePath, b.bundlePath) &&
           a.installedAt.secondsSince1970 == b.installedAt.secondsSince1970 && sameText(a.source, b.source);
}

// ------------------------------------------------------------------------ App addresses

std::string AppRecord::urlScheme() const { return "orvo-" + id; }

// The same text is handed to the sign-in page by browserSignInURL() as the "orvo_return" value.
std::string AppRecord::returnURL() const { return urlScheme() + "://open"; }

// The id travels as a single path segment behind the fixed host "command". Gives nothing when the
// id cannot be encoded or the parts do not form an address.
std::optional<Platform::Url> AppRecord::openURL(const AppCommand& command) const {
    Platform::UrlComponents parts;
    parts.setScheme(urlScheme());
    parts.setHost("command");
    // The id is one segment naming exactly that command: "/" is encoded, and so are the
    // dots of an id that is all dots ("." or ".."), which would otherwise read as "here"
    // or "up" and name another command.
    static const Platform::UrlCharacterSet segmentAllowed = Platform::UrlCharacterSet::urlPathAllowed().removing("/");
    const bool dotsOnly = command.id == "." || command.id == "..";
    std::optional<std::string> segment =
        Platform::percentEncode(command.id, dotsOnly ? segmentAllowed.removing(".") : segmentAllowed);
    if (!segment) return std::nullopt;
    // The segment is already encoded, so it goes in through the percent-encoded setter; encoding
    // it a second time would turn its percent signs into data.
    parts.setPercentEncodedPath("/" + *segment);
    return parts.url();
}

// Returns the same address with one added query item that tells the page where to come back to.
// Gives nothing for schemes other than http and https, for a stored scope that does not parse, and
// for an address that is neither in scope nor on the current page's origin.
std::optional<Platform::Url> AppRecord::browserSignInURL(const Platform::Url& url,
                                                         const std::optional<Platform::Url>& page) const {
    std::optional<std::string> scheme = lowered(url.scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::optional<Platform::Url> scopeURL = Platform::Url::parse(scope);
    if (!scopeURL) return std::nullopt;
    // The page is the second way in: a window that is already showing another origin can sign in
    // there, though that origin lies outside the scope. Without a page only the scope counts.
    if (!Scope::contains(url, *scopeURL) && !(page && Scope::sameOrigin(url, *page))) return std::nullopt;

    // The other items keep their bytes exactly as written; an item whose name reads as
    // "orvo_return" once decoded is dropped wherever it stood.
    Platform::UrlComponents parts(url);
    std::vector<Platform::QueryItem> items = parts.percentEncodedQueryItems().value_or(std::vector<Platform::QueryItem>{});
    // Removing earlier items before appending the new one leaves exactly one "orvo_return", so a
    // value already in the address cannot compete with ours. A name that does not decode is
    // compared as written.
    std::erase_if(items, [](const Platform::QueryItem& item) {
        return Platform::percentDecode(item.name).value_or(item.name) == "orvo_return";
    });
    // These four are allowed in a query as a whole but not inside one value: "&" and "=" separate
    // items, "+" is often read as a space, and "#" would end the query.
    static const Platform::UrlCharacterSet valueAllowed =
        Platform::UrlCharacterSet::urlQueryAllowed().removing("&=+#");
    std::optional<std::string> value = Platform::percentEncode(returnURL(), valueAllowed);
    if (!value) return std::nullopt;
    items.push_back(Platform::QueryItem{"orvo_return", std::move(value)});
    parts.setPercentEncodedQueryItems(items);
    return parts.url();
}

// An address in scope is accepted with whatever scheme the scope has. Any other must be https and
// share the origin where the sign-in began; without such an origin only the scope counts.
bool AppRecord::acceptsReturn(const Platform::Url& url, const std::optional<Platform::Url>& signInOrigin) const {
    std::optional<Platform::Url> scopeURL = Platform::Url::parse(scope);
    if (!scopeURL) return false;
    if (Scope::contains(url, *scopeURL)) return true;
    return lowered(url.scheme()) == "https" && signInOrigin && Scope::sameOrigin(url, *signInOrigin);
}

// The first entry of "also" that contains the address wins, so list order matters when entries
// overlap, and entries that do not parse are skipped. The fallback is the app's own scope even
// when the address lies outside it, so callers still have to test the address against the result.
std::optional<Platform::Url> AppRecord::windowScope(const Platform::Url& url) const {
    if (also) {
        for (const std::string& text : *also) {
            std::optional<Platform::Url> origin = Platform::Url::parse(text);
            if (origin && Scope::contains(url, *origin)) return origin;
        }
    }
    return Platform::Url::parse(scope);
}

// --------------------------------------------------------------------- Record JSON: write

namespace {

// Checks text before it enters the JSON value, so the error can name the key. It returns the
// caller's own string by reference, without a copy.
const std::string& checkedText(const std::string& text, const char* key) {
    if (!Platform::Text::isValidUtf8(text))
        throw Json::EncodeError(std::string("the record's \"") + key + "\" is not valid UTF-8");
    return text;
}

Json::Value textArray(const std::vector<std::string>& texts, const char* key) {
    Json::Value array = Json::Value::array();
    for (const std::string& text : texts) array.push_back(checkedText(text, key));
    return array;
}

Json::Value capabilityArray(const std::vector<Capability>& capabilities) {
    Json::Value array = Json::Value::array();
    for (Capability capability : capabilities) array.push_back(std::string(capability.text()));
    return array;
}

// JSON has no spelling for NaN or infinity, so such a number has to fail here, where its key is
// still known.
double checkedNumber(double value, const char* key) {
    if (!std::isfinite(value))
        throw Json::EncodeError(std::string("the window's \"") + key + "\" is not a finite number");
    return value;
}

Json::Value windowObject(const WindowConfig& window) {
    Json::Value object = Json::Value::object();
    object["width"] = checkedNumber(window.width, "width");
    object["height"] = checkedNumber(window.height, "height");
    object["titleBar"] = checkedText(window.titleBar, "titleBar");
    if (window.trafficLights) {
        Json::Value lights = Json::Value::object();
        lights["x"] = checkedNumber(window.trafficLights->x, "x");
        lights["y"] = checkedNumber(window.trafficLights->y, "y");
        object["trafficLights"] = std::move(lights);
    }
    return object;
}

// An absent url leaves its key out, while keywords is written even when empty because the reader
// does not treat it as optional.
Json::Value commandObject(const AppCommand& command) {
    Json::Value object = Json::Value::object();
    object["id"] = checkedText(command.id, "id");
    object["title"] = checkedText(command.title, "title");
    if (command.url) object["url"] = checkedText(*command.url, "url");
    object["keywords"] = textArray(command.keywords, "keywords");
    return object;
}

std::string dateText(Platform::Date date) {
    // Only a date that reads back as its whole second is written: one that is not finite
    // or lies beyond the four-digit years has no spelling the reader takes.
    if (std::isfinite(date.secondsSince1970)) {
        std::string text = Platform::Iso8601::formatWholeSeconds(date);
        std::optional<Platform::Date> back = Platform::Iso8601::parseWholeSeconds(text);
        // The comparison uses floor, not truncation, so that it also holds before 1970: -0.5
        // belongs to the second -1. A fraction is dropped without an error, 12.7 being written as
        // second 12.
        if (back && back->secondsSince1970 == std::floor(date.secondsSince1970)) return text;
    }
    throw Json::EncodeError("the record's \"installedAt\" cannot be written as a date");
}

}  // namespace

// Absent optional fields are left out rather than written as null, and all others are always
// present, as the reader expects. Throws Json::EncodeError at the first value that cannot be
// written, so no partial object is returned.
Json::Value AppRecord::toJSONValue() const {
    Json::Value object = Json::Value::object();
    object["id"] = checkedText(id, "id");
    object["name"] = checkedText(name, "name");
    object["kind"] = std::string(kind.text());
    object["startURL"] = checkedText(startURL, "startURL");
    object["scope"] = checkedText(scope, "scope");
    if (themeColor) object["themeColor"] = checkedText(*themeColor, "themeColor");
    if (backgroundColor) object["backgroundColor"] = checkedText(*backgroundColor, "backgroundColor");
    if (catalog) object["catalog"] = checkedText(*catalog, "catalog");
    if (also) object["also"] = textArray(*also, "also");
    // Tests whether the value is present, not whether it is true: a stored false is written and
    // stays distinct from an absent one.
    if (badgeFromTitle) object["badgeFromTitle"] = *badgeFromTitle;
    if (script) object["script"] = checkedText(*script, "script");
    object["declared"] = declared;
    object["requested"] = capabilityArray(requested);
    object["grants"] = capabilityArray(grants);
    Json::Value commandList = Json::Value::array();
    for (const AppCommand& command : commands) commandList.push_back(commandObject(command));
    object["commands"] = std::move(commandList);
    object["window"] = windowObject(window);
    object["bundlePath"] = checkedText(bundlePath, "bundlePath");
    object["installedAt"] = dateText(installedAt);
    object["source"] = checkedText(source, "source");
    return object;
}

std::string AppRecord::toJSON(JSONStyle style) const {
    Json::Value object = toJSONValue();
    return style == JSONStyle::pretty ? Json::writePretty(object) : Json::writeCompact(object);
}

// ---------------------------------------------------------------------- Record JSON: read

namespace {

// One failed rule makes the whole record unreadable: every reader below throws this with
// what is wrong, which fromJSONValue turns into an absent record and decodeJSONValue into
// a DecodeError.
struct Unreadable {
    // Starts as the innermost complaint and gains a prefix at each enclosing part on its way out.
    std::string problem;
};

Json::FieldReader fieldsOf(const Json::Value& value) {
    if (!value.is_object()) throw Unreadable{"the JSON is not an object"};
    // The callback throws, so reading stops at the first problem and no reader goes on with a
    // missing or mistyped field.
    return Json::FieldReader(value, [](const Json::FieldProblem& problem) { throw Unreadable{Json::sentence(problem)}; });
}

// Reads a part of the record, naming the part in what is wrong with it ("\"window\": ...").
template <typename Read>
auto within(const std::string& part, Read read) {
    try {
        return read();
    } catch (Unreadable& unreadable) {
        // The exception is caught by non-const reference and rethrown with a bare throw, so the
        // changed text travels on. Inner parts add their prefix first: a bad "x" is reported as
        // "window", then "trafficLights", then the problem itself.
        unreadable.problem = part + ": " + unreadable.problem;
        throw;
    }
}

// Counts from 1 for people: index 0 is named "item 1".
std::string itemOf(const char* key, std::size_t index) {
    return "\"" + std::string(key) + "\" item " + std::to_string(index + 1);
}

// Keeps the stored order and any duplicates. One unknown name rejects the whole record, unlike a
// site's definition, where it is merely skipped.
std::vector<Capability> capabilities(const Json::FieldReader& fields, const char* key) {
    std::vector<Capability> result;
    const Json::Value& list = fields.array(key);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<Capability> capability =
            within(itemOf(key, i), [&] { return Capability::fromText(fields.asText(list[i], key)); });
        // Thrown outside within() because the message already names the item; inside, the name
        // would appear twice.
        if (!capability) throw Unreadable{itemOf(key, i) + " is not a known capability"};
        result.push_back(*capability);
    }
    return result;
}

AppCommand command(const Json::Value& value) {
    const Json::FieldReader fields = fieldsOf(value);
    // Fields are read into locals first because the evaluation order of constructor arguments is
    // unspecified. This way the first problem reported follows the order written here.
    std::string id = fields.text("id");
    std::string title = fields.text("title");
    std::optional<std::string> url = fields.optionalText("url");
    std::vector<std::string> keywords = fields.texts("keywords");
    return AppCommand(std::move(id), std::move(title), std::move(url), std::move(keywords));
}

WindowConfig window(const Json::Value& value) {
    const Json::FieldReader fields = fieldsOf(value);
    double width = fields.number("width");
    double height = fields.number("height");
    std::string titleBar = fields.text("titleBar");
    std::optional<TrafficLights> lights;
    // A null pointer means the key is absent, and the window then simply has no stored button
    // position.
    if (const Json::Value* position = fields.optionalObject("trafficLights")) {
        lights = within("\"trafficLights\"", [&] {
            const Json::FieldReader xy = fieldsOf(*position);
            return TrafficLights::stored(xy.number("x"), xy.number("y"));
        });
    }
    return WindowConfig(width, height, std::move(titleBar), lights);
}

AppRecord record(const Json::Value& value) {
    const Json::FieldReader fields = fieldsOf(value);
    std::string id = fields.text("id");
    std::string name = fields.text("name");
    std::optional<AppKind> kind = AppKind::fromText(fields.text("kind"));
    if (!kind) throw Unreadable{"\"kind\" is not a known kind"};
    std::string startURL = fields.text("startURL");
    std::string scope = fields.text("scope");
    std::optional<std::string> themeColor = fields.optionalText("themeColor");
    std::optional<std::string> backgroundColor = fields.optionalText("backgroundColor");
    std::optional<std::string> catalog = fields.optionalText("catalog");
    std::optional<std::vector<std::string>> also = fields.optionalTexts("also");
    std::optional<bool> badgeFromTitle = fields.optionalBoolean("badgeFromTitle");
    std::optional<std::string> script = fields.optionalText("script");
    bool declared = fields.boolean("declared");
    std::vector<Capability> requested = capabilities(fields, "requested");
    std::vector<Capability> grants = capabilities(fields, "grants");
    std::vector<AppCommand> commands;
    const Json::Value& commandList = fields.array("commands");
    for (std::size_t i = 0; i < commandList.size(); ++i)
        commands.push_back(within(itemOf("commands", i), [&] { return command(commandList[i]); }));
    const Json::Value& windowValue = fields.object("window");
    WindowConfig windowConfig = within("\"window\"", [&] { return window(windowValue); });
    std::string bundlePath = fields.text("bundlePath");
    std::optional<Platform::Date> installedAt = Platform::Iso8601::parseWholeSeconds(fields.text("installedAt"));
    if (!installedAt) throw Unreadable{"\"installedAt\" is not an ISO 8601 date in whole seconds"};
    std::string source = fields.text("source");

    AppRecord result(std::move(id), std::move(name), *kind, std::move(startURL), std::move(scope),
                     std::move(themeColor), declared, std::move(requested), std::move(grants), std::move(commands),
                     std::move(windowConfig), std::move(bundlePath), *installedAt, std::move(source));
    // The constructor does not take these five optional fields, so they are set afterwards.
    // Forgetting one here would silently lose it each time a record is read and written again.
    result.backgroundColor = std::move(backgroundColor);
    result.catalog = std::move(catalog);
    result.also = std::move(also);
    result.badgeFromTitle = badgeFromTitle;
    result.script = std::move(script);
    return result;
}

}  // namespace

// Catches only Unreadable, dropping the reason; any other exception passes through. Use
// decodeJSONValue() where the reason is needed.
std::optional<AppRecord> AppRecord::fromJSONValue(const Json::Value& value) {
    try {
        return record(value);
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

// Accepts exactly the same records as fromJSONValue(), but the failure carries the problem text
// with the path to the bad part.
AppRecord AppRecord::decodeJSONValue(const Json::Value& value) {
    try {
        return record(value);
    } catch (const Unreadable& unreadable) {
        throw Json::DecodeError("not an app record: " + unreadable.problem);
    }
}

// Text that is not JSON and JSON that is not a record give the same empty result, so the caller
// cannot tell them apart.
std::optional<AppRecord> AppRecord::fromJSON(std::string_view text) {
    std::optional<Json::Value> value = Json::tryParse(text);
    if (!value) return std::nullopt;
    return fromJSONValue(*value);
}

}  // namespace OrvoCore
