// Local and remote notifications for game code: the push_* built-ins, the
// queue of notification results the application hands over
// (Push_QueueEvent, under the mutex "PushQMutex") and its drain in the
// asynchronous stage, right after the store's, which raises the Push event
// (Other 71) with {"type", "status", and "reg_id", "data" or "error"} in
// async_load. Results of one step are raised newest first.
#pragma once

#include <optional>
#include <string>

enum PushEventType {
    kPushRegister = 0,
    kPushRemote = 1,
    kPushLocal = 2,
};

// Logs "InitPushFunctions..." and registers the four built-ins (the drain
// is a seam, Engine_Wire).
void InitPushFunctions();

// Queues a result: status 1 success, 0 failure; no text gives the real 0
// under its key. Logs "Queue PushEvent: type=%d".
void Push_QueueEvent(int status, int type, const std::optional<std::string>& text);
// The drain, once per step.
void Push_DispatchEvents();
// Schedules a local notification seconds ahead with the platform's centre.
void Push_ScheduleLocal(const char* title, const char* message, const char* data, int seconds);
// Empties the queue and the listing position (tests).
void Push_Reset();
