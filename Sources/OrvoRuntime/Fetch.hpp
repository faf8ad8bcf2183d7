#pragma once
// The web sessions a running app reads its site's definition with. Every one of them is
// ephemeral (nothing is kept between sessions: no cookies, no cache, no credentials),
// sends a desktop browser's user agent, waits at most 12 seconds for the connection or
// for the next bytes, loads http and https addresses only (each redirect too), and gives
// only complete status-200 answers within a byte limit.
#include "OrvoRuntime/Platform.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime {

// What the web sessions share; each transport implements `get` and `cancel` on top.
class WebFetcher : public Fetcher {
public:
    static constexpr std::string_view userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/18.0 Safari/605.1.15";
    // The longest wait for the connection or for the next bytes of an answer.
    static constexpr std::chrono::seconds timeout{12};
    static constexpr long maximumRedirects = 16;

    // The text to load for `address` (the first one or a redirect's target), when it is an
    // http or https address with a host; nothing otherwise. The text that is checked is
    // the text that is loaded.
    static std::optional<std::string> loadableAddress(std::string_view address);
};

// The session on the transfer library, which is loaded when the first fetch needs it.
class HttpFetcher final : public WebFetcher {
public:
    HttpFetcher() = default;
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Loads the address, following redirects among http and https addresses. The body
    // and the address it was finally loaded from, or nothing: for a transport error, a
    // time-out, any final status but 200, a body longer than `byteLimit` (reading stops
    // there; a body of exactly the limit is accepted), another scheme, or after cancel().
    std::optional<Fetched> get(const std::string& address, std::int64_t byteLimit) override;
    void cancel() override { cancelled_ = true; }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace OrvoRuntime
