/*
 * Decides whether the window's title bar is hidden, places the window buttons over the page and
 * tells the page how much room they take. hidden() is the base: trafficLights() gives a place only
 * while it holds, and both insets() and placeTrafficLights() build on that place. apply() brings
 * the window in line and starts recording left presses, which drag() needs, so no drag can start
 * before an apply() that hides the bar. Resizes, leaving full screen and changes of the strip's
 * frame place the buttons again.
 */
#include "OrvoRuntime/TitleBar.hpp"

#include "OrvoRuntime/Runtime.hpp"

#include <cmath>

namespace OrvoRuntime {

using OrvoCore::TrafficLights;
using OrvoCore::WindowInsets;

namespace {

// At least 0; a value that is not a number counts as 0.
double atLeastZero(double value) { return value >= 0 ? value : 0; }

}  // namespace

bool TitleBar::hidden() const {
    const auto& record = app_.record();
    if (!record || !record->window.hidesTitleBar()) return false;
    WebView* view = app_.webView();
    const auto current = view ? view->url() : std::nullopt;
    // No address yet counts as hidden. Once there is one, it must parse and lie inside a known
    // scope.
    if (!current) return true;
    const auto url = Platform::Url::parse(*current);
    const auto scope = app_.scopeURL();
    return url && scope && OrvoCore::Scope::contains(*url, *scope);
}

std::optional<TrafficLights> TitleBar::trafficLights() {
    Window* window = app_.window();
    if (!window || !hidden() || window->isFullScreen()) return std::nullopt;
    double systemX = 9.0;
    // Measured before placeTrafficLights first moves the button, then kept, since a later reading
    // would return the place given here. If there is no close button, 9.0 serves for this call
    // only and the next call tries again.
    if (systemLightsX_) {
        systemX = *systemLightsX_;
    } else if (const auto close = window->buttonFrame(WindowButton::Close)) {
        systemX = close->minX();
        systemLightsX_ = systemX;
    }
    // hidden() was true above, which requires a record, so the dereference needs no check of its
    // own.
    if (const auto& stored = app_.record()->window.trafficLights) return stored;
    return TrafficLights::standard(systemX);
}

WindowInsets TitleBar::insets() {
    const auto& record = app_.record();
    if (!record) return WindowInsets();
    Window* window = app_.window();
    if (!window) return WindowInsets::estimate(record->window.hidesTitleBar());
    const auto zoom = window->buttonFrame(WindowButton::Zoom);
    if (const auto lights = trafficLights(); lights && zoom) {
        const auto mini = window->buttonFrame(WindowButton::Minimize);
        const double miniX = mini ? mini->minX() : zoom->minX() - 20;
        // Left margin, two button steps, the last button's width and 10 to spare: x 20, a step of
        // 20 and width 14 give 20 + 40 + 14 + 10 = 84.
        const double controlsWidth = atLeastZero(std::ceil(lights->x + 2 * (zoom->minX() - miniX) + zoom->width() + 10));
        const double titleBarHeight = atLeastZero(std::round(2 * lights->y + zoom->height()));
        return WindowInsets(titleBarHeight, controlsWidth);
    }
    // Reached when the bar is shown, in full screen, or without a zoom button; 68 then stands in
    // for a missing button's right edge.
    const double rightEdge = zoom ? zoom->maxX() : 68;
    return WindowInsets(hidden(), window->isFullScreen(), window->frame().height() - window->contentLayoutHeight(),
                        rightEdge);
}

void TitleBar::apply() {
    Window* window = app_.window();
    if (!window) return;
    const bool hide = hidden();
    window->setFullSizeContent(hide);
    window->setTitleVisible(!hide);
    placeTrafficLights();
    if (hide && !mouseMonitor_) {
        // Every left press of the application, in any window, so that a later drag request
        // from the page can start from it. Installed once; the token ends it with this object.
        mouseMonitor_ = platform_.application().monitorLeftMouseDown([this](const MouseDown& press) {
            lastMouseDown_ = press;
        });
    }
}

void TitleBar::placeTrafficLights() {
    // Asked first, so the system's close-button position is measured before anything below moves
    // it.
    const auto lights = trafficLights();
    Window* window = app_.window();
    if (!lights || !window) return;
    const auto close = window->buttonFrame(WindowButton::Close);
    const auto minimize = window->buttonFrame(WindowButton::Minimize);
    const auto zoom = window->buttonFrame(WindowButton::Zoom);
    // All three buttons and the strip must be there before anything changes, so a placement is
    // never left half done.
    if (!close || !minimize || !zoom) return;
    const auto strip = window->titleBarStripFrame();
    if (!strip) return;
    // Resizing the strip reports a change of its frame, which lands here again.
    if (placingLights_) return;
    // Every early return lies above this line. One added below must clear the flag, or no later
    // placement would run.
    placingLights_ = true;

    // The token ends the observation with this object.
    if (!lightsObserver_) lightsObserver_ = window->observeTitleBarStrip([this] { placeTrafficLights(); });

    // Equal space above and below the buttons: y 10 and height 14 give a strip of 34. In a window
    // 800 high it starts at 766, since y counts from the bottom.
    const double height = 2 * lights->y + close->height();
    const Rect fitted{{strip->minX(), window->frame().height() - height}, {strip->width(), height}};
    window->setTitleBarStripFrame(fitted);
    window->setButtonRowFrame(Rect{{0, 0}, {fitted.width(), fitted.height()}});

    // The system's own spacing between the buttons is kept.
    const double spacing = minimize->minX() - close->minX();
    const double buttonY = std::round((height - close->height()) / 2);
    // Places derive from lights->x and the spacing alone, so repeating this does not drift: x 20
    // and spacing 20 always give 20, 40 and 60.
    window->setButtonOrigin(WindowButton::Close, Point{lights->x, buttonY});
    window->setButtonOrigin(WindowButton::Minimize, Point{lights->x + spacing, buttonY});
    window->setButtonOrigin(WindowButton::Zoom, Point{lights->x + 2 * spacing, buttonY});
    placingLights_ = false;
}

bool TitleBar::drag() {
    const auto& record = app_.record();
    Window* window = app_.window();
    // Asks the record rather than hidden(), so the scope of the current page plays no part here.
    if (!record || !record->window.hidesTitleBar() || !window) return false;
    if (!lastMouseDown_ || lastMouseDown_->windowId != window->id()) return false;
    // The page's request comes after the press, and the button may have been released by then.
    if (!platform_.application().isLeftMouseButtonDown()) return false;
    window->performDrag(*lastMouseDown_);
    return true;
}

void TitleBar::doubleClick() {
    const auto& record = app_.record();
    Window* window = app_.window();
    if (!record || !record->window.hidesTitleBar() || !window) return;
    const auto setting = platform_.host().titleBarDoubleClickSetting();
    // The view points into `setting`, which must therefore stay alive as long as `action` is
    // compared.
    const OrvoCore::TitleBarDoubleClick action(setting ? std::optional<std::string_view>(*setting) : std::nullopt);
    if (action == OrvoCore::TitleBarDoubleClick::zoom)
        window->zoom();
    else if (action == OrvoCore::TitleBarDoubleClick::minimize)
        window->minimize();
}

// ------------------------------------------------------------------ the delegate's routes

bool WebAppDelegate::hidesTitleBar() const { return titleBar_.hidden(); }

std::optional<TrafficLights> WebAppDelegate::trafficLights() { return titleBar_.trafficLights(); }

WindowInsets WebAppDelegate::insets() { return titleBar_.insets(); }

void WebAppDelegate::applyTitleBar() { titleBar_.apply(); }

void WebAppDelegate::placeTrafficLights() { titleBar_.placeTrafficLights(); }

bool WebAppDelegate::dragWindow() { return titleBar_.drag(); }

void WebAppDelegate::titleBarDoubleClick() { titleBar_.doubleClick(); }

// Nothing to place here: trafficLights() gives no position in full screen.
void WebAppDelegate::windowDidEnterFullScreen() { sendInsets(); }

void WebAppDelegate::windowDidExitFullScreen() {
    // Placed before the insets are sent, because insets() reads the button frames.
    placeTrafficLights();
    sendInsets();
}

// The strip's y comes from the window's height, so a new size needs a new fit.
void WebAppDelegate::windowDidResize() { placeTrafficLights(); }

}  // namespace OrvoRuntime
