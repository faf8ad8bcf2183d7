// Record JSON from untrusted bytes: reading never crashes, and a record that reads
// writes back and reads again as the same record (install dates in whole seconds).
#include "OrvoCore/AppModel.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<OrvoCore::AppRecord> record = OrvoCore::AppRecord::fromJSON(text);
    if (!record) return 0;

    // A record that was read holds only what JSON can hold, so writing cannot fail.
    for (auto style : {OrvoCore::AppRecord::JSONStyle::pretty, OrvoCore::AppRecord::JSONStyle::compact}) {
        std::optional<OrvoCore::AppRecord> again = OrvoCore::AppRecord::fromJSON(record->toJSON(style));
        if (!again || !(*again == *record)) std::abort();
    }

    // A fraction of a second is dropped on writing, and nothing else changes.
    OrvoCore::AppRecord later = *record;
    later.installedAt.secondsSince1970 += 0.5;
    std::optional<OrvoCore::AppRecord> whole = OrvoCore::AppRecord::fromJSON(later.toJSON());
    if (!whole || !(*whole == *record)) std::abort();
    return 0;
}
