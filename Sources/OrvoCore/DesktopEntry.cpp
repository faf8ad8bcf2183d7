/*
 * Builds the ".desktop" file of a stub bundle and keeps the folder's MIME cache in step with it.
 * forBundle turns a bundle's Info.plist into an Entry, text renders an Entry as file content, and
 * install writes that content and then lists the file in the cache. remove undoes an install and
 * recognises the file by the bundle path that text wrote into it. Nothing is held in memory
 * between calls, so the folder's files are the link between an install and a later removal.
 */
#include "OrvoCore/DesktopEntry.hpp"

#include "Platform/Files.hpp"
#include "Platform/PropertyList.hpp"
#include "Platform/Text.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace OrvoCore::DesktopEntry {

// Each pass handles one element, so an empty one between two dots or after a last dot still yields
// "_". "com.9lives.my app" becomes "com._9lives.my_app", and "a..b" becomes "a._.b".
std::optional<std::string> applicationId(std::string_view bundleIdentifier) {
    std::string id;
    std::size_t elements = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = bundleIdentifier.find('.', start);
        // For the last element dot is npos, which substr takes as "the rest of the text".
        const auto element = bundleIdentifier.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (elements++) id.push_back('.');
        if (element.empty() || (element.front() >= '0' && element.front() <= '9')) id.push_back('_');
        // Works on bytes, so a character of two UTF-8 bytes becomes two underscores.
        for (char c : element) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                 c == '_' || c == '-';
            id.push_back(allowed ? c : '_');
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // An empty identifier makes the single element "_" and is refused here. The length is measured
    // on the result, with the added underscores counted.
    if (elements < 2 || id.size() > 255) return std::nullopt;
    return id;
}


namespace {

namespace fs = std::filesystem;

// Takes an unsigned char because plain char may be signed: the bytes of non-ASCII UTF-8 text would
// then be negative and pass for control characters.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool hasControl(std::string_view text) {
    for (const char c : text)
        if (isControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// A value of the format's string kinds: backslash and the line-breaking characters as
// escapes, other control characters as spaces, a leading space kept as "\s".
std::string escapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // Readers of the format skip spaces after the "=", so a plain first space would be
            // lost. Later spaces need no escape.
            case ' ':
                out += i == 0 ? "\\s" : " ";
                break;
            default: out.push_back(isControl(static_cast<unsigned char>(c)) ? ' ' : c); break;
        }
    }
    return out;
}

// One argument of an Exec line, quoted when it holds anything the launcher would read
// otherwise; "%" doubled so it is no field code.
std::string execArgument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string out;
    // An empty argument needs the quotes too, or it would vanish from the command line.
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    if (quote) out.push_back('"');
    for (const char c : argument) {
        // These four stay special inside double quotes. All of them are in the reserved set, so a
        // text holding one is quoted: /opt/a $b becomes "/opt/a \$b".
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    if (quote) out.push_back('"');
    return out;
}

bool isScheme(std::string_view scheme) {
    if (scheme.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(scheme.front())) return false;
    for (const char c : scheme)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Looser than what applicationId produces: a single element or a leading digit passes. No slash
// does, so fileIn and launcherIn make a plain name inside their folder from an accepted id.
bool isApplicationId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id.front() == '.' || id.back() == '.') return false;
    if (id.find("..") != std::string_view::npos) return false;
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

// The MIME types an entry registers: one per usable scheme.
std::vector<std::string> mimeTypes(const Entry& entry) {
    std::vector<std::string> types;
    for (const auto& scheme : entry.schemes)
        // Desktops compare MIME types in lower case.
        if (isScheme(scheme)) types.push_back("x-scheme-handler/" + Platform::Text::asciiLowercased(scheme));
    return types;
}

constexpr std::string_view cacheGroup = "[MIME Cache]";

// Adds the entry's file name under each type of the folder's MIME cache (the index of
// types to desktop entries that GIO and xdg-open read), or takes it out of every type.
// Other lines stay as they are; the file is replaced only when it changes.
void updateMimeCache(const fs::path& folder, const std::string& desktopFile, const std::vector<std::string>& types,
                     bool add) {
    const fs::path cache = folder / "mimeinfo.cache";
    const std::string old = Platform::Files::read(cache, 16u << 20).value_or("");
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < old.size();) {
        const auto end = old.find('\n', start);
        lines.push_back(old.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? old.size() : end + 1;
    }

    std::vector<std::string> out;
    // The types still without a line in the cache. Those met in the loop are struck off, and the
    // rest get new lines at the end. Removal adds none, so it starts empty.
    std::vector<std::string> missing = add ? types : std::vector<std::string>{};
    bool inGroup = false;
    bool sawGroup = false;
    // Index in out where new type lines go: the end of the cache group, not necessarily the end of
    // the file.
    std::size_t groupEnd = 0;
    for (const auto& line : lines) {
        if (!line.empty() && line.front() == '[') {
            if (inGroup) groupEnd = out.size();
            inGroup = line == cacheGroup;
            sawGroup = sawGroup || inGroup;
            out.push_back(line);
            continue;
        }
        const auto eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        const bool ours = std::find(types.begin(), types.end(), key) != types.end();
        // When adding, lines of other types are copied unchanged. When removing, every "key=value"
        // line of the group is taken apart, whatever types holds.
        if (!inGroup || eq == std::string::npos || (add && !ours)) {
            out.push_back(line);
            continue;
        }
        std::vector<std::string> files;
        // The bound is "<=" so that a list ending in ";" or an empty value gives one last empty
        // piece, which is dropped. "t=a;b;" yields a and b.
        for (std::size_t at = eq + 1; at <= line.size();) {
            const auto semicolon = line.find(';', at);
            std::string file = line.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
            // Leaving out the own name serves both cases: removal is then done, and adding cannot
            // list the file twice after the insert below.
            if (!file.empty() && file != desktopFile) files.push_back(std::move(file));
            if (semicolon == std::string::npos) break;
            at = semicolon + 1;
        }
        if (add) {
            // This app first: the scheme is its own.
            files.insert(files.begin(), desktopFile);
            missing.erase(std::remove(missing.begin(), missing.end(), key), missing.end());
        }
        // A type without entries goes with its line.
        if (files.empty()) continue;
        std::string rebuilt = key + "=";
        for (const auto& file : files) rebuilt += file + ";";
        out.push_back(std::move(rebuilt));
    }
    // The group runs to the end of the file, so no following header has set groupEnd. Trailing
    // blank lines are stepped over to keep new lines next to the group's others.
    if (inGroup) {
        groupEnd = out.size();
        while (groupEnd > 0 && out[groupEnd - 1].empty()) --groupEnd;
    }
    if (!missing.empty()) {
        // An empty or absent cache, or one without the group, gets the header first, set off by a
        // blank line from whatever stands before it.
        if (!sawGroup) {
            if (!out.empty() && !out.back().empty()) out.emplace_back();
            out.emplace_back(cacheGroup);
            groupEnd = out.size();
        }
        // groupEnd moves on with each insert, so the new lines keep the order of types.
        for (const auto& type : missing)
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(groupEnd++), type + "=" + desktopFile + ";");
    }

    std::string text;
    for (const auto& line : out) text += line + "\n";
    // Every line was given a newline, so an old file whose last line lacked one counts as changed
    // and is rewritten.
    if (text == old) return;
    try {
        Platform::Files::writeAtomically(cache, text, 0644);
    } catch (const std::exception&) {
        // The desktop file is there; desktops that index the files themselves still find it.
    }
}

}  // namespace

// Schemes are taken over as they stand in the property list; mimeTypes filters them later. Items
// of an unexpected type are skipped one by one, so a malformed URL type does not cost the bundle
// its entry.
std::optional<Entry> forBundle(const fs::path& bundle) {
    const auto info = Platform::PropertyList::readDictionary(bundle / "Contents" / "Info.plist");
    if (!info) return std::nullopt;
    const auto identifier = Platform::PropertyList::stringValue(*info, "CFBundleIdentifier");
    const auto id = identifier ? applicationId(*identifier) : std::nullopt;
    if (!id) return std::nullopt;
    Entry entry;
    entry.applicationId = *id;
    // Without a CFBundleName the bundle's file name serves, less its extension: "Mail.app" gives
    // "Mail".
    entry.name = Platform::PropertyList::stringValue(*info, "CFBundleName").value_or(bundle.stem().string());
    entry.executable = bundle / "Contents" / "MacOS" / "stub";
    entry.bundle = bundle;
    if (auto types = info->find("CFBundleURLTypes"); types != info->end() && types->second.array())
        for (const auto& type : *types->second.array()) {
            const auto* dictionary = type.dictionary();
            if (!dictionary) continue;
            auto schemes = dictionary->find("CFBundleURLSchemes");
            if (schemes == dictionary->end() || !schemes->second.array()) continue;
            for (const auto& scheme : *schemes->second.array())
                if (const auto* text = scheme.string()) entry.schemes.push_back(*text);
        }
    return entry;
}

// install calls this twice: first as a check of the entry, then for the content to write.
std::optional<std::string> text(const Entry& entry) {
    if (!isApplicationId(entry.applicationId)) return std::nullopt;
    const std::string executable = entry.executable.string();
    const std::string bundle = entry.bundle.string();
    if (executable.empty() || hasControl(executable) || hasControl(bundle)) return std::nullopt;

    std::string types;
    for (const auto& type : mimeTypes(entry)) types += type + ";";

    std::string out = "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Version=1.5\n";
    out += "Name=" + escapeValue(entry.name.empty() ? entry.applicationId : entry.name) + "\n";
    // Two layers of escaping in a fixed order: quoting for the command line first, then escaping
    // for the file format, which doubles the backslashes of the first. "%u" is added after
    // execArgument, which would turn it into "%%u".
    out += "Exec=" + escapeValue(execArgument(executable) + " %u") + "\n";
    // TryExec holds a bare path and not a command line, so it gets the format's escapes but no
    // quotes and no doubled "%".
    out += "TryExec=" + escapeValue(executable) + "\n";
    out += "Terminal=false\n";
    out += "StartupNotify=true\n";
    if (!types.empty()) out += "MimeType=" + types + "\n";
    // remove searches for exactly this line, so its key and escaping must match there. An entry
    // written without a bundle path cannot be removed by remove.
    if (!bundle.empty()) out += "X-Orvo-Bundle=" + escapeValue(bundle) + "\n";
    return out;
}

fs::path applicationsFolder() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
        return fs::path(data) / "applications";
    return Platform::Files::homeFolder() / ".local" / "share" / "applications";
}

fs::path fileIn(const fs::path& folder, const std::string& applicationId) {
    return folder / (applicationId + ".desktop");
}

fs::path launcherIn(const fs::path& folder, const std::string& applicationId) {
    return folder / ".orvo-launchers" / applicationId;
}

std::optional<fs::path> install(const Entry& entry, const fs::path& folder) {
    // Checked before the disk is touched: a refused entry leaves no folder behind, and the id is
    // known to be valid before paths are built from it.
    if (!text(entry)) return std::nullopt;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::nullopt;

    // GIO checks an entry's program by reading the Exec line as a command line before it
    // turns "%%" back into "%", so it never finds a program whose path holds "%" and
    // drops the entry. Such a program is started through a link of a plain name.
    Entry written = entry;
    const fs::path launcher = launcherIn(folder, entry.applicationId);
    // create_symlink fails when the name is taken, so an earlier link must go first. This also
    // clears a link that is no longer needed because the program's path has lost its "%".
    fs::remove(launcher, error);
    if (entry.executable.string().find('%') != std::string::npos) {
        fs::create_directories(launcher.parent_path(), error);
        if (error) return std::nullopt;
        fs::create_symlink(entry.executable, launcher, error);
        // A link whose own path holds "%", for instance because the folder's does, would meet the
        // same problem, so the install is given up.
        if (error || launcher.string().find('%') != std::string::npos) return std::nullopt;
        written.executable = launcher;
    }
    const auto content = text(written);
    if (!content) return std::nullopt;
    const fs::path file = fileIn(folder, entry.applicationId);
    try {
        Platform::Files::writeAtomically(file, *content, 0644);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Comes after the file is written, so a failed write adds no line that names it to the index.
    updateMimeCache(folder, file.filename().string(), mimeTypes(entry), true);
    return file;
}

bool remove(const std::string& applicationId, const fs::path& bundle, const fs::path& folder) {
    if (!isApplicationId(applicationId)) return false;
    const fs::path file = fileIn(folder, applicationId);
    const auto content = Platform::Files::read(file, 1 << 20);
    if (!content) return false;
    // Only the entry this bundle's installation wrote.
    const std::string line = "\nX-Orvo-Bundle=" + escapeValue(bundle.string()) + "\n";
    // The newline on each side makes this match a whole line, not a longer path that begins the
    // same way. A name cannot forge the line, since escapeValue turns its newlines into "\n".
    if (content->find(line) == std::string::npos) return false;
    std::error_code error;
    // False both when the file is already gone and when deleting fails; the link and the index are
    // then left alone.
    if (!fs::remove(file, error)) return false;
    fs::remove(launcherIn(folder, applicationId), error);
    // With add false an empty type list is enough: the name is taken out of every type, so the
    // schemes the entry once had need not be known.
    updateMimeCache(folder, file.filename().string(), {}, false);
    return true;
}

}  // namespace OrvoCore::DesktopEntry
