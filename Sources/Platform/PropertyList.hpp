#pragma once
// XML property lists (format version 1.0): our own writer and a reader on libxml2.
// This layer needs nothing but the standard library, libxml2 and Platform/Base64, so
// small programs (the stub launcher) can build it in on its own.
#include "Platform/Export.hpp"
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

ORVO_EXPORT_BEGIN

namespace Platform::PropertyList {

struct Value;
using Dictionary = std::map<std::string, Value>;  // keys in byte order
using Array = std::vector<Value>;

// <data>: raw bytes (base64 in the file).
struct Data {
    std::string bytes;
    friend bool operator==(const Data&, const Data&) = default;
};

// <date>: kept as the text of the file ("2025-03-01T09:30:00Z").
struct DateText {
    std::string text;
    friend bool operator==(const DateText&, const DateText&) = default;
};

struct Value {
    std::variant<std::string, bool, std::int64_t, double, Data, DateText, Array, Dictionary> content;

    Value() : content(std::string()) {}
    Value(std::string text) : content(std::move(text)) {}
    Value(const char* text) : content(std::string(text)) {}
    Value(bool flag) : content(flag) {}
    Value(int number) : content(static_cast<std::int64_t>(number)) {}
    Value(std::int64_t number) : content(number) {}
    Value(double number) : content(number) {}
    Value(Data data) : content(std::move(data)) {}
    Value(DateText date) : content(std::move(date)) {}
    Value(Array array) : content(std::move(array)) {}
    Value(Dictionary dictionary) : content(std::move(dictionary)) {}

    // Typed views: nullptr when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&content); }
    const bool* boolean() const { return std::get_if<bool>(&content); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&content); }
    const double* real() const { return std::get_if<double>(&content); }
    const Data* data() const { return std::get_if<Data>(&content); }
    const DateText* date() const { return std::get_if<DateText>(&content); }
    const Array* array() const { return std::get_if<Array>(&content); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&content); }

    friend bool operator==(const Value& a, const Value& b) { return a.content == b.content; }
};

// A value that an XML property list cannot hold: text that is not UTF-8, or that holds
// a character XML 1.0 forbids (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF).
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The text with every character XML 1.0 forbids, and every byte that is not part of
// well-formed UTF-8, written as U+FFFD: a text that write() always accepts.
std::string carriable(std::string_view text);

// The whole document: XML declaration, the property-list document type, <plist
// version="1.0">, the value, tab-indented. Dictionary keys come out in byte order.
// Throws WriteError.
std::string write(const Value& value);

// Reads a document whose root element is <plist> holding exactly one value. Absent
// when the text is not well-formed XML, not a property list, nests deeper than 512
// levels, or holds an integer or real number that does not read.
std::optional<Value> parse(std::string_view xml);
// Reads a file of at most maxBytes (absent when larger, missing or unreadable).
std::optional<Value> read(const std::filesystem::path& path, std::size_t maxBytes = 16u << 20);
// The top-level dictionary of a file; absent when the file is no property list or its
// top-level value is of another kind.
std::optional<Dictionary> readDictionary(const std::filesystem::path& path);

// The text under a key; absent when the key is missing or its value is not a text.
std::optional<std::string> stringValue(const Dictionary& dictionary, std::string_view key);

}  // namespace Platform::PropertyList

ORVO_EXPORT_END
