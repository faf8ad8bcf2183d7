#pragma once
// The menu-bar item: built anew from the page's description on every "tray.set", with its
// progress ring and its menu of the page's entries, "Open" and "Quit".
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"
#include "Platform/Json.hpp"

#include <memory>
#include <string_view>

namespace OrvoRuntime {

class MenuBarItem {
public:
    // The runtime actions of the item's menu entries.
    static constexpr std::string_view pickAction = "trayItemPicked";
    static constexpr std::string_view openAction = "openFromTray";

    MenuBarItem(RuntimePlatform& platform, const AppParts& app) : platform_(platform), app_(app) {}
    MenuBarItem(const MenuBarItem&) = delete;
    MenuBarItem& operator=(const MenuBarItem&) = delete;

    // Creates, rebuilds or (with "clear") removes the item from the page's description.
    void set(const Platform::Json::Value& description);
    // Whether the item is on the bar.
    bool shown() const { return static_cast<bool>(item_); }

private:
    RuntimePlatform& platform_;
    const AppParts& app_;
    std::unique_ptr<StatusItem> item_;
};

}  // namespace OrvoRuntime
