/*
 * Puts an icon with a menu on the desktop's panel over D-Bus, as two exported objects: the item
 * and its menu. createItem opens a connection for each item. The item offers both objects, asks
 * for a bus name, and registers with the panel's watcher once it has the name and the watcher is
 * there. update stores the new button and menu and then sends change signals; hosts read the
 * values back through the property and method callbacks. Those callbacks reach the shared State
 * through weak pointers. A clicked menu entry travels from menuMethod through choose to the main
 * loop.
 */
#include "OrvoDesktop/Linux/StatusBar.hpp"

#include "OrvoDesktop/Linux/MainLoop.hpp"
#include "OrvoDesktop/Linux/DBus.hpp"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace OrvoRuntime::Linux {

namespace {

constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
// Both object paths are the same for every item, so two items cannot share one connection.
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";

// GDBus checks calls and property reads against this description before they reach itemMethod and
// itemProperty. Each property listed here needs a branch in State::property that returns exactly
// the declared type.
constexpr const char* itemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<property name='XAyatanaLabel' type='s' access='read'/>"
    "<property name='XAyatanaLabelGuide' type='s' access='read'/>"
    "<property name='XAyatanaOrderingIndex' type='u' access='read'/>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "<signal name='XAyatanaNewLabel'><arg name='label' type='s'/><arg name='guide' type='s'/></signal>"
    "</interface></node>";

// The signatures here are what menuMethod's g_variant_get formats rely on: GDBus turns away a call
// whose arguments have other types, so a type changed here must be changed there as well.
constexpr const char* menuXml =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<method name='GetLayout'><arg type='i' name='parentId' direction='in'/>"
    "<arg type='i' name='recursionDepth' direction='in'/><arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='u' name='revision' direction='out'/><arg type='(ia{sv}av)' name='layout' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='as' name='propertyNames' direction='in'/>"
    "<arg type='a(ia{sv})' name='properties' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' name='id' direction='in'/><arg type='s' name='name' direction='in'/>"
    "<arg type='v' name='value' direction='out'/></method>"
    "<method name='Event'><arg type='i' name='id' direction='in'/><arg type='s' name='eventId' direction='in'/>"
    "<arg type='v' name='data' direction='in'/><arg type='u' name='timestamp' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' name='events' direction='in'/>"
    "<arg type='ai' name='idErrors' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' name='id' direction='in'/>"
    "<arg type='b' name='needUpdate' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' name='ids' direction='in'/>"
    "<arg type='ai' name='updatesNeeded' direction='out'/><arg type='ai' name='idErrors' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})' name='updatedProps'/>"
    "<arg type='a(ias)' name='removedProps'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u' name='revision'/><arg type='i' name='parent'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i' name='id'/><arg type='u' name='timestamp'/></signal>"
    "</interface></node>";

// Brings any number into 0..1: -0.2 gives 0 and 1.7 gives 1. NaN needs its own test, since it
// compares false with everything and would otherwise pass through to the drawing.
double clampedProgress(double progress) {
    if (std::isnan(progress) || progress < 0) return 0;
    return progress > 1 ? 1 : progress;
}

// The variant of an empty pixmap list.
GVariant* noPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// ------------------------------------------------------------------ the item

class LinuxStatusItem final : public StatusItem {
public:
    // Takes over the caller's reference to the connection; the destructor closes and releases it.
    LinuxStatusItem(GDBusConnection* connection, int serial, const StatusBar::Options& options, ServiceLog log);
    ~LinuxStatusItem() override;

    void update(const StatusButton& button, const Menu& menu) override;

    // What the D-Bus callbacks need, kept apart from the item so that they can hold it weakly. A
    // callback that runs after the item was destroyed finds the pointer expired and does nothing,
    // or answers with an error.
    struct State {
        GDBusConnection* connection = nullptr;
        StatusBar::Options options;
        ServiceLog log;
        std::string busName;
        // The last button given to update. Property reads are answered from it, and update
        // compares the next one with it.
        StatusButton button;
        std::vector<MenuItem> items;  // ids 1..n
        // Goes up with each update and is sent with both GetLayout and LayoutUpdated, so that a
        // host can tell whether the layout it holds is the current one.
        guint32 revision = 1;
        // Registration waits for this flag and the next one, which are set by separate callbacks
        // in either order.
        bool nameAcquired = false;
        bool watcherPresent = false;

        void say(const std::string& line) const {
            if (log) log(line);
        }
        // Broadcasts to every listener on the bus, as no destination is given. A floating
        // parameters value is consumed; a send that fails is ignored.
        void emit(const char* path, const char* interface, const char* signal, GVariant* parameters = nullptr) {
            g_dbus_connection_emit_signal(connection, nullptr, path, interface, signal, parameters, nullptr);
        }
        void registerWithWatcher();
        GVariant* property(const std::string& name) const;
        GVariant* itemProperties(int id, GVariant* names) const;
        GVariant* layoutOf(int id, int depth, GVariant* names) const;
        bool choose(int id);
    };

private:
    // The only lasting strong reference; callbacks lock theirs just while they run.
    std::shared_ptr<State> state_;
    // Zero in any of these four ids means that the step was not done, and the destructor skips it.
    guint itemRegistration_ = 0;
    guint menuRegistration_ = 0;
    guint nameOwner_ = 0;
    guint watcherWatch_ = 0;
};

using Weak = std::weak_ptr<LinuxStatusItem::State>;

// The user data of each registration is a heap-allocated Weak of its own, which GLib frees through
// deleteWeak when that registration ends.
Weak& weakOf(gpointer data) { return *static_cast<Weak*>(data); }
void deleteWeak(gpointer data) { delete static_cast<Weak*>(data); }

// Called when the name is acquired and when the watcher appears; whichever comes second gets past
// the test. A watcher that went away and came back passes it again, so a restarted panel learns of
// the item anew.
void LinuxStatusItem::State::registerWithWatcher() {
    if (!nameAcquired || !watcherPresent) return;
    const std::string name = busName;
    // The reply handler captures copies of the log and the name instead of the state, so it can
    // still report after the item is gone.
    auto logCopy = log;
    DBus::call(connection, watcherName, watcherPath, watcherInterface, "RegisterStatusNotifierItem",
               g_variant_new("(s)", name.c_str()), nullptr, -1, [logCopy, name](GVariant* reply, const GError* error) {
                   if (!logCopy) return;
                   logCopy(reply ? "desktop: status item " + name + " registered"
                                 : "desktop: status item not registered: " + DBus::errorText(error));
               });
}

// Gives a new floating value, which the caller has to sink or hand on, or null for an unknown
// name, which itemProperty turns into a D-Bus error.
GVariant* LinuxStatusItem::State::property(const std::string& name) const {
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(options.id.c_str());
    if (name == "Title") return g_variant_new_string(options.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName" || name == "XAyatanaLabelGuide")
        return g_variant_new_string("");
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return noPixmaps();
    if (name == "IconPixmap") {
        // Without a progress there is no ring, and the host gets an empty list rather than an
        // empty circle.
        if (!button.ringProgress) return noPixmaps();
        GVariantBuilder pixmaps;
        g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
        for (const int size : StatusBar::ringSizes) {
            const auto pixels = StatusBar::ringPixels(*button.ringProgress, size, options.ringColor);
            // Copies the pixels, four bytes each, so the vector may go at the end of the loop
            // body.
            GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixels.data(), pixels.size(), 1);
            g_variant_builder_add(&pixmaps, "(ii@ay)", size, size, bytes);
        }
        return g_variant_builder_end(&pixmaps);
    }
    if (name == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", "", noPixmaps(), button.toolTip.value_or("").c_str(), "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (name == "Menu") return g_variant_new_object_path(menuPath);
    if (name == "XAyatanaLabel") {
        // The host puts its own space between the icon and the label.
        std::string label = button.title;
        // One leading space is dropped only beside a ring: \" 25%\" becomes \"25%\" with a ring
        // and stays as it is without one. The label therefore depends on ringProgress too, which
        // update takes into account.
        if (button.ringProgress && !label.empty() && label.front() == ' ') label.erase(0, 1);
        return g_variant_new_string(label.c_str());
    }
    if (name == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
    return nullptr;
}

// Whether the caller asked for this property. A null or empty list asks for all of them, as the
// menu protocol has it.
bool wanted(GVariant* names, const char* name) {
    if (!names || g_variant_n_children(names) == 0) return true;
    GVariantIter iter;
    const char* each = nullptr;
    g_variant_iter_init(&iter, names);
    while (g_variant_iter_next(&iter, "&s", &each))
        if (std::strcmp(each, name) == 0) return true;
    return false;
}

// Requires an id from 0 to items.size(), as it indexes without a check; menuMethod and layoutOf
// pass only such ids. Id 0 is the invisible root that holds the entries, and entry n is items[n -
// 1].
GVariant* LinuxStatusItem::State::itemProperties(int id, GVariant* names) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    auto add = [&](const char* name, GVariant* value) {
        if (wanted(names, name))
            g_variant_builder_add(&props, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    if (id == 0) {
        // Tells the host that the root has children to show; the entries themselves never have
        // any, as the menu is flat.
        add("children-display", g_variant_new_string("submenu"));
    } else {
        const MenuItem& item = items[static_cast<std::size_t>(id - 1)];
        if (item.isSeparator) {
            add("type", g_variant_new_string("separator"));
        } else {
            add("label", g_variant_new_string(StatusBar::menuLabel(item.title).c_str()));
            // An entry that has neither a standard action nor an action of its own is shown greyed
            // even if it is marked enabled. choose applies the same test, so what looks disabled
            // also does nothing when clicked.
            const bool actionable = item.standardAction.has_value() || !item.action.empty();
            add("enabled", g_variant_new_boolean(item.enabled && actionable));
        }
        add("visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
}

// Builds the (id, properties, children) tuple for an id that the caller has checked. Depth 0 gives
// no children and a negative depth means no limit. With two entries, id 0 and depth 1 give the
// root with children 1 and 2, each made with depth 0 and an empty child list.
GVariant* LinuxStatusItem::State::layoutOf(int id, int depth, GVariant* names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0)
        for (int child = 1; child <= static_cast<int>(items.size()); ++child)
            g_variant_builder_add(&children, "v", layoutOf(child, depth < 0 ? -1 : depth - 1, names));
    return g_variant_new("(i@a{sv}@av)", id, itemProperties(id, names), g_variant_builder_end(&children));
}

// False only for an id that is no entry, the root included. True does not mean that something ran:
// a separator, a disabled entry or one without an action is accepted and ignored.
bool LinuxStatusItem::State::choose(int id) {
    if (id < 1 || id > static_cast<int>(items.size())) return false;
    // A copy, because the posted call outlives this one and an update may replace the items before
    // it runs.
    const MenuItem item = items[static_cast<std::size_t>(id - 1)];
    if (item.isSeparator || !item.enabled || (!item.standardAction && item.action.empty())) return true;
    say("desktop: status item menu " + item.title + " chosen");
    // Runs after the desktop has its answer; the item may be gone by then.
    auto chosen = options.chosen;
    if (chosen) postToMainLoop([chosen, item] { chosen(item); });
    return true;
}

void itemMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                GDBusMethodInvocation* invocation, gpointer) {
    // Clicks on the icon open the menu (ItemIsMenu); nothing else to do.
    (void)method;
    // The declared methods return nothing, but the caller still gets an empty reply, so it does
    // not wait until its call times out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// GDBus expects either a value or a set error. An item that is already gone is reported in the
// same way as an unknown property.
GVariant* itemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
    auto self = weakOf(data).lock();
    GVariant* value = self ? self->property(name) : nullptr;
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return value;
}

// Each branch answers the invocation exactly once and then leaves. Answering gives the invocation
// up, so it must not be used afterwards, nor anything borrowed from its parameters.
void menuMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer data) {
    auto self = weakOf(data).lock();
    if (!self) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "gone");
        return;
    }
    const std::string_view name = method;
    const int count = static_cast<int>(self->items.size());
    // Valid ids run from 0, the root, to count. With three entries, 3 is known and 4 is not.
    auto known = [&](int id) { return id >= 0 && id <= count; };

    if (name == "GetLayout") {
        gint32 parent = 0, depth = 0;
        GVariant* names = nullptr;
        // The @as format hands over a reference to the list, which is why both ways out of this
        // branch release it.
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
        if (!known(parent)) {
            g_variant_unref(names);
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d",
                                                  parent);
            return;
        }
        GVariant* layout = self->layoutOf(parent, depth, names);
        g_variant_unref(names);
        // The layout is still floating, and the reply tuple takes it over, so it is not released
        // here.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", self->revision, layout));
        return;
    }
    if (name == "GetGroupProperties") {
        GVariant* ids = nullptr;
        GVariant* names = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &names);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        std::vector<int> wantedIds;
        GVariantIter iter;
        gint32 id = 0;
        g_variant_iter_init(&iter, ids);
        while (g_variant_iter_next(&iter, "i", &id)) wantedIds.push_back(id);
        // An empty id list asks for everything: with two entries that is 0, 1 and 2. Unknown ids
        // in a list are left out of the answer instead of failing the whole call.
        if (wantedIds.empty())
            for (int each = 0; each <= count; ++each) wantedIds.push_back(each);
        for (const int each : wantedIds)
            if (known(each)) g_variant_builder_add(&result, "(i@a{sv})", each, self->itemProperties(each, names));
        g_variant_unref(ids);
        g_variant_unref(names);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
        return;
    }
    if (name == "GetProperty") {
        gint32 id = 0;
        const char* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        GVariant* value = nullptr;
        if (known(id)) {
            // The null list asks for all properties, so the lookup can find any that this item
            // has. The dictionary comes back floating and is sunk so that it can be released after
            // the lookup; the value found has a reference of its own.
            GVariant* props = self->itemProperties(id, nullptr);
            g_variant_ref_sink(props);
            value = g_variant_lookup_value(props, property, nullptr);
            g_variant_unref(props);
        }
        if (!value) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  "no property %s of item %d", property, id);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
        return;
    }
    if (name == "Event") {
        gint32 id = 0;
        const char* event = nullptr;
        GVariant* eventData = nullptr;
        guint32 timestamp = 0;
        g_variant_get(parameters, "(i&svu)", &id, &event, &eventData, &timestamp);
        // Worked out before the reply, because event points into the parameters, which may be
        // freed along with the invocation.
        const bool clicked = std::string_view(event) == "clicked";
        g_variant_unref(eventData);
        // Replies whatever the id and event are. Only a click goes further, and choose ignores an
        // id that is no entry.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (clicked) self->choose(id);
        return;
    }
    if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        // Clicks are gathered first and carried out after the reply, in the order they came.
        std::vector<int> clicks;
        gint32 id = 0;
        const char* event = nullptr;
        GVariant* eventData = nullptr;
        guint32 timestamp = 0;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, &eventData, &timestamp)) {
            // The root cannot be clicked, so its id is returned among the errors like an unknown
            // one. Other events on a real entry are accepted without effect.
            if (!known(id) || id == 0)
                g_variant_builder_add(&errors, "i", id);
            else if (std::string_view(event) == "clicked")
                clicks.push_back(id);
            g_variant_unref(eventData);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const int click : clicks) self->choose(click);
        return;
    }
    if (name == "AboutToShow") {
        // No refresh is needed before showing, as update announces every change through
        // LayoutUpdated.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
        return;
    }
    if (name == "AboutToShowGroup") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)",
                                                                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
        return;
    }
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
}

// These answers are constants, so the callback needs no state and works whether or not the item
// still exists.
GVariant* menuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer) {
    const std::string_view property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
}

// Offers the first interface in the XML at the path and returns the registration id, or 0 after
// logging a failure. The XML must parse, as the node is used without a check; both callers pass
// constants from this file.
guint registerObject(GDBusConnection* connection, const char* xml, const char* path, const GDBusInterfaceVTable* vtable,
                     const std::shared_ptr<LinuxStatusItem::State>& state) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    GError* error = nullptr;
    const guint id = g_dbus_connection_register_object(connection, path, node->interfaces[0], vtable, new Weak(state),
                                                       deleteWeak, &error);
    if (!id) {
        state->say(std::string("desktop: status item object ") + path + " not offered: " + DBus::errorText(error));
        g_error_free(error);
    }
    // The registration keeps its own reference to the interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(node);
    return id;
}

LinuxStatusItem::LinuxStatusItem(GDBusConnection* connection, int serial, const StatusBar::Options& options,
                                 ServiceLog log)
    : state_(std::make_shared<State>()) {
    state_->connection = connection;
    state_->options = options;
    state_->log = std::move(log);
    // Until the first update, the label is the title from the options.
    state_->button.title = options.title;
    // Process id and serial make the name unique on the bus: process 4321 with serial 2 gets
    // org.kde.StatusNotifierItem-4321-2.
    state_->busName =
        "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(serial);

    static const GDBusInterfaceVTable itemTable = {itemMethod, itemProperty, nullptr, {}};
    static const GDBusInterfaceVTable menuTable = {menuMethod, menuProperty, nullptr, {}};
    // The objects are offered before the name is requested, so a host that hears of the name finds
    // them already there.
    itemRegistration_ = registerObject(connection, itemXml, itemPath, &itemTable, state_);
    menuRegistration_ = registerObject(connection, menuXml, menuPath, &menuTable, state_);

    // Without queueing, a name that is already taken is reported as lost at once instead of being
    // waited for.
    nameOwner_ = g_bus_own_name_on_connection(
        connection, state_->busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer data) {
            if (auto self = weakOf(data).lock()) {
                self->nameAcquired = true;
                self->registerWithWatcher();
            }
        },
        +[](GDBusConnection*, const gchar* name, gpointer data) {
            if (auto self = weakOf(data).lock()) {
                // This handler also runs when the name was never obtained; only that case is
                // logged, and a later loss passes silently.
                if (!self->nameAcquired) self->say(std::string("desktop: status item name ") + name + " not owned");
                self->nameAcquired = false;
            }
        },
        new Weak(state_), deleteWeak);

    // The watcher may come (or come back, after the panel restarts) at any time.
    watcherWatch_ = g_bus_watch_name_on_connection(
        connection, watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            if (auto self = weakOf(data).lock()) {
                self->watcherPresent = true;
                self->registerWithWatcher();
            }
        },
        +[](GDBusConnection*, const gchar*, gpointer data) {
            if (auto self = weakOf(data).lock()) {
                // Also called at the start if there is no watcher yet, which is the case logged
                // here. A watcher that was present and left only clears the flag, and the next one
                // to appear triggers a new registration.
                if (!self->watcherPresent) self->say("desktop: no status item watcher on the bus yet");
                self->watcherPresent = false;
            }
        },
        new Weak(state_), deleteWeak);
}

// Watching and owning end before the connection is closed, so closing it is not taken for a lost
// name or a vanished watcher. The connection is released last, as every step before needs it.
LinuxStatusItem::~LinuxStatusItem() {
    if (watcherWatch_) g_bus_unwatch_name(watcherWatch_);
    if (nameOwner_) g_bus_unown_name(nameOwner_);
    if (itemRegistration_) g_dbus_connection_unregister_object(state_->connection, itemRegistration_);
    if (menuRegistration_) g_dbus_connection_unregister_object(state_->connection, menuRegistration_);
    // Leaving the bus is what tells the desktop the item is gone.
    g_dbus_connection_flush_sync(state_->connection, nullptr, nullptr);
    g_dbus_connection_close_sync(state_->connection, nullptr, nullptr);
    g_object_unref(state_->connection);
    state_->say("desktop: status item removed");
}

void LinuxStatusItem::update(const StatusButton& button, const Menu& menu) {
    State& state = *state_;
    // The differences are taken before the state is overwritten. The state is then stored before
    // any signal goes out, because a host answers a signal by reading the property back.
    const bool iconChanged = button.ringProgress != state.button.ringProgress;
    // A ring that appears or goes can change the label even when the title stays the same, as
    // property drops the leading space only beside a ring.
    const bool labelChanged = button.title != state.button.title || iconChanged;
    const bool toolTipChanged = button.toolTip != state.button.toolTip;
    state.button = button;
    state.items = menu.items;
    ++state.revision;
    if (iconChanged) state.emit(itemPath, itemInterface, "NewIcon");
    if (labelChanged) {
        // Read through property so that the signal carries exactly the text a host would read. The
        // value is floating and is sunk here so that its string stays valid until it has been
        // copied into the signal.
        GVariant* label = state.property("XAyatanaLabel");
        g_variant_ref_sink(label);
        state.emit(itemPath, itemInterface, "XAyatanaNewLabel",
                   g_variant_new("(ss)", g_variant_get_string(label, nullptr), ""));
        g_variant_unref(label);
    }
    if (toolTipChanged) state.emit(itemPath, itemInterface, "NewToolTip");
    // Sent on every update, even if the menu is the same, with parent 0 for the whole menu.
    // Changes to single entries are announced this way too.
    state.emit(menuPath, menuInterface, "LayoutUpdated", g_variant_new("(ui)", state.revision, 0));
    state.say("desktop: status item " + button.title + " with " + std::to_string(menu.items.size()) + " entries");
}

// Stands in when no connection can be had, so that callers can go on calling update; each call
// only logs that nothing is shown.
class InertItem final : public StatusItem {
public:
    explicit InertItem(ServiceLog log) : log_(std::move(log)) {}
    void update(const StatusButton& button, const Menu&) override {
        if (log_) log_("desktop: status item " + button.title + " not shown: no session bus");
    }

private:
    ServiceLog log_;
};

}  // namespace

StatusBar::StatusBar(std::shared_ptr<SessionBus> bus, Options options, ServiceLog log)
    : bus_(std::move(bus)), options_(std::move(options)), log_(std::move(log)) {}

StatusBar::~StatusBar() = default;

// Never returns null: without a bus, or when the connection fails, the caller gets an InertItem.
// Nothing is retried, so such an item stays inert even if a bus appears later.
std::unique_ptr<StatusItem> StatusBar::createItem() {
    if (!bus_) return std::make_unique<InertItem>(log_);
    // A connection of its own: closing it takes the item off every panel.
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        bus_->address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        if (log_) log_("desktop: status item not made: " + DBus::errorText(error));
        g_error_free(error);
        return std::make_unique<InertItem>(log_);
    }
    // Losing this connection must not end the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // The item now owns the connection. The counter goes up first, so each item of this StatusBar
    // gets a different serial and with it a different bus name.
    return std::make_unique<LinuxStatusItem>(connection, ++created_, options_, log_);
}

// In menu labels of this protocol a single underscore marks the access key and a double one stands
// for itself, so \"snake_case\" is sent as \"snake__case\".
std::string StatusBar::menuLabel(const std::string& title) {
    std::string label;
    label.reserve(title.size());
    for (const char c : title) {
        if (c == '_') label.push_back('_');
        label.push_back(c);
    }
    return label;
}

// Returns size * size * 4 bytes, row by row from the top, each pixel as alpha, red, green and blue
// with colours not multiplied by alpha. This is the byte order of the item's IconPixmap.
std::vector<std::uint8_t> StatusBar::ringPixels(double progress, int size, const Color& color) {
    const double p = clampedProgress(progress);
    // Kept within 1..1024, so a zero or negative size still gives one pixel and the buffer stays
    // bounded. The result then has the clamped size, not the one asked for.
    size = std::clamp(size, 1, 1024);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // The ring is drawn in a 16 by 16 square and scaled to the size: 32 pixels give a scale of 2.
    // Radius 6.25 plus half the line width, 1.25, reaches 7.5 from the centre at 8, which leaves
    // half a unit free at the edge.
    const double scale = size / 16.0;
    cairo_scale(cr, scale, scale);
    const double pi = 3.14159265358979323846;
    const double centre = 8;
    const double radius = 6.25;
    cairo_set_line_width(cr, 2.5);

    // The track: the whole circle, faint.
    cairo_arc(cr, centre, centre, radius, 0, 2 * pi);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * 0.3);
    cairo_stroke(cr);

    // The progress: from the top, clockwise (y grows downwards here, so clockwise is
    // the direction of growing angles).
    if (p > 0) {
        cairo_new_path(cr);
        // Angle 0 points right, so -pi/2 is the top. A progress of 0.25 ends at angle 0 and draws
        // the upper right quarter.
        cairo_arc(cr, centre, centre, radius, -pi / 2, -pi / 2 + 2 * pi * p);
        // Round ends suit an open arc; at 1 the two ends meet at the top and need none.
        cairo_set_line_cap(cr, p < 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Cairo must finish any pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);

    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::size_t out = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint32_t value = 0;
            // Cairo keeps each pixel as one 32-bit number in the machine's own byte order, with
            // alpha in the top byte. Copying it whole and shifting gives the same channels on any
            // machine. Rows are found by the stride, which may be longer than size * 4.
            std::memcpy(&value, data + y * stride + x * 4, 4);
            const std::uint32_t a = value >> 24;
            auto straight = [a](std::uint32_t premultiplied) -> std::uint8_t {
                if (a == 0) return 0;
                // Undoes cairo's multiplication by alpha; adding a / 2 rounds to the nearest. For
                // alpha 128 and a stored 64 this is (16320 + 64) / 128 = 128. The cap at 255 keeps
                // the result within a byte, and alpha 0 is handled before, as it would divide by
                // zero.
                return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (premultiplied * 255 + a / 2) / a));
            };
            pixels[out++] = static_cast<std::uint8_t>(a);
            pixels[out++] = straight((value >> 16) & 0xff);
            pixels[out++] = straight((value >> 8) & 0xff);
            pixels[out++] = straight(value & 0xff);
        }
    }
    cairo_surface_destroy(surface);
    return pixels;
}

}  // namespace OrvoRuntime::Linux
