/*
 * Translates between a session's JSON text and typed values in both directions. Incoming text goes
 * through LiveClientMessage::parse, which sorts it by "type"; the object kept for an update is in
 * the form LiveConfig::apply reads, and LiveEvent::updated reports settings back. The event
 * builders fill a JSON object and end in LiveEvent::json, so they return text even when writing
 * fails. No session state is held here: item ids, times and texts come from the caller.
 */
#include "OrvoCore/LiveSession.hpp"

#include "Platform/Text.hpp"

#include <nlohmann/json.hpp>

namespace OrvoCore {

using Platform::Json::Value;

namespace {

// The pointer leads into object and is valid only while that object lives unchanged. A missing key
// and a value of another kind both give nullptr, so callers need a single test.
const Value* objectMember(const Value& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

void takeText(const Value& object, std::string_view key, std::string& field) {
    auto it = object.find(key);
    if (it != object.end() && it->is_string()) field = it->get<std::string>();
}

void takeBoolean(const Value& object, std::string_view key, bool& field) {
    auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) field = it->get<bool>();
}

std::shared_ptr<const Value> memberOrAbsent(const Value& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    return std::make_shared<const Value>(*it);
}

// Applied to texts before they enter an event, because ill-formed UTF-8 could make writing fail
// and reduce the whole event to "{}".
std::string text(std::string_view bytes) { return Platform::Text::decodeUtf8(bytes); }

}  // namespace

// Updates merge: if one message sets "language" and a later one only "interim_results", both
// settings hold. The nested objects are looked up independently, so a malformed "audio" does not
// keep "outputs" from being taken.
void LiveConfig::apply(const Value& object) {
    if (!object.is_object()) return;
    if (const Value* config = objectMember(object, "config")) {
        takeText(*config, "language", language);
        takeText(*config, "model", model);
        takeBoolean(*config, "interim_results", interimResults);
        takeBoolean(*config, "diarization", diarization);
        takeBoolean(*config, "profanity_filter", profanityFilter);
    }
    if (const Value* audio = objectMember(object, "audio")) takeText(*audio, "format", audioFormat);
    if (const Value* outputs = objectMember(object, "outputs")) {
        if (const Value* polishingObject = objectMember(*outputs, "text_polishing")) {
            takeBoolean(*polishingObject, "enabled", polishing);
            takeBoolean(*polishingObject, "include_transcript", includeTranscript);
        }
    }
    takeText(object, "reference_id", referenceID);
}

std::optional<LiveClientMessage> LiveClientMessage::parse(std::string_view text) {
    auto value = Platform::Json::tryParse(text);
    if (!value || !value->is_object()) return std::nullopt;
    auto type = value->find("type");
    if (type == value->end() || !type->is_string()) return std::nullopt;

    LiveClientMessage message;
    // A reference into value, so it must not be relied on once value has been moved from; the
    // update branch moves only after the comparison is done.
    const auto& name = type->get_ref<const std::string&>();
    if (name == "session.update") {
        message.kind = Kind::update;
        message.object = std::make_shared<const Value>(std::move(*value));
    } else if (name == "input_audio_buffer.append") {
        message.kind = Kind::append;
        message.timestamp = memberOrAbsent(*value, "timestamp");
        message.metadata = memberOrAbsent(*value, "metadata");
    } else if (name == "session.close") {
        message.kind = Kind::close;
    } else {
        message.kind = Kind::unknown;
        message.type = name;
    }
    return message;
}

namespace LiveEvent {

std::string json(const Value& map) { return Platform::Json::tryWriteCompact(map).value_or("{}"); }

std::string created(std::string_view session) {
    return json(Value{{"type", "session.created"}, {"session_id", text(session)}});
}

std::string updated(const LiveConfig& config, std::string_view model, bool polishing) {
    Value map{
        {"type", "session.updated"},
        {"model", text(model)},
        {"language", text(config.language)},
        {"interim_results", config.interimResults},
        {"diarization_enabled", false},
        {"profanity_filter_enabled", false},
        {"word_time_offsets", false},
        {"audio", Value{{"format", text(config.audioFormat)}}},
        {"outputs", Value{{"text_polishing", Value{{"enabled", polishing}, {"include_transcript", config.includeTranscript}}}}},
    };
    // Added only when set, so a client that gave no reference sees no key rather than an empty
    // text.
    if (!config.referenceID.empty()) map["reference_id"] = text(config.referenceID);
    return json(map);
}

std::string speechStarted(std::string_view item, std::int64_t ms) {
    return json(Value{{"type", "input_audio_buffer.speech_started"}, {"item_id", text(item)}, {"audio_start_ms", ms}});
}

std::string speechStopped(std::string_view item, std::int64_t ms) {
    return json(Value{{"type", "input_audio_buffer.speech_stopped"}, {"item_id", text(item)}, {"audio_end_ms", ms}});
}

std::string delta(std::string_view item, std::string_view deltaText) {
    return json(Value{{"type", "transcription.delta"}, {"item_id", text(item)}, {"delta", text(deltaText)}});
}

std::string completed(std::string_view item, const std::optional<std::string>& transcript,
                      const std::optional<std::string>& polished, std::int64_t startMs, std::int64_t endMs,
                      std::int64_t latencyMs, std::string_view language, const Value* metadata) {
    Value map{
        {"type", "transcription.completed"},
        {"item_id", text(item)},
        {"audio_start_ms", startMs},
        {"audio_end_ms", endMs},
        {"transcription_latency_ms", latencyMs},
        {"language", text(language)},
    };
    // An absent transcript or polished text leaves its key out, while an empty one is still sent
    // as an empty text.
    if (transcript) map["transcript"] = text(*transcript);
    if (polished) map["outputs"] = Value{{"text_polishing", Value{{"text", text(*polished)}}}};
    // The metadata is first written on trial, wrapped in a throwaway object. Added without that
    // test, a value that cannot be written would turn the whole event into "{}" and lose the
    // transcript with it.
    if (metadata && Platform::Json::tryWriteCompact(Value{{"m", *metadata}})) map["metadata"] = *metadata;
    return json(map);
}

std::string error(std::string_view code, std::string_view message, bool fatal) {
    return json(Value{{"type", "error"},
                      {"error", Value{{"code", text(code)}, {"message", text(message)}, {"fatal", fatal}}}});
}

std::string closed(std::string_view reason) {
    return json(Value{{"type", "session.closed"}, {"reason", text(reason)}});
}

}  // namespace LiveEvent

}  // namespace OrvoCore
