#include "Platform/Url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using Platform::percentDecode;
using Platform::percentEncode;
using Platform::QueryItem;
using Platform::Url;
using Platform::UrlCharacterSet;
using Platform::UrlComponents;

namespace {

using Opt = std::optional<std::string>;

Opt str(std::optional<std::string_view> v) { return v ? Opt(std::string(*v)) : std::nullopt; }

std::string textOf(const std::optional<Url>& url) { return url ? url->text() : "<none>"; }

// A canonical text must read back as itself.
void expectStable(const Url& url) {
    auto again = Url::parse(url.text());
    ASSERT_TRUE(again) << url.text();
    EXPECT_EQ(again->text(), url.text());
    auto composed = UrlComponents(url).url();
    ASSERT_TRUE(composed) << url.text();
    EXPECT_EQ(composed->text(), url.text());
}

// ------------------------------------------------------------------ parts

struct PartsCase {
    const char* input;
    const char* text;
    Opt scheme, user, password, host;
    std::optional<int> port;
    std::string path;  // decoded
    Opt query, fragment;  // as written
};

TEST(Url, ParsesParts) {
    const std::vector<PartsCase> cases = {
        {"https://User:Pa%20ss@Example.COM:8443/a/b%20c/?q=1&r#frag", "https://User:Pa%20ss@Example.COM:8443/a/b%20c/?q=1&r#frag",
         "https", "User", "Pa ss", "Example.COM", 8443, "/a/b c", "q=1&r", "frag"},
        {"HTTPS://A.COM/App", "HTTPS://A.COM/App", "HTTPS", {}, {}, "A.COM", {}, "/App", {}, {}},
        {"https://a.com", "https://a.com", "https", {}, {}, "a.com", {}, "", {}, {}},
        {"https://a.com/", "https://a.com/", "https", {}, {}, "a.com", {}, "/", {}, {}},
        {"https://a.com:/", "https://a.com/", "https", {}, {}, "a.com", {}, "/", {}, {}},
        {"https://a.com:0443/x", "https://a.com:443/x", "https", {}, {}, "a.com", 443, "/x", {}, {}},
        {"http://[::1]:8080/x", "http://[::1]:8080/x", "http", {}, {}, "::1", 8080, "/x", {}, {}},
        {"http://[2001:DB8::A]/", "http://[2001:DB8::A]/", "http", {}, {}, "2001:DB8::A", {}, "/", {}, {}},
        {"https://a.com/%7E/", "https://a.com/%7E/", "https", {}, {}, "a.com", {}, "/~", {}, {}},
        {"https://a.com/%FF", "https://a.com/%FF", "https", {}, {}, "a.com", {}, "", {}, {}},
        {"https://a.com/?", "https://a.com/?", "https", {}, {}, "a.com", {}, "/", "", {}},
        {"https://a.com#", "https://a.com#", "https", {}, {}, "a.com", {}, "", {}, ""},
        {"https://:pw@a.com", "https://:pw@a.com", "https", "", "pw", "a.com", {}, "", {}, {}},
        {"mailto:someone@example.com", "mailto:someone@example.com", "mailto", {}, {}, {}, {}, "someone@example.com", {}, {}},
        {"about:blank", "about:blank", "about", {}, {}, {}, {}, "blank", {}, {}},
        {"file:///etc/hosts", "file:///etc/hosts", "file", {}, {}, "", {}, "/etc/hosts", {}, {}},
        {"orvo-a1b2://command/compose", "orvo-a1b2://command/compose", "orvo-a1b2", {}, {}, "command", {}, "/compose", {}, {}},
        {"orvo-a1b2://open?url=https://a.com/x", "orvo-a1b2://open?url=https://a.com/x", "orvo-a1b2", {}, {}, "open", {}, "",
         "url=https://a.com/x", {}},
        {"/relative/path/?x#y", "/relative/path/?x#y", {}, {}, {}, {}, {}, "/relative/path", "x", "y"},
        {"//host.example/p", "//host.example/p", {}, {}, {}, "host.example", {}, "/p", {}, {}},
        {"g;x=1", "g;x=1", {}, {}, {}, {}, {}, "g;x=1", {}, {}},
        {"localhost:8080", "localhost:8080", "localhost", {}, {}, {}, {}, "8080", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(str(url->scheme()), c.scheme);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
        EXPECT_EQ(str(url->host()), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(str(url->percentEncodedQuery()), c.query);
        EXPECT_EQ(str(url->percentEncodedFragment()), c.fragment);
        expectStable(*url);
    }
}

TEST(Url, RefusesWhatIsNoAddress) {
    for (const char* text : {
             "",
             "https://a.com:80x/",            // port not digits
             "https://a.com:65536/",          // port out of range
             "https://a.com:1:2/",            // two ports
             "https://a b.com/",              // space in host
             "https://a<b.com/",              // forbidden host character
             "https://a%2eb.com/",            // escapes in a host
             "https://good.example\\.evil.example/",
             "https://good.example\t/",
             "http://[::1/",                  // unclosed IPv6
             "http://[::1]x/",                // junk after IPv6
             "http://[v1.x]/",                // IPvFuture
             "http://[fe80::1%25eth0]/",      // zone id
             "http://[1.2.3.4]/",
             "http://[]/",
             "https:evil.example",            // http(s) without a host
             "https:/evil.example",
             "https:///evil.example",
             "http://",
             "ws://:80/",
             "1a:b",                          // no scheme, ":" in the first segment
             " https://a.com",
             "://x",
             "https://a\xE2\x80\x8D.com/",        // IDNA refuses a joiner out of context
             "https://a\xFF.com/",                  // a host that is not UTF-8
         }) {
        EXPECT_FALSE(Url::parse(text)) << text << " -> " << textOf(Url::parse(text));
    }
    using namespace std::string_view_literals;
    EXPECT_FALSE(Url::parse("http://[::\0\0001]/"sv));  // a NUL inside an IPv6 host
    EXPECT_FALSE(Url::parse("http://a\0.com/"sv));
}

TEST(Url, EncodesCharactersAnAddressCannotHold) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://a.com/a b", "https://a.com/a%20b"},
        {"https://a.com/\xC3\xA4?q=\xC3\xBC#\xC3\xB6", "https://a.com/%C3%A4?q=%C3%BC#%C3%B6"},
        {"https://a.com/\"<>\\^`{|}", "https://a.com/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"https://a.com/?q=\"<>\\^`{|}", "https://a.com/?q=%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"https://a.com/[x]?[y]#[z]", "https://a.com/%5Bx%5D?%5By%5D#%5Bz%5D"},
        {"https://a.com/50%", "https://a.com/50%25"},
        {"https://a.com/%zz%4", "https://a.com/%25zz%254"},
        {"https://a.com/%41%e9", "https://a.com/%41%e9"},  // escapes are kept as written
        {"https://a.com/?q=a b#x#y", "https://a.com/?q=a%20b#x%23y"},
        {"https://a.com/p\tq\r\n", "https://a.com/p%09q%0D%0A"},
        {"https://a.com/x?y=\x01\x7F", "https://a.com/x?y=%01%7F"},
        {"https://us er:p@ss@a.com/", "https://us%20er:p%40ss@a.com/"},
        {"https://b\xC3\xBC" "cher.de/", "https://xn--bcher-kva.de/"},
        {"https://B\xC3\x9C" "CHER.de/", "https://xn--bcher-kva.de/"},
        {"https://a.com/;x=1", "https://a.com/;x=1"},
        {"a b", "a%20b"},
        {"https://a.com/\xFF", "https://a.com/%FF"},  // bytes that are not UTF-8 are encoded as bytes
    };
    for (const auto& [input, text] : cases) {
        auto url = Url::parse(input);
        EXPECT_EQ(textOf(url), text) << input;
        if (url) expectStable(*url);
    }
}

TEST(Url, CanonicalTextMeansTheSameToABrowser) {
    struct Case {
        const char* input;
        const char* text;
        const char* host;
        std::string path;
    };
    const std::vector<Case> cases = {
        // A backslash is no separator here: it is encoded, so a browser also reads good.example.
        {"https://evil.example\\@good.example/", "https://evil.example%5C@good.example/", "good.example", "/"},
        // The authority ends at its last "@", as in a browser.
        {"https://a@b@good.example/x", "https://a%40b@good.example/x", "good.example", "/x"},
        {"https://good.example@evil.example/", "https://good.example@evil.example/", "evil.example", "/"},
        // Dot segments, written plainly or encoded, are gone before any check.
        {"https://a.com/app/../admin", "https://a.com/admin", "a.com", "/admin"},
        {"https://a.com/app/%2e%2e/admin", "https://a.com/admin", "a.com", "/admin"},
        {"https://a.com/app/.%2E/admin", "https://a.com/admin", "a.com", "/admin"},
        {"https://a.com/app/%2E/x/..", "https://a.com/app/", "a.com", "/app"},
        {"https://a.com/..%2fx", "https://a.com/..%2fx", "a.com", "/../x"},  // not a segment on its own
        {"https://a.com/../../x", "https://a.com/x", "a.com", "/x"},
        // Tabs, line breaks and spaces never survive raw.
        {"https://a.com/ap\tp", "https://a.com/ap%09p", "a.com", "/ap\tp"},
        {"https://a.com/a\nb c", "https://a.com/a%0Ab%20c", "a.com", "/a\nb c"},
        {"https://a.com/ ", "https://a.com/%20", "a.com", "/ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(str(url->host()), Opt(c.host));
        EXPECT_EQ(url->path(), c.path);
        expectStable(*url);
    }
    // Without an authority, a path that would start with "//" keeps a "/." in front.
    auto guarded = Url::parse("foo:/..//evil.example/x");
    ASSERT_TRUE(guarded);
    EXPECT_EQ(guarded->text(), "foo:/.//evil.example/x");
    EXPECT_FALSE(guarded->host());
    EXPECT_EQ(guarded->path(), "//evil.example/x");
    expectStable(*guarded);
    // A rootless path is opaque: nothing is removed.
    EXPECT_EQ(textOf(Url::parse("mailto:a/../b")), "mailto:a/../b");
}

// ------------------------------------------------------------------ resolution

TEST(Url, ResolvesTheRfc3986Examples) {
    auto base = Url::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::vector<std::pair<const char*, const char*>> cases = {
        // 5.4.1 normal examples
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 abnormal examples
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
        // A strict reader gives "http:g", which has no host and which browsers read as
        // http://g/; the same-scheme relative reading is the one both agree on.
        {"http:g", "http://a/b/c/g"},
    };
    for (const auto& [reference, expected] : cases) {
        auto resolved = Url::parse(reference, *base);
        EXPECT_EQ(textOf(resolved), expected) << reference;
        if (resolved) expectStable(*resolved);
    }
}

TEST(Url, ResolvesAgainstOtherBases) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"https://a.com", "x", "https://a.com/x"},
        {"https://a.com", ".", "https://a.com/"},
        {"https://a.com/app/index.html?x#y", ".", "https://a.com/app/"},
        {"https://a.com/app/", "manifest.json", "https://a.com/app/manifest.json"},
        {"https://a.com/app/", "/icons/i 1.png", "https://a.com/icons/i%201.png"},
        {"https://a.com/app/", "https://b.com/s", "https://b.com/s"},
        {"https://u@[::1]:81/a/b", "../c?d", "https://u@[::1]:81/c?d"},
        {"https://a.com/b/c", "\\\\evil.example", "https://a.com/b/%5C%5Cevil.example"},
        {"https://a.com/b/c", "http:/g", "<none>"},  // another scheme: an http address without a host
        {"http://a.com/b/c", "http:/g", "http://a.com/g"},
        {"http://a.com/b/c", "HTTP:g", "http://a.com/b/g"},
        {"https://a.com/b/c", "//", "<none>"},
        {"https://a.com/b/c", "https:g", "https://a.com/b/g"},
        {"foo:/a/b", "..//evil.example", "foo:/.//evil.example"},
        {"foo:/a/b", "g", "foo:/a/g"},
    };
    for (const auto& c : cases) {
        auto base = Url::parse(c.base);
        ASSERT_TRUE(base) << c.base;
        auto resolved = Url::parse(c.reference, *base);
        EXPECT_EQ(textOf(resolved), c.expected) << c.base << " + " << c.reference;
        if (resolved) expectStable(*resolved);
    }
}

// ------------------------------------------------------------------ ports and hosts

TEST(Url, EffectivePort) {
    const std::vector<std::pair<const char*, std::optional<int>>> cases = {
        {"http://a.com/", 80}, {"HTTP://a.com/", 80}, {"https://a.com/", 443}, {"ws://a.com/", 80}, {"wss://a.com/", 443},
        {"ftp://a.com/", 21}, {"https://a.com:80/", 80}, {"foo://a.com/", std::nullopt}, {"foo://a.com:9/", 9},
        {"/x", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(Url::parse(text)->effectivePort(), port) << text;
}

TEST(Url, NoHostEverHoldsADelimiter) {
    for (const char* text : {"https://a.com\\@b.com/", "https://a@b@c.com/", "https://a%40b.com/", "https://x\\y.com/",
                             "https://a.com%2F@b.com/", "https://\xEF\xBC\x8F" "a.com/", "https://a.com\xEF\xBC\xA0" "b.com/"}) {
        auto url = Url::parse(text);
        if (!url) continue;
        auto host = std::string(url->host().value_or(""));
        EXPECT_EQ(host.find_first_of("/\\@"), std::string::npos) << text << " -> " << url->text();
    }
}

// ------------------------------------------------------------------ query items

TEST(Url, QueryItemsDecodeButKeepPlus) {
    auto url = Url::parse("https://a.com/?a=1&b=x+y&c=%2B&d&&e=&f=a=b&%FF=%C3%A9&g=%20");
    ASSERT_TRUE(url);
    const std::vector<QueryItem> expected = {
        {"a", "1"}, {"b", "x+y"}, {"c", "+"}, {"d", std::nullopt}, {"", std::nullopt},
        {"e", ""},  {"f", "a=b"}, {"%FF", "\xC3\xA9"}, {"g", " "},
    };
    EXPECT_EQ(url->queryItems(), expected);
    EXPECT_EQ(url->queryValue("c"), Opt("+"));
    EXPECT_EQ(url->queryValue("d"), std::nullopt);
    EXPECT_EQ(url->queryValue("e"), Opt(""));
    EXPECT_EQ(url->queryValue("missing"), std::nullopt);
    EXPECT_EQ(Url::parse("https://a.com/?")->queryItems(), std::vector<QueryItem>{});
    EXPECT_EQ(Url::parse("https://a.com/")->queryItems(), std::nullopt);
    EXPECT_EQ(Url::parse("https://a.com/?q=a%20b")->query(), Opt("q=a b"));
}

TEST(UrlComponents, QueryItemsKeepOtherItemsAsWritten) {
    // Rebuilding from the items as written: "%2B", "+" and a value-less item survive.
    auto components = UrlComponents::parse("https://a.com/p%20q?x=%2B&y=+&orvo%5Freturn=old&z#top");
    ASSERT_TRUE(components);
    auto items = *components->percentEncodedQueryItems();
    std::vector<QueryItem> kept;
    for (const auto& item : items)
        if (percentDecode(item.name) != Opt("orvo_return")) kept.push_back(item);
    kept.push_back({"orvo_return", "orvo-a1b2://open"});
    components->setPercentEncodedQueryItems(kept);
    EXPECT_EQ(components->string(), Opt("https://a.com/p%20q?x=%2B&y=+&z&orvo_return=orvo-a1b2://open#top"));
}

TEST(UrlComponents, SettingQueryItemsEncodesWhatAQueryReaderWouldMisread) {
    UrlComponents c;
    c.setScheme("https");
    c.setHost("a.com");
    c.setPath("/get/");
    c.setQueryItems(std::vector<QueryItem>{{"url", "https://b.com/?q=a+b&c=d#f"}, {"a=b c", "\xC3\xA9"}, {"flag", std::nullopt}});
    auto url = c.url();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), "https://a.com/get/?url=https://b.com/?q=a%2Bb%26c=d%23f&a%3Db%20c=%C3%A9&flag");
    EXPECT_EQ(url->queryValue("url"), Opt("https://b.com/?q=a+b&c=d#f"));
    EXPECT_EQ(url->queryItems(), c.queryItems());
    c.setQueryItems(std::vector<QueryItem>{});
    EXPECT_EQ(c.string(), Opt("https://a.com/get/?"));
    c.setQueryItems(std::nullopt);
    EXPECT_EQ(c.string(), Opt("https://a.com/get/"));
}

// ------------------------------------------------------------------ composing

TEST(UrlComponents, ComposesAddresses) {
    auto make = [](std::optional<std::string> scheme, std::optional<std::string> host, std::string path) {
        UrlComponents c;
        c.setScheme(std::move(scheme));
        c.setHost(std::move(host));
        c.setPath(path);
        return c.string().value_or("<none>");
    };
    EXPECT_EQ(make("orvo-a1b2", "command", "/compose"), "orvo-a1b2://command/compose");
    EXPECT_EQ(make("orvo-a1b2", "command", "/a b?c#d%e/f"), "orvo-a1b2://command/a%20b%3Fc%23d%25e/f");
    EXPECT_EQ(make("orvo-a1b2", "command", "/\xC3\xA9;x"), "orvo-a1b2://command/%C3%A9;x");
    EXPECT_EQ(make("orvo-a_b", "command", "/x"), "<none>");     // "_" is no scheme character
    EXPECT_EQ(make("1abc", "command", "/x"), "<none>");
    EXPECT_EQ(make("", "command", "/x"), "<none>");
    EXPECT_EQ(make("http", "::1", "/"), "http://[::1]/");
    EXPECT_EQ(make("http", "[::1]", "/"), "http://[::1]/");
    EXPECT_EQ(make("https", "b\xC3\xBC" "cher.de", "/"), "https://xn--bcher-kva.de/");
    EXPECT_EQ(make("https", "a b.com", "/"), "<none>");
    EXPECT_EQ(make("https", "a.com", "x"), "<none>");           // a path after a host starts with "/"
    EXPECT_EQ(make("https", std::nullopt, "/x"), "<none>");      // https needs a host
    EXPECT_EQ(make("foo", std::nullopt, "//x"), "foo:/.//x");    // "//x" would read as a host
    EXPECT_EQ(make(std::nullopt, std::nullopt, "a:b"), "<none>");
    EXPECT_EQ(make(std::nullopt, std::nullopt, "a/b"), "a/b");
    EXPECT_EQ(make("https", "a.com", ""), "https://a.com");

    UrlComponents c;
    c.setScheme("https");
    c.setHost("a.com");
    c.setPort(8443);
    c.setUser("us@r");
    c.setPassword("p:w");
    c.setFragment("a#b");
    EXPECT_EQ(c.string(), Opt("https://us%40r:p:w@a.com:8443#a%23b"));
    c.setPort(70000);
    EXPECT_EQ(c.string(), std::nullopt);
    c.setPort(std::nullopt);
    c.setHost(std::nullopt);
    c.setScheme("foo");
    EXPECT_EQ(c.string(), std::nullopt);  // user without a host

    UrlComponents bad;
    bad.setScheme("https");
    bad.setHost("a.com");
    bad.setPercentEncodedPath("/a b");
    EXPECT_EQ(bad.string(), std::nullopt);  // an encoded part must already be encoded
    bad.setPercentEncodedPath("/a%2");
    EXPECT_EQ(bad.string(), std::nullopt);
    bad.setPercentEncodedPath("/a%20b");
    EXPECT_EQ(bad.string(), Opt("https://a.com/a%20b"));
    EXPECT_EQ(bad.path(), "/a b");
}

TEST(UrlComponents, KeepsEveryPartOfAParsedAddress) {
    auto url = Url::parse("https://u:p@[::1]:8080/a%2Fb/?q=1#f");
    ASSERT_TRUE(url);
    UrlComponents c(*url);
    EXPECT_EQ(c.scheme(), Opt("https"));
    EXPECT_EQ(c.host(), Opt("::1"));
    EXPECT_EQ(c.port(), 8080);
    EXPECT_EQ(c.percentEncodedPath(), "/a%2Fb/");
    EXPECT_EQ(c.path(), "/a/b/");
    EXPECT_EQ(c.user(), Opt("u"));
    EXPECT_EQ(c.password(), Opt("p"));
    EXPECT_EQ(c.query(), Opt("q=1"));
    EXPECT_EQ(c.fragment(), Opt("f"));
    EXPECT_EQ(textOf(c.url()), url->text());
}

// ------------------------------------------------------------------ path helpers

TEST(Url, PathHelpers) {
    struct Case {
        const char* text;
        const char* last;
        const char* extension;
        const char* folder;
    };
    const std::vector<Case> cases = {
        {"https://a.com/a/b.json", "b.json", "json", "https://a.com/a/"},
        {"https://a.com/a/b/", "b", "", "https://a.com/a/"},
        {"https://a.com/x/a%20b.tar.gz?q#f", "a b.tar.gz", "gz", "https://a.com/x/"},
        {"https://a.com/", "/", "", "https://a.com/"},
        {"https://a.com", "", "", "https://a.com/"},
        {"https://a.com/.json", ".json", "", "https://a.com/"},
        {"https://a.com/a/b.", "b.", "", "https://a.com/a/"},
        {"file:///etc/hosts", "hosts", "", "file:///etc/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->lastPathComponent(), c.last);
        EXPECT_EQ(url->pathExtension(), c.extension);
        EXPECT_EQ(url->deletingLastPathComponent().text(), c.folder);
    }
    const std::vector<std::tuple<const char*, const char*, const char*>> appends = {
        {"https://a.com/store", "abc/", "https://a.com/store/abc/"},
        {"https://a.com/store/", "/abc", "https://a.com/store/abc"},
        {"https://a.com", "welcome/", "https://a.com/welcome/"},
        {"https://a.com/s/?q#f", "a b?#", "https://a.com/s/a%20b%3F%23?q#f"},
    };
    for (const auto& [base, component, expected] : appends)
        EXPECT_EQ(Url::parse(base)->appendingPathComponent(component).text(), expected) << base << " + " << component;
}

// ------------------------------------------------------------------ percent-encoding

TEST(PercentEncoding, CharacterSets) {
    const auto queryValue = UrlCharacterSet::urlQueryAllowed().removing("&+=?#");
    const std::vector<std::tuple<const char*, const UrlCharacterSet*, const char*>> cases = {
        {"a/b.c-d_e \xC3\xA9" "9\xC2\xBD~", &UrlCharacterSet::alphanumerics(), "a%2Fb%2Ec%2Dd%5Fe%20\xC3\xA9" "9\xC2\xBD%7E"},
        {"a b&c=d/e?f#g%h+i;j@k:l'", &UrlCharacterSet::urlQueryAllowed(), "a%20b&c=d/e?f%23g%25h+i;j@k:l'"},
        {"a b&c=d/e?f#g%h+i", &queryValue, "a%20b%26c%3Dd/e%3Ff%23g%25h%2Bi"},
        {"/a b;c?d#e:f@g", &UrlCharacterSet::urlPathAllowed(), "/a%20b%3Bc%3Fd%23e:f@g"},
        {"[::1]:80 x", &UrlCharacterSet::urlHostAllowed(), "[::1]:80%20x"},
        {"u:s@r", &UrlCharacterSet::urlUserAllowed(), "u%3As%40r"},
        {"a b#c?d/", &UrlCharacterSet::urlFragmentAllowed(), "a%20b%23c?d/"},
        {"aZ09-._~ !*'()", &UrlCharacterSet::unreserved(), "aZ09-._~%20%21%2A%27%28%29"},
        {"\xF0\x9F\x98\x80", &UrlCharacterSet::alphanumerics(), "%F0%9F%98%80"},
        {"", &UrlCharacterSet::unreserved(), ""},
    };
    for (const auto& [text, set, expected] : cases) EXPECT_EQ(percentEncode(text, *set), Opt(expected)) << text;
    EXPECT_EQ(percentEncode("a\xFF", UrlCharacterSet::unreserved()), std::nullopt);
}

TEST(PercentEncoding, Decoding) {
    const std::vector<std::pair<const char*, Opt>> cases = {
        {"a%20b", "a b"}, {"%C3%A9%c3%a9", "\xC3\xA9\xC3\xA9"}, {"a+b", "a+b"}, {"", ""}, {"%25", "%"},
        {"%zz", std::nullopt}, {"%4", std::nullopt}, {"%", std::nullopt}, {"%FF", std::nullopt}, {"%C3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(percentDecode(text), expected) << text;
}

}  // namespace
