#include "OrvoRuntime/WindowFrame.hpp"

#include "OrvoCore/Registry.hpp"
#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace OrvoRuntime::WindowFrameStore {

namespace fs = std::filesystem;

namespace {

bool usableSide(double value) { return std::isfinite(value) && value >= 1 && value <= maxSide; }

std::optional<double> side(const Platform::Json::Value& object, std::string_view key) {
    const auto value = Platform::Json::numberMember(object, key);
    if (!value || !usableSide(*value)) return std::nullopt;
    return value;
}

// Absent member: false; present: a Boolean or nothing.
std::optional<bool> flag(const Platform::Json::Value& object, std::string_view key) {
    const auto* value = Platform::Json::member(object, key);
    if (!value) return false;
    return Platform::Json::boolean(*value);
}

}  // namespace

std::optional<fs::path> file(const fs::path& folder, std::string_view name) {
    // A frame name becomes a file name by the same rule as a record id.
    if (!OrvoCore::Registry::isSafeId(name)) return std::nullopt;
    return folder / (std::string(name) + ".json");
}

std::optional<SavedFrame> decode(std::string_view text) {
    const auto parsed = Platform::Json::tryParse(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto width = side(*parsed, "width");
    const auto height = side(*parsed, "height");
    const auto maximized = flag(*parsed, "maximized");
    const auto fullScreen = flag(*parsed, "fullScreen");
    if (!width || !height || !maximized || !fullScreen) return std::nullopt;
    return SavedFrame{Size{*width, *height}, *maximized, *fullScreen};
}

std::string encode(const SavedFrame& frame) {
    Platform::Json::Value object = Platform::Json::Value::object();
    object["width"] = frame.size.width;
    object["height"] = frame.size.height;
    object["maximized"] = frame.maximized;
    object["fullScreen"] = frame.fullScreen;
    return Platform::Json::writeCompact(object) + "\n";
}

std::optional<SavedFrame> load(const fs::path& folder, std::string_view name) {
    const auto path = file(folder, name);
    if (!path) return std::nullopt;
    // Without following a final link: a link to a FIFO or a device never stalls the start.
    const auto text = Platform::Files::read(*path, maxBytes, nullptr, Platform::Files::FinalLink::refuse);
    if (!text) return std::nullopt;
    return decode(*text);
}

bool save(const fs::path& folder, std::string_view name, const SavedFrame& frame) {
    const auto path = file(folder, name);
    // A size that cannot be read back (not finite, or out of range) is never written; JSON
    // has no form for a non-finite number at all.
    if (!path || !usableSide(frame.size.width) || !usableSide(frame.size.height)) return false;
    try {
        const std::string text = encode(frame);
        if (!decode(text)) return false;
        fs::create_directories(folder);
        Platform::Files::writeAtomically(*path, text, 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace OrvoRuntime::WindowFrameStore
