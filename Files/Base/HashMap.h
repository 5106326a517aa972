// A hash map from an int key to a pointer, as the game model's tables use it
// (objects by index, instances by id): kBuckets buckets (a power of two)
// indexed by key & (kBuckets - 1), each a doubly linked list of nodes
// {previous, next, key, value} made by the memory manager; new nodes go to
// the tail of their bucket. Table order visits the buckets from 0 up and each
// bucket from head to tail. The map never owns the values. The engine's
// maps are process-wide tables that live until the process ends: the
// destructor leaves the nodes (and what they name) as they are; Clear frees
// the nodes.
#pragma once

#include "Base/MemoryManager.h"

template <typename T, int kBuckets>
class CHashMap {
    static_assert((kBuckets & (kBuckets - 1)) == 0, "bucket count must be a power of two");

public:
    struct Node {
        Node* prev;
        Node* next;
        int key;
        T* value;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    CHashMap() = default;
    ~CHashMap() = default;
    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    T* Find(int key) const
    {
        for (Node* n = m_Buckets[(u32)key & (kBuckets - 1)].head; n != nullptr; n = n->next)
            if (n->key == key) return n->value;
        return nullptr;
    }

    // Appends an entry (a key already present is not looked for). False when
    // no memory is left.
    bool Insert(int key, T* value)
    {
        auto* n = (Node*)MEM_ALLOC_RAW(sizeof(Node));
        if (n == nullptr) return false;
        Bucket& b = m_Buckets[(u32)key & (kBuckets - 1)];
        n->prev = b.tail;
        n->next = nullptr;
        n->key = key;
        n->value = value;
        if (b.tail != nullptr) b.tail->next = n;
        else b.head = n;
        b.tail = n;
        ++m_Count;
        return true;
    }

    // Removes the first entry with the key; its value, or null when none.
    T* Remove(int key)
    {
        Bucket& b = m_Buckets[(u32)key & (kBuckets - 1)];
        for (Node* n = b.head; n != nullptr; n = n->next) {
            if (n->key != key) continue;
            T* value = n->value;
            Unlink(b, n);
            return value;
        }
        return nullptr;
    }

    // Removes the entry of key that holds value (nothing when none).
    bool RemoveValue(int key, const T* value)
    {
        Bucket& b = m_Buckets[(u32)key & (kBuckets - 1)];
        for (Node* n = b.head; n != nullptr; n = n->next) {
            if (n->key != key || n->value != value) continue;
            Unlink(b, n);
            return true;
        }
        return false;
    }

    // Frees every node (not the values).
    void Clear()
    {
        for (Bucket& b : m_Buckets) {
            for (Node* n = b.head; n != nullptr;) {
                Node* next = n->next;
                MEM_FREE(n);
                n = next;
            }
            b.head = b.tail = nullptr;
        }
        m_Count = 0;
    }

    int Count() const { return m_Count; }

    // Calls f(key, value) in table order; f must not change the map.
    template <typename F>
    void ForEach(F f) const
    {
        for (const Bucket& b : m_Buckets)
            for (Node* n = b.head; n != nullptr; n = n->next) f(n->key, n->value);
    }

private:
    void Unlink(Bucket& b, Node* n)
    {
        if (n->prev != nullptr) n->prev->next = n->next;
        else b.head = n->next;
        if (n->next != nullptr) n->next->prev = n->prev;
        else b.tail = n->prev;
        MEM_FREE(n);
        --m_Count;
    }

    Bucket m_Buckets[kBuckets] = {};
    int m_Count = 0;
};
