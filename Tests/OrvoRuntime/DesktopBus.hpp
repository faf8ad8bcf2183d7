#pragma once
// What the tests of the Linux desktop services need around them: a private session bus
// (a dbus-daemon of the test's own), a private X server (Xvfb), a main-context pump, and
// calls made from the desktop's side of the bus. Everything runs on the test's thread:
// the services and the test's stand-ins for the desktop answer each other while the test
// pumps the default main context.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace DesktopTest {

using namespace std::chrono_literals;

inline bool havePrograms(std::initializer_list<const char*> programs) {
    for (const char* program : programs) {
        gchar* path = g_find_program_in_path(program);
        if (!path) return false;
        g_free(path);
    }
    return true;
}

// Runs the default main context until `done` answers true; false when `limit` passed.
inline bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs the default main context for a while (to see that nothing more arrives).
inline void pumpFor(std::chrono::milliseconds span) {
    pumpUntil([] { return false; }, span);
}

// A child process started with its standard output on a pipe.
class Child {
public:
    Child(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        gchar** env = g_get_environ();
        for (const auto& assignment : environment) {
            const auto eq = assignment.find('=');
            env = g_environ_setenv(env, assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), TRUE);
        }
        GError* error = nullptr;
        started_ = g_spawn_async_with_pipes(nullptr, argv.data(), env,
                                            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                        G_SPAWN_STDERR_TO_DEV_NULL),
                                            nullptr, nullptr, &pid_, nullptr, &out_, nullptr, &error);
        g_strfreev(env);
        if (error) g_error_free(error);
    }
    ~Child() {
        if (started_ && !reaped_) {
            ::kill(pid_, SIGTERM);
            ::kill(pid_, SIGCONT);  // one that was stopped takes the signal too
            wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return started_; }
    // The next line of its output (without the line break); absent at its end or after `limit`.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = 5000ms) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char c = 0;
            if (::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
    }
    // Whether it has ended (without waiting); its status is then kept for wait().
    bool exited() {
        if (reaped_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    // Stops it (SIGSTOP) and returns once it has stopped; false when it could not be stopped.
    bool stop() {
        if (!started_ || reaped_ || ::kill(pid_, SIGSTOP) != 0) return false;
        int status = 0;
        return ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    // Lets it go on after stop().
    void resume() {
        if (started_ && !reaped_) ::kill(pid_, SIGCONT);
    }
    // Waits for the end; the exit status (-1 when it did not end normally).
    int wait() {
        if (reaped_) return status_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    bool started_ = false;
    bool reaped_ = false;
    int status_ = -1;
    GPid pid_ = 0;
    int out_ = -1;
};

// A session bus of the test's own, with the project's configuration: it starts none of
// the services the machine has installed, so the test's stand-ins are the only ones.
class PrivateBus {
public:
    PrivateBus()
        : daemon_({"dbus-daemon", "--config-file=" ORVO_SOURCE_DIR "/Tests/EndToEnd/session-bus.conf", "--nofork",
                   "--print-address"}) {
        if (daemon_.started()) address_ = daemon_.readLine().value_or("");
    }
    bool ok() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    // The bus stops reading (its process is stopped) until it resumes: what is sent to it
    // stays in the socket, then in the sender's queue.
    bool stop() { return daemon_.stop(); }
    void resume() { daemon_.resume(); }

    // A connection of the desktop's side (the caller owns it).
    GDBusConnection* connect() const {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
        return connection;
    }

private:
    Child daemon_;
    std::string address_;
};

// An X server of the test's own; its display name, e.g. ":5".
class PrivateDisplay {
public:
    PrivateDisplay() : server_({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"}) {
        if (server_.started())
            if (auto number = server_.readLine(10000ms); number && !number->empty()) name_ = ":" + *number;
    }
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    Child server_;
    std::string name_;
};

// Takes the name for the connection (fails the test when it cannot), never waiting in its
// queue; `flags` are RequestName's others (1 lets another connection take it over, 2 takes
// it over from an owner that lets it).
inline void ownName(GDBusConnection* connection, const char* name, guint32 flags = 0) {
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name, flags | 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    ASSERT_EQ(result, 1u) << "could not own " << name;
}

// A method call answered while the default main context runs (the callee may live on
// this thread). The reply (owned by the caller), or nullptr with `error` set.
inline GVariant* call(GDBusConnection* connection, const std::string& destination, const char* path,
                      const char* interface, const char* method, GVariant* parameters, std::string* error = nullptr) {
    struct Outcome {
        bool done = false;
        GVariant* reply = nullptr;
        std::string error;
    } outcome;
    g_dbus_connection_call(
        connection, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            GError* error = nullptr;
            outcome->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error) {
                outcome->error = error->message;
                g_error_free(error);
            }
            outcome->done = true;
        },
        &outcome);
    pumpUntil([&] { return outcome.done; }, 6000ms);
    if (error) *error = outcome.error;
    return outcome.reply;
}

// Whether a name has an owner on the bus; nothing when the bus gives no answer.
inline std::optional<bool> hasOwner(GDBusConnection* connection, const std::string& name) {
    GVariant* reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name.c_str()));
    if (!reply) return std::nullopt;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

// Every signal of an interface that reaches a connection, in order.
class SignalRecorder {
public:
    struct Signal {
        std::string sender, path, member;
        GVariant* parameters;
    };
    SignalRecorder(GDBusConnection* connection, const char* interface) : connection_(connection) {
        id_ = g_dbus_connection_signal_subscribe(
            connection, nullptr, interface, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            +[](GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar* member,
                GVariant* parameters, gpointer data) {
                static_cast<SignalRecorder*>(data)->signals.push_back(
                    {sender ? sender : "", path, member, g_variant_ref(parameters)});
            },
            this, nullptr);
        // The bus knows of the subscription once it answered a later call.
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }
    ~SignalRecorder() {
        g_dbus_connection_signal_unsubscribe(connection_, id_);
        for (auto& signal : signals) g_variant_unref(signal.parameters);
    }
    std::vector<Signal> signals;

private:
    GDBusConnection* connection_;
    guint id_ = 0;
};

// The text form of a variant, for comparisons.
inline std::string printed(GVariant* value) {
    gchar* text = g_variant_print(value, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

// The desktop's notification service, as far as the app uses it.
class FakeNotificationServer {
public:
    struct Notified {
        std::string app;
        guint32 replaces = 0;
        std::string summary, body;
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints;
        guint32 id = 0;
    };

    explicit FakeNotificationServer(GDBusConnection* connection) : connection_(connection) {
        static const char* xml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "</interface></node>";
        static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::method, nullptr, nullptr, {}};
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        registration_ = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        ownName(connection, "org.freedesktop.Notifications");
    }
    ~FakeNotificationServer() { g_dbus_connection_unregister_object(connection_, registration_); }

    void emit(const char* signal, GVariant* parameters) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", signal, parameters, nullptr);
    }

    std::vector<std::string> capabilities{"body", "body-markup", "actions"};
    int capabilityQuestions = 0;
    std::optional<std::string> refusal;  // Notify fails with this message
    std::vector<Notified> notified;
    std::vector<guint32> closed;

private:
    static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeNotificationServer*>(data);
        const std::string_view method = name;
        if (method == "GetCapabilities") {
            ++self->capabilityQuestions;
            std::vector<const char*> list;
            for (const auto& c : self->capabilities) list.push_back(c.c_str());
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@as)", g_variant_new_strv(list.data(), static_cast<gssize>(list.size()))));
        } else if (method == "Notify") {
            if (self->refusal) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Refused",
                                                           self->refusal->c_str());
                return;
            }
            Notified n;
            const char *app, *icon, *summary, *body;
            GVariantIter* actions;
            GVariantIter* hints;
            gint32 timeout;
            g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &n.replaces, &icon, &summary, &body, &actions,
                          &hints, &timeout);
            n.app = app;
            n.summary = summary;
            n.body = body;
            const char* action;
            while (g_variant_iter_next(actions, "&s", &action)) n.actions.emplace_back(action);
            const char* key;
            GVariant* value;
            while (g_variant_iter_next(hints, "{&sv}", &key, &value)) {
                n.hints[key] = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr)
                                                                                   : printed(value);
                g_variant_unref(value);
            }
            g_variant_iter_free(actions);
            g_variant_iter_free(hints);
            n.id = n.replaces ? n.replaces : self->next_++;
            self->notified.push_back(n);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
        } else if (method == "CloseNotification") {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            self->closed.push_back(id);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            self->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
        }
    }

    GDBusConnection* connection_;
    guint registration_ = 0;
    guint32 next_ = 7;
};

// The desktop's status-item watcher: records who registered what.
class FakeWatcher {
public:
    explicit FakeWatcher(GDBusConnection* connection) : connection_(connection) {
        static const char* xml =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "</interface></node>";
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
                const char* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                static_cast<FakeWatcher*>(data)->registered.emplace_back(sender, service);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        registration_ = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        ownName(connection, "org.kde.StatusNotifierWatcher");
    }
    ~FakeWatcher() { g_dbus_connection_unregister_object(connection_, registration_); }
    std::vector<std::pair<std::string, std::string>> registered;  // sender, service

private:
    GDBusConnection* connection_;
    guint registration_ = 0;
};

}  // namespace DesktopTest
