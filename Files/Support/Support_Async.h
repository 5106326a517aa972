// The asynchronous request list and the asynchronous stage of the game step.
//
// Everything that finishes later than the built-in that started it (an HTTP
// transfer, a dialog, a buffer save or load, an audio-group load, a store,
// ad or social answer) is one HTTP_REQ_CONTEXT in one list, newest first,
// with an id from one counter (0 first, never reused within a run). A
// request is created pending; the platform or a poll callback marks it
// complete; the next ProcessAsyncEvents unlinks it, lets its completion
// callback build the event's ds_map, raises the asynchronous Other event
// with that map in async_load, destroys the map and deletes the request.
// Answers arriving on other threads are queued by their subsystems and
// drained at the start of the stage, so the list is main-thread only.
#pragma once

#include "Base/Types.h"
#include "Support/Support_AsyncEvents.h"

class CInstance;
class HTTP_REQ_CONTEXT;
struct VMValue;

// Called by the stage for a complete request: may store a ds_map handle
// through map (it becomes async_load and belongs to the stage from then on)
// and returns the Other sub-event to raise (below 60: none).
typedef int (*AsyncCompletion)(HTTP_REQ_CONTEXT* request, void* userData, int* map);
// Called after the event, before the request is deleted.
typedef void (*AsyncCleanup)(HTTP_REQ_CONTEXT* request);
// Called on every stage while the request is listed, before its state is
// looked at; it may do the request's work and mark it complete.
typedef void (*AsyncPoll)(HTTP_REQ_CONTEXT* request);

enum AsyncRequestState {
    eAsyncState_Pending = 1,
    eAsyncState_InProgress = 3,  // raises a progress event each stage; nothing sets it yet
    eAsyncState_Complete = 7,
};

constexpr int kHttpResultBufferSize = 131072;

class HTTP_REQ_CONTEXT {
public:
    // Links the new request first in the list, pending and active, with the
    // next id, HTTP status 200, no header map, no poll callback, a copy of
    // name (when given) and, for a size of 1 or more, a result buffer of
    // that size filled with 0xFF.
    HTTP_REQ_CONTEXT(const char* name, int bufferSize, AsyncCompletion completion, AsyncCleanup cleanup,
                     void* userData);
    // Frees the result buffer and the name and destroys the header map (a
    // completion that hands the header map on sets headerMap to -1 first).
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Response header text into a new ds_map (replacing the request's old
    // one): the text is cut at every CR and LF, and each piece holding ": "
    // adds (the part before, the part after) as two strings; the first of a
    // repeated name stays; other pieces (the status line) are skipped.
    // Nothing for a null text.
    static void ParseHeaders(HTTP_REQ_CONTEXT* request, const char* text);

    HTTP_REQ_CONTEXT* next = nullptr;  // the next older request
    int active = 1;                    // the stage passes over a request whose flag is 0
    int status = eAsyncState_Pending;
    AsyncCompletion completion;
    AsyncCleanup cleanup;
    AsyncPoll poll = nullptr;
    void* userData;
    char* name = nullptr;  // managed copy of the URL or given name
    int id;
    int httpStatus = 200;
    int headerMap = -1;
    u8* resultBuffer = nullptr;  // managed block
    int bufferSize;
    int receivedLength = 0;  // 0 until data arrives, then its length + 1
    int contentLength = -1;
    u32 stageMark;  // the stage that last visited (or created) the request
};

// The newest request (null when the list is empty).
HTTP_REQ_CONTEXT* AsyncRequest_Head();
// The id the next request will take.
int AsyncRequest_NextId();
// Deletes every request (clean-up callbacks run), restarts the ids at 0,
// sets async_load to -1 (tests; a new run). The seams stay.
void AsyncRequest_Reset();

// ---- HTTP ----------------------------------------------------------------------
// Each makes a request named by the URL with a result buffer of
// kHttpResultBufferSize bytes and asks the platform to start the transfer
// tagged with its id; returns the id.
int LoadSave_HttpGet(const char* url, int kind, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
int LoadSave_HttpPost(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup,
                      void* userData);
int LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const char* body,
                         AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
// The platform's answer for the request id (main thread): it becomes
// complete with the status, the parsed headers and, when given, the final
// URL as its name. Data (length bytes) replaces the result buffer by a copy
// with a zero appended (size and received length = length + 1); without
// data the received length stays 0. An unknown id is ignored.
void LoadSave_HttpComplete(const void* data, int httpStatus, const char* headers, int id, int length,
                           const char* finalUrl);

// ---- Ready-made events ---------------------------------------------------------
// A complete request whose event hands map over as async_load and raises
// event; with a buffer, the buffer is freed (Buffer_Free) after the event.
HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMap(int map, int event);
HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMapAndBuffer(int map, int buffer, int event);
// Their completion and clean-up callbacks (user data: the record above). The
// clean-up destroys the map only when the event never took it.
int AsyncEvent_CompleteWithMap(HTTP_REQ_CONTEXT* request, void* userData, int* map);
void AsyncEvent_ReleaseMap(HTTP_REQ_CONTEXT* request);

// ---- The asynchronous stage ----------------------------------------------------
// Runs the queue drains (store, then notifications), then walks the list
// from the head. For each active request not yet visited in this stage: the
// poll callback; then a complete request is unlinked and delivered
// (async_load -1, completion, PerformAsyncEvent when the sub-event is 60 or
// more, the map left in async_load destroyed unless game code already
// destroyed it, async_load -1, clean-up, delete) and the walk starts again
// from the head; a request in progress raises the HTTP progress event and
// stays. Requests created during the stage wait for the next one, so events
// that start new requests cannot keep the stage from ending.
void ProcessAsyncEvents();

// Raises asynchronous Other sub-event sub (60-64, 67 and 69-75; the others
// do nothing here) through the installed dispatch.
void PerformAsyncEvent(int sub);

// Raises sub-event sub at once with map in async_load; the map is destroyed
// afterwards (unless game code did) and async_load is -1 again. The queue
// drains use it.
void AsyncEvent_RaiseWithMap(int map, int sub);

// The game model's dispatch: runs Other event sub on every live instance of
// the objects that have it (Engine_Wire installs it; the reset keeps it).
// Null (the start) raises nothing.
typedef void (*AsyncEventDispatch)(int sub);
void AsyncEvent_SetDispatch(AsyncEventDispatch dispatch);

// The platform's queue drains that start the stage (the store's answers,
// then the notifications; Engine_Wire); either may be null.
typedef void (*AsyncQueueDrain)();
void AsyncEvent_SetQueueDrains(AsyncQueueDrain store, AsyncQueueDrain notifications);
void AsyncEvent_SetStoreDrain(AsyncQueueDrain store);
void AsyncEvent_SetNotificationDrain(AsyncQueueDrain notifications);

// ---- async_load ----------------------------------------------------------------
// The handle of the map of the asynchronous event being run, -1 between
// events.
int AsyncLoad_Get();
// The read-only built-in variable's getter (a real).
bool GV_AsyncLoad(CInstance* instance, int arrayIndex, VMValue* out);
// Registers async_load (read-only) unless the table has it: for tests that
// want it without the whole table (Variable_InitBuiltins gives it its row).
void AsyncLoad_RegisterVariable();

// Sets async_load (events raised outside the stage: networking); returns the
// value it had.
int AsyncLoad_Exchange(int map);

// Told by DSMap_Destroy: the event's map (or the header map of the request
// whose event runs) is gone, so nothing must destroy whatever takes its slot
// next.
void AsyncEvent_MapDestroyed(int handle);
// Handles of event maps kept beyond the stage (at most kAsyncWatchedMaps):
// each watched handle is set to -1 when game code destroys its map.
constexpr int kAsyncWatchedMaps = 64;
void AsyncEvent_WatchMap(int* handle);
void AsyncEvent_UnwatchMap(int* handle);
