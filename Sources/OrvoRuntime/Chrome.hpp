#pragma once
// The main window's colours: the window behind the (transparent) title bar takes the
// app's colour, its light or dark appearance follows how dark that colour is, and the web
// view's own ground takes the page's colour so that nothing white flashes before the page
// paints.
#include "OrvoRuntime/AppParts.hpp"
#include "OrvoRuntime/Platform.hpp"

#include <optional>

namespace OrvoRuntime {

class WindowChrome {
public:
    WindowChrome(RuntimePlatform& platform, const AppParts& app) : platform_(platform), app_(app) {}
    WindowChrome(const WindowChrome&) = delete;
    WindowChrome& operator=(const WindowChrome&) = delete;

    // Colours the window and the web view; `titleBarHidden` says whether the page's ground
    // shows behind the title bar. False when there is no window, view or record yet.
    bool apply(bool titleBarHidden);
    // The colour the page asked for its ground ("window.background"); it replaces the
    // record's background colour from the next `apply` on.
    void setPageGround(Color colour) { pageGround_ = colour; }
    const std::optional<Color>& pageGround() const { return pageGround_; }

private:
    RuntimePlatform& platform_;
    const AppParts& app_;
    std::optional<Color> pageGround_;
};

}  // namespace OrvoRuntime
