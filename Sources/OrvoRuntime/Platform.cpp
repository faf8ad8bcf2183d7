/*
 * Answers a script message at most once: value() and error() test and set a flag shared by all
 * copies of the reply, and text() and boolean() go through value().
 */
#include "OrvoRuntime/Platform.hpp"

#include <nlohmann/json.hpp>

namespace OrvoRuntime {

struct ScriptReply::State {
    Sink sink;
    bool answered = false;
};

ScriptReply::ScriptReply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void ScriptReply::value(std::string json) {
    if (state_->answered) return;
    // Set before the sink runs, so an answer given from inside it is ignored.
    state_->answered = true;
    if (state_->sink) state_->sink(std::move(json), std::nullopt);
}

void ScriptReply::text(std::string_view text) {
    // Replacement characters keep a text that is not UTF-8 from failing the reply.
    value(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ScriptReply::boolean(bool value) { this->value(value ? "true" : "false"); }

void ScriptReply::error(std::string message) {
    if (state_->answered) return;
    state_->answered = true;
    // An empty sink drops the message, yet the reply counts as answered.
    if (state_->sink) state_->sink(std::nullopt, std::move(message));
}

bool ScriptReply::answered() const { return state_->answered; }

}  // namespace OrvoRuntime
