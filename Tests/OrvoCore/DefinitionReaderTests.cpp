/*
 * Checks how a web app's definition is gathered from several sources, held to one origin, and
 * later merged into an installed record. The read tests fill an in-memory web, hand its fetch
 * function to the reader and judge the result and, where it matters, the log of requested
 * addresses, so an unwanted request fails a test just as a wrong value does. A further test
 * applies the origin rules to a hand-built definition without fetching, and the last one refreshes
 * an installed record from a fresh one. Each test builds its own web; only the address constants
 * and small builders are shared.
 */
#include "OrvoCore/DefinitionReader.hpp"

#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using OrvoCore::AppCommand;
using OrvoCore::AppDefinition;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::Capability;
using OrvoCore::WindowConfig;
namespace DefinitionReader = OrvoCore::DefinitionReader;
using Platform::Url;

namespace {

using TestSupport::url;

// A small web: address -> body and final address. It behaves like the runtime's fetch
// (nothing for an unknown address or a body over the limit) and records every call.
struct FakeWeb {
    struct Page {
        std::string body;
        std::string finalURL;  // empty: the address itself
    };
    std::map<std::string, Page> pages;
    std::vector<std::pair<std::string, std::int64_t>> calls;
    // When false, fetch hands over bodies larger than the limit, which leaves the size check to
    // the reader.
    bool honourLimits = true;

    // A second add for one address replaces the first page. The key must equal the text of the
    // requested Url character for character, otherwise the lookup finds nothing.
    void add(const std::string& address, std::string body, std::string finalURL = "") {
        pages[address] = {std::move(body), std::move(finalURL)};
    }

    // The returned function captures this, so the FakeWeb must outlive it and must not be moved or
    // copied in between: pages and calls are reached through the original object.
    DefinitionReader::Fetch fetch() {
        return [this](const Url& address, std::int64_t limit) -> std::optional<DefinitionReader::Response> {
            // Logged before the lookup, so requests for unknown addresses and for oversized bodies
            // appear in calls too. That is why the well-known address shows up in tests that never
            // add it.
            calls.emplace_back(address.text(), limit);
            auto found = pages.find(address.text());
            if (found == pages.end()) return std::nullopt;
            // A body of exactly the limit still passes; only a longer one counts as no answer.
            if (honourLimits && static_cast<std::int64_t>(found->second.body.size()) > limit) return std::nullopt;
            const std::string& final = found->second.finalURL.empty() ? address.text() : found->second.finalURL;
            return DefinitionReader::Response{found->second.body, url(final)};
        };
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.first);
        return out;
    }
};

// The three addresses are built from top to bottom during static initialisation, so site has to
// stay first.
const std::string site = "https://app.example.com";
const std::string wellKnown = site + "/.well-known/orvo.json";
const std::string start = site + "/mail/inbox";

// The title, link and extra head are pasted in unescaped. An empty manifest leaves the link out
// altogether, which gives a page that offers no manifest to fetch.
std::string htmlPage(const std::string& title, const std::string& manifest = "/manifest.json",
                     const std::string& extraHead = "") {
    return "<!doctype html><html><head><title>" + title + "</title>" + extraHead +
           (manifest.empty() ? "" : "<link rel=\"manifest\" href=\"" + manifest + "\">") + "</head><body></body></html>";
}

// The defaults are the strict case: confined to the origin, no catalog definition, the inbox page.
// The web is taken by reference so that its call log can be checked afterwards.
std::optional<DefinitionReader::Result> read(FakeWeb& web, bool stayOnOrigin = true,
                                             const std::optional<AppDefinition>& catalog = std::nullopt,
                                             const std::string& page = start) {
    return DefinitionReader::read(url(page), stayOnOrigin, catalog, web.fetch());
}

// The start address lies on the test site, so it is kept for pages of that site and dropped for a
// page of any other origin.
AppDefinition catalogDefinition(const std::string& name) {
    AppDefinition d;
    d.name = name;
    d.startURL = url(site + "/mail/");
    return d;
}

// --------------------------------------------------------------------------------- read

TEST(DefinitionReaderRead, SourcesInOrderWithTheirLimits) {
    FakeWeb web;
    // This source gives no start address, so the one expected below has to come from the manifest,
    // where "/mail/" resolves against the site.
    web.add(wellKnown, R"({"name": "A", "capabilities": ["tray"]})");
    web.add(start, htmlPage("C"));
    web.add(site + "/manifest.json", R"({"name": "B", "short_name": "b", "start_url": "/mail/",
                                         "orvo": {"capabilities": ["badge", "tray"]}})");
    std::optional<DefinitionReader::Result> r = read(web);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "A");
    EXPECT_EQ(r->definition.startURL, url(site + "/mail/"));
    // Both lists are united: tray is named by both sources but appears once, and it comes before
    // badge although the manifest lists badge first.
    EXPECT_EQ(r->definition.capabilities, (std::vector<Capability>{Capability::tray, Capability::badge}));
    EXPECT_TRUE(r->definition.declared);
    EXPECT_EQ(r->page, url(start));
    // Comparing the pairs fixes three things at once: the order of the requests, the byte limit
    // passed with each, and that nothing else is fetched.
    EXPECT_EQ(web.calls, (std::vector<std::pair<std::string, std::int64_t>>{
                             {wellKnown, 200000}, {start, 5000000}, {site + "/manifest.json", 500000}}));
}

TEST(DefinitionReaderRead, NamePrecedence) {
    // The three webs remove one source at a time. The catalog's D wins over the manifest's B, B
    // wins over the page title C, and C is used when nothing else gives a name.
    FakeWeb withCatalog;
    withCatalog.add(start, htmlPage("C"));
    withCatalog.add(site + "/manifest.json", R"({"name": "B"})");
    EXPECT_EQ(read(withCatalog, true, catalogDefinition("D"))->definition.name, "D");

    FakeWeb manifestOnly;
    manifestOnly.add(start, htmlPage("C"));
    manifestOnly.add(site + "/manifest.json", R"({"name": "B"})");
    EXPECT_EQ(read(manifestOnly)->definition.name, "B");

    FakeWeb pageOnly;
    // The padded title also shows that surrounding spaces are trimmed.
    pageOnly.add(start, htmlPage("  C  ", "", R"(<meta name="theme-color" content="#000000">)"));
    std::optional<DefinitionReader::Result> r = read(pageOnly);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "C");
    EXPECT_FALSE(r->definition.themeColor);  // a theme colour from the page is never used
    EXPECT_FALSE(r->definition.declared);
    // Without a manifest link there is no third request; the reader does not try a usual manifest
    // path by itself.
    EXPECT_EQ(pageOnly.addresses(), (std::vector<std::string>{wellKnown, start}));
}

TEST(DefinitionReaderRead, ThemeColourOnlyFromDefinitions) {
    FakeWeb web;
    // The relative link "m.json" on the page /mail/inbox resolves to /mail/m.json, so the manifest
    // must be registered there to be found.
    web.add(start, htmlPage("C", "m.json", R"(<meta name="theme-color" content="#000000">)"));
    web.add(site + "/mail/m.json", R"({"theme_color": "#1a73e8", "icons": [{"src": "i.png", "sizes": "64x64"}]})");
    std::optional<DefinitionReader::Result> r = read(web);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.themeColor, "#1a73e8");
    // Relative addresses in the manifest resolve against the manifest's address as linked.
    ASSERT_EQ(r->definition.icons.size(), 1u);
    EXPECT_EQ(r->definition.icons[0].url, url(site + "/mail/i.png"));
}

TEST(DefinitionReaderRead, UnreadableWellKnownFileIsSkipped) {
    // The second and third bodies are valid JSON but not objects. They are skipped just like text
    // that does not parse, and the later sources still supply the name.
    for (const char* body : {"not json", "[1, 2]", "\"text\""}) {
        FakeWeb web;
        web.add(wellKnown, body);
        web.add(start, htmlPage("Page"));
        web.add(site + "/manifest.json", R"({"name": "Manifest"})");
        std::optional<DefinitionReader::Result> r = read(web);
        ASSERT_TRUE(r) << body;
        EXPECT_EQ(r->definition.name, "Manifest") << body;
        // A file that was fetched but could not be used must not mark the definition as declared.
        EXPECT_FALSE(r->definition.declared) << body;
    }
    FakeWeb declaredByManifest;
    declaredByManifest.add(wellKnown, "[]");
    declaredByManifest.add(start, htmlPage("Page"));
    // An "orvo" object is enough to make the definition declared, even an empty one.
    declaredByManifest.add(site + "/manifest.json", R"({"orvo": {}})");
    EXPECT_TRUE(read(declaredByManifest)->definition.declared);
}

TEST(DefinitionReaderRead, WellKnownAddressesResolveAgainstTheWellKnownFile) {
    FakeWeb web;
    // The third argument makes the fetch report a different final address for this file, as after
    // a redirect.
    web.add(wellKnown, R"({"start_url": "../app/", "commands": [{"id": "n", "title": "New", "url": "new"}]})",
            site + "/moved/orvo.json");
    web.add(start, htmlPage("Page", ""));
    std::optional<DefinitionReader::Result> r = read(web);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.startURL, url(site + "/app/"));
    // Only the command tells the two bases apart: "../app/" gives /app/ from either folder, while
    // "new" gives /.well-known/new from the requested address and would give /moved/new from the
    // final one.
    EXPECT_EQ(r->definition.commands.at(0).url, site + "/.well-known/new");
}

TEST(DefinitionReaderRead, Limits) {
    FakeWeb bigManifest;
    bigManifest.add(start, htmlPage("Page"));
    // The filler alone is 500000 bytes, so the surrounding JSON pushes the body over the manifest
    // limit. The fetch returns nothing and the name falls back to the page title.
    bigManifest.add(site + "/manifest.json", R"({"name": "M", "x": ")" + std::string(500000, 'x') + "\"}");
    EXPECT_EQ(read(bigManifest)->definition.name, "Page");

    FakeWeb bigPage;
    // The markup plus 5000000 spaces exceeds the page limit. With no page, no declaration and no
    // catalog definition there is no result at all.
    bigPage.add(start, htmlPage("Page") + std::string(5000000, ' '));
    EXPECT_FALSE(read(bigPage));

    // Only the first 600000 bytes of the page are read.
    FakeWeb lateManifest;
    // The whole page is far below the fetch limit, so it arrives complete. The title sits in the
    // part that is read, but the link starts beyond it and its manifest is never requested.
    lateManifest.add(start, "<title>Late</title>" + std::string(600000, ' ') + "<link rel=manifest href=/manifest.json>");
    lateManifest.add(site + "/manifest.json", R"({"name": "M"})");
    std::optional<DefinitionReader::Result> r = read(lateManifest);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "Late");
    EXPECT_EQ(lateManifest.addresses(), (std::vector<std::string>{wellKnown, start}));

    // A character cut at the 600000th byte does not upset the reading.
    FakeWeb cut;
    std::string body = "<title>T</title>";
    // The title takes 16 bytes and the padding 599983, which makes 599999. The first byte of the
    // two-byte letter is therefore byte 600000 and its second byte falls outside the part that is
    // read.
    body += std::string(600000 - 1 - body.size(), ' ') + "\xC3\xA9<link rel=manifest href=/manifest.json>";
    cut.add(start, body);
    EXPECT_EQ(read(cut)->definition.name, "T");
    EXPECT_EQ(cut.addresses(), (std::vector<std::string>{wellKnown, start}));
    FakeWeb badBytes;
    badBytes.add(start, "<title>a\xC3</title>");
    // The lone lead byte becomes U+FFFD, the replacement character, and the rest of the title is
    // kept.
    EXPECT_EQ(read(badBytes)->definition.name, "a\xEF\xBF\xBD");
}

TEST(DefinitionReaderRead, RedirectOffTheOrigin) {
    const std::string elsewhere = "https://login.example.net/signin";
    // Confined, with a declaration: the well-known definition for the page that was passed in.
    FakeWeb declared;
    // Being declared does not lift the confinement: the foreign start address and the "off"
    // command are dropped, while "/on" resolves to the site and stays.
    declared.add(wellKnown, R"({"name": "A", "start_url": "https://evil.example.org/",
                                "commands": [{"id": "off", "title": "Off", "url": "https://evil.example.org/x"},
                                             {"id": "on", "title": "On", "url": "/on"}]})");
    declared.add(start, htmlPage("Sign in", "https://login.example.net/manifest.json"), elsewhere);
    std::optional<DefinitionReader::Result> r = read(declared);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->page, url(start));
    EXPECT_EQ(r->definition.name, "A");
    EXPECT_FALSE(r->definition.startURL);
    EXPECT_EQ(r->definition.commands, std::vector<AppCommand>{AppCommand("on", "On", site + "/on")});
    // The link of the sign-in page is not followed, because the page ended on another origin.
    EXPECT_EQ(declared.addresses(), (std::vector<std::string>{wellKnown, start}));

    // Confined, nothing declared: nothing.
    FakeWeb plain;
    plain.add(start, htmlPage("Sign in"), elsewhere);
    EXPECT_FALSE(read(plain));
    EXPECT_EQ(read(plain, false, catalogDefinition("D"))->definition.name, "D");  // a catalog definition confines too

    // Not confined: the page and its manifest are read, and the final address rules.
    FakeWeb loose;
    loose.add(start, htmlPage("Sign in", "/m.json"), elsewhere);
    // The link "/m.json" resolves against the final address, so the manifest is looked up on the
    // login host and not on the app's host.
    loose.add("https://login.example.net/m.json",
              R"({"start_url": "/home", "shortcuts": [{"name": "Back", "url": "https://app.example.com/"}]})");
    r = read(loose, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->page, url(elsewhere));
    EXPECT_EQ(r->definition.name, "Sign in");
    EXPECT_EQ(r->definition.startURL, url("https://login.example.net/home"));
    // Even an unconfined read ties the definition to one origin, that of the final page. The
    // shortcut leads back to the first host, which is now foreign, and is dropped.
    EXPECT_TRUE(r->definition.commands.empty());
}

TEST(DefinitionReaderRead, CatalogKeepsThePageAddress) {
    FakeWeb web;
    // The redirect stays on the origin and only adds a query. With a catalog definition the result
    // still reports the address that was passed in.
    web.add(start, htmlPage("Page", ""), site + "/mail/inbox?session=1");
    std::optional<DefinitionReader::Result> r = read(web, false, catalogDefinition("D"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->page, url(start));
    EXPECT_EQ(r->definition.name, "D");

    // Every fetch fails here, yet the catalog definition alone is enough for a result. Without
    // one, the same situation gives nothing.
    FakeWeb unreachable;
    r = read(unreachable, false, catalogDefinition("D"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "D");
    EXPECT_EQ(r->page, url(start));
    FakeWeb nothing;
    EXPECT_FALSE(read(nothing, false));
}

TEST(DefinitionReaderRead, OffOriginStartLosesStartAndScope) {
    FakeWeb web;
    web.add(start, htmlPage("Page"));
    // The scope "/" would be on the origin by itself, but it is dropped together with the foreign
    // start address it belongs to.
    web.add(site + "/manifest.json", R"({"start_url": "https://other.example.org/app/", "scope": "/",
        "orvo": {"commands": [{"id": "far", "title": "Far", "url": "https://other.example.org/x"},
                              {"id": "near", "title": "Near", "url": "/x"},
                              {"id": "none", "title": "None"}]}})");
    std::optional<DefinitionReader::Result> r = read(web);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->definition.startURL);
    EXPECT_FALSE(r->definition.scope);
    // A command without an address has nothing that could leave the origin, so it is kept.
    EXPECT_EQ(r->definition.commands, (std::vector<AppCommand>{AppCommand("near", "Near", site + "/x"),
                                                               AppCommand("none", "None")}));
    // With both addresses missing, the record falls back to the page: it starts at /mail/inbox,
    // and its scope is that page's folder, /mail/.
    AppRecord record = r->definition.record(r->page, AppKind::remote);
    EXPECT_EQ(record.startURL, start);
    EXPECT_EQ(record.scope, site + "/mail/");
}

// The reader asks its fetch function for http and https addresses only.
TEST(DefinitionReaderRead, OnlyWebAddressesAreFetched) {
    for (const char* manifest : {"file:///etc/passwd", "javascript:alert(1)", "data:application/json,{\"name\":\"X\"}",
                                 "ftp://files.example.com/m.json", "about:blank"}) {
        FakeWeb web;
        web.add(start, htmlPage("Page", manifest));
        // The web would answer this address if asked, so the name "Page" and the log together show
        // that the reader never asked. The origin rule cannot be the reason, since stayOnOrigin is
        // false.
        web.add(manifest, R"({"name": "Local"})");
        std::optional<DefinitionReader::Result> r = read(web, false);
        ASSERT_TRUE(r) << manifest;
        EXPECT_EQ(r->definition.name, "Page") << manifest;
        EXPECT_EQ(web.addresses(), (std::vector<std::string>{wellKnown, start})) << manifest;
    }
    for (const char* page : {"file:///Users/me/index.html", "javascript:alert(1)", "data:text/html,<title>x</title>"}) {
        FakeWeb web;
        web.add(page, htmlPage("Page"));
        EXPECT_FALSE(read(web, false, std::nullopt, page)) << page;
        // For such a page not even the well-known file is requested.
        EXPECT_TRUE(web.calls.empty()) << page;
        // With a catalog definition the result is that definition, confined to the page.
        std::optional<DefinitionReader::Result> r = read(web, false, catalogDefinition("D"), page);
        ASSERT_TRUE(r) << page;
        // The catalog's start address is on the test site, which is not the origin of this page.
        EXPECT_FALSE(r->definition.startURL) << page;
        EXPECT_TRUE(web.calls.empty()) << page;
    }
    // An http page is read; its manifest may be http too.
    FakeWeb local;
    local.add("http://localhost:8080/", htmlPage("Local", "http://localhost:8080/m.json"));
    local.add("http://localhost:8080/m.json", R"({"name": "Dev"})");
    EXPECT_EQ(read(local, true, std::nullopt, "http://localhost:8080/")->definition.name, "Dev");
}

// A fetch that ignores its limit or ends on another scheme is not trusted.
TEST(DefinitionReaderRead, MisbehavingFetch) {
    FakeWeb web;
    web.honourLimits = false;
    // The body exceeds 200000 bytes and is delivered all the same. Had the reader accepted it, the
    // name would be "Big" and declared would be true.
    web.add(wellKnown, R"({"name": "Big", "x": ")" + std::string(200000, 'x') + "\"}");
    web.add(start, htmlPage("Page"));
    // The request goes to the site but the response claims a file address as its final one, so the
    // manifest is discarded and the title supplies the name.
    web.add(site + "/manifest.json", R"({"name": "M"})", "file:///etc/manifest.json");
    std::optional<DefinitionReader::Result> r = read(web, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "Page");
    EXPECT_FALSE(r->definition.declared);

    // A fetch that throws counts as one that gave nothing.
    DefinitionReader::Fetch throwing = [](const Url& address, std::int64_t) -> std::optional<DefinitionReader::Response> {
        if (address.text() == start) return DefinitionReader::Response{htmlPage("Thrown"), address};
        throw std::runtime_error("network down");
    };
    r = DefinitionReader::read(url(start), true, std::nullopt, throwing);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->definition.name, "Thrown");
}

// ----------------------------------------------------------------------------- confined

TEST(DefinitionReaderConfined, Origins) {
    AppDefinition d;
    // An upper-case host and the explicit default port 443 still mean the same origin as the page
    // used below.
    d.startURL = url("https://APP.example.com:443/start");
    d.scope = url("https://elsewhere.example.org/");
    // Confinement looks at the start address and the commands; icons pass through unchanged,
    // whatever their address.
    d.icons = {{url("javascript:alert(1)"), 32, false}};
    // Kept are "a" on the same origin, "c" without an address and "d" with a relative one. Dropped
    // are "b" for its scheme, "e" for a script address and "f" for its port, 8443 instead of 443.
    d.commands = {AppCommand("a", "A", "https://app.example.com/a"), AppCommand("b", "B", "http://app.example.com/b"),
                  AppCommand("c", "C"), AppCommand("d", "D", "relative/path"), AppCommand("e", "E", "javascript:x()"),
                  AppCommand("f", "F", "https://app.example.com:8443/f")};
    AppDefinition c = DefinitionReader::confined(d, url("https://app.example.com/mail/?x=1"));
    EXPECT_EQ(c.startURL, d.startURL);
    EXPECT_EQ(c.scope, d.scope);  // a start on the origin keeps whatever scope it has
    EXPECT_EQ(c.icons, d.icons);
    std::vector<std::string> ids;
    for (const auto& command : c.commands) ids.push_back(command.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));

    // A sibling host under the same domain is another origin, so the start address goes and takes
    // the scope with it.
    AppDefinition off = DefinitionReader::confined(d, url("https://other.example.com/"));
    EXPECT_FALSE(off.startURL);
    EXPECT_FALSE(off.scope);
}

// ---------------------------------------------------------------------------- refreshed

AppRecord recordFor(AppKind kind) {
    AppDefinition d;
    d.name = "Installed";
    return d.record(url(start), kind);
}

TEST(AppRecordRefreshed, WhatARefreshMayChange) {
    using C = Capability;
    AppRecord installed = recordFor(AppKind::remote);
    installed.requested = {C::notifications, C::badge};
    installed.grants = {C::notifications, C::badge};

    AppDefinition declared;
    // The name and start address differ from the installed ones on purpose; otherwise the checks
    // for surviving values could not fail.
    declared.name = "Fresh name";
    declared.declared = true;
    declared.startURL = url(site + "/other/");
    declared.themeColor = "#ffffff";
    declared.commands = {AppCommand("n", "New")};
    declared.window = WindowConfig(640, 480, "hidden");
    AppRecord fresh = declared.record(url(start), AppKind::remote);
    fresh.requested = {C::badge, C::commands, C::tray};
    fresh.catalog = "mail";
    fresh.script = "run()";

    AppRecord r = OrvoCore::refreshed(installed, fresh);
    // Notifications is no longer requested and loses its grant, badge keeps it, and commands is
    // granted because it is newly requested. Tray is new as well but gets no grant.
    EXPECT_EQ(r.grants, (std::vector<C>{C::badge, C::commands}));
    EXPECT_EQ(r.requested, fresh.requested);
    EXPECT_EQ(r.commands, fresh.commands);
    EXPECT_EQ(r.window, fresh.window);
    EXPECT_EQ(r.themeColor, "#ffffff");
    EXPECT_EQ(r.catalog, "mail");
    EXPECT_EQ(r.script, "run()");
    EXPECT_TRUE(r.declared);
    // The user's own name and addresses, and the identity, survive.
    EXPECT_EQ(r.id, installed.id);
    EXPECT_EQ(r.name, "Installed");
    EXPECT_EQ(r.startURL, installed.startURL);
    EXPECT_EQ(r.scope, installed.scope);
    EXPECT_EQ(r.installedAt, installed.installedAt);
    EXPECT_EQ(r.source, installed.source);
    EXPECT_EQ(r.bundlePath, installed.bundlePath);

    // A commands grant the user withdrew while it was requested stays withdrawn.
    installed.requested = {C::notifications, C::commands};
    installed.grants = {C::notifications};
    // Here notifications is not requested any more, commands was requested before without being
    // granted, and badge and tray are not granted by a refresh, so nothing remains.
    EXPECT_EQ(OrvoCore::refreshed(installed, fresh).grants, std::vector<C>{});
    installed.grants = {C::shortcut, C::tray, C::tray, C::notifications};
    fresh.requested = {C::tray, C::notifications, C::shortcut};
    // Duplicates collapse, and the order follows neither the old grants nor the fresh request
    // list.
    EXPECT_EQ(OrvoCore::refreshed(installed, fresh).grants, (std::vector<C>{C::notifications, C::tray, C::shortcut}));

    // Packaged records, and fresh records neither declared nor catalogued, never change.
    AppRecord packaged = recordFor(AppKind::packaged);
    EXPECT_EQ(OrvoCore::refreshed(packaged, fresh), packaged);
    AppRecord undeclared = AppDefinition().record(url(start), AppKind::remote);
    EXPECT_EQ(OrvoCore::refreshed(installed, undeclared), installed);
    // A catalog entry alone is enough for a refresh to take effect; the record is still
    // undeclared.
    undeclared.catalog = "mail";
    EXPECT_FALSE(OrvoCore::refreshed(installed, undeclared) == installed);
}

}  // namespace
