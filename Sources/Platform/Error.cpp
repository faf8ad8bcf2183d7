/*
 * Keeps a wrapped error in the dictionary behind a shared pointer, so copies of the outer error
 * share one inner error.
 */
#include "Platform/Error.hpp"

namespace Platform {

Error Error::wrapping(Error underlyingError) const {
    Error copy = *this;
    // An error already held under the key is replaced, not chained.
    copy.userInfo.insert_or_assign(std::string(underlyingErrorKey),
                                   std::make_shared<const Error>(std::move(underlyingError)));
    return copy;
}

const Error* Error::underlying() const {
    auto it = userInfo.find(underlyingErrorKey);
    if (it == userInfo.end()) return nullptr;
    const auto* held = std::get_if<std::shared_ptr<const Error>>(&it->second);
    return held ? held->get() : nullptr;
}

Error Error::bridging(const std::exception& exception) {
    return Error("OrvoCore.Error", 1, exception.what());
}

}  // namespace Platform
