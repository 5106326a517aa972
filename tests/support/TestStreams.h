// In-memory stand-ins for the engine's byte stream and console, for tests.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Code/ValueStream.h"

// Little-endian bytes in a vector; a null text is the placeholder "\x04".
// `limit` caps the bytes that may be written.
class MemoryValueStream final : public IValueStream {
public:
    // Written bytes go on the end; reads start at position and move it forward, so a stream can be
    // written whole and then read back.
    std::vector<u8> bytes;
    size_t position = 0;
    // Put refuses any write that would take the size past this, and writes none of its bytes.
    size_t limit = SIZE_MAX;

    // Copies the value's bytes as they sit in memory, so the layout follows the host's byte order.
    bool WriteS32(s32 value) override { return Put(&value, 4); }
    bool WriteF64(double value) override { return Put(&value, 8); }
    bool WriteText(const char* text) override
    {
        // A real text equal to "\x04" reads back as null, the same as a null text.
        if (text == nullptr) text = "\x04";
        return Put(text, std::strlen(text) + 1);
    }
    bool ReadS32(s32* out) override { return Take(out, 4); }
    bool ReadF64(double* out) override { return Take(out, 8); }
    bool ReadText(char** out) override
    {
        if (position >= bytes.size()) return false;
        // The text must end with a zero in the bytes still unread; otherwise the read fails and
        // position stays where it was.
        const void* end = std::memchr(bytes.data() + position, 0, bytes.size() - position);
        if (end == nullptr) return false;
        const char* text = (const char*)bytes.data() + position;
        // Moves position past the terminating zero, so the next read starts on the following item.
        position = (const u8*)end - bytes.data() + 1;
        *out = std::strcmp(text, "\x04") == 0 ? nullptr : MEM_STRDUP(text);
        return true;
    }
    int Remaining() const override { return (int)(bytes.size() - position); }

private:
    bool Put(const void* data, size_t size)
    {
        if (bytes.size() + size > limit) return false;
        size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
        return true;
    }
    bool Take(void* out, size_t size)
    {
        // With fewer than size bytes left it fails, leaving out and position unchanged.
        if (bytes.size() - position < size) return false;
        std::memcpy(out, bytes.data() + position, size);
        position += size;
        return true;
    }
};

// Collects console entries, one string each.
class RecordingConsole final : public tagIConsole {
public:
    std::vector<std::string> entries;

    // Always reports 1.
    int Query() override { return 1; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char text[4096];
        va_list args;
        va_start(args, format);
        // An entry longer than 4095 characters is cut to that length.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        entries.emplace_back(text);
    }
};
