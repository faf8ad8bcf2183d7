#include "OrvoDesktop/Linux/SoupFetcher.hpp"

#include <libsoup/soup.h>

#include <array>

namespace OrvoRuntime::Linux {

namespace {

// What one request gave: the whole body of a status-200 answer, or the checked address a
// redirect leads to, or neither.
struct SoupAnswer {
    std::optional<std::string> body;
    std::optional<std::string> redirect;
};

bool isFollowedRedirect(guint status) {
    switch (status) {
    case SOUP_STATUS_MOVED_PERMANENTLY:
    case SOUP_STATUS_FOUND:
    case SOUP_STATUS_SEE_OTHER:
    case SOUP_STATUS_TEMPORARY_REDIRECT:
    case SOUP_STATUS_PERMANENT_REDIRECT:
        return true;
    default:
        return false;
    }
}

// The body, or nothing when reading fails, is cancelled or passes `limit`; an answer
// that is not read to its end is dropped, not drained.
std::optional<std::string> readSoupBody(GInputStream* stream, std::size_t limit, GCancellable* cancellable) {
    std::string body;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), cancellable, nullptr);
        if (got < 0) return std::nullopt;
        if (got == 0) return body;
        if (static_cast<std::size_t>(got) > limit - body.size()) return std::nullopt;
        body.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

SoupAnswer askOnce(SoupSession* session, const std::string& address, std::size_t limit, GCancellable* cancellable) {
    SoupAnswer answer;
    g_autoptr(SoupMessage) message = soup_message_new(SOUP_METHOD_GET, address.c_str());
    if (!message) return answer;
    // Redirects are followed by the caller, which checks every address and counts them.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    g_autoptr(GInputStream) stream = soup_session_send(session, message, cancellable, nullptr);
    if (!stream) return answer;

    const guint status = soup_message_get_status(message);
    if (status == SOUP_STATUS_OK) {
        answer.body = readSoupBody(stream, limit, cancellable);
    } else if (isFollowedRedirect(status)) {
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
        if (!location) return answer;
        const auto flags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);
        g_autoptr(GUri) next = g_uri_parse_relative(soup_message_get_uri(message), location, flags, nullptr);
        if (!next) return answer;
        g_autofree char* text = g_uri_to_string(next);
        answer.redirect = WebFetcher::loadableAddress(text);
    }
    return answer;
}

}  // namespace

SoupFetcher::SoupFetcher() : cancelled_(g_cancellable_new()) {}

SoupFetcher::~SoupFetcher() { g_object_unref(cancelled_); }

void SoupFetcher::cancel() { g_cancellable_cancel(cancelled_); }

std::optional<Fetched> SoupFetcher::get(const std::string& address, std::int64_t byteLimit) {
    if (byteLimit < 0 || g_cancellable_is_cancelled(cancelled_)) return std::nullopt;
    auto target = loadableAddress(address);
    if (!target) return std::nullopt;

    // The session and whatever it schedules belong to a main context of this call's own,
    // never to the process's main loop, and the session ends with the call.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const std::string agent(userAgent);
    // No cookie jar, no cache and no authentication: nothing the session learns is kept
    // or sent again. Certificates are checked against the system's trust store.
    SoupSession* session = soup_session_new_with_options("user-agent", agent.c_str(), "timeout",
                                                         static_cast<guint>(timeout.count()), nullptr);
    soup_session_remove_feature_by_type(session, SOUP_TYPE_AUTH_MANAGER);

    std::optional<Fetched> fetched;
    for (long redirects = 0; !g_cancellable_is_cancelled(cancelled_); ++redirects) {
        SoupAnswer answer = askOnce(session, *target, static_cast<std::size_t>(byteLimit), cancelled_);
        if (answer.body) {
            if (!g_cancellable_is_cancelled(cancelled_)) fetched = Fetched{std::move(*answer.body), *target};
            break;
        }
        if (!answer.redirect || redirects == maximumRedirects) break;
        target = std::move(answer.redirect);
    }

    g_object_unref(session);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return fetched;
}

}  // namespace OrvoRuntime::Linux
