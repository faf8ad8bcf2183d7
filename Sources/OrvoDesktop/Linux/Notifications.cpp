/*
 * Shows notifications through the desktop's notification service and routes clicks back to the
 * app. A request goes from add to notify, after a probe if it is not yet known whether bodies are
 * markup; the server id in the reply is then recorded beside the app's identifier. The service's
 * signals name a notification by that id alone, so clicks and closes are looked up by it. Calls
 * are asynchronous and their callbacks hold State weakly, so a reply that comes after the object
 * is gone does nothing.
 */
#include "OrvoDesktop/Linux/Notifications.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace OrvoRuntime::Linux {

namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* servicePath = "/org/freedesktop/Notifications";
constexpr const char* serviceInterface = "org.freedesktop.Notifications";
// The service answers at once or not at all; a page's promise should not wait long.
constexpr int callTimeoutMs = 5000;

}  // namespace

struct Notifications::State {
    std::shared_ptr<SessionBus> bus;
    Identity identity;
    ServiceLog log;
    UserNotificationEvents* events = nullptr;

    struct Shown {
        guint32 serverId = 0;
        std::optional<std::string> userInfoId;
    };
    // The two maps are one relation read from both ends: the reply in notify writes both and
    // forget erases from both. An id missing from the second would lose its clicks.
    std::map<std::string, Shown> byIdentifier;
    std::map<guint32, std::string> byServerId;
    // Whether the service reads bodies as markup; unknown until it said so.
    std::optional<bool> bodyMarkup;
    // Declared after the bus, so both subscriptions are destroyed while State still holds its
    // reference to it.
    DBus::Subscription actionInvoked;
    DBus::Subscription closed;
    // The question asked when the service was made, so that the app's start need not wait
    // for a round trip: its answer once it came, and who waits for it until then. Used once.
    bool firstProbeUsed = false;
    std::optional<std::pair<bool, std::string>> firstAnswer;
    std::vector<std::function<void(bool, std::string)>> firstWaiting;

    void say(const std::string& line) const {
        if (log) log(line);
    }
    GDBusConnection* connection() const { return bus ? bus->connection() : nullptr; }

    // Drops a notification by its server id. An unknown id is ignored, which covers a closed
    // signal that follows removeDelivered, when the entry is already gone. The identifier's entry
    // is erased only while it still holds this same id.
    void forget(guint32 serverId) {
        auto it = byServerId.find(serverId);
        if (it == byServerId.end()) return;
        auto shown = byIdentifier.find(it->second);
        if (shown != byIdentifier.end() && shown->second.serverId == serverId) byIdentifier.erase(shown);
        byServerId.erase(it);
    }
};

namespace {

using StatePtr = std::weak_ptr<Notifications::State>;

// Asks the service what it can do; `done` gets whether it answered and, if not, why.
void probe(const std::shared_ptr<Notifications::State>& state,
           std::function<void(bool answered, std::string why)> done) {
    // Without a bus, done runs before probe returns; callers must cope with both orders.
    if (!state->connection()) {
        done(false, Notifications::unavailableText);
        return;
    }
    StatePtr weak = state;
    DBus::call(state->connection(), service, servicePath, serviceInterface, "GetCapabilities", nullptr, "(as)",
               callTimeoutMs, [weak, done = std::move(done)](GVariant* reply, const GError* error) {
                   auto self = weak.lock();
                   if (!self) return;
                   if (!reply) {
                       done(false, std::string(Notifications::unavailableText) + ": " + DBus::errorText(error));
                       return;
                   }
                   bool markup = false;
                   GVariantIter* iter = nullptr;
                   const char* capability = nullptr;
                   g_variant_get(reply, "(as)", &iter);
                   while (g_variant_iter_next(iter, "&s", &capability))
                       markup = markup || std::string_view(capability) == "body-markup";
                   g_variant_iter_free(iter);
                   // Set before done runs, because the continuation in add goes on to notify,
                   // which reads it. A failed probe leaves the earlier value.
                   self->bodyMarkup = markup;
                   done(true, {});
               });
}

void notify(const std::shared_ptr<Notifications::State>& state, const NotificationRequest& request,
            std::function<void(std::optional<std::string>)> done) {
    // Zero asks for a new notification; an identifier already shown passes its server id, so that
    // the service replaces that one.
    guint32 replaces = 0;
    if (auto it = state->byIdentifier.find(request.identifier); it != state->byIdentifier.end())
        replaces = it->second.serverId;

    // A service that reads markup would take tags in the page's text for its own.
    std::string body = request.body;
    // Unknown counts as markup, so the body is still escaped after a failed probe.
    if (state->bodyMarkup.value_or(true)) {
        gchar* escaped = g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size()));
        body = escaped;
        g_free(escaped);
    }

    // Actions are a flat list of key and label pairs, so strings must be added two at a time.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is the click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (!state->identity.desktopEntry.empty())
        g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                              g_variant_new_string(state->identity.desktopEntry.c_str()));
    // Both builders are consumed here. The final -1 leaves the expiry time to the service.
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", state->identity.appName.c_str(), replaces, "", request.title.c_str(),
                      body.c_str(), &actions, &hints, -1);

    StatePtr weak = state;
    DBus::call(state->connection(), service, servicePath, serviceInterface, "Notify", parameters, "(u)",
               callTimeoutMs,
               [weak, identifier = request.identifier, userInfoId = request.userInfoId, done = std::move(done)](
                   GVariant* reply, const GError* error) {
                   auto self = weak.lock();
                   if (!self) return;
                   if (!reply) {
                       const std::string why = DBus::errorText(error);
                       self->say("desktop: notification " + identifier + " not shown: " + why);
                       if (done) done(why.empty() ? std::string(Notifications::unavailableText) : why);
                       return;
                   }
                   guint32 serverId = 0;
                   g_variant_get(reply, "(u)", &serverId);
                   // Two posts under one identifier that crossed: the later one stays.
                   if (auto it = self->byIdentifier.find(identifier);
                       it != self->byIdentifier.end() && it->second.serverId != serverId) {
                       // For example, two posts of "a" leave before either reply, both with
                       // replaces 0, and get ids 7 and 8. The first reply records 7; the second
                       // finds 7, forgets and closes it, then records 8. A repost made after the
                       // first reply sends 7, and if it gets 7 back this step is skipped.
                       const guint32 old = it->second.serverId;
                       self->forget(old);
                       DBus::call(self->connection(), service, servicePath, serviceInterface, "CloseNotification",
                                  g_variant_new("(u)", old), nullptr, callTimeoutMs, nullptr);
                   }
                   self->byIdentifier[identifier] = Notifications::State::Shown{serverId, userInfoId};
                   self->byServerId[serverId] = identifier;
                   self->say("desktop: notification " + identifier + " shown");
                   if (done) done(std::nullopt);
               });
}

void onActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data) {
    auto self = static_cast<StatePtr*>(data)->lock();
    // Unpacking needs the exact type, so a signal of another shape is dropped first.
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 serverId = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &serverId, &action);
    // The service tells every client about every notification: only ours count.
    auto it = self->byServerId.find(serverId);
    if (it == self->byServerId.end()) return;
    // Copied, since the events handler may call removeDelivered and erase the entry while these
    // values are in use.
    const std::string identifier = it->second;
    const auto userInfoId = self->byIdentifier[identifier].userInfoId;
    self->say("desktop: notification " + identifier + " clicked");
    // The action key is not checked, as notify offers just one. Nothing waits for the handler to
    // finish, so its completion is empty.
    if (self->events) self->events->didReceiveResponse(identifier, userInfoId, [] {});
}

void onClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer data) {
    auto self = static_cast<StatePtr*>(data)->lock();
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 serverId = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &serverId, &reason);
    // The entry goes whatever the reason, so a later post under this identifier starts as a new
    // notification.
    self->forget(serverId);
}

DBus::Subscription subscribe(const std::shared_ptr<Notifications::State>& state, const char* member,
                             GDBusSignalCallback callback) {
    GDBusConnection* connection = state->connection();
    // The callback data is a heap copy of a weak pointer, freed by the destroy function. A strong
    // pointer would form a ring, as State owns the subscription, and State would not be released.
    // The sender filter leaves out signals from other bus names.
    const guint id = g_dbus_connection_signal_subscribe(
        connection, service, serviceInterface, member, servicePath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback,
        new StatePtr(state), +[](gpointer data) { delete static_cast<StatePtr*>(data); });
    return DBus::Subscription(connection, id);
}

}  // namespace

Notifications::Notifications(std::shared_ptr<SessionBus> bus, Identity identity, ServiceLog log)
    : state_(std::make_shared<State>()) {
    state_->bus = std::move(bus);
    state_->identity = std::move(identity);
    state_->log = std::move(log);
    // Without a bus there is nothing to subscribe to or ask; getAuthorization checks for this and
    // does not wait for a first answer.
    if (!state_->connection()) return;
    state_->actionInvoked = subscribe(state_, "ActionInvoked", onActionInvoked);
    state_->closed = subscribe(state_, "NotificationClosed", onClosed);
    // The app asks for the permission first thing: the question goes out now.
    StatePtr weak = state_;
    probe(state_, [weak](bool answered, std::string why) {
        auto self = weak.lock();
        if (!self) return;
        self->firstAnswer.emplace(answered, why);
        // The list is moved out so that a callback cannot alter what is being looped over; self
        // keeps State alive even if a callback destroys the service.
        auto waiting = std::move(self->firstWaiting);
        self->firstWaiting.clear();
        for (auto& done : waiting) done(answered, why);
    });
}

Notifications::~Notifications() = default;

// The pointer is not owned: it must stay valid until it is replaced or set to null. With null,
// clicks are just logged.
void Notifications::setEvents(UserNotificationEvents* events) { state_->events = events; }

// Shows no prompt: a service that answers counts as permission. This sends a new probe on each
// call and leaves the first one for getAuthorization.
void Notifications::requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) {
    probe(state_, [done = std::move(done)](bool answered, std::string why) {
        if (!done) return;
        if (answered)
            done(true, std::nullopt);
        else
            done(false, std::move(why));
    });
}

void Notifications::getAuthorization(std::function<void(NotificationAuthorization)> done) {
    const bool hasBus = state_->connection() != nullptr;
    // An answer means Authorized, a bus without an answer means Denied, and no bus means
    // NotDetermined.
    auto answer = [done = std::move(done), hasBus](bool answered, std::string) {
        if (!done) return;
        if (answered)
            done(NotificationAuthorization::Authorized);
        else
            done(hasBus ? NotificationAuthorization::Denied : NotificationAuthorization::NotDetermined);
    };
    // The first question takes the answer to the one asked when the service was made;
    // later ones ask again, as the service may have come or gone since.
    if (hasBus && !state_->firstProbeUsed) {
        // Marked as used even if the answer is still on its way, so a second call made meanwhile
        // sends a probe of its own.
        state_->firstProbeUsed = true;
        if (state_->firstAnswer) return answer(state_->firstAnswer->first, state_->firstAnswer->second);
        state_->firstWaiting.push_back(std::move(answer));
        return;
    }
    probe(state_, std::move(answer));
}

void Notifications::add(const NotificationRequest& request, std::function<void(std::optional<std::string>)> done) {
    if (!state_->connection()) {
        state_->say("desktop: notification " + request.identifier + " not shown: no session bus");
        if (done) done(std::string(unavailableText));
        return;
    }
    // Tests whether the answer is known, not whether it is true: a service known not to read
    // markup is also posted to directly.
    if (state_->bodyMarkup) {
        notify(state_, request, std::move(done));
        return;
    }
    // First learn whether bodies are markup, then post (a failed question still posts:
    // the post's own error is the one to report).
    std::weak_ptr<State> weak = state_;
    // The request is copied because the caller's reference may be gone when the reply comes.
    probe(state_, [weak, request, done = std::move(done)](bool, std::string) mutable {
        if (auto self = weak.lock()) notify(self, request, std::move(done));
    });
}

void Notifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (const auto& identifier : identifiers) {
        auto it = state_->byIdentifier.find(identifier);
        if (it == state_->byIdentifier.end()) continue;
        // Copied before forget, which invalidates the iterator. As the entry is erased at once, an
        // identifier listed twice is closed once and skipped the second time.
        const guint32 serverId = it->second.serverId;
        state_->forget(serverId);
        if (state_->connection())
            DBus::call(state_->connection(), service, servicePath, serviceInterface, "CloseNotification",
                       g_variant_new("(u)", serverId), nullptr, callTimeoutMs, nullptr);
    }
}

}  // namespace OrvoRuntime::Linux
