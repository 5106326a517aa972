/*
 * Carries notifications between the host and game code. The push_* built-ins schedule local
 * notifications and step through the scheduled ones, one position per call, writing each into a
 * ds_map. Results handed over through Push_QueueEvent wait in a deque guarded by g_PushMutex.
 * Push_DispatchEvents swaps the whole deque out under that lock, then turns each result into an
 * async Push event with a map of its own. g_IterationIndex is one cursor shared by the get_first,
 * get_next and cancel built-ins, so get_first must run before get_next walks the list. Push_Reset
 * empties both the queue and the cursor.
 */
#include "Function/Function_Push.h"

#include <deque>
#include <mutex>

#include "Base/Console.h"
#include "Base/MathHelpers.h"
#include "Code/Builtin.h"
#include "Code/ErrorReport.h"
#include "Function/Function_Sound.h"
#include "Platform/Thread.h"
#include "Platform/iPad/Platform_Service.h"
#include "Run/Run_Date.h"
#include "Support/Support_Async.h"
#include "Support/Support_AsyncEvents.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSNative.h"
#include "host/HostNotifications.h"

namespace {

// One queued result: status and type as given to Push_QueueEvent, and optional text that becomes
// the value under the key the drain chooses.
struct PushEvent {
    int status;
    int type;
    std::optional<std::string> text;
};

Mutex g_PushMutex("PushQMutex");
std::deque<PushEvent> g_PushQueue;  // newest first, under g_PushMutex
// The listing cursor: push_get_first sets it to 0, push_get_next advances it, a successful cancel
// steps it back and Push_Reset clears it.
int g_IterationIndex = 0;

// Turns the day-based date difference in push_local_notification into seconds.
constexpr double kSecondsPerDay = 86400.0;

#define PUSH_BUILTIN(name)                                                                              \
    void name([[maybe_unused]] VMValue* result, [[maybe_unused]] CInstance* self,                         \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] VMValue* args)

// Any other type, kPushLocal included, is named local.
const char* TypeName(int type)
{
    switch (type) {
    case kPushRegister: return "register";
    case kPushRemote: return "remote";
    default: return "local";
    }
}

// Clears the map of a handle of 0 or more, and writes the notification at
// position into it; false when there is none there.
bool WriteNotification(const VMValue& mapArg, int position)
{
    // A non-number map argument counts as handle -1, which skips every map write but still probes
    // the position; numbers are truncated, so 3.9 uses map 3.
    int handle = Arg_IsNumber(mapArg) ? Math_TruncToInt32(Arg_GetReal(&mapArg, 0)) : -1;
    // The map is cleared before the look-up, so a position with no notification still leaves a
    // valid map empty.
    if (handle >= 0) DSMap_ClearC(handle);
    const HostLocalNotification* n = HostNotifications_At(position);
    if (n == nullptr) return false;
    if (handle >= 0) {
        DSMap_AddStringC(handle, "message", n->body.c_str());
        // A notification without data still gets a data key, holding the empty string.
        if (n->data) DSMap_AddStringC(handle, "data", n->data->c_str());
        else DSMap_AddStringC(handle, "data", "");
    }
    return true;
}

PUSH_BUILTIN(F_PushLocalNotification)
{
    Value_SetReal(result, 0);
    if (!Function_CheckArguments(argc, args, 4, VALUE_REAL, VALUE_STRING, VALUE_STRING, VALUE_STRING)) return;
    if (!g_PlatformService.pushNotificationsEnabled) {
        WarningConsole->Output("Push notifications have not been enabled\n");
        return;
    }
    // Argument 0 is a date in days; the difference from now times 86400 gives seconds, e.g. 0.25
    // days ahead gives 21600, and dates already past clamp to 0.
    double seconds = (args[0].real - Date_Now()) * kSecondsPerDay;
    if (seconds < 0) seconds = 0;
    DebugConsole->Output("Scheduled local notification in %d seconds\n", (int)seconds);
    Push_ScheduleLocal(args[1].str, args[2].str, args[3].str, (int)seconds);
    Value_SetReal(result, 1);
}

PUSH_BUILTIN(F_PushGetFirstLocalNotification)
{
    Value_SetReal(result, -1);
    if (!Function_CheckArguments(argc, args, 1, VALUE_REAL)) return;
    // Restarts the cursor so the next get_next reads position 1; the result is 0 when something is
    // there, otherwise -1.
    g_IterationIndex = 0;
    if (WriteNotification(args[0], 0)) Value_SetReal(result, 0);
}

PUSH_BUILTIN(F_PushGetNextLocalNotification)
{
    Value_SetReal(result, -1);
    if (!Function_CheckArguments(argc, args, 1, VALUE_REAL)) return;
    // The cursor advances even when the new position is empty, so calls after a -1 keep moving
    // further past the end.
    ++g_IterationIndex;
    if (WriteNotification(args[0], g_IterationIndex)) Value_SetReal(result, g_IterationIndex);
}

PUSH_BUILTIN(F_PushCancelLocalNotification)
{
    Value_SetReal(result, 0);
    if (!Function_CheckArguments(argc, args, 1, VALUE_REAL)) return;
    if (!HostNotifications_Cancel(Math_TruncToInt32(args[0].real))) return;
    // After a successful cancel the cursor steps back one, so the next get_next reads again the
    // position it last returned.
    --g_IterationIndex;
    Value_SetReal(result, 1);
}

const BuiltinRegistration kPushBuiltins[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushGetFirstLocalNotification, 1},
    {"push_get_next_local_notification", F_PushGetNextLocalNotification, 1},
    {"push_cancel_local_notification", F_PushCancelLocalNotification, 1},
};

}  // namespace

void InitPushFunctions()
{
    DebugConsole->Output("InitPushFunctions...\n");
    Builtin_RegisterAll(kPushBuiltins);
}

void Push_QueueEvent(int status, int type, const std::optional<std::string>& text)
{
    DebugConsole->Output("Queue PushEvent: type=%d\n", type);
    g_PushMutex.Lock();
    // New results go to the front, so the drain, walking front to back, raises the latest first.
    g_PushQueue.push_front({status, type, text});
    g_PushMutex.Unlock();
}

void Push_DispatchEvents()
{
    g_PushMutex.Lock();
    // The emptiness check holds the lock only briefly, so a step with nothing queued returns at
    // once.
    bool empty = g_PushQueue.empty();
    g_PushMutex.Unlock();
    if (empty) return;
    DebugConsole->Output("dispatching push events...\n");
    std::deque<PushEvent> events;
    g_PushMutex.Lock();
    // Once swapped, the maps and events below are built without holding the lock; anything queued
    // meanwhile lands in the fresh queue and waits for the next drain.
    events.swap(g_PushQueue);
    g_PushMutex.Unlock();
    for (const PushEvent& e : events) {
        // Status 0 always gives error; otherwise register gives reg_id and every other type data,
        // e.g. status 1 with kPushRemote files its text under data.
        const char* key = e.status == 0 ? "error" : e.type == kPushRegister ? "reg_id" : "data";
        int map = CreateDsMap({
            {"type", 0, TypeName(e.type)},
            {"status", (double)e.status, nullptr},
            {key, 0, e.text ? e.text->c_str() : nullptr},
        });
        AsyncEvent_RaiseWithMap(map, kAsyncEventPush);
    }
}

// The title parameter is never read; a null message becomes the empty string, and empty or null
// data becomes no data at all.
void Push_ScheduleLocal(const char*, const char* message, const char* data, int seconds)
{
    DebugConsole->Output("Post Local Notification in %d seconds:%s\n", seconds, message != nullptr ? message : "");
    std::optional<std::string> text;
    if (data != nullptr && data[0] != '\0') text = data;
    // The badge passed is one more than the current badge count.
    HostNotifications_Schedule(message != nullptr ? message : "", text, seconds, HostNotifications_Badge() + 1);
}

void Push_Reset()
{
    g_PushMutex.Lock();
    g_PushQueue.clear();
    g_PushMutex.Unlock();
    g_IterationIndex = 0;
}
