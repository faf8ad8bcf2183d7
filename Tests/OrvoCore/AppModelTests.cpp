/*
 * Checks the rules of an app record: its capabilities, window numbers, equality, JSON form, scope
 * decisions and the addresses built from it. Small builders supply the data: makeRecord() leaves
 * the optional fields absent, fullRecord() fills them, and sampleJSON() gives a tree to edit. Many
 * tests walk a table in which a row takes a fresh value, changes it, compares the outcome and
 * names itself on failure. The JSON tests go from record to text and back, then feed in broken
 * trees and compare exact error messages. Tests share no mutable state, so they can run in any
 * order.
 */
#include "OrvoCore/AppModel.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace OrvoCore;
using Json = nlohmann::json;

namespace {

// NaN compares unequal even to itself, so it is used here as an input; the expected results are
// ordinary numbers or an exception.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

using Caps = std::vector<Capability>;

// The plain starting point: remote, undeclared, no script, no commands and no optional field set.
// Other tests depend on exactly this state, for example the capability tests, where tray and
// script must start out unavailable. The date 1740821400 is 2025-03-01T09:30:00Z, the text that
// sampleJSON() holds.
AppRecord makeRecord() {
    return AppRecord("0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "Mail", AppKind::remote, "https://mail.example.com/inbox",
                     "https://mail.example.com/", std::nullopt, false, {Capability::notifications, Capability::badge},
                     {Capability::badge}, {}, WindowConfig(1200, 800, "default"), "/Users/me/Applications/Mail.app",
                     Platform::Date{1740821400}, "mail.example.com");
}

// A record with every optional field present, for round trips.
AppRecord fullRecord() {
    // Several values are chosen to expose a lossy round trip: text outside ASCII, a capability
    // granted twice, a fractional width, and a button position of 75, -5 that lies outside the 0
    // to 60 range which the TrafficLights constructor enforces.
    AppRecord record("A1B2", "Caf\u00e9 \xF0\x9F\x93\xAC", AppKind::packaged, "orvo-app://a1b2/index.html",
                     "orvo-app://a1b2/", "#112233", true, {Capability::tray, Capability::notifications},
                     {Capability::shortcut, Capability::shortcut},
                     {AppCommand("compose", "New message", "https://x.example/new", {"write", "mail"}),
                      AppCommand("inbox", "Inbox", std::nullopt, {})},
                     WindowConfig(1024.5, 640, "hidden", TrafficLights::stored(75, -5)), "/b/c.app",
                     Platform::Date{1740821400}, "Packaged");
    // The remaining optional fields are set after construction. An absent value and a present but
    // "empty" one are different states, so badgeFromTitle is false rather than unset and script is
    // an empty text rather than missing.
    record.backgroundColor = "white";
    record.catalog = "mail";
    record.also = std::vector<std::string>{"https://a.example", "https://b.example"};
    record.badgeFromTitle = false;
    record.script = "";
    return record;
}

// The record JSON of makeRecord(), as a tree that cases below edit.
Json sampleJSON() {
    // Differs from makeRecord() in one place: it holds a "compose" command, so that cases can edit
    // or break a command. ReadsValuesAsStored adds the same command to the record before
    // comparing. Optional keys are left out altogether.
    return Json::parse(R"({
        "id": "0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "name": "Mail", "kind": "remote",
        "startURL": "https://mail.example.com/inbox", "scope": "https://mail.example.com/",
        "declared": false, "requested": ["notifications", "badge"], "grants": ["badge"],
        "commands": [{"id": "compose", "title": "Compose", "keywords": []}],
        "window": {"width": 1200, "height": 800, "titleBar": "default"},
        "bundlePath": "/Users/me/Applications/Mail.app", "installedAt": "2025-03-01T09:30:00Z",
        "source": "mail.example.com"})");
}

// Goes through text on purpose, so the parser runs as well as the field checks. A tree that breaks
// a rule comes back as an empty optional, without an exception.
std::optional<AppRecord> read(const Json& json) { return AppRecord::fromJSON(json.dump()); }

}  // namespace

// ----------------------------------------------------------------------------- kinds

TEST(AppKind, TextFormsAreExactAndCaseSensitive) {
    EXPECT_EQ(AppKind::fromText("remote"), AppKind::remote);
    EXPECT_EQ(AppKind::fromText("packaged"), AppKind::packaged);
    // A trailing space, other letter case and an unknown word are all refused, so the lookup
    // neither trims nor folds its input.
    for (const char* text : {"Remote", "remote ", "", "PACKAGED", "local"}) EXPECT_FALSE(AppKind::fromText(text)) << text;
    EXPECT_EQ(AppKind::remote.text(), "remote");
    EXPECT_EQ(AppKind::packaged.text(), "packaged");
}

// ------------------------------------------------------------------------ capabilities

TEST(Capability, TextsTitlesAndCanonicalOrder) {
    struct Row {
        Capability capability;
        const char *text, *title, *detail;
    };
    // The order of the rows matters: the loop compares row i with allCases()[i], so the table also
    // fixes the canonical order in which available() is expected to list its results.
    const Row rows[] = {
        {Capability::notifications, "notifications", "Send notifications", "Shown under the app's own name"},
        {Capability::badge, "badge", "Show a Dock badge", "Unread count on its Dock icon"},
        {Capability::commands, "commands", "Add launcher commands", "Its shortcuts appear in Orvo search"},
        {Capability::tray, "tray", "Add a menu bar item", "A status item while the app is running"},
        {Capability::shortcut, "shortcut", "Register global shortcuts", "Keys that work in any app"},
        {Capability::script, "script", "Run its catalog script",
         "Code from Orvo's community catalog, in its pages, signed in as you"},
    };
    // This must stop the test rather than just record a failure, because the loop below indexes
    // allCases() up to 5 and would read past the end of a shorter list.
    ASSERT_EQ(Capability::allCases().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(Capability::allCases()[i], row.capability);
        EXPECT_EQ(row.capability.text(), row.text);
        EXPECT_EQ(row.capability.title(), row.title);
        EXPECT_EQ(row.capability.detail(), row.detail);
        // Closes the circle: the text a capability writes must find the same capability again,
        // which is what stored records rely on.
        EXPECT_EQ(Capability::fromText(row.text), row.capability);
    }
    for (const char* text : {"Badge", " badge", "badge ", "camera", ""}) EXPECT_FALSE(Capability::fromText(text)) << text;
}

// Being packaged or being declared is enough for the wider list, and having both adds nothing
// more. Script is in neither list, since these two arguments say nothing about a catalog script;
// the record's own available() adds it.
TEST(Capability, AvailableByKindAndDeclaration) {
    const Caps basic{Capability::notifications, Capability::badge, Capability::commands};
    const Caps wider{Capability::notifications, Capability::badge, Capability::commands, Capability::tray,
                     Capability::shortcut};
    EXPECT_EQ(Capability::available(AppKind::remote, false), basic);
    EXPECT_EQ(Capability::available(AppKind::remote, true), wider);
    EXPECT_EQ(Capability::available(AppKind::packaged, false), wider);
    EXPECT_EQ(Capability::available(AppKind::packaged, true), wider);
}

TEST(AppRecord, AvailableAddsTrayAndScriptForACatalogScript) {
    struct Row {
        AppKind kind;
        bool declared;
        std::optional<std::string> script;
        Caps expected;
    };
    // Copied into a Caps so that it can stand in the table as an expected value and be compared
    // directly with what available() returns.
    const Caps all(Capability::allCases().begin(), Capability::allCases().end());
    // A script adds tray and script but not shortcut, which still needs a packaged or declared
    // app. The additions go in at their canonical places: a remote, undeclared app with a script
    // gets notifications, badge, commands, tray, script, and a declared one gets shortcut between
    // the last two.
    const Row rows[] = {
        {AppKind::remote, false, std::nullopt, {Capability::notifications, Capability::badge, Capability::commands}},
        {AppKind::remote, false, "run()",
         {Capability::notifications, Capability::badge, Capability::commands, Capability::tray, Capability::script}},
        {AppKind::remote, false, "",  // an empty script still counts
         {Capability::notifications, Capability::badge, Capability::commands, Capability::tray, Capability::script}},
        {AppKind::remote, true, "x", all},
        {AppKind::packaged, false, "x", all},
        {AppKind::packaged, false, std::nullopt,
         {Capability::notifications, Capability::badge, Capability::commands, Capability::tray, Capability::shortcut}},
    };
    for (const Row& row : rows) {
        AppRecord record = makeRecord();
        record.kind = row.kind;
        record.declared = row.declared;
        record.script = row.script;
        // The double negation prints whether a script is present, not its text, which is what
        // tells the rows with an empty script and no script apart.
        EXPECT_EQ(record.available(), row.expected) << row.kind.text() << " " << row.declared << " " << !!row.script;
    }
}

TEST(AppRecord, AllowsNeedsAvailableAndGranted) {
    AppRecord record = makeRecord();  // remote, undeclared, no script
    // Grants are set freely, including ones the record cannot use at this point. allows() must
    // therefore combine the grant with available() each time, rather than trust the list alone.
    record.grants = {Capability::tray, Capability::badge, Capability::badge, Capability::script};
    EXPECT_FALSE(record.allows(Capability::tray));           // granted but not available
    EXPECT_FALSE(record.allows(Capability::script));         // granted but not available
    EXPECT_FALSE(record.allows(Capability::notifications));  // available but not granted
    EXPECT_TRUE(record.allows(Capability::badge));           // duplicates change nothing
    // Only the script changes here, not the grants, yet tray and script become allowed.
    // Availability is thus worked out from the record's present state, and a grant that had no
    // effect before takes effect. Shortcut stays refused, being neither granted nor available.
    record.script = "";
    EXPECT_TRUE(record.allows(Capability::tray));
    EXPECT_TRUE(record.allows(Capability::script));
    EXPECT_FALSE(record.allows(Capability::shortcut));
}

// ----------------------------------------------------------------------- window values

TEST(TrafficLights, MadeValuesAreRoundedHalfAwayFromZeroAndClamped) {
    // x and y go into the constructor; ex and ey are what it must store.
    struct Row {
        double x, y, ex, ey;
    };
    // Rounding and the limits 0 and 60 work together. 12.5 becomes 13 and 59.5 becomes 60, while
    // 2.4999 stays at 2; 60.4 and 70 end at 60, and -3 ends at 0. Infinite input lands on the
    // nearer limit.
    const Row rows[] = {
        {12.5, 18.4, 13, 18}, {-3, 70, 0, 60},   {-0.4, 60.4, 0, 60}, {2.4999, 59.5, 2, 60},
        {-0.0, 0.5, 0, 1},    {-infinity, infinity, 0, 60}, {60, 0, 60, 0},
    };
    for (const Row& row : rows) {
        TrafficLights lights(row.x, row.y);
        EXPECT_EQ(lights.x, row.ex) << row.x;
        EXPECT_EQ(lights.y, row.ey) << row.y;
        // Negative zero equals zero, so the comparison above cannot see it. Inputs such as -0.4
        // round to -0.0, and the sign has to be tested separately to show that a plain zero is
        // stored.
        EXPECT_FALSE(std::signbit(lights.x)) << row.x;
    }
    // stored() keeps its numbers untouched, neither rounded nor clamped. Reading a saved record
    // depends on this, as clamping there would change 75, -5 to 60, 0 and break the round trip.
    EXPECT_EQ(TrafficLights::stored(75, -5).x, 75);
    EXPECT_EQ(TrafficLights::stored(75, -5).y, -5);
}

TEST(TrafficLights, StandardPositionAndStripHeight) {
    // The argument moves x while y is 15 in these three cases. The result still obeys the limits:
    // 70 ends at 60 and -10 at 0.
    EXPECT_EQ(TrafficLights::standard(7.5), TrafficLights::stored(12, 15));
    EXPECT_EQ(TrafficLights::standard(70), TrafficLights::stored(60, 15));
    EXPECT_EQ(TrafficLights::standard(-10), TrafficLights::stored(0, 15));
    // 44 is 15 + 14 + 15: the given height of 14 with the y distance of 15 both above and below
    // it.
    EXPECT_EQ(TrafficLights(20, 15).stripHeight(14), 44);
}

TEST(WindowInsets, FromWindowState) {
    // hidden and fullScreen describe the window, height and rightEdge are the measured inputs, and
    // eh and ew are the expected height and width insets.
    struct Row {
        bool hidden, fullScreen;
        double height, rightEdge, eh, ew;
    };
    // Insets are non-zero only for a hidden title bar outside full screen. Height is rounded to
    // the nearest whole number, so 27.5 gives 28 and 2.4999 gives 2. The widths fit adding 10 and
    // rounding up: 67.2 and 67.01 both give 78, and -10 gives 0. Negative results and NaN become
    // 0.
    const Row rows[] = {
        {true, false, 27.5, 67.2, 28, 78}, {true, true, 27.5, 67.2, 0, 0}, {false, false, 27.5, 67.2, 0, 0},
        {true, false, 28, -30, 28, 0},     {true, false, -2.5, 67.01, 0, 78}, {true, false, notANumber, notANumber, 0, 0},
        {true, false, 2.4999, -10, 2, 0},
    };
    for (const Row& row : rows) {
        WindowInsets insets(row.hidden, row.fullScreen, row.height, row.rightEdge);
        // The two-argument constructor takes the insets as finished values, so the expected side
        // does not pass through the rounding under test.
        EXPECT_EQ(insets, WindowInsets(row.eh, row.ew)) << row.height << " " << row.rightEdge;
    }
    // The estimate needs no measurements; for a hidden title bar it gives the same 28 and 78 as
    // the first row above.
    EXPECT_EQ(WindowInsets::estimate(true), WindowInsets(28.0, 78.0));
    EXPECT_EQ(WindowInsets::estimate(false), WindowInsets(0.0, 0.0));
}

TEST(WindowInsets, CSSValuesAreCutTowardZero) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The pairs come in a fixed order, height first and width second, and the comparison covers
    // names, values and order together.
    EXPECT_EQ(WindowInsets(28.0, 78.0).css(),
              (Pairs{{"--orvo-titlebar-height", "28px"}, {"--orvo-window-controls-width", "78px"}}));
    // Cut, not rounded: 27.9 gives 27px. This differs from the four-argument constructor, which
    // rounds heights before they get this far.
    EXPECT_EQ(WindowInsets(27.9, 0.0).css(),
              (Pairs{{"--orvo-titlebar-height", "27px"}, {"--orvo-window-controls-width", "0px"}}));
    // Values no window produces still give a finite text.
    EXPECT_EQ(WindowInsets(notANumber, infinity).css(), (Pairs{{"--orvo-titlebar-height", "0px"},
                                                   {"--orvo-window-controls-width", "9223372036854775807px"}}));
    // Index 1 is the width. Cutting toward zero turns -2.7 into -2, where rounding down would give
    // -3. The huge negative height is there to show that converting it does not disturb the width.
    EXPECT_EQ(WindowInsets(-1e300, -2.7).css()[1].second, "-2px");
}

TEST(WindowConfig, HidesTitleBarOnlyForExactlyHidden) {
    EXPECT_TRUE(WindowConfig(1, 1, "hidden").hidesTitleBar());
    // The title bar text is free-form, as any text can be stored, so each value other than the
    // exact "hidden" has to behave like a normal title bar.
    for (const char* text : {"Hidden", "hidden ", "default", ""}) EXPECT_FALSE(WindowConfig(1, 1, text).hidesTitleBar());
}

TEST(TitleBarDoubleClick, FromSystemSetting) {
    EXPECT_EQ(TitleBarDoubleClick(std::string_view("Minimize")), TitleBarDoubleClick::minimize);
    EXPECT_EQ(TitleBarDoubleClick(std::string_view("None")), TitleBarDoubleClick::nothing);
    // Zoom is the fallback for anything but the two exact texts, which includes their lower-case
    // forms and a setting that is absent.
    for (const char* text : {"Maximize", "minimize", "none", "Fill", ""})
        EXPECT_EQ(TitleBarDoubleClick(std::string_view(text)), TitleBarDoubleClick::zoom) << text;
    EXPECT_EQ(TitleBarDoubleClick(std::nullopt), TitleBarDoubleClick::zoom);
}

// -------------------------------------------------------------------------- identity

TEST(AppRecord, BundleIdentifiers) {
    EXPECT_EQ(AppRecord::hostBundleID, "io.nimbrel.orvo");
    // The identifier is the host's identifier, then ".web.", then the record id with its letter
    // case kept, as the A1B2 case shows.
    EXPECT_EQ(makeRecord().bundleID(), "io.nimbrel.orvo.web.0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(fullRecord().bundleID(), "io.nimbrel.orvo.web.A1B2");
}

TEST(AppRecord, EqualityComparesEveryField) {
    // fullRecord() is the base because a change such as reset() or pop_back() shows something only
    // if the field starts out filled.
    const AppRecord base = fullRecord();
    EXPECT_EQ(base, fullRecord());
    // Each entry changes one thing, so a field left out of the comparison makes exactly its own
    // entry fail. A new field in AppRecord needs an entry here. The finer cases fix what counts as
    // different: list order, an empty list against an absent one, a keyword list holding one empty
    // text against an empty list, and half a second in the date.
    const std::vector<std::pair<const char*, std::function<void(AppRecord&)>>> changes = {
        {"id", [](AppRecord& r) { r.id = "a1b2"; }},
        {"name", [](AppRecord& r) { r.name = "Cafe"; }},
        {"kind", [](AppRecord& r) { r.kind = AppKind::remote; }},
        {"startURL", [](AppRecord& r) { r.startURL += "x"; }},
        {"scope", [](AppRecord& r) { r.scope += "x"; }},
        {"themeColor", [](AppRecord& r) { r.themeColor.reset(); }},
        {"backgroundColor", [](AppRecord& r) { r.backgroundColor = "black"; }},
        {"catalog", [](AppRecord& r) { r.catalog.reset(); }},
        {"also empty", [](AppRecord& r) { r.also = std::vector<std::string>{}; }},
        {"also absent", [](AppRecord& r) { r.also.reset(); }},
        {"also order", [](AppRecord& r) { std::swap((*r.also)[0], (*r.also)[1]); }},
        {"badgeFromTitle", [](AppRecord& r) { r.badgeFromTitle.reset(); }},
        {"script", [](AppRecord& r) { r.script.reset(); }},
        {"declared", [](AppRecord& r) { r.declared = false; }},
        {"requested order", [](AppRecord& r) { std::swap(r.requested[0], r.requested[1]); }},
        {"grants", [](AppRecord& r) { r.grants.pop_back(); }},
        {"command title", [](AppRecord& r) { r.commands[0].title = "New"; }},
        {"command url", [](AppRecord& r) { r.commands[0].url.reset(); }},
        {"command keywords", [](AppRecord& r) { r.commands[1].keywords = {""}; }},
        {"window width", [](AppRecord& r) { r.window.width = 1024; }},
        {"window titleBar", [](AppRecord& r) { r.window.titleBar = "Hidden"; }},
        {"window lights", [](AppRecord& r) { r.window.trafficLights.reset(); }},
        {"bundlePath", [](AppRecord& r) { r.bundlePath = "/b/C.app"; }},
        {"installedAt by half a second", [](AppRecord& r) { r.installedAt.secondsSince1970 += 0.5; }},
        {"source", [](AppRecord& r) { r.source = "packaged"; }},
    };
    for (const auto& [what, change] : changes) {
        // A fresh copy for each change; reusing one would let an earlier difference hide a field
        // that is not compared.
        AppRecord other = fullRecord();
        change(other);
        EXPECT_FALSE(base == other) << what;
    }
}

TEST(AppRecord, TextsCompareByCanonicalEquivalence) {
    AppRecord precomposed = makeRecord();
    AppRecord decomposed = makeRecord();
    // The same visible letter in two spellings: U+00E9 is the bytes C3 A9, while e followed by
    // U+0301 is 65 CC 81. A byte comparison would call them different. The commands below apply
    // the same test to id, URL and keywords.
    precomposed.name = "Caf\u00e9";
    decomposed.name = "Cafe\u0301";
    precomposed.commands = {AppCommand("\u00e9", "t", "u\u00e9", {"\u00e9"})};
    decomposed.commands = {AppCommand("e\u0301", "t", "ue\u0301", {"e\u0301"})};
    EXPECT_EQ(precomposed, decomposed);
    decomposed.name = "caf\u00e9";  // case still counts
    EXPECT_FALSE(precomposed == decomposed);
}

// ------------------------------------------------------------------------ record JSON

TEST(RecordJSON, FreshRecordLeavesOptionalKeysOut) {
    // Parsed again before checking, so the test does not depend on key order or spacing in the
    // written text.
    Json written = Json::parse(makeRecord().toJSON());
    // Absent optionals are left out, not written as null. Lists are treated differently: an empty
    // command list is still written as [], because the reader requires that key.
    for (const char* key : {"themeColor", "backgroundColor", "catalog", "also", "badgeFromTitle", "script"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(written["installedAt"], "2025-03-01T09:30:00Z");
    EXPECT_EQ(written["kind"], "remote");
    EXPECT_EQ(written["requested"], Json::parse(R"(["notifications","badge"])"));
    EXPECT_EQ(written["commands"], Json::array());
    EXPECT_FALSE(written["window"].contains("trafficLights"));

    AppRecord themed = makeRecord();
    themed.themeColor = "#fff";
    EXPECT_EQ(Json::parse(themed.toJSON())["themeColor"], "#fff");
}

TEST(RecordJSON, RoundTripKeepsEveryFieldInBothStyles) {
    const AppRecord record = fullRecord();
    // The two styles may differ in layout only; either text must read back to an equal record.
    for (auto style : {AppRecord::JSONStyle::pretty, AppRecord::JSONStyle::compact}) {
        std::string text = record.toJSON(style);
        std::optional<AppRecord> back = AppRecord::fromJSON(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, record);
        // These checks must stop the test on failure, since the next lines read through the
        // optional. A stored false has to come back as a present false, not as an absent value.
        ASSERT_TRUE(back->also);
        ASSERT_TRUE(back->badgeFromTitle);
        EXPECT_FALSE(*back->badgeFromTitle);
        EXPECT_EQ(back->window.trafficLights, TrafficLights::stored(75, -5));  // not clamped
    }
    // The tree form skips the text stage, so its shape can be checked directly: false is written
    // out, an empty keyword list stays, and a command without a URL has no "url" key.
    Json written = record.toJSONValue();
    EXPECT_EQ(written["also"].size(), 2u);
    EXPECT_EQ(written["badgeFromTitle"], false);
    EXPECT_EQ(written["commands"][1]["keywords"], Json::array());
    EXPECT_FALSE(written["commands"][1].contains("url"));
    EXPECT_EQ(AppRecord::fromJSONValue(written), record);

    // An empty list must survive as present and empty. If the writer dropped it like an absent
    // value, the record read back would no longer equal the original.
    AppRecord empty = record;
    empty.also = std::vector<std::string>{};
    std::optional<AppRecord> back = AppRecord::fromJSON(empty.toJSON());
    ASSERT_TRUE(back && back->also);
    EXPECT_TRUE(back->also->empty());
}

TEST(RecordJSON, WritingKeepsOnlyWholeSeconds) {
    AppRecord record = makeRecord();
    // The first and last whole seconds of the four-digit years survive too.
    for (double seconds : {1740821400.75, -0.25, -62167219200.0, 253402300799.5}) {
        // Dates are written in whole seconds by rounding down, not by cutting toward zero. So
        // -0.25 becomes -1, one second before the epoch, where cutting would give 0.
        record.installedAt = Platform::Date{seconds};
        std::optional<AppRecord> back = AppRecord::fromJSON(record.toJSON());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->installedAt.secondsSince1970, std::floor(seconds));
        // The copy equals the original exactly when no fraction was lost: true for -62167219200.0,
        // false for 253402300799.5, which comes back as 253402300799.
        EXPECT_EQ(*back == record, seconds == std::floor(seconds)) << seconds;
    }
}

TEST(RecordJSON, WritingFailsForWhatJSONCannotHold) {
    // JSON has no way to write NaN or infinity, and its text must be valid UTF-8: \xff can start
    // nothing, \xc3 lacks its second byte, and \xed\xa0\x80 encodes a surrogate. The two dates lie
    // one second outside the years 0000 to 9999, so they mark the exact edges of the range
    // accepted in the test above.
    const std::vector<std::pair<const char*, std::function<void(AppRecord&)>>> cases = {
        {"NaN width", [](AppRecord& r) { r.window.width = notANumber; }},
        {"infinite height", [](AppRecord& r) { r.window.height = -infinity; }},
        {"NaN button x", [](AppRecord& r) { r.window.trafficLights = TrafficLights::stored(notANumber, 1); }},
        {"infinite button y", [](AppRecord& r) { r.window.trafficLights = TrafficLights::stored(1, infinity); }},
        {"bad UTF-8 name", [](AppRecord& r) { r.name = "a\xff"; }},
        {"bad UTF-8 keyword", [](AppRecord& r) { r.commands = {AppCommand("c", "t", std::nullopt, {"\xc3"})}; }},
        {"bad UTF-8 also", [](AppRecord& r) { r.also = std::vector<std::string>{"\xed\xa0\x80"}; }},
        {"NaN date", [](AppRecord& r) { r.installedAt = Platform::Date{notANumber}; }},
        {"date after year 9999", [](AppRecord& r) { r.installedAt = Platform::Date{253402300800.0}; }},
        {"date before year 0000", [](AppRecord& r) { r.installedAt = Platform::Date{-62167219201.0}; }},
    };
    for (const auto& [what, change] : cases) {
        AppRecord record = makeRecord();
        change(record);
        // The default style, the compact style and the tree form must each refuse. The tree could
        // hold a NaN number without complaint, so the check has to happen before any text is
        // produced.
        EXPECT_THROW(record.toJSON(), Platform::Json::EncodeError) << what;
        EXPECT_THROW(record.toJSON(AppRecord::JSONStyle::compact), Platform::Json::EncodeError) << what;
        EXPECT_THROW(record.toJSONValue(), Platform::Json::EncodeError) << what;
    }
}

TEST(RecordJSON, ReadsValuesAsStored) {
    // Guards the dereference on the next line, which would be undefined on an empty optional.
    ASSERT_TRUE(read(sampleJSON()));
    EXPECT_EQ(*read(sampleJSON()), [] {
        AppRecord r = makeRecord();
        // An AppCommand made from id and title alone has no URL and no keywords, which matches the
        // "compose" entry in sampleJSON().
        r.commands = {AppCommand("compose", "Compose")};
        return r;
    }());

    // edit changes a fresh copy of the sample tree, and check inspects the record read from it.
    struct Row {
        const char* what;
        std::function<void(Json&)> edit;
        std::function<void(const AppRecord&)> check;
    };
    const Row rows[] = {
        {"null optional reads as absent",
         [](Json& j) {
             // Assigning nullptr stores a JSON null under the key. For optional keys this means
             // the same as leaving the key out; for required ones it is an error, as the next test
             // shows.
             for (const char* key : {"themeColor", "backgroundColor", "catalog", "also", "badgeFromTitle", "script"})
                 j[key] = nullptr;
             j["commands"][0]["url"] = nullptr;
             j["window"]["trafficLights"] = nullptr;
         },
         [](const AppRecord& r) {
             EXPECT_FALSE(r.themeColor || r.backgroundColor || r.catalog || r.also || r.badgeFromTitle || r.script);
             EXPECT_FALSE(r.commands[0].url);
             EXPECT_FALSE(r.window.trafficLights);
         }},
        {"unknown keys are ignored at every level",
         [](Json& j) {
             // An extra key is placed at the top, in the window and in a command. The check writes
             // the record again and compares it with the untouched sample, so unknown keys are
             // dropped as well as tolerated.
             j["color"] = "red";
             j["window"]["zoom"] = 2;
             j["commands"][0]["icon"] = true;
         },
         [](const AppRecord& r) { EXPECT_EQ(Json::parse(r.toJSON()), sampleJSON()); }},
        {"stored button position is not clamped",
         [](Json& j) { j["window"]["trafficLights"] = {{"x", 75}, {"y", -5.5}}; },
         [](const AppRecord& r) { EXPECT_EQ(r.window.trafficLights, TrafficLights::stored(75, -5.5)); }},
        {"texts and lists are taken as they are",
         [](Json& j) {
             // Reading does not tidy up: spaces around the name stay, and a capability granted
             // twice stays twice and in its order.
             j["name"] = "  Mail ";
             j["grants"] = {"badge", "badge", "notifications"};
             // Json::array() is needed here, as assigning empty braces would store null, which
             // reads as absent instead of as an empty list.
             j["also"] = Json::array();
             j["badgeFromTitle"] = false;
             j["script"] = "";
         },
         [](const AppRecord& r) {
             EXPECT_EQ(r.name, "  Mail ");
             EXPECT_EQ(r.grants, (Caps{Capability::badge, Capability::badge, Capability::notifications}));
             EXPECT_EQ(r.also, std::vector<std::string>{});
             EXPECT_EQ(r.badgeFromTitle, false);
             EXPECT_EQ(r.script, "");
         }},
        {"numbers in any spelling",
         [](Json& j) { j["window"] = Json::parse(R"({"width": 1.2e3, "height": -0.5, "titleBar": "x"})"); },
         [](const AppRecord& r) { EXPECT_EQ(r.window, WindowConfig(1200, -0.5, "x")); }},
    };
    for (const Row& row : rows) {
        Json json = sampleJSON();
        row.edit(json);
        std::optional<AppRecord> record = read(json);
        // A row is expected to be readable before its check runs, because the check receives the
        // dereferenced record.
        ASSERT_TRUE(record) << row.what;
        row.check(*record);
    }
}

TEST(RecordJSON, AnyBrokenRuleMakesTheWholeRecordUnreadable) {
    // Unreadable, and the reason named when the caller asks for it.
    const auto failure = [](const Json& json) -> std::string {
        // decodeJSONValue() reports the reason by throwing, whereas fromJSON() returns an empty
        // optional. Both are tried on each broken tree, so the two ways of reading cannot drift
        // apart in what they refuse.
        try {
            (void)AppRecord::decodeJSONValue(json);
        } catch (const Platform::Json::DecodeError& error) {
            return error.what();
        }
        // Reached when decoding succeeds. The empty text matches none of the expected messages, so
        // a tree that is wrongly accepted still fails its comparison.
        return "";
    };
    // These are the required keys. A std::string copy is made for each so that the key can be
    // joined into the expected message.
    for (const std::string key : {"id", "name", "kind", "startURL", "scope", "declared", "requested", "grants",
                                  "commands", "window", "bundlePath", "installedAt", "source"}) {
        Json missing = sampleJSON();
        missing.erase(key);
        EXPECT_FALSE(read(missing)) << "missing " << key;
        EXPECT_EQ(failure(missing), "not an app record: missing key \"" + key + "\"");
        // For a required key, null counts as missing and gives the same message, so callers cannot
        // tell the two apart.
        Json null = sampleJSON();
        null[key] = nullptr;
        EXPECT_FALSE(read(null)) << "null " << key;
        EXPECT_EQ(failure(null), "not an app record: missing key \"" + key + "\"");
    }
    // Shared by the cases where the value is a text but not a date in the one accepted form: a
    // real calendar day, whole seconds and a capital Z. A number instead of a text fails earlier,
    // with its own message.
    const std::string notADate = R"("installedAt" is not an ISO 8601 date in whole seconds)";
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string problem;
    };
    // The message spells out the path to the problem from the outside in, counting list items from
    // 1. For keywords {"a", 2} in the first command it reads "commands" item 1, then "keywords"
    // item 2, then the rule that was broken. Changing the wording in the decoder means changing it
    // here.
    const Case cases[] = {
        {"kind Remote", [](Json& j) { j["kind"] = "Remote"; }, R"("kind" is not a known kind)"},
        {"grants camera", [](Json& j) { j["grants"] = {"badge", "camera"}; }, R"("grants" item 2 is not a known capability)"},
        {"requested Badge", [](Json& j) { j["requested"] = {"Badge"}; }, R"("requested" item 1 is not a known capability)"},
        {"capability not a text", [](Json& j) { j["requested"] = {1}; },
         R"("requested" item 1: "requested" is not a string)"},
        {"command without keywords", [](Json& j) { j["commands"][0].erase("keywords"); },
         R"("commands" item 1: missing key "keywords")"},
        {"command without title", [](Json& j) { j["commands"][0].erase("title"); },
         R"("commands" item 1: missing key "title")"},
        {"command not an object", [](Json& j) { j["commands"] = {"compose"}; },
         R"("commands" item 1: the JSON is not an object)"},
        {"keyword not a text", [](Json& j) { j["commands"][0]["keywords"] = {"a", 2}; },
         R"("commands" item 1: "keywords" item 2: "keywords" is not a string)"},
        {"url not a text", [](Json& j) { j["commands"][0]["url"] = 5; }, R"("commands" item 1: "url" is not a string)"},
        {"fractional seconds", [](Json& j) { j["installedAt"] = "2025-03-01T09:30:00.250Z"; }, notADate},
        {"offset instead of Z", [](Json& j) { j["installedAt"] = "2025-03-01T10:30:00+01:00"; }, notADate},
        {"lower-case z", [](Json& j) { j["installedAt"] = "2025-03-01T09:30:00z"; }, notADate},
        {"no such day", [](Json& j) { j["installedAt"] = "2025-02-30T09:30:00Z"; }, notADate},
        {"date as a number", [](Json& j) { j["installedAt"] = 1740821400; }, R"("installedAt" is not a string)"},
        {"boolean width", [](Json& j) { j["window"]["width"] = true; }, R"("window": "width" is not a number)"},
        {"text height", [](Json& j) { j["window"]["height"] = "800"; }, R"("window": "height" is not a number)"},
        {"window without titleBar", [](Json& j) { j["window"].erase("titleBar"); },
         R"("window": missing key "titleBar")"},
        {"window a list", [](Json& j) { j["window"] = Json::array(); }, R"("window" is not a JSON object)"},
        {"button position without y", [](Json& j) { j["window"]["trafficLights"] = {{"x", 1}}; },
         R"("window": "trafficLights": missing key "y")"},
        {"boolean button x", [](Json& j) { j["window"]["trafficLights"] = {{"x", false}, {"y", 1}}; },
         R"("window": "trafficLights": "x" is not a number)"},
        {"button position not an object", [](Json& j) { j["window"]["trafficLights"] = {1, 2}; },
         R"("window": "trafficLights" is not a JSON object)"},
        {"number declared", [](Json& j) { j["declared"] = 1; }, R"("declared" is not a boolean)"},
        {"number badgeFromTitle", [](Json& j) { j["badgeFromTitle"] = 0; }, R"("badgeFromTitle" is not a boolean)"},
        {"optional text of another kind", [](Json& j) { j["themeColor"] = 0xffffff; }, R"("themeColor" is not a string)"},
        {"also with a number", [](Json& j) { j["also"] = {"https://a.example", 1}; },
         R"("also" item 2: "also" is not a string)"},
        {"also a text", [](Json& j) { j["also"] = "https://a.example"; }, R"("also" is not a list)"},
        {"grants an object", [](Json& j) { j["grants"] = Json::object(); }, R"("grants" is not a list)"},
        {"id a number", [](Json& j) { j["id"] = 7; }, R"("id" is not a string)"},
        {"a list", [](Json& j) { j = Json::array(); }, "the JSON is not an object"},
    };
    for (const auto& [what, edit, problem] : cases) {
        // Each case breaks a fresh copy, so the message belongs to that one edit and not to an
        // earlier one.
        Json json = sampleJSON();
        edit(json);
        EXPECT_FALSE(read(json)) << what;
        EXPECT_EQ(failure(json), "not an app record: " + problem) << what;
    }
    // The counterpart to the failures: on a good tree the throwing form returns the same record as
    // the optional form.
    EXPECT_EQ(AppRecord::decodeJSONValue(sampleJSON()), *read(sampleJSON()));
    // Covers text that is not JSON, valid JSON that is not an object, and an object that lacks
    // required keys.
    for (const char* text : {"", "[]", "null", "\"record\"", "{", "{\"id\":\"x\"}"})
        EXPECT_FALSE(AppRecord::fromJSON(text)) << text;
    // A parser that calls itself once per bracket could run out of stack on 100000 levels. The
    // reader has to come back with no record instead.
    std::string deep(100000, '[');
    EXPECT_FALSE(AppRecord::fromJSON(deep));
}

// ------------------------------------------------------------------------ scope rules

namespace {

using TestSupport::url;

AppRecord recordWithScope(std::string scope, std::string id = "a1b2") {
    AppRecord record = makeRecord();
    record.id = std::move(id);
    record.scope = std::move(scope);
    return record;
}

}  // namespace

TEST(Scope, ContainsFollowsTheOriginAndPathRules) {
    struct Row {
        const char *scope, *address;
        bool inside;
    };
    // Paths match at segment borders, so /app covers /app/x but not /apple, and a scope of /app/
    // also covers /app itself. Scheme, host and effective port must agree first, which is why :443
    // on https matches and :8443 does not. In /app/%CC%81x the decoded accent joins the slash
    // before it into one character, so the border after /app is gone and the address is outside.
    const Row rows[] = {
        // A scope path ending in "/".
        {"https://example.com/app/", "https://example.com/app", true},
        {"https://example.com/app/", "https://example.com/app/", true},
        {"https://example.com/app/", "https://example.com/app/docs/1", true},
        {"https://example.com/app/", "https://example.com/apple", false},
        {"https://example.com/app/", "https://example.com/App/docs", false},
        {"https://example.com/app/", "https://example.com/ap", false},
        {"https://example.com/app/", "https://example.com/", false},
        {"https://example.com/app/", "http://example.com/app/", false},
        {"https://example.com/app/", "https://example.com:443/app/x", true},
        {"https://example.com/app/", "https://example.com:8443/app/x", false},
        {"https://example.com/app/", "https://sub.example.com/app/", false},
        {"https://example.com/app/", "https://example.com.evil.net/app/", false},
        // A scope path without the final "/".
        {"https://example.com/app", "https://example.com/app", true},
        {"https://example.com/app", "https://example.com/app/", true},
        {"https://example.com/app", "https://example.com/app/x", true},
        {"https://example.com/app", "https://example.com/apple", false},
        {"https://example.com/app", "https://example.com", false},
        // An empty or root scope path covers the whole origin.
        {"https://example.com", "https://example.com", true},
        {"https://example.com", "https://example.com/any/thing", true},
        {"https://example.com/", "https://example.com", true},
        {"https://example.com/", "https://example.com/x", true},
        {"https://example.com/", "https://example.org/", false},
        // Case: schemes and hosts are case-blind, paths are not.
        {"https://example.com/app/", "HTTPS://EXAMPLE.COM/app/x", true},
        {"HTTPS://Example.COM/app/", "https://example.com/app/x", true},
        {"https://example.com/app/", "HTTPS://EXAMPLE.COM/APP/x", false},
        // Query, fragment and user information play no part; escapes compare decoded.
        {"https://example.com/app/", "https://example.com/app/x?q=1#top", true},
        {"https://example.com/app/", "https://example.com/apple?next=/app/#/app/", false},
        {"https://example.com/app/?q=1", "https://example.com/app/x", true},
        {"https://example.com/app/", "https://user:pw@example.com/app/x", true},
        {"https://example.com/~me/", "https://example.com/%7Eme/page", true},
        {"https://example.com/%7eme/", "https://example.com/~me/page", true},
        {"https://example.com/%61pp/", "https://example.com/app/x", true},
        // Texts compare by canonical equivalence, as whole characters.
        {"https://example.com/caf%C3%A9/", "https://example.com/cafe%CC%81/x", true},
        {"https://example.com/app", "https://example.com/app/%CC%81x", false},
        // Ports: explicit ones count whatever the scheme.
        {"http://example.com/", "http://example.com:80/x", true},
        {"https://example.com/", "https://example.com:80/x", false},
        {"http://localhost:8080/", "http://localhost:8080/x", true},
        {"http://localhost:8080/", "http://localhost/x", false},
        // Hosts: both absent is agreement, one absent is not.
        {"x-app:/docs/", "x-app:/docs/1", true},
        {"x-app:/docs/", "x-app://h/docs/1", false},
        {"x-app://h/docs/", "x-app:/docs/1", false},
        {"https://[::1]/", "https://[::1]:443/a", true},
    };
    // The address comes first and the scope second; the relation is not symmetric, so swapping
    // them changes the result.
    for (const Row& row : rows)
        EXPECT_EQ(Scope::contains(url(row.address), url(row.scope)), row.inside) << row.address << " in " << row.scope;
}

TEST(Scope, EffectivePort) {
    // An explicit port wins. Otherwise http gives 80 in either letter case, and the other rows
    // give 443, including ftp, ws, mailto and an address with no scheme at all.
    const std::pair<const char*, int> rows[] = {
        {"http://a.com/", 80},      {"HTTP://a.com/", 80},     {"https://a.com/", 443}, {"ws://a.com/", 443},
        {"wss://a.com/", 443},      {"ftp://a.com/", 443},     {"//a.com/x", 443},      {"https://a.com:80/", 80},
        {"http://a.com:8080/", 8080}, {"x-app://h:1/", 1},     {"mailto:a@b.com", 443},
    };
    for (const auto& [text, port] : rows) EXPECT_EQ(Scope::effectivePort(url(text)), port) << text;
}

TEST(Scope, SameOrigin) {
    struct Row {
        const char *a, *b;
        bool same;
    };
    // Both addresses need a host that is not empty, so mailto and file addresses do not match even
    // their own kind. This is stricter than contains(), where two absent hosts agree. Scheme and
    // host ignore letter case, and a default port equals the same port written out.
    const Row rows[] = {
        {"http://a.com:80/x", "http://a.com/y", true},
        {"https://A.com/x", "HTTPS://a.COM:443", true},
        {"https://a.com/", "http://a.com/", false},
        {"https://a.com/", "https://a.com:8443/", false},
        {"https://a.com/", "https://b.a.com/", false},
        {"file:///x", "file:///y", false},  // the first host is empty
        {"mailto:x@a.com", "mailto:x@a.com", false},
        {"x-app:/a", "x-app://h/a", false},
        {"//a.com/x", "https://a.com/", false},
    };
    for (const Row& row : rows) EXPECT_EQ(Scope::sameOrigin(url(row.a), url(row.b)), row.same) << row.a << " " << row.b;
}

TEST(Scope, NewWindowDecision) {
    using W = Scope::NewWindow;
    // The address of the new window is judged against this scope, so /app/x is inside and
    // other.com is outside.
    const Platform::Url scope = url("https://example.com/app/");
    struct Row {
        // An absent address is its own case, separate from about:blank, though both lead to the
        // same decisions in the table.
        std::optional<const char*> address;
        bool linkClick, sized;
        W expected;
    };
    // sized matters only when there was no link click; such a request becomes a popup wherever it
    // points. Otherwise an address inside the scope stays in the same window and one outside goes
    // to the browser. With no address or about:blank there is nothing to judge by scope, so a
    // click gives the same window and anything else a popup.
    const Row rows[] = {
        {std::nullopt, true, false, W::sameWindow},       {std::nullopt, true, true, W::sameWindow},
        {std::nullopt, false, false, W::popup},           {std::nullopt, false, true, W::popup},
        {"about:blank", true, false, W::sameWindow},      {"ABOUT:blank", false, false, W::popup},
        {"about:blank", false, true, W::popup},           {"https://example.com/app/x", true, false, W::sameWindow},
        {"https://example.com/app/x", true, true, W::sameWindow}, {"https://example.com/app/x", false, true, W::popup},
        {"https://example.com/app/x", false, false, W::sameWindow}, {"https://other.com/", true, false, W::browser},
        {"https://other.com/", true, true, W::browser},   {"https://other.com/", false, false, W::browser},
        {"https://other.com/", false, true, W::popup},
    };
    for (const Row& row : rows) {
        std::optional<Platform::Url> address;
        // Left empty for the rows without an address, since there is no text to parse.
        if (row.address) address = url(*row.address);
        EXPECT_EQ(Scope::newWindow(address, scope, row.linkClick, row.sized), row.expected)
            << row.address.value_or("(none)") << " click " << row.linkClick << " sized " << row.sized;
    }
}

// ---------------------------------------------------------------------- app addresses

TEST(AppAddresses, SchemeReturnAndCommandAddresses) {
    const AppRecord record = recordWithScope("https://app.example.com/", "a1b2");
    // The scheme is "orvo-" plus the record id, and the return address is built on it. The scope
    // plays no part in either, and the id keeps its letter case.
    EXPECT_EQ(record.urlScheme(), "orvo-a1b2");
    EXPECT_EQ(record.returnURL(), "orvo-a1b2://open");
    EXPECT_EQ(recordWithScope("", "A1B2").returnURL(), "orvo-A1B2://open");

    // A command id may hold any text, so characters with a meaning in addresses are escaped. In
    // "a?b#c" the ? and # become %3F and %23; left as they are, they would begin a query and a
    // fragment and cut the id down to "a".
    const std::pair<const char*, const char*> commands[] = {
        {"compose", "orvo-a1b2://command/compose"},
        {"new mail", "orvo-a1b2://command/new%20mail"},
        {"a?b#c", "orvo-a1b2://command/a%3Fb%23c"},
        {"caf\u00e9", "orvo-a1b2://command/caf%C3%A9"},
        // Each id is one path segment naming exactly that command: "/" is encoded, and
        // an id of dots alone keeps its dots from reading as "here" or "up".
        {"..", "orvo-a1b2://command/%2E%2E"},
        {".", "orvo-a1b2://command/%2E"},
        {"../x", "orvo-a1b2://command/..%2Fx"},
        {"a/", "orvo-a1b2://command/a%2F"},
        {"...", "orvo-a1b2://command/..."},
    };
    for (const auto& [id, expected] : commands) {
        std::optional<Platform::Url> address = record.openURL(AppCommand(id, "t"));
        ASSERT_TRUE(address) << id;
        EXPECT_EQ(address->text(), expected);
        EXPECT_EQ(address->host(), "command");
        // Parsing the text again must not change it. This matters most for %2E%2E, which would
        // lose the command if it were decoded and resolved as a step up.
        EXPECT_EQ(Platform::Url::parse(address->text())->text(), expected);
    }
    EXPECT_EQ(recordWithScope("", "A1B2").openURL(AppCommand("x", "t"))->text(), "orvo-A1B2://command/x");
    // A record id a scheme cannot hold gives no address.
    for (const char* badID : {"a b", "a_b", "a/b", "a:b", "caf\u00e9"})
        EXPECT_FALSE(recordWithScope("", badID).openURL(AppCommand("x", "t"))) << badID;
}

TEST(AppAddresses, BrowserSignInCarriesTheReturnAddressLast) {
    const AppRecord record = recordWithScope("https://app.example.com/app/");
    struct Row {
        const char* address;
        std::optional<const char*> page;
        std::optional<const char*> expected;
    };
    const Row rows[] = {
        {"https://app.example.com/app/login", std::nullopt,
         "https://app.example.com/app/login?orvo_return=orvo-a1b2://open"},
        {"https://app.example.com/app/login?a=1&orvo_return=x", std::nullopt,
         "https://app.example.com/app/login?a=1&orvo_return=orvo-a1b2://open"},
        {"https://app.example.com/app/login?orvo_return=x&a=1&orvo_return=y", std::nullopt,
         "https://app.example.com/app/login?a=1&orvo_return=orvo-a1b2://open"},
        // Other items keep their bytes; the name test is on the decoded, case-sensitive name.
        {"https://app.example.com/app/login?orvo%5Freturn=x&q=a%20b+c&&ORVO_RETURN=1", std::nullopt,
         "https://app.example.com/app/login?q=a%20b+c&&ORVO_RETURN=1&orvo_return=orvo-a1b2://open"},
        {"HTTPS://app.example.com/app/login?a=1#done", std::nullopt,
         "HTTPS://app.example.com/app/login?a=1&orvo_return=orvo-a1b2://open#done"},
        // Outside the scope: only with a page on the address's own origin.
        {"https://auth.example.net/login", std::nullopt, std::nullopt},
        {"https://auth.example.net/login", "https://AUTH.example.net/start",
         "https://auth.example.net/login?orvo_return=orvo-a1b2://open"},
        {"https://auth.example.net/login", "https://app.example.com/app/", std::nullopt},
        // The scheme test comes first.
        {"mailto:me@app.example.com", "mailto:me@app.example.com", std::nullopt},
        {"ftp://app.example.com/app/x", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        std::optional<Platform::Url> page;
        // The page matters for addresses outside the scope: it has to share the address's origin.
        // The first rows leave it empty, as an address inside the scope needs no page.
        if (row.page) page = url(*row.page);
        std::optional<Platform::Url> result = record.browserSignInURL(url(row.address), page);
        if (!row.expected) {
            // The message after << is evaluated only when the check fails, that is when result
            // holds a value, so reading its text there is valid.
            EXPECT_FALSE(result) << row.address << " gave " << result->text();
            continue;
        }
        ASSERT_TRUE(result) << row.address;
        EXPECT_EQ(result->text(), *row.expected);
        // Looks the value up by name as well, which shows that no older orvo_return is found in
        // front of the new one.
        EXPECT_EQ(result->queryValue("orvo_return"), "orvo-a1b2://open");
    }
    // A scope of another scheme: the address is inside, but is not http(s).
    EXPECT_FALSE(recordWithScope("x-app://a1b2/").browserSignInURL(url("x-app://a1b2/login")));
}

TEST(AppAddresses, AcceptsReturn) {
    const AppRecord record = recordWithScope("https://app.example.com/app/");
    struct Row {
        const char* address;
        std::optional<const char*> origin;
        bool accepted;
    };
    // An address inside the scope is accepted whatever the origin is. Outside it, the address must
    // be https and share the origin of the sign-in: AUTH.Example.NET:443 matches auth.example.net,
    // port 8443 does not, and the http pair is refused although its two origins are the same.
    const Row rows[] = {
        {"https://app.example.com/app/done", std::nullopt, true},
        {"https://app.example.com/app/done", "https://elsewhere.net/", true},
        {"https://auth.example.net/back", std::nullopt, false},
        {"https://auth.example.net/back", "https://AUTH.Example.NET:443/start", true},
        {"https://auth.example.net/back", "https://auth.example.net:8443/start", false},
        {"https://auth.example.net/back", "http://auth.example.net/start", false},
        {"http://auth.example.net/back", "http://auth.example.net/start", false},
        {"https://app.example.com/apple", std::nullopt, false},
    };
    for (const Row& row : rows) {
        std::optional<Platform::Url> origin;
        if (row.origin) origin = url(*row.origin);
        EXPECT_EQ(record.acceptsReturn(url(row.address), origin), row.accepted)
            << row.address << " with " << row.origin.value_or("(none)");
    }
}

TEST(AppAddresses, UnparseableScopeRefusesEverything) {
    const AppRecord record = recordWithScope("");
    // Address and origin match here, which would be enough for a record with a usable scope.
    // Without one, the origin rule is not allowed to stand in for it, and the record has no window
    // scope either.
    EXPECT_FALSE(record.acceptsReturn(url("https://app.example.com/"), url("https://app.example.com/")));
    EXPECT_FALSE(record.browserSignInURL(url("https://app.example.com/"), url("https://app.example.com/")));
    EXPECT_FALSE(record.windowScope(url("https://app.example.com/")));
}

TEST(AppAddresses, WindowScopePrefersTheFirstMatchingAlso) {
    AppRecord record = recordWithScope("https://app.example.com/app/");
    // The record's own scope is the fallback even though this address lies outside it, so the
    // result does not prove that the address is inside.
    EXPECT_EQ(record.windowScope(url("https://cdn.example.net/x"))->text(), "https://app.example.com/app/");
    record.also = std::vector<std::string>{"", "https://accounts.example.net", "https://cdn.example.net/",
                                           "https://cdn.example.net/x"};
    EXPECT_EQ(record.windowScope(url("https://cdn.example.net/x"))->text(), "https://cdn.example.net/");
    EXPECT_EQ(record.windowScope(url("https://accounts.example.net/login"))->text(), "https://accounts.example.net");
    EXPECT_EQ(record.windowScope(url("https://other.net/"))->text(), "https://app.example.com/app/");
    // With the fallback gone, an address that matches no entry gets no scope, while one that
    // matches an entry in the list still gets that entry.
    record.scope = "";
    EXPECT_FALSE(record.windowScope(url("https://other.net/")));
    EXPECT_EQ(record.windowScope(url("https://cdn.example.net/y"))->text(), "https://cdn.example.net/");
}
