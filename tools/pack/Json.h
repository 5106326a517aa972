// A small JSON reader for the packer's manifests: keeps the order of object
// members and the line and column of every value, so errors can name the
// place.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace twpack {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Null;
    int line = 0;
    int column = 0;  // 1-based, in characters
    bool boolean = false;
    double number = 0;
    std::string text;                                    // String
    std::vector<JsonValue> items;                        // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in order
    std::vector<int> memberLines;                        // line of each member's key
    std::vector<int> memberColumns;                      // and its column
    // String: the manifest column of each byte of text, and one past the
    // end (strings hold no line breaks, so all sit on line).
    std::vector<int> textColumns;

    // Defined where the type is complete: the member pairs hold the type
    // itself.
    JsonValue();
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    // The member named key, or null.
    const JsonValue* Find(const std::string& key) const;
    bool IsNumber() const { return kind == Number; }
    bool IsInteger() const;
    const char* KindName() const;
};

// Parses text. False with the line, column and message of the first error.
// Duplicate keys in one object are an error.
bool Json_Parse(const std::string& text, JsonValue* out, int* errorLine, int* errorColumn, std::string* error);

}  // namespace twpack
