/*
 * Holds the fixed tables behind dictation: the engines with their stored texts, the models on
 * offer and the languages to choose from. Each table is a function-local static, built on the
 * first call and handed out by const reference, so callers share one copy. Lookups scan these
 * tables in order and give an empty optional when nothing matches.
 */
#include "OrvoCore/SpeechModels.hpp"

#include "Platform/Text.hpp"

namespace OrvoCore {

std::string_view SpeechModel::Engine::rawValue() const {
    switch (value_) {
    case parakeet: return "parakeet";
    case senseVoice: return "senseVoice";
    case whisper: return "whisper";
    case apple: return "apple";
    }
    // Reached only by a value outside the four cases, such as a Case cast from 9, which then reads
    // as "parakeet".
    return "parakeet";
}

std::optional<SpeechModel::Engine> SpeechModel::Engine::fromRawValue(std::string_view text) {
    // Matching against rawValue() keeps reading and writing in step, but an engine missing from
    // allCases() could be written and never read back: "whisper" is found, "Whisper" is not.
    for (Engine engine : allCases())
        if (engine.rawValue() == text) return engine;
    return std::nullopt;
}

const std::array<SpeechModel::Engine, 4>& SpeechModel::Engine::allCases() {
    static const std::array<Engine, 4> cases{parakeet, senseVoice, whisper, apple};
    return cases;
}

const std::vector<SpeechModel>& SpeechModel::catalog() {
    static const std::vector<SpeechModel> models{
        {"parakeet-v3", "Parakeet v3", Engine::parakeet, "v3",
         "25 European languages, detected as you speak. Fast.", "490 MB"},
        {"parakeet-v2", "Parakeet v2", Engine::parakeet, "v2", "English only. Fast.", "480 MB"},
        {"sensevoice-small", "SenseVoice Small", Engine::senseVoice, "small",
         "Chinese, Cantonese, Japanese, Korean and English.", "230 MB"},
        {"whisper-large-v3-turbo", "Whisper large-v3-turbo", Engine::whisper,
         "openai_whisper-large-v3-v20240930_turbo_632MB",
         "Almost any language. The most accurate, and the slowest.", "630 MB"},
        {"whisper-small", "Whisper small", Engine::whisper, "openai_whisper-small_216MB",
         "Almost any language. A lighter Whisper.", "220 MB"},
        {"whisper-base", "Whisper base", Engine::whisper, "openai_whisper-base",
         "Almost any language. Small and quick, less accurate.", "145 MB"},
        {"apple", "Built-in speech model", Engine::apple, "",
         "The model built into macOS 26 and later. Nothing to download here.", ""},
    };
    return models;
}

// Hands back a copy, so changing the result leaves the catalogue as it is.
std::optional<SpeechModel> SpeechModel::find(std::string_view id) {
    // Ids are plain ASCII texts, matched exactly.
    for (const SpeechModel& model : catalog())
        if (model.id == id) return model;
    return std::nullopt;
}

bool operator==(const SpeechModel& a, const SpeechModel& b) {
    namespace Text = Platform::Text;
    // An "é" stored as one code point equals "e" plus a combining accent here, whereas find()
    // compares bytes.
    return Text::equal(a.id, b.id) && Text::equal(a.name, b.name) && a.engine == b.engine &&
           Text::equal(a.variant, b.variant) && Text::equal(a.languages, b.languages) && Text::equal(a.size, b.size);
}

const std::vector<VoiceLanguage>& VoiceLanguage::all() {
    static const std::vector<VoiceLanguage> languages{
        {"", "Automatic"}, {"en", "English"},    {"zh", "Chinese"},    {"yue", "Cantonese"},
        {"ja", "Japanese"}, {"ko", "Korean"},     {"es", "Spanish"},    {"fr", "French"},
        {"de", "German"},   {"it", "Italian"},    {"pt", "Portuguese"}, {"hi", "Hindi"},
    };
    return languages;
}

}  // namespace OrvoCore
