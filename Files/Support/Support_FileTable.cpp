/*
 * Keeps the files game code holds open in fixed tables indexed by id. g_BinFiles holds binary
 * entries, with g_BinInUse marking the taken slots. g_TextFiles holds text entries, with
 * g_TextState giving each slot's closed, reading or writing state. The older C library file is
 * g_OldFile, whose state sits in slot 0 of g_TextState. The open functions take the lowest free id
 * from 1 up and load any existing content into an in-memory LoadSaveFile, and the Get functions
 * check the id and state before a handle is used. Reads move the handle's buffer position
 * directly, and numbers are printed and parsed under the C locale.
 */
#include "Support/Support_FileTable.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Platform/LoadSave.h"
#include "Buffer/LoadSaveFOpen.h"
#include "Support/Support_FileSystem.h"

namespace {

// An entry holds meaning only while g_BinInUse is set for its id.
BinFileEntry g_BinFiles[kFileTableSize];
bool g_BinInUse[kFileTableSize];

struct TextFileEntry {
    char* name;
    LoadSaveFile* handle;
};
TextFileEntry g_TextFiles[kFileTableSize];
u8 g_TextState[kFileTableSize];
std::FILE* g_OldFile;  // entry 0 of the text table

constexpr int kOldLineMax = 1024;

// Frees a handle without writing it back.
void Discard(LoadSaveFile* f)
{
    if (f == nullptr) return;
    // FileTable_Reset relies on this, so a reset writes nothing back even for files that were
    // opened for writing.
    f->writeBack = 0;
    LoadSave_fclose(f);
}

int FreeBinId()
{
    // Id 0 is skipped, so 0 never names an open file. A full table gives kFileTableFull (-2),
    // which callers can tell apart from kFileOpenFailed (-1).
    for (int id = 1; id < kFileTableSize; ++id)
        if (!g_BinInUse[id]) return id;
    return kFileTableFull;
}

int FreeTextId()
{
    for (int id = 1; id < kFileTableSize; ++id)
        if (g_TextState[id] == eTextFile_Closed) return id;
    return kFileTableFull;
}

int AddTextFile(int id, const char* name, LoadSaveFile* f, int state)
{
    g_TextFiles[id].name = MEM_STRDUP(name);
    g_TextFiles[id].handle = f;
    g_TextState[id] = (u8)state;
    return id;
}

char* CopyBytes(const u8* bytes, int length)
{
    // A length of 0 or less gives null, which the read functions return to mean no bytes.
    if (length <= 0) return nullptr;
    char* text = (char*)MEM_ALLOC(length + 1);
    if (text != nullptr) std::memcpy(text, bytes, (size_t)length);
    return text;
}

// The file's bytes from the position to its end (none past it).
const u8* Rest(LoadSaveFile* f, int* length)
{
    IBuffer* b = f->data;
    // A negative position counts as 0, and a position at or past the end gives length 0. With size
    // 10 and position 7, length is 3 and the pointer is Data()+7.
    int pos = b->Position() < 0 ? 0 : b->Position();
    *length = pos < b->Size() ? b->Size() - pos : 0;
    return b->Data() + pos;
}

// The failure of a text-file open: its console line, and the result.
int TextOpenFailed(const char* name)
{
    ErrorConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
    return kFileOpenFailed;
}

}  // namespace

void FileTable_Reset()
{
    for (int id = 0; id < kFileTableSize; ++id) {
        BinFileEntry& bin = g_BinFiles[id];
        Discard(bin.handle);
        MEM_FREE(bin.name);
        MEM_FREE(bin.saveName);
        bin = BinFileEntry{};
        g_BinInUse[id] = false;
        Discard(g_TextFiles[id].handle);
        MEM_FREE(g_TextFiles[id].name);
        g_TextFiles[id] = TextFileEntry{};
        g_TextState[id] = eTextFile_Closed;
    }
    if (g_OldFile != nullptr) std::fclose(g_OldFile);
    g_OldFile = nullptr;
}

// ---- Binary files ----------------------------------------------------------------

int BinFile_Open(const char* name, int mode)
{
    // The id is taken before any reading, so a full table fails without touching the file.
    int id = FreeBinId();
    if (id < 0) return id;
    char path[kLoadSavePathMax];
    // The found flag is ignored: for a missing file, path is still the save-area path. Mode 0 then
    // fails on it, while the other modes start from whatever could be read, empty when nothing
    // could.
    FileSystem_FindPath(path, sizeof path, name);
    LoadSaveFile* f = nullptr;
    if (name != nullptr && path[0] != '\0') {
        int size = 0;
        u8* bytes = mode != eBinFile_Write ? LoadSave_ReadFile(path, &size) : nullptr;
        if (mode == eBinFile_Read) {
            if (bytes != nullptr) f = LoadSave_fopenMemory(bytes, size, false, nullptr);
        } else {
            // Written back under the name, so the file lands in the save area
            // even when it was read from the bundle.
            char savePath[kLoadSavePathMax];
            LoadSave_SaveFileName(savePath, sizeof savePath, name);
            if (!LoadSave_PathInBundle(savePath)) ForceFileDirectories(savePath);
            f = LoadSave_fopenMemory(bytes, size, false, name);
        }
    }
    if (f == nullptr) {
        ErrorConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
        return kFileOpenFailed;
    }
    BinFileEntry& entry = g_BinFiles[id];
    entry.name = MEM_STRDUP(path);
    entry.saveName = MEM_STRDUP(name);
    // Any mode other than read or write is stored as eBinFile_ReadWrite, so mode 7 behaves as mode
    // 2.
    entry.mode = mode == eBinFile_Read || mode == eBinFile_Write ? mode : eBinFile_ReadWrite;
    entry.handle = f;
    g_BinInUse[id] = true;
    return id;
}

BinFileEntry* BinFile_Get(int id)
{
    return id >= 1 && id < kFileTableSize && g_BinInUse[id] ? &g_BinFiles[id] : nullptr;
}

bool BinFile_Rewrite(int id)
{
    BinFileEntry* entry = BinFile_Get(id);
    if (entry == nullptr) return false;
    LoadSave_fclose(entry->handle);
    // The new handle starts empty but keeps saveName, so the next close writes the new content to
    // the same save-area file.
    entry->handle = LoadSave_fopenMemory(nullptr, 0, false, entry->saveName);
    entry->mode = eBinFile_Write;
    return true;
}

bool BinFile_Close(int id)
{
    BinFileEntry* entry = BinFile_Get(id);
    if (entry == nullptr) return false;
    LoadSave_fclose(entry->handle);
    MEM_FREE(entry->name);
    MEM_FREE(entry->saveName);
    *entry = BinFileEntry{};
    g_BinInUse[id] = false;
    return true;
}

int BinFile_ReadByte(BinFileEntry* entry)
{
    // In write mode, or at the end, -1 is returned before the buffer is touched. Otherwise
    // position 4 returns Data()[4] and leaves the position at 5.
    if (entry->mode == eBinFile_Write || LoadSave_feof(entry->handle)) return -1;
    IBuffer* b = entry->handle->data;
    int pos = b->Position();
    b->Seek(eBufferSeek_Start, pos + 1);
    return b->Data()[pos];
}

void BinFile_WriteByte(BinFileEntry* entry, int value)
{
    if (entry->mode == eBinFile_Read) return;
    // Only the low 8 bits are kept, so 300 is stored as 44.
    u8 byte = (u8)value;
    LoadSave_fwrite(&byte, 1, 1, entry->handle);
}

// ---- Text files ------------------------------------------------------------------

int TextFile_OpenFromString(const char* text)
{
    int id = FreeTextId();
    if (id < 0) return id;
    // A null text opens an empty file.
    int length = text != nullptr ? (int)std::strlen(text) : 0;
    u8* bytes = (u8*)CopyBytes((const u8*)text, length);
    return AddTextFile(id, "FileFromString", LoadSave_fopenMemory(bytes, length, false, nullptr),
                       eTextFile_Reading);
}

int TextFile_OpenRead(const char* name)
{
    int id = FreeTextId();
    if (id < 0) return id;
    char path[kLoadSavePathMax];
    // A null name and a file found in neither place both report name. A file that was found but
    // cannot be read reports the resolved path.
    if (name == nullptr || !FileSystem_FindPath(path, sizeof path, name)) return TextOpenFailed(name);
    int size = 0;
    u8* bytes = LoadSave_ReadFile(path, &size);
    if (bytes == nullptr) return TextOpenFailed(path);
    return AddTextFile(id, path, LoadSave_fopenMemory(bytes, size, true, nullptr), eTextFile_Reading);
}

int TextFile_OpenWrite(const char* name)
{
    int id = FreeTextId();
    if (id < 0) return id;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    if (path[0] == '\0') return TextOpenFailed(name);
    // Folders are created only outside the bundle, and the content goes back under name when the
    // file closes.
    if (!LoadSave_PathInBundle(path)) ForceFileDirectories(path);
    return AddTextFile(id, path, LoadSave_fopenMemory(nullptr, 0, false, name), eTextFile_Writing);
}

int TextFile_OpenAppend(const char* name)
{
    int id = FreeTextId();
    if (id < 0) return id;
    char path[kLoadSavePathMax];
    LoadSave_SaveFileName(path, sizeof path, name);
    if (path[0] == '\0') return TextOpenFailed(name);
    int size = 0;
    // A save-area copy takes precedence. A file found only in the bundle is first written to the
    // save area, so the appended file keeps its earlier content.
    u8* bytes = LoadSave_ReadSaveFile(name, &size);
    if (bytes == nullptr) {
        bytes = LoadSave_ReadBundleFile(name, &size);
        if (bytes != nullptr) LoadSave_WriteSaveFile(name, bytes, size);
    }
    if (!LoadSave_PathInBundle(path)) ForceFileDirectories(path);
    LoadSaveFile* f = LoadSave_fopenMemory(bytes, size, false, name);
    // Seeking to the end (origin 2) makes writes land after the loaded bytes.
    LoadSave_fseek(f, 0, 2);
    return AddTextFile(id, path, f, eTextFile_Writing);
}

LoadSaveFile* TextFile_Get(int id, int state)
{
    // The state must match exactly, so a file open for writing is never returned to a reader.
    return id >= 1 && id < kFileTableSize && g_TextState[id] == state ? g_TextFiles[id].handle : nullptr;
}

bool TextFile_Close(int id)
{
    if (id < 1 || id >= kFileTableSize) return false;
    TextFileEntry& entry = g_TextFiles[id];
    MEM_FREE(entry.name);
    // The null check lets an id in range that is already closed pass through and only reset its
    // slot.
    if (entry.handle != nullptr) LoadSave_fclose(entry.handle);
    entry = TextFileEntry{};
    g_TextState[id] = eTextFile_Closed;
    return true;
}

char* TextFile_ReadString(LoadSaveFile* f)
{
    int length;
    const u8* bytes = Rest(f, &length);
    int n = 0;
    while (n < length && bytes[n] != '\r' && bytes[n] != '\n') ++n;
    f->data->Seek(eBufferSeek_Relative, n);
    return CopyBytes(bytes, n);
}

char* TextFile_ReadLine(LoadSaveFile* f)
{
    int length;
    const u8* bytes = Rest(f, &length);
    int n = 0;
    // n counts the LF before the loop ends. For "ab\ncd", n is 3, the text is "ab\n", and the
    // position moves to 'c'.
    while (n < length && bytes[n++] != '\n') {
    }
    f->data->Seek(eBufferSeek_Relative, n);
    return CopyBytes(bytes, n);
}

namespace {

// Numbers in files always use '.', whatever locale the process runs under.
locale_t CLocale()
{
    // The C locale is created once and kept. When newlocale fails, the null result makes the
    // callers use the current locale instead.
    static locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

}  // namespace

void File_FormatReal(char* out, int size, const char* format, double x)
{
    locale_t c = CLocale();
    // uselocale switches only the calling thread and returns the previous locale, which is
    // restored after printing.
    locale_t previous = c != (locale_t)0 ? uselocale(c) : (locale_t)0;
    std::snprintf(out, (size_t)size, format, x);
    if (previous != (locale_t)0) uselocale(previous);
}

double File_ParseReal(const char* text)
{
    if (text == nullptr) return 0.0;
    locale_t c = CLocale();
    return c != (locale_t)0 ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

void TextFile_WriteReal(LoadSaveFile* f, double x)
{
    char text[64];
    // %g keeps six significant digits, so 1234567 is written as "1.23457e+06 ".
    File_FormatReal(text, sizeof text, "%g ", x);
    LoadSave_fwrite(text, 1, (int)std::strlen(text), f);
}

// ---- The older text file -----------------------------------------------------------

namespace {

bool OldFile_Open(const char* name, const char* mode, int state)
{
    // Closing first leaves slot 0 closed, so a failed fopen leaves the state closed.
    OldFile_Close();
    g_OldFile = std::fopen(name, mode);
    if (g_OldFile == nullptr) return false;
    g_TextState[0] = (u8)state;
    return true;
}

}  // namespace

void OldFile_OpenRead(const char* name)
{
    // Closing happens even for a null or missing name, so a failed read open leaves no older file
    // open.
    OldFile_Close();
    if (name == nullptr || !File_Exists(name)) return;
    OldFile_Open(name, "r", eTextFile_Reading);
}

bool OldFile_OpenWrite(const char* name)
{
    if (name == nullptr) return false;
    // "w+" empties an existing file, while "a+" below keeps it and writes at its end.
    OldFile_Open(name, "w+", eTextFile_Writing);
    return true;
}

bool OldFile_OpenAppend(const char* name)
{
    if (name == nullptr) return false;
    OldFile_Open(name, "a+", eTextFile_Writing);
    return true;
}

void OldFile_Close()
{
    if (g_OldFile != nullptr) std::fclose(g_OldFile);
    g_OldFile = nullptr;
    g_TextState[0] = eTextFile_Closed;
}

int OldFile_State()
{
    // The slot's state counts only while a file is actually open.
    return g_OldFile != nullptr ? (int)g_TextState[0] : (int)eTextFile_Closed;
}

bool OldFile_Eof()
{
    // With no file open this reports the end, so read loops stop.
    return g_OldFile == nullptr || std::feof(g_OldFile) != 0;
}

char* OldFile_ReadString()
{
    char line[kOldLineMax + 1];
    int n = 0;
    // At most kOldLineMax characters are taken, and a longer line continues on the next call. The
    // CR or LF that stops the loop is consumed, and an immediate EOF gives null.
    while (n < kOldLineMax) {
        int c = std::fgetc(g_OldFile);
        if (c == EOF || c == '\r' || c == '\n') break;
        line[n++] = (char)c;
    }
    return CopyBytes((const u8*)line, n);
}

char* OldFile_ReadLine()
{
    char line[kOldLineMax + 1];
    int n = 0;
    while (n < kOldLineMax) {
        int c = std::fgetc(g_OldFile);
        if (c == EOF) break;
        line[n++] = (char)c;
        // The LF is stored before the loop stops.
        if (c == '\n') break;
    }
    return CopyBytes((const u8*)line, n);
}

double OldFile_ReadReal()
{
    double x = 0.0;
    if (std::fscanf(g_OldFile, "%lf", &x) != 1) x = 0.0;
    return x;
}

void OldFile_WriteString(const char* text)
{
    if (text != nullptr) std::fputs(text, g_OldFile);
}

void OldFile_WriteReal(double x)
{
    char text[400];
    // %10.4f pads to at least 10 characters, so 3.14159 becomes "    3.1416". 400 bytes hold the
    // widest %10.4f of any double, about 315 characters.
    File_FormatReal(text, sizeof text, "%10.4f", x);
    std::fputs(text, g_OldFile);
}

void OldFile_WriteLine()
{
    std::fputc('\n', g_OldFile);
}
