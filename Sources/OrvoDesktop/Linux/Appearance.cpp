/*
 * Decides whether the desktop looks dark or light from two sources, the settings portal on the
 * session bus and GTK's own settings, and reports a change of the result. A portal value that
 * states a preference wins; otherwise GTK's settings decide. Portal answers and change signals
 * arrive through portalSaid(), GTK's notifications through onSettings(), and both end in update(),
 * which first aligns GTK's setting and then compares the result with the last one. Bus callbacks
 * hold the shared state weakly, so an answer arriving after destruction finds nothing to act on.
 */
#include "OrvoDesktop/Linux/Appearance.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"
#include "Platform/Text.hpp"

#include <gtk/gtk.h>

#include <string>

namespace OrvoRuntime::Linux {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr const char* schemeKey = "color-scheme";
constexpr int portalTimeoutMs = 5000;

// GTK's own word: the dark variant asked for, or a dark theme by name.
Appearance gtkAppearance(GtkSettings* settings) {
    if (!settings) return Appearance::Light;
    gboolean preferDark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme, nullptr);
    const std::string name = theme ? Platform::Text::asciiLowercased(theme) : "";
    g_free(theme);
    // The length test comes first because size() - 5 would wrap around on a shorter name.
    // "Adwaita-Dark" is lowercased above and matches by its last five characters; "darkness" does
    // not match.
    const bool darkTheme = name.size() >= 5 && (name.compare(name.size() - 5, 5, "-dark") == 0 ||
                                                name.compare(name.size() - 5, 5, ":dark") == 0);
    return preferDark || darkTheme ? Appearance::Dark : Appearance::Light;
}

// The number inside a portal value, unwrapping the extra variant of the older Read method.
std::optional<std::uint32_t> schemeOf(GVariant* value) {
    // An own reference lets the loop release each layer alike and leaves the caller's value to the
    // caller. A uint32 inside one extra variant takes one turn of the loop, a bare uint32 none; a
    // value of another type gives an empty result.
    GVariant* inner = value ? g_variant_ref(value) : nullptr;
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    std::optional<std::uint32_t> out;
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(inner);
    if (inner) g_variant_unref(inner);
    return out;
}

}  // namespace

struct DesktopAppearance::State {
    std::function<void()> changed;
    GtkSettings* settings = nullptr;
    // What the portal last said; absent until it answered, or when it cannot be reached.
    std::optional<std::uint32_t> scheme;
    // GTK's dark-variant setting as it was before the portal's value was put into it.
    std::optional<bool> ownPreferDark;
    // True while applyToToolkit() writes to GTK. The notification runs inside g_object_set(), so
    // without this flag onSettings() would take our write for an outside change and enter update()
    // again.
    bool writing = false;
    Appearance last = Appearance::Light;
    std::shared_ptr<SessionBus> bus;
    DBus::Subscription subscription;
    ServiceLog log;

    // A scheme that names neither dark nor light falls through to GTK's settings, just like a
    // missing one.
    Appearance current() const {
        if (scheme)
            if (const auto stated = ofScheme(*scheme)) return *stated;
        return gtkAppearance(settings);
    }

    // Puts the portal's preference into GTK's dark-variant setting, or gives the setting
    // back its own value when the portal states none.
    void applyToToolkit() {
        if (!settings) return;
        const auto stated = scheme ? ofScheme(*scheme) : std::nullopt;
        gboolean now = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
        std::optional<bool> wanted;
        if (stated) {
            // Saved once, at the first stated preference; a later one would find the portal's
            // value here and keep that instead. With GTK at false and the portal at dark, false is
            // saved and TRUE written; when the portal then states no preference, false is written
            // back and the saved value cleared.
            if (!ownPreferDark) ownPreferDark = now != FALSE;
            wanted = *stated == Appearance::Dark;
        } else if (ownPreferDark) {
            wanted = *ownPreferDark;
            ownPreferDark.reset();
        }
        if (!wanted || *wanted == (now != FALSE)) return;
        writing = true;
        g_object_set(settings, "gtk-application-prefer-dark-theme", *wanted ? TRUE : FALSE, nullptr);
        writing = false;
    }

    // The toolkit comes first: once the portal states no preference, current() reads GTK's
    // setting, which must hold its own value again by then.
    void update() {
        applyToToolkit();
        const Appearance now = current();
        if (now == last) return;
        last = now;
        if (changed) changed();
    }

    // An empty value, from an answer of an unexpected type, leaves the last known scheme in force.
    void portalSaid(std::optional<std::uint32_t> value) {
        if (!value) return;
        if (log && scheme != value) log("desktop: appearance from the settings portal: " + std::to_string(*value));
        scheme = value;
        update();
    }

    static void onSettings(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<State*>(data);
        // Our own write is followed up by update() itself.
        if (self->writing) return;
        // The user changed GTK's setting while the portal states a preference: that is
        // GTK's own value from now on.
        if (self->ownPreferDark) {
            gboolean now = FALSE;
            g_object_get(self->settings, "gtk-application-prefer-dark-theme", &now, nullptr);
            const auto stated = self->scheme ? ofScheme(*self->scheme) : std::nullopt;
            // A value equal to the portal's says nothing new, as when just the theme name changed.
            // If the portal says dark and the setting turns false, false is kept for later and
            // update() writes TRUE again.
            if (stated && (now != FALSE) != (*stated == Appearance::Dark)) self->ownPreferDark = now != FALSE;
        }
        self->update();
    }
};

DesktopAppearance::DesktopAppearance(std::function<void()> changed) : state_(std::make_shared<State>()) {
    state_->changed = std::move(changed);
    state_->settings = gtk_settings_get_default();
    // Taken before the handlers are connected, so the starting appearance is not reported as a
    // change.
    state_->last = state_->current();
    if (state_->settings) {
        g_signal_connect(state_->settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(State::onSettings),
                         state_.get());
        g_signal_connect(state_->settings, "notify::gtk-theme-name", G_CALLBACK(State::onSettings), state_.get());
    }
}

DesktopAppearance::~DesktopAppearance() {
    // The handlers carry a bare pointer to the state, and GTK's settings object outlives it, so
    // they must go before the state does.
    if (state_->settings) g_signal_handlers_disconnect_by_data(state_->settings, state_.get());
    state_->subscription.reset();
    state_->changed = nullptr;
}

Appearance DesktopAppearance::current() const { return state_->current(); }

std::optional<Appearance> DesktopAppearance::ofScheme(std::uint32_t value) {
    switch (static_cast<Scheme>(value)) {
        case Scheme::Dark: return Appearance::Dark;
        case Scheme::Light: return Appearance::Light;
        default: return std::nullopt;
    }
}

void DesktopAppearance::followPortal(std::shared_ptr<SessionBus> bus, ServiceLog log) {
    state_->log = std::move(log);
    // Without a connection, GTK's settings alone decide.
    if (!bus || !bus->connection()) return;
    state_->bus = std::move(bus);
    GDBusConnection* connection = state_->bus->connection();
    std::weak_ptr<State> weak = state_;

    // Changes, from the portal only.
    auto* kept = new std::weak_ptr<State>(weak);
    // Subscribing before asking for the current value keeps a change in between from being missed.
    // The heap-held weak pointer is freed by the last argument when the subscription ends, and
    // does not keep the state alive.
    const guint id = g_dbus_connection_signal_subscribe(
        connection, portalName, settingsInterface, "SettingChanged", portalPath, appearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
            gpointer data) {
            auto self = static_cast<std::weak_ptr<State>*>(data)->lock();
            if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
            const char* space = nullptr;
            const char* key = nullptr;
            GVariant* value = nullptr;
            // The two strings are borrowed from the parameters; the value is a new reference and
            // must be released.
            g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
            if (std::string_view(space) == appearanceNamespace && std::string_view(key) == schemeKey)
                self->portalSaid(schemeOf(value));
            g_variant_unref(value);
        },
        kept, +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    state_->subscription = DBus::Subscription(connection, id);

    // The value now: ReadOne, or Read on portals older than it.
    auto answered = [weak](GVariant* reply, const GError* error, bool older) {
        auto self = weak.lock();
        if (!self) return;
        if (error) {
            if (self->log)
                self->log(std::string("desktop: no appearance from the settings portal (") +
                          (older ? "Read" : "ReadOne") + "): " + DBus::errorText(error) + "; GTK's settings count");
            return;
        }
        // This takes off the reply's outer variant; the second one that Read adds is left to
        // schemeOf().
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // The answer may come after a change signal; the signal's value is the newer one.
        if (!self->scheme) self->portalSaid(schemeOf(value));
        g_variant_unref(value);
    };
    DBus::call(connection, portalName, portalPath, settingsInterface, "ReadOne",
               g_variant_new("(ss)", appearanceNamespace, schemeKey), "(v)", portalTimeoutMs,
               [weak, answered, connection](GVariant* reply, const GError* error) {
                   if (!error) return answered(reply, error, false);
                   // An unknown method is the one error that leads to the older call; others, such
                   // as a timeout, are logged and leave GTK's settings in charge.
                   if (!g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
                       return answered(reply, error, false);
                   }
                   auto self = weak.lock();
                   if (!self) return;
                   DBus::call(connection, portalName, portalPath, settingsInterface, "Read",
                              g_variant_new("(ss)", appearanceNamespace, schemeKey), "(v)", portalTimeoutMs,
                              [answered](GVariant* older, const GError* failed) { answered(older, failed, true); });
               });
}

}  // namespace OrvoRuntime::Linux
