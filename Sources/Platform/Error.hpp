#pragma once
// An error value shaped like the platform's: a domain, an integer code, a
// description for people and a user-information dictionary that may hold the error
// it wraps under `underlyingErrorKey`. Chains are walked with a depth bound, since a
// chain built from shared pointers could loop back on itself.
#include "Platform/Export.hpp"
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

ORVO_EXPORT_BEGIN

namespace Platform {

struct Error {
    // A value in the user-information dictionary: text, number, flag or an error.
    using Info = std::variant<std::string, std::int64_t, double, bool, std::shared_ptr<const Error>>;

    static constexpr std::string_view cocoaDomain = "NSCocoaErrorDomain";
    static constexpr std::string_view osStatusDomain = "NSOSStatusErrorDomain";
    static constexpr std::string_view posixDomain = "NSPOSIXErrorDomain";
    static constexpr std::string_view underlyingErrorKey = "NSUnderlyingErrorKey";
    // How many wrapped errors `underlyingChain`-style walks follow at most.
    static constexpr int maxChainDepth = 64;

    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    std::map<std::string, Info, std::less<>> userInfo;

    Error() = default;
    Error(std::string errorDomain, std::int64_t errorCode, std::string description)
        : domain(std::move(errorDomain)), code(errorCode), localizedDescription(std::move(description)) {}

    // A copy of this error that wraps `underlying` under `underlyingErrorKey`.
    Error wrapping(Error underlying) const;

    // The error held under `underlyingErrorKey`, or nullptr when there is none or the
    // entry holds something else.
    const Error* underlying() const;

    // Any other exception in this shape; its message becomes the description.
    static Error bridging(const std::exception& exception);
};

}  // namespace Platform

ORVO_EXPORT_END
