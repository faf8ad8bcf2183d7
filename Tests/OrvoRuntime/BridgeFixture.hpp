#pragma once
// A web app whose page has loaded inside its scope, with every capability granted, and
// helpers to post bridge messages as the page (or an inner frame, or a popup) would.
#include "OrvoCore/Hotkey.hpp"
#include "RuntimeFixture.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace RuntimeTest {

// Who posts a message.
enum class Sender { page, innerFrame, popup };

// What the page's promise received.
struct Answer {
    int answers = 0;
    std::optional<nlohmann::json> value;
    std::optional<std::string> error;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    out << answer.answers << " answer(s): ";
    if (answer.value) out << "value " << answer.value->dump();
    if (answer.error) out << "error \"" << *answer.error << "\"";
    return out;
}

class BridgeFixture : public RuntimeFixture {
protected:
    static constexpr const char* appId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    static constexpr const char* inside = "https://mail.example.com/inbox";

    void TearDown() override {
        // Page shortcuts outlive the delegate in the process's hot-key center.
        OrvoCore::HotkeyCenter::shared().unregisterAll("js:");
        RuntimeFixture::TearDown();
    }

    // Mail, with every capability it can hold granted (declared, so tray and shortcut too).
    static AppRecord fullRecord() {
        auto record = makeRecord();
        record.declared = true;
        record.grants = {Capability::notifications, Capability::badge, Capability::commands, Capability::tray,
                         Capability::shortcut};
        return record;
    }
    static AppRecord recordWithout() {
        auto record = fullRecord();
        record.grants.clear();
        return record;
    }

    // Starts the app and finishes loading `page`.
    void startAt(const AppRecord& record, const std::string& page = inside) {
        startWith(record);
        view().completeLoad(page);
        runQueue();
    }

    // Posts a body and runs the main queue so that late replies arrive.
    Answer post(const std::string& body, Sender sender = Sender::page,
                const std::optional<std::string>& frameURL = std::string(inside)) {
        const WebView* from = &view();
        std::unique_ptr<WebView> popup;
        if (sender == Sender::popup) {
            popup = platform->createWebView(WebViewConfiguration{});
            from = popup.get();
        }
        auto posted = view().postMessage("orvo", body, sender != Sender::innerFrame, frameURL, from);
        runQueue();
        Answer answer;
        if (!posted) return answer;
        answer.answers = posted->answers;
        if (posted->valueJson) answer.value = nlohmann::json::parse(*posted->valueJson);
        answer.error = posted->error;
        return answer;
    }
    Answer call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                Sender sender = Sender::page, const std::optional<std::string>& frameURL = std::string(inside)) {
        return post(nlohmann::json{{"method", method}, {"params", params}}.dump(), sender, frameURL);
    }

    static Answer value(const nlohmann::json& v) { return Answer{1, v, std::nullopt}; }
    static Answer error(const std::string& e) { return Answer{1, std::nullopt, e}; }

    // The events the page received (dispatch calls evaluated in the main web view).
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        const std::string head = "window.__orvo && window.__orvo.dispatch(";
        for (const auto& script : platform->webViews().front()->evaluatedScripts)
            if (script.rfind(head, 0) == 0 && script.find("\"window\"") != head.size())
                out.push_back(script.substr(head.size(), script.size() - head.size() - 1));
        return out;
    }
};

inline bool operator==(const Answer& a, const Answer& b) {
    return a.answers == b.answers && a.value == b.value && a.error == b.error;
}

}  // namespace RuntimeTest
