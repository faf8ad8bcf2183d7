#pragma once
// Small helpers over GDBus for the desktop services of this folder. Only their sources
// include this header.
#include "OrvoDesktop/Linux/SessionBus.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>

namespace OrvoRuntime::Linux::DBus {

// What a method call answers: the reply's body, or the error (exactly one is set).
using ReplyHandler = std::function<void(GVariant* reply, const GError* error)>;

// Calls a method without waiting; the handler runs later on the connection's main
// context, exactly once (also when the call fails). `parameters` may be floating.
inline void call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* replyType, int timeoutMs, ReplyHandler handler) {
    auto* kept = new ReplyHandler(std::move(handler));
    g_dbus_connection_call(
        connection, destination, path, interface, method, parameters,
        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* handler = static_cast<ReplyHandler*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (*handler) (*handler)(reply, error);
            if (reply) g_variant_unref(reply);
            if (error) g_error_free(error);
            delete handler;
        },
        kept);
}

// Waits until what was sent on the connection so far is written to the bus, for at most
// `timeoutMs`: what a process sends as it quits still goes out, and a bus that stopped
// reading never holds the quit up for long. Runs no other work of the calling thread
// meanwhile. False when the time ran out.
inline bool flush(GDBusConnection* connection, int timeoutMs) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Both are set only while this function iterates `context`, which nothing else runs.
    bool done = false;
    bool late = false;
    g_dbus_connection_flush(
        connection, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
            *static_cast<bool*>(data) = true;
        },
        &done);
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMs > 0 ? timeoutMs : 0));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(timer, context);
    while (!done && !late) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return done;
}

// An error's message without the remote error name GDBus puts in front of it.
inline std::string errorText(const GError* error) {
    if (!error) return {};
    GError* copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    std::string text = copy->message ? copy->message : "";
    g_error_free(copy);
    return text;
}

// A text of a reply or signal body that may not be UTF-8 in odd cases.
inline std::string text(GVariant* value) {
    gsize length = 0;
    const char* bytes = g_variant_get_string(value, &length);
    return std::string(bytes, length);
}

// A signal subscription that ends with this object.
class Subscription {
public:
    Subscription() = default;
    Subscription(GDBusConnection* connection, guint id) : connection_(connection), id_(id) {
        if (connection_) g_object_ref(connection_);
    }
    Subscription(Subscription&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::exchange(other.connection_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~Subscription() { reset(); }
    bool active() const { return id_ != 0; }
    void reset() {
        if (connection_ && id_) g_dbus_connection_signal_unsubscribe(connection_, id_);
        if (connection_) g_object_unref(connection_);
        connection_ = nullptr;
        id_ = 0;
    }

private:
    GDBusConnection* connection_ = nullptr;
    guint id_ = 0;
};

// Names of the bus itself.
inline constexpr const char* busName = "org.freedesktop.DBus";
inline constexpr const char* busPath = "/org/freedesktop/DBus";
inline constexpr const char* busInterface = "org.freedesktop.DBus";
inline constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

}  // namespace OrvoRuntime::Linux::DBus
