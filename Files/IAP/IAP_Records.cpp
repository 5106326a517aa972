/*
 * Converts store products and purchases between the store's JSON reply objects (read with json-c),
 * the game's ds_map handles and the record classes. The helpers in the anonymous namespace resolve
 * a handle and report a missing map, then read or write single texts, so each FromDsMap and
 * ToDsMap only has to list its keys. JSON members are matched by name without regard to case, and
 * unmatched members are skipped.
 */
#include <json-c/json.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/ErrorReport.h"
#include "IAP/IAPProduct_Class.h"
#include "IAP/IAPPurchase_Class.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"

namespace {

// The map of a handle, or null after the ds_map built-ins' report.
CDS_Map* MapOf(int handle)
{
    // A negative handle is not looked up but is reported the same way as a handle with no map
    // behind it.
    CDS_Map* map = handle >= 0 ? DSMap_Get(handle) : nullptr;
    if (map == nullptr) ReportRuntimeError("Data structure with index does not exist.", false);
    return map;
}

// Builds a temporary string key that points at the caller's text. It is only used for this one
// lookup and is never stored.
const VMValue* Lookup(CDS_Map* map, const char* key)
{
    VMValue k;
    k.str = const_cast<char*>(key);
    k.flags = 0;
    k.kind = VALUE_STRING;
    return map->FindValue(&k);
}

bool TextAt(CDS_Map* map, const char* key, std::optional<std::string>* out)
{
    // A missing key or a value of another kind returns false and leaves *out untouched, which is
    // how FromDsMap keeps a field's old value.
    const VMValue* v = Lookup(map, key);
    if (v == nullptr || v->Kind() != VALUE_STRING) return false;
    *out = v->str != nullptr ? v->str : "";
    return true;
}

void AddText(CDS_Map* map, const char* key, const std::optional<std::string>& text)
{
    // An unset field is written as an empty text, so the key is always present in the map.
    map->AddCValue(key, text.has_value() ? text->c_str() : "", 0);
}

std::optional<std::string> StringOf(json_object* v)
{
    // A string is copied with its stored length, which keeps any embedded zero bytes. Other kinds
    // become their plain JSON text, for example the number 42 becomes "42".
    if (json_object_get_type(v) == json_type_string)
        return std::string(json_object_get_string(v), (size_t)json_object_get_string_len(v));
    return std::string(json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN));
}

long long IntegerOf(json_object* v)
{
    // A string is parsed as a base-10 integer: "12abc" gives 12 and "abc" gives 0. Other kinds go
    // through json-c's 64-bit conversion.
    if (json_object_get_type(v) == json_type_string) return std::strtoll(json_object_get_string(v), nullptr, 10);
    return (long long)json_object_get_int64(v);
}

}  // namespace

void IAPProduct_Class::Copy(const IAPProduct_Class& source)
{
    id = source.id;
    title = source.title;
    description = source.description;
    price = source.price;
    type = source.type;
}

void IAPProduct_Class::FromJSON(json_object* object)
{
    if (json_object_get_type(object) != json_type_object) return;
    const struct {
        const char* name;
        std::optional<std::string> IAPProduct_Class::*field;
    } members[] = {
        {"productId", &IAPProduct_Class::id},
        {"title", &IAPProduct_Class::title},
        {"price", &IAPProduct_Class::price},
        {"description", &IAPProduct_Class::description},
        {"type", &IAPProduct_Class::type},
    };
    json_object_object_foreach(object, key, value)
    {
        // Only string values are taken, so a numeric "price" member leaves price unchanged.
        if (json_object_get_type(value) != json_type_string) continue;
        for (const auto& m : members)
            if (strcasecmp(key, m.name) == 0) this->*m.field = StringOf(value);
    }
}

bool IAPProduct_Class::FromDsMap(int handle)
{
    CDS_Map* map = MapOf(handle);
    if (map == nullptr) return false;
    TextAt(map, "id", &id);
    TextAt(map, "title", &title);
    TextAt(map, "description", &description);
    const VMValue* p = Lookup(map, "price");
    if (p != nullptr && p->Kind() == VALUE_STRING) {
        price = p->str != nullptr ? p->str : "";
    } else if (p != nullptr && p->Kind() == VALUE_REAL) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", p->real);
        price = text;
    }
    // When "type" exists but is not a text, "itemType" is not consulted and type keeps its value.
    if (Lookup(map, "type") != nullptr) TextAt(map, "type", &type);
    else TextAt(map, "itemType", &type);
    return true;
}

bool IAPProduct_Class::ToDsMap(int handle) const
{
    CDS_Map* map = MapOf(handle);
    if (map == nullptr) return false;
    // Clearing first ensures that keys from an earlier product do not survive in the map.
    map->Clear();
    // The id is written even when unset, as an empty text. The other texts are written only when
    // set.
    AddText(map, "id", id);
    if (title) AddText(map, "title", title);
    if (description) AddText(map, "description", description);
    if (price) AddText(map, "price", price);
    if (type) AddText(map, "type", type);
    map->AddCValue("verified", nullptr, verified ? 1 : 0);
    return true;
}

int IAPPurchase_Class::FromJSON(json_object* object)
{
    if (json_object_get_type(object) != json_type_object) return -1;
    const struct {
        const char* name;
        std::optional<std::string> IAPPurchase_Class::*field;
    } texts[] = {
        {"orderId", &IAPPurchase_Class::orderId},
        {"productId", &IAPPurchase_Class::productId},
        {"purchaseToken", &IAPPurchase_Class::purchaseToken},
        {"developerPayload", &IAPPurchase_Class::developerPayload},
        {"receipt", &IAPPurchase_Class::receipt},
    };
    int index = -1;
    json_object_object_foreach(object, key, value)
    {
        // Any JSON kind is accepted for the text members; StringOf turns non-strings into their
        // JSON text.
        for (const auto& t : texts)
            if (strcasecmp(key, t.name) == 0) this->*t.field = StringOf(value);
        if (strcasecmp(key, "purchaseState") == 0) purchaseState = (s32)IntegerOf(value);
        else if (strcasecmp(key, "response") == 0) response = (s32)IntegerOf(value);
        else if (strcasecmp(key, "purchaseTime") == 0) purchaseTime = (s64)json_object_get_double(value);
        else if (strcasecmp(key, "purchaseIndex") == 0) index = (int)IntegerOf(value);
    }
    // When "purchaseIndex" appears more than once, the last one read is returned.
    return index;
}

bool IAPPurchase_Class::ToDsMap(int handle) const
{
    CDS_Map* map = MapOf(handle);
    if (map == nullptr) return false;
    map->Clear();
    AddText(map, "product", productId);
    AddText(map, "order", orderId);
    AddText(map, "receipt", receipt);
    AddText(map, "payload", developerPayload);
    AddText(map, "token", purchaseToken);
    // The three numbers are stored as reals through the numeric argument, with a null text.
    map->AddCValue("status", nullptr, purchaseState);
    map->AddCValue("time", nullptr, (double)purchaseTime);
    map->AddCValue("response", nullptr, response);
    return true;
}
