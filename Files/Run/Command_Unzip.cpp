#include "Run/Command_Unzip.h"

#include <zip.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "host/HostLibrary.h"

namespace {

// libzip (with libcrypto and the rest it brings) is opened at the first
// archive a game expands.
#define ZIP_FUNCTIONS(X)                                                                                         \
    X(zip_open) X(zip_discard) X(zip_get_num_entries) X(zip_get_name) X(zip_stat_init) X(zip_stat_index) \
        X(zip_fopen_index) X(zip_fread) X(zip_fclose)
HOST_LIBRARY(ZipApi, ZIP_FUNCTIONS, "libzip.so.4")
ZipApi s_zip;

// Whether an entry name (with '\\' already turned into '/') stays inside the
// folder it is expanded into: not absolute and no ".." component.
bool EntryNameIsSafe(const char* name)
{
    if (name[0] == '\0' || name[0] == '/') return false;
    for (const char* part = name; *part != '\0';) {
        const char* end = std::strchr(part, '/');
        size_t length = end != nullptr ? (size_t)(end - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (end == nullptr) break;
        part = end + 1;
    }
    return true;
}

// Bytes an entry's block starts with; it doubles as the data comes.
constexpr int kEntryFirstBlock = 1 << 16;

// Reads entry index whole into a new block; null when it cannot be read in
// full. The size the archive states is believed only as far as the data
// goes: the block grows as bytes arrive, so an entry claiming gigabytes costs
// what it really holds.
u8* ReadEntry(zip_t* archive, zip_uint64_t index, int size)
{
    zip_file_t* file = s_zip.zip_fopen_index(archive, index, 0);
    if (file == nullptr) return nullptr;
    int capacity = size < kEntryFirstBlock ? size : kEntryFirstBlock;
    u8* block = (u8*)MEM_ALLOC_RAW(capacity);
    int done = 0;
    while (block != nullptr && done < size) {
        if (done == capacity) {
            capacity = capacity > size / 2 ? size : capacity * 2;
            u8* grown = (u8*)MEM_REALLOC(block, capacity);
            if (grown == nullptr) break;
            block = grown;
        }
        zip_int64_t got = s_zip.zip_fread(file, block + done, (zip_uint64_t)(capacity - done));
        if (got < capacity - done) WarningConsole->Output("read underflow detected\n");
        if (got <= 0) break;
        done += (int)got;
    }
    // The entry's CRC is checked by the read that meets its end.
    u8 extra;
    bool whole = done == size && s_zip.zip_fread(file, &extra, 1) == 0;
    if (s_zip.zip_fclose(file) != 0) whole = false;
    if (!whole) {
        MEM_FREE(block);
        return nullptr;
    }
    return block;
}

}  // namespace

int Command_Unzip(const char* archivePath, const char* folder, int nameSlots, int nameSize, char* names)
{
    if (folder == nullptr) folder = "";
    int error = 0;
    zip_t* archive =
        archivePath != nullptr && ZipApi_Load(s_zip) ? s_zip.zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        ErrorConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }

    int written = 0;
    zip_int64_t count = s_zip.zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entryName = s_zip.zip_get_name(archive, (zip_uint64_t)i, 0);
        char name[kLoadSavePathMax];
        char path[kLoadSavePathMax];
        int n = std::snprintf(name, sizeof name, "%s", entryName != nullptr ? entryName : "");
        for (char* c = name; *c != '\0'; ++c)
            if (*c == '\\') *c = '/';
        bool safe = EntryNameIsSafe(name);
        bool fits = n >= 0 && n < (int)sizeof name;
        if (fits) {
            // Without a folder the entry lands at the top of the save area.
            n = folder[0] != '\0' ? std::snprintf(path, sizeof path, "%s/%s", folder, name)
                                  : std::snprintf(path, sizeof path, "%s", name);
            fits = n >= 0 && n < (int)sizeof path;
        }
        if (i < nameSlots && names != nullptr && nameSize > 0)
            std::snprintf(names + i * nameSize, (size_t)nameSize, "%s", safe && fits ? path : "");
        if (!safe) {
            ErrorConsole->Output("UNZIP: Refusing entry outside the target folder: %s\n", name);
            continue;
        }

        zip_stat_t st;
        s_zip.zip_stat_init(&st);
        if (!fits || s_zip.zip_stat_index(archive, (zip_uint64_t)i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > (zip_uint64_t)(INT_MAX - 64)) {
            ErrorConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            continue;
        }
        int size = (int)st.size;
        bool ok;
        if (size == 0) {
            if (name[std::strlen(name) - 1] == '/') {
                char dir[kLoadSavePathMax];
                LoadSave_SaveFileName(dir, sizeof dir, path);
                ok = dir[0] != '\0' && !LoadSave_PathInBundle(dir) && ForceDirectories(dir);
            } else {
                ok = LoadSave_WriteSaveFile(path, "", 0);
            }
        } else {
            u8* bytes = ReadEntry(archive, (zip_uint64_t)i, size);
            ok = bytes != nullptr && LoadSave_WriteSaveFile(path, bytes, size);
            MEM_FREE(bytes);
        }
        if (ok) ++written;
        else ErrorConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    s_zip.zip_discard(archive);
    return written;
}

int LoadSave_Unzip(const char* folder, const char* archivePath, int nameSlots, int nameSize, char* names)
{
    return Command_Unzip(archivePath, folder, nameSlots, nameSize, names);
}
