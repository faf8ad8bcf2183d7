// The title bar of the main window: hidden over in-scope pages of apps that ask for it,
// with the window buttons floating over the page where the record places them, window
// moves and the title-bar double click started from the page's own drag regions.
#include "OrvoRuntime/Runtime.hpp"

#include <cmath>

namespace OrvoRuntime {

void WebAppDelegate::applyTitleBar() {
    if (!window) return;
    const bool hidden = hidesTitleBar();
    window->setFullSizeContent(hidden);
    window->setTitleVisible(!hidden);
    placeTrafficLights();
    if (hidden && !mouseMonitor) {
        // Every left press of the application, in any window, so that a later drag request
        // from the page can start from it. Installed once, kept for the life of the process.
        std::weak_ptr<WebAppDelegate> weak = weak_from_this();
        mouseMonitor = platform_.application().monitorLeftMouseDown([weak](const MouseDown& press) {
            if (auto self = weak.lock()) self->lastMouseDown = press;
        });
    }
}

void WebAppDelegate::placeTrafficLights() {
    const auto lights = trafficLights();
    if (!lights || !window) return;
    const auto close = window->buttonFrame(WindowButton::Close);
    const auto minimize = window->buttonFrame(WindowButton::Minimize);
    const auto zoom = window->buttonFrame(WindowButton::Zoom);
    if (!close || !minimize || !zoom) return;
    const auto strip = window->titleBarStripFrame();
    if (!strip) return;
    // Resizing the strip reports a change of its frame, which lands here again.
    if (placingLights) return;
    placingLights = true;

    if (!lightsObserver) {
        std::weak_ptr<WebAppDelegate> weak = weak_from_this();
        lightsObserver = window->observeTitleBarStrip([weak] {
            if (auto self = weak.lock()) self->placeTrafficLights();
        });
    }

    const double height = 2 * lights->y + close->height();
    const Rect fitted{{strip->minX(), window->frame().height() - height}, {strip->width(), height}};
    window->setTitleBarStripFrame(fitted);
    window->setButtonRowFrame(Rect{{0, 0}, {fitted.width(), fitted.height()}});

    // The system's own spacing between the buttons is kept.
    const double spacing = minimize->minX() - close->minX();
    const double buttonY = std::round((height - close->height()) / 2);
    window->setButtonOrigin(WindowButton::Close, Point{lights->x, buttonY});
    window->setButtonOrigin(WindowButton::Minimize, Point{lights->x + spacing, buttonY});
    window->setButtonOrigin(WindowButton::Zoom, Point{lights->x + 2 * spacing, buttonY});
    placingLights = false;
}

bool WebAppDelegate::dragWindow() {
    if (!record || !record->window.hidesTitleBar() || !window) return false;
    if (!lastMouseDown || lastMouseDown->windowId != window->id()) return false;
    if (!platform_.application().isLeftMouseButtonDown()) return false;
    window->performDrag(*lastMouseDown);
    return true;
}

void WebAppDelegate::titleBarDoubleClick() {
    if (!record || !record->window.hidesTitleBar() || !window) return;
    const auto setting = platform_.host().titleBarDoubleClickSetting();
    const OrvoCore::TitleBarDoubleClick action(setting ? std::optional<std::string_view>(*setting) : std::nullopt);
    if (action == OrvoCore::TitleBarDoubleClick::zoom)
        window->zoom();
    else if (action == OrvoCore::TitleBarDoubleClick::minimize)
        window->minimize();
}

void WebAppDelegate::windowDidEnterFullScreen() { sendInsets(); }

void WebAppDelegate::windowDidExitFullScreen() {
    placeTrafficLights();
    sendInsets();
}

void WebAppDelegate::windowDidResize() { placeTrafficLights(); }

}  // namespace OrvoRuntime
