#include "OrvoRuntime/Chrome.hpp"

#include "OrvoCore/Theme.hpp"
#include "OrvoRuntime/Runtime.hpp"

namespace OrvoRuntime {

namespace {

std::optional<Color> recordColor(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto parsed = OrvoCore::ThemeColor::parse(*text);
    if (!parsed) return std::nullopt;
    return Color{parsed->red, parsed->green, parsed->blue, 1};
}

}  // namespace

bool WindowChrome::apply(bool titleBarHidden) {
    Window* window = app_.window();
    WebView* webView = app_.webView();
    const auto& record = app_.record();
    if (!window || !webView || !record) return false;
    Application& application = platform_.application();

    // The page's own light or dark preference follows the system, whatever the window's
    // appearance becomes below.
    webView->setAppearance(application.effectiveAppearance());

    const std::optional<Color> ground = pageGround_ ? pageGround_ : recordColor(record->backgroundColor);
    if (ground) {
        webView->setDrawsBackground(false);
        webView->setBackgroundColor(ground);
    }

    std::optional<Color> theme = recordColor(record->themeColor);
    if (!theme) theme = webView->themeColor();
    if (!theme) theme = webView->underPageBackgroundColor();

    const std::optional<Color> colour = titleBarHidden && ground ? ground : theme;
    if (colour && colour->alpha > 0.5) {
        window->setBackgroundColor(colour);
        // The same darkness test as the app's theme colours.
        const bool dark = OrvoCore::ThemeColor(colour->red, colour->green, colour->blue).isDark();
        const Appearance wanted = dark ? Appearance::Dark : Appearance::Light;
        if (window->appearanceSetting() != wanted) window->setAppearance(wanted);
    } else {
        if (window->appearanceSetting()) window->setAppearance(std::nullopt);
        window->setBackgroundColor(std::nullopt);
    }
    return true;
}

void WebAppDelegate::setPageGround(Color colour) {
    chrome_.setPageGround(colour);
    applyChrome();
}

void WebAppDelegate::applyChrome() {
    if (!chrome_.apply(titleBar_.hidden())) return;
    // A new colour or appearance can make the system lay the title bar out again and put
    // the buttons back: place them now and once more after that has happened.
    titleBar_.placeTrafficLights();
    std::weak_ptr<WebAppDelegate> weak = weak_from_this();
    platform_.mainQueue().post([weak] {
        if (auto self = weak.lock()) self->placeTrafficLights();
    });
}

}  // namespace OrvoRuntime
