/*
 * Collects buffer saves and loads into two pending lists, then hands one list to a new save-load
 * request whose poll callback does all the file work the first time the stage visits it and marks
 * it complete. The save-load event then reports id, status and error. Saves copy their bytes when
 * added, so the buffer may change afterwards. Loads hold a use on their buffer until the load runs
 * or BufferAsync_ReleaseBuffer drops it. The group name and the options stay in file-scope state
 * until BufferAsync_Reset.
 */
#include "Support/Support_BufferAsync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/VMValue.h"
#include "Platform/LoadSave.h"
#include "Support/Support_DSNative.h"

namespace {

// Newest first; each add puts its entry at the front.
AsyncSaveLoadEntry* g_PendingSaves = nullptr;
AsyncSaveLoadEntry* g_PendingLoads = nullptr;
char* g_GroupName = nullptr;
BufferAsyncOptions g_AsyncOptions;

AsyncSaveLoadEntry* NewEntry(const char* fileName, int size, int offset)
{
    auto* entry = new AsyncSaveLoadEntry{};
    entry->fileName = fileName != nullptr ? MEM_STRDUP(fileName) : nullptr;
    entry->size = size;
    entry->offset = offset;
    return entry;
}

// Frees a whole chain, releasing each buffer use still held.
void FreeEntries(AsyncSaveLoadEntry* entry)
{
    while (entry != nullptr) {
        AsyncSaveLoadEntry* next = entry->next;
        if (entry->buffer != nullptr) entry->buffer->ReleaseUse();
        MEM_FREE(entry->fileName);
        MEM_FREE(entry->data);
        delete entry;
        entry = next;
    }
}

// "a/b" into out; false when it does not fit.
bool JoinPath(char* out, int size, const char* folder, const char* name)
{
    // For example, folder "saves" and name "a.dat" give "saves/a.dat". snprintf returns the full
    // length, so a result of size or more means the path was cut off.
    int n = std::snprintf(out, (size_t)size, "%s/%s", folder, name);
    return n >= 0 && n < size;
}

bool SaveEntry(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry* entry)
{
    // An entry marked failed or without a name counts as a failure and writes nothing.
    if (entry->failed || entry->fileName == nullptr) return false;
    // "group/name", which the write maps into the save area (a path mapped
    // twice would move again when the save area lies in the game's folder).
    char path[kLoadSavePathMax];
    if (!JoinPath(path, sizeof path, request->groupName, entry->fileName)) return false;
    return LoadSave_WriteSaveFile(path, entry->data, entry->size);
}

// The whole file of name from the save area, else from the bundle; *found
// tells whether either holds it.
u8* ReadFromEither(const char* name, int* size, bool* found)
{
    *found = true;
    // The save area is tried first, so a saved copy wins over the bundle's.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, size);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ReadBundleFile(name, size);
    *found = false;
    return nullptr;
}

bool LoadEntry(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, AsyncSaveLoadEntry* entry)
{
    IBuffer* buffer = entry->buffer;
    // The hold is taken out of the entry so FreeEntries does not release it again; it is released
    // at the end whatever the outcome.
    entry->buffer = nullptr;
    bool ok = false;
    if (buffer != nullptr && entry->fileName != nullptr) {
        char path[kLoadSavePathMax];
        int fileSize = 0;
        bool found = false;
        u8* bytes = nullptr;
        if (JoinPath(path, sizeof path, request->groupName, entry->fileName))
            bytes = ReadFromEither(path, &fileSize, &found);
        // The bare name is tried only when neither area has "group/name", or when that path does
        // not fit.
        if (!found) bytes = ReadFromEither(entry->fileName, &fileSize, &found);
        // A file that was found but could not be read leaves ok false.
        if (bytes != nullptr) {
            // An empty file loads nothing and is no failure.
            ok = fileSize < 1 || buffer->CopyMemory(bytes, fileSize, 0, entry->size, entry->offset, true, false,
                                                    false) >= 0;
            MEM_FREE(bytes);
        }
    }
    if (buffer != nullptr) buffer->ReleaseUse();
    return ok;
}

int CompleteSaveLoad(HTTP_REQ_CONTEXT* request, void*, int* map)
{
    // resultStatus is 1 unless any entry failed.
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    *map = CreateDsMap({{"id", (double)r->id, nullptr},
                        {"status", (double)r->resultStatus, nullptr},
                        {"error", (double)r->error, nullptr}});
    return kAsyncEventSaveLoad;
}

// Drops the holds of pending loads on buffer (all when release, else only
// counted); the number found.
int DropHolds(AsyncSaveLoadEntry* entry, IBuffer* buffer, bool release)
{
    int found = 0;
    for (; entry != nullptr; entry = entry->next) {
        if (entry->buffer != buffer) continue;
        ++found;
        if (release) {
            entry->buffer = nullptr;
            entry->failed = true;
            buffer->ReleaseUse();
        }
    }
    return found;
}

int DropAllHolds(IBuffer* buffer, bool release)
{
    // Counts holds both in the loads not yet queued and in every save-load request still listed.
    int found = DropHolds(g_PendingLoads, buffer, release);
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r != nullptr; r = r->next)
        if (auto* request = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(r))
            found += DropHolds(request->entries, buffer, release);
    return found;
}

// A number value (real, int32, int64); false for the other kinds.
bool NumberOf(const VMValue* v, double* out)
{
    switch (v->Kind()) {
    case VALUE_REAL: *out = v->real; return true;
    case VALUE_INT32: *out = v->v32; return true;
    case VALUE_INT64: *out = (double)v->v64; return true;
    default: return false;
    }
}

// NaN gives 0; other values are truncated toward zero and clamped, so 3.9 gives 3, -3.9 gives -3,
// and 1e12 gives 2147483647.
int TruncatedInt(double d)
{
    if (std::isnan(d)) return 0;
    return (int)std::clamp(std::trunc(d), -2147483648.0, 2147483647.0);
}

void ReplaceText(char** slot, const char* text)
{
    MEM_FREE(*slot);
    *slot = text != nullptr ? MEM_STRDUP(text) : nullptr;
}

}  // namespace

// ---- The request -------------------------------------------------------------------

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(bool save, AsyncSaveLoadEntry* list, const char* group)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompleteSaveLoad, nullptr, nullptr),
      entries(list),
      groupName(MEM_STRDUP(group != nullptr ? group : "")),
      isSave(save ? 1 : 0),
      resultStatus(1)
{
    // The poll does the work; there is no clean-up callback, because the destructor frees the
    // entries and the group name.
    poll = Buffer_ProcessAsyncSaveLoad;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeEntries(entries);
    MEM_FREE(groupName);
}

int Buffer_QueueAsyncSaveLoad(bool isSave, AsyncSaveLoadEntry* entries, const char* group)
{
    // The list handed over is one of the pending lists; the other is empty.
    g_PendingSaves = nullptr;
    g_PendingLoads = nullptr;
    // From here the request owns the list.
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(isSave, entries, group))->id;
}

void Buffer_ProcessAsyncSaveLoad(HTTP_REQ_CONTEXT* request)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    // A request already complete gets no second pass.
    if (r->status == eAsyncState_Complete) return;
    for (AsyncSaveLoadEntry* entry = r->entries; entry != nullptr; entry = entry->next) {
        // Every entry is tried even after one fails; any failure sets resultStatus to 0.
        bool ok = r->isSave ? SaveEntry(r, entry) : LoadEntry(r, entry);
        if (!ok) r->resultStatus = 0;
    }
    // Complete after one pass even with failures, so the stage delivers it right after this poll.
    r->status = eAsyncState_Complete;
}

// ---- Pending entries and the group ---------------------------------------------------

bool BufferAsync_SavesPending()
{
    return g_PendingSaves != nullptr;
}

bool BufferAsync_LoadsPending()
{
    return g_PendingLoads != nullptr;
}

void BufferAsync_AddSave(IBuffer* buffer, const char* fileName, int offset, int size)
{
    // Size and offset start at 0 and are filled in below from what is actually copied.
    AsyncSaveLoadEntry* entry = NewEntry(fileName, 0, 0);
    if (buffer == nullptr) {
        entry->failed = true;
    } else if (buffer->Size() > 0) {
        // The offset is clamped into the buffer, and a negative size means up to the end. With a
        // 10-byte buffer, offset 12 and size -1 give o 9 and n 1; offset 3 and size 5 give n 5.
        int o = std::clamp(offset, 0, buffer->Size() - 1);
        int n = size < 0 ? buffer->Size() - o : std::min(size, buffer->Size() - o);
        if (n > 0) {
            entry->data = (u8*)MEM_ALLOC_RAW(n);
            if (entry->data != nullptr) std::memcpy(entry->data, buffer->Data() + o, (size_t)n);
            else entry->failed = true;
        }
        // An empty buffer gives an entry of size 0 that is not marked failed.
        entry->size = entry->data != nullptr ? n : 0;
    }
    entry->next = g_PendingSaves;
    g_PendingSaves = entry;
}

void BufferAsync_AddLoad(IBuffer* buffer, const char* fileName, int offset, int size)
{
    AsyncSaveLoadEntry* entry = NewEntry(fileName, size, offset);
    entry->buffer = buffer;
    // The use is held until the load runs or BufferAsync_ReleaseBuffer drops it.
    if (buffer != nullptr) buffer->AddUse();
    else entry->failed = true;
    entry->next = g_PendingLoads;
    g_PendingLoads = entry;
}

int BufferAsync_QueuePending(const char* group)
{
    // Loads are queued when any are pending, otherwise saves; -1 when neither list has entries.
    if (g_PendingLoads != nullptr) return Buffer_QueueAsyncSaveLoad(false, g_PendingLoads, group);
    if (g_PendingSaves != nullptr) return Buffer_QueueAsyncSaveLoad(true, g_PendingSaves, group);
    return -1;
}

const char* BufferAsync_GroupName()
{
    return g_GroupName;
}

bool BufferAsync_ValidGroupName(const char* name)
{
    // Rejects null, spaces, tabs, line breaks and both slashes, so the name stays a single path
    // component; an empty name passes.
    return name != nullptr && std::strpbrk(name, " \t\r\n\\/") == nullptr;
}

void BufferAsync_OpenGroup(const char* name)
{
    // A null name opens the group with an empty name.
    ReplaceText(&g_GroupName, name != nullptr ? name : "");
}

void BufferAsync_CloseGroup()
{
    ReplaceText(&g_GroupName, nullptr);
}

int BufferAsync_SetOption(const char* option, const VMValue* value, bool* known)
{
    *known = true;
    // text is null for values that are not strings; a string with no characters pointer is taken
    // as "".
    const char* text = value->Kind() == VALUE_STRING ? (value->str != nullptr ? value->str : "") : nullptr;
    double number = 0;
    bool isNumber = NumberOf(value, &number);
    auto is = [option](const char* name) { return std::strcmp(option, name) == 0; };
    if (is("subtitle") || is("slottitle")) {
        if (text == nullptr) return 0;
        ReplaceText(is("subtitle") ? &g_AsyncOptions.subtitle : &g_AsyncOptions.slotTitle, text);
        return 1;
    }
    if (is("showdialog")) {
        if (!isNumber) return 0;
        g_AsyncOptions.showDialog = number > 0;
        return 1;
    }
    // Each call appends one more copy, growing the array by one pointer.
    if (is("temprloc")) {
        if (text == nullptr) return 0;
        auto** grown = (char**)MEM_REALLOC(g_AsyncOptions.tempLocations,
                                           (s64)(g_AsyncOptions.tempLocationCount + 1) * sizeof(char*));
        if (grown == nullptr) return 0;
        g_AsyncOptions.tempLocations = grown;
        grown[g_AsyncOptions.tempLocationCount++] = MEM_STRDUP(text);
        return 0;
    }
    if (is("savepadindex") || is("saveslotsize")) {
        // Values that are not numbers leave the option unchanged.
        if (isNumber) (is("savepadindex") ? g_AsyncOptions.savePadIndex : g_AsyncOptions.saveSlotSize) = TruncatedInt(number);
        return 0;
    }
    *known = false;
    return 0;
}

const BufferAsyncOptions& BufferAsync_Options()
{
    return g_AsyncOptions;
}

bool BufferAsync_ReleaseBuffer(IBuffer* buffer)
{
    // First counts without changing anything; the holds are dropped only when the pending loads
    // account for every use of the buffer.
    int holds = DropAllHolds(buffer, false);
    if (holds == 0 || holds != buffer->InUseCount()) return false;
    DropAllHolds(buffer, true);
    return true;
}

void BufferAsync_Reset()
{
    FreeEntries(g_PendingSaves);
    FreeEntries(g_PendingLoads);
    g_PendingSaves = nullptr;
    g_PendingLoads = nullptr;
    BufferAsync_CloseGroup();
    MEM_FREE(g_AsyncOptions.subtitle);
    MEM_FREE(g_AsyncOptions.slotTitle);
    for (int i = 0; i < g_AsyncOptions.tempLocationCount; ++i) MEM_FREE(g_AsyncOptions.tempLocations[i]);
    MEM_FREE(g_AsyncOptions.tempLocations);
    // Back to defaults once the owned strings and the location array are freed.
    g_AsyncOptions = BufferAsyncOptions();
}
