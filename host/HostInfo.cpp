/*
 * Keeps the application's information entries in a map inside the shared host state. The map gets
 * the bundle's identifier, version and orientation list the first time any function here reaches
 * it. Each entry is either a text or a list, chosen by its list flag. Readers give null or zero
 * for a missing key or one of the other kind. Setters switch an entry's kind and clear the other
 * half.
 */
#include "host/HostInfo.h"

#include <map>
#include <string>
#include <vector>

#include "host/HostState.h"

namespace {

using Entry = HostInfoEntry;

// The entries, with the bundle's own at the first use.
std::map<std::string, Entry>& Entries()
{
    // infoMade is set before the defaults go in, so they are added once only; a later erase or
    // change of a default key is not undone on the next call.
    std::map<std::string, Entry>& e = g_Host.info;
    if (!g_Host.infoMade) {
        g_Host.infoMade = true;
        e["CFBundleIdentifier"].text = "org.tarnwick.runner";
        e["CFBundleVersion"].text = "0.1";
        Entry& orientations = e["UISupportedInterfaceOrientations"];
        orientations.list = true;
        orientations.items = {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                              "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"};
    }
    return e;
}

const Entry* Find(const char* key)
{
    if (key == nullptr) return nullptr;
    auto it = Entries().find(key);
    return it != Entries().end() ? &it->second : nullptr;
}

}  // namespace

const char* HostInfo_String(const char* key)
{
    const Entry* e = Find(key);
    return e != nullptr && !e->list ? e->text.c_str() : nullptr;
}

int HostInfo_ArrayCount(const char* key)
{
    const Entry* e = Find(key);
    return e != nullptr && e->list ? (int)e->items.size() : 0;
}

const char* HostInfo_ArrayItem(const char* key, int index)
{
    const Entry* e = Find(key);
    if (e == nullptr || !e->list || index < 0 || index >= (int)e->items.size()) return nullptr;
    // The returned pointer belongs to the stored string, so a later set of the same key can
    // replace what it points at.
    return e->items[(size_t)index].c_str();
}

void HostInfo_SetString(const char* key, const char* value)
{
    if (key == nullptr) return;
    if (value == nullptr) {
        Entries().erase(key);
        return;
    }
    Entry& e = Entries()[key];
    e.list = false;
    e.items.clear();
    e.text = value;
}

void HostInfo_SetArray(const char* key, const char* const* items, int count)
{
    if (key == nullptr) return;
    Entry& e = Entries()[key];
    e.list = true;
    e.text.clear();
    e.items.clear();
    // A null item is stored as an empty text, and a count of zero or less leaves an empty list
    // that still reads as a list.
    for (int i = 0; i < count; ++i) e.items.emplace_back(items[i] != nullptr ? items[i] : "");
}
