#pragma once
// The scripts the runtime puts into pages, written in JavaScript in Scripts/*.js and
// embedded at build time (cmake/PageScripts.cmake). A script that needs the runtime's
// values is a function of one object; the runtime calls it with that object as JSON, so no
// value is ever spliced into the code.
#include "Platform/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace OrvoRuntime::PageScripts {

// Scripts/PageApi.js: the page API, a function of {grants, insets, permission}.
extern const std::string_view PageApi;
// Scripts/DragRegions.js: the drag-region script, complete in itself.
extern const std::string_view DragRegions;
// Scripts/BridgeForwarder.js and Scripts/BridgePage.js: the bridge's two halves, functions
// of {name, request, reply, keyProperty, wait}.
extern const std::string_view BridgeForwarder;
extern const std::string_view BridgePage;

// The value as JSON text that is safe inside a script: compact, with U+2028 and U+2029
// written as escapes (older engines end a line at them). Absent when the value cannot be
// written as JSON (a text that is not UTF-8, a number that is not finite).
std::optional<std::string> json(const Platform::Json::Value& value);

// The script that calls the function `function` with `config`: "<function>(<config>);".
// Absent when the configuration cannot be written as JSON.
std::optional<std::string> call(std::string_view function, const Platform::Json::Value& config);

}  // namespace OrvoRuntime::PageScripts
