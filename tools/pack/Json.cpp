/*
 * Parses JSON text into a JsonValue tree, allowing // line comments as whitespace and recording a
 * line and column for every value, object key and string byte so later checks can point into the
 * source. Json_Parse resets the output and runs a Parser, a recursive descent over one string:
 * Document reads one value and rejects trailing text, Value dispatches on the first character, and
 * the object, array, string and number readers all advance one shared position. Skip keeps the
 * line count and the start of the current line, from which Column counts UTF-8 characters. Only
 * the first error is kept.
 */
#include "pack/Json.h"

#include <cmath>
#include <cstdlib>

namespace twpack {

JsonValue::JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
JsonValue::~JsonValue() = default;

// Linear search in insertion order; returns null when the key is absent.
const JsonValue* JsonValue::Find(const std::string& key) const
{
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

bool JsonValue::IsInteger() const
{
    // Integer means a whole number below 9e15 in magnitude, where doubles still hold every integer
    // exactly: 3.0 qualifies, 3.5 and 1e16 do not.
    return kind == Number && std::floor(number) == number && std::fabs(number) < 9.0e15;
}

// Each name carries its article so it can be placed directly in a message.
const char* JsonValue::KindName() const
{
    switch (kind) {
    case Null: return "null";
    case Bool: return "a boolean";
    case Number: return "a number";
    case String: return "a string";
    case Array: return "an array";
    case Object: return "an object";
    }
    return "?";
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : m_Text(text) {}

    bool Document(JsonValue* out)
    {
        Skip();
        if (!Value(out, 0)) return false;
        Skip();
        // Anything but whitespace or comments after the first value is an error, so two top-level
        // values fail.
        if (m_Pos < m_Text.size()) return Fail("unexpected text after the end of the document");
        return true;
    }

    // line follows the position through Skip; after a failure Json_Parse reports it with
    // errorColumn.
    int line = 1;
    int errorColumn = 0;
    std::string error;

private:
    bool Fail(const std::string& message)
    {
        // Only the first message and its column are kept; later calls on the unwinding path change
        // nothing.
        if (error.empty()) {
            error = message;
            errorColumn = Column();
        }
        return false;
    }

    // The column of the current position: characters since the line began.
    // Counted on from the last answer while the position moves forward on
    // the same line.
    int Column()
    {
        // The cache restarts at the line start when the position moved back or onto a new line.
        // Bytes of the form 10xxxxxx are UTF-8 continuation bytes and are not counted, so the two
        // bytes of "é" add one column.
        if (m_ColumnPos < m_LineStart || m_ColumnPos > m_Pos) {
            m_ColumnPos = m_LineStart;
            m_ColumnValue = 1;
        }
        for (; m_ColumnPos < m_Pos && m_ColumnPos < m_Text.size(); ++m_ColumnPos)
            if (((unsigned char)m_Text[m_ColumnPos] & 0xC0) != 0x80) ++m_ColumnValue;
        return m_ColumnValue;
    }

    // A comment stops at its newline, which the next turn counts; a lone '/' stops the skip and
    // later fails as an unexpected character.
    void Skip()
    {
        while (m_Pos < m_Text.size()) {
            char c = m_Text[m_Pos];
            if (c == '\n') {
                ++line;
                ++m_Pos;
                m_LineStart = m_Pos;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_Pos;
            } else if (c == '/' && m_Pos + 1 < m_Text.size() && m_Text[m_Pos + 1] == '/') {
                // Line comments are allowed in manifests.
                while (m_Pos < m_Text.size() && m_Text[m_Pos] != '\n') ++m_Pos;
            } else {
                break;
            }
        }
    }

    bool Value(JsonValue* out, int depth)
    {
        // The depth limit bounds recursion through ObjectValue and ArrayValue.
        if (depth > 200) return Fail("nested too deeply");
        // The position is recorded before the end check, so a value that fails still carries where
        // it was expected.
        out->line = line;
        out->column = Column();
        if (m_Pos >= m_Text.size()) return Fail("unexpected end of the document");
        char c = m_Text[m_Pos];
        if (c == '{') return ObjectValue(out, depth);
        if (c == '[') return ArrayValue(out, depth);
        if (c == '"') {
            out->kind = JsonValue::String;
            return StringValue(&out->text, &out->textColumns);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue(out);
        // Word compares only the letters, so "trueish" matches true and leaves "ish" to fail at
        // the next separator check.
        if (Word("true")) {
            out->kind = JsonValue::Bool;
            out->boolean = true;
            return true;
        }
        if (Word("false")) {
            out->kind = JsonValue::Bool;
            return true;
        }
        // For null nothing is written: each caller passes a freshly constructed JsonValue.
        if (Word("null")) return true;
        return Fail(std::string("unexpected character '") + c + "'");
    }

    bool Word(const char* w)
    {
        size_t n = std::char_traits<char>::length(w);
        if (m_Text.compare(m_Pos, n, w) != 0) return false;
        m_Pos += n;
        return true;
    }

    bool ObjectValue(JsonValue* out, int depth)
    {
        out->kind = JsonValue::Object;
        ++m_Pos;
        Skip();
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == '}') {
            ++m_Pos;
            return true;
        }
        for (;;) {
            Skip();
            if (m_Pos >= m_Text.size() || m_Text[m_Pos] != '"') return Fail("expected a member name in quotes");
            // Line and column are taken at the opening quote, before StringValue moves on; they
            // fill memberLines and memberColumns in step with members.
            int keyLine = line;
            int keyColumn = Column();
            std::string key;
            if (!StringValue(&key, nullptr)) return false;
            // Fail sets errorColumn to the position after the key; it is overwritten to point at
            // the duplicate's opening quote.
            if (out->Find(key) != nullptr) {
                Fail("duplicate key \"" + key + "\"");
                errorColumn = keyColumn;
                return false;
            }
            Skip();
            if (m_Pos >= m_Text.size() || m_Text[m_Pos] != ':') return Fail("expected ':' after \"" + key + "\"");
            ++m_Pos;
            Skip();
            JsonValue v;
            if (!Value(&v, depth + 1)) return false;
            out->members.emplace_back(std::move(key), std::move(v));
            out->memberLines.push_back(keyLine);
            out->memberColumns.push_back(keyColumn);
            Skip();
            // After a comma the loop requires another member, so a trailing comma before '}' fails
            // with the member-name message.
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == ',') {
                ++m_Pos;
                continue;
            }
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == '}') {
                ++m_Pos;
                return true;
            }
            return Fail("expected ',' or '}' in an object");
        }
    }

    bool ArrayValue(JsonValue* out, int depth)
    {
        out->kind = JsonValue::Array;
        ++m_Pos;
        Skip();
        if (m_Pos < m_Text.size() && m_Text[m_Pos] == ']') {
            ++m_Pos;
            return true;
        }
        for (;;) {
            Skip();
            JsonValue v;
            if (!Value(&v, depth + 1)) return false;
            out->items.push_back(std::move(v));
            Skip();
            // After a comma another value is required, so a trailing comma before ']' fails in
            // Value as an unexpected character.
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == ',') {
                ++m_Pos;
                continue;
            }
            if (m_Pos < m_Text.size() && m_Text[m_Pos] == ']') {
                ++m_Pos;
                return true;
            }
            return Fail("expected ',' or ']' in an array");
        }
    }

    // Encodes one code point in one to four bytes by range: 0xE9 becomes C3 A9.
    static void PutUtf8(std::string* out, unsigned cp)
    {
        if (cp < 0x80) {
            *out += (char)cp;
        } else if (cp < 0x800) {
            *out += (char)(0xC0 | (cp >> 6));
            *out += (char)(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += (char)(0xE0 | (cp >> 12));
            *out += (char)(0x80 | ((cp >> 6) & 0x3F));
            *out += (char)(0x80 | (cp & 0x3F));
        } else {
            *out += (char)(0xF0 | (cp >> 18));
            *out += (char)(0x80 | ((cp >> 12) & 0x3F));
            *out += (char)(0x80 | ((cp >> 6) & 0x3F));
            *out += (char)(0x80 | (cp & 0x3F));
        }
    }

    // Consumes exactly four hex digits of either case, moving the position past each digit as it
    // is read.
    bool Hex4(unsigned* out)
    {
        if (m_Pos + 4 > m_Text.size()) return Fail("bad \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_Text[m_Pos++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= (unsigned)(c - '0');
            else if (c >= 'a' && c <= 'f') v |= (unsigned)(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= (unsigned)(c - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        *out = v;
        return true;
    }

    // columns (may be null) receives the manifest column of each byte.
    bool StringValue(std::string* out, std::vector<int>* columns)
    {
        ++m_Pos;  // the opening quote
        int column = Column();
        // The bytes a character or escape added sit at its column.
        auto mark = [&]() {
            if (columns != nullptr) columns->resize(out->size(), column);
        };
        while (m_Pos < m_Text.size()) {
            column = Column();
            char c = m_Text[m_Pos++];
            if (c == '"') {
                // The closing quote's column is appended too, so a text of n bytes gets n + 1
                // entries.
                if (columns != nullptr) columns->push_back(column);
                return true;
            }
            if (c == '\n') return Fail("a line break inside a string (write \\n)");
            if (c != '\\') {
                *out += c;
                mark();
                continue;
            }
            if (m_Pos >= m_Text.size()) break;
            char e = m_Text[m_Pos++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                unsigned cp = 0;
                if (!Hex4(&cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && m_Text.compare(m_Pos, 2, "\\u") == 0) {
                    m_Pos += 2;
                    unsigned low = 0;
                    if (!Hex4(&low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return Fail("bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            default: return Fail(std::string("unknown escape \\") + e);
            }
            mark();
        }
        return Fail("a string is not closed");
    }

    bool NumberValue(JsonValue* out)
    {
        const char* start = m_Text.c_str() + m_Pos;
        char* end = nullptr;
        // strtod decides where the number ends and the position moves past exactly what it
        // consumed; a lone "-" consumes nothing and fails.
        double v = std::strtod(start, &end);
        if (end == start) return Fail("bad number");
        out->kind = JsonValue::Number;
        out->number = v;
        m_Pos += (size_t)(end - start);
        return true;
    }

    // Only a reference is held; the text must outlive the Parser, as it does inside Json_Parse.
    const std::string& m_Text;
    size_t m_Pos = 0;
    size_t m_LineStart = 0;
    // Column's cache: the position counted up to and the column reached there.
    size_t m_ColumnPos = 0;
    int m_ColumnValue = 1;
};

}  // namespace

// On failure only the error outputs are written, and *out may hold a partly built tree; on success
// they are left untouched.
bool Json_Parse(const std::string& text, JsonValue* out, int* errorLine, int* errorColumn, std::string* error)
{
    Parser p(text);
    *out = JsonValue{};
    if (p.Document(out)) return true;
    *errorLine = p.line;
    *errorColumn = p.errorColumn;
    *error = p.error;
    return false;
}

}  // namespace twpack
