#pragma once
// The desktop session's message bus, which the desktop services (notifications, the
// launcher badge, the status item, notices between processes) talk over. Each service
// degrades to a logged no-op when there is no bus; the bus's own types stay inside the
// services' sources.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

typedef struct _GDBusConnection GDBusConnection;

namespace OrvoRuntime::Linux {

// Where a desktop service writes what it could not do (and, when asked, what it did).
using ServiceLog = std::function<void(std::string_view line)>;

class SessionBus {
public:
    // The user's session bus: the address in DBUS_SESSION_BUS_ADDRESS, else the socket
    // "bus" in XDG_RUNTIME_DIR. Nothing (logged) when there is neither or the bus cannot be
    // reached; a bus is never started here. Signals and replies of the connection arrive
    // on the main context that is the calling thread's default when this is called.
    static std::shared_ptr<SessionBus> session(const ServiceLog& log);
    // The bus at an address in the D-Bus address format (a private bus, for example).
    static std::shared_ptr<SessionBus> connect(const std::string& address, const ServiceLog& log);

    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    GDBusConnection* connection() const { return connection_; }
    // The address it was reached at (another connection to the same bus can be made).
    const std::string& address() const { return address_; }
    // This connection's unique name on the bus (":1.42").
    std::string uniqueName() const;

    // Waits until what was sent on the connection so far is written to the bus, for at most
    // two seconds: what goes out as the app quits (or a service goes) still reaches the bus,
    // and a bus that stopped reading holds the quit up only that long. Once a wait has run
    // out, the bus is taken as stuck and later ones (another service's last messages, the
    // connection's own end) give up at once: a quit waits on such a bus only once. Runs no
    // other work of the calling thread meanwhile. False when the messages are not known to
    // have gone out.
    bool flush();

private:
    SessionBus(GDBusConnection* connection, std::string address)
        : connection_(connection), address_(std::move(address)) {}
    GDBusConnection* connection_;
    std::string address_;
    bool stuck_ = false;
};

}  // namespace OrvoRuntime::Linux
