// Request paths of the packaged-files scheme come from web pages: whatever the path,
// the file handed out lies inside the app's folder, by its text and on disk.
#include "FuzzSupport.hpp"
#include "OrvoCore/StubBundle.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An app folder with a subfolder, a link that stays inside and links that lead out.
const fs::path& appFolder() {
    static const fs::path root = [] {
        const fs::path& base = FuzzSupport::scratchFolder("packaged");
        fs::path app = base / "app";
        std::error_code ignored;
        fs::create_directories(app / "sub", ignored);
        fs::create_directories(base / "app2", ignored);
        fs::create_symlink("sub", app / "inner", ignored);
        fs::create_symlink("..", app / "up", ignored);
        fs::create_symlink("/", app / "disk", ignored);
        fs::create_symlink("../app2", app / "sibling", ignored);
        return app;
    }();
    return root;
}

bool within(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view request(reinterpret_cast<const char*>(data), size);
    const fs::path& root = appFolder();
    std::optional<fs::path> file = OrvoCore::StubBundle::packagedFile(root, request);
    if (!file) return 0;
    const std::string text = file->string();
    if (text.find('\0') != std::string::npos) std::abort();
    if (!within(text, root.string())) std::abort();
    for (const auto& part : *file) {
        if (part == "..") std::abort();
    }
    std::error_code error;
    fs::path real = fs::weakly_canonical(*file, error);
    if (!error && !within(real.string(), fs::canonical(root).string())) std::abort();
    return 0;
}
