/*
 * Puts a badge label on the application at once and writes its number to the registry at a limited
 * rate. The page's count and the title's count both end in show, which replaces the waiting number
 * and either calls storePending directly or schedules it on the main queue. The delegate's methods
 * at the end only forward to this object.
 */
#include "OrvoRuntime/Badge.hpp"

#include "OrvoCore/Catalog.hpp"
#include "OrvoRuntime/Runtime.hpp"

#include <cmath>

namespace OrvoRuntime {

namespace {

// The Dock label for a count: none below 1, else its decimal text.
std::optional<std::string> countLabel(std::int64_t count) {
    if (count < 1) return std::nullopt;
    return std::to_string(count);
}

}  // namespace

void DockBadge::set(std::optional<std::int64_t> count) {
    if (count)
        show(countLabel(*count), *count);
    else
        show(std::string("\u2022"), 1);  // a badge without a number: the bullet
}

void DockBadge::fromTitle(const std::string& title) {
    const auto& record = app_.record();
    if (!record || !record->badgeFromTitle.value_or(false)) return;
    if (!record->allows(OrvoCore::Capability::badge)) return;
    WebView* view = app_.webView();
    const auto current = view ? view->url() : std::nullopt;
    const auto url = current ? Platform::Url::parse(*current) : std::nullopt;
    const auto scope = app_.scopeURL();
    if (!url || !scope || !OrvoCore::Scope::contains(*url, *scope)) return;
    const std::int64_t count = OrvoCore::TitleBadge::count(title);
    // Compared with the last title count, not the badge shown: after the page sets its own badge,
    // a title with an unchanged count leaves that badge alone.
    if (count == titleCount_) return;
    titleCount_ = count;
    show(countLabel(count), count);
}

// Shows the label, then stores the number: at once, or, within a burst of changes, once
// writeInterval has passed since the last write.
void DockBadge::show(const std::optional<std::string>& label, std::int64_t stored) {
    platform_.application().setDockBadge(label);
    pending_ = stored;
    // The store already scheduled will read the number just put in pending_.
    if (scheduled_) return;
    MainQueue& queue = platform_.mainQueue();
    const double interval = std::chrono::duration<double>(writeInterval).count();
    const double since = lastWrite_ ? queue.now().secondsSince1970 - *lastWrite_ : interval;
    // A negative difference means the clock was set back; storing now avoids a wait longer than
    // the interval.
    if (since >= interval || since < 0) return storePending();
    scheduled_ = true;
    // Rounded up so the timer is not asked to fire early: 0.0505 s after a write, 149.5 ms remain
    // and the wait is 150.
    const auto wait = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil((interval - since) * 1000)));
    queue.postAfter(wait, lifetime_.guard(std::function<void()>([this] { storePending(); })));
}

void DockBadge::storePending() {
    scheduled_ = false;
    const auto& record = app_.record();
    // Without a record the number stays pending for a later call.
    if (!pending_ || !record) return;
    registry_.setBadge(record->id, *pending_);
    pending_.reset();
    lastWrite_ = platform_.mainQueue().now().secondsSince1970;
    // Posted after the write, so a listener that reads the registry finds the new number.
    platform_.distributedNotifications().post(std::string(OrvoCore::Registry::changedNotification), "{}");
}

void WebAppDelegate::setBadge(std::optional<std::int64_t> count) { dockBadge_.set(count); }

void WebAppDelegate::badge(const std::string& title) { dockBadge_.fromTitle(title); }

void WebAppDelegate::storePendingBadge() { dockBadge_.storePending(); }

}  // namespace OrvoRuntime
