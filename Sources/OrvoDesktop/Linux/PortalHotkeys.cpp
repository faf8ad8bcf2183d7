#include "OrvoDesktop/Linux/PortalHotkeys.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"
#include "OrvoDesktop/Linux/Hotkeys.hpp"

#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

// Last: Xlib defines macros with common names (Bool, Status, None).
#include <X11/Xlib.h>

namespace OrvoRuntime::Linux {

namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
// The question whether the portal is there; its methods answer at once too (the user's
// answer comes later, as the request's Response signal, with no time limit).
constexpr int questionTimeoutMs = 5000;
constexpr int callTimeoutMs = 25000;

using SignalHandler = std::function<void(GVariant* parameters)>;

// A subscription to a signal the portal sends on one object path.
DBus::Subscription subscribe(GDBusConnection* connection, const char* interface, const char* member,
                             const std::string& path, SignalHandler handler) {
    auto* kept = new SignalHandler(std::move(handler));
    const guint id = g_dbus_connection_signal_subscribe(
        connection, portalName, interface, member, path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) { (*static_cast<SignalHandler*>(data))(parameters); },
        kept, +[](gpointer data) { delete static_cast<SignalHandler*>(data); });
    return DBus::Subscription(connection, id);
}

// A text member of a vardict, also when it comes as an object path; empty when missing.
std::string textMember(GVariant* dictionary, const char* key) {
    GVariant* value = g_variant_lookup_value(dictionary, key, nullptr);
    if (!value) return {};
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = DBus::text(value);
    g_variant_unref(value);
    return text;
}

}  // namespace

struct PortalHotkeys::State : std::enable_shared_from_this<State> {
    std::shared_ptr<SessionBus> bus;
    ServiceLog log;
    EventHandler handler;
    DBus::Subscription activated;
    DBus::Subscription deactivated;

    // Whether the bus offers the interface: asked with the first request, and again after
    // a "no" (a portal may start later).
    bool asking = false;
    bool offered = false;
    std::vector<std::pair<Request, Completion>> waiting;

    // Portal calls waiting for their Response.
    struct Call {
        DBus::Subscription response;
        std::function<void(std::uint32_t response, GVariant* results)> answered;
        std::function<void(const std::string& error)> failed;
    };
    std::map<std::uint64_t, std::shared_ptr<Call>> calls;
    std::uint64_t nextCall = 1;
    std::uint64_t nextToken = 1;

    struct Binding {
        std::string session;
        std::string shortcut;
        Platform::HotkeyID id;
        bool down = false;
        // The portal closed the session (the user revoked the binding).
        bool ended = false;
        DBus::Subscription closed;
    };
    std::map<Handle, Binding> bindings;
    Handle nextHandle = 1;
    // Sessions made and not closed yet, bound or still being asked about.
    std::set<std::string> sessions;

    GDBusConnection* connection() const { return bus->connection(); }

    void say(const std::string& line) const {
        if (log) log(line);
    }

    // This connection's part of the portal's request and session paths: its unique name
    // without the colon, dots as underscores.
    std::string senderPart() const {
        std::string name = bus->uniqueName();
        if (!name.empty() && name.front() == ':') name.erase(0, 1);
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    }
    std::string requestPath(const std::string& token) const {
        return std::string(portalPath) + "/request/" + senderPart() + "/" + token;
    }
    std::string sessionPath(const std::string& token) const {
        return std::string(portalPath) + "/session/" + senderPart() + "/" + token;
    }
    std::string token(const char* kind) { return "orvo_" + std::string(kind) + std::to_string(nextToken++); }

    // Calls a portal method whose answer comes as the Response of its request object. The
    // Response is subscribed to first, at the path the portal will use, so an answer sent
    // before the method's own reply is not missed.
    void ask(const char* method, GVariant* parameters, const std::string& requestToken,
             std::function<void(std::uint32_t, GVariant*)> answered, std::function<void(const std::string&)> failed) {
        const std::uint64_t key = nextCall++;
        auto call = std::make_shared<Call>();
        call->answered = std::move(answered);
        call->failed = std::move(failed);
        std::weak_ptr<State> weak = weak_from_this();
        auto onResponse = [weak, key](GVariant* parameters) {
            if (auto self = weak.lock()) self->responded(key, parameters);
        };
        const std::string expected = requestPath(requestToken);
        call->response = subscribe(connection(), requestInterface, "Response", expected, onResponse);
        calls.emplace(key, call);
        DBus::call(connection(), portalName, portalPath, shortcutsInterface, method, parameters, "(o)", callTimeoutMs,
                   [weak, key, expected, onResponse](GVariant* reply, const GError* error) {
                       auto self = weak.lock();
                       if (!self) return;
                       auto it = self->calls.find(key);
                       if (it == self->calls.end()) return;  // answered already
                       if (error) {
                           auto failedCall = it->second;
                           self->calls.erase(it);
                           failedCall->failed(DBus::errorText(error));
                           return;
                       }
                       const char* handle = nullptr;
                       g_variant_get(reply, "(&o)", &handle);
                       // A portal older than the request tokens chooses its own path.
                       if (expected != handle)
                           it->second->response =
                               subscribe(self->connection(), requestInterface, "Response", handle, onResponse);
                   });
    }

    void responded(std::uint64_t key, GVariant* parameters) {
        auto it = calls.find(key);
        if (it == calls.end()) return;
        auto call = it->second;
        calls.erase(it);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
            call->failed("the portal answered with " + std::string(g_variant_get_type_string(parameters)));
            return;
        }
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        call->answered(response, results);
        g_variant_unref(results);
    }

    void request(const Request& hotkey, Completion done) {
        if (offered) return start(hotkey, std::move(done));
        waiting.emplace_back(hotkey, std::move(done));
        if (asking) return;
        asking = true;
        std::weak_ptr<State> weak = weak_from_this();
        DBus::call(connection(), portalName, portalPath, DBus::propertiesInterface, "Get",
                   g_variant_new("(ss)", shortcutsInterface, "version"), "(v)", questionTimeoutMs,
                   [weak](GVariant* reply, const GError* error) {
                       auto self = weak.lock();
                       if (!self) return;
                       self->asking = false;
                       self->offered = reply != nullptr;
                       if (reply) {
                           GVariant* version = nullptr;
                           g_variant_get(reply, "(v)", &version);
                           self->say("desktop: global shortcuts portal, version " +
                                     (g_variant_is_of_type(version, G_VARIANT_TYPE_UINT32)
                                          ? std::to_string(g_variant_get_uint32(version))
                                          : std::string("unknown")));
                           g_variant_unref(version);
                       } else {
                           self->say("desktop: no global shortcuts portal (" + DBus::errorText(error) +
                                     "); global hot keys are off");
                       }
                       auto requests = std::move(self->waiting);
                       self->waiting.clear();
                       for (auto& [hotkey, done] : requests) {
                           if (self->offered)
                               self->start(hotkey, std::move(done));
                           else
                               done(Result::refused(Refusal::unavailable));
                       }
                   });
    }

    void start(const Request& hotkey, Completion done) {
        const auto trigger = PortalHotkeys::trigger(hotkey.keyCode, hotkey.modifiers);
        if (!trigger) return done(Result::refused(Refusal::unknownKey));
        const std::string requestToken = token("c");
        const std::string sessionToken = token("s");
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(requestToken.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(sessionToken.c_str()));
        std::weak_ptr<State> weak = weak_from_this();
        auto shared = std::make_shared<Completion>(std::move(done));
        const std::string expectedSession = sessionPath(sessionToken);
        ask(
            "CreateSession", g_variant_new("(a{sv})", &options), requestToken,
            [weak, hotkey, shared, trigger = *trigger, expectedSession](std::uint32_t response, GVariant* results) {
                auto self = weak.lock();
                if (!self) return;
                if (response != 0) {
                    self->say("desktop: the portal made no session for hot key " + hotkey.name + " (response " +
                              std::to_string(response) + ")");
                    return (*shared)(Result::refused(response == 1 ? Refusal::declined : Refusal::unavailable));
                }
                std::string session = textMember(results, "session_handle");
                if (session.empty() || !g_variant_is_object_path(session.c_str())) session = expectedSession;
                self->sessions.insert(session);
                self->bind(hotkey, trigger, session, shared);
            },
            [weak, shared, name = hotkey.name](const std::string& error) {
                if (auto self = weak.lock()) self->say("desktop: no session for hot key " + name + " (" + error + ")");
                (*shared)(Result::refused(Refusal::unavailable));
            });
    }

    void bind(const Request& hotkey, const std::string& trigger, const std::string& session,
              const std::shared_ptr<Completion>& done) {
        // Texts on the bus must be UTF-8.
        const auto usable = [](const std::string& text) {
            return !text.empty() && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
        };
        const std::string shortcut = usable(hotkey.name) ? hotkey.name : "hotkey-" + std::to_string(hotkey.id.id);
        const std::string description = usable(hotkey.description) ? hotkey.description : shortcut;
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.c_str(), &properties);
        const std::string requestToken = token("b");
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(requestToken.c_str()));
        std::weak_ptr<State> weak = weak_from_this();
        ask(
            "BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options),
            requestToken,
            [weak, hotkey, session, shortcut, done](std::uint32_t response, GVariant* results) {
                auto self = weak.lock();
                if (!self) return;
                std::optional<std::string> bound;
                if (response == 0) bound = self->boundTrigger(results, shortcut);
                if (!bound) {
                    self->say("desktop: hot key " + shortcut + " not bound (response " + std::to_string(response) +
                              ")");
                    self->close(session);
                    return (*done)(Result::refused(response == 1 ? Refusal::declined : Refusal::taken));
                }
                const Handle handle = self->nextHandle++;
                Binding& binding = self->bindings[handle];
                binding.session = session;
                binding.shortcut = shortcut;
                binding.id = hotkey.id;
                binding.closed = subscribe(self->connection(), sessionInterface, "Closed", session,
                                           [weak, handle](GVariant*) {
                                               if (auto self = weak.lock()) self->ended(handle);
                                           });
                self->say("desktop: hot key " + shortcut + " bound as " + (bound->empty() ? "(not described)" : *bound));
                (*done)(Result::accepted(handle, *bound));
            },
            [weak, session, shortcut, done](const std::string& error) {
                auto self = weak.lock();
                if (!self) return;
                self->say("desktop: hot key " + shortcut + " not bound (" + error + ")");
                self->close(session);
                (*done)(Result::refused(Refusal::unavailable));
            });
    }

    // The trigger the portal reports for the shortcut among the bound ones; nothing when
    // it is not among them.
    static std::optional<std::string> boundTrigger(GVariant* results, const std::string& shortcut) {
        GVariant* list = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        if (!list) return std::nullopt;
        std::optional<std::string> found;
        GVariantIter iter;
        g_variant_iter_init(&iter, list);
        const char* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
            if (!found && shortcut == id) found = textMember(properties, "trigger_description");
            g_variant_unref(properties);
        }
        g_variant_unref(list);
        return found;
    }

    // The portal closed a bound hot key's session: its presses no longer come.
    void ended(Handle handle) {
        auto it = bindings.find(handle);
        if (it == bindings.end() || it->second.ended) return;
        it->second.ended = true;
        sessions.erase(it->second.session);
        say("desktop: the portal ended hot key " + it->second.shortcut);
    }

    void close(const std::string& session) {
        if (!sessions.erase(session)) return;
        auto say = log;
        DBus::call(connection(), portalName, session.c_str(), sessionInterface, "Close", nullptr, nullptr,
                   callTimeoutMs, [say, session](GVariant*, const GError* error) {
                       if (error && say) say("desktop: could not close " + session + " (" + DBus::errorText(error) + ")");
                   });
    }

    void signalled(GVariant* parameters, Platform::HotkeyEvent event) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* shortcut = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr, nullptr);
        for (auto& [handle, binding] : bindings) {
            if (binding.session != session || binding.shortcut != shortcut) continue;
            // One press and one release for a key held down, as the other services give.
            const bool pressed = event == Platform::HotkeyEvent::pressed;
            if (binding.down == pressed) return;
            binding.down = pressed;
            const Platform::HotkeyID id = binding.id;
            auto current = handler;
            if (current) current(id, event);
            return;
        }
    }
};

PortalHotkeys::PortalHotkeys(std::shared_ptr<SessionBus> bus, ServiceLog log) : state_(std::make_shared<State>()) {
    state_->bus = std::move(bus);
    state_->log = std::move(log);
    if (!state_->bus) state_->say("desktop: no session bus; global hot keys through the portal are off");
}

PortalHotkeys::~PortalHotkeys() {
    if (!state_->bus) return;
    const auto open = state_->sessions;
    for (const auto& session : open) state_->close(session);
}

bool PortalHotkeys::installEventHandler(EventHandler handler) {
    if (!state_->bus) return false;
    state_->handler = std::move(handler);
    if (!state_->activated.active()) {
        std::weak_ptr<State> weak = state_;
        state_->activated = subscribe(state_->connection(), shortcutsInterface, "Activated", portalPath,
                                      [weak](GVariant* parameters) {
                                          if (auto self = weak.lock())
                                              self->signalled(parameters, Platform::HotkeyEvent::pressed);
                                      });
        state_->deactivated = subscribe(state_->connection(), shortcutsInterface, "Deactivated", portalPath,
                                        [weak](GVariant* parameters) {
                                            if (auto self = weak.lock())
                                                self->signalled(parameters, Platform::HotkeyEvent::released);
                                        });
    }
    return true;
}

Platform::HotkeyService::Result PortalHotkeys::registerHotkey(std::uint32_t, std::uint32_t, Platform::HotkeyID) {
    return Result::refused(Refusal::unavailable);
}

void PortalHotkeys::requestHotkey(const Request& request, Completion done) {
    if (!state_->bus) return done(Result::refused(Refusal::unavailable));
    state_->request(request, std::move(done));
}

bool PortalHotkeys::holds(Handle handle) const {
    auto it = state_->bindings.find(handle);
    return it != state_->bindings.end() && !it->second.ended;
}

void PortalHotkeys::unregisterHotkey(Handle handle) {
    auto it = state_->bindings.find(handle);
    if (it == state_->bindings.end()) return;
    const std::string session = it->second.session;
    state_->bindings.erase(it);
    state_->close(session);
}

std::optional<std::string> PortalHotkeys::trigger(std::uint32_t keyCode, std::uint32_t modifiers) {
    if (modifiers & ~knownModifiers) return std::nullopt;
    const unsigned long symbol = Hotkeys::keySymbol(keyCode);
    const char* name = symbol ? XKeysymToString(symbol) : nullptr;
    if (!name) return std::nullopt;
    std::string text;
    if (modifiers & commandModifier) text += "LOGO+";
    if (modifiers & controlModifier) text += "CTRL+";
    if (modifiers & optionModifier) text += "ALT+";
    if (modifiers & shiftModifier) text += "SHIFT+";
    return text + name;
}

bool waylandSession(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay && *waylandDisplay) return true;
    return sessionType && std::string_view(sessionType) == "wayland";
}

std::shared_ptr<Platform::HotkeyService> desktopHotkeys(std::shared_ptr<SessionBus> bus, ServiceLog log) {
    if (waylandSession(g_getenv("WAYLAND_DISPLAY"), g_getenv("XDG_SESSION_TYPE")))
        return std::make_shared<PortalHotkeys>(std::move(bus), std::move(log));
    return std::make_shared<Hotkeys>(std::move(log));
}

}  // namespace OrvoRuntime::Linux
