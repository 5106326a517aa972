// Typed record writing and reading over a byte buffer, for saved records
// (saved games, rooms): each value goes through the buffer's typed write or
// read; the first failure (no room, or a read that would pass the used size)
// clears ok, after which every call does nothing (reads give 0 or null).
// Flags are s32 1 or 0; texts are strings with the one-byte 0x04 placeholder
// for no text.
#pragma once

#include "Buffer/IBuffer.h"

struct BufferRecordWriter {
    IBuffer* buffer;
    bool ok = true;

    void Put(int type, double value)
    {
        VMValue v{};
        v.real = value;
        if (ok && buffer->Write(type, &v) != kBufferOk) ok = false;
    }
    void S32(s32 value) { Put(eBufferType_S32, value); }
    void S16(s32 value) { Put(eBufferType_S16, value); }
    void U32(u32 value) { Put(eBufferType_U32, value); }
    void F32(float value) { Put(eBufferType_F32, value); }
    void F64(double value) { Put(eBufferType_F64, value); }
    void Flag(bool value) { S32(value ? 1 : 0); }
    void Text(const char* text)
    {
        if (ok && !buffer->WriteText(text)) ok = false;
    }
};

struct BufferRecordReader {
    IBuffer* buffer;
    bool ok = true;

    double Get(int type)
    {
        double d = 0;
        if (ok && !buffer->ReadNumber(type, &d)) {
            ok = false;
            d = 0;
        }
        return d;
    }
    s32 S32() { return (s32)Get(eBufferType_S32); }
    s32 S16() { return (s32)Get(eBufferType_S16); }
    u32 U32() { return (u32)Get(eBufferType_U32); }
    float F32() { return (float)Get(eBufferType_F32); }
    double F64() { return Get(eBufferType_F64); }
    bool Flag() { return S32() != 0; }
    // A managed text (the caller frees it), or null for no text.
    char* Text()
    {
        char* text = nullptr;
        if (ok && !buffer->ReadText(&text)) ok = false;
        return text;
    }
    // A count that at least minBytes per item must follow; false (and ok
    // cleared) for a negative count or one the rest cannot hold.
    bool Count(s32 count, int minBytes)
    {
        if (ok && (count < 0 || (s64)count * minBytes > buffer->Remaining())) ok = false;
        return ok;
    }
};
