/*
 * Checks the path from a typed request to a displayed calculation. Text is first judged worth
 * sending, then wrapped in an instruction and written as a request body for the chosen service,
 * and streamed lines are split into parts. The reply is read as step and answer lines whose
 * arithmetic is worked out locally, with later lines able to refer to earlier steps. A fast and a
 * careful result are then weighed against each other, and the chosen one becomes Markdown and a
 * one-line headline. One example reply and one set of rates are shared by the tests.
 */
#include "OrvoCore/SmartCalc.hpp"

#include "OrvoCore/Currency.hpp"
#include "Platform/Text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace OrvoCore;
using nlohmann::json;
namespace Text = Platform::Text;

namespace {

const ExchangeRates kRates({{"USD", 1}, {"THB", 35}}, Platform::Date{1740821400});

// The first line is neither a step nor an answer and is skipped by the reader. The text
// deliberately has no final line feed: the streaming test relies on the last line being
// unfinished, and another test cuts that line off at the last line feed.
const std::string kExampleReply =
    "Example: 2 rooms at 300 baht for 5 nights, in dollars\n"
    "step per night: 300*2\n"
    "step stay: step1*5\n"
    "answer in dollars: step2 THB in USD";

SmartCalc::Line line(std::string label, std::string expression, std::string result, double value) {
    return SmartCalc::Line{std::move(label), std::move(expression), std::move(result), value};
}

// Only the result text varies between answers; expression and value are the same throughout.
// Traces built here therefore differ for decide() just where their result texts, or the number of
// answers, differ.
SmartCalc::Trace usableTrace(std::vector<std::string> answerResults) {
    SmartCalc::Trace trace;
    for (auto& result : answerResults) trace.answers.push_back(line("answer", "1", result, 1));
    return trace;
}

// ---------------------------------------------------------------- requests

TEST(SmartCalcRequests, InstructionText) {
    const std::string& text = SmartCalc::instruction();
    // The exact counts make any edit of the instruction fail here, so a change to the wording has
    // to be made in both places.
    EXPECT_EQ(Text::characterCount(text), 1223u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    // The nine characters from the line feed to the colon must be the very end, since the request
    // is appended straight after them.
    EXPECT_EQ(text.rfind("\nRequest:"), text.size() - 9);
    EXPECT_EQ(text.find("You turn a request typed into a Mac launcher"), 0u);
    EXPECT_NE(text.find("\n  - money: <arithmetic> <FROM> in <TO> with ISO codes, e.g. step2 THB in USD (yuan and RMB "
                        "are CNY)\n  - units: <number> <unit> in <unit>, e.g. 5 mi in km\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\nExample: 2 rooms at 300 baht for 5 nights, in dollars\nstep per night: 300*2\n"),
              std::string::npos);
}

TEST(SmartCalcRequests, ModelsOfEachService) {
    auto gemini = SmartCalc::models(AIProvider::gemini);
    EXPECT_EQ(gemini.fast.name, "gemini-3.6-flash");
    EXPECT_EQ(gemini.fast.label, "Gemini 3.6 Flash");
    ASSERT_TRUE(gemini.fast.options);
    EXPECT_EQ(*gemini.fast.options, json::parse(R"({"thinkingLevel":"minimal","includeThoughts":true})"));
    EXPECT_EQ(gemini.check.name, "gemini-4-hydrogen");
    EXPECT_EQ(gemini.check.label, "Gemini 4 Hydrogen");
    ASSERT_TRUE(gemini.check.options);
    EXPECT_EQ(*gemini.check.options, json::parse(R"({"thinkingLevel":"low","includeThoughts":true})"));

    auto openrouter = SmartCalc::models(AIProvider::openrouter);
    EXPECT_EQ(openrouter.fast, SmartCalc::Model("qwen/qwen3.8-27b", "Qwen3.8 27B",
                                                std::make_shared<const json>(json{{"enabled", false}})));
    EXPECT_EQ(openrouter.check, SmartCalc::Model("reflection/beam-1.0-501b-a23b", "Reflection Beam"));
    // A model without options is valid: the body then leaves the reasoning field out altogether.
    EXPECT_FALSE(openrouter.check.options);
}

TEST(SmartCalcRequests, WorthAsking) {
    // The cases put the limit at six characters, with both something numeric and something that is
    // not: "12 usd" has six and passes, "5 usd" has five and fails. Characters are counted as a
    // reader sees them, so four accented letters and a digit make five even though they hold nine
    // code points.
    struct Case {
        const char* text;
        bool worth;
    } cases[] = {
        {"12 usd", true},   {"5 usd", false},  {"123456", false}, {"abcdef", false}, {"", false},
        {"tip ½ bill", true},                  // a vulgar fraction is numeric
        {"五 rooms", true},                     // so is a CJK numeral, which is also a letter
        {"e\u0301e\u0301e\u0301e\u03011", false},  // five characters: accents combine
        {"e\u0301e\u0301e\u0301e\u0301e\u03011", true},
    };
    for (const auto& c : cases) EXPECT_EQ(SmartCalc::worthAsking(c.text), c.worth) << c.text;
}

TEST(SmartCalcRequests, LooksLikeSum) {
    // A number alone is not enough, nor is a number with an ordinary word or a unit such as kg. An
    // operator, a percent sign, a currency or a word such as "split" or "total" is what counts.
    // Words match whole and in any case, so "tipping" and "usdollars" fail, but a digit ends a
    // word, which lets "usd80kg" pass.
    struct Case {
        const char* text;
        bool sum;
    } cases[] = {
        {"2 rooms at 300 baht", true}, {"5x3", true},          {"tip on 80", true},     {"80 dollars", true},
        {"€80", true},                {"15%", true},           {"Split the bill", true}, {"TOTAL", true},
        {"100 美元", true},            {"80 Baht!", true},      {"80 kg", false},        {"room 12", false},
        {"1,000.50", false},          {"usd80kg", true},       {"tipping 80", false},   {"", false},
        {"hello world", false},       {"80 usdollars", false}, {"1.5.6", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SmartCalc::looksLikeSum(c.text), c.sum) << c.text;
}

TEST(SmartCalcRequests, OpenRouterBodies) {
    auto models = SmartCalc::models(AIProvider::openrouter);
    auto fast = json::parse(SmartCalc::body(AIProvider::openrouter, models.fast, "12 usd in thb"));
    EXPECT_EQ(fast["model"], "qwen/qwen3.8-27b");
    EXPECT_EQ(fast["temperature"], 0.2);
    // Here a blank line separates instruction and request, while the Gemini body uses a single
    // line feed.
    EXPECT_EQ(fast["messages"][0]["content"], SmartCalc::instruction() + "\n\n12 usd in thb");
    EXPECT_EQ(fast["reasoning"], json::parse(R"({"enabled":false})"));

    auto check = json::parse(SmartCalc::body(AIProvider::openrouter, models.check, "12 usd in thb"));
    EXPECT_EQ(check["model"], "reflection/beam-1.0-501b-a23b");
    EXPECT_FALSE(check.contains("reasoning"));
}

TEST(SmartCalcRequests, GeminiBodies) {
    auto models = SmartCalc::models(AIProvider::gemini);
    std::string bytes = SmartCalc::body(AIProvider::gemini, models.fast, "12 usd in thb");
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "compact form";
    auto body = json::parse(bytes);
    EXPECT_EQ(body.size(), 2u);
    // The nesting is parsed from a template and only the text is filled in, so the comparison
    // covers the whole structure and an extra role or part would fail it.
    json contents = json::parse(R"([{"parts":[{"text":""}]}])");
    contents[0]["parts"][0]["text"] = SmartCalc::instruction() + "\n12 usd in thb";
    EXPECT_EQ(body["contents"], contents);
    EXPECT_EQ(body["generationConfig"],
              json::parse(R"({"temperature":0.2,"thinkingConfig":{"thinkingLevel":"minimal","includeThoughts":true}})"));

    // Without options the thinkingConfig key is absent, not null or empty.
    SmartCalc::Model plain("m", "M");
    auto withoutOptions = json::parse(SmartCalc::body(AIProvider::gemini, plain, "x"));
    EXPECT_EQ(withoutOptions["generationConfig"], json::parse(R"({"temperature":0.2})"));

    // Bodies that cannot be written are empty.
    EXPECT_EQ(SmartCalc::body(AIProvider::gemini, plain, "bad \xFF byte"), "");
    // The JSON library throws by default when it writes ill-formed UTF-8. The caller gets an empty
    // string for either service, which it has to treat as "do not send".
    EXPECT_EQ(SmartCalc::body(AIProvider::openrouter, plain, "bad \xFF byte"), "");
    // Options must be a JSON object; an array is refused.
    SmartCalc::Model notAnObject("m", "M", std::make_shared<const json>(json::array()));
    EXPECT_EQ(SmartCalc::body(AIProvider::gemini, notAnObject, "x"), "");
    // JSON has no NaN and the library would write null in its place, so the body is refused
    // instead of carrying an altered option.
    SmartCalc::Model nanOption("m", "M", std::make_shared<const json>(json{{"x", std::nan("")}}));
    EXPECT_EQ(SmartCalc::body(AIProvider::gemini, nanOption, "x"), "");
}

TEST(SmartCalcRequests, GeminiStreamParts) {
    using Parts = std::vector<StreamPart>;
    // A line counts only if it starts with exactly "data:", and blanks around the JSON are
    // allowed. A part is a thought only when the flag is the JSON value true; "true" and 1 are
    // not. Parts without a text string are skipped, but an empty string is kept. One candidate or
    // part that is not an object drops the whole line. The 600 nested brackets check that deep
    // input simply yields nothing.
    struct Case {
        std::string line;
        Parts parts;
    } cases[] = {
        {R"(data: {"candidates":[{"content":{"parts":[{"text":"think","thought":true},{"text":"step a: 1"}]}}]})",
         {{"think", true}, {"step a: 1", false}}},
        {"data:\t" R"({"candidates":[{"content":{"parts":[{"text":"x","thought":"true"}]}}]})" " \t", {{"x", false}}},
        {R"(data: {"candidates":[{"content":{"parts":[{"text":"x","thought":1}]}}]})", {{"x", false}}},
        {R"(data: {"candidates":[{"content":{"parts":[{"text":""},{"thought":true},{"text":5},{"text":"y"}]}}]})",
         {{"", false}, {"y", false}}},
        {R"(data: {"candidates":[{"content":{"parts":[{"text":"a"}]}},{"content":{}}]})", {{"a", false}}},
        {R"(data: {"candidates":[{"content":{"parts":[{"text":"a"}]}}, 3]})", {}},  // not all objects
        {R"(data: {"candidates":[{"content":{"parts":[{"text":"a"}, "b"]}}]})", {}},
        {R"(data: {"candidates":[]})", {}},
        {R"(data: {"candidates":[{"content":{"parts":{}}}]})", {}},
        {R"( data: {"candidates":[{"content":{"parts":[{"text":"a"}]}}]})", {}},
        {R"(Data: {"candidates":[{"content":{"parts":[{"text":"a"}]}}]})", {}},
        {"data: [DONE]", {}},
        {"data: ", {}},
        {"", {}},
        {R"(data: [{"candidates":[]}])", {}},
        {"data: " + std::string(600, '[') + std::string(600, ']'), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Gemini::parts(c.line), c.parts) << c.line;
}

// ---------------------------------------------------------------- replies

TEST(SmartCalcTrace, ExampleReplyCompleteStreamingAndWithoutAnswer) {
    // The last argument says whether the reply is finished, which decides if a final line without
    // a line feed may be read.
    auto complete = SmartCalc::trace(kExampleReply, kRates, true);
    ASSERT_EQ(complete.steps.size(), 2u);
    EXPECT_EQ(complete.steps[0], line("per night", "300*2", "600", 600));
    EXPECT_EQ(complete.steps[1], line("stay", "step1*5", "3000", 3000));
    ASSERT_EQ(complete.answers.size(), 1u);
    EXPECT_EQ(complete.answers[0].label, "in dollars");
    EXPECT_EQ(complete.answers[0].expression, "step2 THB in USD");
    EXPECT_EQ(complete.answers[0].result, "85.71 USD");
    // The value keeps full precision; only the result text is rounded to cents.
    EXPECT_DOUBLE_EQ(complete.answers[0].value, 3000.0 / 35.0);
    EXPECT_FALSE(complete.problem);
    EXPECT_TRUE(complete.usable());

    // Streaming: the answer line may still be being written.
    auto streaming = SmartCalc::trace(kExampleReply, kRates, false);
    // Both step lines ended with a line feed and are already read. The unfinished answer is
    // neither run nor reported as a problem, since more of it may still arrive.
    EXPECT_EQ(streaming.steps, complete.steps);
    EXPECT_TRUE(streaming.answers.empty());
    EXPECT_FALSE(streaming.problem);
    EXPECT_FALSE(streaming.usable());
    // A finished line followed by a line feed is read while streaming.
    EXPECT_EQ(SmartCalc::trace(kExampleReply + "\n", kRates, false), complete);

    // Without an answer line the last step becomes the answer.
    auto withoutAnswer =
        SmartCalc::trace(kExampleReply.substr(0, kExampleReply.rfind('\n')), kRates, true);
    // The last step moves to the answers and is not listed twice, which leaves one step.
    ASSERT_EQ(withoutAnswer.steps.size(), 1u);
    EXPECT_EQ(withoutAnswer.steps[0].label, "per night");
    ASSERT_EQ(withoutAnswer.answers.size(), 1u);
    EXPECT_EQ(withoutAnswer.answers[0], line("stay", "step1*5", "3000", 3000));

    // Line ends written as CR LF read the same.
    std::string crlf = "step per night: 300*2\r\nstep stay: step1*5\r\nanswer in dollars: step2 THB in USD\r\n";
    EXPECT_EQ(SmartCalc::trace(crlf, kRates, true).answers, complete.answers);
}

TEST(SmartCalcTrace, LineForms) {
    // Bullets and bold marks around a whole line are removed, but marks closing in the middle stay
    // in the expression and spoil it. An unlabelled step is named by its number. Reading stops at
    // the first expression that cannot be calculated, or at a line saying "none": earlier steps
    // are kept, later lines ignored, and no step is promoted to answer. A step can refer only to
    // steps before it, so "step1: step2*2" is a problem.
    struct Case {
        std::string reply;
        std::vector<SmartCalc::Line> steps;
        std::vector<SmartCalc::Line> answers;
        std::optional<std::string> problem = std::nullopt;
        // Kept apart from the problem text: "none" is a proper reply meaning there is nothing to
        // calculate, yet the trace is not usable either.
        bool none = false;
    } cases[] = {
        {"- **answer total: 5**", {}, {line("total", "5", "5", 5)}},
        {"- **answer total:** 5", {}, {}, "\u201C** 5\u201D can't be calculated"},
        {"step1: 300", {}, {line("step 1", "300", "300", 300)}},  // the only step becomes the answer
        {"step1: 300\nstep 2: step1+1\nAnswer: 42",
         {line("step 1", "300", "300", 300), line("step 2", "step1+1", "301", 301)},
         {line("answer", "42", "42", 42)}},
        {"STEP 2 Stay:  7 ", {}, {line("Stay", "7", "7", 7)}},
        {"• answer `each`: 10/4", {}, {line("`each`", "10/4", "2.5", 2.5)}},
        {"```\nstep a: 1\n```\nHere are the steps:\nanswer b: step1 * 2",
         {line("a", "1", "1", 1)},
         {line("b", "step1 * 2", "2", 2)}},
        {"step 1: 2 + 2 = 4", {}, {}, "\u201C2 + 2 = 4\u201D can't be calculated"},
        {"step1: step2*2", {}, {}, "\u201Cstep2*2\u201D can't be calculated"},
        {"step a: 3\nstep b: hello\nanswer c: 1", {line("a", "3", "3", 3)}, {}, "\u201Chello\u201D can't be calculated"},
        {"none", {}, {}, std::nullopt, true},
        {"NONE", {}, {}, std::nullopt, true},
        {"- none", {}, {}, std::nullopt, true},
        {"step a: 1\nnone\nanswer b: 2", {line("a", "1", "1", 1)}, {}, std::nullopt, true},
        {"Sure.", {}, {}, "nothing to calculate"},
        {"", {}, {}, "nothing to calculate"},
        // Answers add no step value: step2 is the second step line.
        {"step a: 10\nanswer x: 1\nstep b: 20\nanswer y: step2", {line("a", "10", "10", 10), line("b", "20", "20", 20)},
         {line("x", "1", "1", 1), line("y", "step2", "20", 20)}},
    };
    for (const auto& c : cases) {
        auto trace = SmartCalc::trace(c.reply, kRates, true);
        EXPECT_EQ(trace.steps, c.steps) << c.reply;
        EXPECT_EQ(trace.answers, c.answers) << c.reply;
        EXPECT_EQ(trace.problem, c.problem) << c.reply;
        EXPECT_EQ(trace.none, c.none) << c.reply;
    }
    EXPECT_FALSE(SmartCalc::trace("none", kRates, true).usable());
    // While streaming a reply without a runnable line is simply empty so far.
    EXPECT_EQ(SmartCalc::trace("Sure.\n", kRates, false), SmartCalc::Trace());
    // The same text when finished gives the problem "nothing to calculate"; before that, a step
    // may still follow.
    EXPECT_EQ(SmartCalc::trace("Sure.", kRates, false), SmartCalc::Trace());
}

TEST(SmartCalcTrace, EvaluateStepReferences) {
    // Step n is element n - 1, so step4 is 3000 and step10 is 10. Ten values are needed to show
    // that "step10" is read whole: 10 + 600 = 610.
    std::vector<double> values{600, 0.5, 0, 3000, 5, 6, 7, 8, 9, 10};
    struct Case {
        // The length limit is 200 characters: 198 digits plus "+1" just fit, and one more digit is
        // refused. A leading zero, a step beyond the list, division by zero and an equals sign all
        // give no result, not an error.
        std::string expression;
        std::optional<std::string> result;
    } cases[] = {
        {"step1*5", "3000"},
        {"Step 2 * 4", "2"},
        {"step3 + 1", "1"},
        {"step10 + step1", "610"},  // step 10 is not read as step 1 followed by 0
        {"STEP 4 THB in USD", "85.71 USD"},
        {"step11", std::nullopt},   // does not exist yet
        {"step01", std::nullopt},
        {"step1 ×2", "1200"},
        {"42", "42"},                // a plain number
        {"5 mi in km", "8.0467 km"},
        {"300 THB", std::nullopt},   // money needs a target: no local currency is assumed
        {"1/0", std::nullopt},
        {"2 = 2", std::nullopt},
        {std::string(198, '1') + "+1", "1.111111111e+197"},
        {std::string(199, '1') + "+1", std::nullopt},  // over 200 characters
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto run = SmartCalc::evaluate(c.expression, values, &kRates);
        EXPECT_EQ(run ? std::optional<std::string>(run->first) : std::nullopt, c.result) << c.expression;
    }
    // Step values reach later lines through "%.10f": digits beyond the tenth decimal are dropped.
    auto small = SmartCalc::evaluate("step1*1000000000000", {1.23456789012345e-5}, nullptr);
    ASSERT_TRUE(small);
    // 0.0000123456789... becomes 0.0000123457 at ten decimals, and times 10^12 that is 12345700;
    // the unrounded value would give about 12345679. The null rates are fine because no money is
    // converted.
    EXPECT_NEAR(small->second, 12345700, 1e-6);
}

TEST(SmartCalcDecide, Table) {
    const auto fast = usableTrace({"85.71 USD"});
    // Same answer, different steps: this must count as agreement, since only the answers are
    // compared.
    auto sameAnswerOtherSteps = usableTrace({"85.71 USD"});
    sameAnswerOtherSteps.steps.push_back(line("x", "1", "1", 1));
    const auto other = usableTrace({"90 USD"});
    SmartCalc::Trace broken;
    broken.problem = "nothing to calculate";
    using SmartCalc::Check;
    // Until the careful run is done its trace is ignored, however good, and the check stays
    // pending. Once done, an unusable careful trace means failed and the fast one stays. If both
    // are usable, equal answers keep the fast trace and different ones, or a different number of
    // them, show the careful trace. A trace with a problem is never shown; with nothing usable,
    // shown is empty.
    struct Case {
        std::optional<SmartCalc::Trace> fast, careful;
        bool done;
        std::optional<SmartCalc::Trace> shown;
        Check check;
    } cases[] = {
        {fast, other, false, fast, Check::pending},
        {std::nullopt, other, false, std::nullopt, Check::pending},
        {broken, other, false, std::nullopt, Check::pending},
        {fast, broken, true, fast, Check::failed},
        {fast, std::nullopt, true, fast, Check::failed},
        {broken, broken, true, std::nullopt, Check::failed},
        {std::nullopt, fast, true, fast, Check::replaced},
        {broken, other, true, other, Check::replaced},
        {fast, sameAnswerOtherSteps, true, fast, Check::agreed},
        {fast, other, true, other, Check::replaced},
        {fast, usableTrace({"85.71 USD", "21.43 USD"}), true, usableTrace({"85.71 USD", "21.43 USD"}),
         Check::replaced},
    };
    int row = 0;
    for (const auto& c : cases) {
        auto decision = SmartCalc::decide(c.fast, c.careful, c.done);
        EXPECT_EQ(decision.shown, c.shown) << "row " << row;
        EXPECT_EQ(decision.check, c.check) << "row " << row;
        ++row;
    }
}

// ---------------------------------------------------------------- display

TEST(SmartCalcDisplay, MarkdownOfTheExample) {
    auto trace = SmartCalc::trace(kExampleReply, kRates, true);
    std::string request = "2 rooms at 300 baht for 5 nights, in dollars";
    // Taken from the library so that the expected text follows the separator, whatever it is.
    std::string sep(SmartCalc::stepSeparator);
    // Step references are replaced by the results they stand for, so "step1*5" reads 600 × 5.
    // Every step is numbered "1." because Markdown renumbers ordered lists itself.
    EXPECT_EQ(SmartCalc::markdown(request, trace, ""),
              "### " + request + "\n"
              "\n"
              "#### Step by step\n"
              "\n"
              "1. Per night" + sep + "300 \u00D7 2 = **600**\n"
              "1. Stay" + sep + "600 \u00D7 5 = **3,000**\n"
              "\n"
              "---\n"
              "\n"
              "#### In dollars\n"
              "\n"
              "3,000 THB \u2192 USD = **85.71 USD**\n"
              "\n");
    // The steps are bold too, so this also checks that the headline picks the answer and not 600
    // or 3,000.
    EXPECT_EQ(SmartCalc::headline(SmartCalc::markdown(request, trace, "")), "85.71 USD");
}

TEST(SmartCalcDisplay, MarkdownWithoutStepsAndWithStatus) {
    SmartCalc::Trace trace;
    // Without steps the step heading and the rule are left out, and a reference such as step1
    // stays as written. "42" has an expression equal to its result, so it is printed once. The
    // minus sign is spaced wherever it occurs, which is why "- -1" ends up with a double space.
    trace.answers = {line("answer", "42", "42", 42), line("élan", "10 / 4 - -1", "3.5", 3.5),
                     line("total", "step1/4 USD to EUR", "0.5 EUR", 0.5)};
    // A problem set on the trace must not leak into the text; only the status passed in is
    // printed, in italics at the end.
    trace.problem = "not shown";
    EXPECT_EQ(SmartCalc::markdown("q", trace, "Checking with Gemini 4 Hydrogen…"),
              "### q\n\n"
              "#### Answer\n\n**42**\n\n"
              "#### Élan\n\n10 \u00F7 4 -  - 1 = **3.5**\n\n"
              "#### Total\n\nstep1 \u00F7 4 USD \u2192 EUR = **0.5 EUR**\n\n"
              "_Checking with Gemini 4 Hydrogen…_\n");
}

TEST(SmartCalcDisplay, PrettyUsesFirstWordOfStepResults) {
    SmartCalc::Trace trace;
    // The second step's value is 0 while its result says 19867.2, which proves that references are
    // filled from the result text and not from the value. An arrow replaces "in" between
    // currencies, whereas "mi to km" is left alone.
    trace.steps = {line("a", "1000 THB in USD", "28.57 USD", 28.57), line("b", "12345 mi to km", "19867.2 km", 0)};
    trace.answers = {line("c", "step1*step2^2 in thb", "x", 0)};
    EXPECT_EQ(SmartCalc::markdown("q", trace, ""),
              "### q\n\n#### Step by step\n\n"
              "1. A: 1,000 THB \u2192 USD = **28.57 USD**\n"
              "1. B: 12,345 mi to km = **19,867.2 km**\n"
              "\n---\n\n"
              "#### C\n\n28.57 \u00D7 19,867.2 ^ 2 \u2192 thb = **x**\n\n");
}

TEST(SmartCalcDisplay, Grouped) {
    // Commas go only into the whole part of a number: digits after a point or after an existing
    // comma are left alone, so "1,2345" is unchanged and "1234.5678.9012" changes only before the
    // first point. A full stop ending a sentence does not prevent grouping.
    struct Case {
        const char* text;
        const char* grouped;
    } cases[] = {
        {"999", "999"},
        {"1000", "1,000"},
        {"0.12345", "0.12345"},
        {"12345.6789", "12,345.6789"},
        {"1234567 THB", "1,234,567 THB"},
        {"1,2345", "1,2345"},
        {"-123456", "-123,456"},
        {"a1234 and 5678.", "a1,234 and 5,678."},
        {"1234.5678.9012", "1,234.5678.9012"},
        {"\u0661\u0662\u0663\u0664", "\u0661,\u0662\u0663\u0664"},  // any decimal digits
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SmartCalc::grouped(c.text), c.grouped) << c.text;
}

TEST(SmartCalcDisplay, Headline) {
    std::string hundred(100, 'x');
    // Without a bold span the last line that is not blank is used, trimmed and cut to 80
    // characters. The cut counts characters, not bytes: é plus 79 letters fit, although they take
    // 81 bytes.
    struct Case {
        std::string text;
        std::string headline;
    } cases[] = {
        {"**a**\n**b**\n", "b"},
        // On one line, the marks that close one span and open the next enclose a span too.
        {"**a** then ** b **", "then"},
        {"x **a** y **b** z", "y"},
        {"**a\n**b**", "b"},           // a span never crosses a line
        {"**a**b**", "a"},             // "b" is not a span of its own: the marks are taken
        {"****", "****"},              // no span: the last line
        {"one\n\n  two\t\n\n", "two"},
        {hundred + "\n", std::string(80, 'x')},
        {"**" + hundred + "**", hundred},  // a bold span is never cut
        {"", ""},
        {"\n\n", ""},
        {"é" + std::string(79, 'y') + "zz", "é" + std::string(79, 'y')},
    };
    for (const auto& c : cases) EXPECT_EQ(SmartCalc::headline(c.text), c.headline) << c.text;
}

}  // namespace
