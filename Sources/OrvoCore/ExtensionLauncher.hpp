#pragma once
// An extension's rendered tree (sections of items with titles, icons, detail text and
// action panels) turned into the launcher's own sections and rows, and the names of
// the extensions' icon set mapped to symbol names. Pure functions that never fail:
// whatever the tree lacks or holds in another form gets a fixed default.
#include "OrvoCore/Export.hpp"
#include "Platform/Json.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

namespace ExtensionLauncherMapping {

// {"sections": [{"title", "subtitle", "items": [row, ...]}, ...]} from the extension's
// tree: one row per item of each section's "items" (see row), sections that give no row
// left out. A member counts only when it has the expected kind; a list of objects only
// when every element is an object.
Platform::Json::Value items(const Platform::Json::Value& tree, std::string_view session);

// One launcher row for an item at `position` in its section:
//   "id"       "extrow:<session>:" + the item's text "id", else the position
//   "title", "subtitle"   the item's texts, else ""
//   "kind"     ""
//   "actions"  [{"id": "extaction:0", "title": the first action's title, else "Open"}]
//   "ext"      the item unchanged
//   "payload"  the item as compact JSON, "" when it cannot be written
//   "icon"     launcherIcon of the item's "icon" object, when it has one
//   "detail"   {"markdown", "mono": false, "metadata"?} when "detail" has markdown text
Platform::Json::Value row(const Platform::Json::Value& item, std::string_view session, std::int64_t position);

// The launcher icon for an extension's icon object, the first form that applies:
// {"emoji"} for "text"; {"sf", "raycast", "tint"} for "sf"; {"url": "orvo://icon/app?path=…",
// "mask"} for an application file; {"url": "orvo://icon/file?path=…", "mask"} for another
// file; {"url", "mask"} for "url"; otherwise {"sf": "questionmark"}.
//
// Application paths keep only letters, marks and numbers; file paths keep the characters
// an address query allows except "&", "=" and "+", so that a reader of the "path" query
// item gets the whole path back. Everything else is percent-encoded as UTF-8.
Platform::Json::Value launcherIcon(const Platform::Json::Value& icon);

}  // namespace ExtensionLauncherMapping

namespace RaycastIcons {

// The symbol name for an icon name of the extensions' icon set ("cog-16" and "cog" give
// "gearshape"); a name that already is a symbol name of the table stays; any other name
// comes back without a final "-16".
std::string sfSymbol(std::string_view name);

// The fixed table of icon names (each ending "-16") and their symbol names, built once
// on first use (safe under concurrent first calls).
const std::map<std::string, std::string, std::less<>>& exact();

}  // namespace RaycastIcons

}  // namespace OrvoCore

ORVO_EXPORT_END
