// A clipboard item read from the history folder: any text either decodes or fails with
// a decoding error; what decodes writes back and reads again unchanged, and every rule
// of the policy handles it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "OrvoCore/Clipboard.hpp"
#include "Platform/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace OrvoCore;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<ClipItem> item;
    try {
        item = ClipItem::fromJSON(text);
    } catch (const Platform::Json::DecodeError&) {
        // Whatever did not decode as an item is still a text that can be copied.
        (void)ClipboardPolicy::kind(text);
        (void)ClipboardPolicy::imagePath(std::string(text));
        return 0;
    }
    (void)item->title();
    if (item->text) {
        (void)ClipboardPolicy::kind(*item->text);
        auto path = ClipboardPolicy::imagePath(item->text);
        if (path && (path->empty() || path->front() != '/')) std::abort();
    }
    const std::string written = item->toJSON();
    if (!(ClipItem::fromJSON(written) == *item)) std::abort();

    std::vector<ClipItem> history = {*item, *item};
    history[1].id += "-old";
    auto inserted = ClipboardPolicy::insert(*item, history);
    if (inserted.history.size() + inserted.dropped.size() != history.size() + 1) std::abort();
    auto pruned = ClipboardPolicy::prune(inserted.history, Platform::Date{1'750'000'000}, 30, 1);
    if (pruned.kept.size() + pruned.removed.size() != inserted.history.size()) std::abort();
    return 0;
}
