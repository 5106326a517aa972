/*
 * Builds a BuiltinReference from kBuiltinReferenceText on the first call of BuiltinReference_Get
 * and returns the same object afterwards. Lines are sorted by prefix. An "area " line opens a new
 * kind map, and an "arg " line fills the newest one. Any other line is kept as a function only
 * when ReadFunctionLine accepts it, and it takes the index of the map that was newest when it was
 * read.
 */
#include "Code/BuiltinReferenceData.h"

#include <cstring>
#include <sstream>

namespace {

bool NameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Trimmed(const std::string& text)
{
    // Only the space character is trimmed; an all-space or empty text gives "".
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// "arg NAME, NAME...: KIND".
void ReadArgLine(const std::string& line, std::map<std::string, std::string>* kinds)
{
    size_t colon = line.rfind(':');
    std::string kind = Trimmed(line.substr(colon + 1));
    // Starting at 4 skips "arg ". For "arg x, y: real" both "x" and "y" map to "real", and a later
    // arg line in the same area overwrites a name's kind.
    std::istringstream names(line.substr(4, colon - 4));
    for (std::string name; std::getline(names, name, ',');) (*kinds)[Trimmed(name)] = kind;
}

// A function line, or false for any other line.
bool ReadFunctionLine(const std::string& line, BuiltinReferenceFunction* f)
{
    size_t open = 0;
    while (open < line.size() && NameChar(line[open])) ++open;
    size_t close = line.find(')', open);
    if (open == 0 || open == line.size() || line[open] != '(' || close == std::string::npos) return false;
    f->name = line.substr(0, open);
    // True from a ':' up to the next ',', ')', ']' or, while inside a kind, '.', so "f(a:real,
    // [b:int...])" gives the signature "f(a, [b...])".
    bool kind = false;
    for (size_t i = 0; i <= close; ++i) {
        char c = line[i];
        if (c == ':') kind = true;
        else if (c == ',' || c == ')' || c == ']' || (c == '.' && kind)) kind = false;
        if (!kind) f->signature += c;
    }
    // Splits the text between the parentheses at commas. "f()" gives no arguments because getline
    // extracts nothing from an empty stream. repeats is set when any argument ends in "...", not
    // only the last.
    std::istringstream arguments(line.substr(open + 1, close - open - 1));
    for (std::string text; std::getline(arguments, text, ',');) {
        text = Trimmed(text);
        if (!text.empty() && text.front() == '[') text.erase(0, 1);
        if (!text.empty() && text.back() == ']') text.pop_back();
        if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0) {
            text.resize(text.size() - 3);
            f->repeats = true;
        }
        size_t colon = text.find(':');
        if (colon == std::string::npos) f->arguments.push_back({text, ""});
        else f->arguments.push_back({text.substr(0, colon), text.substr(colon + 1)});
    }
    return true;
}

}  // namespace

const BuiltinReference& BuiltinReference_Get()
{
    static const BuiltinReference reference = [] {
        BuiltinReference r;
        // areaKinds[0] takes the arg lines before the first "area" line, so areas are numbered
        // from 1.
        r.areaKinds.emplace_back();
        std::istringstream in(kBuiltinReferenceText);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("area ", 0) == 0) {
                r.areaKinds.emplace_back();
            } else if (line.rfind("arg ", 0) == 0) {
                ReadArgLine(line, &r.areaKinds.back());
            } else {
                BuiltinReferenceFunction f;
                f.area = r.areaKinds.size() - 1;
                if (ReadFunctionLine(line, &f)) r.functions.push_back(std::move(f));
            }
        }
        return r;
    }();
    return reference;
}
