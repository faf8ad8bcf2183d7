#pragma once
// The menu-bar item on Linux desktops: a StatusNotifierItem (org.kde.StatusNotifierItem)
// with its menu as a com.canonical.dbusmenu object, registered with the desktop's
// org.kde.StatusNotifierWatcher. Each item has a bus connection of its own, so the
// desktop sees it go when the item is destroyed. The title beside the icon is the Ayatana
// label extension (hosts without it show the icon and the tooltip only); the progress
// ring is drawn into the icon's pixels, in one colour (the desktop cannot tint it).
#include "OrvoDesktop/Linux/SessionBus.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OrvoRuntime::Linux {

class StatusBar final : public OrvoRuntime::StatusBar {
public:
    struct Options {
        // The item's id for the desktop (the application id) and its title (the app's name).
        std::string id;
        std::string title;
        // A menu entry the user chose: an enabled entry with a runtime action or a
        // standard action. Runs on the main context after the desktop got its answer.
        std::function<void(const MenuItem& item)> chosen;
        // The ring's colour; the track is drawn in it at alpha 0.3. Light by default, for
        // the dark panels of the usual desktops.
        Color ringColor{1, 1, 1, 1};
    };

    // Without a bus, items are logged no-ops. Without a watcher on the bus, an item waits
    // (exported) and registers when one appears.
    StatusBar(std::shared_ptr<SessionBus> bus, Options options, ServiceLog log);
    ~StatusBar() override;

    std::unique_ptr<StatusItem> createItem() override;

    // The ring for a progress (clamped to 0...1, NaN as 0) as the desktop takes icon
    // pixels: `size` x `size`, ARGB32 in network byte order, not premultiplied. The
    // drawing is that of a 16 x 16 image scaled to the size.
    static std::vector<std::uint8_t> ringPixels(double progress, int size, const Color& color);
    // The sizes offered to the desktop.
    static constexpr int ringSizes[] = {16, 22, 32, 48};

    // A menu entry's title as a dbusmenu label (underscores are not mnemonics).
    static std::string menuLabel(const std::string& title);

private:
    std::shared_ptr<SessionBus> bus_;
    Options options_;
    ServiceLog log_;
    int created_ = 0;
};

}  // namespace OrvoRuntime::Linux
