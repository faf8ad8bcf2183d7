/*
 * Turns the JSON tree that describes an extension's view into the section and row JSON the
 * launcher shows. Data flows one way: the tree is walked section by section, each item becomes a
 * row, and a row's icon may in turn be resolved through the symbol table in the second half. Bad
 * input does not raise an error here: a missing member or one of the wrong kind falls back to an
 * empty text, a default or an absent key. The only shared state is that symbol table, built on
 * first use and read-only afterwards, so the mapping functions need no set-up call and keep
 * nothing between calls.
 */
#include "OrvoCore/ExtensionLauncher.hpp"

#include "Platform/Url.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

namespace OrvoCore {

using Platform::Json::Value;

namespace ExtensionLauncherMapping {

namespace {

// The member when it is a text.
const std::string* text(const Value& object, std::string_view key) {
    // Null stands for both a missing member and one of another kind, so callers need a single
    // check. Empty text still gives a non-null pointer and therefore counts as present.
    const Value* value = Platform::Json::member(object, key);
    // The pointer refers to the string held inside the JSON value, so it is good only while that
    // value lives unchanged.
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Returns a copy, and the caller can no longer tell a missing member from empty text. Use text()
// where that difference decides something.
std::string textOrEmpty(const Value& object, std::string_view key) {
    const std::string* value = text(object, key);
    return value ? *value : std::string();
}

// The member when it is an object.
const Value* object(const Value& parent, std::string_view key) {
    const Value* value = Platform::Json::member(parent, key);
    return value && value->is_object() ? value : nullptr;
}

// The member when it is a list whose elements are all objects (an empty list counts).
const Value* objectList(const Value& parent, std::string_view key) {
    // Callers may treat the elements as objects without checking again, but must still test for an
    // empty list before calling front().
    const Value* value = Platform::Json::member(parent, key);
    if (!value || !value->is_array()) return nullptr;
    // One element of another kind rejects the whole list; elements are not filtered out singly. A
    // list of nine objects and one number is handled as if the member were missing.
    for (const Value& element : *value) {
        if (!element.is_object()) return nullptr;
    }
    return value;
}

// The title of the first action of the first action section, "Open" when any step of
// the way is missing, of another kind or an empty list.
std::string firstActionTitle(const Value& item) {
    const Value* panel = object(item, "actions");
    if (!panel) return "Open";
    const Value* sections = objectList(*panel, "sections");
    // The emptiness test has to come before front(), which is undefined on an empty array.
    if (!sections || sections->empty()) return "Open";
    const Value* actions = objectList(sections->front(), "actions");
    if (!actions || actions->empty()) return "Open";
    const std::string* title = text(actions->front(), "title");
    // A title that is present but empty is returned as it is; "Open" replaces only a missing title
    // or one that is not text.
    return title ? *title : "Open";
}

// The path becomes a query value, where "&" and "=" would split it and "+" is often read as a
// space. Taking them out of the allowed set gets them escaped, so "a&b" goes out as "a%26b".
const Platform::UrlCharacterSet& filePathAllowed() {
    static const Platform::UrlCharacterSet set = Platform::UrlCharacterSet::urlQueryAllowed().removing("&=+");
    return set;
}

// Text that is not UTF-8 cannot be encoded as characters; its bytes are escaped one by one.
std::string encoded(const std::string& path, const Platform::UrlCharacterSet& allowed) {
    // The test is for presence, not content: an empty path encodes to an empty text and is
    // returned from here.
    if (auto out = Platform::percentEncode(path, allowed)) return *out;
    return Platform::percentEncodeBytes(path, allowed);
}

}  // namespace

// The order of the tests is the precedence: text, symbol, file, then address. The first member
// that is a text wins even when it is empty, while one of another kind is passed over. An icon
// with both "sf" and "file" therefore shows the symbol, and one with none of the four gets the
// question mark.
Value launcherIcon(const Value& icon) {
    if (const std::string* emoji = text(icon, "text")) return Value{{"emoji", *emoji}};
    if (const std::string* name = text(icon, "sf")) {
        // The name as given travels beside the symbol worked out from it, so the receiver can
        // still see which icon was asked for.
        return Value{{"sf", RaycastIcons::sfSymbol(*name)}, {"raycast", *name}, {"tint", textOrEmpty(icon, "tint")}};
    }
    if (const std::string* file = text(icon, "file")) {
        const Value* appIcon = Platform::Json::member(icon, "appIcon");
        // The kind is checked before get<bool>(), which throws on anything but a boolean, so
        // "appIcon": 1 does not count as true. The suffix test is case-sensitive: "Notes.app" is
        // an application without the flag, "Notes.APP" is not.
        const bool application = (appIcon && appIcon->is_boolean() && appIcon->get<bool>()) || file->ends_with(".app");
        // Applications use the narrower set, in which slashes and dots are escaped as well; other
        // files use the query set without its separators.
        std::string url = application
                              ? "orvo://icon/app?path=" + encoded(*file, Platform::UrlCharacterSet::alphanumerics())
                              : "orvo://icon/file?path=" + encoded(*file, filePathAllowed());
        return Value{{"url", std::move(url)}, {"mask", textOrEmpty(icon, "mask")}};
    }
    // An address is passed on unchanged, with no escaping, unlike the file paths above.
    if (const std::string* url = text(icon, "url")) return Value{{"url", *url}, {"mask", textOrEmpty(icon, "mask")}};
    return Value{{"sf", "questionmark"}};
}

// Builds one row from one item. The position is used only when the item has no text "id" of its
// own.
Value row(const Value& item, std::string_view session, std::int64_t position) {
    // Writing the item can fail by giving no result or by throwing. Either way the payload stays
    // empty and the row is still produced, so one item that cannot be written does not cost the
    // user the whole list.
    std::string payload;
    try {
        payload = Platform::Json::tryWriteCompact(item).value_or(std::string());
    } catch (const std::exception&) {
        payload.clear();
    }

    std::string id = "extrow:";
    id += session;
    id += ':';
    // In session "s1" an item with id "a" becomes "extrow:s1:a", and the third entry of its
    // section without an id becomes "extrow:s1:2". An id that is a number is not text, so it too
    // gives way to the position.
    if (const std::string* own = text(item, "id")) id += *own;
    else id += std::to_string(position);

    Value out = Value::object();
    out["id"] = std::move(id);
    out["title"] = textOrEmpty(item, "title");
    out["subtitle"] = textOrEmpty(item, "subtitle");
    out["kind"] = "";
    // A row carries exactly one action, with a fixed id; only its title comes from the item. Later
    // actions of the item are reachable through "ext" alone.
    out["actions"] = Value::array({Value{{"id", "extaction:0"}, {"title", firstActionTitle(item)}}});
    // The item goes out twice: here as a nested tree, which is set even if writing failed, and
    // below as compact text.
    out["ext"] = item;
    out["payload"] = std::move(payload);
    // The key is left out altogether when the item's icon is missing or is not an object, so a
    // plain text there gives a row without an icon.
    if (const Value* icon = object(item, "icon")) out["icon"] = launcherIcon(*icon);
    if (const Value* detail = object(item, "detail")) {
        // Markdown is what makes a detail pane. Without it the metadata is dropped too and the row
        // has no "detail".
        if (const std::string* markdown = text(*detail, "markdown")) {
            Value pane{{"markdown", *markdown}, {"mono", false}};
            const Value* metadata = objectList(*detail, "metadata");
            // An empty or malformed metadata list leaves the key out, so when the key is present
            // it holds at least one object.
            if (metadata && !metadata->empty()) pane["metadata"] = *metadata;
            out["detail"] = std::move(pane);
        }
    }
    return out;
}

// The result has the same shape for any input: an object with a "sections" array, which is empty
// when the tree has no usable sections.
Value items(const Value& tree, std::string_view session) {
    Value sections = Value::array();
    if (const Value* input = objectList(tree, "sections")) {
        for (const Value& section : *input) {
            Value rows = Value::array();
            if (const Value* entries = objectList(section, "items")) {
                // Counting starts again in each section and includes items that have their own id,
                // so the number is the item's index in its section.
                std::int64_t position = 0;
                for (const Value& item : *entries) rows.push_back(row(item, session, position++));
            }
            // A section without rows vanishes along with its title and subtitle. This covers a
            // missing "items", an empty one, and one rejected for holding something other than
            // objects.
            if (rows.empty()) continue;
            Value out = Value::object();
            out["title"] = textOrEmpty(section, "title");
            out["subtitle"] = textOrEmpty(section, "subtitle");
            out["items"] = std::move(rows);
            sections.push_back(std::move(out));
        }
    }
    return Value{{"sections", std::move(sections)}};
}

}  // namespace ExtensionLauncherMapping

namespace RaycastIcons {

namespace {

// Names whose symbol follows from the name: "-filled" becomes "-fill", then every "-" a ".".
constexpr std::string_view derivedStems[] = {
    "airplane", "airpods", "alarm", "arrow-clockwise", "arrow-down", "arrow-down-circle",
    "arrow-down-circle-filled", "arrow-left", "arrow-left-circle", "arrow-left-circle-filled", "arrow-right",
    "arrow-right-circle", "arrow-right-circle-filled", "arrow-up", "arrow-up-circle",
    "arrow-up-circle-filled", "bell", "binoculars", "bird", "bold", "bolt", "book", "bookmark", "calendar",
    "camera", "car", "cart", "checkmark", "chevron-down", "chevron-left", "chevron-right", "chevron-up",
    "circle", "circle-filled", "clock", "cloud", "cloud-rain", "cloud-snow", "cloud-sun", "cricket-ball",
    "crop", "crown", "eject", "ellipsis", "envelope", "eraser", "exclamationmark-2", "exclamationmark-3",
    "eye", "finder", "flag", "folder", "forward", "forward-filled", "gauge", "gift", "hammer", "headphones",
    "heart", "hourglass", "house", "humidity", "key", "keyboard", "leaf", "link", "lock", "map", "megaphone",
    "minus", "minus-circle", "minus-circle-filled", "moon", "moonrise", "mug", "multiply", "network",
    "paperclip", "pause", "pause-filled", "pencil", "person", "person-circle", "phone", "pin", "play",
    "play-filled", "plus", "plus-circle", "plus-circle-filled", "plus-square", "power", "receipt", "repeat",
    "ruler", "shuffle", "snowflake", "star", "star-circle", "stop", "stop-filled", "stopwatch", "sunrise",
    "syringe", "tag", "terminal", "text-cursor", "ticket", "trash", "tray", "tree", "trophy", "umbrella",
    "underline", "video", "waveform", "wifi", "wind", "xmark",
};

// Names with a symbol of their own.
constexpr std::pair<std::string_view, std::string_view> listedStems[] = {
    {"add-person", "person"}, {"airplane-filled", "airplane"}, {"airplane-landing", "airplane.arrival"},
    {"airplane-takeoff", "airplane.departure"}, {"alarm-ringing", "alarm.waves.left.and.right"},
    {"align-centre", "align.horizontal.center"}, {"align-left", "align.horizontal.left"},
    {"align-right", "align.horizontal.right"}, {"american-football", "football"}, {"anchor", "link"},
    {"app-window", "macwindow"}, {"app-window-grid-2x2", "square.grid.2x2"},
    {"app-window-grid-3x3", "square.grid.3x3"}, {"app-window-list", "list.bullet.rectangle"},
    {"app-window-sidebar-left", "sidebar.left"}, {"app-window-sidebar-right", "sidebar.right"},
    {"arrow-counter-clockwise", "arrow.counterclockwise"}, {"arrow-ne", "arrow.up.right"},
    {"arrows-contract", "arrow.down.right.and.arrow.up.left"},
    {"arrows-expand", "arrow.up.left.and.arrow.down.right"}, {"at-symbol", "at"}, {"band-aid", "bandage"},
    {"bank-note", "banknote"}, {"bar-chart", "chart.bar"}, {"bar-code", "barcode"}, {"bath-tub", "bathtub"},
    {"battery", "battery.100"}, {"battery-charging", "battery.100.bolt"}, {"battery-disabled", "battery.0"},
    {"bell-disabled", "bell.slash"}, {"bike", "bicycle"}, {"blank-document", "doc"},
    {"bluetooth", "antenna.radiowaves.left.and.right"}, {"boat", "sailboat"},
    {"bolt-disabled", "bolt.slash"}, {"box", "shippingbox"}, {"brush", "paintbrush"},
    {"speech-bubble", "bubble.left"}, {"bug", "ladybug"}, {"building", "building.2"},
    {"bullet-points", "list.bullet"}, {"bulls-eye", "target"}, {"bulls-eye-missed", "target"},
    {"buoy", "circle"}, {"calculator", "function"}, {"cd", "opticaldisc"}, {"center", "scope"},
    {"check", "checkmark"}, {"check-circle", "checkmark.circle"}, {"check-list", "checklist"},
    {"check-rosette", "checkmark.seal"}, {"chess-piece", "crown"}, {"chevron-down-small", "chevron.down"},
    {"chevron-left-small", "chevron.left"}, {"chevron-right-small", "chevron.right"},
    {"chevron-up-down", "chevron.up.chevron.down"}, {"chevron-up-small", "chevron.up"},
    {"circle-disabled", "circle.slash"}, {"circle-ellipsis", "ellipsis.circle"},
    {"circle-progress", "circle.dashed"}, {"circle-progress-100", "circle.dashed"},
    {"circle-progress-25", "circle.dashed"}, {"circle-progress-50", "circle.dashed"},
    {"circle-progress-75", "circle.dashed"}, {"clear-formatting", "textformat"},
    {"copy-clipboard", "doc.on.clipboard"}, {"cloud-lightning", "cloud.bolt"},
    {"code", "chevron.left.forwardslash.chevron.right"}, {"code-block", "curlybraces"}, {"cog", "gearshape"},
    {"coin", "dollarsign.circle"}, {"coins", "dollarsign.circle"}, {"command-symbol", "command"},
    {"compass", "location.north"}, {"computer-chip", "cpu"}, {"contrast", "circle.lefthalf.filled"},
    {"credit-card", "creditcard"}, {"crypto", "bitcoinsign.circle"}, {"delete-document", "doc"},
    {"desktop", "desktopcomputer"}, {"devices", "laptopcomputer.and.iphone"}, {"dna", "leaf"},
    {"dot", "circle.fill"}, {"download", "arrow.down.circle"}, {"droplets", "drop"},
    {"duplicate", "doc.on.doc"}, {"edit-shape", "square.and.pencil"}, {"ellipsis-vertical", "ellipsis"},
    {"emoji", "face.smiling"}, {"emoji-sad", "face.smiling"}, {"important-01", "exclamationmark.triangle"},
    {"exclamationmark", "exclamationmark.triangle"}, {"eye-disabled", "eye.slash"},
    {"eye-dropper", "eyedropper"}, {"female", "person"}, {"film-strip", "film"},
    {"filter", "line.3.horizontal.decrease.circle"}, {"fingerprint", "touchid"},
    {"footprints", "figure.walk"}, {"fountain-tip", "pencil.tip"}, {"full-signal", "cellularbars"},
    {"game-controller", "gamecontroller"}, {"geopin", "mappin"}, {"germ", "microbe"},
    {"glasses", "eyeglasses"}, {"globe-01", "globe"}, {"goal", "soccerball"},
    {"hard-drive", "externaldrive"}, {"hashtag", "number"}, {"heading", "textformat.size"},
    {"heart-disabled", "heart.slash"}, {"heartbeat", "heart.text.square"}, {"highlight", "highlighter"},
    {"image", "photo"}, {"info-01", "info.circle"}, {"italics", "italic"}, {"layers", "square.3.layers.3d"},
    {"leaderboard", "trophy"}, {"signal-2", "cellularbars"}, {"light-bulb", "lightbulb"},
    {"light-bulb-off", "lightbulb.slash"}, {"line-chart", "chart.line.uptrend.xyaxis"},
    {"livestream-01", "video"}, {"livestream-disabled-01", "video.slash"}, {"lock-disabled", "lock.slash"},
    {"lock-unlocked", "lock.open"}, {"logout", "rectangle.portrait.and.arrow.right"}, {"lorry", "box.truck"},
    {"lowercase", "textformat.abc"}, {"magnifying-glass", "magnifyingglass"}, {"male", "person"},
    {"mask", "theatermasks"}, {"maximize", "arrow.up.left.and.arrow.down.right"},
    {"medical-support", "cross.case"}, {"memory-stick", "memorychip"}, {"microphone", "mic"},
    {"microphone-disabled", "mic.slash"}, {"minimize", "arrow.down.right.and.arrow.up.left"},
    {"mobile", "iphone"}, {"monitor", "display"}, {"moon-down", "moonset"}, {"moon-up", "moonrise"},
    {"mountain", "mountain.2"}, {"mouse", "computermouse"},
    {"move", "arrow.up.and.down.and.arrow.left.and.right"}, {"mug-steam", "mug"}, {"music", "music.note"},
    {"new-document", "doc.badge.plus"}, {"new-folder", "folder"}, {"number-list", "list.number"},
    {"paragraph", "textformat"}, {"patch", "bandage"}, {"person-lines", "person.2"},
    {"phone-ringing", "phone.badge.waveform"}, {"pie-chart", "chart.pie"}, {"pill", "pills"},
    {"pin-disabled", "pin.slash"}, {"plug", "powerplug"}, {"plus-minus-divide-multiply", "plusminus"},
    {"plus-top-right-square", "arrow.up.right.square"}, {"print", "printer"},
    {"question-mark-circle", "questionmark.circle"}, {"quicklink", "link.circle"},
    {"quotation-marks", "quote.opening"}, {"quote-block", "text.quote"}, {"racket", "tennis.racket"},
    {"raindrop", "drop"}, {"raycast-logo-neg", "r.circle"}, {"raycast-logo-pos", "r.circle"},
    {"redo", "arrow.uturn.forward"}, {"remove-person", "person.badge.minus"},
    {"replace", "arrow.2.squarepath"}, {"replace-one", "arrow.2.squarepath"},
    {"reply", "arrowshape.turn.up.left"}, {"rewind", "backward"}, {"rewind-filled", "backward.fill"},
    {"rocket", "paperplane"}, {"rosette", "seal"}, {"rotate-anti-clockwise", "arrow.counterclockwise"},
    {"rotate-clockwise", "arrow.clockwise"}, {"rss", "dot.radiowaves.left.and.right"},
    {"save-document", "doc.badge.plus"}, {"shield-01", "shield"},
    {"short-paragraph", "text.line.first.and.arrowtriangle.forward"}, {"signal-0", "cellularbars"},
    {"signal-1", "cellularbars"}, {"signal-3", "cellularbars"}, {"snippets", "doc.text"},
    {"soccer-ball", "soccerball"}, {"speaker", "speaker.wave.2"}, {"speaker-down", "speaker.wave.1"},
    {"speaker-high", "speaker.wave.3"}, {"speaker-low", "speaker.wave.1"}, {"speaker-off", "speaker.slash"},
    {"speaker-on", "speaker.wave.2"}, {"speaker-up", "speaker.wave.2"},
    {"speech-bubble-active", "bubble.left.and.bubble.right"},
    {"speech-bubble-important", "exclamationmark.bubble"}, {"square-ellipsis", "ellipsis"},
    {"stacked-bars-1", "chart.bar"}, {"stacked-bars-2", "chart.bar"}, {"stacked-bars-3", "chart.bar"},
    {"stacked-bars-4", "chart.bar"}, {"star-disabled", "star.slash"}, {"stars", "sparkles"},
    {"store", "storefront"}, {"strike-through", "strikethrough"}, {"sun", "sun.max"},
    {"swatch", "swatchpalette"}, {"switch", "switch.2"}, {"tack", "pin"}, {"tack-disabled", "pin.slash"},
    {"temperature", "thermometer"}, {"tennis-ball", "tennisball"}, {"text", "textformat"},
    {"text-input", "text.cursor"}, {"text-selection", "selection.pin.in.out"},
    {"thumbs-down", "hand.thumbsdown"}, {"thumbs-down-filled", "hand.thumbsdown.fill"},
    {"thumbs-up", "hand.thumbsup"}, {"thumbs-up-filled", "hand.thumbsup.fill"},
    {"torch", "flashlight.on.fill"}, {"train", "tram"}, {"two-people", "person.2"},
    {"undo", "arrow.uturn.backward"}, {"upload", "arrow.up.circle"}, {"uppercase", "textformat.abc"},
    {"video-disabled", "video.slash"}, {"wallet", "wallet.pass"}, {"wand", "wand.and.stars"},
    {"warning", "exclamationmark.triangle"}, {"weights", "dumbbell"}, {"wifi-disabled", "wifi.slash"},
    {"windsock", "wind"}, {"wrench-screwdriver", "wrench.and.screwdriver"}, {"wrist-watch", "clock"},
    {"x-mark-circle", "xmark.circle"}, {"x-mark-circle-filled", "xmark.circle.fill"},
    {"x-mark-circle-half-dash", "xmark.circle"}, {"x-mark-top-right-square", "xmark.square"},
};

// Works out a symbol name by spelling alone: "arrow-down-circle-filled" first becomes
// "arrow-down-circle-fill", then "arrow.down.circle.fill".
std::string derivedSymbol(std::string_view stem) {
    std::string out(stem);
    const std::string_view filled = "-filled";
    // The search resumes 5 characters on, just past the "-fill" put in. Starting again at the same
    // place could match the new text: "-filleded" turns into "-filled", which must not be
    // shortened a second time.
    for (std::size_t at = out.find(filled); at != std::string::npos; at = out.find(filled, at + 5)) {
        out.replace(at, filled.size(), "-fill");
    }
    // This has to follow the loop above, whose pattern begins with a dash and would find nothing
    // once the dashes are dots.
    for (char& c : out) {
        if (c == '-') c = '.';
    }
    return out;
}

// Lookup data made from the two lists and the numbered icons. Both containers use a transparent
// comparison, so a string_view can be looked up without building a string.
struct Table {
    // From icon name to symbol. The keys carry the "-16" ending that the lists above leave out.
    std::map<std::string, std::string, std::less<>> exact;
    // The distinct symbols that occur as values in the map; several icons may share one.
    std::set<std::string, std::less<>> symbols;

    Table() {
        // emplace keeps an entry that already exists, so the order of these three steps is a
        // precedence: a name in both lists would keep its derived symbol.
        for (std::string_view stem : derivedStems) exact.emplace(std::string(stem) + "-16", derivedSymbol(stem));
        // "number-00-16" to "number-99-16": up to 50 a circled number, above that a plain sign.
        for (int n = 0; n < 100; ++n) {
            // The key has two digits but the symbol has no leading zero: 7 gives "number-07-16"
            // and "7.circle", 50 gives "50.circle", and 51 gives "number".
            std::string key = "number-";
            key += static_cast<char>('0' + n / 10);
            key += static_cast<char>('0' + n % 10);
            key += "-16";
            exact.emplace(std::move(key), n <= 50 ? std::to_string(n) + ".circle" : std::string("number"));
        }
        for (const auto& [stem, symbol] : listedStems) exact.emplace(std::string(stem) + "-16", std::string(symbol));
        // Must come last, since it gathers the values of the finished map.
        for (const auto& entry : exact) symbols.insert(entry.second);
    }
};

const Table& table() {
    // Built on the first call, which the language makes safe when several threads arrive at once.
    // The table is const after that, so references into it hold for the rest of the run.
    static const Table instance;
    return instance;
}

}  // namespace

// Hands out the shared map itself, not a copy. Its keys end in "-16", so a bare name such as "cog"
// is not found here, though sfSymbol() accepts it.
const std::map<std::string, std::string, std::less<>>& exact() { return table().exact; }

// Always gives a text, even for an unknown name, so a caller cannot tell from the result whether
// the name was in the table.
std::string sfSymbol(std::string_view name) {
    const Table& icons = table();
    if (auto it = icons.exact.find(name); it != icons.exact.end()) return it->second;
    // Removes the 3 characters of the ending when present, so names with and without it meet in
    // the same form.
    std::string_view base = name.ends_with("-16") ? name.substr(0, name.size() - 3) : name;
    // Serves names given without the ending: "cog" is looked up as "cog-16" and gives "gearshape",
    // and "number-07" gives "7.circle".
    if (auto it = icons.exact.find(std::string(base) + "-16"); it != icons.exact.end()) return it->second;
    if (icons.symbols.count(name)) return std::string(name);
    // An unknown name is taken to be a symbol already and returned without the ending: "foo-16"
    // gives "foo", and "foo" stays as it is.
    return std::string(base);
}

}  // namespace RaycastIcons

}  // namespace OrvoCore
