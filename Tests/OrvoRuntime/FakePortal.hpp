#pragma once
// The desktop portal's global shortcuts, played by a test: owns org.freedesktop.portal.Desktop
// on the connection it is given and serves org.freedesktop.portal.GlobalShortcuts at
// /org/freedesktop/portal/desktop (the version property, CreateSession, BindShortcuts),
// each session's org.freedesktop.portal.Session.Close, and sends the requests' Response
// signals and the Activated and Deactivated signals. It answers as `answer` says: the
// user approves the proposed trigger, picks another, cancels, the portal fails the
// request, binds nothing, fails the call, or holds the answer until the test gives it
// with respond(); `holdSessions` holds CreateSession's answer for good. A request held is an
// object of its own that the client may close (org.freedesktop.portal.Request.Close).
// Its Response goes out before the method's own reply, the order a quick portal may take,
// so a client that subscribes late misses it. Its signals may also be sent from another
// connection, as an impostor would, and it may give up its name as a portal that ends does.
// It lets another portal take its name over, while its own connection stays on the bus.
//
// Use (any test program that links GIO and pumps the default main context):
//     GDBusConnection* desktop = bus.connect();          // a connection of the desktop's side
//     DesktopTest::FakeShortcutsPortal portal(desktop);  // owns the portal's name
//     ... the app registers a hot key; pump until portal.sessions.size() == 1 ...
//     portal.activate(portal.sessions[0]);               // the user presses the bound keys
#include "DesktopBus.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace DesktopTest {

class FakeShortcutsPortal {
public:
    enum class Answer { approve, pickOther, cancel, fail, bindNothing, error, hold };

    struct Shortcut {
        std::string id, description, preferredTrigger;
    };
    struct Session {
        std::string path;    // its object path
        std::string sender;  // the client's unique name
        std::vector<Shortcut> shortcuts;
        bool bound = false;
        std::string trigger;  // as bound
        bool closed = false;
    };

    static constexpr const char* name = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";

    // How it comes to own the name: the name is free, or it takes it over from a portal
    // that still runs.
    enum class Arrival { alone, takingOver };

    explicit FakeShortcutsPortal(GDBusConnection* connection, std::uint32_t version = 1,
                                 Arrival arrival = Arrival::alone)
        : connection_(connection), version_(version) {
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
            "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
            "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
            "<signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>"
            "<signal name='Deactivated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>"
            "<property name='version' type='u' access='read'/>"
            "</interface>"
            "<interface name='org.freedesktop.portal.Session'><method name='Close'/>"
            "<signal name='Closed'><arg type='a{sv}'/></signal></interface>"
            "<interface name='org.freedesktop.portal.Request'><method name='Close'/></interface></node>";
        node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeShortcutsPortal::method, &FakeShortcutsPortal::property,
                                                    nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection, path, node_->interfaces[0], &vtable, this,
                                                          nullptr, nullptr);
        ownName(connection, name, arrival == Arrival::takingOver ? 2u : 1u);
    }
    ~FakeShortcutsPortal() {
        for (guint id : objects_) g_dbus_connection_unregister_object(connection_, id);
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_node_info_unref(node_);
    }
    FakeShortcutsPortal(const FakeShortcutsPortal&) = delete;
    FakeShortcutsPortal& operator=(const FakeShortcutsPortal&) = delete;

    Answer answer = Answer::approve;
    // What the user picks with Answer::pickOther.
    std::string otherTrigger = "CTRL+ALT+F9";
    // CreateSession is never answered.
    bool holdSessions = false;
    std::vector<Session> sessions;
    int versionQuestions = 0;
    // The path of every request made, in order.
    std::vector<std::string> requests;
    // The objects the client closed, in order: "request PATH", "session PATH".
    std::vector<std::string> closings;

    // The signals below go out from `from` when it is given: another connection than the
    // portal's, playing an impostor.

    // The user presses (lets go of) the shortcut bound in the session.
    void activate(const Session& session, const std::string& shortcut = {}, GDBusConnection* from = nullptr) {
        send("Activated", session, shortcut, from);
    }
    void deactivate(const Session& session, const std::string& shortcut = {}) {
        send("Deactivated", session, shortcut, nullptr);
    }
    // The desktop ends the session itself (the user revoked the binding).
    void end(Session& session, GDBusConnection* from = nullptr) {
        if (!from) session.closed = true;
        g_dbus_connection_emit_signal(from ? from : connection_, session.sender.c_str(), session.path.c_str(),
                                      "org.freedesktop.portal.Session", "Closed",
                                      g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                      nullptr);
    }
    // Answers the BindShortcuts held with Answer::hold (0 bound, 1 cancelled, 2 other).
    // False when none is held. An impostor's answer leaves it held.
    bool respond(std::uint32_t response, GDBusConnection* from = nullptr) {
        if (held_.empty()) return false;
        const Held held = held_.front();
        if (!from) held_.erase(held_.begin());
        bindResponse(held.session, held.sender, held.request, response, proposed(held.session), from);
        return true;
    }
    // The portal ends: its name goes, its connection stays (its sessions are not closed).
    void leave() {
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                      nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }
    std::size_t heldCount() const { return held_.size(); }
    std::size_t openSessions() const {
        std::size_t open = 0;
        for (const auto& s : sessions) open += s.closed ? 0 : 1;
        return open;
    }

private:
    struct Held {
        std::size_t session;
        std::string sender, request;
    };

    static std::string senderPart(std::string sender) {
        if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
        for (char& c : sender)
            if (c == '.') c = '_';
        return sender;
    }
    static std::string token(GVariant* options, const char* key, const std::string& fallback) {
        const char* value = nullptr;
        return g_variant_lookup(options, key, "&s", &value) ? value : fallback;
    }
    std::string proposed(std::size_t session) const {
        const auto& s = sessions[session];
        return s.shortcuts.empty() ? std::string() : s.shortcuts.front().preferredTrigger;
    }

    void response(const std::string& sender, const std::string& request, std::uint32_t code, GVariant* results,
                  GDBusConnection* from = nullptr) {
        g_dbus_connection_emit_signal(from ? from : connection_, sender.c_str(), request.c_str(),
                                      "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(u@a{sv})", code, results), nullptr);
    }

    void bindResponse(std::size_t index, const std::string& sender, const std::string& request, std::uint32_t code,
                      const std::string& trigger, GDBusConnection* from = nullptr) {
        Session& session = sessions[index];
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (code == 0 && answer != Answer::bindNothing) {
            if (!from) {
                session.bound = true;
                session.trigger = trigger;
            }
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
            for (const auto& shortcut : session.shortcuts) {
                GVariantBuilder properties;
                g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&properties, "{sv}", "description",
                                      g_variant_new_string(shortcut.description.c_str()));
                g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
                g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
            }
            g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&list));
        }
        response(sender, request, code, g_variant_builder_end(&results), from);
    }

    void send(const char* signal, const Session& session, const std::string& shortcut, GDBusConnection* from) {
        const std::string id = shortcut.empty() && !session.shortcuts.empty() ? session.shortcuts.front().id : shortcut;
        g_dbus_connection_emit_signal(from ? from : connection_, session.sender.c_str(), path, interface, signal,
                                      g_variant_new("(ost@a{sv})", session.path.c_str(), id.c_str(),
                                                    static_cast<guint64>(g_get_monotonic_time() / 1000),
                                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                      nullptr);
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                              gpointer data) {
        auto* self = static_cast<FakeShortcutsPortal*>(data);
        ++self->versionQuestions;
        return g_variant_new_uint32(self->version_);
    }

    // A request held open, which the client may close.
    void holdRequest(const std::string& request) {
        static const GDBusInterfaceVTable closeTable = {&FakeShortcutsPortal::method, nullptr, nullptr, {}};
        objects_.push_back(g_dbus_connection_register_object(connection_, request.c_str(), node_->interfaces[2],
                                                             &closeTable, this, nullptr, nullptr));
    }

    static void method(GDBusConnection*, const gchar* sender, const gchar* objectPath, const gchar* interfaceName,
                       const gchar* member, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeShortcutsPortal*>(data);
        const std::string_view name = member;
        const std::string who = sender ? sender : "";
        const std::string base = std::string(path) + "/request/" + senderPart(who) + "/";
        if (name == "Close") {
            const bool request = std::string_view(interfaceName) == "org.freedesktop.portal.Request";
            self->closings.push_back((request ? "request " : "session ") + std::string(objectPath));
            for (auto& session : self->sessions)
                if (session.path == objectPath) session.closed = true;
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (name == "CreateSession") {
            GVariant* options = nullptr;
            g_variant_get(parameters, "(@a{sv})", &options);
            const std::string request = base + token(options, "handle_token", "c" + std::to_string(++self->serial_));
            Session session;
            session.path = std::string(path) + "/session/" + senderPart(who) + "/" +
                           token(options, "session_handle_token", "s" + std::to_string(++self->serial_));
            session.sender = who;
            g_variant_unref(options);
            static const GDBusInterfaceVTable closeTable = {&FakeShortcutsPortal::method, nullptr, nullptr, {}};
            self->objects_.push_back(g_dbus_connection_register_object(
                self->connection_, session.path.c_str(), self->node_->interfaces[1], &closeTable, self, nullptr,
                nullptr));
            self->sessions.push_back(session);
            self->requests.push_back(request);
            if (self->holdSessions) {
                self->holdRequest(request);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
                return;
            }
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.path.c_str()));
            self->response(who, request, 0, g_variant_builder_end(&results));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
            return;
        }
        // BindShortcuts
        const char* sessionPath = nullptr;
        GVariantIter* shortcuts = nullptr;
        const char* parent = nullptr;
        GVariant* options = nullptr;
        g_variant_get(parameters, "(&oa(sa{sv})&s@a{sv})", &sessionPath, &shortcuts, &parent, &options);
        const std::string request = base + token(options, "handle_token", "b" + std::to_string(++self->serial_));
        g_variant_unref(options);
        self->requests.push_back(request);
        std::size_t index = self->sessions.size();
        for (std::size_t i = 0; i < self->sessions.size(); ++i)
            if (self->sessions[i].path == sessionPath) index = i;
        if (index == self->sessions.size() || self->answer == Answer::error) {
            g_variant_iter_free(shortcuts);
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.Failed",
                                                       "no shortcuts for this session");
            return;
        }
        const char* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &properties)) {
            Shortcut shortcut;
            shortcut.id = id;
            const char* text = nullptr;
            if (g_variant_lookup(properties, "description", "&s", &text)) shortcut.description = text;
            if (g_variant_lookup(properties, "preferred_trigger", "&s", &text)) shortcut.preferredTrigger = text;
            self->sessions[index].shortcuts.push_back(shortcut);
            g_variant_unref(properties);
        }
        g_variant_iter_free(shortcuts);
        switch (self->answer) {
            case Answer::hold:
                self->held_.push_back({index, who, request});
                self->holdRequest(request);
                break;
            case Answer::approve:
            case Answer::bindNothing: self->bindResponse(index, who, request, 0, self->proposed(index)); break;
            case Answer::pickOther: self->bindResponse(index, who, request, 0, self->otherTrigger); break;
            case Answer::cancel: self->bindResponse(index, who, request, 1, {}); break;
            case Answer::fail:
            case Answer::error: self->bindResponse(index, who, request, 2, {}); break;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    }

    GDBusConnection* connection_;
    std::uint32_t version_;
    GDBusNodeInfo* node_ = nullptr;
    guint registration_ = 0;
    std::vector<guint> objects_;
    std::vector<Held> held_;
    int serial_ = 0;
};

}  // namespace DesktopTest
