// The typed byte stream that values and variable lists are saved to and
// loaded from. The byte buffer implements it; numbers are little-endian.
#pragma once

#include "Base/Types.h"

class IValueStream {
public:
    // Writes give false when the stream has no room.
    virtual bool WriteS32(s32 value) = 0;
    virtual bool WriteF64(double value) = 0;
    // A zero-terminated text; null is written as the one-byte placeholder
    // text "\x04", which reads back as null.
    virtual bool WriteText(const char* text) = 0;

    // Reads give false when the stream runs out.
    virtual bool ReadS32(s32* out) = 0;
    virtual bool ReadF64(double* out) = 0;
    // *out becomes a managed copy of the text (the caller frees it), or null
    // for the placeholder.
    virtual bool ReadText(char** out) = 0;

    // Bytes left to read; readers use it to reject impossible counts.
    virtual int Remaining() const = 0;

protected:
    ~IValueStream() = default;
};
