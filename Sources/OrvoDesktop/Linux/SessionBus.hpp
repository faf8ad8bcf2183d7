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

private:
    SessionBus(GDBusConnection* connection, std::string address)
        : connection_(connection), address_(std::move(address)) {}
    GDBusConnection* connection_;
    std::string address_;
};

}  // namespace OrvoRuntime::Linux
