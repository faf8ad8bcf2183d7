/*
 * Pins down the wire format of a live transcription session by comparing parsed client messages,
 * the configuration they produce and the event text sent back. Client text is first parsed into a
 * typed message. A session update keeps its whole JSON object, which a configuration then applies
 * field by field over its defaults, and the event functions turn that configuration and the
 * session's results into JSON text. Event text is compared character for character, so key order,
 * number form and escaping are part of the contract. Input that cannot be used is expected to give
 * an empty result, an unchanged field or a fallback text.
 */
#include "OrvoCore/LiveSession.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using OrvoCore::LiveClientMessage;
using OrvoCore::LiveConfig;
namespace LiveEvent = OrvoCore::LiveEvent;
using Kind = LiveClientMessage::Kind;
using Platform::Json::Value;

namespace {

// Starts from the defaults and applies the messages in order to one configuration, so a later
// message sees what earlier ones set. The text skips LiveClientMessage::parse, which is why many
// literals below can leave out "type".
LiveConfig applied(std::initializer_list<const char*> messages) {
    LiveConfig config;
    for (const char* m : messages) config.apply(Value::parse(m));
    return config;
}

}  // namespace

TEST(LiveClientMessage, RefusesWhatIsNotATypedObject) {
    // The brackets balance, so the text is well formed and its refusal below comes from depth, not
    // from a syntax error.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Covers a root that is not an object, a missing or non-string type, text that is cut off, and
    // a byte that is not valid UTF-8. They all end in nullopt, so a caller has one outcome to
    // handle.
    for (std::string text : {"[]", "not json", "{\"type\": 5}", "{}", "{\"type\": null}", "\"session.close\"", "",
                             "{\"type\":\"session.close\"", "{\"type\":\"a\xFF\"}"})
        EXPECT_EQ(LiveClientMessage::parse(text), std::nullopt) << text;
    // Metadata nested far deeper than any real client sends is refused before a tree is built.
    EXPECT_EQ(LiveClientMessage::parse(R"({"type":"input_audio_buffer.append","metadata":)" + deep + "}"), std::nullopt);
}

TEST(LiveClientMessage, ReadsEachTypeExactly) {
    auto close = LiveClientMessage::parse(R"({"type":"session.close","extra":[1]})");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->kind, Kind::close);

    // Types are matched case-sensitively. An unmatched type is still a message: it gets
    // Kind::unknown and keeps the type as received.
    auto other = LiveClientMessage::parse(R"({"type":"Session.Close"})");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->kind, Kind::unknown);
    EXPECT_EQ(other->type, "Session.Close");

    auto update = LiveClientMessage::parse(R"({"type":"session.update","reference_id":"r/1"})");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->kind, Kind::update);
    // An update carries the complete message, "type" included, which is the shape
    // LiveConfig::apply is given in the tests below.
    ASSERT_TRUE(update->object);
    EXPECT_EQ(*update->object, Value::parse(R"({"type":"session.update","reference_id":"r/1"})"));

    // An absent key gives a null pointer, while a key holding null gives a pointer to a null
    // value, as the next message shows. Checking the pointer alone therefore does not tell whether
    // there is a usable timestamp.
    auto bare = LiveClientMessage::parse(R"({"type":"input_audio_buffer.append","audio":"AAAA"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->kind, Kind::append);
    EXPECT_EQ(bare->timestamp, nullptr);
    EXPECT_EQ(bare->metadata, nullptr);

    auto withNull = LiveClientMessage::parse(R"({"type":"input_audio_buffer.append","timestamp":null,"metadata":{"k":[1,"x"]}})");
    ASSERT_TRUE(withNull);
    ASSERT_NE(withNull->timestamp, nullptr);  // present, and null
    EXPECT_TRUE(withNull->timestamp->is_null());
    ASSERT_NE(withNull->metadata, nullptr);
    EXPECT_EQ(*withNull->metadata, Value::parse(R"({"k":[1,"x"]})"));
}

TEST(LiveConfig, AppliesOnlyValuesOfTheRightKind) {
    // A message with nothing but a type leaves the defaults as they are.
    EXPECT_EQ(applied({R"({"type":"session.update"})"}), LiveConfig{});

    LiveConfig expected;
    expected.language = "de-DE";
    // A wrong kind spoils just its own field: "yes" and 1 are not booleans and are skipped, yet
    // the language beside them is taken.
    EXPECT_EQ(applied({R"({"config":{"language":"de-DE","interim_results":"yes","diarization":1}})"}), expected);
    // A bare true is no shorthand for {"enabled":true}; text_polishing has to be an object.
    EXPECT_EQ(applied({R"({"outputs":{"text_polishing":true}})"}), LiveConfig{});
    // The same tolerance holds one level up, where a string or an array stands in place of a
    // section.
    EXPECT_EQ(applied({R"({"config":"x","audio":[],"outputs":{"text_polishing":{"enabled":null}},"reference_id":7})"}),
              LiveConfig{});

    LiveConfig full;
    full.language = "fr-FR";
    full.model = "large";
    full.interimResults = true;
    full.diarization = true;
    full.profanityFilter = true;
    full.audioFormat = "opus";
    full.polishing = true;
    // Set to false because the default is true; with true, the test could not tell whether the key
    // had been read.
    full.includeTranscript = false;
    full.referenceID = "ref";
    EXPECT_EQ(applied({R"({"type":"session.update","config":{"language":"fr-FR","model":"large","interim_results":true,
                           "diarization":true,"profanity_filter":true},"audio":{"format":"opus"},
                           "outputs":{"text_polishing":{"enabled":true,"include_transcript":false}},"reference_id":"ref"})"}),
              full);

    // Repeated updates accumulate; later values win.
    LiveConfig accumulated = applied({R"({"config":{"model":"a","interim_results":true}})", R"({"config":{"model":"b"}})"});
    // The second message names the model alone, so "a" becomes "b" while interim_results, absent
    // from it, stays true.
    EXPECT_EQ(accumulated.model, "b");
    EXPECT_TRUE(accumulated.interimResults);

    // A root that is not an object is ignored without an exception.
    LiveConfig untouched;
    untouched.apply(Value::parse("[1,2]"));
    EXPECT_EQ(untouched, LiveConfig{});
}

TEST(LiveEvent, WritesEachEventExactly) {
    struct Case {
        std::string written;
        std::string expected;
    };
    // Differs from the defaults in fields that the event reports and in fields that it does not,
    // so a value leaking from the wrong source changes the expected text.
    LiveConfig configured;
    configured.language = "de-DE";
    configured.interimResults = true;
    configured.diarization = true;       // never reported
    configured.profanityFilter = true;   // never reported
    configured.polishing = true;         // the argument is reported instead
    configured.model = "config-model";   // the argument is reported instead
    configured.referenceID = "ref/1";
    // Keys come out in alphabetical order and slashes are not escaped. Optional parts, such as
    // reference_id, transcript and outputs in a completed event, are left out when unset, not
    // written as null. Times pass through unchecked, from -1 to the largest 64-bit integer, and a
    // bad byte in a delta becomes U+FFFD so that the event can still be sent.
    const std::vector<Case> cases = {
        {LiveEvent::created("s-1"), R"({"session_id":"s-1","type":"session.created"})"},
        {LiveEvent::updated(LiveConfig{}, "base", false),
         R"({"audio":{"format":"pcm16"},"diarization_enabled":false,"interim_results":false,"language":"en-US","model":"base",)"
         R"("outputs":{"text_polishing":{"enabled":false,"include_transcript":true}},"profanity_filter_enabled":false,)"
         R"("type":"session.updated","word_time_offsets":false})"},
        {LiveEvent::updated(configured, "large/v3", false),
         R"({"audio":{"format":"pcm16"},"diarization_enabled":false,"interim_results":true,"language":"de-DE","model":"large/v3",)"
         R"("outputs":{"text_polishing":{"enabled":false,"include_transcript":true}},"profanity_filter_enabled":false,)"
         R"("reference_id":"ref/1","type":"session.updated","word_time_offsets":false})"},
        {LiveEvent::speechStarted("a1", 640), R"({"audio_start_ms":640,"item_id":"a1","type":"input_audio_buffer.speech_started"})"},
        {LiveEvent::speechStopped("a1", -1), R"({"audio_end_ms":-1,"item_id":"a1","type":"input_audio_buffer.speech_stopped"})"},
        {LiveEvent::delta("i", "a/b \"q\"\n"), R"({"delta":"a/b \"q\"\n","item_id":"i","type":"transcription.delta"})"},
        {LiveEvent::delta("i", "bad\xFF"), "{\"delta\":\"bad\xEF\xBF\xBD\",\"item_id\":\"i\",\"type\":\"transcription.delta\"}"},
        {LiveEvent::error("rate_limited", "Slow down", true),
         R"({"error":{"code":"rate_limited","fatal":true,"message":"Slow down"},"type":"error"})"},
        {LiveEvent::closed("client"), R"({"reason":"client","type":"session.closed"})"},
        {LiveEvent::completed("i", std::nullopt, std::nullopt, 1000, 2000, 120, "en"),
         R"({"audio_end_ms":2000,"audio_start_ms":1000,"item_id":"i","language":"en","transcription_latency_ms":120,)"
         R"("type":"transcription.completed"})"},
        {LiveEvent::completed("i", "hello", "Hello.", 0, 9223372036854775807, 0, "en"),
         R"({"audio_end_ms":9223372036854775807,"audio_start_ms":0,"item_id":"i","language":"en",)"
         R"("outputs":{"text_polishing":{"text":"Hello."}},"transcript":"hello","transcription_latency_ms":0,)"
         R"("type":"transcription.completed"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(LiveEvent, CompletedEchoesOnlyWritableMetadata) {
    auto withMetadata = [](const Value& metadata) {
        return LiveEvent::completed("i", std::nullopt, std::nullopt, 0, 1, 2, "en", &metadata);
    };
    // The expected text is cut after "language" because "metadata" sorts between it and
    // "transcription_latency_ms".
    const std::string base = R"("audio_end_ms":1,"audio_start_ms":0,"item_id":"i","language":"en",)";
    const std::string tail = R"("transcription_latency_ms":2,"type":"transcription.completed"})";
    // Metadata is written again from its parsed value, not copied as text: the keys are sorted and
    // 1.0 becomes 1.
    EXPECT_EQ(withMetadata(Value::parse(R"({"z":1.0,"a":"x/y"})")), "{" + base + R"("metadata":{"a":"x/y","z":1},)" + tail);
    // Null metadata is still metadata and is echoed; leaving the key out is reserved for a missing
    // or unwritable value.
    EXPECT_EQ(withMetadata(Value(nullptr)), "{" + base + R"("metadata":null,)" + tail);
    // JSON has no NaN, so one such element drops the whole metadata key, while the rest of the
    // event is still written.
    EXPECT_EQ(withMetadata(Value::array({1, std::numeric_limits<double>::quiet_NaN()})), "{" + base + tail);
    // C0 80 is an overlong form and not valid UTF-8. Unlike the delta text above, metadata is
    // dropped here, not repaired.
    EXPECT_EQ(withMetadata(Value(std::string("\xC0\x80"))), "{" + base + tail);

    // Metadata as a client sends it comes straight through.
    auto message = LiveClientMessage::parse(R"({"type":"input_audio_buffer.append","metadata":{"seq":3,"tags":["a"]}})");
    // Both are tested before the dereference below; the message owns the metadata and has to
    // outlive the call that reads it.
    ASSERT_TRUE(message && message->metadata);
    EXPECT_EQ(LiveEvent::completed("i", std::nullopt, std::nullopt, 0, 1, 2, "en", message->metadata.get()),
              "{" + base + R"("metadata":{"seq":3,"tags":["a"]},)" + tail);
}

TEST(LiveEvent, JsonFallsBackWhenTheMapCannotBeWritten) {
    // Infinity and invalid UTF-8 have no JSON form. The result is then an empty object, so a
    // reader still receives parseable text.
    EXPECT_EQ(LiveEvent::json(Value{{"n", std::numeric_limits<double>::infinity()}}), "{}");
    EXPECT_EQ(LiveEvent::json(Value{{"t", "\xFF"}}), "{}");
    EXPECT_EQ(LiveEvent::json(Value{{"b", "https://x/y"}, {"a", Value::array()}}), R"({"a":[],"b":"https://x/y"})");
}
