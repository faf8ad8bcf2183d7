// Serving a packaged app's folder under "orvo-app".
#include "RuntimeFixture.hpp"

#include "OrvoRuntime/MimeTypes.hpp"

#include <sys/stat.h>

namespace RuntimeTest {
namespace {

// A small package is written to disk for each test. Some tests ask a handler rooted at it
// directly, through a view of its own; others start the whole app, which serves the same folder.
class PackagedScheme : public RuntimeFixture {
protected:
    void SetUp() override {
        RuntimeFixture::SetUp();
        app = resources / "app";
        writeFile(app / "index.html", "<!doctype html><title>Notes</title><p>hello</p>");
        writeFile(app / "js" / "main.js", "console.log('hi')");
        // With this file in place, a failing "js/" address shows that only the package's root
        // falls back to index.html.
        writeFile(app / "js" / "index.html", "js folder");
        // The length is spelled out because the content starts with a zero byte, at which a plain
        // C string would end.
        writeFile(app / "mod.wasm", std::string("\0asm", 4));
        writeFile(app / "data.json", "{}");
        writeFile(app / "LICENSE", "text");
        writeFile(app / "My Notes.txt", "spaced");
        writeFile(app / "Photo.PNG", "png");
        writeFile(root / "secret.txt", "outside");
    }

    // Serves one address through a handler rooted at the package.
    SchemeOutcome serve(const std::string& url) {
        if (!handlerView) {
            handlerPlatform = std::make_unique<HeadlessPlatform>();
            WebViewConfiguration configuration;
            configuration.schemeHandlers.emplace_back("orvo-app", std::make_shared<PackagedSchemeHandler>(app));
            handlerView = handlerPlatform->createWebView(configuration);
        }
        auto outcome = static_cast<HeadlessWebView&>(*handlerView).requestScheme(url);
        EXPECT_TRUE(outcome);
        return outcome.value_or(SchemeOutcome{});
    }

    // Gives a marker text instead of failing, so a comparison shows whether the response or just
    // the header was missing. Names are matched exactly, case included.
    static std::string header(const SchemeOutcome& outcome, const std::string& name) {
        if (!outcome.response) return "(no response)";
        for (const auto& [key, value] : outcome.response->headers)
            if (key == name) return value;
        return "(missing)";
    }

    void TearDown() override {
        handlerView.reset();
        handlerPlatform.reset();
        RuntimeFixture::TearDown();
    }

    fs::path app;
    std::unique_ptr<HeadlessPlatform> handlerPlatform;
    std::unique_ptr<WebView> handlerView;
};

TEST_F(PackagedScheme, ServesFilesWithTheirTypes) {
    struct Case {
        const char* url;
        const char* body;
        const char* type;
    };
    // The host plays no part and an empty path means index.html. Escapes are decoded, so
    // "My%20Notes.txt" finds "My Notes.txt", the ending's case does not matter, and a name without
    // an ending gets the general binary type.
    const std::vector<Case> cases{
        {"orvo-app://app", "<!doctype html><title>Notes</title><p>hello</p>", "text/html"},
        {"orvo-app://app/", "<!doctype html><title>Notes</title><p>hello</p>", "text/html"},
        {"orvo-app://other-host/index.html", "<!doctype html><title>Notes</title><p>hello</p>", "text/html"},
        {"orvo-app://app/js/main.js", "console.log('hi')", "text/javascript"},
        {"orvo-app://app/mod.wasm", "\0asm", "application/wasm"},
        {"orvo-app://app/data.json", "{}", "application/json"},
        {"orvo-app://app/LICENSE", "text", "application/octet-stream"},
        {"orvo-app://app/My%20Notes.txt", "spaced", "text/plain"},
        {"orvo-app://app/Photo.PNG", "png", "image/png"},
        {"orvo-app://app/js/main.js?v=2#top", "console.log('hi')", "text/javascript"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto outcome = serve(c.url);
        ASSERT_TRUE(outcome.response);
        EXPECT_TRUE(outcome.finished);
        EXPECT_FALSE(outcome.error);
        // The table's "\0asm" reads as empty through a const char*, so this case needs its four
        // bytes given separately.
        const std::string body = std::string(c.url).find("wasm") != std::string::npos ? std::string("\0asm", 4) : c.body;
        EXPECT_EQ(outcome.body, body);
        // Query and fragment are ignored when finding the file, but the response repeats the
        // address exactly as asked.
        EXPECT_EQ(outcome.response->url, c.url);
        EXPECT_EQ(outcome.response->statusCode, 200);
        EXPECT_EQ(outcome.response->httpVersion, "HTTP/1.1");
        EXPECT_EQ(header(outcome, "Content-Type"), c.type);
        EXPECT_EQ(header(outcome, "Content-Length"), std::to_string(outcome.body.size()));
        EXPECT_EQ(header(outcome, "Cache-Control"), "no-cache");
        EXPECT_EQ(outcome.callsAfterEnd, 0);
    }
}

TEST_F(PackagedScheme, EverythingOutsideOrUnreadableIsAMissingFile) {
    fs::create_symlink(root / "secret.txt", app / "link.txt");
    fs::create_directories(app / "empty");
    // Opening a pipe to read can wait for a writer forever, so a handler has to tell it from a
    // regular file beforehand.
    ASSERT_EQ(::mkfifo((app / "pipe.txt").c_str(), 0600), 0);
    // Percent escapes hide the dots: "%2e%2e" is ".." after one decoding and "%252e%252e" after
    // two. Neither form may lead out of the folder.
    const std::vector<std::string> cases{
        "orvo-app://app/../secret.txt",
        "orvo-app://app/%2e%2e/secret.txt",
        "orvo-app://app/%252e%252e/secret.txt",
        "orvo-app://app/js/%2e%2e/%2e%2e/secret.txt",
        "orvo-app://app/missing.html",
        "orvo-app://app/link.txt",   // a link that leads out of the folder
        "orvo-app://app/pipe.txt",   // would never end
        "orvo-app://app/empty",      // a folder
        "orvo-app://app/js/",        // a folder address: its path loses the final "/"
        "orvo-app://app/a%00b",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        const auto outcome = serve(url);
        EXPECT_EQ(outcome.error, SchemeError::FileDoesNotExist);
        EXPECT_FALSE(outcome.response);
        EXPECT_TRUE(outcome.body.empty());
        EXPECT_FALSE(outcome.finished);
    }
    // Going down and back up stays inside.
    EXPECT_TRUE(serve("orvo-app://app/js/../index.html").finished);
}

TEST_F(PackagedScheme, TaskWithoutAnAddressFails) {
    // Counts the callbacks other than failure, so zero calls with failed set means the handler
    // reported the failure and nothing else.
    struct NoAddress final : SchemeTask {
        std::optional<std::string> requestURL() const override { return std::nullopt; }
        void didReceiveResponse(const SchemeResponse&) override { ++calls; }
        void didReceiveData(std::string_view) override { ++calls; }
        void didFinish() override { ++calls; }
        void didFail(SchemeError) override { failed = true; }
        int calls = 0;
        bool failed = false;
    } task;
    HeadlessPlatform p;
    auto v = p.createWebView(WebViewConfiguration{});
    // The handler is a temporary and the result is read on the next line, so startTask has to
    // answer before it returns.
    PackagedSchemeHandler(app).startTask(*v, task);
    EXPECT_TRUE(task.failed);
    EXPECT_EQ(task.calls, 0);
}

TEST_F(PackagedScheme, PackagedAppLoadsItsStartPage) {
    // Has to be set before the start: it makes the headless view carry the load through the
    // handler instead of just noting it.
    options.playLoads = true;
    startWith(makeRecord("0f8fad5b-d9cb-469f-a165-70867728950e", "Notes", AppKind::packaged, "orvo-app://app/"));
    // The 47 bytes are the length of the index.html written in SetUp.
    EXPECT_TRUE(journal().containsInOrder({"webview.load orvo-app://app/ 60", "webview.served orvo-app://app/ 47 bytes"}));
    EXPECT_EQ(view().url(), "orvo-app://app/");
    EXPECT_EQ(view().title(), "Notes");
    EXPECT_TRUE(delegate->pageEvents().ready());
}

TEST_F(PackagedScheme, MissingStartPageFailsTheLoad) {
    options.playLoads = true;
    fs::remove(app / "index.html");
    startWith(makeRecord("0f8fad5b-d9cb-469f-a165-70867728950e", "Notes", AppKind::packaged, "orvo-app://app/"));
    EXPECT_FALSE(view().url());
    EXPECT_FALSE(delegate->pageEvents().ready());
}

TEST(MimeTypes, TableAndEndings) {
    using namespace OrvoRuntime::MimeTypes;
    EXPECT_EQ(forExtension("JS"), "text/javascript");
    EXPECT_EQ(forExtension("mjs"), "text/javascript");
    EXPECT_EQ(forExtension("svg"), "image/svg+xml");
    EXPECT_EQ(forExtension(""), "application/octet-stream");
    EXPECT_EQ(forExtension("unknown"), "application/octet-stream");
    // Only a dot inside the last path part counts, with text on both sides: the one in "b.c"
    // belongs to a folder, ".json" is a whole name, and "name." has nothing after it. With several
    // dots the last decides.
    EXPECT_EQ(extensionOf("a/b.c/file"), "");
    EXPECT_EQ(extensionOf(".json"), "");
    EXPECT_EQ(extensionOf("name."), "");
    EXPECT_EQ(extensionOf("archive.tar.gz"), "gz");
}

}  // namespace
}  // namespace RuntimeTest
