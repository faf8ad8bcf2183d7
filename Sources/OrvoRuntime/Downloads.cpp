// What the main web view asks about besides navigation: where downloads go, the page's
// alert, confirm and prompt dialogs and file choosers, camera and microphone requests,
// loads that fail and content processes that end.
#include "OrvoRuntime/Downloads.hpp"

#include "OrvoCore/StubBundle.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace OrvoRuntime {

namespace fs = std::filesystem;

namespace {

// A completion that runs at most once, whoever calls it how often.
template <typename... Args>
std::function<void(Args...)> once(std::function<void(Args...)> done) {
    // Copies of a std::function must share one state, so the completion sits behind a shared
    // pointer: whichever copy runs first uses it up for the others.
    auto pending = std::make_shared<std::function<void(Args...)>>(std::move(done));
    return [pending](Args... args) {
        if (!*pending) return;
        // Moved out and cleared before the call, so a completion that calls back into this wrapper
        // finds it already spent.
        auto call = std::move(*pending);
        *pending = nullptr;
        call(std::forward<Args>(args)...);
    };
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the "&" of an entity just added is not escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The text as the inside of a single-quoted script string.
std::string escapeScriptString(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '\'' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '<') {
            // With "<" written as an escape, the text cannot form a closing script tag, and the
            // script still reads the same character.
            out += "\\x3C";
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            // U+2028 and U+2029 are line separators to a script. Each takes three bytes in UTF-8,
            // differing only in the last; the loop's own step skips the first byte and the line
            // below skips the other two.
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------------ download names

namespace DownloadNames {

namespace {

// The longest file name the file system takes, in bytes.
constexpr std::size_t nameByteLimit = 255;

// The name split as the platform's path rules split it: the extension is what follows the
// last "."; a name ending in "." (or a dot-file) has none.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // "archive.tar.gz" splits into "archive.tar" and "gz", while ".profile" and "notes." stay
    // whole.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The first attempt keeps the name as it is; for "report.pdf" the second gives "report 2.pdf" and
// the third "report 3.pdf".
std::string joined(const std::string& stem, const std::string& extension, unsigned long attempt) {
    std::string name = stem;
    if (attempt > 1) name += " " + std::to_string(attempt);
    if (!extension.empty()) name += "." + extension;
    return name;
}

enum class Outcome { Created, Taken, Failed };

Outcome create(const fs::path& path) {
    // O_EXCL makes the check and the creation one step, so two downloads running at once cannot
    // both get the same name. The empty file left behind holds the name until the download writes
    // to it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        ::close(fd);
        return Outcome::Created;
    }
    // A dangling link or anything else already at the path counts as taken.
    if (errno == EEXIST || errno == ELOOP || errno == EISDIR) return Outcome::Taken;
    // Anything else, such as a missing folder or no permission, would fail for the next number
    // too, so the caller stops trying.
    return Outcome::Failed;
}

}  // namespace

// Shortens only the stem, so the number and the extension survive. For a stem of 300 ASCII letters
// with "pdf" on attempt 2, the ending " 2.pdf" takes 6 bytes and the stem is cut to 249, which
// makes 255.
std::string candidate(std::string_view suggested, unsigned long attempt) {
    auto [stem, extension] = splitExtension(OrvoCore::StubBundle::fileName(suggested));
    while (joined(stem, extension, attempt).size() > nameByteLimit) {
        const auto count = Platform::Text::characterCount(stem);
        // At least one character of the stem is kept, so a very long extension can leave the name
        // above the limit.
        if (count <= 1) break;
        // Drops a whole character rather than a byte, so the name is not cut in the middle of a
        // UTF-8 sequence; the byte length is then measured again.
        stem = Platform::Text::prefix(stem, count - 1);
    }
    return joined(stem, extension, attempt);
}

std::optional<fs::path> reserve(const fs::path& folder, std::string_view suggested) {
    std::error_code error;
    // The error is not checked here: if the folder is still missing, creating the file fails and
    // the result is absent.
    fs::create_directories(folder, error);
    for (unsigned long attempt = 1; attempt < 100000; ++attempt) {
        const fs::path path = folder / candidate(suggested, attempt);
        switch (create(path)) {
            case Outcome::Created: return path;
            // Continues the loop with the next number, not the switch.
            case Outcome::Taken: continue;
            case Outcome::Failed: return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace DownloadNames

// ------------------------------------------------------------------ downloads

std::optional<fs::path> Downloads::reserve(const Download& download, const std::string& suggestedName) {
    auto path = DownloadNames::reserve(platform_.host().downloadsFolder(), suggestedName);
    // The download's address is the key, so the entry has to go when the download ends, in
    // finished or failed; otherwise a later download at the same address could be taken for this
    // one.
    if (path) files_[&download] = *path;
    return path;
}

void Downloads::finished(const Download& download) {
    // Forgets only the entry; the file stays where it was reserved.
    files_.erase(&download);
    platform_.distributedNotifications().post("com.apple.DownloadFileFinished");
    platform_.application().requestUserAttention();
}

void Downloads::failed(const Download& download) {
    const auto it = files_.find(&download);
    // A download that never got a destination, or has already ended, has nothing to give back.
    if (it == files_.end()) return;
    // The reserved name goes back when nothing was written to it.
    std::error_code error;
    // The link status is read so that a symbolic link now at the path is left alone. A file with
    // some bytes in it also stays, as a partial download.
    if (fs::is_regular_file(fs::symlink_status(it->second, error)) && fs::file_size(it->second, error) == 0 && !error)
        fs::remove(it->second, error);
    files_.erase(it);
}

void WebAppDelegate::downloadDidStart(WebView&, Download&) {
    // The platform hands the download's questions to the view's delegate: this one.
}

void WebAppDelegate::decideDownloadDestination(Download& download, const std::string& suggestedName,
                                               std::function<void(std::optional<fs::path>)> done) {
    // An absent path tells the platform that no name could be reserved.
    done(downloads_.reserve(download, suggestedName));
}

void WebAppDelegate::downloadDidFinish(Download& download) { downloads_.finished(download); }

void WebAppDelegate::downloadDidFail(Download& download, const std::string&) { downloads_.failed(download); }

// ------------------------------------------------------------------ failed loads

std::string WebAppDelegate::failurePage(std::string_view appName, std::string_view errorDescription,
                                        std::string_view startURL) {
    // The name and the description are escaped as HTML text because either may hold markup
    // characters; the start address needs two layers, as it sits in a script inside an attribute.
    std::string page =
        "<meta name=\"viewport\" content=\"width=device-width\"><style>\n"
        "body{font:15px -apple-system;display:flex;flex-direction:column;align-items:center;justify-content:center;"
        "height:90vh;gap:10px;color:#52625F;background:#F6F9F8}\n"
        "h1{font-size:19px;color:#132220;margin:0}button{font:inherit;padding:6px 16px;border-radius:8px;"
        "border:1px solid #c5d0cd;background:#fff}\n"
        "@media(prefers-color-scheme:dark){body{background:#161E20;color:#A9B8B5}h1{color:#F2F6F5}"
        "button{background:#243033;color:#F2F6F5;border-color:#3a484b}}\n"
        "</style><h1>";
    page += escapeHTML(appName);
    page += " can't load</h1><div>";
    page += escapeHTML(errorDescription);
    page += "</div><button onclick=\"location.href='";
    // A script string inside an attribute: escaped for the script, then for the attribute.
    page += escapeHTML(escapeScriptString(startURL));
    page += "'\">Try Again</button>";
    return page;
}

void WebAppDelegate::didFailNavigation(WebView& view, const NavigationError& error, bool provisional) {
    // Only the main view's outcome counts as the end of the first load, and a failure ends it just
    // as a success would.
    if (&view == webView_.get()) firstLoadEnded();
    // A load that fails after it was committed already has a page in the view, so that page is
    // kept and the failure is only logged.
    if (!provisional) {
        debugLog("orvo: didFail " + error.description);
        return;
    }
    debugLog("orvo: didFailProvisional " + error.description);
    // These loads were stopped rather than broken, so the failure page must not replace what the
    // view shows.
    if (error.kind == NavigationErrorKind::Cancelled || error.kind == NavigationErrorKind::InterruptedByPolicy) return;
    if (!record_) return;
    const auto start = Platform::Url::parse(record_->startURL);
    // An address that does not parse is used as the record has it, so the button still has a
    // target.
    view.loadHTML(failurePage(record_->name, error.description, start ? start->text() : record_->startURL),
                  std::nullopt);
}

void WebAppDelegate::webContentProcessDidTerminate(WebView& view) {
    debugLog("orvo: web content process ended");
    // The process may end before the first load does; whatever waits for that load is released
    // before the reload starts.
    if (&view == webView_.get()) firstLoadEnded();
    view.reload();
}

// ------------------------------------------------------------------ page dialogs

void WebAppDelegate::runAlertPanel(WebView&, const std::string& message, std::function<void()> done) {
    // The page's script waits for this answer, so each path must give one. Without a window or a
    // record it comes at once, and the wrapper lets only the first answer through.
    auto finish = once<>(std::move(done));
    if (!window_ || !record_) return finish();
    SheetAlert alert;
    alert.text = {record_->name, message};
    window_->beginSheetAlert(alert, [finish](std::size_t, std::string) { finish(); });
}

void WebAppDelegate::runConfirmPanel(WebView&, const std::string& message, std::function<void(bool)> done) {
    auto finish = once<bool>(std::move(done));
    // With no place to ask, the answer is the same as Cancel.
    if (!window_ || !record_) return finish(false);
    SheetAlert alert;
    alert.text = {record_->name, message};
    alert.buttons = {"OK", "Cancel"};
    // Buttons are numbered in the order listed above, so 0 is OK and any other number counts as
    // Cancel.
    window_->beginSheetAlert(alert, [finish](std::size_t button, std::string) { finish(button == 0); });
}

void WebAppDelegate::runPromptPanel(WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                    std::function<void(std::optional<std::string>)> done) {
    auto finish = once<std::optional<std::string>>(std::move(done));
    if (!window_ || !record_) return finish(std::nullopt);
    SheetAlert alert;
    alert.text = {record_->name, prompt};
    alert.buttons = {"OK", "Cancel"};
    // A prompt without a default text starts with an empty field.
    alert.textField = defaultText.value_or("");
    window_->beginSheetAlert(alert, [finish](std::size_t button, std::string field) {
        // OK with an empty field gives an empty string, while Cancel gives no value, so the page
        // can tell the two apart.
        if (button == 0)
            finish(std::move(field));
        else
            finish(std::nullopt);
    });
}

void WebAppDelegate::runOpenPanel(WebView&, const OpenPanelOptions& options, std::function<void(OpenPanelResult)> done) {
    auto finish = once<OpenPanelResult>(std::move(done));
    // An absent result stands for nothing chosen.
    if (!window_) return finish(std::nullopt);
    // Built afresh so that only these two wishes of the page reach the panel; files can be chosen
    // even when the page asks for folders.
    OpenPanelOptions panel;
    panel.allowsMultipleSelection = options.allowsMultipleSelection;
    panel.canChooseDirectories = options.canChooseDirectories;
    panel.canChooseFiles = true;
    window_->beginOpenPanelSheet(panel, [finish](OpenPanelResult result) { finish(std::move(result)); });
}

void WebAppDelegate::decideMediaCapture(WebView&, const std::string&, MediaCaptureType,
                                        std::function<void(MediaCaptureDecision)> done) {
    // The engine asks the user itself.
    done(MediaCaptureDecision::Prompt);
}

}  // namespace OrvoRuntime
