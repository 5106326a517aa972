// The manifest's keys as tables: each key of a JSON object names its reader
// and its documentation, so the reader, the unknown-key check, the
// suggestions and docs/PACKER.md's tables all come from one place.
//
// A table for the records of type T:
//
//   const KeyTable<Room>& RoomKeys()
//   {
//       static const KeyTable<Room> table("Rooms", "`ROOM`, the value of each room:", {
//           Field("width", &Room::width, "in pixels", 1),
//           Field("persistent", &Room::persistent, "the room keeps its state"),
//           ColourField("colour", &Room::colour, false, "the background colour"),
//           CodeField("creation_code", &Room::code, "runs when the room starts"),
//           List("instances", &Room::instances, InstanceKeys(), "instance", 0, "the room's instances"),
//       });
//       return table;
//   }
//
// Defaults in the docs are read from a default-made T. A key whose value is
// an object or a list of objects of another table (Sub, List, Resources)
// brings that table into the docs after its own. Custom keys take a reader.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pack/Json.h"
#include "pack/Pack.h"
#include "pack/PackFiles.h"
#include "pack/PackNames.h"

namespace twpack {

class ManifestReader;

// Where a message about a name goes: where the manifest gives the name, or
// for a Game made in C++ (no place given) the record's place.
inline SourcePlace Pack_PlaceOr(const SourcePlace& given, const SourcePlace& record)
{
    return given.line > 0 ? given : record;
}

// What the docs show of a table; tables are listed once each, in the order
// the walk from the manifest's table meets them.
class DocSection {
public:
    DocSection(std::string title, std::string intro) : m_Title(std::move(title)), m_Intro(std::move(intro)) {}
    virtual ~DocSection() = default;
    const std::string& Title() const { return m_Title; }
    const std::string& Intro() const { return m_Intro; }
    // The section's body (a Markdown table) and the sections it refers to.
    virtual std::string Body() const = 0;
    virtual std::vector<const DocSection*> Children() const { return {}; }

private:
    std::string m_Title, m_Intro;
};

// One key of a JSON object read into a T. what names the object in messages
// ("room rm_a"); the key adds its own name.
template <typename T>
struct Key {
    std::string name;
    std::string value;        // the value's form and meaning (Markdown)
    std::string defaultText;  // Markdown; empty: none
    bool required = false;
    const DocSection* sub = nullptr;
    std::function<void(ManifestReader&, const JsonValue&, T&, const std::string& what)> read;
    // Resource kinds: the noun and the count, for the packer's summary line.
    std::string noun;
    std::function<size_t(const T&)> count;
};

template <typename T>
class KeyTable : public DocSection {
public:
    KeyTable(std::string title, std::string intro, std::vector<Key<T>> keys)
        : DocSection(std::move(title), std::move(intro)), m_Keys(std::move(keys)), m_Names(KeyNames(m_Keys))
    {
    }
    const std::vector<Key<T>>& Keys() const { return m_Keys; }
    const Key<T>* Find(const std::string& name) const
    {
        for (const Key<T>& k : m_Keys)
            if (k.name == name) return &k;
        return nullptr;
    }
    // The keys' names, for suggestions.
    const NameList& Names() const { return m_Names; }
    std::string Body() const override
    {
        std::string s = "| key | value | default |\n|---|---|---|\n";
        for (const Key<T>& k : m_Keys) s += "| `" + k.name + "` | " + k.value + " | " + k.defaultText + " |\n";
        return s;
    }
    std::vector<const DocSection*> Children() const override
    {
        std::vector<const DocSection*> out;
        for (const Key<T>& k : m_Keys)
            if (k.sub != nullptr) out.push_back(k.sub);
        return out;
    }

private:
    static NameList KeyNames(const std::vector<Key<T>>& keys)
    {
        std::vector<std::string> names;
        for (const Key<T>& k : keys) names.push_back(k.name);
        return NameList(std::move(names));
    }
    std::vector<Key<T>> m_Keys;
    NameList m_Names;
};

// The reading context: the manifest, the folder code files are read from
// (through files) and the errors.
class ManifestReader {
public:
    ManifestReader(std::string baseDir, std::string manifest, std::vector<Diagnostic>* errors, FileSource& files)
        : m_BaseDir(std::move(baseDir)), m_Manifest(std::move(manifest)), m_Errors(errors), m_Files(files)
    {
        std::string folder = Pack_JoinPath(m_BaseDir, "");
        bool inside = !folder.empty() && m_Manifest.compare(0, folder.size(), folder) == 0;
        m_ManifestFile = inside ? m_Manifest.substr(folder.size()) : m_Manifest;
    }

    SourcePlace At(const JsonValue& v) const { return SourcePlace{m_Manifest, v.line, v.column}; }
    // The key whose value a table's reader is reading (ReadObject).
    const SourcePlace& KeyPlace() const { return m_Key; }
    SourcePlace AtKey(const JsonValue& object, size_t member) const
    {
        return SourcePlace{m_Manifest, object.memberLines[member], object.memberColumns[member]};
    }
    void Error(const SourcePlace& at, const std::string& message) { m_Errors->push_back(Diagnostic{at, message}); }
    size_t ErrorCount() const { return m_Errors->size(); }
    // A path of the manifest, relative to its folder, as files are opened
    // and named in messages.
    std::string Path(const std::string& relative) const { return Pack_JoinPath(m_BaseDir, relative); }
    const std::string& BaseDir() const { return m_BaseDir; }
    FileSource& Files() const { return m_Files; }

    bool Expect(const JsonValue& v, JsonValue::Kind kind, const std::string& what);
    void ReadString(const JsonValue& v, std::string* out, const std::string& what);
    void ReadBool(const JsonValue& v, bool* out, const std::string& what);
    void ReadInt(const JsonValue& v, int* out, const std::string& what, double lo, double hi);
    void ReadFloat(const JsonValue& v, float* out, const std::string& what);
    void ReadColour(const JsonValue& v, uint32_t* out, const std::string& what, bool withAlpha);
    void ReadCode(const JsonValue& v, Code* code, const std::string& what);
    // Reads a code file (path relative to the manifest's folder) into code;
    // false with the reason in *why.
    bool ReadCodeFile(const std::string& relative, Code* code, std::string* why);

    // Reads the object v by table into target; unknown keys are errors that
    // suggest the nearest known key; required keys must be there.
    template <typename T>
    void ReadObject(const JsonValue& v, const KeyTable<T>& table, T* target, const std::string& what)
    {
        if (!Expect(v, JsonValue::Object, what)) return;
        for (size_t i = 0; i < v.members.size(); ++i) {
            const std::string& name = v.members[i].first;
            const Key<T>* key = table.Find(name);
            if (key == nullptr) {
                UnknownKey(AtKey(v, i), name, table.Names(), what);
                continue;
            }
            SourcePlace outer = m_Key;
            m_Key = AtKey(v, i);
            key->read(*this, v.members[i].second, *target, what);
            m_Key = outer;
        }
        for (const Key<T>& key : table.Keys())
            if (key.required && v.Find(key.name) == nullptr)
                Error(At(v), what + " has no \"" + key.name + "\"");
    }

    void UnknownKey(const SourcePlace& at, const std::string& name, const NameList& known, const std::string& what);

private:
    std::string m_BaseDir;
    std::string m_Manifest;
    std::string m_ManifestFile;  // the manifest as its folder names it
    std::vector<Diagnostic>* m_Errors;
    SourcePlace m_Key;
    FileSource& m_Files;
};

// included_files: each entry, a file or a folder of the game folder, read
// into game.includedFiles, the folders named also into game.includedFolders
// (PackIncluded.cpp).
void Pack_ReadIncludedFiles(ManifestReader& r, const JsonValue& v, Game& game, const std::string& what);

// "room rm_a" + "width" -> "room rm_a width"; the manifest itself is "".
inline std::string Pack_What(const std::string& what, const std::string& key)
{
    return what.empty() ? key : what + " " + key;
}

// ---- Key makers -------------------------------------------------------------------

// The range part of a whole number's description: "", "at least 1", "0 to 8".
std::string Pack_RangeText(double lo, double hi);
// "#RRGGBB" (or "#AARRGGBB") of a colour in the runner's order.
std::string Pack_ColourText(uint32_t colour, bool withAlpha);

constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;

inline std::string Pack_Describe(const std::string& form, const char* note)
{
    return note == nullptr || note[0] == '\0' ? form : form + ": " + note;
}

// A key of one value read by read(reader, value, target, "what key").
template <typename T, typename Read>
Key<T> ValueKey(const char* name, std::string value, std::string defaultText, Read read)
{
    Key<T> k;
    k.name = name;
    k.value = std::move(value);
    k.defaultText = std::move(defaultText);
    k.read = [read, name = k.name](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        read(r, v, t, Pack_What(what, name));
    };
    return k;
}

template <typename T>
Key<T> Field(const char* name, int T::*field, const char* note, double lo = kIntMin, double hi = kIntMax,
             const char* defaultText = nullptr)
{
    std::string range = Pack_RangeText(lo, hi);
    return ValueKey<T>(name, Pack_Describe(range.empty() ? "whole number" : "whole number, " + range, note),
                       defaultText != nullptr ? defaultText : std::to_string(T{}.*field),
                       [field, lo, hi](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadInt(v, &(t.*field), what, lo, hi);
                       });
}

template <typename T>
Key<T> Field(const char* name, bool T::*field, const char* note)
{
    return ValueKey<T>(name, Pack_Describe("true or false", note), T{}.*field ? "true" : "false",
                       [field](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadBool(v, &(t.*field), what);
                       });
}

template <typename T>
Key<T> Field(const char* name, float T::*field, const char* note)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", (double)(T{}.*field));
    return ValueKey<T>(name, Pack_Describe("number", note), text,
                       [field](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadFloat(v, &(t.*field), what);
                       });
}

template <typename T>
Key<T> Field(const char* name, std::string T::*field, const char* note, const char* defaultText = nullptr)
{
    std::string d = T{}.*field;
    return ValueKey<T>(name, Pack_Describe("text", note),
                       defaultText != nullptr ? defaultText : d.empty() ? "none" : "`\"" + d + "\"`",
                       [field](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadString(v, &(t.*field), what);
                       });
}

// A colour: "#RRGGBB", with alpha also "#AARRGGBB", or a number in the
// runner's order.
template <typename T>
Key<T> ColourField(const char* name, uint32_t T::*field, bool withAlpha, const char* note)
{
    return ValueKey<T>(name, Pack_Describe("colour", note),
                       "`\"" + Pack_ColourText(T{}.*field, withAlpha) + "\"`",
                       [field, withAlpha](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadColour(v, &(t.*field), what, withAlpha);
                       });
}

template <typename T>
Key<T> CodeField(const char* name, Code T::*field, const char* note)
{
    return ValueKey<T>(name, Pack_Describe("CODE", note), "none",
                       [field](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           r.ReadCode(v, &(t.*field), what);
                       });
}

// One of a few texts, each standing for a number.
template <typename T>
Key<T> Choice(const char* name, int T::*field, std::vector<std::pair<std::string, int>> choices, const char* note)
{
    std::string form, defaultText;
    std::vector<std::string> texts;
    for (const auto& [text, value] : choices) {
        form += (form.empty() ? "" : " or ") + ("`\"" + text + "\"`");
        texts.push_back(text);
        if (value == T{}.*field) defaultText = "`\"" + text + "\"`";
    }
    NameList names(std::move(texts));
    return ValueKey<T>(name, Pack_Describe(form, note), defaultText,
                       [field, choices, names](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
                           if (!r.Expect(v, JsonValue::String, what)) return;
                           for (const auto& [text, value] : choices) {
                               if (v.text == text) {
                                   t.*field = value;
                                   return;
                               }
                           }
                           r.Error(r.At(v), what + " cannot be \"" + v.text + "\"" + Pack_DidYouMean(v.text, names));
                       });
}

// A key read by the function given.
template <typename T>
Key<T> Custom(const char* name, const char* value, const char* defaultText,
              std::function<void(ManifestReader&, const JsonValue&, T&, const std::string& what)> read,
              const DocSection* sub = nullptr)
{
    Key<T> k;
    k.name = name;
    k.value = value;
    k.defaultText = defaultText;
    k.read = std::move(read);
    k.sub = sub;
    return k;
}

// An object of table's keys read into the member of T.
template <typename T, typename U>
Key<T> Sub(const char* name, U T::*member, const KeyTable<U>& table, const char* value)
{
    Key<T> k;
    k.name = name;
    k.value = value;
    k.defaultText = "as below";
    k.sub = &table;
    k.read = [member, &table, name = k.name](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        r.ReadObject(v, table, &(t.*member), Pack_What(what, name));
    };
    return k;
}

// An object of table's keys read into T itself (e.g. "window" of the game).
template <typename T>
Key<T> Sub(const char* name, const KeyTable<T>& table, const char* value)
{
    Key<T> k;
    k.name = name;
    k.value = value;
    k.defaultText = "as below";
    k.sub = &table;
    k.read = [&table, name = k.name](ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        r.ReadObject(v, table, &t, Pack_What(what, name));
    };
    return k;
}

// Records that keep where they were written get it.
template <typename U>
void Pack_SetPlace(U* item, const SourcePlace& place)
{
    if constexpr (requires { item->place; }) item->place = place;
}

// An array of objects of table's keys ("instance 2 of room rm_a"); max 0:
// any number.
template <typename T, typename U>
Key<T> List(const char* name, std::vector<U> T::*member, const KeyTable<U>& table, const char* noun, size_t max,
            const char* value)
{
    return Custom<T>(name, value, "none", [member, &table, noun = std::string(noun), max, name = std::string(name)](
                                              ManifestReader& r, const JsonValue& v, T& t, const std::string& what) {
        if (!r.Expect(v, JsonValue::Array, "the " + name + " of " + what)) return;
        if (max > 0 && v.items.size() > max)
            r.Error(r.At(v), what + " has more than " + std::to_string(max) + " " + name);
        for (size_t i = 0; i < v.items.size() && (max == 0 || i < max); ++i) {
            U item;
            Pack_SetPlace(&item, r.At(v.items[i]));
            std::string itemWhat = noun + " " + std::to_string(i) + " of " + what;
            if (!r.Expect(v.items[i], JsonValue::Object, itemWhat)) continue;
            r.ReadObject(v.items[i], table, &item, itemWhat);
            (t.*member).push_back(std::move(item));
        }
    }, &table);
}

// Resources by name: {"NAME": BODY, ...}; a resource's index is its place
// in the object.
template <typename T, typename U>
Key<T> Resources(const char* name, std::vector<U> T::*member, const KeyTable<U>& table, const char* noun,
                 const char* value)
{
    Key<T> k = Custom<T>(name, value, "none", [member, &table, noun = std::string(noun), name = std::string(name)](
                                                  ManifestReader& r, const JsonValue& v, T& t, const std::string&) {
        if (!r.Expect(v, JsonValue::Object, name)) return;
        for (size_t i = 0; i < v.members.size(); ++i) {
            U item;
            item.name = v.members[i].first;
            Pack_SetPlace(&item, r.AtKey(v, i));
            r.ReadObject(v.members[i].second, table, &item, noun + " " + item.name);
            (t.*member).push_back(std::move(item));
        }
    }, &table);
    k.noun = noun;
    k.count = [member](const T& t) { return (t.*member).size(); };
    return k;
}

}  // namespace twpack
