#include "OrvoCore/ExtensionNaming.hpp"

#include "Platform/Numbers.hpp"
#include "Platform/Text.hpp"

namespace OrvoCore {

// ------------------------------------------------------------------------ ExtensionNaming
namespace ExtensionNaming {

namespace {

// One user-perceived character is kept only when it is exactly one of the id
// characters. A letter with a combining mark (precomposed or not) is a different
// character and becomes "-", so ids hold nothing but these 38 characters.
bool isIdCharacter(std::string_view character) {
    if (character.size() != 1) return false;
    const char c = character.front();
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Replaces every occurrence of `from` (two characters) by `to`, one pass from the left;
// replaced text is not looked at again.
std::string replaceAll(const std::string& text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string slug(std::string_view text) {
    std::string mapped;
    const std::string lower = Platform::Text::lowercased(text);
    for (const std::string& character : Platform::Text::characters(lower)) {
        mapped += isIdCharacter(character) ? character.front() : '-';
    }

    // Runs of "-" become one.
    std::string collapsed;
    collapsed.reserve(mapped.size());
    for (char c : mapped) {
        if (c == '-' && !collapsed.empty() && collapsed.back() == '-') continue;
        collapsed += c;
    }

    std::string out = replaceAll(replaceAll(collapsed, "-.", '.'), ".-", '.');

    std::size_t begin = 0, end = out.size();
    while (begin < end && (out[begin] == '.' || out[begin] == '-')) ++begin;
    while (end > begin && (out[end - 1] == '.' || out[end - 1] == '-')) --end;
    return out.substr(begin, end - begin);
}

std::string storeID(std::string_view author, const std::optional<std::string>& owner, std::string_view name) {
    std::string text = "raycast.";
    text += owner ? std::string_view(*owner) : author;
    text += '.';
    text += name;
    return slug(text);
}

std::string orvoID(std::string_view name) {
    std::string text = "orvo.";
    text += name;
    return slug(text);
}

}  // namespace ExtensionNaming

// --------------------------------------------------------------------- ExtensionIntervals
namespace ExtensionIntervals {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal floating-point literal from the first to the last character: an optional
// sign, digits with an optional fraction ("5", "5.", ".5", "1.25"), an optional
// exponent. No blanks, no hexadecimal forms, no words for infinity or not-a-number.
std::optional<double> decimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return Platform::Numbers::parseDouble(text);
}

struct Suffix {
    char letter;
    double seconds;
};
constexpr Suffix suffixes[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

}  // namespace

double seconds(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string value = Platform::Text::lowercased(Platform::Text::trimmingWhitespaceAndNewlines(*text));
    if (value.empty()) return 0;
    std::string_view rest = value;
    if (rest.starts_with("pt")) rest.remove_prefix(2);

    for (const Suffix& suffix : suffixes) {
        if (!rest.empty() && rest.back() == suffix.letter) {
            if (auto number = decimalNumber(rest.substr(0, rest.size() - 1))) return *number * suffix.seconds;
        }
    }
    if (auto number = decimalNumber(rest)) return *number;
    return 0;
}

}  // namespace ExtensionIntervals

// --------------------------------------------------------------------------- TerminalTitle
namespace TerminalTitle {

std::string clean(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t scalar : Platform::Text::scalars(text)) {
        if (scalar < 0x20 || scalar == U'\'' || (scalar >= 0x7F && scalar <= 0x9F)) continue;
        Platform::Text::appendScalar(out, scalar);
    }
    return out;
}

}  // namespace TerminalTitle

// ----------------------------------------------------------------------- ExtensionProcesses
namespace ExtensionProcesses {

namespace {

// The length of the first scalar when it is a well-formed blank (general category Zs
// or tab), else 0.
std::size_t leadingBlank(std::string_view text) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) return c == ' ' || c == '\t' ? 1 : 0;
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > text.size() || !Platform::Text::isValidUtf8(text.substr(0, length))) return 0;
    return Platform::Text::isWhitespace(Platform::Text::scalars(text.substr(0, length)).front()) ? length : 0;
}

// The length of the last scalar when it is a well-formed blank, else 0.
std::size_t trailingBlank(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::string_view last = text.substr(start);
    return leadingBlank(last) == last.size() ? last.size() : 0;
}

// Blanks trimmed from both ends; the bytes in between are left exactly as they are.
std::string_view trimmedLine(std::string_view line) {
    while (!line.empty()) {
        const std::size_t n = leadingBlank(line);
        if (n == 0) break;
        line.remove_prefix(n);
    }
    while (!line.empty()) {
        const std::size_t n = trailingBlank(line);
        if (n == 0) break;
        line.remove_suffix(n);
    }
    return line;
}

}  // namespace

std::set<std::string> running(std::string_view ps, const std::vector<std::string>& folders) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= ps.size()) {
        std::size_t end = ps.find('\n', start);
        if (end == std::string_view::npos) end = ps.size();
        std::string_view line = ps.substr(start, end - start);
        // A line that trims to nothing cannot end with a blank and a folder.
        std::string_view trimmed = trimmedLine(line);
        if (!trimmed.empty()) lines.push_back(trimmed);
        start = end + 1;
    }

    std::set<std::string> result;
    for (const std::string& folder : folders) {
        if (result.count(folder)) continue;
        for (std::string_view line : lines) {
            if (line.size() > folder.size() && line.ends_with(folder) && line[line.size() - folder.size() - 1] == ' ') {
                result.insert(folder);
                break;
            }
        }
    }
    return result;
}

std::set<std::string> orphans(const std::vector<std::string>& live, const std::set<std::string>& installed) {
    std::set<std::string> result;
    for (const std::string& folder : live) {
        if (!installed.count(folder)) result.insert(folder);
    }
    return result;
}

}  // namespace ExtensionProcesses

}  // namespace OrvoCore
