// Web views of the GTK platform: a WebKitGTK view with its own user-content manager,
// its network session, the bridge's transport, custom schemes, the load cycle, policies,
// page dialogs and downloads.
#include "OrvoDesktop/Gtk/GtkInternal.hpp"

#include "Platform/Json.hpp"
#include "Platform/Random.hpp"
#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace OrvoRuntime::Gtk {

namespace {

// Folds ASCII letters only, which suffices for the scheme and header names compared here.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return Platform::Text::asciiLowercased(a) == Platform::Text::asciiLowercased(b);
}

// The method a bridge message names, for the journal (never its parameters).
std::string methodOf(const Platform::Json::Value& body) {
    // The name is the page's own text, so it is cut to 64 bytes before it goes into a journal
    // line.
    auto method = Platform::Json::stringMember(body, "method");
    if (!method) return "(no method)";
    if (method->size() > 64) method->resize(64);
    return *method;
}

// Takes over both arguments: the error is freed or the value released here, and the caller must
// not touch them again. A script that returns undefined leaves both the value and the error empty,
// while one that returns null gives the JSON text null.
ScriptResult resultOf(JSCValue* value, GError* error) {
    ScriptResult result;
    if (error) {
        result.error = error->message ? error->message : "the script failed";
        g_error_free(error);
        return result;
    }
    if (value) {
        if (!jsc_value_is_undefined(value)) {
            if (char* json = jsc_value_to_json(value, 0)) {
                result.valueJson = json;
                g_free(json);
            }
        }
        g_object_unref(value);
    }
    return result;
}

// Carries a C++ callback through the plain pointer of a C call. It is made with new when the call
// starts and deleted by the unique_ptr in the finishing callback.
struct Completion {
    std::function<void(ScriptResult)> done;
};

NavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
        // Takes the engine's own "other" type and whatever value is not listed above.
        default: return NavigationType::Other;
    }
}

// The engine does not say which frame a navigation targets. Only link activations are
// checked against the app's scope, and a link that leaves the app from an inner frame
// is rare: navigations count as the main frame's, new windows as no frame's.
NavigationAction actionOf(WebKitNavigationAction* action, bool newWindow) {
    NavigationAction out;
    if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
        const char* uri = webkit_uri_request_get_uri(request);
        // An empty address counts as none, so the url stays absent.
        if (uri && *uri) out.url = uri;
    }
    out.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    if (!newWindow) out.targetIsMainFrame = true;
    out.shouldPerformDownload = false;
    out.userGesture = webkit_navigation_action_is_user_gesture(action);
    return out;
}

// The opener's side of a new window, kept until the runtime makes the new view.
struct PreparedView {
    // A copy, so the new view can still be made when the opener's own object is gone.
    WebViewConfiguration configuration;
    // The reference keeps the engine's view alive until the new one has been related to it.
    Ref<WebKitWebView> opener;
};

// One reply to one bridge message. Whatever the runtime does with it, the page's promise
// settles exactly once: an answer that never comes is an error when the last copy goes.
class PendingReply {
public:
    // The signal only lends the reply and the context for the length of its handler, while the
    // answer may come much later, so both are held by references of our own.
    PendingReply(DesktopPlatform& platform, WebKitScriptMessageReply* reply, JSCContext* context)
        : platform_(platform), reply_(webkit_script_message_reply_ref(reply)),
          context_(static_cast<JSCContext*>(g_object_ref(context))) {}
    ~PendingReply() {
        // The fallback answer comes before the references are released, because it still needs the
        // reply.
        if (!answered_) answer(std::nullopt, std::string("the message was not answered"));
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // The first call counts and later ones are ignored. A value wins over an error when both are
    // given, and with neither the page gets an error with an empty message.
    void answer(const std::optional<std::string>& valueJson, const std::optional<std::string>& error) {
        if (answered_) return;
        answered_ = true;
        if (valueJson) {
            // The value travels as its JSON text; the page's stand-in reads it back.
            JSCValue* text = jsc_value_new_string(context_, valueJson->c_str());
            webkit_script_message_reply_return_value(reply_, text);
            g_object_unref(text);
            platform_.record("bridge.reply value");
        } else {
            const char* message = error ? error->c_str() : "";
            webkit_script_message_reply_return_error_message(reply_, message);
            if (platform_.journal().enabled()) platform_.record(std::string("bridge.reply error ") + message);
        }
    }

private:
    // A plain reference: the platform has to outlive every reply that is still open.
    DesktopPlatform& platform_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

// A page dialog of the engine, closed exactly once.
struct PendingDialog {
    WebKitScriptDialog* dialog;
    // Holding a reference past the signal handler is how the engine allows a late answer. The
    // page's script stands still until the dialog is closed.
    explicit PendingDialog(WebKitScriptDialog* shown) : dialog(webkit_script_dialog_ref(shown)) {}
    ~PendingDialog() {
        // The result must already be set on the dialog at this point, since closing it lets the
        // page's script go on with what is there.
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
};

}  // namespace

// ------------------------------------------------------------------ scheme tasks

class DesktopSchemeTask final : public SchemeTask {
public:
    // One request of a page to a custom scheme. The handler's response and data are gathered here
    // and passed to the engine in one piece by didFinish. The request is held by a reference,
    // because the handler may answer long after the engine's callback has returned.
    DesktopSchemeTask(DesktopPlatform& platform, WebKitURISchemeRequest* request)
        : platform_(platform), request_(Ref<WebKitURISchemeRequest>::retain(request)) {}
    ~DesktopSchemeTask() override {
        // The engine waits until a request is finished one way or the other, so a task that goes
        // unanswered ends it as cancelled and does not leave the page waiting.
        if (ended_) return;
        // The view went before the handler answered.
        GError* error = g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "cancelled");
        webkit_uri_scheme_request_finish_error(request_.get(), error);
        g_error_free(error);
    }

    // Tells onSchemeRequest whether the task still has to be kept, and keepTask which of the kept
    // ones can go.
    bool ended() const { return ended_; }

    std::optional<std::string> requestURL() const override {
        const char* uri = webkit_uri_scheme_request_get_uri(request_.get());
        if (!uri) return std::nullopt;
        return std::string(uri);
    }
    void didReceiveResponse(const SchemeResponse& response) override {
        // The first response stands. A second one, or one that comes after the end, changes
        // nothing.
        if (ended_ || response_) return;
        response_ = response;
    }
    void didReceiveData(std::string_view bytes) override {
        if (ended_) return;
        // The pieces collect in memory in the order they arrive, and the page sees none of them
        // before didFinish.
        body_.append(bytes);
    }
    void didFinish() override {
        if (ended_) return;
        // Set before the engine is called, so neither a further call nor the destructor can finish
        // the request a second time.
        ended_ = true;
        // A handler that finishes without having sent a response gets the default values of
        // SchemeResponse.
        const SchemeResponse response = response_.value_or(SchemeResponse{});
        // The bytes are a copy of the body, so body_ can be cleared below while the engine is
        // still reading the stream.
        GBytes* bytes = g_bytes_new(body_.data(), body_.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body_.size()));
        webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.statusCode), nullptr);
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // Headers are appended and not replaced, so a name given twice stays twice. The response
        // keeps its content type in a field apart from the headers, which is filled here however
        // the handler spelled the name: content-type matches as well.
        for (const auto& [name, value] : response.headers) {
            soup_message_headers_append(headers, name.c_str(), value.c_str());
            if (equalIgnoringCase(name, "Content-Type")) webkit_uri_scheme_response_set_content_type(answer, value.c_str());
        }
        // The response takes over the headers, which is why they are not released with the other
        // objects below.
        webkit_uri_scheme_response_set_http_headers(answer, headers);
        webkit_uri_scheme_request_finish_with_response(request_.get(), answer);
        g_object_unref(answer);
        g_object_unref(stream);
        g_bytes_unref(bytes);
        // Written before the body is cleared, as the line ends with its size in bytes.
        platform_.record("scheme.served " + requestURL().value_or("") + " " + std::to_string(response.statusCode) + " " +
                         std::to_string(body_.size()));
        body_.clear();
    }
    // Whatever the reason given, the page sees a missing file. Data that had already been gathered
    // is not sent.
    void didFail(SchemeError) override {
        if (ended_) return;
        ended_ = true;
        GError* error =
            g_error_new_literal(WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "The file does not exist.");
        webkit_uri_scheme_request_finish_error(request_.get(), error);
        g_error_free(error);
        platform_.record("scheme.failed " + requestURL().value_or(""));
    }

private:
    DesktopPlatform& platform_;
    Ref<WebKitURISchemeRequest> request_;
    std::optional<SchemeResponse> response_;
    std::string body_;
    bool ended_ = false;
};

// The callback belongs to the platform and not to one view, so each request is routed here: from
// the engine's view to our view, and from there to that view's handler for the scheme. A gap
// anywhere on that way leaves the handler null, and the request fails.
void DesktopPlatform::onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<DesktopPlatform*>(data);
    WebKitWebView* engineView = webkit_uri_scheme_request_get_web_view(request);
    DesktopWebView* view = engineView ? self->viewFor(engineView) : nullptr;
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    SchemeHandler* handler = view && scheme ? view->schemeHandler(scheme) : nullptr;
    // Shared, because the task either ends with this function or moves into the view's list. The
    // handler itself only gets a plain reference.
    auto task = std::make_shared<DesktopSchemeTask>(*self, request);
    if (!handler) {
        // Another view, or one without this scheme: nothing of it is served.
        task->didFail(SchemeError::FileDoesNotExist);
        return;
    }
    handler->startTask(*view, *task);
    // A task answered inside startTask is destroyed when this function returns, and one still open
    // lives in the view until it is answered. A handler must therefore not touch a task once it
    // has ended it.
    if (!task->ended()) view->keepTask(std::move(task));
}

// ------------------------------------------------------------------ downloads

class DesktopDownload final : public Download {
public:
    // The view's side of one engine download. It belongs to the view's list, and its address is
    // the data of the signal handlers connected in downloadStarted.
    DesktopDownload(DesktopWebView& view, WebKitDownload* download)
        : view_(view), download_(Ref<WebKitDownload>::retain(download)) {}
    // The handlers hold the bare address of this object, so they are taken off before it goes. The
    // engine's download itself is not stopped.
    ~DesktopDownload() override { g_signal_handlers_disconnect_by_data(download_.get(), this); }

    std::optional<std::string> sourceURL() const override {
        WebKitURIRequest* request = webkit_download_get_request(download_.get());
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!uri) return std::nullopt;
        return std::string(uri);
    }
    void cancel() override { webkit_download_cancel(download_.get()); }

    DesktopWebView& view_;
    Ref<WebKitDownload> download_;
    // Set by the first failure. It keeps the end that the engine reports afterwards from being
    // passed on as a success.
    bool failed = false;
    // Set by the engine's final report, after which nothing more is told about this download.
    bool ended = false;
};

// The object goes into the list first and the signals are connected next, so a handler never meets
// a download the view does not own. The bare pointer stays valid until forgetDownload erases the
// entry.
void DesktopWebView::downloadStarted(WebKitDownload* download) {
    auto owned = std::make_unique<DesktopDownload>(*this, download);
    DesktopDownload* made = owned.get();
    downloads_.push_back(std::move(owned));
    platform_.record("download.start " + made->sourceURL().value_or(""));

    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* engine, char* suggested, gpointer data) -> gboolean {
                         auto* self = static_cast<DesktopDownload*>(data);
                         WebViewEvents* events = self->view_.events_;
                         // Without a listener nobody can choose a place for the file, so the
                         // download is cancelled. TRUE tells the engine that the question has been
                         // dealt with.
                         if (!events) {
                             webkit_download_cancel(engine);
                             return TRUE;
                         }
                         // The answer holds the engine's download by a reference of its own and
                         // not this object, so it may come after the view and its list are gone.
                         auto kept = self->download_;
                         // Answered now or later; the download waits for it.
                         events->decideDownloadDestination(
                             *self, suggested ? suggested : "",
                             [kept](std::optional<std::filesystem::path> destination) {
                                 // No destination means that the download is declined.
                                 if (destination) {
                                     // The runtime reserves the name by creating the file.
                                     webkit_download_set_allow_overwrite(kept.get(), TRUE);
                                     // In the 6.0 API the destination is an absolute path and not
                                     // a file address.
                                     webkit_download_set_destination(kept.get(), destination->c_str());
                                 }
                                 else
                                     webkit_download_cancel(kept.get());
                             });
                         return TRUE;
                     }),
                     made);
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                         auto* self = static_cast<DesktopDownload*>(data);
                         // Only the first failure is reported. A cancelled download passes through
                         // here too, with the engine's cancellation as its error.
                         if (self->failed || self->ended) return;
                         self->failed = true;
                         self->view_.platform_.record("download.failed");
                         if (WebViewEvents* events = self->view_.events_)
                             events->downloadDidFail(*self, error && error->message ? error->message : "failed");
                     }),
                     made);
    // The engine also reports the end of a failed download: the failure was its last word.
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                         auto* self = static_cast<DesktopDownload*>(data);
                         if (self->ended) return;
                         self->ended = true;
                         DesktopWebView& view = self->view_;
                         if (!self->failed) {
                             view.platform_.record("download.finished");
                             if (WebViewEvents* events = view.events_) events->downloadDidFinish(*self);
                         }
                         // The entry cannot be erased here, since that would destroy the object
                         // whose handler is running. The removal is posted to the main queue, and
                         // the weak pointer stops it when the view has gone in the meantime.
                         std::weak_ptr<bool> alive = view.alive_;
                         DesktopWebView* owner = &view;
                         view.platform_.mainQueue().post([alive, owner, self] {
                             if (alive.lock()) owner->forgetDownload(self);
                         });
                     }),
                     made);
    // Told last, when the handlers are in place, so the runtime can cancel the download from
    // within this call and still hear how it ended.
    if (events_) events_->downloadDidStart(*this, *made);
}

// Compares addresses only and does not look into the object. Erasing the entry also disconnects
// its signals, and a pointer that is not in the list changes nothing.
void DesktopWebView::forgetDownload(DesktopDownload* download) {
    downloads_.erase(std::remove_if(downloads_.begin(), downloads_.end(),
                                    [download](const auto& kept) { return kept.get() == download; }),
                     downloads_.end());
}

// ------------------------------------------------------------------ web view

DesktopWebView::DesktopWebView(DesktopPlatform& platform, const WebViewConfiguration& configuration,
                               WebKitWebView* related)
    : platform_(platform), configuration_(configuration), opener_(related) {
    content_ = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitSettings* settings = webkit_settings_new();
    // The engine's default agent text is the base, and the application's name is worked into it
    // before the view is made.
    const std::string agent =
        userAgentWithApplicationName(webkit_settings_get_user_agent(settings), configuration_.applicationNameForUserAgent);
    webkit_settings_set_user_agent(settings, agent.c_str());
    webkit_settings_set_enable_fullscreen(settings, configuration_.elementFullscreenEnabled);
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings, configuration_.javaScriptCanOpenWindowsAutomatically);
    // The related view, the network session and the content manager can be given only while the
    // object is being made, hence g_object_new. A related view shares its opener's web process and
    // takes over the opener's session, so no session is named in that case.
    GObject* made =
        related ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                        content_.get(), "settings", settings, nullptr))
                : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session",
                                        platform_.session(configuration_.websiteDataStore), "user-content-manager",
                                        content_.get(), "settings", settings, nullptr));
    g_object_unref(settings);
    // A new widget starts with a floating reference. Sinking it makes the reference ours, so the
    // view survives being taken out of one window and put into another. The destructor gives it
    // back.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(made));
    // Goes along with every script whose result is awaited and with every snapshot, so the
    // destructor can call them all off at once.
    cancellable_ = Ref<GCancellable>::adopt(g_cancellable_new());
    // Schemes without a handler are not registered. This happens before the first load, as the
    // engine must know a scheme by the time a page asks for it.
    for (const auto& scheme : configuration_.schemeHandlers)
        if (scheme.second) platform_.registerScheme(scheme.first);
    platform_.adopt(this);

    // Every handler gets this object as its data, which lets the destructor disconnect them all
    // with one call.
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view_, "close", G_CALLBACK(onClose), this);
    // Only a view that a page opened has window features to report, so only such a view listens
    // for the moment it is ready.
    if (related) g_signal_connect(view_, "ready-to-show", G_CALLBACK(onReadyToShow), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(onNotify), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(onNotify), this);
    g_signal_connect(view_, "notify::theme-color", G_CALLBACK(onNotify), this);
    // The starting values are noted down, so a first signal that brings no new value stays silent
    // in changed().
    for (auto property : {WebViewProperty::Title, WebViewProperty::URL, WebViewProperty::ThemeColor,
                          WebViewProperty::UnderPageBackgroundColor})
        lastValues_[property] = currentValue(property);
    installBridge();
    platform_.record(std::string("webview.create") + (related ? " (new window)" : "") +
                     (bridge_ ? " bridge " + *configuration_.messageHandlerName : ""));
}

DesktopWebView::~DesktopWebView() {
    *alive_ = false;
    // The timer, the outstanding calls and the signals are stopped first. The steps after them end
    // requests and move the widget, and nothing may call back into this object by then.
    cancelTimeout();
    // The finishing callbacks may still run after this object is gone. They work on the engine's
    // object and on their own data, so a completion must not count on the view either.
    g_cancellable_cancel(cancellable_.get());
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    platform_.forget(this);
    // Tasks still open fail now; downloads go on without anyone to tell.
    tasks_.clear();
    downloads_.clear();
    // The view leaves whatever window or overlay it sits in, so the parent's reference goes as
    // well as ours below.
    TitleBar::detach(GTK_WIDGET(view_));
    g_object_unref(view_);
}

// The first entry with the name decides. An entry without a handler gives nullptr, just like an
// unknown scheme.
SchemeHandler* DesktopWebView::schemeHandler(std::string_view scheme) const {
    for (const auto& [name, handler] : configuration_.schemeHandlers)
        if (equalIgnoringCase(name, scheme)) return handler.get();
    return nullptr;
}

// Tasks that ended since the last call are swept out here, so the list does not grow with every
// request served. An ended task may stay until the next one is kept.
void DesktopWebView::keepTask(std::shared_ptr<DesktopSchemeTask> task) {
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& kept) { return kept->ended(); }),
                 tasks_.end());
    tasks_.push_back(std::move(task));
}

// --- bridge -------------------------------------------------------------------------

void DesktopWebView::installBridge() {
    // Without both a name and a handler the view has no bridge: bridge_ stays false, and
    // addTransportScripts and handOutBridgeKey then do nothing.
    if (!configuration_.messageHandlerName || !configuration_.messageHandler) return;
    const std::string& name = *configuration_.messageHandlerName;
    const std::string world(BridgeTransport::worldName);
    // The handler is registered for the bridge's own script world, so scripts in the page's world
    // do not see it. The engine refuses a name that is already registered there, and the view then
    // goes without a bridge.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), name.c_str(),
                                                                                 world.c_str()))
        return;
    // The handler's name is the detail of the signal: a handler named app is heard as
    // script-message-with-reply-received::app.
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(onScriptMessage), this);
    bridge_ = true;
    // Drawn once per view and kept across its page loads. It has to exist before the first commit,
    // when handOutBridgeKey passes it on.
    bridgeKey_ = Platform::Random::uuid();
    addTransportScripts();
}

// Adds the two halves of the transport: the forwarder in the bridge's world, where the message
// handler is, and the page script in the page's own world. Both go in at document start, before
// the page's scripts run, and into the top frame only.
void DesktopWebView::addTransportScripts() {
    if (!bridge_) return;
    const std::string& name = *configuration_.messageHandlerName;
    const std::string world(BridgeTransport::worldName);
    const std::string forwarder = BridgeTransport::forwarderScript(name);
    const std::string page = BridgeTransport::pageScript(name);
    WebKitUserScript* inWorld =
        webkit_user_script_new_for_world(forwarder.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    WebKitUserScript* inPage = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), inWorld);
    webkit_user_content_manager_add_script(content_.get(), inPage);
    // The manager holds references of its own, so ours can go at once.
    webkit_user_script_unref(inWorld);
    webkit_user_script_unref(inPage);
}

// What a script leaves behind goes with its document, so the key has to be handed out anew for
// each page. It is evaluated in the bridge's world and not in the page's. No callback is given,
// since nothing waits for the result.
void DesktopWebView::handOutBridgeKey() {
    if (!bridge_) return;
    const std::string script = BridgeTransport::keyScript(bridgeKey_);
    const std::string world(BridgeTransport::worldName);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), world.c_str(),
                                        nullptr, nullptr, nullptr, nullptr);
}

// A message comes in as text, is read into an envelope and goes to the handler as a ScriptMessage.
// The answer travels back through a PendingReply, at once or later. TRUE is returned on every
// path, because the reply is settled here and by nobody else.
gboolean DesktopWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // Only the forwarder reaches the handler: it lives in the top frame's own world, and
    // posts one text.
    std::optional<BridgeTransport::Envelope> envelope;
    // A value that is not a string leaves the envelope empty and is refused below.
    if (jsc_value_is_string(value)) {
        if (char* text = jsc_value_to_string(value)) {
            envelope = BridgeTransport::readEnvelope(text);
            g_free(text);
        }
    }
    // Made before the envelope is checked, so a refusal settles the page's promise in the same way
    // as an answer.
    auto pending = std::make_shared<PendingReply>(self->platform_, reply, jsc_value_get_context(value));
    if (!envelope || !self->configuration_.messageHandler) {
        self->platform_.record("bridge.refused unreadable message");
        pending->answer(std::nullopt, std::string("the message could not be read"));
        return TRUE;
    }
    // Only this view's top-frame documents have its key; pages this view opened run the
    // same scripts but never got it.
    const bool mine = envelope->key && *envelope->key == self->bridgeKey_;
    // A message whose key is missing or different is still delivered, but with mainFrame false and
    // no view. The handler can tell the two apart by that and has to check it.
    ScriptMessage message;
    message.mainFrame = mine;
    message.frameURL = envelope->frameURL;
    message.webView = mine ? self : nullptr;
    // Both forms of the body are moved out here, so after these two lines only the envelope's key
    // and address may still be read.
    message.body = std::move(envelope->bodyJson);
    message.parsedBody = std::move(envelope->body);
    // Checked first so that the line, with its look into the body, is not put together when no
    // journal is kept.
    if (self->platform_.journal().enabled())
        self->platform_.record(std::string(mine ? "bridge.message " : "bridge.message (not this view's top frame) ") +
                               envelope->frameURL + " " + methodOf(*message.parsedBody));
    ScriptReply answer([pending](std::optional<std::string> valueJson, std::optional<std::string> error) {
        pending->answer(valueJson, error);
    });
    self->configuration_.messageHandler->didReceiveScriptMessage(message, answer);
    return TRUE;
}

void DesktopWebView::removeAllUserScripts() {
    webkit_user_content_manager_remove_all_scripts(content_.get());
    // The bridge's own scripts are part of the view, not of the page's scripts.
    addTransportScripts();
}

// The script runs in the page's own world and in the top frame only. It counts from the next
// document on, since the one already loaded has had its scripts. Scripts run in the order they
// were added, so the bridge's come before these.
void DesktopWebView::addUserScript(const std::string& source, UserScriptInjection when) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        when == UserScriptInjection::AtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                     : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
}

// --- loading ------------------------------------------------------------------------

void DesktopWebView::cancelTimeout() {
    // Zero stands for no timer, as GLib never gives a source that number.
    if (timeoutSource_) g_source_remove(timeoutSource_);
    timeoutSource_ = 0;
}

gboolean DesktopWebView::onTimeout(gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // The source ends with this call, so its number is dropped first. Stopping the load below can
    // lead to onLoadFailed, whose cancelTimeout would otherwise remove a source that is already on
    // its way out.
    self->timeoutSource_ = 0;
    if (self->cycle_.provisional()) {
        // No answer in time: the load ends as the platform's timed-out request does.
        self->timedOut_ = true;
        // The engine reports this stop as a cancelled load. onLoadFailed reads timedOut_ to turn
        // it into a timeout, so the flag has to be set before the call.
        webkit_web_view_stop_loading(self->view_);
    }
    return G_SOURCE_REMOVE;
}

void DesktopWebView::load(const std::string& url, std::chrono::seconds timeout) {
    platform_.record("webview.load " + url);
    // A timer left over from an earlier load would cut this one short, and a left-over flag would
    // make its failure look like a timeout.
    cancelTimeout();
    timedOut_ = false;
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    webkit_web_view_load_request(view_, request);
    g_object_unref(request);
    // Zero or less means no time limit. Longer waits are held to one day, so the value fits the
    // timer's type: 100000 seconds become 86400.
    if (timeout.count() > 0)
        timeoutSource_ = g_timeout_add_seconds(static_cast<guint>(std::min<long long>(timeout.count(), 24 * 3600)),
                                               &DesktopWebView::onTimeout, this);
}

// No timer is set, as the document comes with the call. Without a base address the engine treats
// the page as about:blank.
void DesktopWebView::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
    platform_.record("webview.loadHTML");
    cancelTimeout();
    timedOut_ = false;
    webkit_web_view_load_html(view_, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
}

// Drops the earlier load's timer and flag as load() does, but sets no timer of its own: a reload
// has no time limit here.
void DesktopWebView::reload() {
    cancelTimeout();
    timedOut_ = false;
    webkit_web_view_reload(view_);
}

// timedOut_ is not set on this way, so the load is reported as cancelled and not as timed out.
void DesktopWebView::stopLoading() { webkit_web_view_stop_loading(view_); }

bool DesktopWebView::canGoBack() const { return webkit_web_view_can_go_back(view_); }
bool DesktopWebView::canGoForward() const { return webkit_web_view_can_go_forward(view_); }

void DesktopWebView::goBack() {
    if (canGoBack()) webkit_web_view_go_back(view_);
}

void DesktopWebView::goForward() {
    if (canGoForward()) webkit_web_view_go_forward(view_);
}

double DesktopWebView::pageZoom() const { return webkit_web_view_get_zoom_level(view_); }
void DesktopWebView::setPageZoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

// The load events of the signal handlers leave through here. The load cycle decides whether an
// engine signal is worth passing on, and an empty delivery ends the matter. The journal gets its
// line even when nobody listens.
void DesktopWebView::deliver(const std::optional<LoadCycle::Delivery>& delivery, const NavigationError& error) {
    if (!delivery) return;
    const char* uri = webkit_web_view_get_uri(view_);
    const std::string address = uri ? uri : "";
    switch (delivery->event) {
        case LoadCycle::Event::Started:
            platform_.record("webview.started " + address);
            if (events_) events_->didStartProvisionalNavigation(*this);
            break;
        case LoadCycle::Event::Committed:
            platform_.record("webview.committed " + address);
            if (events_) events_->didCommitNavigation(*this);
            break;
        case LoadCycle::Event::Finished:
            platform_.record("webview.finished " + address);
            if (events_) events_->didFinishNavigation(*this);
            break;
        case LoadCycle::Event::Failed: {
            // Indexed by the error's kind, so the words must stay in the order of
            // NavigationErrorKind.
            const char* kinds[] = {"cancelled", "interrupted", "other"};
            // The failing address is preferred, because the view's own address need not be that of
            // the load that failed.
            platform_.record(std::string("webview.failed ") + kinds[static_cast<int>(error.kind)] +
                             (delivery->provisional ? " provisional " : " committed ") +
                             error.failingURL.value_or(address) + " " + error.description);
            if (events_) events_->didFailNavigation(*this, error, delivery->provisional);
            break;
        }
    }
}

void DesktopWebView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED: self->deliver(self->cycle_.started()); break;
        // A redirect belongs to the same load, so the runtime is not told and the timer keeps
        // running.
        case WEBKIT_LOAD_REDIRECTED: break;
        case WEBKIT_LOAD_COMMITTED:
            // The page has begun to arrive, and the time limit covers only the wait for that.
            self->cancelTimeout();
            // The key goes out before the runtime hears of the commit, so it is ahead of any
            // script the runtime sends from within that call.
            self->handOutBridgeKey();
            self->deliver(self->cycle_.committed());
            break;
        // The engine sends this at the end of a failed load too, so the event goes through the
        // load cycle and not straight to the runtime.
        case WEBKIT_LOAD_FINISHED:
            self->cancelTimeout();
            self->handOutBridgeKey();
            self->timedOut_ = false;
            self->platform_.pageLoaded();
            self->deliver(self->cycle_.finished());
            break;
    }
}

// Sorts the engine's errors into the runtime's three kinds and passes the result through the load
// cycle, which adds whether the load was still provisional.
gboolean DesktopWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    self->cancelTimeout();
    NavigationError failure;
    if (uri) failure.failingURL = std::string(uri);
    failure.description = error && error->message ? error->message : "the load failed";
    // This test must come first: a timeout stops the load, so its error is the engine's
    // cancellation and would match the next branch.
    if (self->timedOut_) {
        failure.kind = NavigationErrorKind::Other;
        failure.description = "The request timed out.";
    } else if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) {
        failure.kind = NavigationErrorKind::Cancelled;
    } else if (error && error->domain == WEBKIT_POLICY_ERROR &&
               error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
        // Declining a response, or turning it into a download, ends the load with this error. The
        // kind lets the runtime tell that from a page that could not be fetched.
        failure.kind = NavigationErrorKind::InterruptedByPolicy;
    } else {
        failure.kind = NavigationErrorKind::Other;
    }
    // The flag speaks for one failure. It is cleared before the runtime is told, as the runtime
    // may start the next load from within that call.
    self->timedOut_ = false;
    self->deliver(self->cycle_.failed(), failure);
    // No stock error page: what a failed load shows is the runtime's decision.
    return TRUE;
}

// The load under way will get no further signals from a process that is gone, so its timer is
// dropped and the cycle starts afresh. The runtime gets an event of its own for this and not a
// failed load.
void DesktopWebView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    self->cancelTimeout();
    self->cycle_.reset();
    self->platform_.record("webview.processTerminated");
    if (self->events_) self->events_->webContentProcessDidTerminate(*self);
}

// --- policies and new windows --------------------------------------------------------

gboolean DesktopWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // FALSE leaves the decision to the engine, whose default is to go ahead.
    if (!self->events_) return FALSE;
    NavigationPolicy policy = NavigationPolicy::Allow;
    // A response is a decision class of its own, while links and new windows share the navigation
    // class. The casts below rely on this split.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        NavigationResponse out;
        if (const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr) out.url = std::string(uri);
        if (const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr)
            out.mimeType = std::string(mime);
        out.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        out.isForMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
        policy = self->events_->decidePolicyForResponse(*self, out);
    } else {
        // Reached for ordinary navigations and for new windows, which differ in the target frame
        // that actionOf reports.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        policy = self->events_->decidePolicyForAction(*self, actionOf(action, newWindow));
        // A new window is opened or not; it is never a download.
        if (newWindow && policy == NavigationPolicy::Download) policy = NavigationPolicy::Cancel;
    }
    // The runtime answers within the call, so the decision is settled before the handler returns
    // and no reference to it has to be kept.
    switch (policy) {
        case NavigationPolicy::Allow: webkit_policy_decision_use(decision); break;
        case NavigationPolicy::Cancel: webkit_policy_decision_ignore(decision); break;
        case NavigationPolicy::Download: webkit_policy_decision_download(decision); break;
    }
    return TRUE;
}

// The request carries the prepared part through the runtime to createWebViewForNewWindow, which
// makes the view related to this one. The runtime returns that view and the engine loads the page
// into it. Returning null means that no window opens.
GtkWidget* DesktopWebView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    if (!self->events_) return nullptr;
    NewWindowRequest request;
    request.action = actionOf(action, true);
    auto prepared = std::make_shared<PreparedView>();
    prepared->configuration = self->configuration_;
    prepared->opener = Ref<WebKitWebView>::retain(self->view_);
    request.prepared = prepared;
    // The page's window features reach the new view only when it is ready to show.
    request.featuresLater = true;
    WebView* made = self->events_->createWebView(*self, request);
    // A null view, or one of another platform, comes out as null here and opens nothing.
    auto* desktop = dynamic_cast<DesktopWebView*>(made);
    if (!desktop) return nullptr;
    // The engine takes the new view only when it shares the opener's web process.
    if (desktop->opener_ != self->view_) return nullptr;
    self->platform_.record("webview.newWindow");
    return GTK_WIDGET(desktop->view_);
}

// Gets back what onCreate put into the request. The cast is not checked, so the prepared part must
// come from this platform. A request without it gives no view.
std::unique_ptr<WebView> DesktopPlatform::createWebViewForNewWindow(const NewWindowRequest& request) {
    auto prepared = std::static_pointer_cast<PreparedView>(request.prepared);
    if (!prepared || !prepared->opener) return nullptr;
    // The new page gets the opener's schemes and settings, never its bridge.
    WebViewConfiguration configuration = prepared->configuration;
    // With the name and the handler gone, installBridge returns early for the new view. The scheme
    // handlers stay in the copy and serve it too.
    configuration.messageHandlerName.reset();
    configuration.messageHandler = nullptr;
    // The opener becomes the related view, and onCreate afterwards compares exactly this pointer
    // with its own view.
    return std::make_unique<DesktopWebView>(*this, configuration, prepared->opener.get());
}

void DesktopWebView::onReadyToShow(WebKitWebView*, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    WindowFeatures features;
    // Starts at zero, so missing window properties read the same as a size that was not given. A
    // geometry of 400 by 0 sets the width and leaves the height absent.
    GdkRectangle geometry{0, 0, 0, 0};
    if (WebKitWindowProperties* properties = webkit_web_view_get_window_properties(self->view_))
        webkit_window_properties_get_geometry(properties, &geometry);
    // A size the page did not give reads as 0.
    if (geometry.width > 0) features.width = geometry.width;
    if (geometry.height > 0) features.height = geometry.height;
    self->platform_.record("webview.readyToShow " + std::to_string(geometry.width) + "x" +
                           std::to_string(geometry.height));
    if (self->events_) self->events_->webViewReadyToShow(*self, features);
}

// The page has asked to be closed. Nothing is closed here: the runtime owns the view and decides
// what becomes of it.
void DesktopWebView::onClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    self->platform_.record("webview.close");
    if (self->events_) self->events_->webViewDidClose(*self);
}

// --- page dialogs and permissions -----------------------------------------------------

gboolean DesktopWebView::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // FALSE lets the engine show a dialog of its own.
    if (!self->events_) return FALSE;
    const std::string message = webkit_script_dialog_get_message(dialog) ? webkit_script_dialog_get_message(dialog) : "";
    // Shared with the callback handed to the runtime. If the runtime drops the callback without
    // calling it, the last copy closes the dialog and the page goes on.
    auto pending = std::make_shared<PendingDialog>(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            // Clearing the pointer closes the dialog now, and not only when the runtime lets go of
            // the callback.
            self->events_->runAlertPanel(*self, message, [pending]() mutable { pending.reset(); });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            self->events_->runConfirmPanel(*self, message, [pending](bool confirmed) mutable {
                // A second call of the same callback finds the pointer empty and does nothing.
                if (!pending) return;
                // The answer is set before the pointer is cleared, because clearing it closes the
                // dialog.
                webkit_script_dialog_confirm_set_confirmed(pending->dialog, confirmed);
                pending.reset();
            });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
            std::optional<std::string> given;
            // A prompt without a default text stays absent, which the runtime can tell from an
            // empty one.
            if (defaultText) given = std::string(defaultText);
            self->events_->runPromptPanel(*self, message, given, [pending](std::optional<std::string> text) mutable {
                if (!pending) return;
                // Without a text the prompt counts as cancelled.
                if (text) webkit_script_dialog_prompt_set_text(pending->dialog, text->c_str());
                pending.reset();
            });
            break;
        }
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            // Leaving a page is never held up by the page.
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            // No callback holds the dialog in this case, so it closes with this answer as soon as
            // the function returns.
            break;
    }
    return TRUE;
}

gboolean DesktopWebView::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // FALSE hands the choice to the engine's own file dialog.
    if (!self->events_) return FALSE;
    OpenPanelOptions options;
    options.allowsMultipleSelection = webkit_file_chooser_request_get_select_multiple(request);
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    // The request is only lent to the handler, and the user may take any length of time to choose.
    auto kept = Ref<WebKitFileChooserRequest>::retain(request);
    // Shared by all copies of the callback, so the first call counts whichever copy it comes
    // through.
    auto answered = std::make_shared<bool>(false);
    self->events_->runOpenPanel(*self, options, [kept, answered](OpenPanelResult result) {
        if (*answered) return;
        *answered = true;
        // A closed panel and an empty choice both cancel the request.
        if (!result || result->empty()) {
            webkit_file_chooser_request_cancel(kept.get());
            return;
        }
        std::vector<std::string> paths;
        for (const auto& path : *result) paths.push_back(path.string());
        // The engine takes a list of C strings that ends with a null pointer. The pointers lead
        // into the strings of paths, so that vector has to be complete before they are collected:
        // growing it would move the strings. It must also live until the call is made.
        std::vector<const char*> list;
        for (const auto& path : paths) list.push_back(path.c_str());
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(kept.get(), list.data());
    });
    return TRUE;
}

gboolean DesktopWebView::onPermission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    // Only camera and microphone are asked about; everything else keeps the engine's
    // answer, which is no.
    if (!self->events_ || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    // A request for neither device, such as one for screen capture, stays with the engine.
    if (!audio && !video) return FALSE;
    const MediaCaptureType type = audio && video ? MediaCaptureType::CameraAndMicrophone
                                  : video        ? MediaCaptureType::Camera
                                                 : MediaCaptureType::Microphone;
    // The origin is taken from the view's address: the scheme, host and port without the path. It
    // stays empty when the view has no address yet.
    std::string origin;
    if (const char* uri = webkit_web_view_get_uri(view)) {
        WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri(uri);
        if (char* text = webkit_security_origin_to_string(security)) {
            origin = text;
            g_free(text);
        }
        webkit_security_origin_unref(security);
    }
    // The decision may come later, from the runtime or from the user, so the request is kept
    // beyond this handler.
    auto kept = Ref<WebKitPermissionRequest>::retain(request);
    auto answered = std::make_shared<bool>(false);
    GtkWidget* widget = GTK_WIDGET(view);
    self->events_->decideMediaCapture(
        *self, origin, type, [kept, answered, origin, type, widget](MediaCaptureDecision decision) {
            if (*answered) return;
            *answered = true;
            // Grant and Deny settle the request on the spot. Whatever else is decided goes on to
            // the question below.
            if (decision == MediaCaptureDecision::Grant) return webkit_permission_request_allow(kept.get());
            if (decision == MediaCaptureDecision::Deny) return webkit_permission_request_deny(kept.get());
            // Ask the user, as the platform's own prompt would.
            const char* what = type == MediaCaptureType::CameraAndMicrophone ? "your camera and microphone"
                               : type == MediaCaptureType::Camera            ? "your camera"
                                                                             : "your microphone";
            const std::string question = "Allow \xE2\x80\x9C" + origin + "\xE2\x80\x9D to use " + what + "?";
            // GTK 4 marks these dialog functions as deprecated, and the macros keep the compiler
            // quiet about it. The question goes through a "%s" format, so a percent sign in it is
            // shown as it is.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(gtk_widget_get_root(widget)), GTK_DIALOG_MODAL,
                                                       GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
            gtk_dialog_add_button(GTK_DIALOG(dialog), "Don\xE2\x80\x99t Allow", GTK_RESPONSE_REJECT);
            gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", GTK_RESPONSE_ACCEPT);
            using Answer = Ref<WebKitPermissionRequest>;
            // The connection owns the extra reference to the request and deletes it when the
            // dialog goes. If no response ever came, the request's last reference may go with it,
            // which the engine takes as a refusal.
            g_signal_connect_data(
                dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer held) {
                    auto* asked = static_cast<Answer*>(held);
                    // The reference is emptied after the first response, so a second one finds
                    // nothing left to answer.
                    if (asked->get()) {
                        // Only the Allow button gives this response. Closing the dialog in another
                        // way gives a different one and counts as a refusal.
                        if (response == GTK_RESPONSE_ACCEPT)
                            webkit_permission_request_allow(asked->get());
                        else
                            webkit_permission_request_deny(asked->get());
                        *asked = Answer();
                    }
                    gtk_window_destroy(GTK_WINDOW(shown));
                }),
                new Answer(kept), [](gpointer held, GClosure*) { delete static_cast<Answer*>(held); },
                GConnectFlags(0));
            G_GNUC_END_IGNORE_DEPRECATIONS
            gtk_window_present(GTK_WINDOW(dialog));
        });
    return TRUE;
}

// --- observed values ------------------------------------------------------------------

std::optional<std::string> DesktopWebView::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    // The engine may give null or an empty text while there is no page, and both read as absent.
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

std::optional<std::string> DesktopWebView::title() const {
    const char* text = webkit_web_view_get_title(view_);
    if (!text) return std::nullopt;
    return std::string(text);
}

std::optional<Color> DesktopWebView::themeColor() const {
    GdkRGBA rgba;
    // The engine returns false when the page names no theme colour, and rgba is then not to be
    // read.
    if (!webkit_web_view_get_theme_color(view_, &rgba)) return std::nullopt;
    return fromRGBA(rgba);
}

std::optional<Color> DesktopWebView::underPageBackgroundColor() const {
    // While the view paints the engine's own white, nothing of the app's is behind the page
    // and the window keeps following the desktop.
    if (drawsBackground_) return std::nullopt;
    GdkRGBA rgba;
    webkit_web_view_get_background_color(view_, &rgba);
    return fromRGBA(rgba);
}

// Brings each property into text, so that one map can hold the last values and one comparison
// finds a change. Colours are written as GDK does, white as rgb(255,255,255). A missing value
// stays absent and differs from an empty text.
std::optional<std::string> DesktopWebView::currentValue(WebViewProperty property) const {
    switch (property) {
        case WebViewProperty::Title: return title();
        case WebViewProperty::URL: return url();
        case WebViewProperty::ThemeColor: {
            GdkRGBA rgba;
            if (!webkit_web_view_get_theme_color(view_, &rgba)) return std::nullopt;
            char* text = gdk_rgba_to_string(&rgba);
            std::string out = text ? text : "";
            g_free(text);
            return out;
        }
        case WebViewProperty::UnderPageBackgroundColor: {
            const auto colour = underPageBackgroundColor();
            if (!colour) return std::nullopt;
            const GdkRGBA rgba = toRGBA(*colour);
            char* text = gdk_rgba_to_string(&rgba);
            std::string out = text ? text : "";
            g_free(text);
            return out;
        }
    }
    return std::nullopt;
}

// Turns the engine's property names into ours. The colour under the page is not among them,
// because it changes only through applyBackground, which reports it itself.
void DesktopWebView::onNotify(GObject*, GParamSpec* spec, gpointer data) {
    auto* self = static_cast<DesktopWebView*>(data);
    const std::string_view name = g_param_spec_get_name(spec);
    if (name == "title")
        self->changed(WebViewProperty::Title);
    else if (name == "uri")
        self->changed(WebViewProperty::URL);
    else if (name == "theme-color")
        self->changed(WebViewProperty::ThemeColor);
}

void DesktopWebView::changed(WebViewProperty property) {
    auto value = currentValue(property);
    // Observers hear of changes only.
    if (lastValues_[property] == value) return;
    // Stored before the observers run, so an observer that leads back here with the same value
    // ends at the comparison above.
    lastValues_[property] = std::move(value);
    if (property == WebViewProperty::Title) platform_.record("webview.title " + lastValues_[property].value_or(""));
    // Looked up with find, as the index operator would add an empty list for each property nobody
    // watches.
    auto it = observers_.find(property);
    if (it != observers_.end()) it->second.notify();
}

// The first observer of a property creates its list. It is not called for the value that already
// holds, only for later changes.
ObservationToken DesktopWebView::observe(WebViewProperty property, std::function<void()> changed) {
    return observers_[property].add(std::move(changed));
}

// The flag and the colour are kept apart, so they may be set in either order: a colour set while
// the view paints its own background shows once that is turned off.
void DesktopWebView::setDrawsBackground(bool draws) {
    drawsBackground_ = draws;
    applyBackground();
}

void DesktopWebView::setBackgroundColor(const std::optional<Color>& color) {
    backgroundColor_ = color;
    applyBackground();
}

void DesktopWebView::applyBackground() {
    // A view that paints its own background is white under the page; one that does not
    // shows the colour behind it (transparent when there is none).
    const GdkRGBA rgba = drawsBackground_  ? GdkRGBA{1, 1, 1, 1}
                         : backgroundColor_ ? toRGBA(*backgroundColor_)
                                            : GdkRGBA{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &rgba);
    // The engine sends no signal for this colour, so the change is announced from here. Turning
    // the view's own background off with no colour set moves the value from absent to
    // rgba(0,0,0,0), and observers hear of it.
    changed(WebViewProperty::UnderPageBackgroundColor);
}

// --- scripts and snapshots --------------------------------------------------------------

void DesktopWebView::evaluateJavaScript(const std::string& source, std::function<void(ScriptResult)> completion) {
    // Runs in the page's own world and returns at once, with the result following from the main
    // loop. The finishing callback has to be a plain function, so the completion travels as its
    // data.
    webkit_web_view_evaluate_javascript(
        view_, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // Takes the completion back from the C call, so it is freed even when it holds no
            // function to call.
            std::unique_ptr<Completion> call(static_cast<Completion*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
            ScriptResult outcome = resultOf(value, error);
            if (call->done) call->done(std::move(outcome));
        },
        new Completion{std::move(completion)});
}

// The text is the body of an async function and not a whole script: it may use await, and its
// value has to be handed back with return. The completion waits until the promise settles. No
// arguments are passed to the function.
void DesktopWebView::callAsyncJavaScript(const std::string& body, std::function<void(ScriptResult)> completion) {
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Completion> call(static_cast<Completion*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
            ScriptResult outcome = resultOf(value, error);
            if (call->done) call->done(std::move(outcome));
        },
        new Completion{std::move(completion)});
}

// Pictures the visible part of the page, not its full length. The completion gets either the PNG
// data or a reason for the failure, never both.
void DesktopWebView::takeSnapshot(
    std::function<void(std::optional<std::string>, std::optional<std::string>)> completion) {
    using Done = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
        [](GObject* object, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
            std::optional<std::string> png, failure;
            if (texture) {
                GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
                gsize size = 0;
                const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                // The string holds raw bytes, zeros included, so it is built with the size and not
                // up to the first zero.
                png = std::string(raw, size);
                g_bytes_unref(bytes);
                g_object_unref(texture);
            } else {
                failure = error && error->message ? error->message : "no snapshot";
            }
            // Does nothing after a success, when no error was set.
            g_clear_error(&error);
            if (*done) (*done)(std::move(png), std::move(failure));
        },
        new Done(std::move(completion)));
}

void DesktopWebView::setAllowsBackForwardGestures(bool allows) {
    // The settings object was made for this view alone in the constructor, so other views keep
    // their own choice.
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_), allows);
}

void DesktopWebView::setInspectable(bool inspectable) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), inspectable);
}

}  // namespace OrvoRuntime::Gtk
