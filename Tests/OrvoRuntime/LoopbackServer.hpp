/*
 * Accepts TCP connections on a background thread and answers each with a response computed in the
 * test process. The listening class owns the socket and thread and passes every accepted
 * descriptor to a callback; the server's callback reads one request head, records its path, calls
 * the handler and writes the result. The object's lifetime is the whole protocol: construction
 * opens the port and starts the thread, destruction raises a flag and joins it. Since the handler
 * runs off the test's thread, anything it captures must outlive the server and be guarded if
 * shared.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one connection at a time, one request
// per connection, answers made by a handler function on the server's own thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

// Holds the head only; a request body is dropped. A header sent twice keeps its last value.
struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpResponse {
    int status = 200;
    // Written in this order, repeats included. Leave out Content-Length and Connection, which the
    // server adds itself.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sent after the head and before the body.
    std::chrono::milliseconds pauseBeforeBody{0};

    static HttpResponse text(std::string body, std::string type = "text/html") {
        HttpResponse response;
        response.headers.emplace_back("Content-Type", std::move(type));
        response.body = std::move(body);
        return response;
    }
    static HttpResponse withStatus(int code) {
        HttpResponse response;
        response.status = code;
        return response;
    }
    static HttpResponse redirect(std::string location, int code = 302) {
        HttpResponse response;
        response.status = code;
        response.headers.emplace_back("Location", std::move(location));
        return response;
    }
};

// A socket listening on 127.0.0.1 and a thread that hands it each connection, one at a
// time; the connection is closed after.
class LoopbackListener {
public:
    // The callback borrows the descriptor and must not close it, because run() does so once the
    // callback returns. It must not throw either: nothing on the thread catches, so the process
    // would end.
    explicit LoopbackListener(std::function<void(int connection)> serve) : serve_(std::move(serve)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("socket");
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, so servers running side by side don't
        // collide; getsockname then reads the choice back.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            ::close(listener_);
            throw std::runtime_error("bind/listen");
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because run() uses the listening socket at once. Clients that connect
        // earlier wait in the backlog.
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackListener() {
        // The join waits for the connection in progress, and the socket is closed only afterwards,
        // so the loop never polls a closed descriptor.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    bool stopping() const { return stop_; }

private:
    void run() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            // The 50 ms limit bounds how long an idle loop takes to notice stop_.
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            serve_(connection);
            ::close(connection);
        }
    }

    std::function<void(int)> serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class LoopbackServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    // The port is already open when this returns, so url() can be used immediately.
    explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {}

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return listener_.port(); }
    std::string url(std::string_view path = "/") const {
        return "http://127.0.0.1:" + std::to_string(listener_.port()) + std::string(path);
    }
    // The paths asked for so far, in order.
    std::vector<std::string> requests() const {
        // The copy is made under the lock, so callers can walk it while new requests arrive.
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    // Every early return sends nothing more; the client just sees the connection close.
    void answer(int connection) {
        std::string head;
        char buffer[4096];
        // A head may arrive in pieces, so the whole text is searched again after each read; this
        // finds a blank line split across two reads.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd entry{connection, POLLIN, 0};
            // The 2 seconds apply to each read. Without them a client that connects and stays
            // silent would hold up the only thread.
            if (::poll(&entry, 1, 2000) <= 0) return;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        HttpRequest request;
        const auto lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space1 = first.find(' ');
        const auto space2 = first.find(' ', space1 + 1);
        if (space1 == std::string::npos || space2 == std::string::npos) return;
        request.method = first.substr(0, space1);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so this takes 6 characters from 4:
        // "/a?b=1". The query stays in the path.
        request.path = first.substr(space1 + 1, space2 - space1 - 1);
        for (std::size_t at = lineEnd + 2; at < head.size();) {
            const auto end = head.find("\r\n", at);
            if (end == std::string::npos || end == at) break;
            const std::string line = head.substr(at, end - at);
            if (const auto colon = line.find(':'); colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                request.headers[name] = value;
            }
            at = end + 2;
        }
        {
            // Recorded before the handler runs, so a client holding a response finds its path in
            // requests(). The lock is released first, which lets the handler call requests()
            // itself.
            std::lock_guard lock(mutex_);
            paths_.push_back(request.path);
        }
        const HttpResponse response = handler_(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(connection, out)) return;
        // The pause ends early when the server stops.
        const auto resume = std::chrono::steady_clock::now() + response.pauseBeforeBody;
        while (!listener_.stopping() && std::chrono::steady_clock::now() < resume)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A HEAD answer still announces the body's length but carries no body.
        if (request.method != "HEAD") sendAll(connection, response.body);
    }

    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a vanished client a
    // false result instead of a SIGPIPE that would kill the tests.
    static bool sendAll(int connection, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    Handler handler_;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    // It also starts last: its thread may call answer() at once, which needs the handler, mutex
    // and path list already built.
    LoopbackListener listener_{[this](int connection) { answer(connection); }};  // last: stops first
};

}  // namespace TestSupport
