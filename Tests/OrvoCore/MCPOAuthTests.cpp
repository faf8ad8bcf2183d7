/*
 * Follows an MCP sign-in through the OAuth helpers in the order a client needs them: read the
 * server's challenge header, derive metadata addresses, check origins and endpoints, make the
 * proof key, build the authorization address, read the callback, read the token reply, then judge
 * expiry and store the tokens. The tests pass literal inputs and compare whole results, often as a
 * table of rows run by one loop that prints the failing input, so a new rule usually becomes a new
 * row. They share no state, and the current time is passed in as a fixed Date, so results don't
 * depend on the clock.
 */
#include "OrvoCore/MCPOAuth.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace OrvoCore;
using nlohmann::json;
using Platform::Date;
using Platform::Url;

namespace {

// A literal that doesn't parse is recorded as a failure with its text, but EXPECT_TRUE lets the
// test go on; the default Url keeps the caller from reading an empty optional.
Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Url());
}

// Comparing as text makes the exact spelling part of the check, such as a lower-cased host or a
// missing trailing slash, and lets a failure print readable addresses. Order is kept, so the
// comparison covers it too.
std::vector<std::string> texts(const std::vector<Url>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.text());
    return out;
}

// The message of the Problem that `body` throws, or "(no problem)".
template <typename F>
std::string problem(F body) {
    // Only a Problem is turned into text. Another exception type passes through to GoogleTest and
    // fails the test, so it can't be mistaken for an expected message.
    try {
        body();
    } catch (const MCPServerConfig::Problem& p) {
        return p.message;
    }
    return "(no problem)";
}

// Looks up one parameter of an authentication challenge header by name. The result is optional
// because an absent parameter and one with an empty value must stay distinguishable.
TEST(MCPOAuth, ChallengeParameters) {
    const std::string header =
        R"(Bearer realm="mcp", resource_metadata="https://mcp.example.com/.well-known/oauth-protected-resource/mcp")";
    EXPECT_EQ(MCPOAuth::challenge(header, "resource_metadata"),
              "https://mcp.example.com/.well-known/oauth-protected-resource/mcp");
    // The name is matched whatever its case, while the value comes back exactly as the header
    // spells it.
    EXPECT_EQ(MCPOAuth::challenge(header, "RESOURCE_METADATA"),
              "https://mcp.example.com/.well-known/oauth-protected-resource/mcp");
    EXPECT_EQ(MCPOAuth::challenge(header, "scope"), std::nullopt);
    EXPECT_EQ(MCPOAuth::challenge(header, "metadata"), std::nullopt);  // only whole names
    EXPECT_EQ(MCPOAuth::challenge(header, "realm"), "mcp");

    // An unquoted value ends at a space or comma, so "scope=read write" gives "read", while a
    // quoted one may hold spaces. Of two parameters with the same name the first wins. A quoted
    // empty value gives "", but "scope=" with nothing after it counts as absent. The names "a.b",
    // "(x)" and "x\E" hold characters with a meaning in regular expressions and must still match
    // literally.
    struct Case {
        const char* header;
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"Bearer scope=read,error=x", "scope", "read"},
        {"Bearer scope=read write", "scope", "read"},
        {"Bearer scope = \"a b\"", "scope", "a b"},
        {"Bearer error=\"\"", "error", ""},
        {"scope=first, scope=second", "scope", "first"},
        {"Bearer x_scope=a", "scope", std::nullopt},
        {R"(Bearer realm="a \"b", scope=c)", "realm", R"(a \)"},  // escapes are not undone
        {"Bearer a.b=1, axb=2", "a.b", "1"},                      // "." is literal
        {"Bearer axb=2", "a.b", std::nullopt},
        {"Bearer (x)=1", "(x)", "1"},
        {"Bearer x\\E=1", "x\\E", "1"},
        {"Bearer scope=", "scope", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPOAuth::challenge(c.header, c.name), c.value) << c.header << " / " << c.name;
}

// The candidates are compared in order, because a caller trying them in turn should meet the
// address specific to the path before the general one.
TEST(MCPOAuth, MetadataAddresses) {
    // The well-known part goes between host and path, so /mcp becomes
    // /.well-known/oauth-protected-resource/mcp. The query and fragment are dropped and the host
    // is lower-cased.
    EXPECT_EQ(texts(MCPOAuth::resourceMetadata(url("https://MCP.example.com/mcp?x=1#f"))),
              (std::vector<std::string>{"https://mcp.example.com/.well-known/oauth-protected-resource/mcp",
                                        "https://mcp.example.com/.well-known/oauth-protected-resource"}));
    // A trailing slash on the path is dropped, so this server gives the same form of address as
    // one written without it.
    EXPECT_EQ(texts(MCPOAuth::resourceMetadata(url("https://h.example/mcp/"))),
              (std::vector<std::string>{"https://h.example/.well-known/oauth-protected-resource/mcp",
                                        "https://h.example/.well-known/oauth-protected-resource"}));
    // Without a path the specific and the general address would be the same, so a single candidate
    // is expected rather than a duplicate.
    for (const char* server : {"https://h.example/", "https://h.example"})
        EXPECT_EQ(texts(MCPOAuth::resourceMetadata(url(server))),
                  std::vector<std::string>{"https://h.example/.well-known/oauth-protected-resource"})
            << server;
    // The path keeps its percent escapes. Decoding %3F would put a bare "?" into the address and
    // turn the rest of the path into a query. The port is kept as well.
    EXPECT_EQ(texts(MCPOAuth::resourceMetadata(url("http://localhost:8080/a%3Fb"))),
              (std::vector<std::string>{"http://localhost:8080/.well-known/oauth-protected-resource/a%3Fb",
                                        "http://localhost:8080/.well-known/oauth-protected-resource"}));
    // The brackets around an IPv6 host must survive, or its colons could not be told from the one
    // before the port.
    EXPECT_EQ(texts(MCPOAuth::resourceMetadata(url("http://[::1]:3000/mcp"))),
              (std::vector<std::string>{"http://[::1]:3000/.well-known/oauth-protected-resource/mcp",
                                        "http://[::1]:3000/.well-known/oauth-protected-resource"}));

    // An issuer with a path gives three candidates: two with the well-known part inserted before
    // the path, and last the OpenID form with it appended after /tenant1.
    EXPECT_EQ(texts(MCPOAuth::serverMetadata(url("https://auth.example/tenant1/"))),
              (std::vector<std::string>{"https://auth.example/.well-known/oauth-authorization-server/tenant1",
                                        "https://auth.example/.well-known/openid-configuration/tenant1",
                                        "https://auth.example/tenant1/.well-known/openid-configuration"}));
    // With no path, the inserted and the appended OpenID forms coincide, which leaves two
    // candidates. A path made up of slashes alone, as in "//", counts as no path.
    for (const char* issuer : {"https://auth.example", "https://auth.example/", "https://auth.example//"})
        EXPECT_EQ(texts(MCPOAuth::serverMetadata(url(issuer))),
                  (std::vector<std::string>{"https://auth.example/.well-known/oauth-authorization-server",
                                            "https://auth.example/.well-known/openid-configuration"}))
            << issuer;
}

TEST(MCPOAuth, OriginsResourcesAndIssuers) {
    // Scheme and host compare equal whatever their case, and path and query play no part.
    EXPECT_TRUE(MCPOAuth::sameOrigin(url("HTTPS://Example.com/a"), url("https://example.com/b?c")));
    // The port is compared as written: an explicit 443 differs from no port, although 443 is the
    // default for https.
    EXPECT_FALSE(MCPOAuth::sameOrigin(url("https://example.com:443/"), url("https://example.com/")));
    EXPECT_FALSE(MCPOAuth::sameOrigin(url("http://example.com/"), url("https://example.com/")));

    // A resource covers a server address when its path is a prefix that ends at a segment
    // boundary: /mcp covers /mcp/tools but not /mcpx. A trailing slash on the resource makes no
    // difference, so /mcp/ covers /mcp. The relation runs one way, since /mcp/tools doesn't cover
    // /mcp. Scheme, host and port must agree, and an empty resource covers nothing.
    struct Case {
        const char* resource;
        const char* server;
        bool covers;
    } cases[] = {
        {"https://h.example/mcp/", "https://h.example/mcp/tools", true},
        {"https://h.example/mcp", "https://h.example/mcp/tools", true},
        {"https://h.example/mcp", "https://h.example/mcp", true},
        {"https://h.example/mcp/", "https://h.example/mcp", true},
        {"https://h.example/", "https://h.example/anything", true},
        {"https://h.example", "https://h.example/anything", true},
        {"https://h.example/mcp/", "https://h.example/mcpx", false},
        {"https://h.example/mcp", "https://h.example/mcpx", false},
        {"https://h.example/mcp/tools", "https://h.example/mcp", false},
        {"https://other.example/mcp", "https://h.example/mcp", false},
        {"https://h.example:8443/mcp", "https://h.example/mcp", false},
        {"http://h.example/mcp", "https://h.example/mcp", false},
        {"", "https://h.example/mcp", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MCPOAuth::covers(c.resource, url(c.server)), c.covers) << c.resource << " / " << c.server;

    // Issuers are compared as text with one trailing slash forgiven. With two slashes, one is left
    // over after that and the comparison fails.
    EXPECT_TRUE(MCPOAuth::sameIssuer("https://a.example/", "https://a.example"));
    EXPECT_TRUE(MCPOAuth::sameIssuer("https://a.example/t/", "https://a.example/t/"));
    EXPECT_FALSE(MCPOAuth::sameIssuer("https://a.example//", "https://a.example"));
    // Unlike sameOrigin, this comparison doesn't fold the case of the host.
    EXPECT_FALSE(MCPOAuth::sameIssuer("https://A.example", "https://a.example"));
}

TEST(MCPOAuth, Endpoints) {
    for (const char* ok : {"https://auth.example/token", "https://10.0.0.1/token", "http://localhost:8080/token",
                           "http://LOCALHOST/t", "http://127.0.0.1:9/t", "http://[::1]:9/t", "https://u@auth.example/t#f"})
        EXPECT_EQ(MCPOAuth::endpoint(json(ok)).value_or(Url()).text(), url(ok).text()) << ok;
    // Plain http is refused even for a private network address. The scheme must be written in
    // lower case, although the host need not be. Relative addresses, empty text and JSON values
    // that aren't strings give nullopt, not an exception, so a member of a metadata document can
    // be passed in unchecked.
    for (const json& bad : {json("http://192.168.1.2/token"), json("http://auth.example/token"), json("ftp://auth.example/t"),
                            json("HTTPS://auth.example/t"), json("/token"), json("token"), json(""), json(5),
                            json::array({"https://auth.example/t"}), json(nullptr), json(true)})
        EXPECT_EQ(MCPOAuth::endpoint(bad), std::nullopt) << bad.dump();
}

TEST(MCPOAuth, ProofKey) {
    // RFC 7636, appendix B.
    const std::vector<std::uint8_t> bytes{116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                          125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                          191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    // The 32 bytes are 256 bits. At 6 bits a character that takes 43 characters, and the base64url
    // text carries no "=" padding.
    const std::string verifier = MCPOAuth::verifier(bytes);
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    // This one-argument overload has nothing to do with the header lookup of the same name. It
    // hashes the verifier's text with SHA-256, not the 32 bytes behind it, and encodes the digest
    // as base64url.
    EXPECT_EQ(MCPOAuth::challenge(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    std::vector<std::uint8_t> all(32);
    // The cast wraps at 256, so the bytes run 248, 255, 6, 13 and so on. The first six bits are
    // 111110, which is 62: ordinary base64 would write "+" there, and base64url writes "-".
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(0xF8 + i * 7);
    auto v = MCPOAuth::verifier(all);
    EXPECT_EQ(v.size(), 43u);
    // npos means that no character lies outside the URL-safe alphabet, which also rules out
    // padding.
    EXPECT_EQ(v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
}

TEST(MCPOAuth, FormAndAuthorizationAddress) {
    // A space becomes %20 rather than "+", and "&" inside a value is escaped so that it can't
    // start a new pair.
    EXPECT_EQ(MCPOAuth::form({{"a b", "c&d"}}), "a%20b=c%26d");
    EXPECT_EQ(MCPOAuth::form({}), "");
    // Letters, digits and - . _ ~ stay as they are. Other text is escaped byte by byte, so the two
    // UTF-8 bytes C3 A9 become %C3%A9. A pair with an empty name and value is still written, as a
    // lone "=".
    EXPECT_EQ(MCPOAuth::form({{"k", "A-z.0_~+/=\xC3\xA9"}, {"", ""}}), "k=A-z.0_~%2B%2F%3D%C3%A9&=");

    // The endpoint already has a query, so its tenant=1 is kept and the new parameters are joined
    // on with "&". The empty scope leaves the parameter out altogether instead of sending
    // "scope=".
    auto address = MCPOAuth::authorizationURL(url("https://auth.example/authorize?tenant=1"), "client 1",
                                              "http://127.0.0.1:5555/callback", "s1", "ch", "https://mcp.example/mcp", "");
    // ASSERT_TRUE leaves the test here if there is no address, before the optional is dereferenced
    // below.
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(),
              "https://auth.example/authorize?tenant=1&response_type=code&client_id=client%201"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5555%2Fcallback&state=s1&code_challenge=ch"
              "&code_challenge_method=S256&resource=https%3A%2F%2Fmcp.example%2Fmcp");
    // Without an existing query the first parameter follows "?", and a scope that isn't empty
    // comes last.
    address = MCPOAuth::authorizationURL(url("https://auth.example/authorize"), "c", "r", "s", "ch", "res", "read write");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(),
              "https://auth.example/authorize?response_type=code&client_id=c&redirect_uri=r&state=s&code_challenge=ch"
              "&code_challenge_method=S256&resource=res&scope=read%20write");
    // An endpoint with a fragment is refused. Browsers don't send fragments to the server, so
    // parameters added after "#" would be lost.
    EXPECT_EQ(MCPOAuth::authorizationURL(url("https://auth.example/authorize#frag"), "c", "r", "s", "ch", "res"), std::nullopt);
}

// The rows also fix the order of the checks. The path comes first, since an empty target is no
// sign-in answer rather than a mismatch. The state and the issuer come before the error, so a
// foreign answer can't report a failure or a cancellation. The error comes before the code, so an
// answer with both is a failure.
TEST(MCPOAuth, CallbackAnswers) {
    const std::string mismatch = "The sign-in answer doesn't belong to this sign-in";
    // The state is the one this sign-in sent, and the issuer is nullopt when none is known, in
    // which case "iss" is ignored. An answer without "iss" passes even when an issuer is known. A
    // parameter without "=" counts as absent, so "state" doesn't match an empty state but "state="
    // does. Of repeated parameters the first counts. Percent escapes are decoded, but "+" stays a
    // plus sign: a%2Bb+c gives a+b+c.
    struct Case {
        const char* target;
        const char* state;
        std::optional<std::string> issuer;
        std::string outcome;  // the code, or the problem's message
    } cases[] = {
        {"/callback?code=abc&state=s1", "s1", std::nullopt, "abc"},
        {"/callback?code=a%2Bb+c&state=s%201", "s 1", std::nullopt, "a+b+c"},
        {"/callback/?state=s1&code=abc", "s1", std::nullopt, "abc"},
        {"/callback?code=abc&state=s1", "s2", std::nullopt, mismatch},
        {"/callback?code=abc", "s1", std::nullopt, mismatch},
        {"/callback?code=abc&state", "", std::nullopt, mismatch},
        {"/callback?state=&code=x", "", std::nullopt, "x"},
        {"/callback?state=s2&state=s1&code=abc", "s1", std::nullopt, mismatch},
        {"/other?code=abc&state=s1", "s1", std::nullopt, "Not a sign-in answer"},
        {"/Callback?code=abc&state=s1", "s1", std::nullopt, "Not a sign-in answer"},
        {"/callback/x?code=abc&state=s1", "s1", std::nullopt, "Not a sign-in answer"},
        {"", "s1", std::nullopt, "Not a sign-in answer"},
        {":99999/callback?state=s1&code=abc", "s1", std::nullopt, "Not a sign-in answer"},
        {"/callback?state=s1&error=access_denied", "s1", std::nullopt, "Sign-in was cancelled"},
        {"/callback?state=s1&error=access_denied&error_description=Nope", "s1", std::nullopt, "Nope"},
        {"/callback?state=s1&error=server_error", "s1", std::nullopt, "Sign-in failed: server_error"},
        {"/callback?state=s1&error=server_error&error_description=", "s1", std::nullopt, ""},
        {"/callback?state=s1&error=access_denied&code=abc", "s1", std::nullopt, "Sign-in was cancelled"},
        {"/callback?state=s2&error=access_denied", "s1", std::nullopt, mismatch},
        {"/callback?state=s1&code=", "s1", std::nullopt, "The sign-in answer has no code"},
        {"/callback?state=s1&code", "s1", std::nullopt, "The sign-in answer has no code"},
        {"/callback?state=s1&code=abc&iss=https%3A%2F%2Fauth.example", "s1", "https://auth.example/", "abc"},
        {"/callback?state=s1&code=abc&iss=https%3A%2F%2Fevil.example", "s1", "https://auth.example",
         "The sign-in answer came from another server"},
        {"/callback?state=s1&code=abc&iss=https%3A%2F%2Fevil.example", "s1", std::nullopt, "abc"},
        {"/callback?state=s1&code=abc", "s1", "https://auth.example", "abc"},
        {"/callback?state=s1&error=x&iss=https%3A%2F%2Fevil.example", "s1", "https://auth.example",
         "The sign-in answer came from another server"},
    };
    for (const auto& c : cases) {
        std::string outcome;
        // If callback throws, the assignment never happens: outcome stays empty and message holds
        // the reason. If it returns, message is the "(no problem)" marker.
        std::string message = problem([&] { outcome = MCPOAuth::callback(c.target, c.state, c.issuer); });
        EXPECT_EQ(message == "(no problem)" ? outcome : message, c.outcome) << c.target;
    }
}

TEST(MCPOAuth, TokenReplies) {
    const Date t{1'700'000'000};
    // The client, secret and resource differ from those that read passes in, so the comparisons
    // below show that nothing but the refresh token is carried over from earlier tokens.
    const MCPOAuth::Tokens previous("old", "refresh-1", std::nullopt, "https://auth.example/token", "c", std::nullopt,
                                    "https://mcp.example/");
    // Fixes the arguments that stay the same, so a row varies just the reply and the earlier
    // tokens. The reply counts as received at t, from which the expiry is worked out.
    auto read = [&](std::string_view reply, const std::optional<MCPOAuth::Tokens>& before) {
        return MCPOAuth::tokens(reply, "https://auth.example/token", "client", std::optional<std::string_view>("secret"),
                                "https://mcp.example/mcp", before, t);
    };

    // The lifetime arrives as text and is still read as a number, so the expiry is 1700000000 +
    // 3600 = 1700003600. The reply has no refresh token, so the earlier one is kept.
    auto tokens = read(R"({"access_token":"at","expires_in":"3600","token_type":"Bearer"})", previous);
    EXPECT_EQ(tokens, MCPOAuth::Tokens("at", "refresh-1", Date{t.secondsSince1970 + 3600}, "https://auth.example/token",
                                       "client", "secret", "https://mcp.example/mcp"));
    EXPECT_EQ(read(R"({"access_token":"at"})", std::nullopt).refresh, std::nullopt);
    EXPECT_EQ(read(R"({"access_token":"at","refresh_token":"r2"})", previous).refresh, "r2");
    // A null refresh token counts as absent and doesn't erase the earlier one.
    EXPECT_EQ(read(R"({"access_token":"at","refresh_token":null})", previous).refresh, "refresh-1");

    // The member is raw JSON pasted into the reply, so text values bring their own quotes. nullopt
    // means that the tokens are accepted without an expiry, not that the reply is refused. A
    // negative lifetime is kept and gives an expiry in the past. For 1e308 the seconds are chosen
    // so that adding t gives exactly 253402300799, where a larger expiry is cut off.
    struct Expiry {
        const char* member;
        std::optional<double> seconds;
    } expiries[] = {
        {"3600", 3600},         {"1.5", 1.5},       {"\"90.5\"", 90.5},    {"-10", -10},
        {"\"soon\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt}, {"\"inf\"", std::nullopt},
        {"\"nan\"", std::nullopt},  {"1e308", 253402300799.0 - 1'700'000'000},  {"[1]", std::nullopt},   {"\" 60\"", std::nullopt},
        // Text must read as a decimal number: no hexadecimal, no spelled-out values.
        {"\"0x10\"", std::nullopt}, {"\"0X1p4\"", std::nullopt}, {"\"infinity\"", std::nullopt}, {"\"1_0\"", std::nullopt},
        {"\"\"", std::nullopt}, {"\"-\"", std::nullopt}, {"\"1.\"", 1}, {"\".5\"", 0.5}, {"\"+7\"", 7}, {"\"15e1\"", 150},
    };
    for (const auto& e : expiries) {
        auto reply = std::string(R"({"access_token":"at","expires_in":)") + e.member + "}";
        auto expected = e.seconds ? std::optional<Date>(Date{t.secondsSince1970 + *e.seconds}) : std::nullopt;
        EXPECT_EQ(read(reply, std::nullopt).expires, expected) << e.member;
    }

    // The message is the description if there is one, otherwise "Sign-in failed: " with the error
    // code, otherwise the bare "Sign-in failed". An empty access token is no token, and members
    // that aren't text are treated as missing, so {"error":5} gives the bare message.
    struct Failure {
        const char* reply;
        const char* message;
    } failures[] = {
        {R"({"access_token":"","error":"invalid_grant"})", "Sign-in failed: invalid_grant"},
        {R"({"error":"invalid_grant","error_description":"The code expired."})", "The code expired."},
        {R"({"error":5})", "Sign-in failed"},
        {R"({"access_token":5})", "Sign-in failed"},
        {"not json", "Sign-in failed"},
        {R"(["access_token"])", "Sign-in failed"},
        {"", "Sign-in failed"},
    };
    // The earlier tokens are passed in to show that they don't rescue a failed reply.
    for (const auto& f : failures) EXPECT_EQ(problem([&] { read(f.reply, previous); }), f.message) << f.reply;
}

TEST(MCPOAuth, StaleTokens) {
    const Date now{1'700'000'000};
    auto at = [&](double offset) {
        return MCPOAuth::Tokens("a", std::nullopt, Date{now.secondsSince1970 + offset}, "e", "c", std::nullopt, "r");
    };
    // A token counts as stale once fewer than 60 seconds remain, so that it doesn't run out during
    // a request: 59 is stale and exactly 60 is not.
    EXPECT_TRUE(at(59).isStale(now));
    EXPECT_TRUE(at(0).isStale(now));
    EXPECT_TRUE(at(-5).isStale(now));
    EXPECT_FALSE(at(60).isStale(now));
    EXPECT_FALSE(at(61).isStale(now));
    // Without a known expiry there is nothing to compare, so the token is taken as fresh.
    EXPECT_FALSE(MCPOAuth::Tokens("a", std::nullopt, std::nullopt, "e", "c", std::nullopt, "r").isStale(now));
}

TEST(MCPOAuth, TokensJsonRoundTrip) {
    // The expiry has a fraction so that the round trip also shows that parts of a second survive
    // being written as text and read back.
    const MCPOAuth::Tokens full("at", "rt", Date{1'700'000'000.123456}, "https://auth.example/token", "c", "s",
                                "https://mcp.example/mcp");
    EXPECT_EQ(MCPOAuth::Tokens::fromJson(json::parse(full.toJson().dump())), full);
    const MCPOAuth::Tokens bare("at", std::nullopt, std::nullopt, "e", "c", std::nullopt, "r");
    // Missing optional values are left out of the stored object rather than written as null.
    EXPECT_EQ(bare.toJson(), json::parse(R"({"access":"at","tokenEndpoint":"e","clientID":"c","resource":"r"})"));
    EXPECT_EQ(MCPOAuth::Tokens::fromJson(bare.toJson()), bare);

    // An expiry far in the future is kept to one the stored form can hold.
    auto far = MCPOAuth::tokens(R"({"access_token":"at","expires_in":1e300})", "e", "c", std::nullopt, "r", std::nullopt,
                                Date{1'700'000'000.25});
    // This holds because the limit is applied when the reply is read. If it were applied on
    // writing, far would keep a later expiry than the one read back.
    EXPECT_EQ(MCPOAuth::Tokens::fromJson(far.toJson()), far);

    // A row breaks one thing at a time: a missing access token, an expiry given as a number, an
    // expiry that isn't a date, a client that isn't text, and an array in place of the object.
    // They end in the same DecodeError, so a caller has one type to catch.
    for (const char* bad : {R"({"tokenEndpoint":"e","clientID":"c","resource":"r"})",
                            R"({"access":"at","tokenEndpoint":"e","clientID":"c","resource":"r","expires":1700000000})",
                            R"({"access":"at","tokenEndpoint":"e","clientID":"c","resource":"r","expires":"tomorrow"})",
                            R"({"access":"at","tokenEndpoint":"e","clientID":5,"resource":"r"})", R"([])"})
        EXPECT_THROW(MCPOAuth::Tokens::fromJson(json::parse(bad)), Platform::Json::DecodeError) << bad;
    // A null refresh token is accepted on reading and means the same as a missing one, although
    // toJson doesn't write it that way.
    EXPECT_EQ(MCPOAuth::Tokens::fromJson(
                  json::parse(R"({"access":"at","refresh":null,"tokenEndpoint":"e","clientID":"c","resource":"r"})")),
              bare);
}

}  // namespace
