#pragma once
// The JSON messages of a live-transcription session: the client's messages, the session's
// settings and the server's events, each event one line of compact JSON with sorted keys,
// ready for WebSocketWire::text.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// A session's settings, changed by the client's "session.update" messages.
struct LiveConfig {
    std::string language = "en-US";
    std::string model;
    bool interimResults = false;
    bool diarization = false;
    bool profanityFilter = false;
    std::string audioFormat = "pcm16";
    bool polishing = false;
    bool includeTranscript = true;
    std::string referenceID;

    // Takes what the message object holds with the right kind of value ("config",
    // "audio", "outputs" → "text_polishing", "reference_id"); anything missing or of
    // another kind leaves its field as it is. Kinds are strict: the number 1 is not a
    // Boolean. Nothing is validated further: language, model and format texts come from
    // the client and must be checked before they choose files or models.
    void apply(const Platform::Json::Value& object);

    friend bool operator==(const LiveConfig&, const LiveConfig&) = default;
};

// One message from the client, by its exact "type".
struct LiveClientMessage {
    enum class Kind : std::uint8_t {
        update,   // "session.update": `object` holds the whole message, "type" included
        append,   // "input_audio_buffer.append": `timestamp` and `metadata`
        unknown,  // any other type: `type` holds it
        close,    // "session.close"
    };
    Kind kind = Kind::unknown;
    std::shared_ptr<const Platform::Json::Value> object;
    // Null pointers when the key is missing; a JSON null is present (a null value).
    std::shared_ptr<const Platform::Json::Value> timestamp;
    std::shared_ptr<const Platform::Json::Value> metadata;
    std::string type;

    // Absent for anything but a JSON object whose "type" is a text (also for JSON nested
    // deeper than Platform::Json::maxDepth).
    static std::optional<LiveClientMessage> parse(std::string_view text);
};

// The server's events as JSON text. Texts passed in are read as UTF-8, any ill-formed
// sequence standing for U+FFFD.
namespace LiveEvent {

std::string created(std::string_view session);
// The model and polishing state are the arguments, not the configuration's; the
// diarization, profanity-filter and word-offset flags are always false.
std::string updated(const LiveConfig& config, std::string_view model, bool polishing);
std::string speechStarted(std::string_view item, std::int64_t ms);
std::string speechStopped(std::string_view item, std::int64_t ms);
std::string delta(std::string_view item, std::string_view text);
// Metadata (nullptr when not given) is left out when JSON cannot hold it.
std::string completed(std::string_view item, const std::optional<std::string>& transcript,
                      const std::optional<std::string>& polished, std::int64_t startMs, std::int64_t endMs,
                      std::int64_t latencyMs, std::string_view language,
                      const Platform::Json::Value* metadata = nullptr);
std::string error(std::string_view code, std::string_view message, bool fatal);
std::string closed(std::string_view reason);

// Compact, keys sorted in every object, "/" not escaped; "{}" when it cannot be written.
std::string json(const Platform::Json::Value& map);

}  // namespace LiveEvent

}  // namespace OrvoCore

ORVO_EXPORT_END
