// A small JSON reader for the packer's manifests: keeps the order of object
// members and the line of every value, so errors can name file and line.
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
    bool boolean = false;
    double number = 0;
    std::string text;                                    // String
    std::vector<JsonValue> items;                        // Array
    std::vector<std::pair<std::string, JsonValue>> members;  // Object, in order
    std::vector<int> memberLines;                        // line of each member's key

    // The member named key, or null.
    const JsonValue* Find(const std::string& key) const;
    bool IsNumber() const { return kind == Number; }
    bool IsInteger() const;
    const char* KindName() const;
};

// Parses text. False with the line and message of the first error. Duplicate
// keys in one object are an error.
bool Json_Parse(const std::string& text, JsonValue* out, int* errorLine, std::string* error);

}  // namespace twpack
