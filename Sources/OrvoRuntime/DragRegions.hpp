#pragma once
// The page script that turns a page's declared drag regions into window moves, for apps
// whose title bar is hidden. A page marks regions with the CSS property "app-region" (or
// "-webkit-app-region") set to "drag" or "no-drag", in its style sheets or inline styles,
// with the attribute "data-app-region", or with the inherited custom property
// "--app-region". A primary-button press in a "drag" region (outside controls) asks the
// runtime to move the window ("window.drag"), a double click to act as a title-bar double
// click ("window.titleBarDoubleClick"). The script runs once per document, sets
// `window.__orvoDrag` (its one member `region(element)` gives "drag", "no-drag" or null)
// and stands on its own: it can be evaluated in a document that is already showing.
#include <string>

namespace OrvoRuntime::DragRegions {

const std::string& script();

}  // namespace OrvoRuntime::DragRegions
