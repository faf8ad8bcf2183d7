#pragma once
// The installed web app: its record and the small values inside it (kind, commands,
// capabilities, window settings), the record JSON every part of the system exchanges,
// the window insets the page is told about, the scope rules that decide which addresses
// belong to an app, and the app's own addresses (URL scheme, commands, sign-in return).
#include "OrvoCore/Export.hpp"
#include "Platform/Date.hpp"
#include "Platform/Json.hpp"
#include "Platform/Url.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// -------------------------------------------------------------------------------- Scope
// Which addresses belong to an app. Schemes and hosts compare lower-cased; paths compare
// decoded and case-sensitively; query, fragment and user information play no part.
namespace Scope {

// Where a request for a new window goes.
enum class NewWindow : std::uint8_t { popup, sameWindow, browser };

// The explicit port; otherwise 80 for http and 443 for everything else (https, ws, an
// address without a scheme, any other scheme).
int effectivePort(const Platform::Url& url);
// Same scheme, same host (both present, the first not empty) and same effective port.
bool sameOrigin(const Platform::Url& a, const Platform::Url& b);
// Same scheme, hosts both absent or equal, same effective port, and the path at or under
// the scope's path ("/app" and "/app/" both cover "/app", "/app/" and "/app/x", never
// "/apple"; an empty path counts as "/").
bool contains(const Platform::Url& url, const Platform::Url& scope);
// No address, an empty one or an about: address: sameWindow for a link click, else popup.
// Otherwise popup for a sized request not from a click; else sameWindow inside the
// scope and browser outside it.
NewWindow newWindow(const std::optional<Platform::Url>& url, const Platform::Url& scope, bool linkClick,
                    bool sized);

}  // namespace Scope

// ------------------------------------------------------------------------------ AppKind
// Remote: a site loaded from the network. Packaged: files inside the stub bundle.
// Written and read as "remote" and "packaged", exactly and case-sensitively.
struct AppKind {
    enum class Value : std::uint8_t { remote, packaged };
    static const AppKind remote;
    static const AppKind packaged;

    Value value;
    constexpr explicit AppKind(Value v) : value(v) {}

    static std::optional<AppKind> fromText(std::string_view text);
    std::string_view text() const;

    friend constexpr bool operator==(AppKind, AppKind) = default;
};
inline constexpr AppKind AppKind::remote{AppKind::Value::remote};
inline constexpr AppKind AppKind::packaged{AppKind::Value::packaged};

// --------------------------------------------------------------------------- Capability
// A native service a web app may use. The enumerators are in the canonical order that
// every list built for a record follows; comparison (<) is that order.
struct Capability {
    enum class Value : std::uint8_t { notifications, badge, commands, tray, shortcut, script };
    static const Capability notifications;
    static const Capability badge;
    static const Capability commands;
    static const Capability tray;
    static const Capability shortcut;
    static const Capability script;

    Value value;
    constexpr explicit Capability(Value v) : value(v) {}

    // The exact text form ("badge"); any other text (other case, blanks) gives nothing.
    static std::optional<Capability> fromText(std::string_view text);
    std::string_view text() const;
    std::string_view title() const;   // "Show a Dock badge"
    std::string_view detail() const;  // "Unread count on its Dock icon"

    // All six values in canonical order.
    static const std::array<Capability, 6>& allCases();
    // What an app of this kind may hold before a catalog script is considered:
    // notifications, badge, commands; plus tray and shortcut for packaged or declared apps.
    static std::vector<Capability> available(AppKind kind, bool declared);

    friend constexpr bool operator==(Capability, Capability) = default;
    friend constexpr auto operator<=>(Capability, Capability) = default;
};
inline constexpr Capability Capability::notifications{Capability::Value::notifications};
inline constexpr Capability Capability::badge{Capability::Value::badge};
inline constexpr Capability Capability::commands{Capability::Value::commands};
inline constexpr Capability Capability::tray{Capability::Value::tray};
inline constexpr Capability Capability::shortcut{Capability::Value::shortcut};
inline constexpr Capability Capability::script{Capability::Value::script};

// -------------------------------------------------------------------------- AppCommand
// A launcher command of a web app. Equality compares all four fields; texts by
// canonical equivalence.
struct AppCommand {
    std::string id;
    std::string title;
    std::optional<std::string> url;
    std::vector<std::string> keywords;

    AppCommand(std::string id, std::string title, std::optional<std::string> url = std::nullopt,
               std::vector<std::string> keywords = {});

    friend ORVO_EXPORT bool operator==(const AppCommand& a, const AppCommand& b);
};

// ------------------------------------------------------------------------ TrafficLights
// Offsets of the window buttons from the window's left and top edges.
struct TrafficLights {
    double x = 0;
    double y = 0;

    // Made values: each rounded half away from zero, then kept within 0...60.
    TrafficLights(double x, double y);
    // Values exactly as given (stored positions are read back unchanged).
    static TrafficLights stored(double x, double y);
    // The default position for a hidden title bar: (closeButtonX + 4, 15), made as above.
    static TrafficLights standard(double closeButtonX);
    // Height of a title strip holding buttons of this height with margin y above and below.
    double stripHeight(double buttonHeight) const;

    friend bool operator==(const TrafficLights&, const TrafficLights&) = default;

private:
    struct Raw {};
    TrafficLights(Raw, double left, double top) : x(left), y(top) {}
};

// ------------------------------------------------------------------------- WindowConfig
struct WindowConfig {
    double width;
    double height;
    std::string titleBar;  // "hidden" hides the title bar; anything else keeps it
    std::optional<TrafficLights> trafficLights;

    WindowConfig(double width, double height, std::string titleBar,
                 std::optional<TrafficLights> trafficLights = std::nullopt);

    // True only for exactly "hidden".
    bool hidesTitleBar() const;

    friend ORVO_EXPORT bool operator==(const WindowConfig& a, const WindowConfig& b);
};

// ------------------------------------------------------------------------- WindowInsets
// The strip along the top edge and the corner at its left end that the page keeps free.
struct WindowInsets {
    double titleBarHeight = 0;
    double controlsWidth = 0;

    WindowInsets() = default;
    // Values exactly as given.
    WindowInsets(double titleBar, double controls) : titleBarHeight(titleBar), controlsWidth(controls) {}
    // From the window's state: for a hidden title bar outside full screen, the height
    // rounded half away from zero and rightEdge + 10 rounded up (negative or NaN gives 0);
    // otherwise both 0.
    WindowInsets(bool hidden, bool fullScreen, double titleBarHeight, double rightEdge);

    // Before a window exists: (28, 78) for a hidden title bar, (0, 0) otherwise.
    static WindowInsets estimate(bool hidden);

    // ("--orvo-titlebar-height", "28px"), ("--orvo-window-controls-width", "78px"):
    // each value cut toward zero (NaN gives 0; beyond the 64-bit range it is clamped).
    std::vector<std::pair<std::string, std::string>> css() const;

    friend bool operator==(const WindowInsets&, const WindowInsets&) = default;
};

// ------------------------------------------------------------------ TitleBarDoubleClick
// The system's title-bar double-click setting ("AppleActionOnDoubleClick").
struct TitleBarDoubleClick {
    enum class Value : std::uint8_t { zoom, minimize, nothing };
    static const TitleBarDoubleClick zoom;
    static const TitleBarDoubleClick minimize;
    static const TitleBarDoubleClick nothing;

    Value value;
    constexpr explicit TitleBarDoubleClick(Value v) : value(v) {}
    // "Minimize" gives minimize, "None" nothing; no text or any other text zoom.
    explicit TitleBarDoubleClick(std::optional<std::string_view> setting);

    friend constexpr bool operator==(TitleBarDoubleClick, TitleBarDoubleClick) = default;
};
inline constexpr TitleBarDoubleClick TitleBarDoubleClick::zoom{TitleBarDoubleClick::Value::zoom};
inline constexpr TitleBarDoubleClick TitleBarDoubleClick::minimize{TitleBarDoubleClick::Value::minimize};
inline constexpr TitleBarDoubleClick TitleBarDoubleClick::nothing{TitleBarDoubleClick::Value::nothing};

// ---------------------------------------------------------------------------- AppRecord
// One installed web app. Nothing is validated when a record is built or read.
struct AppRecord {
    std::string id;
    std::string name;
    AppKind kind;
    std::string startURL;
    std::string scope;
    std::optional<std::string> themeColor;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> catalog;
    std::optional<std::vector<std::string>> also;  // an empty list is not an absent one
    std::optional<bool> badgeFromTitle;
    std::optional<std::string> script;
    bool declared;
    std::vector<Capability> requested;
    std::vector<Capability> grants;
    std::vector<AppCommand> commands;
    WindowConfig window;
    std::string bundlePath;
    Platform::Date installedAt;
    std::string source;

    // backgroundColor, catalog, also, badgeFromTitle and script start absent.
    AppRecord(std::string id, std::string name, AppKind kind, std::string startURL, std::string scope,
              std::optional<std::string> themeColor, bool declared, std::vector<Capability> requested,
              std::vector<Capability> grants, std::vector<AppCommand> commands, WindowConfig window,
              std::string bundlePath, Platform::Date installedAt, std::string source);

    // Bundle identifier of the host launcher application.
    static constexpr std::string_view hostBundleID = "io.nimbrel.orvo";
    // "io.nimbrel.orvo.web." followed by the id exactly as stored.
    std::string bundleID() const;

    // The capabilities this record may hold, in canonical order.
    std::vector<Capability> available() const;
    // Available and granted.
    bool allows(Capability capability) const;

    // All nineteen fields, in order: texts by canonical equivalence, installedAt exactly.
    friend ORVO_EXPORT bool operator==(const AppRecord& a, const AppRecord& b);

    // --- Addresses -----------------------------------------------------------------------
    // "orvo-" followed by the id exactly as stored.
    std::string urlScheme() const;
    // urlScheme() followed by "://open".
    std::string returnURL() const;
    // <urlScheme>://command/<command id, encoded for a path>; nothing when these parts
    // form no address (an id a scheme cannot hold).
    std::optional<Platform::Url> openURL(const AppCommand& command) const;
    // The http(s) address to open in the browser for a sign-in, carrying the return
    // address as its last query item "orvo_return" (an old one is dropped, every other
    // item kept as written). Nothing unless the address is in the scope or on the same
    // origin as the asking page, or when the scope does not parse.
    std::optional<Platform::Url> browserSignInURL(const Platform::Url& url,
                                                  const std::optional<Platform::Url>& page = std::nullopt) const;
    // Whether an address that came back on the app's scheme may load: inside the scope,
    // or https on the same origin as the sign-in origin (given only for a while after a
    // sign-in started). False when the scope does not parse.
    bool acceptsReturn(const Platform::Url& url, const std::optional<Platform::Url>& signInOrigin = std::nullopt) const;
    // The first origin of also (unparseable texts skipped) that contains the address,
    // else the scope; nothing when the scope does not parse.
    std::optional<Platform::Url> windowScope(const Platform::Url& url) const;

    // --- Record JSON -------------------------------------------------------------------
    enum class JSONStyle : std::uint8_t { pretty, compact };
    // The record as a JSON object (absent optional fields left out, installedAt in whole
    // seconds with "Z"). Throws Platform::Json::EncodeError for a window number that is
    // not finite, a text that is not UTF-8 or a date that cannot be written.
    Platform::Json::Value toJSONValue() const;
    // The record JSON text; pretty is indented with sorted keys. Throws EncodeError as above.
    std::string toJSON(JSONStyle style = JSONStyle::pretty) const;
    // A complete record, or nothing when any rule of the record JSON is broken.
    static std::optional<AppRecord> fromJSONValue(const Platform::Json::Value& value);
    static std::optional<AppRecord> fromJSON(std::string_view text);
    // The same reading, for callers that say why a record is unreadable: throws
    // Platform::Json::DecodeError "not an app record: " and the first broken rule
    // ("not an app record: \"id\" is not a string").
    static AppRecord decodeJSONValue(const Platform::Json::Value& value);
};

}  // namespace OrvoCore

ORVO_EXPORT_END
