#include "OrvoDesktop/Linux/SessionBus.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace OrvoRuntime::Linux {

namespace {

// How long the last messages may take to reach the bus.
constexpr int lastWordsMs = 2000;

void say(const ServiceLog& log, std::string_view line) {
    if (log) log(line);
}

// The session bus's address without starting one: the environment's, else the
// per-user socket of the login session.
std::string sessionAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            gchar* escaped = g_dbus_address_escape_value(socket.c_str());
            std::string address = std::string("unix:path=") + escaped;
            g_free(escaped);
            return address;
        }
    }
    return {};
}

}  // namespace

std::shared_ptr<SessionBus> SessionBus::session(const ServiceLog& log) {
    const std::string address = sessionAddress();
    if (address.empty()) {
        say(log, "desktop: no session bus (DBUS_SESSION_BUS_ADDRESS is not set); desktop services are off");
        return nullptr;
    }
    return connect(address, log);
}

std::shared_ptr<SessionBus> SessionBus::connect(const std::string& address, const ServiceLog& log) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        say(log, "desktop: cannot reach the session bus (" + DBus::errorText(error) + "); desktop services are off");
        if (error) g_error_free(error);
        return nullptr;
    }
    // A bus that goes away takes the services with it, not the app.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::shared_ptr<SessionBus>(new SessionBus(connection, address));
}

SessionBus::~SessionBus() {
    if (!connection_) return;
    // Whatever was queued (a last signal) still goes out, unless the bus stopped taking it;
    // then what is left is dropped, as waiting for the close would wait for the bus too.
    if (flush())
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    else
        g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
    g_object_unref(connection_);
}

bool SessionBus::flush() {
    if (stuck_) return false;
    stuck_ = !DBus::flush(connection_, lastWordsMs);
    return !stuck_;
}

std::string SessionBus::uniqueName() const {
    const char* name = g_dbus_connection_get_unique_name(connection_);
    return name ? name : "";
}

}  // namespace OrvoRuntime::Linux
