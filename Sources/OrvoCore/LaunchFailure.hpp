#pragma once
// The one sentence the launcher shows when something the user asked to open could
// not be opened, and silence when the user cancelled the opening.
#include "OrvoCore/Export.hpp"  // first: it says what a program needs to use the interface

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Error.hpp"

ORVO_EXPORT_BEGIN

namespace OrvoCore::LaunchFailure {

// "Couldn't open <name>: <description>", or absent when the error is, or wraps, a
// cancellation by the user.
std::optional<std::string> message(std::string_view name, const Platform::Error& error);

// Whether the error or one it wraps (followed at most Platform::Error::maxChainDepth
// levels down) is the user cancelling.
bool isCancel(const Platform::Error& error);

}  // namespace OrvoCore::LaunchFailure

ORVO_EXPORT_END
