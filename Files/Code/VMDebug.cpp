// The interpreter's hooks: what the dispatch loop's careful path looks at
// before an instruction (an interrupt, an instruction budget, breakpoints
// to re-arm, the debugger's steps), breakpoints and the strings of byte code
// the debugger sends.
#include <atomic>
#include <cstring>

#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/LineTable.h"
#include "Code/VM_Internal.h"

namespace {

// The reasons in g_vmAttention.
constexpr u32 kAttentionRearm = 1;
constexpr u32 kAttentionInterrupt = 2;
constexpr u32 kAttentionBudget = 4;
constexpr u32 kAttentionDebugger = 8;  // g_Code.debuggerAttached, as last noted

// Instructions left while a budget is set (kAttentionBudget).
u64 g_budgetLeft = 0;
// The kind of the interrupt asked for (VMInterrupt; 0: none).
std::atomic<u32> g_interruptKind{0};

const char* const* g_debugStrings = nullptr;
int g_debugStringCount = 0;

// The source line of position, found through the running code's line table and its source text.
int CurrentLine(const VMExecState* s, u32 position)
{
    const LineTablePair* pair = LineTable_Find(VM_CodeLineTable(s, *s), (int)position);
    return LineTable_SourceLine(pair, VM_CodeSource(s, *s), nullptr);
}

}  // namespace

std::atomic<u32> g_vmAttention{0};

// Copies g_Code.debuggerAttached into the attention bit, and writes the shared word only when the
// two differ.
void VM_NoteDebugger()
{
    bool noted = (g_vmAttention.load(std::memory_order_relaxed) & kAttentionDebugger) != 0;
    if (g_Code.debuggerAttached == noted) return;
    if (g_Code.debuggerAttached) g_vmAttention.fetch_or(kAttentionDebugger);
    else g_vmAttention.fetch_and(~kAttentionDebugger);
}

// The flag is set first because VM_NoteDebugger reads it to decide the bit.
void Code_SetDebuggerAttached(bool attached)
{
    g_Code.debuggerAttached = attached;
    VM_NoteDebugger();
}

// ---- Before an instruction ------------------------------------------------------------

void VM_Attend(VMExecState* s)
{
    // Interrupt, budget and re-arm are checked in that order. The budget check counts down per
    // instruction: with a budget of 2, two calls take it to 0 and the third calls VM_BudgetSpent.
    if (g_vmAttention.load(std::memory_order_relaxed) & kAttentionInterrupt) VM_Interrupted();
    if (g_vmAttention.load(std::memory_order_relaxed) & kAttentionBudget) {
        if (g_budgetLeft == 0) VM_BudgetSpent(s);
        --g_budgetLeft;
    }
    // The bit is cleared before arming, so one VM_BreakHit leads to one Breakpoints_Arm.
    if (g_vmAttention.load(std::memory_order_relaxed) & kAttentionRearm) {
        g_vmAttention.fetch_and(~kAttentionRearm);
        Breakpoints_Arm();
    }
}

// A negative stepMode or code without source never stops, nor does the line of the last stop. Mode
// 0 stops at any other line. Mode 2 stops only in another source at the step depth or shallower.
// Any other mode stops at that depth or shallower. A stop sets the mode to -1.
bool VM_StepStop(const VMExecState* s, u32 position)
{
    const char* source = VM_CodeSource(s, *s);
    if (g_Code.stepMode < 0 || source == nullptr) return false;
    int line = CurrentLine(s, position);
    if (source == g_Code.lastStopSource && line == g_Code.lastStopLine) return false;
    bool stop;
    if (g_Code.stepMode == 0) stop = true;
    else if (g_Code.stepMode == 2) stop = source != g_Code.lastStopSource && s->callDepth <= g_Code.stepDepth;
    else stop = s->callDepth <= g_Code.stepDepth;
    if (stop) g_Code.stepMode = -1;
    return stop;
}

// Disarming puts the saved words back while the debugger's break loop runs; the re-arm bit makes
// the next VM_Attend write the breakpoint words again.
void VM_BreakHit()
{
    Breakpoints_Disarm();
    if (g_Code.debuggerAttached && Code_DebuggerHooks().breakLoop != nullptr) Code_DebuggerHooks().breakLoop();
    g_vmAttention.fetch_or(kAttentionRearm);
}

// ---- Interrupts and budgets ------------------------------------------------------------

void VM_RequestInterrupt()
{
    VM_RequestInterrupt(VMInterrupt::End);
}

// Only raises the kind: the loop ends when the stored kind is already at least kind, or when the
// exchange stores it. A failed exchange reloads seen.
void VM_RequestInterrupt(VMInterrupt kind)
{
    u32 seen = g_interruptKind.load();
    while (seen < (u32)kind && !g_interruptKind.compare_exchange_weak(seen, (u32)kind)) {
    }
    g_vmAttention.fetch_or(kAttentionInterrupt);
}

// The attention bit goes before the kind is zeroed.
void VM_ClearInterrupt()
{
    g_vmAttention.fetch_and(~kAttentionInterrupt);
    g_interruptKind.store(0);
}

bool VM_InterruptPending()
{
    return (g_vmAttention.load() & kAttentionInterrupt) != 0;
}

void VM_Interrupted()
{
    // The kind is read before VM_ClearInterrupt zeroes it. A timeout exits with its own status;
    // any other kind ends the game, and EndShowingWhere also shows where.
    auto kind = (VMInterrupt)g_interruptKind.load();
    VM_ClearInterrupt();
    if (kind == VMInterrupt::TimedOut) {
        Error_ShowWhere("Timed out");
        Engine_Exit(EXIT_STATUS_TIMED_OUT);
    }
    ErrorConsole->Output("Interrupted: the run ends\n");
    if (kind == VMInterrupt::EndShowingWhere) Error_ShowWhere("Interrupted");
    Engine_Exit(EXIT_STATUS_GAME_ENDED);
}

// A count of 0 clears the budget bit, so VM_Attend stops counting.
void VM_SetInstructionBudget(u64 count)
{
    g_budgetLeft = count;
    if (count > 0) g_vmAttention.fetch_or(kAttentionBudget);
    else g_vmAttention.fetch_and(~kAttentionBudget);
}

// An inner budget never exceeds what the outer one has left: with 100 left outside, a scope asking
// for 500 gets 100.
VMInstructionBudgetScope::VMInstructionBudgetScope(u64 count)
    : m_OuterSet((g_vmAttention.load(std::memory_order_relaxed) & kAttentionBudget) != 0), m_OuterLeft(g_budgetLeft)
{
    if (m_OuterSet && m_OuterLeft < count) count = m_OuterLeft;
    m_Start = count;
    g_budgetLeft = count;
    g_vmAttention.fetch_or(kAttentionBudget);
}

// What the scope used is taken from the outer remainder. For example, outer 100 and inner 30
// ending at 10 means 20 were used, so 80 remain outside.
VMInstructionBudgetScope::~VMInstructionBudgetScope()
{
    u64 used = m_Start - g_budgetLeft;
    if (m_OuterSet) {
        g_budgetLeft = m_OuterLeft - used;
    } else {
        g_budgetLeft = 0;
        g_vmAttention.fetch_and(~kAttentionBudget);
    }
}

void VM_BudgetSpent(VMExecState* s)
{
    // Silent code (a debugger watch) fails; the game goes on.
    if (g_Code.silentErrors) VMError(s, "Instruction budget spent");
    ErrorConsole->Output("Instruction budget spent: the run ends\n");
    Engine_Exit(EXIT_STATUS_GAME_ENDED);
}

// ---- The debugger's strings ------------------------------------------------------------

void VM_SetDebuggerStrings(const char* const* table, int count)
{
    g_debugStrings = table;
    g_debugStringCount = table != nullptr ? count : 0;
}

// Out-of-range indexes, and any index when no table is set, give null.
const char* VM_DebuggerString(s32 index)
{
    return index >= 0 && index < g_debugStringCount ? g_debugStrings[index] : nullptr;
}

// ---- Breakpoints -------------------------------------------------------------------------

bool Breakpoint_Add(u32* address)
{
    // An address already held counts as added. Only the first VM_BREAKPOINT_SLOTS - 1 slots are
    // searched and filled, and false means they are all taken.
    u64 a = (u64)(uintptr_t)address;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i)
        if (g_Code.breakpoints[i].address == a) return true;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i) {
        if (g_Code.breakpoints[i].address == VM_FREE_BREAKPOINT) {
            g_Code.breakpoints[i].address = a;
            // The current word is kept so Breakpoints_Disarm can write it back.
            std::memcpy(&g_Code.breakpoints[i].savedWord, address, 4);
            return true;
        }
    }
    return false;
}

// An address that is not held is left as it is.
void Breakpoint_Remove(u32* address)
{
    u64 a = (u64)(uintptr_t)address;
    for (int i = 0; i < VM_BREAKPOINT_SLOTS - 1; ++i) {
        if (g_Code.breakpoints[i].address == a) {
            g_Code.breakpoints[i].address = VM_FREE_BREAKPOINT;
            g_Code.breakpoints[i].savedWord = 0;
            return;
        }
    }
}

void Breakpoints_Clear()
{
    // Unlike Add and Remove, this also frees the last slot.
    for (VMBreakpoint& b : g_Code.breakpoints) {
        b.address = VM_FREE_BREAKPOINT;
        b.savedWord = 0;
    }
}

void Breakpoints_Arm()
{
    for (VMBreakpoint& b : g_Code.breakpoints) {
        if (b.address == VM_FREE_BREAKPOINT) continue;
        u32 word = VM_WORD_BREAKPOINT;
        std::memcpy((void*)(uintptr_t)b.address, &word, 4);
    }
}

void Breakpoints_Disarm()
{
    // Walks from the last slot down, so where two slots hold one address, the lowest slot's saved
    // word is what stays in the code.
    for (int i = VM_BREAKPOINT_SLOTS - 1; i >= 0; --i) {
        const VMBreakpoint& b = g_Code.breakpoints[i];
        if (b.address == VM_FREE_BREAKPOINT) continue;
        std::memcpy((void*)(uintptr_t)b.address, &b.savedWord, 4);
    }
}

int Breakpoints_Count()
{
    int n = 0;
    // Counts every slot, the last one included.
    for (const VMBreakpoint& b : g_Code.breakpoints)
        if (b.address != VM_FREE_BREAKPOINT) ++n;
    return n;
}
