/*
 * Turns JSON objects into bus dictionaries and back, and sends and receives them as broadcast
 * signals on the session bus. Posting converts the details and emits one signal at once. Observing
 * subscribes to the signal, queues what arrives as JSON text and hands it on from the front, as
 * far as the senders' user ids are known. An unknown sender at the front stops the queue until the
 * bus has answered, which keeps notices in order across senders. The token owns the observer,
 * while signals and answers reach it through weak references, so dropping the token ends the
 * observation.
 */
#include "OrvoDesktop/Linux/DistributedNotifications.hpp"

#include "OrvoDesktop/Linux/DBus.hpp"
#include "OrvoRuntime/ObserverList.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <utility>

namespace OrvoRuntime::Linux {

namespace {

using nlohmann::json;
constexpr int maxDepth = DistributedNotifications::maxDepth;
// Sender checks remembered per observer before the memory starts over.
constexpr std::size_t maxRememberedSenders = 1024;

// ------------------------------------------------------------------ JSON <-> variant

// A JSON value as a variant (floating), or nullptr when it cannot be one.
GVariant* toVariant(const json& value, int depth);

// Builds the dictionary of one object. It is all or nothing: one member that cannot be carried
// makes the whole object fail, and with it every object or array around it.
GVariant* dictionary(const json& object, int depth) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [key, member] : object.items()) {
        GVariant* inner = toVariant(member, depth + 1);
        // With an explicit length g_utf8_validate also refuses embedded zero bytes, so c_str()
        // below cannot cut a key short.
        if (!inner || !g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) {
            // The inner value is still floating and has no owner yet: sinking takes that
            // reference, and the unref then frees it. Members added earlier belong to the builder
            // and go with its clear.
            if (inner) g_variant_unref(g_variant_ref_sink(inner));
            g_variant_builder_clear(&builder);
            return nullptr;
        }
        // The builder takes over the floating inner value, so it must not be released here.
        g_variant_builder_add(&builder, "{sv}", key.c_str(), inner);
    }
    return g_variant_builder_end(&builder);
}

GVariant* toVariant(const json& value, int depth) {
    // detailsFor starts the outermost object at level 1, so with a maxDepth of 32 a value at level
    // 33 makes the whole conversion fail.
    if (depth > maxDepth) return nullptr;
    switch (value.type()) {
        case json::value_t::null: return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
        case json::value_t::boolean: return g_variant_new_boolean(value.get<bool>());
        case json::value_t::number_integer: return g_variant_new_int64(value.get<std::int64_t>());
        // The JSON parser stores non-negative integers as unsigned. Those up to INT64_MAX are sent
        // as int64, so 5 and -5 have the same type on the bus; only larger ones become uint64.
        case json::value_t::number_unsigned: {
            const auto number = value.get<std::uint64_t>();
            if (number <= static_cast<std::uint64_t>(INT64_MAX))
                return g_variant_new_int64(static_cast<std::int64_t>(number));
            return g_variant_new_uint64(number);
        }
        case json::value_t::number_float: {
            const double number = value.get<double>();
            // A non-finite number fails the whole conversion here, while fromVariant turns one
            // into null and keeps the rest.
            return std::isfinite(number) ? g_variant_new_double(number) : nullptr;
        }
        case json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return nullptr;
            return g_variant_new_string(text.c_str());
        }
        case json::value_t::array: {
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
            for (const auto& element : value) {
                GVariant* inner = toVariant(element, depth + 1);
                if (!inner) {
                    g_variant_builder_clear(&builder);
                    return nullptr;
                }
                g_variant_builder_add(&builder, "v", inner);
            }
            return g_variant_builder_end(&builder);
        }
        case json::value_t::object: return dictionary(value, depth);
        default: return nullptr;
    }
}

// A variant as a JSON value; what JSON cannot hold (a non-finite number, nesting deeper
// than the bound) becomes null.
json fromVariant(GVariant* value, int depth) {
    if (depth > maxDepth) return nullptr;
    switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_BOOLEAN: return static_cast<bool>(g_variant_get_boolean(value));
        case G_VARIANT_CLASS_BYTE: return g_variant_get_byte(value);
        case G_VARIANT_CLASS_INT16: return g_variant_get_int16(value);
        case G_VARIANT_CLASS_UINT16: return g_variant_get_uint16(value);
        case G_VARIANT_CLASS_INT32: return g_variant_get_int32(value);
        case G_VARIANT_CLASS_UINT32: return g_variant_get_uint32(value);
        case G_VARIANT_CLASS_INT64: return g_variant_get_int64(value);
        case G_VARIANT_CLASS_UINT64: return g_variant_get_uint64(value);
        case G_VARIANT_CLASS_HANDLE: return g_variant_get_handle(value);
        case G_VARIANT_CLASS_DOUBLE: {
            const double number = g_variant_get_double(value);
            return std::isfinite(number) ? json(number) : json(nullptr);
        }
        case G_VARIANT_CLASS_STRING:
        case G_VARIANT_CLASS_OBJECT_PATH:
        case G_VARIANT_CLASS_SIGNATURE: return DBus::text(value);
        // The box counts as a level of its own: for a dictionary at level 1, a member's variant is
        // level 2 and the value inside it level 3.
        case G_VARIANT_CLASS_VARIANT: {
            GVariant* inner = g_variant_get_variant(value);
            json result = fromVariant(inner, depth + 1);
            g_variant_unref(inner);
            return result;
        }
        case G_VARIANT_CLASS_MAYBE: {
            GVariant* inner = g_variant_get_maybe(value);
            if (!inner) return nullptr;
            json result = fromVariant(inner, depth + 1);
            g_variant_unref(inner);
            return result;
        }
        // Only a dictionary with text keys becomes an object. One with other keys becomes an array
        // of pairs: {1: 'a'} with uint32 keys gives [[1,"a"]], each entry going through the tuple
        // case below.
        case G_VARIANT_CLASS_ARRAY: {
            const GVariantType* element = g_variant_type_element(g_variant_get_type(value));
            const bool textKeys = g_variant_type_is_dict_entry(element) &&
                                  g_variant_type_equal(g_variant_type_key(element), G_VARIANT_TYPE_STRING);
            json result = textKeys ? json::object() : json::array();
            const gsize count = g_variant_n_children(value);
            for (gsize i = 0; i < count; ++i) {
                GVariant* child = g_variant_get_child_value(value, i);
                if (textKeys) {
                    GVariant* key = g_variant_get_child_value(child, 0);
                    GVariant* member = g_variant_get_child_value(child, 1);
                    // A key that occurs twice in the dictionary ends up with its last value.
                    result[DBus::text(key)] = fromVariant(member, depth + 1);
                    g_variant_unref(key);
                    g_variant_unref(member);
                } else {
                    result.push_back(fromVariant(child, depth + 1));
                }
                g_variant_unref(child);
            }
            return result;
        }
        case G_VARIANT_CLASS_TUPLE:
        case G_VARIANT_CLASS_DICT_ENTRY: {
            json result = json::array();
            const gsize count = g_variant_n_children(value);
            for (gsize i = 0; i < count; ++i) {
                GVariant* child = g_variant_get_child_value(value, i);
                result.push_back(fromVariant(child, depth + 1));
                g_variant_unref(child);
            }
            return result;
        }
    }
    return nullptr;
}

// The details a JSON text names, as a floating a{sv}; nullptr when it is not an object
// that the bus can carry.
GVariant* detailsFor(const std::string& userInfoJson) {
    const auto parsed = Platform::Json::tryParse(userInfoJson, maxDepth);
    if (!parsed || !parsed->is_object()) return nullptr;
    return dictionary(*parsed, 1);
}

// The JSON text of received details: an object, "{}" when there are none.
std::string jsonFor(GVariant* details) {
    json value = details ? fromVariant(details, 1) : json::object();
    if (!value.is_object()) value = json::object();
    // By default dump throws on text that is not UTF-8; with replace such bytes become the
    // replacement character, so a peer's odd text cannot raise an exception inside a signal
    // callback.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// ------------------------------------------------------------------ the service

struct DistributedNotifications::State {
    // Null when there is no session bus; post and observe test it before they touch the
    // connection.
    std::shared_ptr<SessionBus> bus;
    ServiceLog log;
    void say(const std::string& line) const {
        if (log) log(line);
    }
};

namespace {

// One observation: the notices received and not yet handed on, in order, and what is
// known about their senders.
struct Observer {
    std::shared_ptr<SessionBus> bus;
    ServiceLog log;
    std::string name;
    std::function<void(const std::string&)> received;
    // The oldest notice is at the front. onPosted adds at the back and pump alone takes from the
    // front.
    std::deque<std::pair<std::string, std::string>> queue;  // sender, details as JSON
    // Whether a sender, by its name on the bus, runs as this user. No entry means that no answer
    // is known yet; a failed question is stored as false.
    std::map<std::string, bool> sameUser;
    // Senders whose question is still out, so several queued notices of one sender cause a single
    // call.
    std::set<std::string> asking;
    // Cleared when the token goes. A running pump can hold the observer in memory longer than
    // that, so this flag, not the object's lifetime, decides whether notices are still delivered.
    bool alive = true;
    DBus::Subscription subscription;
};

void pump(const std::shared_ptr<Observer>& self);

// Asks the bus for the sender's user id and resumes pump when the call ends, with an answer or an
// error, so a failed question does not block the queue. The handler holds the observer weakly
// because the observation may end while the call is out.
void ask(const std::shared_ptr<Observer>& self, const std::string& sender) {
    if (!self->asking.insert(sender).second) return;
    std::weak_ptr<Observer> weak = self;
    DBus::call(self->bus->connection(), DBus::busName, DBus::busPath, DBus::busInterface, "GetConnectionUnixUser",
               g_variant_new("(s)", sender.c_str()), "(u)", -1, [weak, sender](GVariant* reply, const GError* error) {
                   auto self = weak.lock();
                   if (!self || !self->alive) return;
                   self->asking.erase(sender);
                   // At the limit the whole map is dropped rather than one entry. This sender is
                   // stored right after, so pump finds it; others that still wait in the queue are
                   // asked about again.
                   if (self->sameUser.size() >= maxRememberedSenders) self->sameUser.clear();
                   guint32 uid = 0;
                   if (reply) g_variant_get(reply, "(u)", &uid);
                   // Without a reply the sender counts as another user. The stored false also
                   // refuses its later notices without a new question, until the map is cleared.
                   self->sameUser[sender] = reply && uid == static_cast<guint32>(::getuid());
                   if (!reply && self->log)
                       self->log("desktop: notice " + self->name + " from " + sender +
                                 " refused: its user is unknown (" + DBus::errorText(error) + ")");
                   pump(self);
               });
}

// Hands on notices until the queue is empty, the observation ends or the first sender is unknown.
// If A, still unknown, is queued before B, already known, B waits for the answer about A. The ask
// handler then calls this again.
void pump(const std::shared_ptr<Observer>& self) {
    while (self->alive && !self->queue.empty()) {
        const std::string sender = self->queue.front().first;
        auto known = self->sameUser.find(sender);
        if (known == self->sameUser.end()) {
            ask(self, sender);
            return;
        }
        // The notice leaves the queue before its callback runs, so a callback that runs the main
        // loop and so re-enters pump does not get the same notice twice.
        std::string details = std::move(self->queue.front().second);
        self->queue.pop_front();
        if (!known->second) {
            if (self->log) self->log("desktop: notice " + self->name + " from another user refused");
            continue;
        }
        // The callback may end this observation; `self` keeps it in memory meanwhile.
        auto received = self->received;
        if (received) received(details);
    }
}

// Called by GDBus for each signal the subscription matches. A body of just a name is a notice
// without details; a body that is neither (s) nor (sa{sv}) is dropped without a log line.
void onPosted(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer data) {
    auto self = static_cast<std::weak_ptr<Observer>*>(data)->lock();
    if (!self || !self->alive || !sender) return;
    GVariant* details = nullptr;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})")))
        details = g_variant_get_child_value(parameters, 1);
    else if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
        return;
    const gchar* name = nullptr;
    // "&s" lends the name out of parameters, so it is not freed.
    g_variant_get_child(parameters, 0, "&s", &name);
    // The subscription filters by name only when the name fits a match rule; otherwise notices of
    // other names arrive here too and are sorted out by this test.
    if (!name || self->name != name) {
        if (details) g_variant_unref(details);
        return;
    }
    // The sender and the body are only lent for this call, so the queue keeps its own copies, with
    // the details already converted.
    self->queue.emplace_back(sender, jsonFor(details));
    if (details) g_variant_unref(details);
    // This process's own notices need no question.
    if (self->bus->uniqueName() == sender) self->sameUser[sender] = true;
    pump(self);
}

// Holds the lasting strong reference to the observer. It may be destroyed from inside the
// observer's own callback, since pump's caller holds another reference for that time.
class ObserverToken final : public Observation {
public:
    explicit ObserverToken(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    ~ObserverToken() override {
        // A pump further up the stack sees this flag at its next round and stops; notices still
        // queued are dropped, not delivered.
        observer_->alive = false;
        observer_->subscription.reset();
        observer_->queue.clear();
    }

private:
    std::shared_ptr<Observer> observer_;
};

}  // namespace

DistributedNotifications::DistributedNotifications(std::shared_ptr<SessionBus> bus, ServiceLog log)
    : state_(std::make_shared<State>()) {
    state_->bus = std::move(bus);
    state_->log = std::move(log);
}

DistributedNotifications::~DistributedNotifications() = default;

// Sends at most once: each failure is logged and ends the call, with nothing kept for a retry.
// Success means the connection took the signal, not that some process received it.
void DistributedNotifications::post(const std::string& name, const std::string& userInfoJson) {
    if (!state_->bus) {
        state_->say("desktop: notice " + name + " not sent: no session bus");
        return;
    }
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
        state_->say("desktop: notice not sent: its name is not UTF-8");
        return;
    }
    GVariant* details = detailsFor(userInfoJson);
    if (!details) {
        state_->say("desktop: notice " + name + " not sent: its details are not a JSON object the bus can carry");
        return;
    }
    GError* error = nullptr;
    // The null destination makes it a broadcast. The tuple takes over the floating details and the
    // emit call takes over the tuple, so neither is released here, whether or not it succeeds.
    if (!g_dbus_connection_emit_signal(state_->bus->connection(), nullptr, objectPath, interfaceName, signalName,
                                       g_variant_new("(s@a{sv})", name.c_str(), details), &error)) {
        state_->say("desktop: notice " + name + " not sent: " + DBus::errorText(error));
        g_error_free(error);
        return;
    }
    state_->say("desktop: notice " + name + " sent");
}

ObservationToken DistributedNotifications::observe(const std::string& name,
                                                        std::function<void(const std::string&)> received) {
    if (!state_->bus) {
        state_->say("desktop: notices " + name + " not observed: no session bus");
        return inertObservation();
    }
    auto observer = std::make_shared<Observer>();
    observer->bus = state_->bus;
    observer->log = state_->log;
    observer->name = name;
    observer->received = std::move(received);
    GDBusConnection* connection = state_->bus->connection();
    // The bus hands on only notices of this name (its first argument).
    const bool matchable = g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
                           name.find('\0') == std::string::npos;
    // The user data is a weak pointer on the heap, which GDBus deletes through the last argument
    // once the subscription is gone. A strong one would let the observer keep itself alive through
    // its own subscription. Signals arrive on the main context that is the calling thread's
    // default at this point.
    const guint id = g_dbus_connection_signal_subscribe(
        connection, nullptr, interfaceName, signalName, objectPath, matchable ? name.c_str() : nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onPosted, new std::weak_ptr<Observer>(observer),
        +[](gpointer data) { delete static_cast<std::weak_ptr<Observer>*>(data); });
    observer->subscription = DBus::Subscription(connection, id);
    return std::make_unique<ObserverToken>(std::move(observer));
}

std::optional<std::string> DistributedNotifications::variantTextForJson(const std::string& userInfoJson) {
    GVariant* details = detailsFor(userInfoJson);
    if (!details) return std::nullopt;
    // detailsFor gives a floating value; sinking makes this function its owner, so the unref below
    // frees it.
    g_variant_ref_sink(details);
    // TRUE prints type annotations, so an int64 5 appears as "int64 5" and is not read back as the
    // default int32.
    gchar* printed = g_variant_print(details, TRUE);
    std::string text = printed;
    g_free(printed);
    g_variant_unref(details);
    return text;
}

std::optional<std::string> DistributedNotifications::jsonForVariantText(const std::string& variantText) {
    GError* error = nullptr;
    // The given type refuses text of another type and lets a bare {} parse. With no end pointer
    // passed, anything left after the value is an error. The result is not floating, so one unref
    // is enough.
    GVariant* value = g_variant_parse(G_VARIANT_TYPE("a{sv}"), variantText.c_str(),
                                      variantText.c_str() + variantText.size(), nullptr, &error);
    if (!value) {
        g_error_free(error);
        return std::nullopt;
    }
    std::string text = jsonFor(value);
    g_variant_unref(value);
    return text;
}

}  // namespace OrvoRuntime::Linux
