// Byte blocks of byte code and line tables.
#pragma once

#include "Base/Types.h"

struct VMPlan;
struct VMExitLayouts;

enum VMBufferCheck : u8 { VMBUFFER_UNCHECKED, VMBUFFER_CHECKED, VMBUFFER_REFUSED };

// A sized byte block: owned (made by the code generator) or a view of the
// loaded game data (never freed here).
class VMBuffer {
public:
    VMBuffer() = default;
    VMBuffer(const u8* bytes, u32 length) : size(length), data(const_cast<u8*>(bytes)) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    u32 size = 0;
    u8* data = nullptr;
    bool owned = false;  // data is a manager block freed with the buffer
    // The interpreter's plan of the words (Code/VMPlan.h), made on first run.
    VMPlan* plan = nullptr;
    bool planned = false;
    // The byte-code check (Code/VMCheck.h): not made yet, passed or failed;
    // what a passed check learnt.
    u8 check = VMBUFFER_UNCHECKED;
    bool valueAtEnd = false;   // the code leaves one value when it runs off its end
    bool ownedAtExit = false;  // a return, exit or the end leaves texts or values behind
    u32 maxDepth = 0;          // stack bytes the code uses at most
    // What lies on the stack at those exits, found when first met
    // (Code/VMUnwind.cpp).
    VMExitLayouts* exitLayouts = nullptr;
};

void VMExitLayouts_Free(VMExitLayouts* layouts);

// The writable form: starts with a capacity, doubles until a write fits, and
// appends 32-bit little-endian words. Finish() makes size the bytes written.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int capacity);
    ~VMWriteBuffer() override = default;

    void WriteWord(u32 word);
    void WriteInt32(s32 v) { WriteWord((u32)v); }
    void WriteInt64(s64 v);
    void WriteDouble(double d);
    void WriteFloat(float f);
    void WriteBool(bool b) { WriteWord(b ? 1u : 0u); }

    // Rewrites the word at a byte position already written.
    void PatchWord(u32 position, u32 word);
    u32 ReadWord(u32 position) const;

    u32 Position() const { return m_Position; }
    void Finish() { size = m_Position; }

private:
    void Reserve(u32 bytes);
    u32 m_Position = 0;
};
