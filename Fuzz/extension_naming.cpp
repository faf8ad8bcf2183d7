// Extension names, command intervals and titles come from extension manifests, and the
// process listing from the system: no input may crash these, an id holds only the id
// characters, and a cleaned title holds no control character.
#include "OrvoCore/ExtensionNaming.hpp"

#include "Platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void checkId(const std::string& id) {
    for (char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) std::abort();
    }
    if (!id.empty() && (id.front() == '.' || id.front() == '-' || id.back() == '.' || id.back() == '-')) std::abort();
    if (id.find("--") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    checkId(OrvoCore::ExtensionNaming::slug(text));
    std::string own = OrvoCore::ExtensionNaming::orvoID(text);
    checkId(own);
    if (!own.starts_with("orvo")) std::abort();

    (void)OrvoCore::ExtensionIntervals::seconds(text);

    for (char32_t c : Platform::Text::scalars(OrvoCore::TerminalTitle::clean(text))) {
        if (c < 0x20 || c == U'\'' || (c >= 0x7F && c <= 0x9F)) std::abort();
    }

    // The input as a listing; its last line's words as folders.
    std::vector<std::string> folders;
    std::size_t lastLine = text.rfind('\n');
    std::string_view tail = std::string_view(text).substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    for (std::size_t start = 0; start <= tail.size();) {
        std::size_t end = tail.find(' ', start);
        if (end == std::string_view::npos) end = tail.size();
        folders.emplace_back(tail.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string& folder : OrvoCore::ExtensionProcesses::running(text, folders)) {
        if (folder.empty() || text.find(" " + folder) == std::string::npos) std::abort();
    }
    return 0;
}
