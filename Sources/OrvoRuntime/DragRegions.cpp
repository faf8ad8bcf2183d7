/*
 * Copies the drag-region page script into one string on first use and returns that same string.
 */
#include "OrvoRuntime/DragRegions.hpp"

#include "OrvoRuntime/PageScripts.hpp"

namespace OrvoRuntime::DragRegions {

const std::string& script() {
    static const std::string text(PageScripts::DragRegions);
    return text;
}

}  // namespace OrvoRuntime::DragRegions
