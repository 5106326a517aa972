/*
 * Manages the game's timelines: a global table of CTimeLine objects with parallel name slots,
 * indexed by timeline number. Each CTimeLine keeps parallel arrays of steps in ascending order and
 * tagged entries. An entry is a CEvent pointer or a script encoded as an odd value. The entries
 * are searched by binary search and edited by shifting the arrays. TimeLine_Load fills the table
 * from the game file, and TimeLine_Prepare then compiles every event with its timeline and step
 * set as the event context. Event_PerformTimeline runs one moment, chosen by its index, under that
 * context.
 */
#include "TimeLine/TimeLine_Main.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/ResourceNames.h"
#include "Code/World.h"
#include "Base/ScopedValue.h"
#include "Object/Events.h"
#include "Object/Object_Event.h"
#include "Game/Room_Change.h"
#include "Script/Script_Main.h"
#include "Game/GameFile.h"

namespace {

// The area's state: the timeline table and the names (managed), one slot
// per index.
struct TimeLineState {
    // A slot can be null when a timeline was deleted or the file's record was empty. Indexes are
    // never reused.
    CTimeLine** timelines = nullptr;
    char** names = nullptr;
    int count = 0;
};
TimeLineState g_TimeLine;

int FindTimeLineByName(const char* name)
{
    return TimeLine_Find(name);
}

bool Resize(int count)
{
    // Entries past the new count are freed before shrinking, so slots that are dropped do not
    // leak.
    for (int i = count; i < g_TimeLine.count; ++i) {
        delete g_TimeLine.timelines[i];
        MEM_FREE(g_TimeLine.names[i]);
    }
    if (count == 0) {
        MEM_FREE(g_TimeLine.timelines);
        MEM_FREE(g_TimeLine.names);
        g_TimeLine.timelines = nullptr;
        g_TimeLine.names = nullptr;
        g_TimeLine.count = 0;
        return true;
    }
    auto** timelines = (CTimeLine**)MEM_REALLOC(g_TimeLine.timelines, (size_t)count * sizeof(CTimeLine*));
    if (timelines == nullptr) return false;
    g_TimeLine.timelines = timelines;
    auto** names = (char**)MEM_REALLOC(g_TimeLine.names, (size_t)count * sizeof(char*));
    if (names == nullptr) return false;
    g_TimeLine.names = names;
    // New slots start null so TimeLine_Exists and TimeLine_Find skip them until they are filled.
    for (int i = g_TimeLine.count; i < count; ++i) {
        g_TimeLine.timelines[i] = nullptr;
        g_TimeLine.names[i] = nullptr;
    }
    g_TimeLine.count = count;
    return true;
}

}  // namespace

// ---- CTimeLine ----------------------------------------------------------------------------

CTimeLine::~CTimeLine()
{
    Clear();
}

int CTimeLine::FindFirstAtOrAfter(double position) const
{
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        // This is a lower bound. For steps {0,5,5,9}, position 5 gives 1, position 10 gives 4 and
        // position -1 gives 0.
        if ((double)steps[mid] < position) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

int CTimeLine::FindLastAtOrBefore(double position) const
{
    int lo = 0, hi = count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        // This is an upper bound minus one. For steps {0,5,5,9}, position 5 gives 2 and position
        // -1 gives -1, meaning no step.
        if ((double)steps[mid] <= position) lo = mid + 1;
        else hi = mid;
    }
    return lo - 1;
}

int CTimeLine::FindStep(int step) const
{
    int i = FindFirstAtOrAfter(step);
    return i < count && steps[i] == step ? i : -1;
}

namespace {

bool Reserve(CTimeLine* t, int needed)
{
    if (needed <= t->capacity) return true;
    // Worked example: capacity 0 grows to 8, and capacity 8 needing 9 grows to 16.
    int grown = t->capacity < 8 ? 8 : t->capacity * 2;
    if (grown < needed) grown = needed;
    auto* entries = (uintptr_t*)MEM_REALLOC(t->entries, (size_t)grown * sizeof(uintptr_t));
    if (entries == nullptr) return false;
    t->entries = entries;
    auto* steps = (int*)MEM_REALLOC(t->steps, (size_t)grown * sizeof(int));
    if (steps == nullptr) return false;
    t->steps = steps;
    t->capacity = grown;
    return true;
}

}  // namespace

// No ordering is done here. The caller must sort afterwards, as TimeLine_Load does.
bool CTimeLine::AppendMoment(int step, uintptr_t entry)
{
    if (!Reserve(this, count + 1)) return false;
    entries[count] = entry;
    steps[count] = step;
    ++count;
    return true;
}

void CTimeLine::AddScriptMoment(int step, int script)
{
    // A step that is already present, or a negative script, leaves the timeline unchanged.
    if (FindStep(step) >= 0 || script < 0 || !Reserve(this, count + 1)) return;
    int at = 0;
    while (at < count && steps[at] < step) ++at;
    std::memmove(entries + at + 1, entries + at, (size_t)(count - at) * sizeof(uintptr_t));
    std::memmove(steps + at + 1, steps + at, (size_t)(count - at) * sizeof(int));
    // A script is stored as an odd value, script * 2 + 1. For example, script 3 is stored as 7.
    entries[at] = (uintptr_t)script * 2 + 1;
    steps[at] = step;
    ++count;
}

void CTimeLine::ClearMoment(int step)
{
    int i = FindFirstAtOrAfter(step);
    if (i >= count || steps[i] != step) return;
    // Only the first entry with that step is removed.
    delete EventOf(entries[i]);
    std::memmove(entries + i, entries + i + 1, (size_t)(count - i - 1) * sizeof(uintptr_t));
    std::memmove(steps + i, steps + i + 1, (size_t)(count - i - 1) * sizeof(int));
    --count;
}

void CTimeLine::Clear()
{
    for (int i = 0; i < count; ++i) delete EventOf(entries[i]);
    MEM_FREE(entries);
    MEM_FREE(steps);
    entries = nullptr;
    steps = nullptr;
    count = capacity = 0;
}

// ---- The table --------------------------------------------------------------------------------

void TimeLine_Reset()
{
    Resize(0);
    // The table is emptied before the finder is registered, so name lookups start from an empty
    // table.
    Resource_SetFinder(RESOURCE_TIMELINE, FindTimeLineByName);
}

bool TimeLine_Load(u8* payload, u32 length)
{
    u32 count = 0;
    // The table is emptied first, then sized to the file's count, so every slot starts null.
    if (!GameFile_ListCount(payload, length, &count) || count > 0x7FFFFFFFu || !Resize(0) || !Resize((int)count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        // A record offset of 0 marks an empty slot, which stays null.
        u32 record = Read_U32(payload + 4 + 4 * i);
        if (record == 0) continue;
        if (!GameFile_Contains(record, 8)) return false;
        u32 nameOffset = Read_U32(g_GameFile.data + record);
        u32 moments = Read_U32(g_GameFile.data + record + 4);
        // The 64-bit product is checked before moments * 8 is computed in 32 bits, where it could
        // wrap to a small value and pass GameFile_Contains.
        if (!GameFile_TextOk(nameOffset) || (u64)moments * 8 > g_GameFile.size ||
            !GameFile_Contains(record + 8, moments * 8))
            return false;
        auto* t = new CTimeLine;
        g_TimeLine.timelines[i] = t;
        g_TimeLine.names[i] = nameOffset != 0 ? MEM_STRDUP(GameFile_Text(nameOffset)) : nullptr;
        for (u32 m = 0; m < moments; ++m) {
            const u8* pair = g_GameFile.data + record + 8 + 8 * m;
            auto* e = new CEvent;
            // Each pair is a signed step followed by the event's offset.
            if (!CEvent_Load(e, Read_U32(pair + 4)) || !t->AppendMoment(Read_S32(pair), (uintptr_t)e)) {
                delete e;
                return false;
            }
        }
        // Moments are kept in ascending step order (a stable sort of what
        // the file gave).
        for (int j = 1; j < t->count; ++j) {
            // Insertion sort only swaps strictly smaller steps, so equal steps keep their file
            // order: {10a,0,10b} becomes {0,10a,10b}.
            for (int k = j; k > 0 && t->steps[k] < t->steps[k - 1]; --k) {
                std::swap(t->steps[k], t->steps[k - 1]);
                std::swap(t->entries[k], t->entries[k - 1]);
            }
        }
    }
    return true;
}

bool TimeLine_Prepare()
{
    // The caller's event context is saved and restored after the loop, because compiling each
    // event changes it.
    EventContext saved = g_Code.eventContext;
    bool ok = true;
    char name[256];
    for (int i = 0; i < g_TimeLine.count && ok; ++i) {
        CTimeLine* t = g_TimeLine.timelines[i];
        if (t == nullptr) continue;
        for (int m = 0; m < t->count && ok; ++m) {
            CEvent* e = CTimeLine::EventOf(t->entries[m]);
            if (e == nullptr) continue;
            Code_SetEventObject(i);
            Code_SetEvent(EVENT_TIMELINE, t->steps[m]);
            // The name combines the timeline name and the step, for example "Timeline.path1.30".
            std::snprintf(name, sizeof name, "Timeline.%s.%d", TimeLine_Name(i), t->steps[m]);
            // The first compile failure ends both loops and becomes the result.
            ok = CEvent_CompileAs(e, name);
        }
    }
    Code_SetEventContext(saved);
    return ok;
}

int TimeLine_Count()
{
    return g_TimeLine.count;
}

bool TimeLine_Exists(int index)
{
    return index >= 0 && index < g_TimeLine.count && g_TimeLine.timelines[index] != nullptr;
}

CTimeLine* TimeLine_Data(int index)
{
    return TimeLine_Exists(index) ? g_TimeLine.timelines[index] : nullptr;
}

const char* TimeLine_Name(int index)
{
    // A missing timeline or a missing name both give "<undefined>", never null.
    if (!TimeLine_Exists(index) || g_TimeLine.names[index] == nullptr) return "<undefined>";
    return g_TimeLine.names[index];
}

int TimeLine_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < g_TimeLine.count; ++i) {
        const char* n = g_TimeLine.names[i];
        // The comparison is case-sensitive, and deleted slots are skipped.
        if (g_TimeLine.timelines[i] != nullptr && n != nullptr && std::strcmp(n, name) == 0) return i;
    }
    return -1;
}

int TimeLine_Add()
{
    // A new timeline is always appended; deleted slots are not reused. Index 3 is named
    // "__newtimeline3".
    int index = g_TimeLine.count;
    if (!Resize(index + 1)) return -1;
    char name[40];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_TimeLine.names[index] = MEM_STRDUP(name);
    g_TimeLine.timelines[index] = new CTimeLine;
    return index;
}

bool TimeLine_Delete(int index)
{
    if (!TimeLine_Exists(index)) return false;
    delete g_TimeLine.timelines[index];
    // The slot is set to null rather than removed, so the indexes of the other timelines keep
    // their meaning.
    g_TimeLine.timelines[index] = nullptr;
    MEM_FREE(g_TimeLine.names[index]);
    g_TimeLine.names[index] = nullptr;
    return true;
}

void Event_PerformTimeline(CInstance* self, CInstance* other, int timeline, int moment)
{
    // Nothing runs while a room change is pending.
    if (NewRoomCode != ROOM_CODE_NONE) return;
    CTimeLine* t = TimeLine_Data(timeline);
    if (t == nullptr || moment < 0 || moment >= t->GetCount()) return;
    uintptr_t entry = t->GetEvent(moment);
    // ScopedValue installs this timeline's context, keeping the current action number, and
    // restores the previous context on every return path.
    ScopedValue<EventContext> context(
        g_Code.eventContext, EventContext{timeline, EVENT_TIMELINE, t->GetTime(moment), g_Code.eventContext.actionNumber});
    if (CTimeLine::IsScript(entry)) {
        Script_Run(CTimeLine::ScriptOf(entry), self, other, 0, nullptr, nullptr);
    } else if (CEvent* e = CTimeLine::EventOf(entry); e != nullptr && e->Present()) {
        CEvent_Execute(e, self, other);
    }
}
