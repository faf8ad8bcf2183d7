/*
 * Converts a Value tree to XML property-list text and back. Writing walks the tree recursively and
 * appends to one string, checking text for valid UTF-8 and XML characters before escaping it.
 * Reading lets libxml2 build a document tree, which readValue then walks, turning leaf text and
 * child elements into values. Trouble in writing is thrown as WriteError; in reading, a failure at
 * one element empties the result of the whole parse.
 */
#include "Platform/PropertyList.hpp"

#include "Platform/Base64.hpp"
#include "Platform/Files.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace Platform::PropertyList {
namespace {

// Bounds the recursion of both writeValue and readValue, so a very deep tree ends in a refusal
// instead of using up the call stack.
constexpr int maxDepth = 512;

// ------------------------------------------------------------------------------ writing

// The length of the well-formed UTF-8 sequence at p and its scalar in `scalar`; 0 for
// an ill-formed one (overlong forms, surrogates, values above U+10FFFF included).
int scalarAt(const unsigned char* p, const unsigned char* end, char32_t& scalar) {
    // The first byte is read unconditionally, so callers must ensure p < end. When the result is
    // 0, `scalar` may hold a partial value and must not be used.
    const unsigned char lead = *p;
    int length;
    if (lead < 0x80) {
        scalar = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // The mask keeps the payload bits of the lead byte; the loop below adds six bits per
        // continuation byte. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        scalar = lead & 0x1F;
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        scalar = lead & 0x0F;
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        scalar = lead & 0x07;
        length = 4;
    } else {
        // Continuation bytes (80 to BF) cannot start a sequence, C0 and C1 could only start
        // overlong forms, and F5 and up would pass U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed; this test also keeps the loop from
    // reading past `end`.
    if (end - p < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        scalar = (scalar << 6) | (p[i] & 0x3F);
    }
    // Overlong forms decode to a scalar too small for their length: E0 80 AF gives 0x2F, which
    // needs one byte. Two-byte forms need no such test, because the smallest accepted lead, C2,
    // already gives 0x80.
    if ((length == 3 && scalar < 0x800) || (length == 4 && (scalar < 0x10000 || scalar > 0x10FFFF)) ||
        (scalar >= 0xD800 && scalar <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Whether XML 1.0 allows the character.
bool xmlAllows(char32_t scalar) {
    // Surrogates and values above U+10FFFF are not tested here, because scalarAt has already
    // rejected them.
    return scalar == 0x9 || scalar == 0xA || scalar == 0xD || (scalar >= 0x20 && scalar != 0xFFFE && scalar != 0xFFFF);
}

// Checks that the text is UTF-8 made only of characters XML 1.0 allows.
void checkText(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t scalar = 0;
        const int length = scalarAt(p, end, scalar);
        if (length == 0) throw WriteError("a property-list text is not UTF-8");
        if (!xmlAllows(scalar)) throw WriteError("a property-list text holds a character that XML cannot carry");
        p += length;
    }
}

}  // namespace

// Uses the same two tests as checkText, so whatever comes out of here passes that check when
// written.
std::string carriable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        char32_t scalar = 0;
        const int length = scalarAt(p, end, scalar);
        if (length > 0 && xmlAllows(scalar)) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
            p += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // A well-formed but forbidden character is replaced as a whole, while an ill-formed
            // sequence advances by one byte so that a good character after it survives. E2 82 41
            // becomes two replacement characters followed by "A".
            p += length > 0 ? length : 1;
        }
    }
    return out;
}

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    // The whole text is checked before anything is appended. Escaping byte by byte afterwards is
    // sound, because bytes of multi-byte UTF-8 sequences are 0x80 or above and cannot equal one of
    // the characters below.
    checkText(text);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // XML forbids a literal "]]>" in character content, so the closing bracket is escaped
            // as well.
            case '>': out += "&gt;"; break;
            // A raw carriage return would read back as a line feed.
            case '\r': out += "&#13;"; break;
            default: out += c;
        }
    }
}

// Gives the shortest text that reads back as the same double, so 0.1 is written as "0.1". NaN and
// the infinities get fixed spellings that parseReal accepts.
std::string formatReal(double number) {
    if (std::isnan(number)) return "nan";
    if (std::isinf(number)) return number > 0 ? "+infinity" : "-infinity";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    // The shortest form of a double fits well within 64 bytes, so the error code of to_chars needs
    // no look.
    return std::string(buffer, result.ptr);
}

// `depth` serves both as the recursion count and as the number of leading tabs. A WriteError from
// deep inside leaves `out` half filled; write() keeps that string local, so no caller sees it.
void writeValue(std::string& out, const Value& value, int depth) {
    if (depth > maxDepth) throw WriteError("a property list nests too deeply");
    std::string indent(static_cast<std::size_t>(depth), '\t');
    out += indent;
    if (const auto* text = value.string()) {
        out += "<string>";
        appendEscaped(out, *text);
        out += "</string>\n";
    } else if (const auto* flag = value.boolean()) {
        out += *flag ? "<true/>\n" : "<false/>\n";
    } else if (const auto* integer = value.integer()) {
        out += "<integer>" + std::to_string(*integer) + "</integer>\n";
    } else if (const auto* real = value.real()) {
        out += "<real>" + formatReal(*real) + "</real>\n";
    } else if (const auto* data = value.data()) {
        // Base64 uses no character that XML reserves, so the result goes in without escaping.
        out += "<data>" + Base64::encode(data->bytes) + "</data>\n";
    } else if (const auto* date = value.date()) {
        out += "<date>";
        // A DateText can hold arbitrary text, since its format is not checked, so it is escaped
        // like a string.
        appendEscaped(out, date->text);
        out += "</date>\n";
    } else if (const auto* array = value.array()) {
        if (array->empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const auto& element : *array) writeValue(out, element, depth + 1);
        out += indent + "</array>\n";
    } else if (const auto* dictionary = value.dictionary()) {
        if (dictionary->empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        // The map iterates in key order, so equal dictionaries produce identical text. Each key is
        // indented one tab deeper than the dictionary, level with the value after it.
        for (const auto& [key, element] : *dictionary) {
            out += indent + "\t<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            writeValue(out, element, depth + 1);
        }
        out += indent + "</dict>\n";
    }
}

// ------------------------------------------------------------------------------ reading

void initialiseLibxml() {
    static std::once_flag once;
    // Parses that start at the same time on several threads all wait here until the one
    // initialisation is done.
    std::call_once(once, [] { xmlInitParser(); });
}

// A libxml2 document must be released with xmlFreeDoc, which frees its nodes too; `delete` would
// not do.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Compares the element name with case and ignores its namespace. The node type is tested first, as
// text and comment nodes are not elements whatever their name.
bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool isBlank(const xmlChar* text) {
    if (text == nullptr) return true;
    for (; *text != 0; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    }
    return true;
}

// The element children of a container; nothing when anything but elements, blank
// text, comments and processing instructions sits between them.
std::optional<std::vector<const xmlNode*>> elementChildren(const xmlNode* node) {
    // An empty container gives an empty vector, which is different from no result. The pointers
    // belong to the xmlDoc and are valid only while it lives. CDATA sections fall under `default`,
    // so even a blank one makes the container unreadable.
    std::vector<const xmlNode*> children;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        switch (child->type) {
            case XML_ELEMENT_NODE: children.push_back(child); break;
            case XML_TEXT_NODE:
                if (!isBlank(child->content)) return std::nullopt;
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE: break;
            default: return std::nullopt;
        }
    }
    return children;
}

// The character content of a leaf element; nothing when it holds elements or
// references to entities of its own document type.
std::optional<std::string> leafText(const xmlNode* node) {
    // Comments and CDATA sections split the content into several nodes, so the pieces are joined:
    // "a<!-- x -->b" reads as "ab". An element without children gives an empty string. Entity
    // references end up in `default`, except predefined ones such as &amp;, which the parser
    // delivers as text.
    std::string text;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE: break;
            default: return std::nullopt;
        }
    }
    return text;
}

// Returns a view into the given text, so the caller must keep that text alive. For " 42\n", first
// is 1 and last is 2, which gives the two characters "42".
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts none for an unsigned type. That
    // also rejects a second sign, as in "+-5".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Hexadecimal needs at least one digit after the prefix. A bare "0x" stays decimal and fails
    // below, since reading stops at the "x". "-0x10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Besides overflow, this rejects trailing characters: "12abc" stops after "12", short of the
    // end.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    // The negative range reaches one further than the positive one. A magnitude of 2^63 is
    // accepted only with a minus sign and is returned as INT64_MIN directly, because it does not
    // fit in an int64_t to be negated.
    constexpr std::uint64_t limit = std::uint64_t(1) << 63;
    if (negative) {
        if (magnitude > limit) return std::nullopt;
        return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude >= limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Only `a` is folded to lower case, so `b` must already be in lower case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

std::optional<double> parseReal(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A sign before "nan" is accepted and dropped. The "+infinity" and "-infinity" that formatReal
    // writes arrive below without their sign.
    if (equalsIgnoringAsciiCase(text, "nan")) return std::nan("");
    if (equalsIgnoringAsciiCase(text, "inf") || equalsIgnoringAsciiCase(text, "infinity")) {
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    // from_chars would itself take a minus sign or a word such as "inf". Requiring a digit or a
    // point first keeps out input like "--1".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return std::nullopt;
    double number = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ptr != text.data() + text.size()) return std::nullopt;
    // Out of range counts as unreadable, like any other number that does not read.
    if (result.ec != std::errc()) return std::nullopt;
    return negative ? -number : number;
}

// Dispatches on the element name and recurses for containers. Values copy their text out of the
// nodes, so the result does not depend on the document afterwards.
std::optional<Value> readValue(const xmlNode* node, int depth) {
    if (depth > maxDepth) return std::nullopt;
    if (named(node, "string")) {
        auto text = leafText(node);
        if (!text) return std::nullopt;
        // Strings keep their surrounding blanks, unlike numbers and dates, which are trimmed.
        return Value(std::move(*text));
    }
    if (named(node, "true") || named(node, "false")) {
        auto text = leafText(node);
        // Blank content is tolerated, so "<true> </true>" still reads as true, but other text
        // inside makes it unreadable.
        if (!text || !trimmed(*text).empty()) return std::nullopt;
        return Value(named(node, "true"));
    }
    if (named(node, "integer")) {
        auto text = leafText(node);
        if (!text) return std::nullopt;
        auto number = parseInteger(*text);
        if (!number) return std::nullopt;
        return Value(*number);
    }
    if (named(node, "real")) {
        auto text = leafText(node);
        if (!text) return std::nullopt;
        auto number = parseReal(*text);
        if (!number) return std::nullopt;
        return Value(*number);
    }
    if (named(node, "data")) {
        auto text = leafText(node);
        if (!text) return std::nullopt;
        auto bytes = Base64::decodeLenient(*text);
        if (!bytes) return std::nullopt;
        return Value(Data{std::move(*bytes)});
    }
    if (named(node, "date")) {
        auto text = leafText(node);
        if (!text) return std::nullopt;
        // The date is trimmed but its format is not checked.
        return Value(DateText{std::string(trimmed(*text))});
    }
    if (named(node, "array")) {
        auto children = elementChildren(node);
        if (!children) return std::nullopt;
        Array array;
        array.reserve(children->size());
        for (const xmlNode* child : *children) {
            auto element = readValue(child, depth + 1);
            if (!element) return std::nullopt;
            array.push_back(std::move(*element));
        }
        return Value(std::move(array));
    }
    if (named(node, "dict")) {
        auto children = elementChildren(node);
        // Children must alternate between key and value, so an odd count means one has no partner.
        // Keys sit at the even positions 0, 2, 4 and their values right after them.
        if (!children || children->size() % 2 != 0) return std::nullopt;
        Dictionary dictionary;
        for (std::size_t i = 0; i < children->size(); i += 2) {
            if (!named((*children)[i], "key")) return std::nullopt;
            auto key = leafText((*children)[i]);
            if (!key) return std::nullopt;
            auto element = readValue((*children)[i + 1], depth + 1);
            if (!element) return std::nullopt;
            // A repeated key: the later value wins.
            dictionary.insert_or_assign(std::move(*key), std::move(*element));
        }
        return Value(std::move(dictionary));
    }
    // Unknown element names end here, and so does a "key" found where a value belongs.
    return std::nullopt;
}

}  // namespace

std::string write(const Value& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // Depth 0 puts the top-level value at the left margin, level with the plist element itself.
    writeValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

std::optional<Value> parse(std::string_view xml) {
    // xmlReadMemory takes the length as an int, so a larger text must be refused before the cast
    // below.
    if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    initialiseLibxml();
    // No network, no external entities or document types, no messages on stderr.
    int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "Info.plist", nullptr, options));
    // No recovery option is set, so text that is not well-formed gives no document.
    if (!document) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr || !named(root, "plist")) return std::nullopt;
    auto children = elementChildren(root);
    if (!children || children->size() != 1) return std::nullopt;
    return readValue(children->front(), 1);
}

std::optional<Value> read(const std::filesystem::path& path, std::size_t maxBytes) {
    const auto bytes = Files::read(path, maxBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

std::optional<Dictionary> readDictionary(const std::filesystem::path& path) {
    auto value = read(path);
    if (!value) return std::nullopt;
    // `value` is local, so the dictionary can be moved out instead of copying the whole tree.
    if (auto* dictionary = std::get_if<Dictionary>(&value->content)) return std::move(*dictionary);
    return std::nullopt;
}

std::optional<std::string> stringValue(const Dictionary& dictionary, std::string_view key) {
    // The map's default comparison only looks up its own key type, hence the temporary string.
    auto found = dictionary.find(std::string(key));
    if (found == dictionary.end()) return std::nullopt;
    if (const auto* text = found->second.string()) return *text;
    return std::nullopt;
}

}  // namespace Platform::PropertyList
