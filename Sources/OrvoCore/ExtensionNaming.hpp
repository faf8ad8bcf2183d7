#pragma once
// Small text operations the host calls around installed extensions: extension ids,
// refresh intervals, terminal window titles and the process listing. Each is a pure
// function of its arguments and never fails; nothing here runs a process or touches
// the disk (the host runs the listing and hands its text in). The extensions' folders
// are members of OrvoPaths (Registry.hpp).
#include "OrvoCore/Export.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

ORVO_EXPORT_BEGIN

namespace OrvoCore {

// ------------------------------------------------------------------------ ExtensionNaming
namespace ExtensionNaming {

// The text lower-cased; every character that is not "a"-"z", "0"-"9", "." or "-"
// becomes "-"; runs of "-" become one; "-." and then ".-" become "."; "." and "-"
// trimmed from both ends. A character is one user-perceived character, so "e" with a
// combining accent becomes a single "-". The result holds only those 38 characters
// and may be empty ("My Extension!" gives "my-extension").
std::string slug(std::string_view text);

// The id of an extension from the store: slug("raycast." + (owner when present, even
// empty, else author) + "." + name).
std::string storeID(std::string_view author, const std::optional<std::string>& owner, std::string_view name);

// The id of the launcher's own extensions: slug("orvo." + name).
std::string orvoID(std::string_view name);

}  // namespace ExtensionNaming

// --------------------------------------------------------------------- ExtensionIntervals
namespace ExtensionIntervals {

// Seconds for a command's "interval" text such as "10m", "1.5h", "2d", "PT5M" or "90"
// (trimmed, case ignored, one leading "pt" dropped, suffixes d h m s, or a plain number
// of seconds). 0 for no text or a text that does not read. The value is not bounded or
// rounded: negative, tiny and infinite intervals come back as they are, and a caller
// that schedules work must clamp them.
double seconds(const std::optional<std::string>& text);

}  // namespace ExtensionIntervals

// --------------------------------------------------------------------------- TerminalTitle
namespace TerminalTitle {

// The text without control characters (below U+0020 and U+007F-U+009F) and without
// "'". Safe inside a single-quoted shell word or a terminal title sequence; '"', "\"
// and "$" stay, so it is not safe inside double quotes or script strings.
std::string clean(std::string_view text);

}  // namespace TerminalTitle

// ----------------------------------------------------------------------- ExtensionProcesses
namespace ExtensionProcesses {

// The folders that have a running process: those for which some line of the listing
// (split at line feeds, blanks trimmed from both ends) ends with one space followed by
// exactly the folder text. Lines must end with a line feed alone.
std::set<std::string> running(std::string_view ps, const std::vector<std::string>& folders);

// The distinct folders of `live` that are not in `installed`.
std::set<std::string> orphans(const std::vector<std::string>& live, const std::set<std::string>& installed);

}  // namespace ExtensionProcesses

}  // namespace OrvoCore

ORVO_EXPORT_END
