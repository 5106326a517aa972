// A ds_map's content as text, for tests of the events that hand maps to
// game code.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"

// "a=1 b='x'": a map's pairs sorted by key; "-" when the handle names none.
inline std::string MapText(int handle)
{
    CDS_Map* map = g_DSMaps.Get(handle);
    if (map == nullptr) return "-";
    std::map<std::string, std::string> pairs;
    for (int i = 0; i < map->Size(); ++i) {
        DSMapPair* p = map->PairAt(i);
        std::string key = p->key.Kind() == VALUE_STRING && p->key.str != nullptr ? p->key.str : "?";
        char value[64];
        if (p->value.Kind() == VALUE_STRING)
            pairs[key] = std::string("'") + (p->value.str != nullptr ? p->value.str : "") + "'";
        else if (std::snprintf(value, sizeof value, "%.17g", p->value.real) > 0)
            pairs[key] = value;
    }
    std::string text;
    for (auto& [k, v] : pairs) text += (text.empty() ? "" : " ") + k + "=" + v;
    return text;
}
