#pragma once
// The piece of script that the runtime's page scripts share to reach the runtime: each
// defines `handlerOf` in its own scope with this text, so each stands on its own.
#include <string_view>

namespace OrvoRuntime {

// Defines `handlerOf()`: the runtime's message handler as the page sees it at the call, or
// null when the page has hidden or replaced it.
inline constexpr std::string_view bridgeHandlerScript = R"JS(const handlerOf = () => {
  const webkit = window.webkit;
  const handlers = webkit && webkit.messageHandlers;
  const handler = handlers && handlers.orvo;
  return handler && typeof handler.postMessage === "function" ? handler : null;
};
)JS";

}  // namespace OrvoRuntime
