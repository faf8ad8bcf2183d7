// Texts a page or a server chooses that end up in file names and in the failure page: a
// download's suggested name (from a response header) and the error text and addresses
// written into the page shown for a failed load.
#include "OrvoRuntime/Downloads.hpp"
#include "OrvoRuntime/Runtime.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::size_t count(std::string_view text, char c) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), c)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    for (unsigned long attempt : {1ul, 2ul, 12345ul}) {
        const std::string name = OrvoRuntime::DownloadNames::candidate(input, attempt);
        // One plain name inside the folder, never a path, a folder reference or nothing.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || !Platform::Text::isValidUtf8(name))
            std::abort();
        if (attempt > 1 && name.find(" " + std::to_string(attempt)) == std::string::npos) std::abort();
    }

    // Three texts cut from the input: none of them adds markup, attributes or script.
    const auto first = input.find('\n');
    const auto second = first == std::string_view::npos ? first : input.find('\n', first + 1);
    const std::string_view name = input.substr(0, first);
    const std::string_view description =
        first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
    const std::string_view address = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);
    const std::string fixed = OrvoRuntime::WebAppDelegate::failurePage("", "", "");
    const std::string page = OrvoRuntime::WebAppDelegate::failurePage(name, description, address);
    for (char c : {'<', '>', '"', '\''})
        if (count(page, c) != count(fixed, c)) std::abort();
    // Every "&" starts one of the escapes written for the texts.
    for (std::size_t at = page.find('&'); at != std::string::npos; at = page.find('&', at + 1)) {
        const std::string_view rest = std::string_view(page).substr(at);
        bool escape = false;
        for (std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
            escape = escape || rest.substr(0, entity.size()) == entity;
        if (!escape) std::abort();
    }
    const std::string_view end = "'\">Try Again</button>";
    if (page.size() < end.size() || std::string_view(page).substr(page.size() - end.size()) != end) std::abort();
    return 0;
}
