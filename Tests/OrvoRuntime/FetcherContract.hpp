/*
 * Runs one set of tests against whichever session type a test program names, with a real HTTP
 * server behind each test. The route function turns a request path into a fixed answer, the
 * fixture starts a server on that function, and the tests fetch from it and compare the session's
 * result with the expected one or with what the server recorded. A session type must be default
 * constructible, have get(address, limit), whose result is empty on refusal and otherwise holds
 * body and url, and have cancel(). The typed-suite macros need their order: declare the suite,
 * define the tests, register their names, then instantiate.
 */
#pragma once
// What every background web session promises (OrvoRuntime/Fetch.hpp), checked against a
// real server on 127.0.0.1. A test program instantiates the suite for its sessions:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, FetcherContract, ::testing::Types<SomeFetcher>);
#include "LoopbackServer.hpp"
#include "TlsLoopbackServer.hpp"

#include "OrvoRuntime/Fetch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace FetchContract {

using TestSupport::HttpRequest;
using TestSupport::HttpResponse;

// Keeps no state between requests, so an answer depends on the request alone and not on which test
// asked before. It is inline because a header defines it and several sources of one program may
// include that header.
inline HttpResponse site(const HttpRequest& request) {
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
    // "/hops/N" takes N redirects to reach an answer.
    if (path.rfind("/hops/", 0) == 0) {
        // The prefix is six characters long, so the number starts at index 6. "/hops/2" leads to
        // "/hops/1" and then to "/hops/0", which answers after two redirects.
        const int left = std::stoi(path.substr(6));
        if (left == 0) return HttpResponse::text("arrived");
        return HttpResponse::redirect("/hops/" + std::to_string(left - 1), 307);
    }
    // Header names are looked up in lower case, and a request without the header gets an empty
    // body instead of an exception from at().
    if (path == "/agent") return HttpResponse::text(request.headers.count("user-agent") ? request.headers.at("user-agent") : "");
    if (path == "/set-cookie") {
        auto response = HttpResponse::text("set");
        // Path=/ covers "/cookie" as well, so a session that stored cookies would send this one
        // back there.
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
    // A mistyped path ends here, so a case that expects a body fails on it.
    return HttpResponse::withStatus(500);
}

}  // namespace FetchContract

template <typename Session>
class FetcherContract : public ::testing::Test {
protected:
    TestSupport::LoopbackServer server{FetchContract::site};
};

TYPED_TEST_SUITE_P(FetcherContract);

TYPED_TEST_P(FetcherContract, AcceptsOnlyStatus200WithinTheLimitAndReportsTheFinalAddress) {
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
        {"/hops/16", 100, "arrived", "/hops/0"},  // the most redirects followed
        {"/hops/17", 100, std::nullopt, ""},
        {"/huge", 5'000'000, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // Each case gets a session of its own, so nothing carries over from the case before.
        TypeParam fetcher;
        const auto fetched = fetcher.get(this->server.url(c.path), c.limit);
        // A mismatch ends the test here, because the lines below read both optionals. Refused
        // cases go no further than the next line, which is why their final path stays empty in the
        // table.
        ASSERT_EQ(fetched.has_value(), c.body.has_value()) << c.path << " limit " << c.limit;
        if (!fetched) continue;
        EXPECT_EQ(fetched->body, *c.body) << c.path;
        EXPECT_EQ(fetched->url, this->server.url(c.finalPath)) << c.path;
    }
}

TYPED_TEST_P(FetcherContract, RefusesAddressesThatAreNotHttp) {
    TypeParam fetcher;
    for (const std::string address : {"file:///etc/hostname", "ftp://127.0.0.1/", "data:text/plain,hi", "",
                                      "127.0.0.1/ok", "http:///ok"})
        EXPECT_FALSE(fetcher.get(address, 100)) << address;
    EXPECT_TRUE(this->server.requests().empty());
}

TYPED_TEST_P(FetcherContract, SendsTheDesktopUserAgentAndKeepsNoCookies) {
    TypeParam fetcher;
    const auto agent = fetcher.get(this->server.url("/agent"), 1000);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->body, OrvoRuntime::WebFetcher::userAgent);

    ASSERT_TRUE(fetcher.get(this->server.url("/set-cookie"), 1000));
    const auto cookie = fetcher.get(this->server.url("/cookie"), 1000);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->body, "none");
}

TYPED_TEST_P(FetcherContract, CancellingEndsAWaitingRequestAndEveryLaterOne) {
    TypeParam fetcher;
    // Cancelled once the server has the request: "/slow" answers only after five seconds,
    // so an answer means the cancel did not end the wait.
    std::thread canceller([&] {
        while (this->server.requests().empty()) std::this_thread::yield();
        fetcher.cancel();
    });
    EXPECT_FALSE(fetcher.get(this->server.url("/slow"), 1000));
    canceller.join();

    // Taken after the cancel, so an unchanged count shows that the later get() ended without
    // sending a request.
    const auto asked = this->server.requests().size();
    EXPECT_FALSE(fetcher.get(this->server.url("/ok"), 1000));
    EXPECT_EQ(this->server.requests().size(), asked);
}

TYPED_TEST_P(FetcherContract, RefusesACertificateItCannotTrust) {
    TestSupport::TlsLoopbackServer tls;
    TypeParam fetcher;
    EXPECT_FALSE(fetcher.get(tls.url(), 1000));
    // The server was reached and offered its certificate; no request followed.
    EXPECT_GE(tls.connections(), 1);
    EXPECT_EQ(tls.requests(), 0);
}

// Each TYPED_TEST_P above has to be named here, since instantiation creates tests from this list.
// A new test needs its name added.
REGISTER_TYPED_TEST_SUITE_P(FetcherContract, AcceptsOnlyStatus200WithinTheLimitAndReportsTheFinalAddress,
                            RefusesAddressesThatAreNotHttp, SendsTheDesktopUserAgentAndKeepsNoCookies,
                            CancellingEndsAWaitingRequestAndEveryLaterOne, RefusesACertificateItCannotTrust);
