// Sealed clipboard data from arbitrary bytes: opening never crashes and fails with the
// error its input calls for, and whatever is sealed opens back unchanged. The first byte
// picks the key's length, so wrong-sized keys are tried too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "OrvoCore/ClipSearch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t keyLength = data[0] % 4 == 0 ? data[0] % 40 : OrvoCore::Sealer::keySize;
    const std::vector<std::uint8_t> key(keyLength, 0x5A);
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    OrvoCore::Sealer sealer(key);

    try {
        // Only a box sealed under this key opens (a seed holds one): its data is 28 bytes shorter.
        auto opened = sealer.open(rest);
        if (keyLength != 32 || opened.size() + 28 != rest.size()) std::abort();
    } catch (const OrvoCore::Sealer::Error& error) {
        using Code = OrvoCore::Sealer::Error::Code;
        if (rest.size() < 28 && error.code != Code::incorrectParameterSize) std::abort();
        if (rest.size() >= 28 && keyLength != 32 && error.code != Code::incorrectKeySize) std::abort();
        if (rest.size() >= 28 && keyLength == 32 && error.code != Code::authenticationFailure) std::abort();
    }

    if (keyLength == OrvoCore::Sealer::keySize) {
        auto sealed = sealer.seal(rest);
        if (sealed.size() != rest.size() + 28) std::abort();
        auto opened = sealer.open(sealed);
        if (!std::equal(opened.begin(), opened.end(), rest.begin(), rest.end())) std::abort();
    }
    return 0;
}
