// Timelines: moments, each a step number with the code to run when an
// instance's timeline position passes that step; the timeline table, the
// TMLN reader, preparation and editing.
//
// TMLN payload: u32 count, then count u32 offsets of timeline records (0:
// the index is empty). Record: u32 name offset, u32 moment count m, then m
// pairs {u32 step, u32 offset of the moment's event entry}, in ascending
// step order.
//
// A moment entry is a CEvent pointer, or a script reference added at run
// time: script index * 2 + 1 (odd, never a pointer).
#pragma once

#include "Base/Types.h"

class CEvent;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int GetCount() const { return count; }
    // The entry of moment index, 0 out of range.
    uintptr_t GetEvent(int moment) const { return moment >= 0 && moment < count ? entries[moment] : 0; }
    int GetTime(int moment) const { return moment >= 0 && moment < count ? steps[moment] : 0; }
    // The lowest moment whose step is at or after position (the count when
    // none; 0 when empty).
    int FindFirstAtOrAfter(double position) const;
    // The highest moment whose step is at or before position, -1 when none.
    int FindLastAtOrBefore(double position) const;
    // The moment with exactly that step, -1 when none.
    int FindStep(int step) const;

    // A script moment at step, in step order; nothing when a moment has that
    // step.
    void AddScriptMoment(int step, int script);
    // Removes the moment whose step is exactly step.
    void ClearMoment(int step);
    // Removes every moment.
    void Clear();
    // Appends a moment (the reader; steps ascending). False when no memory
    // is left.
    bool AppendMoment(int step, uintptr_t entry);

    static bool IsScript(uintptr_t entry) { return (entry & 1) != 0; }
    static int ScriptOf(uintptr_t entry) { return (int)(entry >> 1); }
    static CEvent* EventOf(uintptr_t entry) { return IsScript(entry) ? nullptr : (CEvent*)entry; }

    int count = 0;
    int capacity = 0;
    uintptr_t* entries = nullptr;
    int* steps = nullptr;
};

// The area's reset: frees every timeline and empties the table (all of the
// area's state); installs the timeline-name lookup of the compiler.
void TimeLine_Reset();
// TMLN reader (payload of length bytes inside the loaded game file). False
// for a malformed payload.
bool TimeLine_Load(u8* payload, u32 length);
// Compiles every moment (under the context of the moment, and the name
// "Timeline.%s.%d"); false at the first failure.
bool TimeLine_Prepare();

int TimeLine_Count();
bool TimeLine_Exists(int index);
CTimeLine* TimeLine_Data(int index);
const char* TimeLine_Name(int index);  // "<undefined>" when missing
int TimeLine_Find(const char* name);   // the lowest index, -1 when none
// A new empty timeline named "__newtimeline%d" (its index); returns it.
int TimeLine_Add();
// Frees the timeline and empties its slot (other indices keep theirs);
// false for a missing one.
bool TimeLine_Delete(int index);

class CInstance;

// Runs moment of a timeline for self (nothing while a room change is
// pending, or for a missing timeline or moment): a script moment through
// Script_Run, else its event, under the context (timeline, EVENT_TIMELINE, step).
void Event_PerformTimeline(CInstance* self, CInstance* other, int timeline, int moment);
