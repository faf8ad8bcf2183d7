#include "OrvoRuntime/WindowFrame.hpp"

#include "Platform/Files.hpp"
#include "Platform/Json.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace OrvoRuntime::WindowFrameStore {

namespace fs = std::filesystem;

namespace {

std::optional<double> side(const Platform::Json::Value& object, std::string_view key) {
    const auto value = Platform::Json::numberMember(object, key);
    if (!value || !std::isfinite(*value) || *value < 1 || *value > maxSide) return std::nullopt;
    return value;
}

// Absent member: false; present: a Boolean or nothing.
std::optional<bool> flag(const Platform::Json::Value& object, std::string_view key) {
    const auto* value = Platform::Json::member(object, key);
    if (!value) return false;
    return Platform::Json::boolean(*value);
}

// The file's bytes when it is a regular file of at most maxBytes. Opened without blocking
// and without following a final link, so a FIFO or a link to a device never stalls the
// start.
std::optional<std::string> readRegular(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::size_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buffer[1024];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<fs::path> file(const fs::path& folder, std::string_view name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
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
    const auto text = readRegular(*path);
    if (!text) return std::nullopt;
    return decode(*text);
}

bool save(const fs::path& folder, std::string_view name, const SavedFrame& frame) {
    const auto path = file(folder, name);
    if (!path || !decode(encode(frame))) return false;
    try {
        fs::create_directories(folder);
        Platform::Files::writeAtomically(*path, encode(frame), 0600);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace OrvoRuntime::WindowFrameStore
