#pragma once
// The runtime process's web session on libsoup, the HTTP library the web engine already
// loads, so reading the site in the background brings no second HTTP stack into the
// process. The contract is WebFetcher's (OrvoRuntime/Fetch.hpp).
#include "OrvoRuntime/Fetch.hpp"

typedef struct _GCancellable GCancellable;

namespace OrvoRuntime::Linux {

class SoupFetcher final : public WebFetcher {
public:
    SoupFetcher();
    ~SoupFetcher() override;
    SoupFetcher(const SoupFetcher&) = delete;
    SoupFetcher& operator=(const SoupFetcher&) = delete;

    // Blocks the calling thread, which needs no main loop of its own: each call makes a
    // session that only this thread uses and that ends with the call.
    std::optional<Fetched> get(const std::string& address, std::int64_t byteLimit) override;
    void cancel() override;

private:
    GCancellable* const cancelled_;  // cancelled once, for good
};

}  // namespace OrvoRuntime::Linux
