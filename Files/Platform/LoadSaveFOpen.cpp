/*
 * Implements the in-memory files declared in the header. LoadSave_fopen loads a whole file into a
 * LoadSaveBuffer and wraps it in a LoadSaveFile handle. The read, seek and write calls then touch
 * only that buffer's position, size and used size. LoadSave_fclose saves the used bytes back when
 * the handle asked for write-back, then frees the buffer, its block, the copied name and the
 * handle. A handle must not be used after it is closed.
 */
#include "Platform/LoadSaveFOpen.h"

#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"

// ---- LoadSaveBuffer ----

LoadSaveBuffer::~LoadSaveBuffer()
{
    // The buffer owns its block: CreateFromMemory and Resize hand it over, so deleting the buffer
    // frees it.
    MEM_FREE(m_Data);
}

// Takes the block as it is, without copying. A negative size is stored as 0, and the position
// starts at 0 from the field defaults.
LoadSaveBuffer* LoadSaveBuffer::CreateFromMemory(u8* block, int size)
{
    LoadSaveBuffer* buffer = new LoadSaveBuffer;
    buffer->m_Data = block;
    buffer->m_Size = size > 0 ? size : 0;
    buffer->m_UsedSize = buffer->m_Size;
    return buffer;
}

// Sets the block to exactly size bytes through the memory manager. On failure the old block, sizes
// and position are left unchanged. Shrinking pulls the used size down with the size but leaves the
// position where it was, possibly past the end.
bool LoadSaveBuffer::Resize(int size)
{
    u8* block = (u8*)MEM_REALLOC(m_Data, size);
    if (block == nullptr) return false;
    m_Data = block;
    m_Size = size;
    if (m_UsedSize > m_Size) m_UsedSize = m_Size;
    return true;
}

// Case 1 adds in 64 bits and clamps to 0..INT_MAX, so position 10 with offset -20 gives 0 and
// nothing overflows. Case 2 with size 100 gives 70 for offset 30 and 0 for offset 500.
int LoadSaveBuffer::Seek(int base, int offset)
{
    switch (base) {
    case 0:
        m_Position = offset > 0 ? offset : 0;
        break;
    case 1: {
        long long p = (long long)m_Position + offset;
        m_Position = p < 0 ? 0 : (p > INT_MAX ? INT_MAX : (int)p);
        break;
    }
    case 2: {
        int back = offset < 0 ? 0 : (offset > m_Size ? m_Size : offset);
        m_Position = m_Size - back;
        break;
    }
    default:
        break;
    }
    return m_Position;
}

// Copies min(size x count, bytes left). The product is taken in 64 bits so a huge count cannot
// wrap. A null out, a product below 1, or a position at or past the end copies nothing. Example:
// size 4, count 10 at position 90 of 100 copies 10 bytes and leaves the position at 100.
int LoadSaveBuffer::ReadBytes(void* out, int size, int count)
{
    long long n = (long long)size * count;
    if (out == nullptr || n < 1 || m_Position >= m_Size) return 0;
    if (n > m_Size - m_Position) n = m_Size - m_Position;
    std::memcpy(out, m_Data + m_Position, (size_t)n);
    m_Position += (int)n;
    return (int)n;
}

// The end is checked in 64 bits before any cast to int. A failed grow writes nothing and returns
// 0, with position and sizes unchanged.
int LoadSaveBuffer::WriteBytes(const void* data, int size, int count)
{
    long long n = (long long)size * count;
    if (data == nullptr || n < 1) return 0;
    long long end = (long long)m_Position + n;
    // Blocks are sized by an int and carry a 24-byte header.
    if (end > INT_MAX - 64) return 0;
    if (end > m_Size && !Resize((int)end)) return 0;
    std::memcpy(m_Data + m_Position, data, (size_t)n);
    m_Position = (int)end;
    // The used size only grows here, so overwriting earlier bytes after a seek does not shorten
    // what close saves.
    if (m_UsedSize < m_Position) m_UsedSize = m_Position;
    return (int)n;
}

// Clamps the range into the block: a negative size means everything from offset on. Example: with
// size 100, offset 40 and size 80, the size becomes 60.
bool LoadSaveBuffer::Save(const char* name, int offset, int size)
{
    if (offset < 0) offset = 0;
    if (offset > m_Size) offset = m_Size;
    if (size < 0 || size > m_Size - offset) size = m_Size - offset;
    // A buffer that never got a block passes null rather than an offset from null.
    return LoadSave_WriteSaveFile(name, m_Data != nullptr ? m_Data + offset : nullptr, size);
}

// ---- LoadSaveFile ----

namespace {

// Builds a handle that owns data, with no save name and no write-back; LoadSave_fopen sets the
// mode fields afterwards.
LoadSaveFile* NewHandle(LoadSaveBuffer* data)
{
    LoadSaveFile* f = new LoadSaveFile;
    f->data = data;
    f->textMode = 0;
    f->saveName = nullptr;
    f->writeBack = 0;
    return f;
}

// Numbers in files always use '.', whatever locale the process runs under.
locale_t CLocale()
{
    // Made on the first call and never freed; every strtod_l call below shares it.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

}  // namespace

// '+' counts as writing, so 'r+' loads the file and saves it on close, and never returns null
// because a missing file gives an empty buffer. Plain 'w' never reads the existing file.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    bool read = std::strchr(mode, 'r') != nullptr;
    bool append = std::strchr(mode, 'a') != nullptr;
    bool write = std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;
    bool text = std::strchr(mode, 't') != nullptr;

    LoadSaveFile* f = nullptr;
    if (read || append) {
        int size = 0;
        // The bundle wins over the save area; size receives the byte count of whichever source
        // answered.
        u8* bytes = LoadSave_ReadBundleFile(name, &size);
        if (bytes == nullptr) bytes = LoadSave_ReadSaveFile(name, &size);
        if (bytes != nullptr) {
            f = NewHandle(LoadSaveBuffer::CreateFromMemory(bytes, size));
            // Only the position moves past the mark; the bytes stay in the buffer, so a write-back
            // keeps them.
            if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
                f->data->m_Position = 3;
        }
    }
    if (write || append) {
        // Nothing was read (plain 'w', or 'a' or '+' with no file found), so writing starts from
        // an empty buffer.
        if (f == nullptr) f = NewHandle(new LoadSaveBuffer);
        else if (append) f->data->Seek(2, 0);
        // The name is copied, so the caller's string need not outlive the handle.
        f->saveName = MEM_STRDUP(name);
        f->writeBack = 1;
    }
    if (f != nullptr) f->textMode = text ? 1 : 0;
    return f;
}

bool LoadSave_fclose(LoadSaveFile* f)
{
    if (f == nullptr) return false;
    bool ok = true;
    // The handle is freed even when the save fails, so the return value is the only sign of a lost
    // write.
    if (f->writeBack && f->saveName != nullptr)
        ok = f->data->Save(f->saveName, 0, f->data->m_UsedSize);
    MEM_FREE(f->saveName);
    delete f->data;
    delete f;
    return ok;
}

int LoadSave_ftell(LoadSaveFile* f)
{
    return f != nullptr ? f->data->m_Position : 0;
}

int LoadSave_fseek(LoadSaveFile* f, int offset, int origin)
{
    return f != nullptr ? f->data->Seek(origin, offset) : 0;
}

bool LoadSave_feof(LoadSaveFile* f)
{
    // A position past the end also counts, which fgetc produces by stepping on at the end.
    return f == nullptr || f->data->m_Position >= f->data->m_Size;
}

// Reads the byte under the position without consuming it.
bool LoadSave_feoln(LoadSaveFile* f)
{
    if (LoadSave_feof(f)) return true;
    u8 c = f->data->m_Data[f->data->m_Position];
    return c == 13 || c == 10;
}

int LoadSave_fgetc(LoadSaveFile* f)
{
    if (f == nullptr) return -1;
    LoadSaveBuffer* b = f->data;
    if (b->m_Position >= b->m_Size) {
        // Stepping on even at the end keeps ftell counting failed reads, capped at INT_MAX.
        if (b->m_Position < INT_MAX) ++b->m_Position;
        return -1;
    }
    return (int)(s8)b->m_Data[b->m_Position++];
}

int LoadSave_freadreal(LoadSaveFile* f, double* out)
{
    // Cleared first, so every failing path leaves 0 in *out.
    if (out != nullptr) *out = 0.0;
    if (f == nullptr) return 0;
    LoadSaveBuffer* b = f->data;
    while (b->m_Position < b->m_Size && std::isspace(b->m_Data[b->m_Position])) ++b->m_Position;
    if (b->m_Position >= b->m_Size) return 0;

    // strtod needs a terminated text: parse a window, and the whole rest only
    // when the number runs to the window's end.
    int left = b->m_Size - b->m_Position;
    char window[256];
    // At most 255 bytes are copied, leaving room for the terminator; 1000 bytes left gives a
    // 255-byte window.
    int n = left < (int)sizeof window - 1 ? left : (int)sizeof window - 1;
    std::memcpy(window, b->m_Data + b->m_Position, (size_t)n);
    window[n] = '\0';
    char* end;
    double value = strtod_l(window, &end, CLocale());
    int used = (int)(end - window);
    // If strtod used the whole window and more bytes follow, the number may run on past it, so the
    // parse is redone on a copy of everything left. A short number such as "3.5 " never takes this
    // path.
    if (used == n && n < left) {
        char* rest = (char*)MEM_ALLOC(left + 1);
        std::memcpy(rest, b->m_Data + b->m_Position, (size_t)left);
        value = strtod_l(rest, &end, CLocale());
        used = (int)(end - rest);
        MEM_FREE(rest);
    }
    // No number here: the white space already skipped stays skipped.
    if (used == 0) return 0;
    b->m_Position += used;
    if (out != nullptr) *out = value;
    return used;
}

int LoadSave_fread(void* dst, int size, int count, LoadSaveFile* f)
{
    return f != nullptr ? f->data->ReadBytes(dst, size, count) : 0;
}

int LoadSave_fwrite(const void* src, int size, int count, LoadSaveFile* f)
{
    return f != nullptr ? f->data->WriteBytes(src, size, count) : 0;
}

// Writes each run of text between lone LFs in one call, then CR LF in place of that LF. An LF
// already after a CR stays in its run, and an LF as the first character is always converted. The
// last run, possibly empty, is written after the loop. Example: "a\nb\r\n" writes "a", then
// "\r\n", then "b\r\n", 6 bytes in all.
int LoadSave_fputs(LoadSaveFile* f, const char* text)
{
    if (f == nullptr || text == nullptr) return 0;
    int written = 0;
    const char* run = text;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
        written += f->data->WriteBytes(run, 1, (int)(p - run));
        written += f->data->WriteBytes("\r\n", 1, 2);
        run = p + 1;
    }
    written += f->data->WriteBytes(run, 1, (int)(p - run));
    return written;
}
