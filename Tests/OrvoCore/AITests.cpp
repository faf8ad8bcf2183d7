/*
 * Checks the plain data and text rules behind the AI features without any network traffic: each
 * test hands literal input to the library and compares the result with a literal answer. The cases
 * follow the path of a request, from choosing a mode and a prompt, through storing prompts as JSON
 * and building the request body, to reading streamed lines and turning a failed reply into a
 * sentence. OpenRouter and Gemini get parallel groups because their bodies, stream shapes and
 * error rules differ. Tables of cases hold most of the rules, so a changed rule usually means a
 * changed row. The tests share no changing state and can run in any order.
 */
#include "OrvoCore/AI.hpp"
#include "OrvoCore/AIMenu.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

using namespace OrvoCore;
using nlohmann::json;
namespace Json = Platform::Json;

namespace {

// Both providers' error tests build their expected sentences from this text, so a change of
// wording in the library needs one edit here. A hex escape takes in every hex digit after it; the
// space after \xBA ends it, since an A placed directly there would be read as part of the escape.
const std::string kSettingsAI = "Orvo Settings \xE2\x80\xBA AI";  // U+203A between the words

// ---------------------------------------------------------------- modes, providers

TEST(AIMode, StoredTextsTitlesAndOther) {
    // The size is asserted, not just expected, because the next two lines index the result; a
    // shorter list has to stop the test before they read past its end.
    ASSERT_EQ(AIMode::allCases().size(), 2u);
    EXPECT_EQ(AIMode::allCases()[0], AIMode::replace);
    EXPECT_EQ(AIMode::allCases()[1], AIMode::insert);
    EXPECT_EQ(AIMode(AIMode::replace).rawValue(), "replace");
    EXPECT_EQ(AIMode(AIMode::insert).rawValue(), "insert");
    EXPECT_EQ(AIMode(AIMode::replace).title(), "Replace");
    EXPECT_EQ(AIMode(AIMode::insert).title(), "Insert");
    EXPECT_EQ(AIMode(AIMode::insert).other(), AIMode::replace);
    EXPECT_EQ(AIMode(AIMode::replace).other(), AIMode::insert);

    // The optional result is compared with a value, so a failed lookup makes the check fail
    // instead of being dereferenced.
    EXPECT_EQ(AIMode::fromRawValue("insert"), AIMode(AIMode::insert));
    EXPECT_EQ(AIMode::fromRawValue("replace"), AIMode(AIMode::replace));
    // Matching is exact: neither letter case nor surrounding spaces are forgiven. "Replace" is the
    // title of a mode, not its stored text, so it is refused too.
    for (const char* text : {"Insert", "REPLACE", "", " insert", "insert ", "Replace"})
        EXPECT_FALSE(AIMode::fromRawValue(text).has_value()) << text;

    // Three values go in and two stay, which holds only if equal modes also have equal hashes. A
    // hash that told the two copies of replace apart could leave three entries.
    std::unordered_set<AIMode> set{AIMode::replace, AIMode::insert, AIMode::replace};
    EXPECT_EQ(set.size(), 2u);
}

TEST(AIProvider, StoredTextsAndTitles) {
    ASSERT_EQ(AIProvider::allCases().size(), 2u);
    EXPECT_EQ(AIProvider::allCases()[0], AIProvider::gemini);
    EXPECT_EQ(AIProvider::allCases()[1], AIProvider::openrouter);
    EXPECT_EQ(AIProvider(AIProvider::gemini).title(), "Google Gemini");
    EXPECT_EQ(AIProvider(AIProvider::openrouter).title(), "OpenRouter");
    // Goes through the list instead of naming values, so a provider added later is covered by the
    // round trip as soon as it appears in allCases().
    for (auto provider : AIProvider::allCases()) EXPECT_EQ(AIProvider::fromRawValue(provider.rawValue()), provider);
    // "OpenRouter" is the title of a provider and still not accepted, because lookup takes the
    // stored text alone.
    for (const char* text : {"Gemini", "OpenRouter", "", "open-router"})
        EXPECT_FALSE(AIProvider::fromRawValue(text).has_value()) << text;
}

// ---------------------------------------------------------------- prompts

TEST(AIPrompt, SymbolFallsBackToSpark) {
    // An icon is used as the symbol only when it matches a listed name exactly. "bulb" stays
    // "bulb", while "Bulb", " bulb" and "bulbs" become "spark", as do an empty and an absent icon.
    struct Case {
        std::optional<std::string> icon;
        std::string symbol;
    } cases[] = {
        {"bulb", "bulb"},     {"code", "code"},     {"spark", "spark"}, {"Bulb", "spark"},
        {"BULB", "spark"},    {"", "spark"},        {"rocket", "spark"}, {" bulb", "spark"},
        {"bulbs", "spark"},   {std::nullopt, "spark"},
    };
    for (const auto& c : cases) {
        AIPrompt prompt("p", "P", "Do it.", c.icon);
        EXPECT_EQ(prompt.symbol(), c.symbol) << c.icon.value_or("(absent)");
    }
}

TEST(AIPrompt, ActionDefaultsToReplace) {
    // An absent mode acts as replace, yet it stays absent in the prompt itself: the equality test
    // below treats a prompt without a mode and one with an explicit replace as different.
    EXPECT_EQ(AIPrompt("p", "P", "x").action(), AIMode::replace);
    EXPECT_EQ(AIPrompt("p", "P", "x", std::nullopt, AIMode::insert).action(), AIMode::insert);
    const auto& builtIn = AIPrompt::builtIn();
    // Looks the prompt up by id so that this test doesn't depend on its place in the table. The
    // assertion after it must come before the dereference, since reading through end() is
    // undefined.
    auto summarize = std::find_if(builtIn.begin(), builtIn.end(), [](const AIPrompt& p) { return p.id == "summarize"; });
    ASSERT_NE(summarize, builtIn.end());
    EXPECT_EQ(summarize->action(), AIMode::insert);
}

TEST(AIPrompt, BuiltInTable) {
    const auto& prompts = AIPrompt::builtIn();
    // Guards the loop below, where ids and groups have seven entries each and are indexed by
    // position. Adding a built-in prompt means changing this count and both arrays, and checking
    // the i >= 5 split as well.
    ASSERT_EQ(prompts.size(), 7u);
    // Compares addresses, not contents: both calls must return a reference to the same table. A
    // function that built a new list for each call would fail here even with equal prompts.
    EXPECT_EQ(&prompts, &AIPrompt::builtIn());  // built once

    const char* ids[] = {"fix-grammar", "make-professional", "make-concise", "translate-english",
                         "translate-chinese", "summarize", "explain-simply"};
    const char* groups[] = {"Rewrite", "Rewrite", "Rewrite", "Translate", "Translate", "Understand", "Understand"};
    std::set<std::string> seen;
    for (std::size_t i = 0; i < prompts.size(); ++i) {
        const auto& p = prompts[i];
        EXPECT_EQ(p.id, ids[i]);
        EXPECT_EQ(p.group, std::optional<std::string>(groups[i])) << p.id;
        // Both optionals are dereferenced or relied on next, so a missing one has to end the test
        // here. Built-in prompts state their mode explicitly instead of leaning on the replace
        // default.
        ASSERT_TRUE(p.icon && p.mode) << p.id;
        EXPECT_EQ(p.symbol(), *p.icon) << "every built-in icon is a listed name";
        // The split follows the order of the ids: positions 0 to 4 rewrite or translate the text
        // and replace it, while 5 (summarize) and 6 (explain-simply) insert their result.
        EXPECT_EQ(p.action(), i >= 5 ? AIMode::insert : AIMode::replace) << p.id;
        // insert() reports false in second when the id is already in the set, so this fails on the
        // first duplicate id.
        EXPECT_TRUE(seen.insert(p.id).second);
    }
    // Compares one entire prompt, wording included, while the lines after it sample single fields
    // of others. The wording is sent to the model, so an edit to it should be deliberate and made
    // in both places.
    EXPECT_EQ(prompts[0], AIPrompt("fix-grammar", "Fix grammar & spelling",
                                   "Fix all grammar and spelling errors in the following text. Return only the "
                                   "corrected text, nothing else.",
                                   "check", AIMode::replace, "Rewrite"));
    EXPECT_EQ(prompts[6].name, "Explain simply");
    EXPECT_EQ(prompts[6].prompt,
              "Explain the following text in simple, easy-to-understand terms. Return only the explanation, nothing else.");
    EXPECT_EQ(prompts[4].icon, std::optional<std::string>("globe"));
}

TEST(AIPrompt, EqualityByCanonicalEquivalenceAndPresence) {
    // The two spellings look alike but differ in bytes: the composed one has 5, the decomposed one
    // 6. Prompts must compare equal all the same, in the name as well as in the optional group, so
    // a bytewise comparison would fail.
    const std::string composed = "Caf\xC3\xA9";      // é as one scalar
    const std::string decomposed = "Cafe\xCC\x81";   // e + combining acute
    EXPECT_EQ(AIPrompt("id", composed, "p", "doc", AIMode::insert, composed),
              AIPrompt("id", decomposed, "p", "doc", AIMode::insert, decomposed));

    // The base prompt has no icon, mode or group. Each comparison below changes a single field, so
    // a failure points at the field that equality overlooks.
    AIPrompt base("id", "Name", "Prompt");
    EXPECT_EQ(base, AIPrompt("id", "Name", "Prompt"));
    EXPECT_NE(base, AIPrompt("id", "Name", "Prompt", std::nullopt, std::nullopt, ""));   // absent vs empty group
    EXPECT_NE(base, AIPrompt("id", "Name", "Prompt", ""));                               // absent vs empty icon
    // action() gives replace for both prompts, but equality looks at the stored field, so they
    // differ. Comparing by effect instead would hide a change that the written JSON does show.
    EXPECT_NE(base, AIPrompt("id", "Name", "Prompt", std::nullopt, AIMode::replace));    // absent vs replace
    EXPECT_NE(base, AIPrompt("id", "name", "Prompt"));
    EXPECT_NE(base, AIPrompt("id2", "Name", "Prompt"));
    EXPECT_NE(base, AIPrompt("id", "Name", "Prompt "));
}

// ---------------------------------------------------------------- prompt JSON

TEST(AIPromptJson, ReadsRequiredAndOptionalKeys) {
    // The rows show what reading tolerates: null counts as absent for the three optional keys,
    // unknown keys are skipped, key order doesn't matter, and a required text may be empty as long
    // as it is there.
    struct Case {
        const char* json;
        AIPrompt expected;
    } cases[] = {
        {R"({"id":"a","name":"A","prompt":"Do."})", AIPrompt("a", "A", "Do.")},
        {R"({"id":"a","name":"A","prompt":"Do.","icon":null,"mode":null,"group":null})", AIPrompt("a", "A", "Do.")},
        {R"({"id":"a","name":"A","prompt":"Do.","icon":"mail","mode":"insert","group":"Work"})",
         AIPrompt("a", "A", "Do.", "mail", AIMode::insert, "Work")},
        {R"({"mode":"replace","prompt":"","name":"","id":"","extra":[1,{"x":true}]})",
         AIPrompt("", "", "", std::nullopt, AIMode::replace)},
        // An unknown icon is kept as written; only the symbol falls back.
        {R"({"id":"a","name":"A","prompt":"Do.","icon":"Rocket"})", AIPrompt("a", "A", "Do.", "Rocket")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(AIPrompt::decode(c.json), c.expected);
    }
    // Looks at the optional fields directly, so that this check of absence doesn't rest on the
    // equality operator used in the loop above.
    auto read = AIPrompt::decode(R"({"id":"a","name":"A","prompt":"Do."})");
    EXPECT_FALSE(read.icon || read.mode || read.group);
}

TEST(AIPromptJson, RefusesWrongShapes) {
    // A wrong type is refused even under an optional key; only null or a missing key means absent.
    // Mode is stricter than icon: an unknown icon text is kept, whereas an unknown mode text such
    // as "append" makes the whole prompt unreadable.
    const char* cases[] = {
        R"({"id":"a","name":"A"})",                                  // missing prompt
        R"({"id":"a","name":"A","prompt":null})",                    // null required key
        R"({"id":7,"name":"A","prompt":"Do."})",                     // id not a string
        R"({"id":"a","name":true,"prompt":"Do."})",
        R"({"id":"a","name":"A","prompt":"Do.","icon":3})",          // icon a number
        R"({"id":"a","name":"A","prompt":"Do.","group":["g"]})",
        R"({"id":"a","name":"A","prompt":"Do.","mode":"Insert"})",   // not a stored text
        R"({"id":"a","name":"A","prompt":"Do.","mode":"append"})",
        R"({"id":"a","name":"A","prompt":"Do.","mode":""})",
        R"({"id":"a","name":"A","prompt":"Do.","mode":1})",
        R"({"id":"a","name":"A","prompt":"Do.","mode":false})",
        R"(["a","A","Do."])",
        R"("prompt")",
        R"(null)",
        R"({"id":"a","name":"A","prompt":"Do.")",                    // not JSON
        "",
    };
    // Broken syntax, an empty input and a wrong shape all surface as the same exception type, so a
    // caller needs a single handler for them.
    for (const char* text : cases) EXPECT_THROW(AIPrompt::decode(text), Json::DecodeError) << text;
}

TEST(AIPromptJson, WritesOnlyPresentKeys) {
    // The output is parsed before comparing, which makes the check independent of key order and
    // spacing. It still fails on an extra key, so an absent field written as null would be caught.
    auto written = json::parse(AIPrompt("a", "A", "Do.").encode());
    EXPECT_EQ(written, json({{"id", "a"}, {"name", "A"}, {"prompt", "Do."}}));

    // The empty group is present and must be written as "", not dropped, or the prompt would come
    // back unequal. The line break and the quotes check that text is escaped on the way out.
    AIPrompt full("a", "A", "Do.\n\"quoted\"", "doc", AIMode::insert, "");
    written = json::parse(full.encode());
    EXPECT_EQ(written, json({{"id", "a"}, {"name", "A"}, {"prompt", "Do.\n\"quoted\""}, {"icon", "doc"},
                             {"mode", "insert"}, {"group", ""}}));
    EXPECT_EQ(AIPrompt::decode(full.encode()), full);

    // Sends each built-in prompt through writing and reading, so none of them may hold a value
    // that its own reader refuses.
    for (const auto& p : AIPrompt::builtIn()) EXPECT_EQ(AIPrompt::decode(p.encode()), p) << p.id;

    // A field that is not UTF-8 cannot be written as JSON.
    EXPECT_THROW(AIPrompt("a", "bad \xFF", "x").encode(), Json::EncodeError);
}

TEST(AIPromptJson, ListIsAllOrNothing) {
    const auto& builtIn = AIPrompt::builtIn();
    // Vector equality also compares order, so the stored list has to come back in the sequence in
    // which it was written.
    EXPECT_EQ(AIPrompt::decodeList(AIPrompt::encodeList(builtIn)), builtIn);
    EXPECT_TRUE(AIPrompt::decodeList("[]").empty());
    EXPECT_EQ(AIPrompt::encodeList({}), "[]");

    // The second element lacks its prompt: the whole list fails, and the error says which.
    const char* oneBad = R"([{"id":"a","name":"A","prompt":"Do."},{"id":"b","name":"B"},{"id":"c","name":"C","prompt":"x"}])";
    // Uses try and catch instead of EXPECT_THROW because the message is examined too. FAIL() is
    // reached only if the bad list is read without an exception.
    try {
        AIPrompt::decodeList(oneBad);
        FAIL() << "a list with a bad element was read";
    } catch (const Json::DecodeError& error) {
        // Elements are counted from one in the message: the element at index 1 is reported as
        // "prompt 2". The next check wants the missing key in quotes, which keeps it apart from
        // the word prompt in that position.
        EXPECT_NE(std::string(error.what()).find("prompt 2"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("\"prompt\""), std::string::npos) << error.what();
    }
    // A lone prompt object is not taken as a list of one, and an element of the wrong kind fails
    // the list just as an incomplete prompt does.
    for (const char* text : {R"({"id":"a","name":"A","prompt":"Do."})", R"([null])", R"([[]])", "[1]", "{}", "x"})
        EXPECT_THROW(AIPrompt::decodeList(text), Json::DecodeError) << text;
    // Input nested beyond the reader's bound is an error, not a crash.
    EXPECT_THROW(AIPrompt::decodeList(std::string(100000, '[') + std::string(100000, ']')), Json::DecodeError);
}

// ---------------------------------------------------------------- OpenRouter constants and body

TEST(OpenRouter, Constants) {
    EXPECT_EQ(OpenRouter::endpoint().text(), "https://openrouter.ai/api/v1/chat/completions");
    EXPECT_EQ(OpenRouter::keyPage().text(), "https://openrouter.ai/settings/keys");
    // Checks that the address is one lasting object handed out by reference, not a new value for
    // each call.
    EXPECT_EQ(&OpenRouter::endpoint(), &OpenRouter::endpoint());
    EXPECT_EQ(OpenRouter::defaultModel, "google/gemini-3.6-flash");
}

// Collects the keys of an object into a set, so that one comparison catches both a missing and an
// unexpected key whatever their order.
std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

TEST(OpenRouterBody, ExactKeysAndCompactForm) {
    // The null pointer stands for no reasoning settings and leaves that key out altogether.
    // Instruction and text become one user message joined by a blank line: "Fix it." and "teh cat"
    // give "Fix it.\n\nteh cat".
    std::string bytes = OpenRouter::body("google/gemini-3.6-flash", "Fix it.", "teh cat", nullptr, 0.7);
    // Compares the exact text, not just the parsed value: no spaces, and keys in alphabetical
    // order at each level, as with nlohmann::json's default sorted objects. Any new field
    // therefore has to be added at its sorted place here.
    EXPECT_EQ(bytes,
              R"({"messages":[{"content":"Fix it.\n\nteh cat","role":"user"}],"model":"google/gemini-3.6-flash",)"
              R"("provider":{"sort":"latency"},"stream":true,"temperature":0.7})");
    json body = json::parse(bytes);
    EXPECT_EQ(keysOf(body), (std::set<std::string>{"model", "stream", "temperature", "messages", "provider"}));
    ASSERT_EQ(body["messages"].size(), 1u);
    EXPECT_EQ(keysOf(body["messages"][0]), (std::set<std::string>{"role", "content"}));

    // Mixes texts, flags, whole and fractional numbers, null and nesting, because the settings
    // must pass through unchanged. A body builder that copied only the keys it knows would lose
    // "nested".
    json reasoning = {{"effort", "high"}, {"exclude", false}, {"max_tokens", 2000}, {"nested", {{"a", json::array({1.5, nullptr, "/"})}}}};
    body = json::parse(OpenRouter::body("m", "P", "T", &reasoning, 0.2));
    EXPECT_EQ(keysOf(body), (std::set<std::string>{"model", "stream", "temperature", "messages", "provider", "reasoning"}));
    EXPECT_EQ(body["reasoning"], reasoning);
    EXPECT_EQ(body["stream"], true);
    // Exact equality of doubles is intended: the written number has to read back as the same
    // value, so 0.2 must not turn into a longer approximation that parses differently.
    EXPECT_EQ(body["temperature"].get<double>(), 0.2);
    EXPECT_EQ(body["provider"], json({{"sort", "latency"}}));

    json disabled = {{"enabled", false}};
    EXPECT_EQ(json::parse(OpenRouter::body("m", "P", "T", &disabled, 0.2))["reasoning"], disabled);
    // An empty object is still sent as "reasoning":{}. Leaving the key out depends on the pointer
    // being null, not on the settings being empty; a pointer to a JSON null is refused in the
    // failure test below.
    json empty = json::object();
    EXPECT_EQ(json::parse(OpenRouter::body("m", "P", "T", &empty, 0.2))["reasoning"], empty);
}

TEST(OpenRouterBody, ContentAndNumbers) {
    // The separator is written even when the instruction is empty, so the content starts with two
    // line breaks.
    json body = json::parse(OpenRouter::body("m", "", "text", nullptr, 1.0));
    EXPECT_EQ(body["messages"][0]["content"], "\n\ntext");
    // Whole temperatures are written without a fraction, as the platform writes them.
    EXPECT_NE(OpenRouter::body("m", "", "", nullptr, 1.0).find("\"temperature\":1}"), std::string::npos);
    // Covers characters of two, three and four UTF-8 bytes and a slash. The result is compared
    // after parsing, so the test leaves open whether the writer escapes them.
    std::string unicode = OpenRouter::body("m", "\xE7\xBF\xBB\xE8\xAF\x91", "caf\xC3\xA9 \xF0\x9F\x98\x80 </script>", nullptr, 0);
    EXPECT_EQ(json::parse(unicode)["messages"][0]["content"], "\xE7\xBF\xBB\xE8\xAF\x91\n\ncaf\xC3\xA9 \xF0\x9F\x98\x80 </script>");
}

TEST(OpenRouterBody, UnwritableBodyIsEmpty) {
    // JSON has no form for NaN or infinity, and nlohmann::json would write them as null. The body
    // has to be refused instead, and an empty string is how it reports that; callers must test for
    // it before sending.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(OpenRouter::body("m", "p", "t", nullptr, nan), "");
    EXPECT_EQ(OpenRouter::body("m", "p", "t", nullptr, -inf), "");
    json withNaN = {{"budget", nan}};
    EXPECT_EQ(OpenRouter::body("m", "p", "t", &withNaN, 0.2), "");
    // The infinity sits in an object inside an array inside the settings, so a check of the
    // top-level values alone would miss it.
    json deepNaN = {{"a", json::array({1, {{"b", inf}}})}};
    EXPECT_EQ(OpenRouter::body("m", "p", "t", &deepNaN, 0.2), "");
    // \xC3 starts a two-byte character that never finishes. nlohmann::json throws by default when
    // dumping such text, yet the caller gets the same empty string as for a bad number.
    json badText = {{"note", "\xC3"}};
    EXPECT_EQ(OpenRouter::body("m", "p", "t", &badText, 0.2), "");
    EXPECT_EQ(OpenRouter::body("m", "p\xFF", "t", nullptr, 0.2), "");
    EXPECT_EQ(OpenRouter::body("m", "p", "t\xED\xA0\x80", nullptr, 0.2), "");  // an encoded surrogate
    // Reasoning settings are an object; anything else cannot be sent.
    for (json notObject : {json(nullptr), json(true), json::array({1}), json("low")})
        EXPECT_EQ(OpenRouter::body("m", "p", "t", &notObject, 0.2), "") << notObject.dump();
}

// ---------------------------------------------------------------- stream lines

struct LineCase {
    // Passed to SCOPED_TRACE, so a failure inside the loop names the row it came from.
    const char* name;
    std::string line;
    // The expected pieces in order. Each pairs a text with the flag that marks it as reasoning
    // (true) or answer (false); an empty list means the line adds nothing.
    std::vector<StreamPart> parts;
    // Absent means that the line reports no error, while an empty text is an error whose message
    // is empty. The two must stay apart, or an error without words would pass for an ordinary
    // line.
    std::optional<std::string> error;
};

// Each row is one line with the results of both stream readers. A line counts only if it starts
// with exactly "data:", and only the first choice's delta is read, though a later choice that
// isn't an object voids the parts of the whole line. Reasoning comes before content when both are
// present, and empty texts give no part. Errors are read independently: the "error and content"
// row yields the part "x" as well as the error "late". An error object without a usable message
// gets a general sentence, but an error that is a plain string is not recognised.
std::vector<LineCase> lineCases() {
    return {
        {"keep-alive comment", ": OPENROUTER PROCESSING", {}, std::nullopt},
        {"empty line", "", {}, std::nullopt},
        {"event name", "event: message", {}, std::nullopt},
        {"done", "data: [DONE]", {}, std::nullopt},
        {"done without space", "data:[DONE]", {}, std::nullopt},
        {"done with tabs and spaces", "data: \t[DONE]\t ", {}, std::nullopt},
        {"done with no-break space", "data:\xC2\xA0[DONE]\xE2\x80\x83", {}, std::nullopt},
        {"done in other case", "data: [done]", {}, std::nullopt},
        {"first chunk with role",
         R"(data: {"id":"gen-1737-abc","provider":"Google","model":"google/gemini-3.6-flash","object":"chat.completion.chunk","created":1737000000,"choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":null,"native_finish_reason":null,"logprobs":null}]})",
         {}, std::nullopt},
        {"content delta",
         R"(data: {"id":"gen-1737-abc","provider":"Google","model":"google/gemini-3.6-flash","object":"chat.completion.chunk","created":1737000000,"choices":[{"index":0,"delta":{"role":"assistant","content":"Hello","reasoning":null},"finish_reason":null,"native_finish_reason":null,"logprobs":null}]})",
         {{"Hello", false}}, std::nullopt},
        {"reasoning delta",
         R"(data: {"id":"gen-1","choices":[{"index":0,"delta":{"role":"assistant","content":"","reasoning":"**Checking the spelling**\n\nThe user","reasoning_details":[{"type":"reasoning.text","text":"**Checking the spelling**\n\nThe user","format":"unknown","index":0}]},"finish_reason":null}]})",
         {{"**Checking the spelling**\n\nThe user", true}}, std::nullopt},
        {"reasoning and content", R"(data: {"choices":[{"delta":{"content":" world","reasoning":"Done thinking."}}]})",
         {{"Done thinking.", true}, {" world", false}}, std::nullopt},
        {"no space after data:", R"(data:{"choices":[{"delta":{"content":"x"}}]})", {{"x", false}}, std::nullopt},
        {"surrounding spaces and tabs", "data:\t  {\"choices\":[{\"delta\":{\"content\":\" x \"}}]} \t",
         {{" x ", false}}, std::nullopt},
        {"content null", R"(data: {"choices":[{"delta":{"content":null}}]})", {}, std::nullopt},
        {"content not a string", R"(data: {"choices":[{"delta":{"content":42,"reasoning":["a"]}}]})", {}, std::nullopt},
        {"whitespace content is kept", R"(data: {"choices":[{"delta":{"content":"\n"}}]})", {{"\n", false}}, std::nullopt},
        {"final chunk with usage",
         R"(data: {"id":"gen-1","choices":[{"index":0,"delta":{"role":"assistant","content":""},"finish_reason":"stop","native_finish_reason":"STOP"}],"usage":{"prompt_tokens":24,"completion_tokens":9,"total_tokens":33,"cost":0.0000351}})",
         {}, std::nullopt},
        {"empty choices", R"(data: {"choices":[]})", {}, std::nullopt},
        {"choices not an array", R"(data: {"choices":{"delta":{"content":"x"}}})", {}, std::nullopt},
        {"a choice that is not an object", R"(data: {"choices":[{"delta":{"content":"x"}},1]})", {}, std::nullopt},
        {"first choice without delta", R"(data: {"choices":[{"message":{"content":"x"}},{"delta":{"content":"y"}}]})",
         {}, std::nullopt},
        {"delta not an object", R"(data: {"choices":[{"delta":"x"}]})", {}, std::nullopt},
        {"only the first choice counts", R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})",
         {{"a", false}}, std::nullopt},
        {"prefix in other case", R"(DATA: {"choices":[{"delta":{"content":"x"}}]})", {}, std::nullopt},
        {"prefix after a space", R"( data: {"choices":[{"delta":{"content":"x"}}]})", {}, std::nullopt},
        {"top level array", R"(data: [{"choices":[]}])", {}, std::nullopt},
        {"not JSON", "data: hello", {}, std::nullopt},
        {"truncated JSON", R"(data: {"choices":[{"delta":{"content":"x"})", {}, std::nullopt},
        {"empty payload", "data:", {}, std::nullopt},
        {"carriage return at the end", "data: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\r",
         {{"x", false}}, std::nullopt},
        // Bytes that are not UTF-8 read as U+FFFD, as in any text from outside.
        {"ill-formed UTF-8", "data: {\"choices\":[{\"delta\":{\"content\":\"\xC3\x28\"}}]}",
         {{"\xEF\xBF\xBD(", false}}, std::nullopt},
        {"error with message",
         R"(data: {"id":"cmpl-abc123","object":"chat.completion.chunk","created":1737000000,"model":"google/gemini-3.6-flash","provider":"Google","error":{"code":"server_error","message":"Provider disconnected unexpectedly"},"choices":[{"index":0,"delta":{"content":""},"finish_reason":"error"}]})",
         {}, "Provider disconnected unexpectedly"},
        {"error and content", R"(data: {"error":{"message":"late"},"choices":[{"delta":{"content":"x"}}]})",
         {{"x", false}}, "late"},
        {"error with empty message", R"(data: {"error":{"code":502,"message":""}})", {}, ""},
        {"empty error object", R"(data: {"error":{}})", {}, "OpenRouter returned an error."},
        {"error message not a string", R"(data: {"error":{"message":{"text":"x"}}})", {}, "OpenRouter returned an error."},
        {"error message null", R"(data: {"error":{"code":500,"message":null}})", {}, "OpenRouter returned an error."},
        {"error is a plain string", R"(data: {"error":"quota exceeded"})", {}, std::nullopt},
        {"error null", R"(data: {"error":null})", {}, std::nullopt},
        {"error without prefix", R"({"error":{"message":"x"}})", {}, std::nullopt},
        {"error in a comment", R"(: {"error":{"message":"x"}})", {}, std::nullopt},
    };
}

TEST(OpenRouterStream, PartsAndErrorsOfLines) {
    // The table is returned by value; binding it to the loop's range keeps the temporary alive
    // until the loop ends.
    for (const auto& c : lineCases()) {
        SCOPED_TRACE(c.name);
        auto parts = OpenRouter::parts(c.line);
        // Asserted because the inner loop indexes both lists with one counter. A surplus part
        // would otherwise read past the end of the expected ones.
        ASSERT_EQ(parts.size(), c.parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].text, c.parts[i].text);
            EXPECT_EQ(parts[i].thought, c.parts[i].thought);
        }
        // Run on the same line as the parts check, so a row with content also proves that no error
        // is invented, and an error row that no stray text appears.
        EXPECT_EQ(OpenRouter::streamError(c.line), c.error);
    }
}

TEST(OpenRouterStream, DeepPayloadIsIgnored) {
    // The brackets are balanced, so this is well-formed JSON that is refused for its depth alone.
    // Both stream readers must treat it as a line with nothing in it.
    std::string deep = "data: {\"choices\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_TRUE(OpenRouter::parts(deep).empty());
    EXPECT_FALSE(OpenRouter::streamError(deep).has_value());
    // substr(6) cuts off "data: ", which is six characters long, and leaves the bare JSON as a
    // reply body. Since it can't be read, the sentence falls back to the status number.
    EXPECT_EQ(OpenRouter::errorMessage(500, deep.substr(6)), "OpenRouter returned an error (500).");
}

// ---------------------------------------------------------------- error replies

TEST(OpenRouterErrors, StatusAndBody) {
    // The same body is used with several statuses to show which ones override the service's own
    // message: 401, 402 and 404 ignore it, while 500 repeats it word for word.
    const std::string withMessage = R"({"error":{"code":402,"message":"Insufficient credits. Add more at https://openrouter.ai/settings/credits"}})";
    const std::string emptyMessage = R"({"error":{"message":""}})";
    const std::string keySentence = "OpenRouter rejected the API key. Check it in " + kSettingsAI + ".";
    const std::string modelSentence = "OpenRouter doesn't know that model. Check the model name in " + kSettingsAI + ".";
    // The status is considered first: 401, 403, 402, 404 and 429 have fixed sentences whatever the
    // body says. For the other statuses listed here a text at error.message is returned as it is,
    // even when empty, and anything else gives the general sentence with the number. So 502 with a
    // message of 7 ends in "(502)", as does one whose message sits at the top level. The number
    // isn't checked for range, as 0 and -1 show.
    struct Case {
        int status;
        std::string body;
        std::string expected;
    } cases[] = {
        {401, withMessage, keySentence},
        {403, "", keySentence},
        {402, withMessage, "Your OpenRouter account is out of credits."},
        {402, "", "Your OpenRouter account is out of credits."},
        {404, withMessage, modelSentence},
        {429, R"({"error":{"message":"Rate limit exceeded: free-models-per-min"}})",
         "OpenRouter's rate limit was reached. Try again in a moment."},
        {500, withMessage, "Insufficient credits. Add more at https://openrouter.ai/settings/credits"},
        {400, R"({"error":{"message":"deepseek/x is not a valid model ID","code":400},"user_id":"u"})",
         "deepseek/x is not a valid model ID"},
        {500, emptyMessage, ""},
        {500, "", "OpenRouter returned an error (500)."},
        {500, "<html>Bad gateway</html>", "OpenRouter returned an error (500)."},
        {502, R"({"error":"upstream"})", "OpenRouter returned an error (502)."},
        {502, R"({"error":{"message":7}})", "OpenRouter returned an error (502)."},
        {502, R"({"message":"top-level message"})", "OpenRouter returned an error (502)."},
        {503, R"(["error"])", "OpenRouter returned an error (503)."},
        {0, "", "OpenRouter returned an error (0)."},
        {-1, "", "OpenRouter returned an error (-1)."},
        {200, "{}", "OpenRouter returned an error (200)."},
        {408, "\xFF\xFE", "OpenRouter returned an error (408)."},
    };
    // The status and body are printed on failure because the rows have no names and several share
    // a status.
    for (const auto& c : cases) EXPECT_EQ(OpenRouter::errorMessage(c.status, c.body), c.expected) << c.status << " " << c.body;
    // The separator is the single right-pointing angle quotation mark with a space each side.
    EXPECT_NE(keySentence.find(" \xE2\x80\xBA "), std::string::npos);
}

// ---------------------------------------------------------------- Gemini

TEST(Gemini, Constants) {
    EXPECT_EQ(Gemini::defaultModel, "gemini-flash-latest");
    EXPECT_EQ(Gemini::keyPage().text(), "https://aistudio.google.com/apikey");
    EXPECT_EQ(Gemini::modelsURL().text(), "https://generativelanguage.googleapis.com/v1beta/models?pageSize=1000");
}

// Builds a model list reply from pairs of name and methods. The methods are passed as JSON, not as
// a list of strings, so they keep whatever shape the caller gives them. The doubled braces in the
// return line make an object with one key rather than an array.
std::string modelList(const std::vector<std::pair<std::string, json>>& models) {
    json list = json::array();
    for (const auto& [name, methods] : models) list.push_back({{"name", name}, {"supportedGenerationMethods", methods}});
    return json{{"models", list}}.dump();
}

TEST(GeminiModels, FiltersTextModels) {
    // Becomes an array of two strings. nlohmann::json turns a braced list into an object only when
    // each element is itself a pair that starts with a string.
    const json generate = {"generateContent", "countTokens"};
    // Repeats, a speech model, a moving alias and another family fall away.
    EXPECT_EQ(Gemini::textModels(modelList({{"models/gemini-2.5-flash", generate},
                                            {"models/gemini-2.5-flash", generate},
                                            {"models/gemini-2.5-flash-preview-tts", generate},
                                            {"models/gemini-flash-latest", generate},
                                            {"models/text-bison", generate}})),
              std::vector<std::string>{"gemini-2.5-flash"});

    // Five of the twenty entries survive. A model needs the "models/gemini-" prefix in that exact
    // case, a name without characters such as "/" or "?", and an array of strings that includes
    // generateContent; the array ending in 7 fails as a whole. Names marked as embedding, image,
    // exp, live or computer-use drop out even with the right method. An entry with a bad name or
    // bad methods is dropped alone and doesn't spoil the rest.
    std::string reply = R"({"models":[
        {"name":"models/gemini-2.0-flash","displayName":"Gemini 2.0 Flash","version":"2.0","inputTokenLimit":1048576,
         "supportedGenerationMethods":["generateContent","countTokens","createCachedContent","batchGenerateContent"]},
        {"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},
        {"name":"models/gemini-embedding-001","supportedGenerationMethods":["embedContent","generateContent"]},
        {"name":"models/gemini-2.5-pro","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-3-flash-preview","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.5-flash-image","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.0-flash-exp","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.5-flash-live","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.5-computer-use-preview","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.5-flash-lite","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-1.5-pro","supportedGenerationMethods":["countTokens"]},
        {"name":"models/gemini-1.5-flash","supportedGenerationMethods":["generateContent",7]},
        {"name":"models/gemini-1.0-pro","supportedGenerationMethods":"generateContent"},
        {"name":"models/gemini-1.0-ultra"},
        {"name":"models/Gemini-2.9-pro","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.6-bad/../x","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.7-flash?key=1","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.8-Flash-TTS","supportedGenerationMethods":["generateContent"]},
        {"name":7,"supportedGenerationMethods":["generateContent"]},
        {"supportedGenerationMethods":["generateContent"]}
    ],"nextPageToken":"abc"})";
    // The result comes newest version first, not in reply order: 3, 2.8, 2.5, 2.5, 2.0. The 2.8
    // entry is kept because its "TTS" is in capitals, while the lower-case "tts" in the list above
    // is filtered out.
    EXPECT_EQ(Gemini::textModels(reply),
              (std::vector<std::string>{"gemini-3-flash-preview", "gemini-2.8-Flash-TTS", "gemini-2.5-pro",
                                        "gemini-2.5-flash-lite", "gemini-2.0-flash"}));

    // An empty list is a valid answer and differs from no value, which means the reply couldn't be
    // read. Callers have to keep the two apart.
    EXPECT_EQ(Gemini::textModels(R"({"models":[]})"), std::vector<std::string>{});
    // An array element that isn't an object, like the 1 after a good model, makes the whole reply
    // unreadable. That is harsher than for an object with unusable fields, which is merely
    // skipped.
    for (const char* bad : {"{}", R"({"models":null})", R"({"models":{}})", R"([{"models":[]}])",
                            R"({"models":[{"name":"models/gemini-2.5-flash","supportedGenerationMethods":["generateContent"]},1]})",
                            "", "not json"})
        EXPECT_FALSE(Gemini::textModels(bad).has_value()) << bad;
}

TEST(GeminiModels, StreamAddress) {
    // Spaces and tabs around the id are trimmed before it goes into the path. Line breaks are not,
    // as the refused "gemini-2.5-flash\n" below shows.
    auto address = Gemini::streamURL("  gemini-2.5-flash\t");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(),
              "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:streamGenerateContent?alt=sse");
    // Puts an upper-case letter, an underscore, a dot, a digit and a hyphen into one id to show
    // that these pass unchanged.
    EXPECT_EQ(Gemini::streamURL("a_B.9-z").value().text(),
              "https://generativelanguage.googleapis.com/v1beta/models/a_B.9-z:streamGenerateContent?alt=sse");
    // Characters that could change the structure of the address, such as "/", "?", "#", "%" and
    // ":", are refused rather than escaped. The result is then absent, so a caller has to check it
    // before making a request.
    for (const char* bad : {"", "   ", "\t", "gemini/2.5", "gemini?x", "gemini 2", "gemini#", "gemini%2F", "gem\xC3\xAFni",
                            "gemini-2.5-flash\n", "\ngemini", "gemini:stream"})
        EXPECT_FALSE(Gemini::streamURL(bad).has_value()) << bad;
}

TEST(GeminiModels, VersionsAndOrder) {
    using V = std::vector<std::int64_t>;
    // The version comes from the second piece of the id when it is split at hyphens: "2.5" gives 2
    // and 5. In "gemini-exp-1206" that piece is "exp", so the 1206 after it is ignored and the
    // version is empty.
    EXPECT_EQ(Gemini::version("gemini-2.5-flash"), (V{2, 5}));
    EXPECT_EQ(Gemini::version("gemini-3-flash-preview"), (V{3}));
    EXPECT_EQ(Gemini::version("gemini-flash-latest"), V{});
    EXPECT_EQ(Gemini::version("gemini-exp-1206"), V{});
    EXPECT_EQ(Gemini::version("gemini"), V{});
    // Empty pieces are skipped, so splitting at hyphens leaves "gemini", "1..+2.x." and "3.4". The
    // second one, split at dots, gives 1 and +2; the empty parts and "x" are dropped.
    EXPECT_EQ(Gemini::version("--gemini--1..+2.x.-3.4"), (V{1, 2}));  // "-3" splits the id
    // A number too large for 64 bits is left out and the ones after it still count, so the version
    // is 1, 3 and the largest value that fits, not a wrapped or capped number.
    EXPECT_EQ(Gemini::version("gemini-1.99999999999999999999.+3.9223372036854775807"), (V{1, 3, INT64_MAX}));
    EXPECT_EQ(Gemini::version("gemini-\xC3\xA9.2"), (V{2}));

    // Each pair names the newer model first. Numbers decide before text, so 2.10 beats 2.9 because
    // 10 is more than 9, although "1" sorts before "9". With equal versions a preview ranks behind
    // the plain model, while "flash-lite" goes before "flash" as the greater text. An id without a
    // version loses to one that has it.
    struct Case {
        const char* a;
        const char* b;
    } newerPairs[] = {
        {"gemini-3-flash", "gemini-2.5-pro"},
        {"gemini-2.5-flash", "gemini-2.5-flash-preview-05-20"},
        {"gemini-2.5-flash-lite", "gemini-2.5-flash"},
        {"gemini-2.10-flash", "gemini-2.9-flash"},
        {"gemini-2.0.1", "gemini-2"},
        {"gemini-2.5-flash", "gemini-flash-latest"},
    };
    for (const auto& c : newerPairs) {
        EXPECT_TRUE(Gemini::newer(c.a, c.b)) << c.a << " vs " << c.b;
        // The reverse must be false as well. A comparison that says true both ways would pass the
        // first check but break sorting.
        EXPECT_FALSE(Gemini::newer(c.b, c.a)) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(Gemini::version("gemini-2"), (V{2}));
    EXPECT_EQ(Gemini::version("gemini-2.0"), (V{2, 0}));
    // The missing second place counts as zero, so {2, 0} and {2} tie as versions even though the
    // vectors differ. The tie then goes to "gemini-2.0", the longer text.
    EXPECT_TRUE(Gemini::newer("gemini-2.0", "gemini-2"));  // equal versions: the greater text
    // An id is not newer than itself. std::sort requires this of its comparison, and its behaviour
    // is undefined without it.
    EXPECT_FALSE(Gemini::newer("gemini-2.5", "gemini-2.5"));
    EXPECT_FALSE(Gemini::newer("gemini-caf\xC3\xA9", "gemini-cafe\xCC\x81"));  // canonically equal
    EXPECT_FALSE(Gemini::newer("gemini-cafe\xCC\x81", "gemini-caf\xC3\xA9"));

    // One order whatever the input order.
    std::vector<std::string> ids{"gemini-2.5-flash-lite", "gemini-1.5-pro", "gemini-2.5-flash-preview-05-20",
                                 "gemini-3-pro-preview", "gemini-2.5-flash", "gemini-2", "gemini-2.0", "gemini-exp-1206"};
    // Brings the rules together: the version decides first, then previews go behind other models
    // of the same version, then the greater text leads. "gemini-exp-1206" comes last because it
    // has no version.
    std::vector<std::string> expected{"gemini-3-pro-preview", "gemini-2.5-flash-lite", "gemini-2.5-flash",
                                      "gemini-2.5-flash-preview-05-20", "gemini-2.0", "gemini-2", "gemini-1.5-pro",
                                      "gemini-exp-1206"};
    // next_permutation goes through each order only when it starts from the sorted one. It then
    // permutes the first four ids, which makes 24 input orders, while the last four keep their
    // places.
    std::sort(ids.begin(), ids.end());
    do {
        // Sorts a copy, because next_permutation works out the following order from ids itself;
        // sorting ids in place would disturb that sequence.
        auto sorted = ids;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return Gemini::newer(a, b); });
        ASSERT_EQ(sorted, expected);
    } while (std::next_permutation(ids.begin(), ids.begin() + 4));
}

TEST(GeminiModels, LatestFlash) {
    // The preview wins because its version 3 is higher than 2.5. Being a preview matters only
    // between equal versions, as the next check shows with two 2.5 models.
    EXPECT_EQ(Gemini::latestFlash({"gemini-2.5-flash", "gemini-3-flash-preview", "gemini-2.5-flash-lite", "gemini-flash-latest"}),
              "gemini-3-flash-preview");
    EXPECT_EQ(Gemini::latestFlash({"gemini-2.5-flash-preview-05-20", "gemini-2.5-flash"}), "gemini-2.5-flash");
    // Neither "pro" nor "flash-lite" counts as a flash model, so 2.0 is the answer although both
    // others have higher versions.
    EXPECT_EQ(Gemini::latestFlash({"gemini-2.0-flash", "gemini-2.5-pro", "gemini-3-flash-lite"}), "gemini-2.0-flash");
    EXPECT_FALSE(Gemini::latestFlash({}).has_value());
    // The whole id has to fit the pattern. A leading space, a trailing line break, a dot without
    // digits after it or a loose ending such as "-x" rules it out, and with no match left the
    // result is absent. An alias without a version doesn't match either.
    EXPECT_FALSE(Gemini::latestFlash({"gemini-flash-latest", "gemini-3-flash\n", " gemini-3-flash", "gemini-3-flash-preview-",
                                      "gemini-3.-flash", "gemini-3-flash-preview-x"})
                     .has_value());
    // "\d" is any decimal digit, as in the platform's expressions.
    EXPECT_EQ(Gemini::latestFlash({"gemini-\xD9\xA3-flash"}), "gemini-\xD9\xA3-flash");
}

TEST(GeminiBody, ShapeAndFailures) {
    // The body has no model, since that goes into the address built by streamURL, and no
    // temperature parameter: 0.3 is fixed. Instruction and text are joined by a blank line as for
    // OpenRouter.
    std::string bytes = Gemini::body("Fix it.", "teh cat");
    EXPECT_EQ(bytes, R"({"contents":[{"parts":[{"text":"Fix it.\n\nteh cat"}]}],"generationConfig":{"temperature":0.3}})");
    EXPECT_EQ(json::parse(Gemini::body("", ""))["contents"][0]["parts"][0]["text"], "\n\n");
    // \xC0 can't occur in valid UTF-8. The failure is reported as an empty string, the same
    // convention as OpenRouter::body.
    EXPECT_EQ(Gemini::body("p\xC0", "t"), "");
}

TEST(GeminiStream, TextOfLines) {
    struct Case {
        const char* name;
        std::string line;
        // Absent covers a line without text as well as one that can't be read. An empty text also
        // becomes absent, so a caller that gets a value has something to append.
        std::optional<std::string> text;
    } cases[] = {
        {"answer chunk",
         R"(data: {"candidates": [{"content": {"parts": [{"text": "Hello"}],"role": "model"},"index": 0}],"usageMetadata": {"promptTokenCount": 12,"candidatesTokenCount": 1,"totalTokenCount": 13},"modelVersion": "gemini-2.5-flash","responseId": "abc"})",
         "Hello"},
        {"two parts joined", R"(data: {"candidates":[{"content":{"parts":[{"text":"Hel"},{"text":"lo"}]}}]})", "Hello"},
        {"thought parts are not kept apart", R"(data:{"candidates":[{"content":{"parts":[{"text":"Think. ","thought":true},{"text":"Say."}]}}]})",
         "Think. Say."},
        {"parts without text skipped", R"(data: {"candidates":[{"content":{"parts":[{"inlineData":{}},{"text":5},{"text":"x"}]}}]})", "x"},
        {"empty text", R"(data: {"candidates":[{"content":{"parts":[{"text":""}]}}]})", std::nullopt},
        {"empty parts", R"(data: {"candidates":[{"content":{"parts":[]}}]})", std::nullopt},
        {"a part that is not an object", R"(data: {"candidates":[{"content":{"parts":[{"text":"x"},"y"]}}]})", std::nullopt},
        {"finish without content", R"(data: {"candidates":[{"finishReason":"STOP","index":0}]})", std::nullopt},
        {"empty candidates", R"(data: {"candidates":[]})", std::nullopt},
        {"a candidate that is not an object", R"(data: {"candidates":[{"content":{"parts":[{"text":"x"}]}},null]})", std::nullopt},
        {"only the first candidate", R"(data: {"candidates":[{"content":{"parts":[{"text":"a"}]}},{"content":{"parts":[{"text":"b"}]}}]})", "a"},
        {"done is not JSON", "data: [DONE]", std::nullopt},
        {"no prefix", R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})", std::nullopt},
        {"comment", ": keep-alive", std::nullopt},
        {"blank", "", std::nullopt},
        {"error object", R"(data: {"error":{"code":503,"message":"The model is overloaded.","status":"UNAVAILABLE"}})", std::nullopt},
    };
    // The texts of a line's parts are joined into one string, including parts flagged as thoughts,
    // so the reasoning flag of the OpenRouter parts has no counterpart here. A part whose text is
    // missing or not a string is skipped, but a part or candidate that isn't an object discards
    // the whole line. Only the first candidate is used. An error object gives no text, just like a
    // comment or a blank line.
    for (const auto& c : cases) EXPECT_EQ(Gemini::text(c.line), c.text) << c.name;
}

TEST(GeminiErrors, StatusAndBody) {
    const std::string keySentence = "Gemini rejected the API key. Check it in " + kSettingsAI + ".";
    // A rejected key can arrive with status 400, which also covers ordinary bad requests. The
    // message text is what tells them apart, so this body has to lead to the key sentence.
    const std::string invalidKey =
        R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"API_KEY_INVALID"}]}})";
    // For 400 the message is searched for "api key" in any letter case: "missing api KEY" gives
    // the key sentence, while "apikey" without the space is passed on as it is. Statuses 401, 403,
    // 404 and 429 have fixed sentences regardless of the body. Unlike OpenRouter, 402 has no
    // sentence of its own and falls through to the general one with the number. Elsewhere the
    // service's message is repeated, even if empty.
    struct Case {
        int status;
        std::string body;
        std::string expected;
    } cases[] = {
        {400, invalidKey, keySentence},
        {400, R"({"error":{"message":"missing api KEY"}})", keySentence},
        {400, R"({"error":{"message":"Invalid JSON payload received. Unknown name \"foo\""}})",
         "Invalid JSON payload received. Unknown name \"foo\""},
        {400, R"({"error":{"message":"apikey"}})", "apikey"},
        {400, "", "Gemini returned an error (400)."},
        {401, "", keySentence},
        {403, R"({"error":{"message":"Permission denied"}})", keySentence},
        {404, R"({"error":{"message":"models/x is not found for API version v1beta"}})",
         "Gemini doesn't know that model. Check the model name in " + kSettingsAI + "."},
        {429, R"({"error":{"message":"Resource has been exhausted (e.g. check quota)."}})",
         "Gemini's rate limit was reached. Try again in a moment."},
        {500, R"({"error":{"message":"Internal error encountered."}})", "Internal error encountered."},
        {500, R"({"error":{"message":""}})", ""},
        {402, "", "Gemini returned an error (402)."},
        {503, "upstream connect error", "Gemini returned an error (503)."},
    };
    for (const auto& c : cases) EXPECT_EQ(Gemini::errorMessage(c.status, c.body), c.expected) << c.status << " " << c.body;
}

}  // namespace
