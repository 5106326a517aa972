/*
 * Implements the in-memory files. Each handle wraps a grow buffer of alignment 1, and the C-like
 * calls map onto the buffer's position, size and byte reads and writes. LoadSave_fopen reads the
 * whole file and passes the bytes to LoadSave_fopenMemory, which builds the buffer and the handle.
 * LoadSave_fclose saves the used bytes under the kept name when write-back is set, then frees the
 * name, the buffer and the handle. Text mode affects only the byte-order mark skip on open;
 * LoadSave_fputs writes lone LFs as CR LF whatever the mode.
 */
#include "Buffer/LoadSaveFOpen.h"

#include <locale.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Platform/LoadSave.h"

namespace {

LoadSaveFile* NewHandle(IBuffer* data)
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
    // Built once on first use and never freed; every later call returns the same handle.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

}  // namespace

LoadSaveFile* LoadSave_fopenMemory(u8* bytes, int size, bool text, const char* saveName)
{
    IBuffer* data = new Buffer_Standard();
    // Without bytes, the buffer stays as newly constructed: an empty file.
    if (bytes != nullptr) data->CreateFromMemory(bytes, size, eBufferKind_Grow, 1, true);
    LoadSaveFile* f = NewHandle(data);
    // The mark is skipped by starting the position at 3. Its bytes stay in the buffer and count in
    // its size.
    if (text && bytes != nullptr && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        data->Seek(eBufferSeek_Start, 3);
    f->textMode = text ? 1 : 0;
    if (saveName != nullptr) {
        f->saveName = MEM_STRDUP(saveName);
        f->writeBack = 1;
    }
    return f;
}

LoadSaveFile* LoadSave_fopen(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) return nullptr;
    bool read = std::strchr(mode, 'r') != nullptr;
    bool append = std::strchr(mode, 'a') != nullptr;
    // A '+' counts as writing, so "r+" reads the file and writes it back on close.
    bool write = std::strchr(mode, 'w') != nullptr || std::strchr(mode, '+') != nullptr;
    bool text = std::strchr(mode, 't') != nullptr;

    u8* bytes = nullptr;
    int size = 0;
    if (read || append) {
        bytes = LoadSave_ReadBundleFile(name, &size);
        if (bytes == nullptr) bytes = LoadSave_ReadSaveFile(name, &size);
        // A missing file fails only for a mode that only reads; with 'w', 'a' or '+' it opens
        // empty.
        if (bytes == nullptr && !write && !append) return nullptr;
    }
    LoadSaveFile* f = LoadSave_fopenMemory(bytes, size, text, write || append ? name : nullptr);
    // Append moves to the end only when a file was read; an empty file already starts at 0.
    if (append && bytes != nullptr) f->data->Seek(eBufferSeek_End, 0);
    return f;
}

bool LoadSave_fclose(LoadSaveFile* f)
{
    if (f == nullptr) return false;
    bool ok = true;
    if (f->writeBack && f->saveName != nullptr)
        ok = f->data->Save(f->saveName, 0, f->data->UsedSize());
    MEM_FREE(f->saveName);
    IBuffer::Destroy(f->data);
    delete f;
    return ok;
}

int LoadSave_ftell(LoadSaveFile* f)
{
    return f != nullptr ? f->data->Position() : 0;
}

int LoadSave_fseek(LoadSaveFile* f, int offset, int origin)
{
    return f != nullptr ? f->data->Seek(origin, offset) : 0;
}

bool LoadSave_feof(LoadSaveFile* f)
{
    return f == nullptr || f->data->Position() >= f->data->Size();
}

bool LoadSave_feoln(LoadSaveFile* f)
{
    if (LoadSave_feof(f)) return true;
    u8 c = f->data->Data()[f->data->Position()];
    return c == 13 || c == 10;
}

int LoadSave_fgetc(LoadSaveFile* f)
{
    if (f == nullptr) return -1;
    IBuffer* b = f->data;
    int pos = b->Position();
    // The position advances even at or past the end, so repeated reads there keep moving it.
    b->Seek(eBufferSeek_Relative, 1);  // also past the end
    return pos < b->Size() ? (int)(s8)b->Data()[pos] : -1;
}

int LoadSave_freadreal(LoadSaveFile* f, double* out)
{
    if (out != nullptr) *out = 0.0;
    if (f == nullptr) return 0;
    IBuffer* b = f->data;
    const u8* data = b->Data();
    int pos = b->Position();
    while (pos < b->Size() && std::isspace(data[pos])) ++pos;
    b->Seek(eBufferSeek_Start, pos);
    if (pos >= b->Size()) return 0;

    // strtod needs a terminated text: parse a window, and the whole rest only
    // when the number runs to the window's end.
    int left = b->Size() - pos;
    char window[256];
    // The window holds at most 255 bytes plus its terminator.
    int n = left < (int)sizeof window - 1 ? left : (int)sizeof window - 1;
    std::memcpy(window, data + pos, (size_t)n);
    window[n] = '\0';
    char* end;
    double value = strtod_l(window, &end, CLocale());
    int used = (int)(end - window);
    // If strtod stopped exactly at the window's end and more data follows, the number may go on,
    // so the whole rest is copied and parsed again. A 300-digit number is thus read in full.
    if (used == n && n < left) {
        char* rest = (char*)MEM_ALLOC(left + 1);
        std::memcpy(rest, data + pos, (size_t)left);
        value = strtod_l(rest, &end, CLocale());
        used = (int)(end - rest);
        MEM_FREE(rest);
    }
    // With no number, the position stays after the white space and out stays 0.
    if (used == 0) return 0;
    b->Seek(eBufferSeek_Relative, used);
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

int LoadSave_fputs(LoadSaveFile* f, const char* text)
{
    if (f == nullptr || text == nullptr) return 0;
    int written = 0;
    const char* run = text;
    const char* p = text;
    for (; *p != '\0'; ++p) {
        // An LF right after a CR stays in the run. Otherwise the run before it is written, then CR
        // LF, and the run restarts after it: a, LF, b writes 1 + 2 + 1 = 4 bytes.
        if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
        written += f->data->WriteBytes(run, 1, (int)(p - run));
        written += f->data->WriteBytes("\r\n", 1, 2);
        run = p + 1;
    }
    // The tail after the last converted LF, which may be empty, is written last.
    written += f->data->WriteBytes(run, 1, (int)(p - run));
    return written;
}
