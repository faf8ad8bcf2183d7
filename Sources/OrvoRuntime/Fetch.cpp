#include "OrvoRuntime/Fetch.hpp"

#include "Platform/SharedLibrary.hpp"
#include "Platform/Text.hpp"
#include "Platform/Url.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>

namespace OrvoRuntime {

std::unique_ptr<Fetcher> RuntimePlatform::makeFetcher() { return std::make_unique<HttpFetcher>(); }

namespace {

// The transfer library, with the TLS, name and proxy libraries under it, is loaded when
// the first fetch needs it (an app's background refresh, in its worker), so starting a
// web app never loads or relocates any of them.
struct CurlFunctions {
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL* handle);
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
};

// The loaded library, or nullptr when it cannot be loaded (then nothing can be fetched).
const CurlFunctions* curlLibrary() {
    static const CurlFunctions* const loaded = []() -> const CurlFunctions* {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static CurlFunctions functions;
        using Platform::SharedLibrary::resolve;
        const bool found = resolve(library, "curl_global_init", functions.globalInit) &&
                           resolve(library, "curl_easy_init", functions.easyInit) &&
                           resolve(library, "curl_easy_cleanup", functions.easyCleanup) &&
                           resolve(library, "curl_easy_setopt", functions.easySetopt) &&
                           resolve(library, "curl_easy_perform", functions.easyPerform) &&
                           resolve(library, "curl_easy_getinfo", functions.easyGetinfo);
        if (!found || functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
        return &functions;
    }();
    return loaded;
}

struct Transfer {
    const CurlFunctions* curl = nullptr;
    CURL* handle = nullptr;
    std::string body;
    std::size_t limit = 0;
    bool tooLarge = false;
    bool refused = false;  // an answer whose status is not 200
    const std::atomic<bool>* cancelled = nullptr;
    curl_off_t lastReceived = -1;
    std::chrono::steady_clock::time_point lastActivity;
};

std::size_t receive(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t bytes = size * count;
    long status = 0;
    transfer.curl->easyGetinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of a redirect that is followed is not the answer.
    if (status >= 300 && status < 400) return bytes;
    if (status != 200) {
        transfer.refused = true;
        return 0;
    }
    if (bytes > transfer.limit - transfer.body.size()) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body.append(data, bytes);
    return bytes;
}

// Called about once a second and whenever bytes arrive: ends the transfer when it is
// cancelled or when nothing arrived for the time-out.
int progress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.cancelled && transfer.cancelled->load()) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (received != transfer.lastReceived) {
        transfer.lastReceived = received;
        transfer.lastActivity = now;
        return 0;
    }
    return now - transfer.lastActivity > WebFetcher::timeout ? 1 : 0;
}

}  // namespace

std::optional<std::string> WebFetcher::loadableAddress(std::string_view address) {
    const auto url = Platform::Url::parse(address);
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return std::nullopt;
    const std::string scheme = Platform::Text::asciiLowercased(*url->scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string text = url->text();
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

std::optional<Fetched> HttpFetcher::get(const std::string& address, std::int64_t byteLimit) {
    if (cancelled_ || byteLimit < 0) return std::nullopt;
    const auto loadable = loadableAddress(address);
    if (!loadable) return std::nullopt;
    const std::string& target = *loadable;

    const CurlFunctions* const library = curlLibrary();
    if (!library) return std::nullopt;
    std::unique_ptr<CURL, void (*)(CURL*)> handle(library->easyInit(), library->easyCleanup);
    if (!handle) return std::nullopt;
    CURL* curl = handle.get();
    const auto set = library->easySetopt;

    Transfer transfer;
    transfer.curl = library;
    transfer.handle = curl;
    transfer.limit = static_cast<std::size_t>(byteLimit);
    transfer.cancelled = &cancelled_;
    transfer.lastActivity = std::chrono::steady_clock::now();

    const std::string agent(userAgent);
    bool configured =
        set(curl, CURLOPT_URL, target.c_str()) == CURLE_OK &&
        set(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        set(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        set(curl, CURLOPT_MAXREDIRS, maximumRedirects) == CURLE_OK &&
        set(curl, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
        // Compressed answers are unpacked; the limit counts the unpacked bytes.
        set(curl, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
        set(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        set(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout.count())) == CURLE_OK &&
        set(curl, CURLOPT_WRITEFUNCTION, &receive) == CURLE_OK &&
        set(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        set(curl, CURLOPT_XFERINFOFUNCTION, &progress) == CURLE_OK &&
        set(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
        set(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!configured) return std::nullopt;
    // A cancelled request does not wait for a name lookup that hangs.
    set(curl, CURLOPT_QUICK_EXIT, 1L);

    // No cookie file and no share handle: nothing the session learns outlives it.
    if (library->easyPerform(curl) != CURLE_OK) return std::nullopt;
    if (transfer.refused || transfer.tooLarge || cancelled_) return std::nullopt;
    long status = 0;
    if (library->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) return std::nullopt;

    Fetched fetched;
    fetched.body = std::move(transfer.body);
    char* effective = nullptr;
    if (library->easyGetinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective && *effective)
        fetched.url = effective;
    else
        fetched.url = target;
    return fetched;
}

}  // namespace OrvoRuntime
