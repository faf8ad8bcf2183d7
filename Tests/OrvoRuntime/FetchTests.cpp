// The background web session against a real server on 127.0.0.1.
#include "LoopbackServer.hpp"

#include "OrvoRuntime/Fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace OrvoRuntime;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::LoopbackServer;

HttpResponse site(const HttpRequest& request) {
    const std::string& path = request.path;
    if (path == "/ok") return HttpResponse::text("hello");
    if (path == "/empty") return HttpResponse::text("");
    if (path == "/ten") return HttpResponse::text("0123456789");
    if (path == "/no-content") return HttpResponse::withStatus(204);
    if (path == "/missing") return HttpResponse::withStatus(404);
    if (path == "/moved") return HttpResponse::redirect("/ok");
    if (path == "/moved-twice") return HttpResponse::redirect("/moved", 301);
    if (path == "/moved-to-missing") return HttpResponse::redirect("/missing");
    if (path == "/moved-to-file") return HttpResponse::redirect("file:///etc/hostname");
    if (path == "/moved-to-ftp") return HttpResponse::redirect("ftp://127.0.0.1/x");
    if (path == "/not-modified") return HttpResponse::withStatus(304);
    if (path == "/agent") return HttpResponse::text(request.headers.count("user-agent") ? request.headers.at("user-agent") : "");
    if (path == "/set-cookie") {
        auto response = HttpResponse::text("set");
        response.headers.emplace_back("Set-Cookie", "session=secret; Path=/");
        return response;
    }
    if (path == "/cookie") return HttpResponse::text(request.headers.count("cookie") ? request.headers.at("cookie") : "none");
    if (path == "/huge") return HttpResponse::text(std::string(6'000'000, 'x'));
    if (path == "/slow") {
        auto response = HttpResponse::text("late");
        response.pauseBeforeBody = std::chrono::seconds(5);
        return response;
    }
    return HttpResponse::withStatus(500);
}

class FetchTest : public ::testing::Test {
protected:
    LoopbackServer server{site};
};

TEST_F(FetchTest, AcceptsOnlyStatus200WithinTheLimitAndReportsTheFinalAddress) {
    struct Case {
        std::string path;
        std::int64_t limit;
        std::optional<std::string> body;
        std::string finalPath;
    };
    const std::vector<Case> cases{
        {"/ok", 100, "hello", "/ok"},
        {"/empty", 100, "", "/empty"},
        {"/ten", 10, "0123456789", "/ten"},  // exactly the limit
        {"/ten", 9, std::nullopt, ""},       // one byte over
        {"/ten", 0, std::nullopt, ""},
        {"/ok", -1, std::nullopt, ""},
        {"/no-content", 100, std::nullopt, ""},
        {"/missing", 100, std::nullopt, ""},
        {"/not-modified", 100, std::nullopt, ""},
        {"/moved", 100, "hello", "/ok"},
        {"/moved-twice", 100, "hello", "/ok"},
        {"/moved-to-missing", 100, std::nullopt, ""},
        {"/moved-to-file", 100, std::nullopt, ""},
        {"/moved-to-ftp", 100, std::nullopt, ""},
        {"/huge", 5'000'000, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        HttpFetcher fetcher;
        const auto fetched = fetcher.get(server.url(c.path), c.limit);
        ASSERT_EQ(fetched.has_value(), c.body.has_value()) << c.path << " limit " << c.limit;
        if (!fetched) continue;
        EXPECT_EQ(fetched->body, *c.body) << c.path;
        EXPECT_EQ(fetched->url, server.url(c.finalPath)) << c.path;
    }
}

TEST_F(FetchTest, RefusesAddressesThatAreNotHttp) {
    HttpFetcher fetcher;
    for (const std::string address : {"file:///etc/hostname", "ftp://127.0.0.1/", "data:text/plain,hi", "",
                                      "127.0.0.1/ok", "http:///ok"})
        EXPECT_FALSE(fetcher.get(address, 100)) << address;
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FetchTest, SendsTheDesktopUserAgentAndKeepsNoCookies) {
    HttpFetcher fetcher;
    const auto agent = fetcher.get(server.url("/agent"), 1000);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->body, HttpFetcher::userAgent);

    ASSERT_TRUE(fetcher.get(server.url("/set-cookie"), 1000));
    const auto cookie = fetcher.get(server.url("/cookie"), 1000);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->body, "none");
}

TEST_F(FetchTest, CancellingEndsAWaitingRequestAndEveryLaterOne) {
    HttpFetcher fetcher;
    // Cancelled once the server has the request: "/slow" answers only after five seconds,
    // so an answer means the cancel did not end the wait.
    std::thread canceller([&] {
        while (server.requests().empty()) std::this_thread::yield();
        fetcher.cancel();
    });
    EXPECT_FALSE(fetcher.get(server.url("/slow"), 1000));
    canceller.join();

    const auto asked = server.requests().size();
    EXPECT_FALSE(fetcher.get(server.url("/ok"), 1000));
    EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace
