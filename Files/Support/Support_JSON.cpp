/*
 * Converts between engine values and json-c trees in both directions. Writing recurses through
 * JSON_FromValue, JSON_FromMap and NewArrayOf. They share one JSONWalk, which each container
 * enters before its children and leaves after them, so a cycle or too deep a nesting gives null.
 * Reading parses text with a tokener limited to JSON_MAX_DEPTH, then ValueOf, NewMapFrom and
 * NewListFrom build new maps and lists from the inside out and register each one in the global
 * handle tables. JSON_Decode puts text that is not an object under a "default" member, and when
 * that fails to parse it retries once with the text as a quoted string.
 */
#include "Support/Support_JSON.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Base/TextHelpers.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"

namespace {

// ---------------------------------------------------------------------------
// Values to JSON

json_object* NewNumber(double d)
{
    // "%lf" of the largest double takes 316 characters.
    char text[400];
    // The non-finite cases are caught first because "%lf" output for them depends on the C
    // library. json_object_new_double_s keeps this exact text as the serialised form, so 1.5
    // prints as 1.500000.
    if (std::isnan(d)) std::strcpy(text, "NaN");
    else if (std::isinf(d)) std::strcpy(text, d > 0 ? "Infinity" : "-Infinity");
    else std::snprintf(text, sizeof text, "%lf", d);
    // A locale with a decimal comma still prints a JSON number.
    if (char* comma = std::strchr(text, ',')) *comma = '.';
    return json_object_new_double_s(d, text);
}

json_object* NewArrayOf(const VMArray* a, JSONWalk* walk)
{
    // A null array still gives an empty JSON array, and it does not take a place in the walk. Only
    // a real array is entered, so a failed Enter (a cycle or full depth) returns null before
    // anything is allocated.
    if (a != nullptr && !walk->Enter(a)) return nullptr;
    json_object* out = json_object_new_array();
    if (a != nullptr) {
        for (int r = 0; r < a->rowCount; ++r) {
            const VMArrayRow* row = &a->rows[r];
            if (row->items == nullptr) continue;
            // Rows are concatenated. Rows {a,b} and {c} give [a,b,c], and a row with no items adds
            // nothing.
            for (int i = 0; i < row->length; ++i) json_object_array_add(out, JSON_FromValue(&row->items[i], walk));
        }
        walk->Leave();
    }
    return out;
}

json_object* NewArrayOf(const CDS_List* list, JSONWalk* walk)
{
    // Enter is paired with the Leave below. An early return between the two would leave a stale
    // entry in walk->active.
    if (!walk->Enter(list)) return nullptr;
    json_object* out = json_object_new_array();
    for (int i = 0; i < list->Size(); ++i) json_object_array_add(out, JSON_FromValue(list->Get(i), walk));
    walk->Leave();
    return out;
}

// The member name of a key, in buffer when it has to be made.
const char* KeyName(const VMValue* key, char* buffer, size_t size, char** made)
{
    // Worked examples: a real key of 3.7 gives "3" and -2.9 gives "-2"; NaN gives "0" and 1e20
    // clamps to INT_MAX. The clamp runs before the cast because a double-to-int conversion out of
    // range is undefined.
    switch (key->kind) {
    case VALUE_REAL: {
        double d = std::trunc(key->real);
        int n = std::isnan(d) ? 0 : (d <= (double)INT_MIN ? INT_MIN : (d >= (double)INT_MAX ? INT_MAX : (int)d));
        return IntToText(n, buffer, 10);
    }
    case VALUE_STRING:
        return key->str != nullptr ? key->str : "";
    case VALUE_INT32:
        std::snprintf(buffer, size, "%d", key->v32);
        return buffer;
    case VALUE_INT64:
        std::snprintf(buffer, size, "%" PRId64, (int64_t)key->v64);
        return buffer;
    // Any other key kind is printed by Value_ToText into a new block returned through made. The
    // caller must MEM_FREE it after the name has been used.
    default: {
        char* cursor = nullptr;
        int capacity = 0;
        Value_ToText(&cursor, made, &capacity, key);
        return *made != nullptr ? *made : "";
    }
    }
}

// ---------------------------------------------------------------------------
// JSON to values

int NewMapFrom(json_object* object);
int NewListFrom(json_object* array);

// The value of a JSON value; a string's text is borrowed from json-c (the
// container that stores the value copies it).
VMValue ValueOf(json_object* j)
{
    // A value that is not filled in stays value-initialised. That covers JSON null, an unknown
    // type, and a nested map or list whose registration failed (h < 0).
    VMValue v{};
    switch (json_object_get_type(j)) {
    case json_type_boolean:
        v.real = json_object_get_boolean(j) ? 1.0 : 0.0;
        break;
    case json_type_double:
    case json_type_int:
        // Ints are read back as doubles, so integers up to 2^53 keep their exact value.
        v.real = json_object_get_double(j);
        break;
    case json_type_string:
        v.kind = VALUE_STRING;
        v.str = const_cast<char*>(json_object_get_string(j));
        break;
    case json_type_object: {
        int h = NewMapFrom(j);
        if (h >= 0) {
            v.real = h;
            // The kind keeps VALUE_REAL with the mark bit set, and the real holds the handle.
            // JSON_FromValue detects these through DSValue_Marked.
            v.kind = VALUE_REAL | DS_MARK_MAP;
        }
        break;
    }
    case json_type_array: {
        int h = NewListFrom(j);
        if (h >= 0) {
            v.real = h;
            v.kind = VALUE_REAL | DS_MARK_LIST;
        }
        break;
    }
    default:
        break;
    }
    return v;
}

// Members are converted before the map is registered. Nested maps and lists therefore receive
// their handles first.
int NewMapFrom(json_object* object)
{
    CDS_Map* map = new CDS_Map();
    json_object_iterator it = json_object_iter_begin(object);
    json_object_iterator end = json_object_iter_end(object);
    for (; !json_object_iter_equal(&it, &end); json_object_iter_next(&it)) {
        json_object* member = json_object_iter_peek_value(&it);
        if (member == nullptr || json_object_get_type(member) == json_type_null) continue;
        VMValue key{};
        key.kind = VALUE_STRING;
        // The key text is borrowed from json-c. It stays valid only while the parsed tree lives,
        // which is until JSON_DecodeToMap calls json_object_put.
        key.str = const_cast<char*>(json_object_iter_peek_name(&it));
        VMValue value = ValueOf(member);
        // Names that differ only after an embedded NUL meet as one key.
        if (!map->Add(&key, &value)) DSValue_DestroyNested(&value);
    }
    int h = g_DSMaps.Add(map);
    // A failed registration deletes only the map itself.
    if (h < 0) delete map;
    return h;
}

int NewListFrom(json_object* array)
{
    CDS_List* list = new CDS_List();
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        json_object* e = json_object_array_get_idx(array, i);
        // A JSON null element (e == nullptr here) is still added, as a value-initialised entry, so
        // list indexes match array indexes.
        VMValue value = e != nullptr ? ValueOf(e) : VMValue{};
        list->Add(&value);
    }
    int h = g_DSLists.Add(list);
    if (h < 0) delete list;
    return h;
}

// ---------------------------------------------------------------------------
// json_decode's wrapping

// A new manager block: format with the one %s or %.2f filled.
char* Wrap(const char* format, const char* text)
{
    // The first snprintf only measures. For "abc" under kWrapString it returns 21, and 22 bytes
    // are then allocated for the text plus terminator.
    int n = std::snprintf(nullptr, 0, format, text);
    if (n < 0) return nullptr;
    char* out = (char*)MEM_ALLOC_RAW((s64)n + 1);
    if (out != nullptr) std::snprintf(out, (size_t)n + 1, format, text);
    return out;
}

char* WrapReal(double d)
{
    // The real becomes a JSON string with two decimals: 3.14159 gives { "default" : "3.14" }.
    const char* format = "{ \"default\" : \"%.2f\" }";
    int n = std::snprintf(nullptr, 0, format, d);
    if (n < 0) return nullptr;
    char* out = (char*)MEM_ALLOC_RAW((s64)n + 1);
    if (out != nullptr) std::snprintf(out, (size_t)n + 1, format, d);
    return out;
}

const char* const kWrapArray = "{ \"default\" : %s }";
const char* const kWrapString = "{ \"default\" : \"%s\" }";

}  // namespace

json_object* JSON_FromValue(const VMValue* v, JSONWalk* walk)
{
    int handle;
    // The mark is checked before the kind, so a value that holds a map or list handle converts to
    // that structure rather than going through the kind switch. A dead handle gives null, which is
    // JSON null.
    u32 mark = DSValue_Marked(v, &handle);
    if (mark == DS_MARK_MAP) {
        CDS_Map* map = g_DSMaps.Get(handle);
        return map != nullptr ? JSON_FromMap(map, walk) : nullptr;
    }
    if (mark == DS_MARK_LIST) {
        const CDS_List* list = g_DSLists.Get(handle);
        return list != nullptr ? NewArrayOf(list, walk) : nullptr;
    }
    switch (v->kind) {
    case VALUE_REAL: return NewNumber(v->real);
    case VALUE_STRING: return json_object_new_string(v->str != nullptr ? v->str : "");
    case VALUE_ARRAY: return NewArrayOf(v->arr, walk);
    // An undefined value becomes an empty object, not JSON null.
    case VALUE_UNDEFINED: return json_object_new_object();
    default: return nullptr;
    }
}

json_object* JSON_FromMap(CDS_Map* map, JSONWalk* walk)
{
    // Enter fails for a map already on the walk (a cycle) or at full depth. The result is then
    // null and nothing is allocated.
    if (!walk->Enter(map)) return nullptr;
    json_object* out = json_object_new_object();
    int n = map->Size();
    for (int i = 0; i < n; ++i) {
        const DSMapPair* pair = map->PairAt(i);
        char buffer[40];
        char* made = nullptr;
        const char* name = KeyName(&pair->key, buffer, sizeof buffer, &made);
        // A null value here, from a cycle, a dead handle or an unsupported kind, is added as a
        // JSON null member.
        json_object* value = JSON_FromValue(&pair->value, walk);
        // A name given twice: the later value, as the last member.
        if (json_object_object_get_ex(out, name, nullptr)) json_object_object_del(out, name);
        json_object_object_add(out, name, value);
        // The name can be freed straight after the add, because json_object_object_add stores its
        // own copy of the key.
        MEM_FREE(made);
    }
    walk->Leave();
    return out;
}

bool DSMap_ToJSONText(int handle, char** out)
{
    // Each call starts with a fresh JSONWalk, so depth counts from this map.
    CDS_Map* map = g_DSMaps.Get(handle);
    if (map == nullptr) return false;
    JSONWalk walk;
    json_object* object = JSON_FromMap(map, &walk);
    size_t length = 0;
    // The returned text belongs to object. It must be copied into *out before json_object_put
    // releases the tree.
    const char* text = json_object_to_json_string_length(object, JSON_C_TO_STRING_SPACED, &length);
    // MEM_REALLOC grows or reuses the caller's block. *out is replaced only on success, so a
    // failed allocation leaves the old block in place.
    char* block = (char*)MEM_REALLOC(*out, (s64)length + 1);
    if (block != nullptr) {
        std::memcpy(block, text, length);
        block[length] = '\0';
        *out = block;
    }
    json_object_put(object);
    return block != nullptr;
}

int JSON_DecodeToMap(const char* text)
{
    if (text == nullptr) return -1;
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
    if (tok == nullptr) return -1;
    // Length -1: the text's terminator ends the last token.
    json_object* root = json_tokener_parse_ex(tok, text, -1);
    // Any tokener error counts as a failure, including text nested deeper than JSON_MAX_DEPTH.
    bool parsed = json_tokener_get_error(tok) == json_tokener_success;
    json_tokener_free(tok);
    int h = -1;
    // Only an object at the top level is accepted. A parsed array, string or number yields -1.
    if (parsed && root != nullptr && json_object_get_type(root) == json_type_object) h = NewMapFrom(root);
    // The maps and lists built above no longer depend on the tree, apart from strings their
    // containers copied, so it is released here.
    json_object_put(root);
    return h;
}

int JSON_Decode(const VMValue* arg)
{
    char* own = nullptr;
    const char* text;
    switch (arg->Kind()) {
    // A number is turned into a wrapped text here, so it takes the same decoding path as a string
    // argument.
    case VALUE_REAL: own = WrapReal(arg->real); break;
    case VALUE_INT32: own = WrapReal(arg->v32); break;
    case VALUE_INT64: own = WrapReal((double)arg->v64); break;
    case VALUE_STRING:
        if (arg->str == nullptr) return -1;
        break;
    default:
        return -1;
    }
    text = own != nullptr ? own : arg->str;
    if (text == nullptr) return -1;

    size_t n = std::strlen(text);
    size_t b = 0;
    while (b < n && std::isspace((unsigned char)text[b])) ++b;
    size_t e = n;
    while (e > b && std::isspace((unsigned char)text[e - 1])) --e;
    char first = b < e ? text[b] : '\0';
    char last = b < e ? text[e - 1] : '\0';

    // Texts that are not objects are wrapped under "default" (unescaped).
    char* wrapped = nullptr;
    // Worked examples: "[1,2]" becomes { "default" : [1,2] }; "[1,2" becomes { "default" : "[1,2"
    // }; "hello" becomes { "default" : "hello" }. Text that starts with '{' and ends with '}' is
    // decoded as it is.
    if (first == '[') wrapped = Wrap(last == ']' ? kWrapArray : kWrapString, text);
    else if (first != '{' || last != '}') wrapped = Wrap(kWrapString, text);
    int h = JSON_DecodeToMap(wrapped != nullptr ? wrapped : text);
    MEM_FREE(wrapped);
    // Text that looked like an object or array but did not parse, such as "{bad}", is retried once
    // wrapped as a string.
    if (h < 0) {
        wrapped = Wrap(kWrapString, text);
        h = JSON_DecodeToMap(wrapped);
        MEM_FREE(wrapped);
    }
    MEM_FREE(own);
    return h;
}
