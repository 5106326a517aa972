/*
 * Keeps every unfinished asynchronous request in one singly linked list headed by g_Head, newest
 * first, and turns each finished one into an Other event during the asynchronous stage. A request
 * links itself in its constructor. The platform's HTTP answer or the request's poll callback marks
 * it complete. ProcessAsyncEvents then unlinks it, lets its completion callback fill async_load
 * and dispatches the event, after which a scope guard destroys the map, runs the clean-up and
 * deletes the request. The globals g_AsyncLoad, g_EventMap and g_Delivering are shared by delivery
 * and AsyncEvent_MapDestroyed, so a map that game code destroys during the event is not destroyed
 * a second time.
 */
#include "Support/Support_Async.h"

#include <climits>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Buffer/Buffer_Table.h"
#include "Code/VMValue.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSNative.h"
#include "Support/Support_DSMap.h"
#include "Code/VariableAccess.h"
#include "Platform/iPad/iPad_Platform.h"

namespace {

// The newest request; each request's next points to the one created before it.
HTTP_REQ_CONTEXT* g_Head = nullptr;
u32 g_NextId = 0;  // wraps instead of overflowing

// The stage counter: a request created or visited during stage n carries n.
u32 g_Stage = 0;

// The value game code reads as async_load; -1 between events.
int g_AsyncLoad = -1;
// The map handed to the event being delivered while game code has not
// destroyed it; -1 otherwise.
int g_EventMap = -1;
// The request whose event runs (its header map may be destroyed by game
// code meanwhile).
HTTP_REQ_CONTEXT* g_Delivering = nullptr;

// Handles of maps kept beyond the stage (AsyncEvent_WatchMap).
int* g_WatchedMaps[kAsyncWatchedMaps] = {};

// Installed by AsyncEvent_SetDispatch; while it is null, PerformAsyncEvent raises nothing.
AsyncEventDispatch g_Dispatch = nullptr;
// Both drains run at the start of each ProcessAsyncEvents, store first; a null drain is skipped.
AsyncQueueDrain g_StoreDrain = nullptr;
AsyncQueueDrain g_NotificationDrain = nullptr;

// User data of CreateAsyncEventWithDSMap: the map until the event takes it.
struct MapEventRecord {
    // Set to -1 once the completion has handed the map to the stage, so the clean-up knows not to
    // destroy it.
    int map;
    int event;
    // -1 for no buffer; otherwise AsyncEvent_ReleaseMap frees it after the event.
    int buffer;
};

// previous must be the node directly before request, or null when request is the head; clearing
// next leaves the unlinked request pointing nowhere into the list.
void Unlink(HTTP_REQ_CONTEXT* request, HTTP_REQ_CONTEXT* previous)
{
    if (previous != nullptr) previous->next = request->next;
    else g_Head = request->next;
    request->next = nullptr;
}

void DestroyEventMap()
{
    // Destroys only while async_load still equals g_EventMap. AsyncEvent_MapDestroyed sets
    // g_EventMap to -1 when game code destroys the map, and AsyncLoad_Exchange may change
    // async_load; either change keeps this from destroying a handle that is gone or belongs to
    // another map.
    if (g_AsyncLoad >= 0 && g_AsyncLoad == g_EventMap) DSMap_Destroy(g_AsyncLoad);
    g_EventMap = -1;
    g_AsyncLoad = -1;
}

// Unlinks a complete request, raises its event and deletes it.
void Deliver(HTTP_REQ_CONTEXT* request, HTTP_REQ_CONTEXT* previous)
{
    // Unlinked before the completion and the event run, so neither the callbacks nor a restarted
    // walk meet this request again.
    Unlink(request, previous);
    g_AsyncLoad = -1;
    int sub = -1;
    // Without a completion, sub stays -1 and no event is raised, but the request is still deleted.
    if (request->completion != nullptr) sub = request->completion(request, request->userData, &g_AsyncLoad);
    g_EventMap = g_AsyncLoad;
    // The event's map and the request go when the event has run, also when
    // an error unwinds through it.
    struct Done {
        HTTP_REQ_CONTEXT* request;
        ~Done()
        {
            // Cleared first, so the event map destroyed next is no longer matched against this
            // request's header map; the map goes before the clean-up and the delete.
            g_Delivering = nullptr;
            DestroyEventMap();
            if (request->cleanup != nullptr) request->cleanup(request);
            delete request;
        }
    } done{request};
    // Set only around the dispatch, so AsyncEvent_MapDestroyed can set this request's headerMap to
    // -1 when game code destroys it during the event. The destructor then leaves that slot alone.
    g_Delivering = request;
    // Values below the first asynchronous sub-event, including the default -1, raise nothing.
    if (sub >= kAsyncEventFirst) PerformAsyncEvent(sub);
}

// The progress event of a request in progress.
void RaiseProgress(HTTP_REQ_CONTEXT* request)
{
    // A request without a completion raises no progress event either.
    if (request->completion == nullptr) return;
    // Status 1 marks progress; url is empty for an unnamed request; contentLength stays -1 until
    // set. For example, 4096 of 10000 bytes gives sizeDownloaded 4096 and contentLength 10000.
    g_AsyncLoad = CreateDsMap({{"id", (double)request->id, nullptr},
                               {"status", 1, nullptr},
                               {"url", 0, request->name != nullptr ? request->name : ""},
                               {"contentLength", (double)request->contentLength, nullptr},
                               {"sizeDownloaded", (double)request->receivedLength, nullptr}});
    g_EventMap = g_AsyncLoad;
    // The guard destroys the progress map after the event, also when the event unwinds.
    struct Done {
        ~Done() { DestroyEventMap(); }
    } done;
    PerformAsyncEvent(kAsyncEventHttp);
}

}  // namespace

// ---- The request ----------------------------------------------------------------

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* name_, int bufferSize_, AsyncCompletion completion_,
                                   AsyncCleanup cleanup_, void* userData_)
    : completion(completion_), cleanup(cleanup_), userData(userData_), bufferSize(bufferSize_)
{
    // A size of 0 or less leaves resultBuffer null; a failed allocation sets bufferSize to 0, so
    // the request never claims bytes it does not have.
    if (bufferSize > 0) {
        resultBuffer = (u8*)MEM_ALLOC_RAW(bufferSize);
        if (resultBuffer != nullptr) std::memset(resultBuffer, 0xFF, (size_t)bufferSize);
        else bufferSize = 0;
    }
    if (name_ != nullptr) name = MEM_STRDUP(name_);
    id = (int)g_NextId++;
    // A request made during a stage gets that stage's number, which the running walk takes as
    // already visited, so it waits for the next stage.
    stageMark = g_Stage;
    next = g_Head;
    g_Head = this;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MEM_FREE(resultBuffer);
    MEM_FREE(name);
    // headerMap is -1 when no map was parsed, or when a completion or AsyncEvent_MapDestroyed has
    // taken it off the request.
    if (headerMap != -1) DSMap_Destroy(headerMap);
}

void HTTP_REQ_CONTEXT::ParseHeaders(HTTP_REQ_CONTEXT* request, const char* text)
{
    if (text == nullptr) return;
    if (request->headerMap != -1) DSMap_Destroy(request->headerMap);
    auto* map = new CDS_Map();
    // Works on a copy because pieces are cut by writing zeros into the text.
    char* copy = MEM_STRDUP(text);
    char* piece = copy;
    while (piece != nullptr && *piece != '\0') {
        // For "A: b\r\nC: d" the pieces are "A: b", an empty piece between CR and LF, and "C: d";
        // after is null once the terminator is reached, which ends the loop.
        char* end = piece + std::strcspn(piece, "\r\n");
        char* after = *end != '\0' ? end + 1 : nullptr;
        *end = '\0';
        // Only the first ": " splits, so a value may itself contain ": ".
        if (char* sep = std::strstr(piece, ": ")) {
            *sep = '\0';
            map->AddCValue(piece, sep + 2, 0);
        }
        piece = after;
    }
    MEM_FREE(copy);
    // If the table refuses the map with a negative handle, the map is deleted and headerMap keeps
    // that negative value.
    request->headerMap = g_DSMaps.Add(map);
    if (request->headerMap < 0) delete map;
}

HTTP_REQ_CONTEXT* AsyncRequest_Head()
{
    return g_Head;
}

int AsyncRequest_NextId()
{
    return (int)g_NextId;
}

// Clean-up callbacks run, but no events are raised. The stage counter, the dispatch, the drains
// and the watched handles are kept.
void AsyncRequest_Reset()
{
    while (g_Head != nullptr) {
        HTTP_REQ_CONTEXT* request = g_Head;
        Unlink(request, nullptr);
        if (request->cleanup != nullptr) request->cleanup(request);
        delete request;
    }
    g_NextId = 0;
    g_AsyncLoad = -1;
    g_EventMap = -1;
    g_Delivering = nullptr;
}

// ---- HTTP ----------------------------------------------------------------------

int LoadSave_HttpGet(const char* url, int, AsyncCompletion completion, AsyncCleanup cleanup, void* userData)
{
    // The second argument is not used.
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpResultBufferSize, completion, cleanup, userData);
    int id = request->id;
    // The platform answers later through LoadSave_HttpComplete with this id.
    RunnerView_HttpGet(url, id);
    return id;
}

int LoadSave_HttpPost(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup,
                      void* userData)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpResultBufferSize, completion, cleanup, userData);
    int id = request->id;
    RunnerView_HttpPost(url, body, id);
    return id;
}

int LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const char* body,
                         AsyncCompletion completion, AsyncCleanup cleanup, void* userData)
{
    auto* request = new HTTP_REQ_CONTEXT(url, kHttpResultBufferSize, completion, cleanup, userData);
    int id = request->id;
    RunnerView_HttpRequest(url, method, headers, body, id);
    return id;
}

void LoadSave_HttpComplete(const void* data, int httpStatus, const char* headers, int id, int length,
                           const char* finalUrl)
{
    for (HTTP_REQ_CONTEXT* request = g_Head; request != nullptr; request = request->next) {
        if (request->id != id) continue;
        // Marked complete before the data copy, so a failed copy still leaves the request to be
        // delivered at the next stage with its earlier buffer.
        request->status = eAsyncState_Complete;
        request->httpStatus = httpStatus;
        HTTP_REQ_CONTEXT::ParseHeaders(request, headers);
        if (finalUrl != nullptr) {
            MEM_FREE(request->name);
            request->name = MEM_STRDUP(finalUrl);
        }
        // length < INT_MAX keeps length + 1 from overflowing. For example, 5 bytes give a 6-byte
        // block with a trailing zero, and bufferSize and receivedLength both become 6.
        if (data != nullptr && length >= 0 && length < INT_MAX) {
            u8* copy = (u8*)MEM_ALLOC_RAW(length + 1);
            // On allocation failure the old buffer and lengths stay as they were.
            if (copy == nullptr) continue;
            std::memcpy(copy, data, (size_t)length);
            copy[length] = 0;
            MEM_FREE(request->resultBuffer);
            request->resultBuffer = copy;
            request->bufferSize = length + 1;
            request->receivedLength = length + 1;
        }
    }
}

// ---- Ready-made events ---------------------------------------------------------

HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMapAndBuffer(int map, int buffer, int event)
{
    // The record is the request's userData and lives until AsyncEvent_ReleaseMap deletes it.
    auto* record = new MapEventRecord{map, event, buffer};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_CompleteWithMap, AsyncEvent_ReleaseMap, record);
    // Complete at once; since it carries the current stage mark, a running walk leaves it for the
    // next stage.
    request->status = eAsyncState_Complete;
    return request;
}

HTTP_REQ_CONTEXT* CreateAsyncEventWithDSMap(int map, int event)
{
    return CreateAsyncEventWithDSMapAndBuffer(map, -1, event);
}

int AsyncEvent_CompleteWithMap(HTTP_REQ_CONTEXT*, void* userData, int* map)
{
    auto* record = (MapEventRecord*)userData;
    *map = record->map;
    record->map = -1;  // the stage destroys it after the event
    return record->event;
}

void AsyncEvent_ReleaseMap(HTTP_REQ_CONTEXT* request)
{
    auto* record = (MapEventRecord*)request->userData;
    if (record == nullptr) return;
    // Destroys only a map the event never took, for example when AsyncRequest_Reset deletes the
    // request before delivery.
    if (record->map >= 0) DSMap_DestroyC(record->map);
    if (record->buffer >= 0) Buffer_Free(record->buffer);
    delete record;
    // Cleared so that a second call returns early.
    request->userData = nullptr;
}

// ---- The asynchronous stage ----------------------------------------------------

void ProcessAsyncEvents()
{
    // Events the drains raise through AsyncEvent_RaiseWithMap run before any request's event in
    // the same stage.
    if (g_StoreDrain != nullptr) g_StoreDrain();
    if (g_NotificationDrain != nullptr) g_NotificationDrain();

    // Requests made from here on carry the new mark and are left alone.
    u32 stage = ++g_Stage;
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* request = g_Head;
    while (request != nullptr) {
        if (request->stageMark == stage) {
            previous = request;
            request = request->next;
            continue;
        }
        // Marked before the poll and delivery, so after a restart from the head each request
        // already handled is passed over; each request is looked at once per stage.
        request->stageMark = stage;
        if (request->active != 0) {
            if (request->poll != nullptr) request->poll(request);
            if (request->status == eAsyncState_Complete) {
                Deliver(request, previous);
                // The walk restarts from the head because the event may have created or deleted
                // requests, so the old previous and next may no longer be valid.
                previous = nullptr;
                request = g_Head;
                continue;
            }
            if (request->status == eAsyncState_InProgress) RaiseProgress(request);
        }
        previous = request;
        request = request->next;
    }
}

void PerformAsyncEvent(int sub)
{
    // The store and networking events are raised by their own layers; 65
    // names no event.
    if (sub < kAsyncEventFirst || sub > kAsyncEventLast) return;
    if (sub == kAsyncEventIap || sub == kAsyncEventNetworking || sub == 65) return;
    if (g_Dispatch != nullptr) g_Dispatch(sub);
}

void AsyncEvent_RaiseWithMap(int map, int sub)
{
    g_AsyncLoad = map;
    g_EventMap = map;
    struct Done {
        ~Done() { DestroyEventMap(); }
    } done;
    PerformAsyncEvent(sub);
}

void AsyncEvent_SetDispatch(AsyncEventDispatch dispatch)
{
    g_Dispatch = dispatch;
}

void AsyncEvent_SetQueueDrains(AsyncQueueDrain store, AsyncQueueDrain notifications)
{
    g_StoreDrain = store;
    g_NotificationDrain = notifications;
}

void AsyncEvent_SetStoreDrain(AsyncQueueDrain store)
{
    g_StoreDrain = store;
}

void AsyncEvent_SetNotificationDrain(AsyncQueueDrain notifications)
{
    g_NotificationDrain = notifications;
}

void AsyncEvent_MapDestroyed(int handle)
{
    // Each of the three places that can hold a live event handle is compared and set to -1 on a
    // match.
    if (handle == g_EventMap) g_EventMap = -1;
    if (g_Delivering != nullptr && handle == g_Delivering->headerMap) g_Delivering->headerMap = -1;
    for (int* watched : g_WatchedMaps)
        if (watched != nullptr && *watched == handle) *watched = -1;
}

void AsyncEvent_WatchMap(int* handle)
{
    for (int*& watched : g_WatchedMaps) {
        // A handle already watched is not added twice.
        if (watched == handle) return;
    }
    for (int*& watched : g_WatchedMaps) {
        // When all kAsyncWatchedMaps slots are taken, the handle is not watched.
        if (watched == nullptr) {
            watched = handle;
            return;
        }
    }
}

void AsyncEvent_UnwatchMap(int* handle)
{
    // Clears every slot that holds this pointer.
    for (int*& watched : g_WatchedMaps)
        if (watched == handle) watched = nullptr;
}

// ---- async_load ----------------------------------------------------------------

int AsyncLoad_Get()
{
    return g_AsyncLoad;
}

int AsyncLoad_Exchange(int map)
{
    // The old value goes back to the caller, so an event raised outside the stage can restore it
    // afterwards.
    int previous = g_AsyncLoad;
    g_AsyncLoad = map;
    return previous;
}

bool GV_AsyncLoad(CInstance*, int, VMValue* out)
{
    // The integer handle is stored as a real; -1 between events.
    Value_SetReal(out, g_AsyncLoad);
    return true;
}

void AsyncLoad_RegisterVariable()
{
    // Registered only once, whatever the number of calls.
    if (Variable_FindBuiltin("async_load") < 0) Variable_AddBuiltin("async_load", GV_AsyncLoad, nullptr);
}
