#include "OrvoDesktop/Linux/PortalHotkeys.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"
#include "OrvoDesktop/Linux/Hotkeys.hpp"

#include <algorithm>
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

// Receives a signal with the unique name of the connection that sent it.
using SignalHandler = std::function<void(const std::string& sender, GVariant* parameters)>;

// A subscription to a signal on one object path (any path when `path` is null), from any
// sender: the handler checks who sent it.
DBus::Subscription subscribe(GDBusConnection* connection, const char* interface, const char* member,
                             const char* path, const char* arg0, SignalHandler handler) {
    auto* kept = new SignalHandler(std::move(handler));
    const guint id = g_dbus_connection_signal_subscribe(
        connection, nullptr, interface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            gpointer data) { (*static_cast<SignalHandler*>(data))(sender ? sender : "", parameters); },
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

    // The portal is whichever connection owns its name: `owner` is that connection's
    // unique name once the portal answered (empty while there is none). Every call goes to
    // it, and its signals are the only ones taken: the sessions belong to that connection
    // and end with it. The name is followed from the first request on.
    std::string owner;
    DBus::Subscription ownerChanges;
    // Whether the owner offers the interface: asked before the first request, and again
    // whenever no owner is known (a portal may start later, or be started by the bus).
    bool asking = false;
    std::vector<std::pair<Request, Completion>> waiting;

    // Portal calls waiting for their Response.
    struct Call {
        DBus::Subscription response;
        std::string request;  // the request object's path
        std::string session;  // the session a CreateSession is making, at the path asked for
        std::function<void(std::uint32_t response, GVariant* results)> answered;
        std::function<void(const std::string& error)> failed;
    };
    std::map<std::uint64_t, std::shared_ptr<Call>> calls;
    std::uint64_t nextCall = 1;
    std::uint64_t nextToken = 1;

    enum class Standing : std::uint8_t {
        bound,
        // The portal left the bus: bound again on the one that takes the name next.
        away,
        // Being bound again on the portal that returned.
        rebinding,
        // The portal closed the session (the user revoked the binding), or turned it down
        // when it was asked again.
        ended,
    };
    struct Binding {
        Request request;
        std::string session;
        std::string shortcut;
        Standing standing = Standing::bound;
        bool down = false;
        DBus::Subscription closed;
    };
    std::map<Handle, Binding> bindings;
    Handle nextHandle = 1;
    // Sessions made and not closed yet, bound or still being asked about.
    std::set<std::string> sessions;
    // Combinations the portal turned down in this run (the user cancelled, the portal ended
    // the request or bound nothing), with the answer given: not asked again while the same
    // portal runs.
    std::map<std::pair<std::uint32_t, std::uint32_t>, Refusal> turnedDown;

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

    // A subscription to a signal of the portal: sent by another connection than the
    // portal's current owner, it is ignored.
    DBus::Subscription fromPortal(const char* interface, const char* member, const std::string& path,
                                  std::function<void(State&, GVariant*)> handler) {
        std::weak_ptr<State> weak = weak_from_this();
        return subscribe(connection(), interface, member, path.c_str(), nullptr,
                         [weak, handler = std::move(handler)](const std::string& sender, GVariant* parameters) {
                             auto self = weak.lock();
                             if (self && !self->owner.empty() && sender == self->owner) handler(*self, parameters);
                         });
    }

    // Closes a request or session object of the portal's owner.
    void closeObject(const std::string& path, const char* interface) const {
        if (owner.empty()) return;
        auto say = log;
        DBus::call(connection(), owner.c_str(), path.c_str(), interface, "Close", nullptr, nullptr, callTimeoutMs,
                   [say, path](GVariant*, const GError* error) {
                       if (error && say) say("desktop: could not close " + path + " (" + DBus::errorText(error) + ")");
                   });
    }

    // Calls a portal method whose answer comes as the Response of its request object. The
    // Response is subscribed to first, at the path the portal will use, so an answer sent
    // before the method's own reply is not missed.
    void ask(const char* method, GVariant* parameters, const std::string& requestToken, const std::string& session,
             std::function<void(std::uint32_t, GVariant*)> answered, std::function<void(const std::string&)> failed) {
        const std::uint64_t key = nextCall++;
        auto call = std::make_shared<Call>();
        call->request = requestPath(requestToken);
        call->session = session;
        call->answered = std::move(answered);
        call->failed = std::move(failed);
        auto onResponse = [key](State& self, GVariant* parameters) { self.responded(key, parameters); };
        call->response = fromPortal(requestInterface, "Response", call->request, onResponse);
        calls.emplace(key, call);
        std::weak_ptr<State> weak = weak_from_this();
        DBus::call(connection(), owner.c_str(), portalPath, shortcutsInterface, method, parameters, "(o)",
                   callTimeoutMs, [weak, key, onResponse](GVariant* reply, const GError* error) {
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
                       if (it->second->request != handle) {
                           it->second->request = handle;
                           it->second->response = self->fromPortal(requestInterface, "Response", handle, onResponse);
                       }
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
        followOwner();
        if (auto it = turnedDown.find({hotkey.keyCode, hotkey.modifiers}); it != turnedDown.end()) {
            say("desktop: hot key " + hotkey.name + " was turned down earlier; not asked again");
            return done(Result::refused(it->second));
        }
        if (!owner.empty()) return start(hotkey, std::move(done));
        waiting.emplace_back(hotkey, std::move(done));
        findPortal();
    }

    // Follows who owns the portal's name, from the bus itself (no other connection may
    // speak for it).
    void followOwner() {
        if (ownerChanges.active()) return;
        std::weak_ptr<State> weak = weak_from_this();
        ownerChanges = subscribe(connection(), DBus::busInterface, "NameOwnerChanged", DBus::busPath, portalName,
                                 [weak](const std::string& sender, GVariant* parameters) {
                                     auto self = weak.lock();
                                     if (!self || sender != DBus::busName ||
                                         !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
                                         return;
                                     const char* now = nullptr;
                                     g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &now);
                                     self->ownerChanged(now);
                                 });
    }

    void ownerChanged(const std::string& now) {
        if (!owner.empty() && now != owner) portalGone(!now.empty());
        const bool restoring = std::any_of(bindings.begin(), bindings.end(),
                                           [](const auto& entry) { return entry.second.standing == Standing::away; });
        if (!now.empty() && owner.empty() && restoring) findPortal();
    }

    // The portal's owner left the bus or gave up the name: its sessions and requests went
    // with it, and what it turned down may be asked of the next one (which may ask the
    // user anew). When another connection took the name over, the old owner may still be
    // on the bus: what this app has open there is closed first.
    void portalGone(bool replaced) {
        say(replaced ? "desktop: another connection took over the global shortcuts portal; its hot keys are off "
                       "until they are bound there"
                     : "desktop: the global shortcuts portal left the bus; its hot keys are off until it returns");
        auto unanswered = replaced ? closeOpen() : std::exchange(calls, {});
        owner.clear();
        sessions.clear();
        turnedDown.clear();
        letGo(Standing::away);
        for (auto& [key, call] : unanswered) call->failed("the portal left the bus");
    }

    // Every hot key stops holding: those bound or being bound go to `standing` (away: bound
    // again on the next portal; ended: for good), their sessions forgotten.
    void letGo(Standing standing) {
        for (auto& [handle, binding] : bindings) {
            if (standing == Standing::ended || binding.standing == Standing::bound ||
                binding.standing == Standing::rebinding)
                binding.standing = standing;
            binding.session.clear();
            binding.closed.reset();
            binding.down = false;
        }
    }

    // Asks whether the bus offers the interface, and which connection does.
    void findPortal() {
        if (asking) return;
        asking = true;
        std::weak_ptr<State> weak = weak_from_this();
        DBus::call(connection(), portalName, portalPath, DBus::propertiesInterface, "Get",
                   g_variant_new("(ss)", shortcutsInterface, "version"), "(v)", questionTimeoutMs,
                   [weak](GVariant* reply, const GError* error) {
                       auto self = weak.lock();
                       if (!self) return;
                       if (!reply) {
                           self->say("desktop: no global shortcuts portal (" + DBus::errorText(error) +
                                     "); global hot keys are off");
                           return self->found({});
                       }
                       GVariant* version = nullptr;
                       g_variant_get(reply, "(v)", &version);
                       self->say("desktop: global shortcuts portal, version " +
                                 (g_variant_is_of_type(version, G_VARIANT_TYPE_UINT32)
                                      ? std::to_string(g_variant_get_uint32(version))
                                      : std::string("unknown")));
                       g_variant_unref(version);
                       DBus::call(self->connection(), DBus::busName, DBus::busPath, DBus::busInterface,
                                  "GetNameOwner", g_variant_new("(s)", portalName), "(s)", questionTimeoutMs,
                                  [weak](GVariant* reply, const GError* error) {
                                      auto self = weak.lock();
                                      if (!self) return;
                                      if (!reply) {
                                          self->say("desktop: the global shortcuts portal left the bus (" +
                                                    DBus::errorText(error) + ")");
                                          return self->found({});
                                      }
                                      const char* name = nullptr;
                                      g_variant_get(reply, "(&s)", &name);
                                      self->found(name);
                                  });
                   });
    }

    // The portal's owner, or none: the requests that waited for it are made (or refused),
    // and the hot keys bound on an earlier portal are bound again.
    void found(const std::string& name) {
        asking = false;
        owner = name;
        auto requests = std::move(waiting);
        waiting.clear();
        for (auto& [hotkey, done] : requests) {
            if (owner.empty())
                done(Result::refused(Refusal::unavailable));
            else
                start(hotkey, std::move(done));
        }
        if (owner.empty()) return;
        std::weak_ptr<State> weak = weak_from_this();
        for (auto& [handle, binding] : bindings) {
            if (binding.standing != Standing::away) continue;
            binding.standing = Standing::rebinding;
            start(
                binding.request,
                [weak, handle = handle](Result result) {
                    auto self = weak.lock();
                    if (!self || result) return;
                    auto it = self->bindings.find(handle);
                    if (it != self->bindings.end() && it->second.standing == Standing::rebinding)
                        it->second.standing = Standing::ended;
                },
                handle);
        }
    }

    // Makes a session and binds the hot key in it; `restoring` is the handle of a binding
    // that an earlier portal held (0 for a new one).
    void start(const Request& hotkey, Completion done, Handle restoring = 0) {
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
            "CreateSession", g_variant_new("(a{sv})", &options), requestToken, expectedSession,
            [weak, hotkey, shared, trigger = *trigger, expectedSession, restoring](std::uint32_t response,
                                                                                  GVariant* results) {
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
                self->bind(hotkey, trigger, session, shared, restoring);
            },
            [weak, shared, name = hotkey.name](const std::string& error) {
                if (auto self = weak.lock()) self->say("desktop: no session for hot key " + name + " (" + error + ")");
                (*shared)(Result::refused(Refusal::unavailable));
            });
    }

    void bind(const Request& hotkey, const std::string& trigger, const std::string& session,
              const std::shared_ptr<Completion>& done, Handle restoring) {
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
            requestToken, {},
            [weak, hotkey, session, shortcut, done, restoring](std::uint32_t response, GVariant* results) {
                auto self = weak.lock();
                if (!self) return;
                std::optional<std::string> bound;
                if (response == 0) bound = self->boundTrigger(results, shortcut);
                if (!bound) {
                    self->say("desktop: hot key " + shortcut + " not bound (response " + std::to_string(response) +
                              ")");
                    self->close(session);
                    const Refusal refusal = response == 1 ? Refusal::declined : Refusal::taken;
                    self->turnedDown[{hotkey.keyCode, hotkey.modifiers}] = refusal;
                    return (*done)(Result::refused(refusal));
                }
                Handle handle = restoring;
                if (!handle) {
                    handle = self->nextHandle++;
                } else if (auto it = self->bindings.find(handle);
                           it == self->bindings.end() || it->second.standing != Standing::rebinding) {
                    // Given back while it was being bound again.
                    self->close(session);
                    return (*done)(Result::refused(Refusal::unavailable));
                }
                Binding& binding = self->bindings[handle];
                binding.request = hotkey;
                binding.session = session;
                binding.shortcut = shortcut;
                binding.standing = Standing::bound;
                binding.closed = self->fromPortal(sessionInterface, "Closed", session,
                                                  [handle](State& self, GVariant*) { self.ended(handle); });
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
        if (it == bindings.end() || it->second.standing != Standing::bound) return;
        it->second.standing = Standing::ended;
        sessions.erase(it->second.session);
        say("desktop: the portal ended hot key " + it->second.shortcut);
    }

    void close(const std::string& session) {
        if (sessions.erase(session)) closeObject(session, sessionInterface);
    }

    // Ends everything still open on the portal's owner: the requests still waiting for an
    // answer (their dialogs close), then every session, also the ones those requests were
    // making. Returns those requests, no longer followed and not answered yet.
    std::map<std::uint64_t, std::shared_ptr<Call>> closeOpen() {
        auto unanswered = std::exchange(calls, {});
        for (const auto& [key, call] : unanswered) {
            closeObject(call->request, requestInterface);
            if (!call->session.empty()) sessions.insert(call->session);
        }
        const auto open = sessions;
        for (const auto& session : open) close(session);
        return unanswered;
    }

    // Closes everything open on the portal and lets every hot key go, for good: the service
    // goes away, or the app quits. Requests still waiting are answered unavailable when
    // `answer` says so. The portal is told before this returns, unless the bus stopped
    // reading: then the first such wait of the connection is cut short, and later ones
    // (the quit's second call, at the end of the main loop) do not wait again.
    void closeAll(bool answer) {
        auto unanswered = closeOpen();
        letGo(Standing::ended);
        if (answer) {
            for (auto& [key, call] : unanswered) call->failed("the app is quitting");
            auto requests = std::exchange(waiting, {});
            for (auto& [hotkey, done] : requests) done(Result::refused(Refusal::unavailable));
        }
        if (!bus->flush()) say("desktop: the bus took too long to take the last messages");
    }

    void signalled(GVariant* parameters, Platform::HotkeyEvent event) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session = nullptr;
        const char* shortcut = nullptr;
        g_variant_get(parameters, "(&o&sta{sv})", &session, &shortcut, nullptr, nullptr);
        for (auto& [handle, binding] : bindings) {
            if (binding.standing != Standing::bound || binding.session != session || binding.shortcut != shortcut)
                continue;
            // One press and one release for a key held down, as the other services give.
            const bool pressed = event == Platform::HotkeyEvent::pressed;
            if (binding.down == pressed) return;
            binding.down = pressed;
            const Platform::HotkeyID id = binding.request.id;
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
    // Nobody is left to answer.
    if (state_->bus) state_->closeAll(false);
}

void PortalHotkeys::releaseAll() {
    if (state_->bus) state_->closeAll(true);
}

bool PortalHotkeys::installEventHandler(EventHandler handler) {
    if (!state_->bus) return false;
    state_->handler = std::move(handler);
    if (!state_->activated.active()) {
        state_->activated = state_->fromPortal(shortcutsInterface, "Activated", portalPath,
                                               [](State& self, GVariant* parameters) {
                                                   self.signalled(parameters, Platform::HotkeyEvent::pressed);
                                               });
        state_->deactivated = state_->fromPortal(shortcutsInterface, "Deactivated", portalPath,
                                                 [](State& self, GVariant* parameters) {
                                                     self.signalled(parameters, Platform::HotkeyEvent::released);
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
    return it != state_->bindings.end() && it->second.standing == State::Standing::bound;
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
