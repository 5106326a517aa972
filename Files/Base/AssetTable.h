// A table of assets named by index: owned records and their names (managed
// texts) in parallel slots. A slot may be empty (no record); lookups treat
// it as absent. Indexes are the assets' identifiers for game code.
#pragma once

#include <cstring>
#include <vector>

#include "Base/MemoryManager.h"

template <typename T>
struct AssetTable {
    std::vector<T*> items;     // owned; null: an empty slot
    std::vector<char*> names;  // managed texts, parallel to items

    int Count() const { return (int)items.size(); }
    // Null outside the table and for an empty slot.
    T* Data(int index) const { return index >= 0 && index < Count() ? items[(size_t)index] : nullptr; }
    // "<undefined>" outside the table and for an empty slot.
    const char* Name(int index) const
    {
        const char* name = Data(index) != nullptr ? names[(size_t)index] : nullptr;
        return name != nullptr ? name : "<undefined>";
    }
    // The first slot holding an asset named exactly name, or -1.
    int Find(const char* name) const
    {
        if (name == nullptr) return -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] != nullptr && names[i] != nullptr && std::strcmp(names[i], name) == 0) return (int)i;
        return -1;
    }
    // count empty slots (the table emptied first).
    void Resize(size_t count)
    {
        Clear();
        items.assign(count, nullptr);
        names.assign(count, nullptr);
    }
    // A new last slot holding item, named a copy of name; its index.
    int Append(T* item, const char* name)
    {
        items.push_back(item);
        names.push_back(MEM_STRDUP(name));
        return Count() - 1;
    }
    void SetName(size_t slot, const char* name)
    {
        MEM_FREE(names[slot]);
        names[slot] = MEM_STRDUP(name);
    }
    // Destroys the slot's asset and name; the slot stays, empty. False when
    // it held none.
    bool Delete(int index)
    {
        if (Data(index) == nullptr) return false;
        delete items[(size_t)index];
        items[(size_t)index] = nullptr;
        MEM_FREE(names[(size_t)index]);
        names[(size_t)index] = nullptr;
        return true;
    }
    // Gives the last slot back.
    void DropLast()
    {
        delete items.back();
        MEM_FREE(names.back());
        items.pop_back();
        names.pop_back();
    }
    // Destroys every asset and name; the table is empty.
    void Clear()
    {
        for (T* item : items) delete item;
        for (char* name : names) MEM_FREE(name);
        items.clear();
        names.clear();
    }
    // Grows the table with empty slots to hold index; the slot's pointer.
    T*& Slot(size_t index)
    {
        if (index >= items.size()) {
            items.resize(index + 1, nullptr);
            names.resize(index + 1, nullptr);
        }
        return items[index];
    }
};
