// JSON text of maps and lists, over json-c.
//
// Values to JSON: a value marked as owning a map (bit 31) is that map's
// object, one owning a list (bit 30) an array of its elements; a real is a
// number, a string a string, an array one flat JSON array of every element
// of every row, an undefined value an empty object, anything else null. A
// mark naming no live structure, a structure already being written further
// up (a cycle) and nesting deeper than JSON_MAX_DEPTH give null.
//
// Member names: a string key's text; a real key truncated to a 32-bit
// integer in decimal. When two keys give one name, the later pair's value
// stands, as the last member.
//
// Printed form (json-c's spaced form): "{ "a": 1.000000, "b": [ 1.000000,
// "x" ] }", "{ }" and "[ ]" when empty. Numbers print with "%lf" (NaN and the
// infinities as NaN, Infinity and -Infinity); strings escape '"', '\\' and
// '/', write \b \f \n \r \t and any other control byte as \u00XX, and keep
// every other byte.
//
// JSON to values: objects become new maps and arrays new lists, held by
// marked values; true and false are 1 and 0; numbers are reals (integers keep
// their whole value); a null member is skipped, a null array element is 0.
// Every nested structure takes its handle after everything inside it, the
// top-level map last. Texts nested deeper than JSON_MAX_DEPTH do not parse.
#pragma once

#include "Code/VMValue.h"

struct json_object;
class CDS_Map;

constexpr int JSON_MAX_DEPTH = 512;

// The structures a conversion is inside of (cycle and depth guard).
struct JSONWalk {
    const void* active[JSON_MAX_DEPTH];
    int depth = 0;

    bool Enter(const void* container)
    {
        if (depth >= JSON_MAX_DEPTH) return false;
        for (int i = 0; i < depth; ++i)
            if (active[i] == container) return false;
        active[depth++] = container;
        return true;
    }
    void Leave() { --depth; }
};

// New json-c values (the caller releases them with json_object_put); null
// stands for JSON null.
json_object* JSON_FromValue(const VMValue* v, JSONWalk* walk);
json_object* JSON_FromMap(CDS_Map* map, JSONWalk* walk);

// The JSON text of the map of a handle into the manager block *out (reused
// when large enough). False, *out untouched, when the handle names no map.
bool DSMap_ToJSONText(int map, char** out);

// Parses text (no wrapping) and returns the handle of a new map filled from
// its top-level object; -1 when it does not parse or is not an object.
int JSON_DecodeToMap(const char* text);

// json_decode: the argument (a real, or a text) wrapped as the built-in
// does, then decoded; the handle of the new map or -1.
int JSON_Decode(const VMValue* arg);
