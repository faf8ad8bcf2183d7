/*
 * Checks the path an install link takes: a link is read into one target string, and that string is
 * looked up among the app records. A target has one of three forms, "store:" plus an id, a bare
 * catalog id or a web address, and the lookup treats them differently. Going the other way, page()
 * packs a catalog id or an address into a site link. The record helpers build lists in which only
 * kind, scope, catalog id and id vary, so a result can be traced to one of these.
 */
#include "OrvoCore/InstallLink.hpp"

#include "OrvoCore/AppModel.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace InstallLink = OrvoCore::InstallLink;
using OrvoCore::AppKind;
using OrvoCore::AppRecord;
using OrvoCore::WindowConfig;
using Platform::Url;

namespace {

using TestSupport::url;

// Takes link text so the table below can hold plain strings; an empty result means the link names
// nothing usable.
std::optional<std::string> target(std::string_view link) { return InstallLink::target(url(link)); }

TEST(InstallLink, Constants) {
    EXPECT_EQ(InstallLink::scheme, "orvo");
    EXPECT_EQ(InstallLink::storePrefix, "store:");
    EXPECT_EQ(InstallLink::site().scheme(), "https");
    // Paths such as "welcome/" and "get/" are appended straight to this text, so without the
    // closing slash they would run into the host name.
    EXPECT_EQ(InstallLink::site().text().back(), '/');
    EXPECT_EQ(InstallLink::welcome().text(), InstallLink::site().text() + "welcome/");
}

TEST(InstallLink, Targets) {
    const std::string longPath = "https://mail.example.com/" + std::string(2000 - 25, 'a');
    ASSERT_EQ(longPath.size(), 2000u);
    struct Case {
        std::string link;
        std::optional<std::string> target;
    };
    // A link may carry several items, tried in the order store, app, url, and an unusable one
    // gives way to the next. So "store=abc&app=gmail" yields "gmail", since "abc" is no
    // ten-character id, and "app=bad!&url=..." yields the address. Falling back happens between
    // names, not between repeats of one name.
    const Case cases[] = {
        // Store items: scheme, host and id in any case; the value is not trimmed.
        {"orvo://install?store=abc123def4", "store:abc123def4"},
        {"ORVO://INSTALL?store=ABC123DEF4", "store:abc123def4"},
        {"orvo://install?store=%20abc123def4", std::nullopt},
        {"orvo://install?store=abc123def", std::nullopt},
        {"orvo://install?store=abc123def4&app=gmail", "store:abc123def4"},
        {"orvo://install?store=abc&app=gmail", "gmail"},
        // The first item of a name counts, even without a value.
        {"orvo://install?store&store=abc123def4", std::nullopt},
        {"orvo://install?app=gmail&app=notion", "gmail"},
        {"orvo://install?Store=abc123def4", std::nullopt},
        // Catalog ids: trimmed of blanks, lower-cased, 1 to 40 characters.
        {"orvo://install?app=%20%09Google-Calendar%20", "google-calendar"},
        {"orvo://install?app=" + std::string(40, 'a'), std::string(40, 'a')},
        {"orvo://install?app=" + std::string(41, 'a'), std::nullopt},
        {"orvo://install?app=-mail", std::nullopt},
        {"orvo://install?app=9lives", "9lives"},
        {"orvo://install?app=mail_box", std::nullopt},
        {"orvo://install?app=", std::nullopt},
        {"orvo://install?app=gmail%0A", std::nullopt},  // a line break is not trimmed and never matches
        {"orvo://install?app=%E2%84%AAeep", "keep"},      // KELVIN SIGN lower-cases to "k"
        // Addresses: trimmed, http or https only, at most 2000 characters, normalised.
        {"orvo://install?app=bad!&url=https://mail.example.com/inbox", "https://mail.example.com/inbox"},
        {"orvo://install?url=%20HTTPS://Mail.Example.com/a%20", "HTTPS://Mail.Example.com/a"},
        {"orvo://install?url=" + longPath, longPath},
        {"orvo://install?url=" + longPath + "b", std::nullopt},
        {"orvo://install?url=ftp://mail.example.com/", std::nullopt},
        {"orvo://install?url=mail.example.com", std::nullopt},
        {"orvo://install?url=http://mail.example.com/", std::nullopt},  // plain http only for this machine
        {"orvo://install?url=http://localhost:8080/", "http://localhost:8080/"},
        {"orvo://install?url=https://a.example/?q=1%26x=2", "https://a.example/?q=1&x=2"},
        // Not install links.
        {"orvo://install", std::nullopt},
        {"orvo://install?", std::nullopt},
        {"orvo://open?app=gmail", std::nullopt},
        {"orvox://install?app=gmail", std::nullopt},
        {"https://install?app=gmail", std::nullopt},
        {"orvo:install?app=gmail", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(target(c.link), c.target) << c.link;
}

TEST(InstallLink, StoreItemIDs) {
    // store() gives the bare id, without the "store:" prefix that target() puts before it, but
    // lower-cases it in the same way.
    EXPECT_EQ(InstallLink::store(url("Orvo://Install?store=A1B2C3D4E5")), "a1b2c3d4e5");
    // The escaped blank is part of the value, which makes it eleven characters long, so it is
    // refused rather than trimmed.
    EXPECT_EQ(InstallLink::store(url("orvo://install?store=a1b2c3d4e5%20")), std::nullopt);
    // Ten fitting characters are not enough: the id has to arrive under the name "store".
    EXPECT_EQ(InstallLink::store(url("orvo://install?app=a1b2c3d4e5")), std::nullopt);
    EXPECT_EQ(InstallLink::store(url("orvo://other?store=a1b2c3d4e5")), std::nullopt);
}

TEST(InstallLink, Page) {
    const std::string get = InstallLink::site().text() + "get/";
    // With nothing to send the link ends at "get/", without a dangling "?".
    EXPECT_EQ(InstallLink::page(std::nullopt, std::nullopt).text(), get);
    // When both are given the catalog id is sent and the address is dropped.
    EXPECT_EQ(InstallLink::page("gmail", url("https://mail.example.com/")).text(), get + "?app=gmail");
    // This address has its own "&", "+" and "#", each of which would change the outer link's
    // meaning if copied in unescaped.
    Url sent = InstallLink::page(std::nullopt, url("https://a.example/search?q=c++&x=1#top"));
    // The whole address survives as one value, "+" included.
    EXPECT_EQ(sent.queryValue("url"), "https://a.example/search?q=c++&x=1#top");
    // A bare "&" would split off "x=1" as a second item, so a count of one shows it was escaped.
    EXPECT_EQ(sent.queryItems()->size(), 1u);
    // Many query readers take a literal "+" for a blank, so it must leave in escaped form or "c++"
    // could arrive as "c" and two blanks.
    EXPECT_EQ(sent.text().find('+'), std::string::npos);
}

// Builds a record with the same text for both scope arguments and constant values elsewhere. The
// catalog id is set afterwards because the constructor call does not take it.
AppRecord record(AppKind kind, std::string scope, std::optional<std::string> catalog = std::nullopt,
                 std::string id = "r") {
    AppRecord r(std::move(id), "App", kind, scope, scope, std::nullopt, false, {}, {}, {},
                WindowConfig(1200, 800, "default"), "/Applications/App.app", Platform::Date{0}, "test");
    r.catalog = std::move(catalog);
    return r;
}

// Reduces the match to its id, so that a failed check shows which record was picked.
std::optional<std::string> installedID(std::string_view target, const std::vector<AppRecord>& records) {
    auto found = InstallLink::installed(target, records);
    return found ? std::optional<std::string>(found->id) : std::nullopt;
}

TEST(InstallLink, InstalledByCatalogIDFirst) {
    // The catalogued record comes second and has an unrelated scope, so finding it for "gmail"
    // depends on its catalog id alone.
    const std::vector<AppRecord> records = {
        record(AppKind::remote, "https://mail.example.com/", std::nullopt, "scoped"),
        record(AppKind::remote, "https://other.example/", "gmail", "catalogued"),
    };
    EXPECT_EQ(installedID("gmail", records), "catalogued");
    // The comparison is exact. Targets read from links are already lower-cased, so "Gmail" would
    // not come out of target().
    EXPECT_EQ(installedID("Gmail", records), std::nullopt);
    EXPECT_EQ(installedID("store:abc123def4", records), std::nullopt);
    EXPECT_EQ(installedID("notion", records), std::nullopt);
}

TEST(InstallLink, InstalledByScope) {
    struct Case {
        const char* scope;
        const char* target;
        bool found;
    };
    // A scope covers a target when the host and port agree and the scope's path is a leading run
    // of whole path components. "/app" therefore covers "/app/inbox" but not "/apple", and a
    // closing slash on either side makes no difference. A target above the scope, such as "/" for
    // "/app/", is not covered.
    const Case cases[] = {
        {"https://a.example/app/", "https://a.example/app", true},
        {"https://a.example/app/", "https://a.example/app/", true},
        {"https://a.example/app/", "https://a.example/app/inbox", true},
        {"https://a.example/app", "https://a.example/app/inbox?x=1", true},
        {"https://a.example/app", "https://a.example/apple", false},
        {"https://a.example/app/", "https://a.example/", false},
        {"https://a.example/", "https://a.example/anything/at/all", true},
        {"https://a.example", "https://a.example/x", true},
        {"https://A.Example/", "https://a.EXAMPLE/x", true},
        {"https://a.example/", "http://a.example/x", true},  // schemes are not compared
        {"https://a.example:8080/", "https://a.example/x", false},
        {"https://a.example:8080/", "https://a.example:8080/x", true},
        {"https://a.example/", "https://a.example:443/x", false},  // default ports are not filled in
        {"https://a.example/caf%C3%A9/", "https://a.example/caf%C3%A9/menu", true},
        {"https://a.example/a%2Fb/", "https://a.example/a/b/c", true},  // paths compare decoded
        {"https://a.example/", "https://b.example/", false},
        {"not an address", "https://a.example/", false},
    };
    for (const auto& c : cases) {
        // The record has no catalog id, so a match can only come from its scope.
        const std::vector<AppRecord> records = {record(AppKind::remote, c.scope)};
        EXPECT_EQ(InstallLink::installed(c.target, records).has_value(), c.found) << c.scope << " " << c.target;
    }
    // Packaged records never match by scope; the first matching remote record wins.
    const std::vector<AppRecord> records = {
        record(AppKind::packaged, "https://a.example/", std::nullopt, "packaged"),
        record(AppKind::remote, "https://a.example/", std::nullopt, "first"),
        record(AppKind::remote, "https://a.example/x/", std::nullopt, "second"),
    };
    // All three scopes cover this address. "packaged" stands first and is passed over for its
    // kind, and "second" fits more closely but comes later: list order decides, not the longest
    // scope.
    EXPECT_EQ(installedID("https://a.example/x/y", records), "first");
    EXPECT_EQ(installedID("gmail", records), std::nullopt);  // not an address with a host
}

TEST(InstallLink, Welcomes) {
    // The four calls cover every pair of inputs; only true followed by false welcomes.
    EXPECT_TRUE(InstallLink::welcomes(true, false));
    EXPECT_FALSE(InstallLink::welcomes(true, true));
    EXPECT_FALSE(InstallLink::welcomes(false, false));
    EXPECT_FALSE(InstallLink::welcomes(false, true));
}

}  // namespace
