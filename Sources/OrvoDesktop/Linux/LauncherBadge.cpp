/*
 * Turns a text label and an urgency flag into launcher-entry signals on the session bus, and keeps
 * the last values so that docks can ask for them later. A label passes through countFor, is stored
 * as current and goes out through emit; urgency takes a path and a signal of its own. The object
 * registered in the constructor answers Query from the same State, which is why values are stored
 * before they are sent.
 */
#include "OrvoDesktop/Linux/LauncherBadge.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"

#include <charconv>
#include <limits>

namespace OrvoRuntime::Linux {

namespace {

constexpr const char* entryInterface = "com.canonical.Unity.LauncherEntry";

// The constructor registers interfaces[0] of this node, so the launcher entry has to stay first,
// and the Query reply must keep the types declared here.
constexpr const char* introspection =
    "<node>"
    "  <interface name='com.canonical.Unity.LauncherEntry'>"
    "    <method name='Query'>"
    "      <arg type='s' name='app_uri' direction='out'/>"
    "      <arg type='a{sv}' name='properties' direction='out'/>"
    "    </method>"
    "    <signal name='Update'>"
    "      <arg type='s' name='app_uri'/>"
    "      <arg type='a{sv}' name='properties'/>"
    "    </signal>"
    "  </interface>"
    "</node>";

}  // namespace

struct LauncherBadge::State {
    std::shared_ptr<SessionBus> bus;
    std::string appURI;
    ServiceLog log;
    Count current;
    bool urgent = false;
    guint registration = 0;

    // The badge's properties; with `withUrgency`, the request for attention as well (a
    // dock that asks gets all that is shown; it is left out while there is none).
    GVariant* properties(bool withUrgency) const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(current.count));
        g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(current.visible));
        if (withUrgency && urgent) g_variant_builder_add(&builder, "{sv}", "urgent", g_variant_new_boolean(TRUE));
        return g_variant_builder_end(&builder);
    }

    // Carries the flag even when it is false, unlike properties: taking a request back needs an
    // explicit false, since leaving the key out would tell a dock nothing.
    GVariant* urgency() const {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "urgent", g_variant_new_boolean(urgent));
        return g_variant_builder_end(&builder);
    }

    // Sends the changed properties.
    void emit(GVariant* changed) {
        // The variant passed in is floating and is taken over by the tuple, which the emit call
        // consumes in turn, so nothing is freed here. No destination is given, so the signal is
        // broadcast.
        GError* error = nullptr;
        if (!g_dbus_connection_emit_signal(bus->connection(), nullptr, objectPath, entryInterface, "Update",
                                           g_variant_new("(s@a{sv})", appURI.c_str(), changed), &error)) {
            if (log) log("desktop: launcher badge not sent: " + DBus::errorText(error));
            g_error_free(error);
        }
    }
};

LauncherBadge::LauncherBadge(std::shared_ptr<SessionBus> bus, std::string desktopEntry, ServiceLog log)
    : state_(std::make_shared<State>()) {
    state_->bus = std::move(bus);
    state_->appURI = "application://" + desktopEntry + ".desktop";
    state_->log = std::move(log);
    if (!state_->bus) return;

    // Docks that start after the app ask for the badge it shows.
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
            GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<State*>(data);
            if (std::string_view(method) == "Query")
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(s@a{sv})", self->appURI.c_str(), self->properties(true)));
            else
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                      "no method %s", method);
        },
        nullptr, nullptr, {}};
    GError* error = nullptr;
    // The handler gets a bare pointer to State that holds no reference, so the object must be
    // unregistered before State goes; the destructor does that. Zero means failure: signals still
    // go out, but Query has no object to answer it.
    state_->registration = g_dbus_connection_register_object(state_->bus->connection(), objectPath,
                                                             node->interfaces[0], &vtable, state_.get(), nullptr,
                                                             &error);
    if (!state_->registration) {
        if (state_->log) state_->log("desktop: launcher entry not offered: " + DBus::errorText(error));
        g_error_free(error);
    }
    g_dbus_node_info_unref(node);
}

// Clears what is still shown before the object is unregistered. Each value is reset first, because
// properties and urgency read it from State.
LauncherBadge::~LauncherBadge() {
    if (!state_->bus) return;
    if (state_->current.visible) {
        state_->current = Count{};
        state_->emit(state_->properties(false));
    }
    if (state_->urgent) {
        state_->urgent = false;
        state_->emit(state_->urgency());
    }
    if (state_->registration) g_dbus_connection_unregister_object(state_->bus->connection(), state_->registration);
}

std::string LauncherBadge::appURI() const { return state_->appURI; }

// A number counts only if from_chars consumes the whole text: "12" gives 12, while "12 new" and
// "+5" stop early and fall through to 1. "0" and "-3" give no badge. Twenty nines also end at the
// last character but are out of range, so the result is the largest int64; with a minus in front
// it is no badge.
LauncherBadge::Count LauncherBadge::countFor(const std::optional<std::string>& label) {
    if (!label || label->empty()) return {};
    const std::string& text = *label;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data() + text.size()) {
        if (error == std::errc::result_out_of_range)
            return text.front() == '-' ? Count{} : Count{std::numeric_limits<std::int64_t>::max(), true};
        if (error == std::errc()) return value < 1 ? Count{} : Count{value, true};
    }
    return Count{1, true};
}

void LauncherBadge::set(const std::optional<std::string>& label) {
    const Count count = countFor(label);
    if (!state_->bus) {
        if (state_->log) state_->log("desktop: launcher badge " + label.value_or("(none)") + " not shown: no session bus");
        return;
    }
    state_->current = count;
    state_->emit(state_->properties(false));
    if (state_->log)
        state_->log("desktop: launcher badge " + (count.visible ? std::to_string(count.count) : std::string("(none)")));
}

bool LauncherBadge::setUrgent(bool urgent) {
    if (!state_->bus) {
        if (state_->log && urgent) state_->log("desktop: no request for attention to the dock: no session bus");
        return false;
    }
    // An unchanged value sends no signal and still counts as success.
    if (state_->urgent == urgent) return true;
    state_->urgent = urgent;
    state_->emit(state_->urgency());
    if (state_->log) state_->log(std::string("desktop: launcher entry urgent ") + (urgent ? "true" : "false"));
    return true;
}

bool LauncherBadge::urgent() const { return state_->urgent; }

}  // namespace OrvoRuntime::Linux
