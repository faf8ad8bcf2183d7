/*
 * Tests the configuration of MCP servers, from one entry's checks and derived values to its JSON
 * form and the list that stores it. An entry can be built with unusable values, because
 * construction and decoding do not judge them; check() does, and the list calls on those rules
 * before it stores an entry. Broken rules and open quotes are reported as a Problem with a fixed
 * message, malformed JSON as a DecodeError. The distinction between an absent value and an empty
 * one runs through the tests and decides what is valid, what is written and what is kept.
 */
#include "OrvoCore/MCPConfig.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace OrvoCore;
using nlohmann::json;
namespace Json = Platform::Json;
using Strings = std::vector<std::string>;

namespace {

// These texts are compared in full, so a change of wording in the code under test has to be made
// here too.
const std::string kNameMessage = "A server's name is letters, digits, dots, dashes and underscores";
const std::string kEitherMessage = "A server has either a command or a URL";
const std::string kEmptyCommandMessage = "The command is empty";
const std::string kAddressMessage =
    "The address must start with https:// (http:// only works for this Mac and the local network)";
const std::string kQuoteMessage = "A quote is not closed";

// The message check() throws, or "" when it accepts the configuration.
std::string checkMessage(const MCPServerConfig& config) {
    try {
        config.check();
        return "";
    } catch (const MCPServerConfig::Problem& problem) {
        // what() and message have to carry the same text, whichever of them a caller shows. EXPECT
        // lets the helper go on and return the message even when they differ.
        EXPECT_STREQ(problem.what(), problem.message.c_str());
        return problem.message;
    }
}

// The constructor takes its values by position: name, title, command, args, url, env, headers,
// allowed. Several neighbours share a type, so a swapped pair would still compile.
MCPServerConfig local(std::string name, std::string command, std::optional<Strings> args = std::nullopt,
                      std::optional<Strings> allowed = std::nullopt) {
    return MCPServerConfig(std::move(name), std::nullopt, std::move(command), std::move(args), std::nullopt,
                           std::nullopt, std::nullopt, std::move(allowed));
}

// The command is left absent, not empty, because an empty command counts as present and would
// break the either-or rule.
MCPServerConfig remote(std::string name, std::string url) {
    return MCPServerConfig(std::move(name), std::nullopt, std::nullopt, std::nullopt, std::move(url));
}

// ---------------------------------------------------------------- names and checks

TEST(MCPServerConfig, ValidNames) {
    // Length is limited to 40, and a dot may stand anywhere but first. The letters are ASCII
    // letters: an accented letter or a fullwidth digit fails. The name with a NUL is built with an
    // explicit length of 3, since a plain literal would end at "a" and pass.
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {"alpha.2", true},
        {"a-b_c", true},
        {"9", true},
        {"A.B.", true},
        {"", false},
        {".hidden", false},
        {"my server", false},
        {"a/b", false},
        {"caf\xC3\xA9", false},         // é: a letter, but not ASCII
        {"a\xCC\x81", false},           // a + combining acute: one character, not ASCII
        {"\xEF\xBC\x91", false},        // fullwidth digit one
        {std::string("a\0b", 3), false},
        {"tab\there", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPServerConfig::validName(c.name), c.valid) << c.name;
}

TEST(MCPServerConfig, CheckReportsTheFirstBrokenRule) {
    // The name is judged first, then the choice between command and URL, then the content of the
    // one given. An empty URL counts as given and so fails as an address, not as a missing choice.
    // A command of spaces, tabs or a no-break space is empty, but a line break is not treated as
    // blank.
    struct Case {
        const char* label;
        MCPServerConfig config;
        std::string message;
    } cases[] = {
        {"command", local("files", "npx"), ""},
        {"https address", remote("files", "https://mcp.example.com/sse"), ""},
        {"both", MCPServerConfig("files", std::nullopt, "npx", std::nullopt, "https://a.example"), kEitherMessage},
        {"neither", MCPServerConfig("files"), kEitherMessage},
        {"bad name beats both",
         MCPServerConfig(".files", std::nullopt, "npx", std::nullopt, "https://a.example"), kNameMessage},
        {"bad name beats neither", MCPServerConfig(""), kNameMessage},
        {"spaces and tabs", local("files", " \t  \t"), kEmptyCommandMessage},
        {"empty command", local("files", ""), kEmptyCommandMessage},
        {"no-break space", local("files", "\xC2\xA0"), kEmptyCommandMessage},  // category Zs
        {"a line break is a command", local("files", "\n"), ""},
        {"args are not looked at", local("files", "npx", Strings{"", " "}), ""},
        {"plain http elsewhere", remote("files", "http://mcp.example.com"), kAddressMessage},
        {"empty address", remote("files", ""), kAddressMessage},
    };
    for (const auto& c : cases) EXPECT_EQ(checkMessage(c.config), c.message) << c.label;
}

TEST(MCPServerConfig, AllowedAddresses) {
    struct Case {
        const char* text;
        bool allowed;
    } cases[] = {
        {"https://mcp.example.com/sse", true},
        {"HTTPS://MCP.EXAMPLE.COM", true},
        {"hTtPs://example.com:8443/x?y=1", true},
        {"http://localhost", true},
        {"http://LOCALHOST:3000/mcp", true},
        {"http://127.0.0.1:8080", true},
        {"http://[::1]:8080/mcp", true},
        {"http://10.0.0.5", true},
        {"http://169.254.1.1", true},
        {"http://172.16.0.1", true},
        {"http://172.31.255.255:9000", true},
        {"http://192.168.1.20", true},
        {"http://printer.local", true},
        {"http://Printer.LOCAL:631/x", true},
        {"http://172.32.0.1", false},
        {"http://172.15.0.1", false},
        {"http://127.0.0.2", false},
        {"http://192.169.0.1", false},
        {"http://10.0.0", false},
        {"http://10.0.0.5.1", false},
        {"http://10.0.0.256", false},
        {"http://10..0.1", false},
        {"http://010.0.0.1", false},    // read as octal 8.0.0.1 by network libraries
        {"http://0x0a.0.0.1", false},
        {"http://local", false},
        {"http://example.com", false},
        {"http://localhost.example.com", false},
        {"https://user@example.com", false},
        {"https://user:pw@example.com", false},
        {"https://@example.com", false},
        {"https://example.com/#top", false},
        {"https://example.com/#", false},
        {"https:///path", false},
        {"https:", false},
        {"ws://localhost", false},
        {"ftp://example.com", false},
        {"file:///etc/passwd", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPServerConfig::allowedURL(c.text).has_value(), c.allowed) << c.text;

    auto url = MCPServerConfig::allowedURL("https://mcp.example.com/sse?x=1");
    ASSERT_TRUE(url);
    // The returned address gives back the text it was read from, query included.
    EXPECT_EQ(url->text(), "https://mcp.example.com/sse?x=1");
}

TEST(MCPServerConfig, Loopback) {
    // Letter case is ignored, and the IPv6 form is accepted with or without the brackets it has
    // inside a URL.
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "::1", "[::1]"})
        EXPECT_TRUE(MCPServerConfig::isLoopback(host)) << host;
    // Matching goes by spelling, not by meaning: a trailing dot or the long form of ::1 is not
    // recognised, and neither is another address in 127.x.
    for (const char* host : {"", "127.0.0.2", "localhost.", "0:0:0:0:0:0:0:1", "10.0.0.1", "a.local"})
        EXPECT_FALSE(MCPServerConfig::isLoopback(host)) << host;
}

// ---------------------------------------------------------------- derived values

TEST(MCPServerConfig, DisplayTitleAndRemote) {
    MCPServerConfig config("files");
    EXPECT_EQ(config.displayTitle(), "files");
    // An empty title falls back to the name just as an absent one does.
    config.title = "";
    EXPECT_EQ(config.displayTitle(), "files");
    config.title = "My Files";
    EXPECT_EQ(config.displayTitle(), "My Files");
    EXPECT_FALSE(config.isRemote());
    // Being remote depends on the URL being present, not on its content, which is left to check().
    config.url = "";
    EXPECT_TRUE(config.isRemote());
}

TEST(MCPServerConfig, TargetInShellForm) {
    // Words are quoted where needed. In it's, the quote is closed, an escaped apostrophe added and
    // a new quote opened, which gives 'it'\''s'.
    EXPECT_EQ(local("f", "npx", Strings{"-y", "my server", "it's"}).target(), R"(npx -y 'my server' 'it'\''s')");
    // An empty word, a double quote, a backslash and a dollar sign bring on quoting; a tab and a
    // semicolon do not.
    EXPECT_EQ(local("f", "run", Strings{"", "a\"b", "c\\d", "$HOME", "tab\there", "x;y"}).target(),
              "run '' 'a\"b' 'c\\d' '$HOME' tab\there x;y");
    EXPECT_EQ(local("f", "/opt/my tools/server").target(), "'/opt/my tools/server'");
    // With neither command nor URL, the absent command is shown as an empty quoted word.
    EXPECT_EQ(MCPServerConfig("f").target(), "''");
    // A URL takes precedence over the command and is shown as it stands, unquoted even with a
    // space in it.
    auto both = MCPServerConfig("f", std::nullopt, "npx", Strings{"a"}, "https://a.example/x y");
    EXPECT_EQ(both.target(), "https://a.example/x y");
}

TEST(MCPServerConfig, SameTargetIgnoresEverythingButWhatRuns) {
    // The two differ in name, title, env, headers and allowed, none of which counts towards the
    // target.
    auto a = local("a", "npx", std::nullopt, Strings{"ext"});
    auto b = MCPServerConfig("b", "Title", "npx", Strings{}, std::nullopt, Strings{"K=V"}, Strings{"H: 1"});
    EXPECT_TRUE(a.sameTarget(b));  // absent args read as empty
    b.args = Strings{"-y"};
    EXPECT_FALSE(a.sameTarget(b));
    // Two entries without command and URL have the same target, since absent equals absent.
    EXPECT_TRUE(MCPServerConfig("x").sameTarget(MCPServerConfig("y")));
    // Command and URL both take part, so an added URL changes the target although the command is
    // the same.
    EXPECT_FALSE(local("a", "npx").sameTarget(MCPServerConfig("a", std::nullopt, "npx", std::nullopt, "https://a.b")));
    EXPECT_TRUE(remote("a", "https://a.b").sameTarget(remote("b", "https://a.b")));
    // URLs are compared as text; a trailing slash is enough to make another target.
    EXPECT_FALSE(remote("a", "https://a.b").sameTarget(remote("a", "https://a.b/")));
}

// ---------------------------------------------------------------- words

TEST(MCPServerConfig, Words) {
    struct Case {
        std::string line;
        Strings words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a 'b c' d", {"a", "b c", "d"}},
        {"a\\ b", {"a b"}},
        {"x ''", {"x", ""}},
        {"\"\"", {""}},
        {"a\"b c\"'d'e", {"ab cde"}},
        {"\"\\$HOME\"", {"$HOME"}},
        {"\"a\\nb\"", {"a\\nb"}},
        {"\"\\\"\\\\\\`\"", {"\"\\`"}},
        {"'a\\b'", {"a\\b"}},
        {"'\"'", {"\""}},
        {"\"'\"", {"'"}},
        {"$HOME *.txt", {"$HOME", "*.txt"}},
        {"npx  -y\t@scope/server\n--flag\r\nend", {"npx", "-y", "@scope/server", "--flag", "end"}},
        {"a\xC2\xA0" "b\xE2\x80\xA8" "c", {"a", "b", "c"}},  // no-break space and line separator
        {"trailing\\", {"trailing"}},
        {"\\", {}},
        {"\\\\", {"\\"}},
        {"'\xCC\x81", {"'\xCC\x81"}},  // quote + combining mark is one other character
    };
    for (const auto& c : cases) {
        // Catching here turns a refusal into a failure that names the line, and the remaining
        // cases still run.
        try {
            EXPECT_EQ(MCPServerConfig::words(c.line), c.words) << c.line;
        } catch (const MCPServerConfig::Problem& problem) {
            ADD_FAILURE() << c.line << ": " << problem.message;
        }
    }
}

TEST(MCPServerConfig, WordsRefuseOpenQuotes) {
    // An escaped quote does not close its string, so "a\" stays open. A backslash at the end of an
    // open quote does not excuse it either.
    for (const char* line : {"'", "\"", "a 'b", "a \"b", "x '", "\"a\\\"", "'a'\"", "\"abc\\"}) {
        try {
            MCPServerConfig::words(line);
            // Reached when no exception was thrown, which means that the open quote was accepted.
            ADD_FAILURE() << line;
        } catch (const MCPServerConfig::Problem& problem) {
            EXPECT_EQ(problem.message, kQuoteMessage) << line;
        }
    }
}

// ---------------------------------------------------------------- declarations

TEST(MCPServerConfig, DeclaredBecomesAConfigurationAsIs) {
    // A declaration holds title, command, args and url but no name; the name is supplied when it
    // becomes a configuration.
    MCPServerConfig::Declared declared("Files", "npx", Strings{"-y", "files"}, std::nullopt);
    auto config = declared.config("files");
    EXPECT_EQ(config, MCPServerConfig("files", "Files", "npx", Strings{"-y", "files"}));
    EXPECT_FALSE(config.env || config.headers || config.allowed);
    // No checks: an unusable declaration still becomes a configuration.
    auto bad = MCPServerConfig::Declared().config(".x");
    EXPECT_EQ(bad, MCPServerConfig(".x"));
}

// ---------------------------------------------------------------- JSON

TEST(MCPServerConfig, JsonRoundTripAndAbsentFields) {
    // Sets the optional fields except url, with allowed empty but present, so the round trip shows
    // that [] is kept and that an absent field gets no key.
    MCPServerConfig full("files", "Files", "npx", Strings{"-y"}, std::nullopt, Strings{"K=V"}, Strings{"A: b"},
                         Strings{});
    json object = full.toJson();
    EXPECT_EQ(object, json::parse(R"({"name":"files","title":"Files","command":"npx","args":["-y"],)"
                                  R"("env":["K=V"],"headers":["A: b"],"allowed":[]})"));
    EXPECT_EQ(MCPServerConfig::fromJson(object), full);

    // A null reads the same as a missing key, and unknown keys are ignored. Writing the result
    // gives the name alone, so nulls do not survive a round trip.
    auto minimal = MCPServerConfig::fromJson(json::parse(
        R"({"name":"x","title":null,"args":null,"allowed":null,"extra":{"deep":[1]}})"));
    EXPECT_EQ(minimal, MCPServerConfig("x"));
    EXPECT_EQ(minimal.toJson(), json::parse(R"({"name":"x"})"));
}

TEST(MCPServerConfig, JsonRefusesWrongKinds) {
    // The name is the one required key. A list is refused whole for a single element that is not a
    // string: ["-y",1] does not become ["-y"].
    for (const char* text : {
             R"({})",
             R"({"name":null})",
             R"({"name":5})",
             R"({"name":"x","title":5})",
             R"({"name":"x","command":true})",
             R"({"name":"x","args":"-y"})",
             R"({"name":"x","args":["-y",1]})",
             R"({"name":"x","env":[null]})",
             R"({"name":"x","headers":{}})",
             R"({"name":"x","allowed":[false]})",
             R"({"name":"x","url":["https://a.b"]})",
             R"(["x"])",
             R"("x")",
         }) {
        EXPECT_THROW(MCPServerConfig::fromJson(json::parse(text)), Json::DecodeError) << text;
    }
    // Declarations are just as strict about kinds, but need no name and ignore one that is given.
    EXPECT_THROW(MCPServerConfig::Declared::fromJson(json::parse(R"({"args":[1]})")), Json::DecodeError);
    EXPECT_THROW(MCPServerConfig::Declared::fromJson(json::parse(R"([])")), Json::DecodeError);
    EXPECT_EQ(MCPServerConfig::Declared::fromJson(json::parse(R"({"url":"https://a.b","name":"ignored"})")),
              MCPServerConfig::Declared(std::nullopt, std::nullopt, std::nullopt, "https://a.b"));
}

TEST(MCPServerList, JsonForm) {
    MCPServerList list({local("a", "npx", Strings{"x"}), remote("b", "https://b.example")});
    std::string text = list.encode();
    // The stored text has sorted keys and no spaces, and absent fields leave no trace in it.
    EXPECT_EQ(text, R"({"servers":[{"args":["x"],"command":"npx","name":"a"},{"name":"b","url":"https://b.example"}]})");
    EXPECT_EQ(MCPServerList::decode(text), list);
    EXPECT_EQ(MCPServerList::decode(R"({"servers":[]})"), MCPServerList());

    // One entry without a name refuses the entire list; the entries before it are not returned.
    // Syntax errors and empty text end in the same exception type, so a caller has one to catch.
    for (const char* bad : {R"({})", R"({"servers":null})", R"({"servers":{}})", R"([])",
                            R"({"servers":[{"name":"a"},{"title":"no name"}]})", "not json", ""}) {
        EXPECT_THROW(MCPServerList::decode(bad), Json::DecodeError) << bad;
    }
    // Very deep nesting has to end in that exception as well, not in exhausted stack space.
    EXPECT_THROW(MCPServerList::decode(std::string(100000, '[')), Json::DecodeError);
}

// ---------------------------------------------------------------- list operations

TEST(MCPServerList, SetAddsReplacesInPlaceAndKeepsAllowedForTheSameTarget) {
    // The steps below build on one another: each call to set starts from the list that the
    // previous one left.
    MCPServerList list;
    list.set(local("a", "npx", Strings{"one"}, Strings{"ext.a", "ext.b"}));
    list.set(remote("b", "https://b.example"));
    list.set(local("c", "run"));
    ASSERT_EQ(list.servers.size(), 3u);

    // Same command and arguments: the stored allowed list stays, whatever the new one says.
    list.set(MCPServerConfig("a", "Renamed", "npx", Strings{"one"}, std::nullopt, Strings{"K=1"}));
    ASSERT_EQ(list.servers.size(), 3u);
    EXPECT_EQ(list.servers[0].name, "a");
    EXPECT_EQ(list.servers[0].title, "Renamed");
    // Everything except the allowed list comes from the new entry, even though the target is
    // unchanged.
    EXPECT_EQ(list.servers[0].env, Strings{"K=1"});
    EXPECT_EQ(list.servers[0].allowed, (Strings{"ext.a", "ext.b"}));

    // A changed argument: the new configuration's own list (absent here) is kept.
    list.set(local("a", "npx", Strings{"two"}));
    EXPECT_EQ(list.servers[0].args, Strings{"two"});
    EXPECT_FALSE(list.servers[0].allowed.has_value());

    // Same target again, the old list being absent: it stays absent.
    list.set(local("a", "npx", Strings{"two"}, Strings{"ext.c"}));
    EXPECT_FALSE(list.servers[0].allowed.has_value());

    // Names are compared exactly: "B" is a new server.
    list.set(remote("B", "https://b.example"));
    ASSERT_EQ(list.servers.size(), 4u);
    EXPECT_EQ(list.servers[3].name, "B");
    ASSERT_NE(list.server("b"), nullptr);
    EXPECT_EQ(list.server("b")->url, "https://b.example");
    // The pointer leads to the stored element, not to a copy, so it should not be held across
    // changes to the list.
    EXPECT_EQ(list.server("c"), &list.servers[2]);
    EXPECT_EQ(list.server("missing"), nullptr);
}

TEST(MCPServerList, SetRefusesWhatCheckRefusesAndChangesNothing) {
    MCPServerList list({local("a", "npx", std::nullopt, Strings{"ext"})});
    // A copy to compare with after each refusal; it shows that the check comes before the list is
    // touched.
    const MCPServerList before = list;
    struct Case {
        // The first two cases use the name of the stored server, so a late check would already
        // have replaced it.
        MCPServerConfig config;
        std::string message;
    } cases[] = {
        {local("a", "  "), kEmptyCommandMessage},
        {remote("a", "http://example.com"), kAddressMessage},
        {local("bad name", "npx"), kNameMessage},
        {MCPServerConfig("new"), kEitherMessage},
    };
    for (const auto& c : cases) {
        try {
            list.set(c.config);
            ADD_FAILURE() << c.config.name;
        } catch (const MCPServerConfig::Problem& problem) {
            EXPECT_EQ(problem, MCPServerConfig::Problem(c.message));
        }
        EXPECT_EQ(list, before);
    }
}

TEST(MCPServerList, RemoveTakesEveryServerOfTheName) {
    // The constructor takes duplicate names as they are; set would have replaced the first "a"
    // instead.
    MCPServerList list({local("a", "one"), local("b", "two"), local("a", "three")});
    // Names are compared exactly here too, so "A" removes nothing.
    list.remove("A");
    EXPECT_EQ(list.servers.size(), 3u);
    list.remove("a");
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.servers[0].name, "b");
    // Removing a name that is no longer there changes nothing and raises no error.
    list.remove("a");
    EXPECT_EQ(list.servers.size(), 1u);
}

TEST(MCPServerList, AllowAllowsAndForget) {
    MCPServerList list({local("a", "one", std::nullopt, Strings{"x", "y"}), local("b", "two"),
                        local("c", "three", std::nullopt, Strings{"y"})});
    EXPECT_TRUE(list.allows("x", "a"));
    // Extension identifiers are case-sensitive, and a missing list or server counts as not
    // allowed.
    EXPECT_FALSE(list.allows("X", "a"));
    EXPECT_FALSE(list.allows("x", "b"));        // absent list
    EXPECT_FALSE(list.allows("x", "unknown"));  // no such server

    list.allow("x", "a", true);  // moves to the end, no duplicate
    EXPECT_EQ(list.servers[0].allowed, (Strings{"y", "x"}));
    list.allow("y", "a", false);
    list.allow("x", "a", false);
    EXPECT_EQ(list.servers[0].allowed, Strings{});  // emptied, still present
    // Withdrawing what is not on the list has no effect.
    list.allow("x", "a", false);
    EXPECT_EQ(list.servers[0].allowed, Strings{});

    list.allow("z", "b", false);  // an absent list becomes present and empty
    EXPECT_EQ(list.servers[1].allowed, Strings{});
    list.allow("z", "b", true);
    EXPECT_TRUE(list.allows("z", "b"));

    const MCPServerList before = list;
    // Allowing something for an unknown server does not create an entry for it.
    list.allow("z", "unknown", true);
    EXPECT_EQ(list, before);

    // Set directly to hold a duplicate, which allow would not produce: it moves an existing item
    // to the end. From y, z, y, forget has to take out both y and leave z.
    list.servers[1].allowed = Strings{"y", "z", "y"};
    // forget goes through the servers in the list, but does not give one without a list an empty
    // one, unlike allow with false above.
    list.servers[0].allowed.reset();
    list.forget("y");
    EXPECT_FALSE(list.servers[0].allowed.has_value());
    EXPECT_EQ(list.servers[1].allowed, Strings{"z"});
    EXPECT_EQ(list.servers[2].allowed, Strings{});  // emptied, still present
}

}  // namespace
