/*
 * Implements the runtime's platform in memory, with no display, page engine or real clock. Calls
 * made by the runtime are written to a journal as text lines and kept as plain state, while other
 * methods play the part of the user, the system or the web engine and call the registered event
 * objects. Work runs from a queue whose clock is virtual: it moves only when due work is taken or
 * advance() is called. Windows and web views belong to whoever created them; the platform keeps
 * bare pointers, which their destructors take back through forget(). With playLoads set, a load is
 * played through the navigation events using the registered scheme handlers.
 */
#include "OrvoRuntime/Headless.hpp"

#include "OrvoRuntime/OpenPolicy.hpp"

#include "Platform/Json.hpp"
#include "Platform/Numbers.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace OrvoRuntime {

namespace {

std::string number(double value) { return Platform::Numbers::shortest(value); }

std::string flag(bool value) { return value ? "true" : "false"; }

std::string describe(const std::optional<Appearance>& appearance) {
    if (!appearance) return "none";
    return *appearance == Appearance::Dark ? "dark" : "light";
}

std::string describe(StandardAction action) {
    switch (action) {
        case StandardAction::Hide: return "hide";
        case StandardAction::HideOthers: return "hideOthers";
        case StandardAction::Quit: return "quit";
        case StandardAction::Undo: return "undo";
        case StandardAction::Redo: return "redo";
        case StandardAction::Cut: return "cut";
        case StandardAction::Copy: return "copy";
        case StandardAction::Paste: return "paste";
        case StandardAction::SelectAll: return "selectAll";
        case StandardAction::Minimize: return "minimize";
        case StandardAction::Zoom: return "zoom";
        case StandardAction::Close: return "close";
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return "unknown";
}

std::string describe(WindowButton button) {
    switch (button) {
        case WindowButton::Close: return "close";
        case WindowButton::Minimize: return "minimize";
        case WindowButton::Zoom: return "zoom";
    }
    return "unknown";
}

// The scheme of an address text, in lower case; empty when it has none.
std::string schemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (char c : url.substr(0, colon)) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        if (!ok) return {};
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return scheme;
}

// The text of the first <title> element of a page, roughly as a browser shows it.
std::optional<std::string> titleOf(std::string_view html) {
    // Tags are searched in a lower-case copy so that "<TITLE>" is found too. The copy has the same
    // length, byte for byte, so its offsets also fit the original, from which the text is taken.
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto open = lower.find("<title");
    if (open == std::string::npos) return std::nullopt;
    // Skips any attributes of the opening tag; the text starts after its ">".
    open = lower.find('>', open);
    if (open == std::string::npos) return std::nullopt;
    const auto close = lower.find("</title", open);
    if (close == std::string::npos) return std::nullopt;
    std::string title;
    bool space = false;
    for (char c : html.substr(open + 1, close - open - 1)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A run of white space is only remembered here and written as one space before the
            // next visible character. Leading and trailing white space therefore disappears: "\n
            // My   App \n" becomes "My App". Character references such as "&amp;" are left as they
            // are.
            space = !title.empty();
            continue;
        }
        if (space) title.push_back(' ');
        space = false;
        title.push_back(c);
    }
    return title;
}

// Collects a scheme handler's answer in an outcome owned by the caller, which must outlive the
// task. The first didFinish() or didFail() closes the outcome; later calls change nothing in it
// but a counter.
class HeadlessSchemeTask final : public SchemeTask {
public:
    HeadlessSchemeTask(std::string url, SchemeOutcome& outcome) : url_(std::move(url)), outcome_(outcome) {}
    std::optional<std::string> requestURL() const override { return url_; }
    void didReceiveResponse(const SchemeResponse& response) override {
        if (ended()) return;
        outcome_.response = response;
    }
    void didReceiveData(std::string_view bytes) override {
        if (ended()) return;
        outcome_.body.append(bytes);
    }
    void didFinish() override {
        if (ended()) return;
        outcome_.finished = true;
    }
    void didFail(SchemeError error) override {
        if (ended()) return;
        outcome_.error = error;
    }

private:
    // Asked first by each did... method. It also counts the late call, so it must be called just
    // once for each of them.
    bool ended() {
        if (outcome_.finished || outcome_.error) {
            ++outcome_.callsAfterEnd;
            return true;
        }
        return false;
    }
    std::string url_;
    SchemeOutcome& outcome_;
};

}  // namespace

// Gives "#rrggbbaa" in lower case. Components are clamped to 0 to 1 and rounded: red 1, green 0.5,
// blue 0, alpha 1 gives "#ff8000ff", as 0.5 * 255 = 127.5 rounds to 128, or 80 in hexadecimal.
std::string describe(const Color& color) {
    auto byte = [](double component) {
        // NaN is replaced before clamping, because std::clamp would pass it through and lround has
        // no defined result for it.
        const double clamped = std::clamp(std::isnan(component) ? 0.0 : component, 0.0, 1.0);
        return static_cast<unsigned>(std::lround(clamped * 255.0));
    };
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byte(color.red), byte(color.green), byte(color.blue),
                  byte(color.alpha));
    return text;
}

std::string describe(const std::optional<Color>& color) { return color ? describe(*color) : "none"; }

// ------------------------------------------------------------------ journal

void Journal::add(std::string entry) {
    // The mirror has to see the entry before the next line moves its text away.
    if (mirror_) mirror_(entry);
    entries_.push_back(std::move(entry));
}

// Gives the index of the first match at or after `from`, or npos. A trailing "*" asks for a
// prefix: "window.set*" finds "window.setTitle Mail", and "*" alone matches any entry. Without it
// the whole entry must be equal.
std::size_t Journal::find(std::string_view entry, std::size_t from) const {
    const bool prefix = !entry.empty() && entry.back() == '*';
    if (prefix) entry.remove_suffix(1);
    for (std::size_t i = from; i < entries_.size(); ++i) {
        const std::string_view e = entries_[i];
        if (prefix ? e.substr(0, entry.size()) == entry : e == entry) return i;
    }
    return npos;
}

// Other entries may lie between the expected ones. Each search starts after the previous match, so
// an entry listed twice must have been recorded twice; an empty sequence is found in any journal.
bool Journal::containsInOrder(const std::vector<std::string>& sequence) const {
    std::size_t from = 0;
    for (const auto& entry : sequence) {
        const auto at = find(entry, from);
        if (at == npos) return false;
        from = at + 1;
    }
    return true;
}

std::vector<std::string> Journal::matching(std::string_view entry) const {
    std::vector<std::string> found;
    // Going on from at + 1 steps past the match just found; searching again from `at` would find
    // the same entry for ever.
    for (auto at = find(entry); at != npos; at = find(entry, at + 1)) found.push_back(entries_[at]);
    return found;
}

// ------------------------------------------------------------------ queue

void HeadlessQueue::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Due at the current virtual time. The sequence number keeps work with the same due time in
    // the order it was posted.
    items_.push_back({now_, nextSequence_++, std::move(work)});
}

// A negative delay counts as zero, so work cannot be placed before the current virtual time.
void HeadlessQueue::postAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    std::lock_guard lock(mutex_);
    items_.push_back({now_ + std::max(delay, std::chrono::milliseconds(0)), nextSequence_++, std::move(work)});
}

// The start date plus the virtual time passed: after advancing 1500 ms it is 1.5 seconds later,
// however long the run really took.
Platform::Date HeadlessQueue::now() const {
    std::lock_guard lock(mutex_);
    return Platform::Date{start_.secondsSince1970 + static_cast<double>(now_.count()) / 1000.0};
}

// Takes out the earliest item due by `limit`, the lower sequence number winning a tie. With items
// due at 50 and 20 and a limit of 100, the one at 20 comes first, whatever the order of posting.
// Returns false and leaves the clock alone when nothing is due.
bool HeadlessQueue::takeDue(std::chrono::milliseconds limit, Item& out) {
    std::lock_guard lock(mutex_);
    auto best = items_.end();
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (it->due > limit) continue;
        if (best == items_.end() || it->due < best->due || (it->due == best->due && it->sequence < best->sequence))
            best = it;
    }
    if (best == items_.end()) return false;
    out = std::move(*best);
    items_.erase(best);
    // The clock jumps to the item's due time, so the work sees the time it was scheduled for. It
    // is not moved back for an item that was already overdue.
    if (out.due > now_) now_ = out.due;
    return true;
}

// Runs one item that is due at the current virtual time. The lock is released by then, so the work
// can post more work or read the clock.
bool HeadlessQueue::runNext() {
    Item item;
    if (!takeDue(elapsed(), item)) return false;
    item.work();
    return true;
}

// Runs what is due now, including work posted meanwhile without a delay. Delayed work stays queued
// because the clock is not moved. Work that keeps posting itself would keep this from returning.
std::size_t HeadlessQueue::runUntilIdle() {
    std::size_t count = 0;
    while (runNext()) ++count;
    return count;
}

// Runs the work that falls due on the way, each item at its own time. From 100, advancing by 50
// gives the target 150: an item at 120 that posts another with a delay of 20 gets that one run
// too, at 140. The clock then ends at 150.
void HeadlessQueue::advance(std::chrono::milliseconds by) {
    const auto target = elapsed() + std::max(by, std::chrono::milliseconds(0));
    Item item;
    while (takeDue(target, item)) item.work();
    {
        std::lock_guard lock(mutex_);
        // Work may itself have called advance() and gone past the target; the clock must not be
        // set back then.
        if (now_ < target) now_ = target;
    }
    // Catches work due by the clock's present time but after the target, as a nested advance() can
    // leave behind.
    runUntilIdle();
}

std::chrono::milliseconds HeadlessQueue::elapsed() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Counts delayed work as well, so it can be above zero after runUntilIdle().
std::size_t HeadlessQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

// ------------------------------------------------------------------ host and services

HeadlessHost::HeadlessHost(const HeadlessOptions& options)
    : variables(options.environment),
      useProcessEnvironment(options.useProcessEnvironment),
      titleBarDoubleClick(options.titleBarDoubleClick),
      resources(options.resourcesFolder),
      arguments(options.launchArguments),
      downloads(options.downloadsFolder),
      toStandardError_(options.logToStandardError) {}

// Reads either the process's environment or the given variables, not a mixture: a name missing in
// the chosen source is absent. The name is copied because getenv needs a terminated string, which
// a string_view does not promise.
std::optional<std::string> HeadlessHost::environment(std::string_view name) const {
    if (useProcessEnvironment) {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
}

void HeadlessHost::log(std::string_view line) {
    logLines.emplace_back(line);
    if (toStandardError_) std::cerr << line << '\n';
}

// An address refused by the open policy is recorded as refused and does not enter `opened`. For an
// accepted one the result is whatever `succeeds` was set to, so a failing open can be played too.
bool HeadlessWorkspace::open(const std::string& address) {
    if (!OpenPolicy::schemeToOpen(address)) {
        platform_.record("workspace.refused " + address);
        return false;
    }
    platform_.record("workspace.open " + address);
    opened.push_back(address);
    return succeeds;
}

// Posting only notes the notice. Observers on this platform are reached through deliver(), so a
// posted notice does not come back to its sender.
void HeadlessDistributedNotifications::post(const std::string& name, const std::string& userInfoJson) {
    platform_.record("distributed.post " + name + " " + userInfoJson);
    posted.emplace_back(name, userInfoJson);
}

ObservationToken HeadlessDistributedNotifications::observe(const std::string& name,
                                                           std::function<void(const std::string&)> received) {
    platform_.record("distributed.observe " + name);
    return observers_[name].add(std::move(received));
}

void HeadlessDistributedNotifications::deliver(const std::string& name, const std::string& userInfoJson) {
    auto it = observers_.find(name);
    if (it != observers_.end()) it->second.notify(userInfoJson);
}

// Plays a notice from a process of the given user. One from any user but the current one is
// recorded as refused and reaches no observer.
void HeadlessDistributedNotifications::deliverFrom(unsigned senderUid, const std::string& name,
                                                   const std::string& userInfoJson) {
    if (senderUid != static_cast<unsigned>(::getuid())) {
        platform_.record("distributed.refused " + name + " " + std::to_string(senderUid));
        return;
    }
    deliver(name, userInfoJson);
}

void HeadlessUserNotifications::setEvents(UserNotificationEvents* newEvents) {
    platform_.record("notifications.setEvents");
    events = newEvents;
}

// Answers inside the call. The new authorization is stored before `done` runs, so a callback that
// asks for the state again gets the answer just given.
void HeadlessUserNotifications::requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) {
    platform_.record("notifications.requestAuthorization");
    authorization = grantOnRequest ? NotificationAuthorization::Authorized : NotificationAuthorization::Denied;
    done(grantOnRequest, std::nullopt);
}

void HeadlessUserNotifications::getAuthorization(std::function<void(NotificationAuthorization)> done) {
    platform_.record("notifications.getAuthorization");
    done(authorization);
}

// With addError set the request is recorded in the journal but not kept in `added`, and the error
// is handed to `done`.
void HeadlessUserNotifications::add(const NotificationRequest& request,
                                    std::function<void(std::optional<std::string>)> done) {
    platform_.record("notifications.add " + request.identifier);
    if (!addError) added.push_back(request);
    done(addError);
}

void HeadlessUserNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    for (const auto& id : identifiers) {
        platform_.record("notifications.removeDelivered " + id);
        removed.push_back(id);
    }
}

// Plays a click on a notification. True means that the handler called its completion before
// returning; false means that it has not yet done so, or that no event object is set.
bool HeadlessUserNotifications::click(const std::string& identifier, const std::optional<std::string>& userInfoId) {
    if (!events) return false;
    // The handler may finish later (on the main queue): the flag outlives this call.
    auto done = std::make_shared<bool>(false);
    events->didReceiveResponse(identifier, userInfoId, [done] { *done = true; });
    return *done;
}

// The caller owns the item; the bar only points to the one created last, and the item's destructor
// clears that pointer.
std::unique_ptr<StatusItem> HeadlessStatusBar::createItem() {
    platform_.record("statusBar.createItem");
    auto created = std::make_unique<HeadlessStatusItem>(platform_, *this);
    item = created.get();
    return created;
}

HeadlessStatusItem::~HeadlessStatusItem() {
    platform_.record("statusBar.removeItem");
    // Only the current item clears the pointer: if a second item was created, destroying the first
    // must leave the bar pointing at the second.
    if (bar_.item == this) bar_.item = nullptr;
}

void HeadlessStatusItem::update(const StatusButton& newButton, const Menu& newMenu) {
    platform_.record("statusItem.update " + newButton.title);
    button = newButton;
    menu = newMenu;
}

// Chooses the first enabled item with this title; false when there is none. A standard action is
// only recorded here and has no effect on the application. Other items go to the delegate, if
// run() has set one, and the result is true either way.
bool HeadlessStatusItem::choose(std::string_view title) {
    for (const auto& entry : menu.items) {
        if (entry.isSeparator || !entry.enabled || entry.title != title) continue;
        if (entry.standardAction) {
            platform_.record("statusItem.standardAction " + describe(*entry.standardAction));
            return true;
        }
        if (auto* events = platform_.app().events()) events->menuAction(entry.action, entry.attached);
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ application

HeadlessApp::HeadlessApp(HeadlessPlatform& platform, const HeadlessOptions& options)
    : platform_(platform),
      appearance_(options.appearance),
      autoDismiss_(options.autoDismissAlerts),
      heldURLs_(options.openURLs) {}

void HeadlessApp::setActivationPolicy(ActivationPolicy policy) {
    const char* names[] = {"regular", "accessory", "prohibited"};
    // The names are picked by the enumerator's position, so the list must stay in the order of
    // ActivationPolicy.
    platform_.record(std::string("app.setActivationPolicy ") + names[static_cast<int>(policy)]);
    activationPolicy = policy;
}

// Launches, then runs due work until quit is set or nothing more is due. Delayed work is not
// waited for, so run() can return without terminate() having been called; the status is then 0.
// The delegate stays set afterwards, so menu choices can still be played.
int HeadlessApp::run(AppEvents& events) {
    platform_.record("app.run");
    events_ = &events;
    running = true;
    events.applicationWillFinishLaunching();
    // A delegate that quits while launching does not get the second launch event.
    if (!quit) events.applicationDidFinishLaunching();
    while (!quit && platform_.queue().runNext()) {
    }
    running = false;
    return exitStatus.value_or(0);
}

// The first status given wins: exit(3) followed by terminate() still ends with 3. Quitting only
// sets a flag, which run() looks at between two items of work.
void HeadlessApp::terminate() {
    platform_.record("app.terminate");
    if (!exitStatus) exitStatus = 0;
    quit = true;
}

void HeadlessApp::exit(int status) {
    platform_.record("app.exit " + std::to_string(status));
    if (!exitStatus) exitStatus = status;
    quit = true;
}

void HeadlessApp::handleOpenURLs(std::function<void(const std::string&)> handler) {
    platform_.record("app.handleOpenURLs");
    urlHandler_ = std::move(handler);
    // The held addresses are taken out before the handler sees any of them, so each is handed over
    // once. An address opened from inside the handler goes straight to it, as urlHandler_ is
    // already set.
    auto held = std::move(heldURLs_);
    heldURLs_.clear();
    for (const auto& address : held) urlHandler_(address);
}

// Addresses that arrive before a handler is set are held, in order, for handleOpenURLs().
void HeadlessApp::openURL(const std::string& address) {
    if (urlHandler_)
        urlHandler_(address);
    else
        heldURLs_.push_back(address);
}

void HeadlessApp::setMainMenu(const MenuBar& menus) {
    std::string titles;
    for (const auto& menu : menus) titles += (titles.empty() ? "" : ",") + menu.title;
    platform_.record("app.setMainMenu " + titles);
    mainMenu = menus;
}

void HeadlessApp::activateIgnoringOtherApps() {
    platform_.record("app.activateIgnoringOtherApps");
    hidden = false;
}

void HeadlessApp::hide() {
    platform_.record("app.hide");
    hidden = true;
}

void HeadlessApp::hideOtherApplications() { platform_.record("app.hideOtherApplications"); }

ObservationToken HeadlessApp::observeAppearance(std::function<void()> changed) {
    platform_.record("app.observeAppearance");
    return appearanceObservers_.add(std::move(changed));
}

// Observers hear only of real changes, and are called after the new value is stored.
void HeadlessApp::changeAppearance(Appearance appearance) {
    if (appearance == appearance_) return;
    appearance_ = appearance;
    appearanceObservers_.notify();
}

void HeadlessApp::requestUserAttention() { platform_.record("app.requestUserAttention"); }

void HeadlessApp::setDockBadge(const std::optional<std::string>& label) {
    platform_.record("app.setDockBadge " + label.value_or("(none)"));
    dockBadge = label;
}

// With autoDismiss_ the text goes to standard error and `dismissed` runs inside the call, so an
// unattended run does not stall. Otherwise the alert stays open until dismissAlert(). In both
// cases it is added to `alerts`.
void HeadlessApp::runModalAlert(const AlertText& text, std::function<void()> dismissed) {
    platform_.record("app.runModalAlert " + text.message + " | " + text.informative);
    alerts.push_back(text);
    if (autoDismiss_) {
        std::cerr << text.message << '\n' << text.informative << '\n';
        if (dismissed) dismissed();
        return;
    }
    openAlert = text;
    alertDismissed_ = std::move(dismissed);
}

bool HeadlessApp::dismissAlert() {
    if (!openAlert) return false;
    openAlert.reset();
    // The callback is taken out before it runs, so one that opens another alert does not have its
    // new callback wiped here.
    auto dismissed = std::move(alertDismissed_);
    alertDismissed_ = nullptr;
    if (dismissed) dismissed();
    return true;
}

ObservationToken HeadlessApp::monitorLeftMouseDown(std::function<void(const MouseDown&)> seen) {
    platform_.record("app.monitorLeftMouseDown");
    return mouseMonitors_.add(std::move(seen));
}

// The button state is set first, so monitors can read it as pressed while they run.
void HeadlessApp::pressMouse(const MouseDown& press) {
    leftMouseDown = true;
    mouseMonitors_.notify(press);
}

// Plays a click on the app's Dock icon. False before run(), when there is no delegate to ask;
// otherwise the delegate's answer. A window that was minimized but not closed still counts as
// visible, as minimize() leaves that flag set.
bool HeadlessApp::reopen() {
    if (!events_) return false;
    bool visible = false;
    for (auto* window : platform_.windows()) visible = visible || window->visible;
    return events_->applicationShouldHandleReopen(visible);
}

// True when the item could be chosen, even if it has no effect here. Of the standard actions only
// Hide and Quit change the application; the others are just recorded.
bool HeadlessApp::perform(const MenuItem& item) {
    if (item.isSeparator || !item.enabled) return false;
    if (item.standardAction) {
        platform_.record("menu.standardAction " + describe(*item.standardAction));
        switch (*item.standardAction) {
            // Sets the flag without calling hide(), so the journal gets no "app.hide" line,
            // whereas Quit goes through terminate() and adds "app.terminate".
            case StandardAction::Hide: hidden = true; break;
            case StandardAction::Quit: terminate(); break;
            default: break;
        }
        return true;
    }
    if (events_) events_->menuAction(item.action, item.attached);
    return true;
}

// The first item with the title decides: if it is disabled the result is false and no later item
// is tried. Menus sharing the same title are searched one after another.
bool HeadlessApp::chooseMenuItem(std::string_view menuTitle, std::string_view itemTitle) {
    for (const auto& menu : mainMenu) {
        if (menu.title != menuTitle) continue;
        for (const auto& item : menu.items)
            if (!item.isSeparator && item.title == itemTitle) return perform(item);
    }
    return false;
}

// The modifiers must match exactly. An empty key is turned away first, because it would match
// items whose key equivalent is empty. As with titles, the first matching item decides, even when
// it is disabled.
bool HeadlessApp::pressKey(std::string_view key, Modifier modifiers) {
    if (key.empty()) return false;
    for (const auto& menu : mainMenu)
        for (const auto& item : menu.items)
            if (!item.isSeparator && item.keyEquivalent == key && item.modifiers == modifiers) return perform(item);
    return false;
}

// ------------------------------------------------------------------ window

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, const WindowSpec& windowSpec, std::string name,
                               std::uintptr_t id)
    : spec(windowSpec), platform_(platform), name_(std::move(name)), id_(id) {
    // The frame is the content plus the title bar on top of it. resize() and setContentSize()
    // apply the same sum.
    frame_ = Rect{{0, 0}, {spec.contentSize.width, spec.contentSize.height + titleBarHeight}};
    // The standard buttons as the system lays them out: 14 by 16 points, 20 apart.
    buttons[WindowButton::Close] = Rect{{7, 6}, {14, 16}};
    buttons[WindowButton::Minimize] = Rect{{27, 6}, {14, 16}};
    buttons[WindowButton::Zoom] = Rect{{47, 6}, {14, 16}};
    buttonRow = Rect{{0, 0}, {frame_.size.width, titleBarHeight}};
    // Positions count upwards from the bottom edge, so the strip starts where the content ends:
    // for a content height of 600 its y is 600, whatever the height of the title bar.
    strip = Rect{{0, frame_.size.height - titleBarHeight}, {frame_.size.width, titleBarHeight}};
}

// Takes the window off the platform's list, so reopen() does not look at a destroyed one.
HeadlessWindow::~HeadlessWindow() { platform_.forget(this); }

void HeadlessWindow::setTitle(const std::string& newTitle) {
    platform_.record(name_ + ".setTitle " + newTitle);
    title = newTitle;
}

void HeadlessWindow::setTitleVisible(bool value) {
    platform_.record(name_ + ".setTitleVisible " + flag(value));
    titleVisible = value;
}

void HeadlessWindow::setTitlebarTransparent(bool value) {
    platform_.record(name_ + ".setTitlebarTransparent " + flag(value));
    titlebarTransparent = value;
}

void HeadlessWindow::setFullSizeContent(bool value) {
    platform_.record(name_ + ".setFullSizeContent " + flag(value));
    fullSizeContent = value;
}

// The title bar takes its height from the frame except in full screen. For a content height of 600
// this gives 600, and 600 plus titleBarHeight in full screen, as the frame itself is not changed
// on entering.
double HeadlessWindow::contentLayoutHeight() const {
    return fullScreen ? frame_.size.height : frame_.size.height - titleBarHeight;
}

void HeadlessWindow::setContent(WebView& view) {
    platform_.record(name_ + ".setContent");
    // Only a pointer is kept: the view belongs to its creator and must outlive its use here.
    content = &view;
}

void HeadlessWindow::setReleasedWhenClosed(bool value) {
    platform_.record(name_ + ".setReleasedWhenClosed " + flag(value));
    releasedWhenClosed = value;
}

void HeadlessWindow::center() {
    platform_.record(name_ + ".center");
    centered = true;
}

void HeadlessWindow::setFrameOrigin(Point origin) {
    platform_.record(name_ + ".setFrameOrigin " + number(origin.x) + "," + number(origin.y));
    frame_.origin = origin;
}

// A change made by the runtime. Unlike resize(), it updates the spec and sends no windowDidResize
// event.
void HeadlessWindow::setContentSize(Size size) {
    platform_.record(name_ + ".setContentSize " + number(size.width) + "x" + number(size.height));
    spec.contentSize = size;
    frame_.size = Size{size.width, size.height + titleBarHeight};
}

void HeadlessWindow::setFrameAutosaveName(const std::string& name) {
    platform_.record(name_ + ".setFrameAutosaveName " + name);
    autosaveName = name;
}

void HeadlessWindow::makeKeyAndOrderFront() {
    platform_.record(name_ + ".makeKeyAndOrderFront");
    visible = true;
    miniaturized = false;
}

// The call is recorded each time, but the event goes out only for a visible window, so closing
// twice does not announce it twice. During the event the window still counts as visible.
void HeadlessWindow::close() {
    platform_.record(name_ + ".close");
    if (!visible) return;
    if (events_) events_->windowWillClose();
    visible = false;
}

// Plays the user closing the window: the same event and state change as close(), with no journal
// line, so the journal shows which closes the runtime asked for.
void HeadlessWindow::userClose() {
    if (!visible) return;
    if (events_) events_->windowWillClose();
    visible = false;
}

void HeadlessWindow::zoom() {
    platform_.record(name_ + ".zoom");
    zoomed = !zoomed;
}

void HeadlessWindow::minimize() {
    platform_.record(name_ + ".minimize");
    miniaturized = true;
}

void HeadlessWindow::performDrag(const MouseDown& press) {
    platform_.record(name_ + ".performDrag " + number(press.location.x) + "," + number(press.location.y));
}

void HeadlessWindow::setBackgroundColor(const std::optional<Color>& color) {
    platform_.record(name_ + ".setBackgroundColor " + describe(color));
    backgroundColor = color;
}

void HeadlessWindow::setAppearance(const std::optional<Appearance>& value) {
    platform_.record(name_ + ".setAppearance " + describe(value));
    appearance = value;
}

// Absent for a button that was taken out of `buttons`, which lets a window without that button be
// played.
std::optional<Rect> HeadlessWindow::buttonFrame(WindowButton button) const {
    auto it = buttons.find(button);
    if (it == buttons.end()) return std::nullopt;
    return it->second;
}

void HeadlessWindow::setButtonOrigin(WindowButton button, Point origin) {
    platform_.record(name_ + ".setButtonOrigin " + describe(button) + " " + number(origin.x) + "," + number(origin.y));
    auto it = buttons.find(button);
    // Moves the button and keeps its size. For a button that is not in the map the call is
    // recorded and changes nothing.
    if (it != buttons.end()) it->second.origin = origin;
}

void HeadlessWindow::setButtonRowFrame(Rect frame) {
    platform_.record(name_ + ".setButtonRowFrame " + number(frame.origin.x) + "," + number(frame.origin.y) + " " +
                     number(frame.size.width) + "x" + number(frame.size.height));
    buttonRow = frame;
}

void HeadlessWindow::setTitleBarStripFrame(Rect frame) {
    platform_.record(name_ + ".setTitleBarStripFrame " + number(frame.origin.x) + "," + number(frame.origin.y) + " " +
                     number(frame.size.width) + "x" + number(frame.size.height));
    // Compared before the new frame is stored. Observers are told only of a real change, so one
    // that answers by setting the same frame again does not start an endless round.
    const bool changed = !strip || *strip != frame;
    strip = frame;
    // The system reports the change at once, from inside the call.
    if (changed) stripObservers_.notify();
}

ObservationToken HeadlessWindow::observeTitleBarStrip(std::function<void()> changed) {
    platform_.record(name_ + ".observeTitleBarStrip");
    return stripObservers_.add(std::move(changed));
}

// The sheet stays open until endSheetAlert() plays the user's answer; nothing is answered inside
// this call.
void HeadlessWindow::beginSheetAlert(const SheetAlert& alert, SheetAlertCompletion completion) {
    platform_.record(name_ + ".beginSheetAlert " + alert.text.message);
    sheetAlert = alert;
    sheetCompletion_ = std::move(completion);
}

bool HeadlessWindow::endSheetAlert(std::size_t button, std::string fieldText) {
    if (!sheetAlert) return false;
    sheetAlert.reset();
    // The sheet is cleared and its completion taken out before it runs, so that the completion can
    // begin another sheet without losing it.
    auto completion = std::move(sheetCompletion_);
    sheetCompletion_ = nullptr;
    if (completion) completion(button, std::move(fieldText));
    return true;
}

void HeadlessWindow::beginOpenPanelSheet(const OpenPanelOptions& options,
                                         std::function<void(OpenPanelResult)> completion) {
    platform_.record(name_ + ".beginOpenPanelSheet");
    openPanel = options;
    panelCompletion_ = std::move(completion);
}

// Plays the user's answer to the open panel; false when none is open. The stored state is cleared
// first, so the completion may open a new panel.
bool HeadlessWindow::endOpenPanel(OpenPanelResult result) {
    if (!openPanel) return false;
    openPanel.reset();
    auto completion = std::move(panelCompletion_);
    panelCompletion_ = nullptr;
    if (completion) completion(std::move(result));
    return true;
}

// Sends the event only on a real change of state, and after the flag is set, so a delegate that
// asks for contentLayoutHeight() gets the full-screen value.
void HeadlessWindow::enterFullScreen() {
    if (fullScreen) return;
    fullScreen = true;
    if (events_) events_->windowDidEnterFullScreen();
}

void HeadlessWindow::exitFullScreen() {
    if (!fullScreen) return;
    fullScreen = false;
    if (events_) events_->windowDidExitFullScreen();
}

// Plays the user resizing the window: the delegate is told, but there is no journal line and the
// spec keeps the size last requested by the runtime.
void HeadlessWindow::resize(Size contentSize) {
    frame_.size = Size{contentSize.width, contentSize.height + titleBarHeight};
    if (events_) events_->windowDidResize();
}

// ------------------------------------------------------------------ web view

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, WebViewConfiguration configuration, std::string name)
    : platform_(platform), configuration_(std::move(configuration)), name_(std::move(name)) {}

// Clearing the flag makes loads still waiting in the queue stop before they touch the destroyed
// view.
HeadlessWebView::~HeadlessWebView() {
    *alive_ = false;
    platform_.forget(this);
}

void HeadlessWebView::setEvents(WebViewEvents* events) {
    platform_.record(name_ + ".setEvents");
    events_ = events;
}

// The address stays provisional until commit(). Without playLoads nothing more happens by itself:
// the navigation is moved on through startProvisional(), commit() and finish(), or by
// completeLoad() for all three.
void HeadlessWebView::load(const std::string& url, std::chrono::seconds timeout) {
    platform_.record(name_ + ".load " + url + " " + std::to_string(timeout.count()));
    loads.emplace_back(url, timeout);
    provisional_ = url;
    if (platform_.options().playLoads) play(url);
}

// The page is kept but not played, even with playLoads. Its address on commit is the base URL, or
// "about:blank" without one.
void HeadlessWebView::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
    platform_.record(name_ + ".loadHTML " + baseURL.value_or("(no base)"));
    loadedHTML.push_back(html);
    provisional_ = baseURL.value_or("about:blank");
}

void HeadlessWebView::reload() {
    platform_.record(name_ + ".reload");
    ++reloads;
    // Before the first commit there is no address, so a reload is only recorded and counted.
    if (platform_.options().playLoads && url_) play(*url_);
}

void HeadlessWebView::stopLoading() {
    platform_.record(name_ + ".stopLoading");
    ++stops;
}

void HeadlessWebView::goBack() {
    platform_.record(name_ + ".goBack");
    if (!canGoBack()) return;
    // The index moves at once, before the navigation commits. That is how commit() knows a move
    // through the history: with A and B at index 1, going back sets index 0 and the target A,
    // which match, so B stays ahead for goForward().
    --historyIndex_;
    provisional_ = history_[historyIndex_];
    if (platform_.options().playLoads) play(history_[historyIndex_]);
}

void HeadlessWebView::goForward() {
    platform_.record(name_ + ".goForward");
    if (!canGoForward()) return;
    ++historyIndex_;
    provisional_ = history_[historyIndex_];
    if (platform_.options().playLoads) play(history_[historyIndex_]);
}

void HeadlessWebView::setPageZoom(double zoom) {
    platform_.record(name_ + ".setPageZoom " + number(zoom));
    zoom_ = zoom;
}

ObservationToken HeadlessWebView::observe(WebViewProperty property, std::function<void()> changed) {
    const char* names[] = {"title", "url", "themeColor", "underPageBackgroundColor"};
    // The names are picked by position, so the list must stay in the order of WebViewProperty.
    platform_.record(name_ + ".observe " + names[static_cast<int>(property)]);
    return observers_[property].add(std::move(changed));
}

void HeadlessWebView::changed(WebViewProperty property) {
    auto it = observers_.find(property);
    if (it != observers_.end()) it->second.notify();
}

void HeadlessWebView::setDrawsBackground(bool draws) {
    platform_.record(name_ + ".setDrawsBackground " + flag(draws));
    drawsBackground = draws;
}

void HeadlessWebView::setBackgroundColor(const std::optional<Color>& color) {
    platform_.record(name_ + ".setBackgroundColor " + describe(color));
    backgroundColor = color;
}

void HeadlessWebView::setAppearance(const std::optional<Appearance>& value) {
    platform_.record(name_ + ".setAppearance " + describe(value));
    appearance = value;
}

void HeadlessWebView::removeAllUserScripts() {
    platform_.record(name_ + ".removeAllUserScripts");
    userScripts.clear();
}

void HeadlessWebView::addUserScript(const std::string& source, UserScriptInjection when) {
    platform_.record(name_ + ".addUserScript " +
                     (when == UserScriptInjection::AtDocumentStart ? "documentStart" : "documentEnd"));
    userScripts.push_back({source, when});
}

void HeadlessWebView::evaluateJavaScript(const std::string& source, std::function<void(ScriptResult)> completion) {
    platform_.record(name_ + ".evaluateJavaScript " + source);
    evaluatedScripts.push_back(source);
    // The script is not run: when `scriptResults` is set it makes up the answer from the source,
    // and the completion is called before this method returns.
    if (completion && scriptResults) return completion(scriptResults(source));
    // No page runs here: a caller waiting for a result learns that nothing ran.
    if (completion) completion(ScriptResult{std::nullopt, std::string("no page runs on the headless platform")});
}

// The completion waits in a queue until answerAsyncCall() hands it a result, so a late answer, or
// one that does not come at all, can be played.
void HeadlessWebView::callAsyncJavaScript(const std::string& body, std::function<void(ScriptResult)> completion) {
    platform_.record(name_ + ".callAsyncJavaScript");
    asyncCalls.push_back(body);
    pendingAsync_.push_back(std::move(completion));
}

// Answers the oldest open call first; false when none is waiting. The completion leaves the queue
// before it runs, so it may start another call.
bool HeadlessWebView::answerAsyncCall(ScriptResult result) {
    if (pendingAsync_.empty()) return false;
    auto completion = std::move(pendingAsync_.front());
    pendingAsync_.pop_front();
    if (completion) completion(std::move(result));
    return true;
}

void HeadlessWebView::takeSnapshot(
    std::function<void(std::optional<std::string>, std::optional<std::string>)> completion) {
    platform_.record(name_ + ".takeSnapshot");
    pendingSnapshots_.push_back(std::move(completion));
}

// Works like answerAsyncCall(), for snapshots: the oldest request gets the image or the error.
bool HeadlessWebView::answerSnapshot(std::optional<std::string> png, std::optional<std::string> error) {
    if (pendingSnapshots_.empty()) return false;
    auto completion = std::move(pendingSnapshots_.front());
    pendingSnapshots_.pop_front();
    if (completion) completion(std::move(png), std::move(error));
    return true;
}

void HeadlessWebView::setAllowsBackForwardGestures(bool allows) {
    platform_.record(name_ + ".setAllowsBackForwardGestures " + flag(allows));
    backForwardGestures = allows;
}

void HeadlessWebView::setInspectable(bool value) {
    platform_.record(name_ + ".setInspectable " + flag(value));
    inspectable = value;
}

void HeadlessWebView::startProvisional(const std::optional<std::string>& url) {
    // Without an address the target set by load(), loadHTML() or a history move is kept.
    if (url) provisional_ = url;
    if (events_) events_->didStartProvisionalNavigation(*this);
}

void HeadlessWebView::commit() {
    // Copied before the reset, as it is still needed below. With no target the list and the
    // address stay as they are, and only the commit event is sent.
    const auto target = provisional_;
    provisional_.reset();
    if (target) {
        // A move through the history keeps the list; a new page cuts off what lay ahead.
        const bool historyMove = historyIndex_ < history_.size() && history_[historyIndex_] == *target;
        if (!historyMove) {
            // With A, B, C and the index at B, committing D cuts the list to A, B and then adds D
            // at index 2. Committing the current address again, as a reload does, leaves the list
            // alone.
            if (!history_.empty()) history_.resize(historyIndex_ + 1);
            history_.push_back(*target);
            historyIndex_ = history_.size() - 1;
        }
        // Observers of the address run before the delegate hears of the commit, so url_ is already
        // the new one in didCommitNavigation().
        changeURL(target);
    }
    if (events_) events_->didCommitNavigation(*this);
}

void HeadlessWebView::finish() {
    if (events_) events_->didFinishNavigation(*this);
}

// Ends a navigation that has not committed: the target is dropped and url_ keeps the address of
// the page still showing. The last argument tells the delegate that the failure was provisional;
// fail() passes false for one after the commit.
void HeadlessWebView::failProvisional(const NavigationError& error) {
    provisional_.reset();
    if (events_) events_->didFailNavigation(*this, error, true);
}

void HeadlessWebView::fail(const NavigationError& error) {
    if (events_) events_->didFailNavigation(*this, error, false);
}

// Plays a whole successful navigation, sending start, commit and finish in the order a delegate
// expects.
void HeadlessWebView::completeLoad(const std::optional<std::string>& url) {
    startProvisional(url);
    commit();
    finish();
}

void HeadlessWebView::readyToShow(const WindowFeatures& features) {
    if (events_) events_->webViewReadyToShow(*this, features);
}

void HeadlessWebView::terminateContentProcess() {
    if (events_) events_->webContentProcessDidTerminate(*this);
}

// As with the other change... methods, an equal value is ignored and observers run after the new
// one is stored.
void HeadlessWebView::changeTitle(const std::optional<std::string>& title) {
    if (title == title_) return;
    title_ = title;
    changed(WebViewProperty::Title);
}

void HeadlessWebView::changeURL(const std::optional<std::string>& url) {
    if (url == url_) return;
    url_ = url;
    changed(WebViewProperty::URL);
}

void HeadlessWebView::changeThemeColor(const std::optional<Color>& color) {
    if (color == themeColor_) return;
    themeColor_ = color;
    changed(WebViewProperty::ThemeColor);
}

void HeadlessWebView::changeUnderPageBackgroundColor(const std::optional<Color>& color) {
    if (color == underPage_) return;
    underPage_ = color;
    changed(WebViewProperty::UnderPageBackgroundColor);
}

// Plays a page's message to the runtime. Null means that no handler is registered under this name.
// Otherwise the result holds the reply, which may still be filled in later: the reply callback
// shares ownership, so a late answer has somewhere to go.
std::shared_ptr<PostedMessage> HeadlessWebView::postMessage(const std::string& handlerName, const std::string& body,
                                                            bool mainFrame,
                                                            const std::optional<std::string>& frameURL,
                                                            const WebView* sender) {
    if (!configuration_.messageHandler || configuration_.messageHandlerName != handlerName) return nullptr;
    auto posted = std::make_shared<PostedMessage>();
    ScriptReply reply([posted](std::optional<std::string> value, std::optional<std::string> error) {
        // Counted rather than just marked, so a handler that answers twice shows up as 2.
        ++posted->answers;
        posted->valueJson = std::move(value);
        posted->error = std::move(error);
    });
    ScriptMessage message;
    message.mainFrame = mainFrame;
    message.frameURL = frameURL;
    // Passing a sender makes the message appear to come from another view than the one whose
    // handler receives it.
    message.webView = sender ? sender : this;
    message.body = body;
    // A body that is not valid JSON is still delivered as text, with no parsed form.
    if (auto read = Platform::Json::tryParse(body))
        message.parsedBody = std::make_shared<const Platform::Json::Value>(std::move(*read));
    configuration_.messageHandler->didReceiveScriptMessage(message, reply);
    return posted;
}

// Asks the handler registered for the address's scheme; absent when there is none. The task lives
// only for this call, so the outcome holds just what the handler delivered before startTask()
// returned.
std::optional<SchemeOutcome> HeadlessWebView::requestScheme(const std::string& url) {
    const auto scheme = schemeOf(url);
    for (const auto& [name, handler] : configuration_.schemeHandlers) {
        if (!handler || schemeOf(name + ":") != scheme) continue;
        SchemeOutcome outcome;
        HeadlessSchemeTask task(url, outcome);
        handler->startTask(*this, task);
        return outcome;
    }
    return std::nullopt;
}

// Absent without a delegate, which play() treats as permission to go on.
std::optional<NavigationPolicy> HeadlessWebView::askAction(const NavigationAction& action) {
    if (!events_) return std::nullopt;
    return events_->decidePolicyForAction(*this, action);
}

std::optional<NavigationPolicy> HeadlessWebView::askResponse(const NavigationResponse& response) {
    if (!events_) return std::nullopt;
    return events_->decidePolicyForResponse(*this, response);
}

// Plays a load as queued work, so load() returns before any navigation event is sent. The order is
// policy, start, scheme request, then commit, title and finish, or a provisional failure. The weak
// flag is checked first because the view may be gone when the work runs.
void HeadlessWebView::play(const std::string& url) {
    std::weak_ptr<bool> alive = alive_;
    platform_.queue().post([this, alive, url] {
        auto still = alive.lock();
        if (!still || !*still) return;
        NavigationAction action;
        action.url = url;
        action.targetIsMainFrame = true;
        // Any answer but Allow ends the load here, before the start event and without a failure
        // event.
        if (auto policy = askAction(action); policy && *policy != NavigationPolicy::Allow) return;
        startProvisional(url);
        auto outcome = requestScheme(url);
        if (!outcome) {
            failProvisional({NavigationErrorKind::Other, "The headless platform has no network.", url});
            return;
        }
        // A handler that returned without finishing counts as failed too, because nothing can
        // arrive once its task is gone.
        if (outcome->error || !outcome->finished) {
            failProvisional({NavigationErrorKind::Other, "The requested file does not exist.", url});
            return;
        }
        commit();
        // Set after the commit, so the title change belongs to the new page. A page with no title
        // element leaves the title as it was.
        if (auto title = titleOf(outcome->body)) changeTitle(*title);
        platform_.record(name_ + ".served " + url + " " + std::to_string(outcome->body.size()) + " bytes");
        finish();
    });
}

// ------------------------------------------------------------------ platform

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : options_(std::move(options)),
      queue_(options_.startTime),
      host_(options_),
      app_(*this, options_),
      workspace_(*this),
      distributed_(*this),
      notifications_(*this, options_.notificationAuthorization),
      statusBar_(*this) {}

HeadlessPlatform::~HeadlessPlatform() {
    // Windows and views still alive belong to their owners; they must not call back.
    windows_.clear();
    webViews_.clear();
}

// Journal names follow the order of creation: "window", then "window2", "window3". The counter
// does not go down when a window is destroyed, so names and ids are not used again. The caller
// owns the window; the list holds a bare pointer until forget().
std::unique_ptr<Window> HeadlessPlatform::createWindow(const WindowSpec& spec) {
    ++windowsMade_;
    const std::string name = windowsMade_ == 1 ? "window" : "window" + std::to_string(windowsMade_);
    std::string style;
    if (spec.titled) style += " titled";
    if (spec.closable) style += " closable";
    if (spec.miniaturizable) style += " miniaturizable";
    if (spec.resizable) style += " resizable";
    record("platform.createWindow " + number(spec.contentSize.width) + "x" + number(spec.contentSize.height) + style);
    auto window = std::make_unique<HeadlessWindow>(*this, spec, name, windowsMade_);
    windows_.push_back(window.get());
    return window;
}

std::unique_ptr<WebView> HeadlessPlatform::createWebView(const WebViewConfiguration& configuration) {
    ++webViewsMade_;
    const std::string name = webViewsMade_ == 1 ? "webview" : "webview" + std::to_string(webViewsMade_);
    std::string schemes;
    for (const auto& entry : configuration.schemeHandlers) schemes += (schemes.empty() ? "" : ",") + entry.first;
    // Writes the configuration as one line in a fixed order. A missing store shows as "default",
    // and a missing message handler or an empty scheme list as "none".
    record("platform.createWebView store=" + configuration.websiteDataStore.value_or("default") +
           " agent=" + configuration.applicationNameForUserAgent +
           " fullscreen=" + flag(configuration.elementFullscreenEnabled) +
           " handler=" + (configuration.messageHandler ? configuration.messageHandlerName.value_or("") : "none") +
           " schemes=" + (schemes.empty() ? "none" : schemes));
    auto view = std::make_unique<HeadlessWebView>(*this, configuration, name);
    webViews_.push_back(view.get());
    return view;
}

std::unique_ptr<WebView> HeadlessPlatform::createWebViewForNewWindow(const NewWindowRequest& request) {
    // The engine prepares the new view's configuration from its opener's.
    WebViewConfiguration configuration;
    // The cast is unchecked, so `prepared` must hold a WebViewConfiguration. When it is null the
    // new view gets a default configuration.
    if (auto prepared = std::static_pointer_cast<WebViewConfiguration>(request.prepared)) configuration = *prepared;
    return createWebView(configuration);
}

namespace {
// A session whose answers come from a function; cancelling makes it answer nothing.
class FunctionFetcher final : public Fetcher {
public:
    explicit FunctionFetcher(std::function<std::optional<Fetched>(const std::string&, std::int64_t)> fetch)
        : fetch_(std::move(fetch)) {}
    std::optional<Fetched> get(const std::string& address, std::int64_t byteLimit) override {
        // Cancelling is looked at only before the function is called; an answer already being
        // fetched is still returned. The flag is atomic, so cancel() may come from another thread.
        if (cancelled_) return std::nullopt;
        return fetch_(address, byteLimit);
    }
    void cancel() override { cancelled_ = true; }

private:
    std::function<std::optional<Fetched>(const std::string&, std::int64_t)> fetch_;
    std::atomic<bool> cancelled_{false};
};
}  // namespace

// Without a function in the options this falls back to the runtime's own HTTP sessions, so fetches
// then use the real network.
std::unique_ptr<Fetcher> HeadlessPlatform::makeFetcher() {
    if (options_.fetch) return std::make_unique<FunctionFetcher>(options_.fetch);
    return RuntimePlatform::makeFetcher();
}

// Called by the window's destructor. A pointer that is not on the list, as after the platform
// cleared it, removes nothing.
void HeadlessPlatform::forget(HeadlessWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void HeadlessPlatform::forget(HeadlessWebView* view) {
    webViews_.erase(std::remove(webViews_.begin(), webViews_.end(), view), webViews_.end());
}

}  // namespace OrvoRuntime
