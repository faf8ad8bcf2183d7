// Where the main web view's navigations go, what new windows become, and popup windows.
#include "OrvoRuntime/Navigation.hpp"
#include "OrvoRuntime/OpenPolicy.hpp"
#include "Platform/Numbers.hpp"
#include "RuntimeFixture.hpp"

namespace RuntimeTest {
namespace {

AppRecord appWithAlso() {
    auto record = makeRecord();
    record.also = std::vector<std::string>{"https://accounts.example.com/"};
    return record;
}

NavigationAction action(std::optional<std::string> url, NavigationType type = NavigationType::LinkActivated,
                        std::optional<bool> mainFrame = true) {
    NavigationAction out;
    out.url = std::move(url);
    out.type = type;
    out.targetIsMainFrame = mainFrame;
    return out;
}

class Navigation : public RuntimeFixture {
protected:
    std::vector<std::string>& opened() { return platform->workspaceState().opened; }
};

TEST_F(Navigation, MainViewActions) {
    startWith(appWithAlso());
    using P = NavigationPolicy;
    using T = NavigationType;
    struct Case {
        NavigationAction action;
        P policy;
        std::optional<std::string> opened;
    };
    auto download = action("https://mail.example.com/report.pdf");
    download.shouldPerformDownload = true;
    auto mailDownload = action("mailto:a@example.com");
    mailDownload.shouldPerformDownload = true;
    const std::vector<Case> cases{
        {action(std::nullopt), P::Cancel, std::nullopt},
        {action("https:///nohost"), P::Cancel, std::nullopt},
        {action("https://mail.example.com/inbox/2"), P::Allow, std::nullopt},
        // A click out of the scope goes to the browser; a script or an inner frame stays.
        {action("https://news.example.org/a?b=1"), P::Cancel, "https://news.example.org/a?b=1"},
        {action("HTTPS://news.example.org/"), P::Cancel, "HTTPS://news.example.org/"},
        {action("https://news.example.org/", T::Other), P::Allow, std::nullopt},
        {action("https://news.example.org/", T::FormSubmitted), P::Allow, std::nullopt},
        {action("https://news.example.org/", T::LinkActivated, false), P::Allow, std::nullopt},
        {action("https://news.example.org/", T::LinkActivated, std::nullopt), P::Allow, std::nullopt},
        // An "also" origin is a scope of its own.
        {action("https://accounts.example.com/signin"), P::Allow, std::nullopt},
        {action("about:blank"), P::Allow, std::nullopt},
        {action("data:text/html,hi"), P::Allow, std::nullopt},
        {action("blob:https://mail.example.com/0f8f"), P::Allow, std::nullopt},
        {action("orvo-app://app/index.html"), P::Allow, std::nullopt},
        {download, P::Download, std::nullopt},
        // Other schemes go to the system, even from scripts, and never count as downloads.
        {action("mailto:someone@example.com"), P::Cancel, "mailto:someone@example.com"},
        {action("tel:+15551234", T::Other), P::Cancel, "tel:+15551234"},
        {mailDownload, P::Cancel, "mailto:a@example.com"},
        {action("orvo-0f8fad5b-d9cb-469f-a165-70867728950e://command/compose"), P::Cancel,
         "orvo-0f8fad5b-d9cb-469f-a165-70867728950e://command/compose"},
        // ... but never a local file, a file-system view or a program.
        {action("file:///etc/passwd"), P::Cancel, std::nullopt},
        {action("FILE:///Users/me/Downloads/run.command", T::Other), P::Cancel, std::nullopt},
        {action("smb://attacker.example/share"), P::Cancel, std::nullopt},
        {action("ssh://attacker.example"), P::Cancel, std::nullopt},
        {action("x-man-page://ls"), P::Cancel, std::nullopt},
    };
    for (const auto& c : cases) {
        opened().clear();
        const std::string name = c.action.url.value_or("(no address)");
        EXPECT_EQ(delegate->decidePolicyForAction(view(), c.action), c.policy) << name;
        if (c.opened)
            EXPECT_EQ(opened(), std::vector<std::string>{*c.opened}) << name;
        else
            EXPECT_TRUE(opened().empty()) << name;
    }
}

TEST_F(Navigation, ResponsesTheViewCannotShowBecomeDownloads) {
    startWith(makeRecord());
    NavigationResponse shown;
    shown.mimeType = "text/html";
    NavigationResponse other;
    other.mimeType = "application/x-tar";
    other.canShowMIMEType = false;
    EXPECT_EQ(delegate->decidePolicyForResponse(view(), shown), NavigationPolicy::Allow);
    EXPECT_EQ(delegate->decidePolicyForResponse(view(), other), NavigationPolicy::Download);
}

TEST(NavigationSchemes, LocalSchemesNeverGoOutside) {
    using namespace OrvoRuntime;
    for (const char* scheme : {"file", "File", "resource", "smb", "sftp", "admin", "trash", "ssh", "vscode", ""})
        EXPECT_FALSE(OpenPolicy::allowsScheme(scheme)) << scheme;
    for (const char* scheme : {"mailto", "tel", "sms", "facetime", "https", "orvo-mail", "slack", "zoommtg"})
        EXPECT_TRUE(OpenPolicy::allowsScheme(scheme)) << scheme;
    // Addresses: the scheme is read as the address standard writes it, and checked.
    EXPECT_EQ(OpenPolicy::schemeToOpen("MailTo:a@example.com"), "mailto");
    EXPECT_EQ(OpenPolicy::schemeToOpen("orvo-mail+x.y://open"), "orvo-mail+x.y");
    for (const char* address : {"FILE:///etc/passwd", "smb://host/share", "no scheme at all", ":x", "1tel:5",
                                "a b:c", "/etc/passwd", ""})
        EXPECT_EQ(OpenPolicy::schemeToOpen(address), std::nullopt) << address;

    // The headless workspace asks it too: a refused address is never opened.
    HeadlessPlatform platform;
    EXPECT_FALSE(platform.workspace().open("file:///etc/passwd"));
    EXPECT_TRUE(platform.workspace().open("mailto:a@example.com"));
    EXPECT_EQ(platform.workspaceState().opened, std::vector<std::string>{"mailto:a@example.com"});
}

// ------------------------------------------------------------------ new windows

class NewWindows : public Navigation {
protected:
    NewWindowRequest request(std::optional<std::string> url, bool clicked, WindowFeatures features = {}) {
        NewWindowRequest out;
        out.action = action(std::move(url), clicked ? NavigationType::LinkActivated : NavigationType::Other,
                            std::nullopt);
        out.features = features;
        // The engine prepares the new view from its opener's configuration.
        out.prepared = std::make_shared<WebViewConfiguration>(view().configuration());
        return out;
    }
    HeadlessWebView& popupView(std::size_t i = 0) { return *platform->webViews().at(i + 1); }
    HeadlessWindow& popupWindow(std::size_t i = 0) { return *platform->windows().at(i + 1); }
};

TEST_F(NewWindows, DecidedByScopeClickAndSize) {
    startWith(appWithAlso());
    // A click inside the scope loads in the same view.
    EXPECT_EQ(delegate->createWebView(view(), request("https://mail.example.com/thread/1", true)), nullptr);
    EXPECT_EQ(view().loads.back().first, "https://mail.example.com/thread/1");
    EXPECT_EQ(view().loads.back().second, std::chrono::seconds(60));
    // A click outside it opens the browser.
    EXPECT_EQ(delegate->createWebView(view(), request("https://news.example.org/", true)), nullptr);
    EXPECT_EQ(opened(), std::vector<std::string>{"https://news.example.org/"});
    // ... and so does a script's window without a size.
    EXPECT_EQ(delegate->createWebView(view(), request("https://news.example.org/b", false)), nullptr);
    EXPECT_EQ(opened().back(), "https://news.example.org/b");
    // A click without an address stays in the window and loads nothing.
    const auto loads = view().loads.size();
    EXPECT_EQ(delegate->createWebView(view(), request(std::nullopt, true)), nullptr);
    EXPECT_EQ(view().loads.size(), loads);
    // A local file is never handed on.
    opened().clear();
    EXPECT_EQ(delegate->createWebView(view(), request("file:///etc/hosts", false)), nullptr);
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(delegate->popups().empty());

    // A script's sized window, and a script's window without an address, become popups.
    WindowFeatures sized;
    sized.width = 480;
    WebView* first = delegate->createWebView(view(), request("https://news.example.org/login", false, sized));
    WebView* second = delegate->createWebView(view(), request(std::nullopt, false));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(delegate->popups().size(), 2u);
    EXPECT_EQ(delegate->popups()[0]->webView(), first);
    EXPECT_EQ(delegate->popups()[1]->webView(), second);
}

TEST_F(NewWindows, WhenTheSizeComesLaterTheWindowWaitsForIt) {
    startWith(makeRecord());
    auto later = [&](std::optional<std::string> url, bool clicked = false) {
        auto out = request(std::move(url), clicked);
        out.featuresLater = true;
        return out;
    };
    // Sized after all: a popup of that size, shown only now.
    ASSERT_NE(delegate->createWebView(view(), later("https://idp.example.net/authorize")), nullptr);
    EXPECT_FALSE(popupWindow(0).visible);
    popupView(0).readyToShow(WindowFeatures{520, 200});
    EXPECT_TRUE(popupWindow(0).visible);
    EXPECT_EQ(popupWindow(0).spec.contentSize, (Size{520, 360}));
    EXPECT_TRUE(journal().contains("window2.setContentSize 520x360"));

    // Unsized: outside the scope it goes to the browser, inside it loads in the opener; the
    // popup closes unseen either way.
    ASSERT_NE(delegate->createWebView(view(), later("https://news.example.org/story")), nullptr);
    popupView(1).readyToShow({});
    EXPECT_EQ(opened(), std::vector<std::string>{"https://news.example.org/story"});
    runQueue();
    ASSERT_NE(delegate->createWebView(view(), later("https://mail.example.com/thread/9")), nullptr);
    popupView(1).readyToShow({});
    EXPECT_EQ(view().loads.back().first, "https://mail.example.com/thread/9");
    EXPECT_EQ(delegate->popups().size(), 1u);
    runQueue();
    EXPECT_EQ(platform->webViews().size(), 2u);

    // Without an address, or from a click, the size does not matter: it is shown when ready.
    ASSERT_NE(delegate->createWebView(view(), later(std::nullopt)), nullptr);
    EXPECT_FALSE(popupWindow(1).visible);
    popupView(1).readyToShow({});
    EXPECT_TRUE(popupWindow(1).visible);
    EXPECT_EQ(popupWindow(1).spec.contentSize, (Size{500, 640}));
    EXPECT_EQ(delegate->createWebView(view(), later("https://news.example.org/x", true)), nullptr);
    EXPECT_EQ(opened().back(), "https://news.example.org/x");
    runQueue();
}

TEST_F(NewWindows, PopupSizeIsClampedAndTheWindowCentredOnTheMainOne) {
    struct Case {
        std::optional<double> width, height;
        Size size;
    };
    for (const auto& c : {Case{200, 2000, {360, 1000}}, Case{std::nullopt, std::nullopt, {500, 640}},
                          Case{900, std::nullopt, {900, 640}}, Case{std::nullopt, 300, {500, 360}},
                          Case{5000, 700, {1400, 700}}}) {
        WindowFeatures features;
        features.width = c.width;
        features.height = c.height;
        EXPECT_EQ(PopupWindow::size(features), c.size) << c.width.value_or(-1) << "x" << c.height.value_or(-1);
    }

    startWith(makeRecord());
    WindowFeatures features;
    features.width = 200;
    features.height = 2000;
    ASSERT_NE(delegate->createWebView(view(), request(std::nullopt, false, features)), nullptr);
    EXPECT_TRUE(journal().contains("platform.createWindow 360x1000 titled closable resizable"));
    const Rect parent = mainWindow().frame();
    EXPECT_TRUE(journal().contains("window2.setFrameOrigin " + Platform::Numbers::shortest(parent.midX() - 180) + "," +
                                   Platform::Numbers::shortest(parent.midY() - 500)));
    EXPECT_EQ(popupWindow().title, "Mail");
    EXPECT_FALSE(popupWindow().releasedWhenClosed);
    EXPECT_TRUE(popupWindow().visible);
    EXPECT_EQ(popupWindow().content, &popupView());
    EXPECT_TRUE(popupView().inspectable);
}

TEST_F(NewWindows, PopupPolicyTitleAndClose) {
    startWith(makeRecord());
    ASSERT_NE(delegate->createWebView(view(), request("https://idp.example.net/authorize", false, {500, 600})),
              nullptr);
    auto& popup = popupView();
    using P = NavigationPolicy;
    // Any web page, but no packaged file, and no local file handed on.
    EXPECT_EQ(popup.askAction(action("https://anywhere.example/")), P::Allow);
    EXPECT_EQ(popup.askAction(action("data:text/plain,x")), P::Allow);
    EXPECT_EQ(popup.askAction(action(std::nullopt)), P::Cancel);
    EXPECT_EQ(popup.askAction(action("orvo-app://app/")), P::Cancel);
    EXPECT_EQ(popup.askAction(action("mailto:x@example.com")), P::Cancel);
    EXPECT_EQ(popup.askAction(action("file:///etc/passwd")), P::Cancel);
    EXPECT_EQ(opened(), (std::vector<std::string>{"orvo-app://app/", "mailto:x@example.com"}));
    // Downloads, dialogs and media questions get the engine's defaults, not the main view's.
    auto& events = *popup.events();
    bool confirmed = true;
    events.runConfirmPanel(popup, "Sure?", [&](bool answer) { confirmed = answer; });
    EXPECT_FALSE(confirmed);
    EXPECT_FALSE(mainWindow().sheetAlert);

    // The title follows the page once it has one.
    popup.changeTitle("");
    EXPECT_EQ(popupWindow().title, "Mail");
    popup.changeTitle("Sign in");
    EXPECT_EQ(popupWindow().title, "Sign in");

    // Closing removes it once, and the object lives until its close handling is over.
    std::weak_ptr<PopupWindow> weak = delegate->popups().front();
    popupWindow().userClose();
    EXPECT_TRUE(delegate->popups().empty());
    EXPECT_FALSE(weak.expired());
    runQueue();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(platform->webViews().size(), 1u);
}

TEST_F(NewWindows, PageClosingItsPopupClosesTheWindowOnce) {
    startWith(makeRecord());
    ASSERT_NE(delegate->createWebView(view(), request(std::nullopt, false)), nullptr);
    auto popup = delegate->popups().front();
    popup->webViewDidClose(*popup->webView());
    EXPECT_TRUE(popup->done());
    popup->windowWillClose();
    EXPECT_TRUE(delegate->popups().empty());
    popup.reset();
    runQueue();

    // The owner hears of the close once, however often the window reports it.
    int calls = 0;
    PopupWindow own(*platform, request(std::nullopt, false), &mainWindow(), "Mail", [&](PopupWindow&) { ++calls; });
    ASSERT_TRUE(own.webView());
    own.webViewDidClose(*own.webView());
    EXPECT_TRUE(own.done());
    own.windowWillClose();
    EXPECT_EQ(calls, 1);
}

TEST_F(NewWindows, PopupsOpenWindowsByTheSameRules) {
    startWith(makeRecord());
    ASSERT_NE(delegate->createWebView(view(), request(std::nullopt, false)), nullptr);
    auto& popup = popupView();
    auto* events = popup.events();
    // A same-window decision loads in the popup itself.
    EXPECT_EQ(events->createWebView(popup, request("https://mail.example.com/x", true)), nullptr);
    ASSERT_FALSE(popup.loads.empty());
    EXPECT_EQ(popup.loads.back().first, "https://mail.example.com/x");
    EXPECT_EQ(view().loads.back().first, "https://mail.example.com/inbox");
    // A sized window becomes another popup of the app.
    EXPECT_NE(events->createWebView(popup, request(std::nullopt, false, {400, 400})), nullptr);
    EXPECT_EQ(delegate->popups().size(), 2u);
}

TEST_F(NewWindows, PopupsNeverReachTheBridge) {
    startWith(makeRecord());
    ASSERT_NE(delegate->createWebView(view(), request(std::nullopt, false)), nullptr);
    // Even where the popup's view shares the main view's handler, its messages are refused.
    auto posted = popupView().postMessage("orvo", R"({"method":"badge.set","params":{"count":3}})");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->answers, 1);
    EXPECT_TRUE(posted->error);
    EXPECT_FALSE(posted->valueJson);
    EXPECT_FALSE(platform->app().dockBadge);
}

}  // namespace
}  // namespace RuntimeTest
