// The debug channel: ORVO_DEBUG, debug requests and the ORVO_DEBUG_DUMP page summary.
#include "RuntimeFixture.hpp"

#include "Platform/Files.hpp"

#include <unistd.h>

namespace {

using namespace RuntimeTest;

// Compared for equality with the source the view is asked to evaluate, so it has to match the
// runtime's script character for character. In the raw string `\s` and `'\n'` reach JavaScript as
// written. A page without a body gives an empty third part, and body text is cut at 300 characters
// after runs of whitespace become one space.
const std::string summaryScript =
    R"([document.title, location.href, document.body ? document.body.innerText.replace(/\s+/g, ' ').slice(0, 300) : ''].join('\n'))";

// Drives the channel from outside: a test starts the delegate with a chosen environment, delivers
// a request as JSON text, then looks at the calls the view received or at the answer file.
class DebugChannel : public RuntimeFixture {
protected:
    // The catalog id differs from the record's name and id, so a request can be matched by each of
    // the three separately.
    AppRecord app() const {
        AppRecord record = makeRecord();
        record.catalog = "mail-catalog";
        return record;
    }

    // May be called repeatedly within a test. The previous delegate and platform are dropped
    // first, so calls, log lines and journal entries are counted afresh; the environment has to be
    // in `options` before `startWith`.
    void startWithEnvironment(std::map<std::string, std::string> environment) {
        WebAppDelegate::shared.reset();
        delegate.reset();
        platform.reset();
        options.environment = std::move(environment);
        startWith(app());
        view().completeLoad();
        runQueue();
    }

    void startDebugging() { startWithEnvironment({{"ORVO_DEBUG", "1"}}); }

    // Runs the queue after delivering, so that work the request put there is done before the
    // caller checks.
    void send(const std::string& userInfo) {
        platform->distributed().deliver("io.nimbrel.orvo.app.debug", userInfo);
        runQueue();
    }

    // `more` is raw JSON that begins with its own comma, or is empty: `,"js":"return 1"` ends up
    // after the "out" key. Nothing is escaped, so names and paths must not hold quotes or
    // backslashes.
    std::string request(const std::string& app, const std::string& more) const {
        return R"({"app":")" + app + R"(","out":")" + out().string() + "\"" + more + "}";
    }

    fs::path out() const { return root / "answer.txt"; }
    // The placeholder keeps a file that was not written apart from one written empty.
    std::string answer() const { return Platform::Files::read(out()).value_or("<no answer>"); }
};

TEST_F(DebugChannel, OnlyTheValue1TurnsDebuggingOn) {
    // An empty value and an unset variable are separate cases; both leave debugging off.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases{
        {"1", true}, {"true", false}, {"01", false}, {"", false}, {" 1", false}, {std::nullopt, false}};
    for (const auto& [value, on] : cases) {
        std::map<std::string, std::string> environment;
        if (value) environment["ORVO_DEBUG"] = *value;
        startWithEnvironment(environment);
        EXPECT_EQ(delegate->debug(), on) << value.value_or("<unset>");
        delegate->debugLog("orvo: web content process ended");
        EXPECT_EQ(platform->hostState().logLines.size(), on ? 1u : 0u) << value.value_or("<unset>");
        EXPECT_EQ(journal().contains("distributed.observe io.nimbrel.orvo.app.debug"), on)
            << value.value_or("<unset>");

        send(request("Mail", R"(,"js":"return 1")"));
        EXPECT_EQ(view().asyncCalls.size(), on ? 1u : 0u) << value.value_or("<unset>");
    }
}

TEST_F(DebugChannel, ARequestNamesTheAppByNameIdOrCatalogIdExactly) {
    startDebugging();
    const std::vector<std::pair<std::string, bool>> cases{
        {"Mail", true}, {"0f8fad5b-d9cb-469f-a165-70867728950e", true}, {"mail-catalog", true},
        {"mail", false}, {"Mail ", false}, {"Calendar", false}, {"", false}};
    // Calls add up in the one view, so the count goes 1, 2, 3 for the handled names and must then
    // stay at 3.
    std::size_t expected = 0;
    for (const auto& [name, handled] : cases) {
        send(request(name, R"(,"js":"return document.title")"));
        if (handled) ++expected;
        EXPECT_EQ(view().asyncCalls.size(), expected) << name;
    }
    EXPECT_EQ(view().asyncCalls.back(), "return document.title");
}

TEST_F(DebugChannel, RequestsWithMissingOrNonTextKeysAreDropped) {
    startDebugging();
    const fs::path answer = out();
    // The last entry has a valid app and "out" but neither "snap" nor "js". It names the real
    // answer path, so the check that no file exists covers it.
    for (const std::string& info : std::vector<std::string>{
             R"({"app":"Mail","js":"return 1"})", R"({"app":"Mail","out":5,"js":"return 1"})",
          R"({"app":7,"out":"/tmp/x","js":"return 1"})", R"({"out":"/tmp/x","js":"return 1"})",
          R"(["Mail"])", "not json", "{}", "",
          R"({"app":"Mail","out":")" + answer.string() + R"("})"}) {
        send(info);
    }
    EXPECT_TRUE(view().asyncCalls.empty());
    EXPECT_FALSE(journal().contains("webview.takeSnapshot"));
    EXPECT_FALSE(fs::exists(answer));

    // A "snap" that is not text counts as absent: the script runs.
    send(request("Mail", R"(,"snap":5,"js":"return 2")"));
    EXPECT_EQ(view().asyncCalls, std::vector<std::string>{"return 2"});
}

TEST_F(DebugChannel, AScriptsOutcomeBecomesTheAnswer) {
    startDebugging();
    // Each result is JSON text or an error. A string loses its quotes, an object comes out compact
    // with sorted keys (`b`, `a` becomes `a`, `b`), and a result with neither value nor error
    // reads "null".
    const std::vector<std::pair<ScriptResult, std::string>> cases{
        {{"\"Inbox (3)\"", std::nullopt}, "Inbox (3)"},
        {{"42", std::nullopt}, "42"},
        {{"1.5", std::nullopt}, "1.5"},
        {{"true", std::nullopt}, "true"},
        {{"null", std::nullopt}, "null"},
        {{std::nullopt, std::nullopt}, "null"},
        {{R"({ "b" : [1, false], "a" : "x" })", std::nullopt}, R"({"a":"x","b":[1,false]})"},
        {{std::nullopt, "ReferenceError: Can't find variable: x"}, "ERROR ReferenceError: Can't find variable: x"},
    };
    for (const auto& [result, expected] : cases) {
        send(request("Mail", R"(,"js":"return something")"));
        ASSERT_TRUE(view().answerAsyncCall(result));
        EXPECT_EQ(answer(), expected);
    }
}

TEST_F(DebugChannel, ASnapshotIsTakenInsteadOfTheScript) {
    startDebugging();
    const fs::path png = root / "page.png";
    // The length is given because the bytes hold a NUL at index 8; without it the string would end
    // there and lose "rest".
    const std::string pngBytes("\x89PNG\r\n\x1a\n\0rest", 13);

    send(request("Mail", R"(,"snap":")" + png.string() + R"(","js":"return 1")"));
    EXPECT_TRUE(view().asyncCalls.empty());
    ASSERT_TRUE(view().answerSnapshot(pngBytes, std::nullopt));
    EXPECT_EQ(Platform::Files::read(png), pngBytes);
    EXPECT_EQ(answer(), "ok");

    struct Case {
        std::optional<std::string> png;
        std::optional<std::string> error;
        fs::path target;
        std::string expected;
    };
    // The view's own error is passed on. No image and no error, or an image whose target folder
    // does not exist, both give "no snapshot".
    const std::vector<Case> failures{
        {std::nullopt, "the view is not visible", png, "ERROR the view is not visible"},
        {std::nullopt, std::nullopt, png, "ERROR no snapshot"},
        {pngBytes, std::nullopt, root / "missing-folder" / "page.png", "ERROR no snapshot"},
    };
    for (const auto& c : failures) {
        send(request("Mail", R"(,"snap":")" + c.target.string() + "\""));
        ASSERT_TRUE(view().answerSnapshot(c.png, c.error));
        EXPECT_EQ(answer(), c.expected);
    }
}

TEST_F(DebugChannel, OnlyTheOwnUsersRequestsAreHandled) {
    startDebugging();
    const unsigned self = static_cast<unsigned>(::getuid());
    // The same request is sent twice and only the sending user's id differs, so the id alone
    // decides.
    platform->distributed().deliverFrom(self + 1, "io.nimbrel.orvo.app.debug", request("Mail", R"(,"js":"return 1")"));
    runQueue();
    EXPECT_TRUE(view().asyncCalls.empty());
    EXPECT_TRUE(journal().contains("distributed.refused io.nimbrel.orvo.app.debug " + std::to_string(self + 1)));

    platform->distributed().deliverFrom(self, "io.nimbrel.orvo.app.debug", request("Mail", R"(,"js":"return 1")"));
    runQueue();
    EXPECT_EQ(view().asyncCalls.size(), 1u);
}

class PageSummary : public DebugChannel {
protected:
    fs::path dump() const { return root / "dump.txt"; }
};

TEST_F(PageSummary, IsWrittenSixSecondsAfterEachFinishedLoadWithoutDebugging) {
    options.environment = {{"ORVO_DEBUG_DUMP", dump().string()}};
    startWith(app());
    int evaluated = 0;
    // Any other script gets an error and is not counted. The number in the text shows which
    // evaluation wrote the file, and the escaped `\n` must arrive there as real line breaks.
    view().scriptResults = [&evaluated](const std::string& source) {
        if (source != summaryScript) return ScriptResult{std::nullopt, std::string("unexpected script")};
        ++evaluated;
        return ScriptResult{"\"Inbox\\nhttps://mail.example.com/inbox\\nload " + std::to_string(evaluated) + "\"",
                            std::nullopt};
    };

    view().completeLoad();
    runQueue();
    // The queue's clock is moved by hand, so the limit is tested to the millisecond: nothing at
    // 5999, the summary at 6000.
    platform->queue().advance(std::chrono::milliseconds(5999));
    EXPECT_EQ(evaluated, 0);
    EXPECT_FALSE(fs::exists(dump()));
    platform->queue().advance(std::chrono::milliseconds(1));
    EXPECT_EQ(evaluated, 1);
    EXPECT_EQ(Platform::Files::read(dump()), "Inbox\nhttps://mail.example.com/inbox\nload 1");

    // Two loads within six seconds: two summaries, the later one stays.
    view().completeLoad();
    // Counted from the first of these loads, the summaries fall due at 6 and 8 seconds, and the
    // clock reaches 2 + 6 = 8. Both run, making 1 + 2 = 3; a delay restarted by the second load
    // would give 2.
    platform->queue().advance(std::chrono::seconds(2));
    view().completeLoad();
    platform->queue().advance(std::chrono::seconds(6));
    EXPECT_EQ(evaluated, 3);
    EXPECT_EQ(Platform::Files::read(dump()), "Inbox\nhttps://mail.example.com/inbox\nload 3");

    // Without ORVO_DEBUG nothing is logged and no request is taken.
    EXPECT_TRUE(platform->hostState().logLines.empty());
    EXPECT_FALSE(journal().contains("distributed.observe io.nimbrel.orvo.app.debug"));
}

TEST_F(PageSummary, AFailedEvaluationWritesAnEmptySummaryAndNoVariableWritesNothing) {
    options.environment = {{"ORVO_DEBUG_DUMP", dump().string()}};
    startWith(app());
    // Old content makes the empty result show that the file was overwritten.
    Platform::Files::writeAtomically(dump(), "old");
    view().completeLoad();
    platform->queue().advance(std::chrono::seconds(6));
    EXPECT_EQ(Platform::Files::read(dump()), "");

    WebAppDelegate::shared.reset();
    delegate.reset();
    platform.reset();
    options.environment = {};
    startWith(app());
    view().completeLoad();
    // Seven seconds is past the delay, so a scheduled summary would have run. Other scripts may be
    // evaluated; only the summary is ruled out.
    platform->queue().advance(std::chrono::seconds(7));
    for (const auto& script : view().evaluatedScripts) EXPECT_NE(script, summaryScript);
}

}  // namespace
