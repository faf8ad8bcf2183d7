/*
 * Turns the page's JSON description into a status-bar button with a menu, and passes the user's
 * picks back to the page. Each call of MenuBarItem::set builds a complete StatusButton and Menu
 * and hands both over in one update, so only the item itself carries over from an earlier
 * description. Menu items name their action as text, matching the WebAppDelegate methods further
 * down, and page entries attach their id for the "tray" event.
 */
#include "OrvoRuntime/StatusMenu.hpp"

#include "OrvoRuntime/Runtime.hpp"

#include "Platform/Json.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace OrvoRuntime {

namespace {

// Limits in user-perceived characters, and how many menu elements are looked at.
constexpr std::size_t titleLimit = 40;
constexpr std::size_t toolTipLimit = 200;
constexpr std::size_t entryTitleLimit = 80;
constexpr std::size_t entriesExamined = 30;

// Within 0...1; below 0 and not-a-number give 0.
double clampProgress(double progress) {
    // Negated because every comparison with not-a-number is false: `progress <= 0` would let it
    // through.
    if (!(progress > 0)) return 0;
    return progress > 1 ? 1 : progress;
}

// The page's entries: only an array of objects counts, and of it the first 30 elements.
void addPageEntries(Menu& menu, const Platform::Json::Value* entries) {
    if (!entries || !entries->is_array()) return;
    // One element that is not an object rejects the whole list, even past the 30th. Checking
    // before adding keeps a bad list from leaving half a menu.
    for (const auto& entry : *entries)
        if (!entry.is_object()) return;
    std::size_t examined = 0;
    for (const auto& entry : *entries) {
        // Counts elements looked at, not items added: separators and entries skipped for want of a
        // title use up the limit too.
        if (examined++ == entriesExamined) break;
        if (Platform::Json::booleanMember(entry, "separator") == true) {
            menu.items.push_back(MenuItem::separator());
            continue;
        }
        const auto title = Platform::Json::stringMember(entry, "title");
        if (!title) continue;
        MenuItem item;
        item.title = Platform::Text::prefix(*title, entryTitleLimit);
        if (const auto id = Platform::Json::stringMember(entry, "id")) {
            item.action = std::string(MenuBarItem::pickAction);
            item.attached = *id;
            // Only an explicit true disables the entry; a missing "disabled" leaves it enabled.
            item.enabled = Platform::Json::booleanMember(entry, "disabled") != true;
        } else {
            item.enabled = false;
        }
        menu.items.push_back(std::move(item));
    }
}

}  // namespace

void MenuBarItem::set(const Platform::Json::Value& description) {
    const auto& record = app_.record();
    if (!record) return;
    if (Platform::Json::booleanMember(description, "clear") == true) {
        // Destroying the item takes it off the bar.
        item_.reset();
        return;
    }
    if (!item_) item_ = platform_.statusBar().createItem();
    if (!item_) return;

    const auto progress = Platform::Json::numberMember(description, "progress");
    // The empty text counts as no title.
    std::optional<std::string> title;
    if (const auto text = Platform::Json::stringMember(description, "title"); text && !text->empty())
        title = Platform::Text::prefix(*text, titleLimit);

    StatusButton button;
    if (progress) button.ringProgress = clampProgress(*progress);
    button.imageLeading = title.has_value();
    // With progress, "Sync" becomes " Sync", which keeps the text off the ring; progress alone
    // shows no text, and with neither the app's name stands in. Progress 0 still counts as given.
    if (title)
        button.title = progress ? " " + *title : *title;
    else
        button.title = progress ? std::string() : record->name;
    if (const auto toolTip = Platform::Json::stringMember(description, "tooltip"))
        button.toolTip = Platform::Text::prefix(*toolTip, toolTipLimit);

    Menu menu;
    addPageEntries(menu, Platform::Json::member(description, "menu"));
    // Added only after page entries, so the menu never opens with this divider.
    if (!menu.items.empty()) menu.items.push_back(MenuItem::separator());
    MenuItem open;
    open.title = "Open " + record->name;
    open.action = std::string(openAction);
    menu.items.push_back(std::move(open));
    MenuItem quit;
    quit.title = "Quit " + record->name;
    quit.standardAction = StandardAction::Quit;
    menu.items.push_back(std::move(quit));

    item_->update(button, menu);
}

void WebAppDelegate::setTray(const Platform::Json::Value& description) { menuBarItem_.set(description); }

void WebAppDelegate::trayItemPicked(const std::optional<std::string>& id) {
    if (id) dispatch("tray", {{"id", *id}});
}

void WebAppDelegate::openFromTray() { bringAppForward(*this); }

RingImage WebAppDelegate::ring(double progress) {
    RingImage image;
    image.progress = clampProgress(progress);
    // Angles are in degrees, starting at 90 and falling as progress grows: 0.25 runs from 90 to 0,
    // and 1 runs from 90 to -270, a full turn. At 0 there is no arc.
    if (image.progress > 0)
        image.arc = RingImage::Arc{90, 90 - 360 * image.progress, image.progress < 1};
    return image;
}

}  // namespace OrvoRuntime
