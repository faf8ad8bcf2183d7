// Dictated sentences through the voice-command rules and application matching. The text
// comes first; after a NUL byte, one installed application name per line.
#include "OrvoCore/VoiceCommands.hpp"
#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace VC = OrvoCore::VoiceCommand;

namespace {

// Name and path must match in the same entry; a name from one entry with the path of another does
// not count.
bool isListed(const std::string& name, const std::string& path, const std::vector<VC::AppEntry>& apps) {
    for (const auto& entry : apps)
        if (entry.name == name && entry.path == path) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL byte cut is npos, so the substr below takes the whole input as text and the
    // application list stays empty.
    const auto cut = input.find('\0');
    // Recognised text reaches the library as valid UTF-8.
    const std::string text = Platform::Text::decodeUtf8(input.substr(0, cut));
    std::vector<VC::AppEntry> apps;
    if (cut != std::string_view::npos) {
        std::string_view rest = input.substr(cut + 1);
        // At most 32 names are taken. The path is the entry's index as text, so two equal names
        // still differ: "a", "a" become ("a", "0") and ("a", "1").
        while (!rest.empty() && apps.size() < 32) {
            const auto end = rest.find('\n');
            apps.push_back({Platform::Text::decodeUtf8(rest.substr(0, end)), std::to_string(apps.size())});
            // A last line without a line break empties rest, which ends the loop; adding 1 to npos
            // would wrap to 0 and read the same line again.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }

    const std::string cleaned = VC::clean(text);
    // Cleaned text may be empty, and front() and back() need at least one character, hence the
    // first test.
    if (!cleaned.empty() && (cleaned.front() == ' ' || cleaned.back() == ' ')) std::abort();
    if (cleaned.find("  ") != std::string::npos) std::abort();

    if (auto match = VC::rule(text)) {
        if (!Platform::Text::isValidUtf8(match->payload)) std::abort();
        (void)VC::payload(match->intent, text);
    }
    // The first text byte also sets the probability: 51 gives 0.2 for app and 0.8 for note. Empty
    // input has no data[0] to read.
    const double probability = size == 0 ? 0.0 : data[0] / 255.0;
    const VC::Probabilities probabilities{{VC::Intent::app, probability}, {VC::Intent::note, 1.0 - probability}};
    // The same text runs once without probabilities and once with them, and either way an
    // application to open must come from the list.
    for (const auto& action : {VC::action(text, std::nullopt, apps), VC::action(text, probabilities, apps)}) {
        if (const auto* open = std::get_if<VC::OpenApp>(&action)) {
            if (!isListed(open->name, open->path, apps)) std::abort();
        }
    }
    if (auto entry = VC::appByName(text, apps); entry && !isListed(entry->name, entry->path, apps)) std::abort();
    if (auto entry = VC::appByMention(text, apps); entry && !isListed(entry->name, entry->path, apps)) std::abort();
    (void)VC::searchURL(text, "https://search.example/?q=%s");
    return 0;
}
