#pragma once
// The web session a running app reads its site's definition with: ephemeral (nothing is
// kept between sessions: no cookies, no cache, no credentials), a desktop browser's user
// agent, a 12-second time-out, http and https only (redirects too), and only complete
// status-200 answers within a byte limit.
#include "OrvoRuntime/Platform.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime {

class HttpFetcher final : public Fetcher {
public:
    static constexpr std::string_view userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/18.0 Safari/605.1.15";
    // The longest wait for the connection or for the next bytes of an answer.
    static constexpr std::chrono::seconds timeout{12};
    static constexpr long maximumRedirects = 16;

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
