// Asynchronous buffer saves and loads: the built-ins only record the work and
// return a request id; the files are written and read during the next
// asynchronous stage of the game step (Support/Support_Async.h), which
// raises the Save-Load event (Other 72) with {"id", "status", "error"}.
// Saves (or loads) made between buffer_async_group_begin and
// buffer_async_group_end collect under the group's name and complete as
// one request. The work is ordinary file I/O on the main thread; saves are
// written through a temporary file and a rename.
//
// Pending entries wait in one of two lists (saves, loads; new entries in
// front, at most one list non-empty) until they are queued as a request,
// which works them newest first. A save takes a copy of its bytes when it is
// made. A load holds its buffer through the buffer's in-use count until it
// is worked; deleting a buffer that only pending loads hold cancels their
// part (the request then reports status 0) and deletes it at once.
// Main thread only.
#pragma once

#include "Base/Types.h"
#include "Support/Support_Async.h"

class IBuffer;
struct VMValue;

// One file of a request.
struct AsyncSaveLoadEntry {
    AsyncSaveLoadEntry* next;
    IBuffer* buffer;  // loads: held (in-use count) until worked; null when gone
    char* fileName;   // managed copy; null when the name was no text
    u8* data;         // saves: the bytes to write (managed block or null)
    int size;         // saves: bytes in data; loads: bytes to load, negative the whole file
    int offset;       // loads: where in the buffer the bytes go
    bool failed;      // named no buffer, or its buffer was deleted
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    // Takes over the entries; a copy of the group name.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(bool isSave, AsyncSaveLoadEntry* entries, const char* group);
    // Frees the entries (releasing the buffers they still hold) and the name.
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncSaveLoadEntry* entries;
    char* groupName;
    int isSave;        // 1 save, 0 load
    int resultStatus;  // 1, 0 once a file failed: the event's "status"
    int error = 0;     // the event's "error"
};

// ---- Pending entries and the open group ------------------------------------------
bool BufferAsync_SavesPending();
bool BufferAsync_LoadsPending();
// A save entry over a copy of buffer's bytes: size bytes (negative: all)
// from offset, cut to the buffer (offset clamped into it). A null buffer
// gives an entry that fails.
void BufferAsync_AddSave(IBuffer* buffer, const char* fileName, int offset, int size);
// A load entry holding buffer (null: an entry that fails).
void BufferAsync_AddLoad(IBuffer* buffer, const char* fileName, int offset, int size);
// Queues the pending loads, else the pending saves, as one request under
// group; its id, or -1 when nothing is pending.
int BufferAsync_QueuePending(const char* group);

// The open group's name, null when none.
const char* BufferAsync_GroupName();
// Whether name may name a group: no space, tab, CR, LF, '\\' or '/'.
bool BufferAsync_ValidGroupName(const char* name);
void BufferAsync_OpenGroup(const char* name);
void BufferAsync_CloseGroup();

// buffer_async_group_option: sets option from value and returns the
// option's result (1 for "subtitle", "slottitle", "showdialog"; 0 for the
// others). A value of the wrong kind (texts for "subtitle", "slottitle" and
// "temprloc", numbers for the rest) changes nothing and gives 0. *known
// becomes false for an option outside the table.
int BufferAsync_SetOption(const char* option, const VMValue* value, bool* known);

// The group options (nothing else reads them on this platform).
struct BufferAsyncOptions {
    char* subtitle = nullptr;
    char* slotTitle = nullptr;
    bool showDialog = true;
    int savePadIndex = -1;
    int saveSlotSize = -1;
    char** tempLocations = nullptr;  // "temprloc" names, in the order given
    int tempLocationCount = 0;
};
const BufferAsyncOptions& BufferAsync_Options();

// ---- Requests ------------------------------------------------------------------
// Empties both pending lists, makes the request (pending, first in the
// request list, next id) over entries with the poll callback below and
// returns its id.
int Buffer_QueueAsyncSaveLoad(bool isSave, AsyncSaveLoadEntry* entries, const char* group);
// The poll callback: does every file of the request and marks it complete.
// Save: the save-area path of the group, "/" and the name, written whole.
// Load: group "/" name, else the bare name, each from the save area, else
// the bundle, copied into the buffer at the entry's offset, growing it to fit
// whatever its kind. A file that cannot be written or read turns the status
// to 0 without stopping the others.
void Buffer_ProcessAsyncSaveLoad(HTTP_REQ_CONTEXT* request);

// Called when a buffer in use is to be deleted: when pending loads hold
// every use of it, they let it go (their requests will report status 0) and
// the result is true; else nothing changes.
bool BufferAsync_ReleaseBuffer(IBuffer* buffer);

// Drops the pending entries, the open group and the options (tests; a new
// run). Queued requests go with AsyncRequest_Reset.
void BufferAsync_Reset();
