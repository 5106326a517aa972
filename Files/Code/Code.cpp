/*
 * Keeps the game's code objects: the global array that Code_Add fills, a linked live list of
 * objects made over compiled entries, and an index of compiled source code by number and by
 * byte-code buffer. Code_SetGameData installs the loader's description of the data.
 * Code_CheckGameData then checks every entry once and caches what it learnt, so CCode_FromIndex
 * marks each new buffer as checked. Deletion goes through Code_Delete and the run counters, so
 * code deleted during its own run dies when Run's guard ends that run. Code_SourcePlace maps a
 * text offset to a file, line and column from the debug records.
 */
#include "Code/Code.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

#include "Base/MemoryManager.h"
#include "Base/Profile.h"
#include "Code/Code_State.h"
#include "Code/ErrorReport.h"
#include "Code/VM.h"
#include "Code/VMCheck.h"

namespace {

CodeGameData g_data;

// What the check of each compiled entry learnt (Code_CheckGameData).
struct EntryCheck {
    u32 maxDepth;
    bool valueAtEnd;
    bool ownedAtExit;
};
// One record per entry, or null before a successful Code_CheckGameData or after Code_SetGameData;
// while null, CCode_FromIndex leaves buffers unmarked.
EntryCheck* g_entryChecks = nullptr;

// Indexed by the positions Code_Add returns; a slot may hold null.
CCode** g_codes = nullptr;
int g_codeCount = 0;
int g_codeCapacity = 0;

// Linked through liveNext, newest first; g_liveCount counts the links.
CCode* g_liveHead = nullptr;
int g_liveCount = 0;

// Source code compiled to byte code, by number and by byte-code block; never
// destroyed, as code objects may outlive the statics.
struct SourceIndex {
    u32 last = 0;
    std::map<u32, CCode*> byNumber;
    std::unordered_map<const VMBuffer*, CCode*> byBuffer;
};
SourceIndex& g_sources = *new SourceIndex;

void NumberSource(CCode* code)
{
    // Code keeps its first number across calls and only re-registers its buffer. Once
    // kMaxSourceNumber is handed out, new code enters neither map.
    if (code->sourceNumber == 0) {
        if (g_sources.last == kMaxSourceNumber) return;
        code->sourceNumber = ++g_sources.last;
        g_sources.byNumber.emplace(code->sourceNumber, code);
    }
    // A buffer address maps to the object registered for it most recently.
    g_sources.byBuffer[code->code] = code;
}

void ForgetSource(CCode* code)
{
    if (code->sourceNumber == 0) return;
    g_sources.byNumber.erase(code->sourceNumber);
    auto it = g_sources.byBuffer.find(code->code);
    // Erased only while the entry still names this object, so another object registered later for
    // the same buffer address keeps its entry.
    if (it != g_sources.byBuffer.end() && it->second == code) g_sources.byBuffer.erase(it);
}

// A zero-terminated text at offset of a block, or null when it does not lie
// wholly inside.
const char* TextAt(const u8* base, u32 size, u32 offset)
{
    // Offset 0 stands for "none" in the data layout. memchr proves the terminator lies before
    // size.
    if (base == nullptr || offset == 0 || offset >= size) return nullptr;
    const void* end = std::memchr(base + offset, 0, size - offset);
    return end != nullptr ? (const char*)(base + offset) : nullptr;
}

u32 ReadU32(const u8* p)
{
    u32 v;
    // memcpy reads the word at any alignment, in host byte order.
    std::memcpy(&v, p, 4);
    return v;
}

void Unlink(CCode* code)
{
    // Walking a pointer to each link makes removing the head the same step as removing an inner
    // node.
    for (CCode** p = &g_liveHead; *p != nullptr; p = &(*p)->liveNext) {
        if (*p == code) {
            *p = code->liveNext;
            code->liveNext = nullptr;
            --g_liveCount;
            return;
        }
    }
}

// Gathers every child array of the tree once (the compiler may share them).
struct ArrayGather {
    // Lookups are linear, so gathering n arrays costs about n squared comparisons. The capacity
    // grows by 512 pointers at a time.
    CodeNode** items = nullptr;
    int count = 0;
    int capacity = 0;

    ~ArrayGather() { MEM_FREE(items); }

    void Add(CodeNode* array)
    {
        for (int i = 0; i < count; ++i)
            if (items[i] == array) return;
        if (count == capacity) {
            int grown = capacity + 512;
            auto* p = (CodeNode**)MEM_REALLOC(items, grown * sizeof(CodeNode*));
            if (p == nullptr) return;
            items = p;
            capacity = grown;
        }
        items[count++] = array;
    }
};

void GatherTree(CodeNode* node, ArrayGather& gather, int depth)
{
    if (node->children == nullptr) return;
    // Each child array is walked and its values freed once, even when several nodes point to it.
    for (int i = 0; i < gather.count; ++i)
        if (gather.items[i] == node->children) return;  // already walked
    gather.Add(node->children);
    for (int i = 0; i < node->childCount; ++i) {
        CodeNode* child = &node->children[i];
        Value_Free(&child->value);
        // Recursion goes no deeper than 100000 levels.
        if (depth < 100000) GatherTree(child, gather, depth + 1);
    }
}

}  // namespace

// ---- Parse trees -----------------------------------------------------------

void CodeNode_Init(CodeNode* node)
{
    // kind -1 marks an empty node.
    node->kind = -1;
    node->id = 0;
    node->instance = 0;
    node->value = VMValue{};
    node->childCount = 0;
    node->children = nullptr;
    node->position = 0;
}

void CodeNode_ReleaseTree(CodeNode* root, bool freeRoot)
{
    if (root == nullptr) return;
    {
        // All arrays are gathered before any is freed, because freeing during the walk would leave
        // deeper nodes unreachable and shared arrays freed twice.
        ArrayGather gather;
        GatherTree(root, gather, 0);
        for (int i = 0; i < gather.count; ++i) MEM_FREE(gather.items[i]);
    }
    Value_Free(&root->value);
    // A root held inside a CCode is reset instead, so the object can hold a new tree.
    if (freeRoot) MEM_FREE(root);
    else CodeNode_Init(root);
}

// ---- Code objects ----------------------------------------------------------

CCode::CCode()
{
    CodeNode_Init(&tree);
}

CCode::~CCode()
{
    // Taken off the live list first, so the list never holds a destroyed object.
    if (onLiveList) Unlink(this);
    ForgetSource(this);
    CodeNode_ReleaseTree(&tree, false);
    Value_Free(&constant);
    delete code;
    delete lineTable;
    // Names that CCode_FromIndex set point into the game data and are not owned.
    if (nameOwned) MEM_FREE(name);
}

void Code_Delete(CCode* code)
{
    if (code == nullptr) return;
    // Code_EndRun deletes the object when its run count drops back to 0.
    if (code->runs > 0) code->deleteAfterRuns = true;
    else delete code;
}

void Code_SetGameData(const CodeGameData& data)
{
    g_data = data;
    // Cached checks belong to the old data, so Code_CheckGameData has to run again.
    MEM_FREE(g_entryChecks);
    g_entryChecks = nullptr;
}

bool Code_CheckGameData(int* entry, VMCheckResult* failure)
{
    MEM_FREE(g_entryChecks);
    g_entryChecks = nullptr;
    if (g_data.entryCount <= 0 || g_data.entryOffsets == nullptr) return true;
    auto* checks = (EntryCheck*)MEM_ALLOC(sizeof(EntryCheck) * (size_t)g_data.entryCount);
    for (int i = 0; i < g_data.entryCount; ++i) {
        // The loader has checked that each entry lies inside the data.
        u32 offset = g_data.entryOffsets[i];
        // Entry layout: the name offset at +0, the length at +4, and the byte code from +8.
        u32 length = ReadU32(g_data.base + offset + 4);
        // On the first refusal no cache stays, and *entry names that entry.
        if (!VMCheck_Code(g_data.base + offset + 8, length, failure)) {
            MEM_FREE(checks);
            *entry = i;
            return false;
        }
        // The caller's failure record also carries the result of a check that passes.
        checks[i] = EntryCheck{failure->maxDepth, failure->valueAtEnd, failure->ownedAtExit};
    }
    g_entryChecks = checks;
    return true;
}

const CodeGameData& Code_GameData()
{
    return g_data;
}

bool Code_SourcePlace(const char* name, const char* text, u32 offset, CodeSourcePlace* place)
{
    const u8* base = g_data.debugBase;
    u32 size = g_data.debugSize;
    // An offset equal to the text's length is allowed; it is the place just past the last byte.
    if (base == nullptr || name == nullptr || text == nullptr || offset > std::strlen(text)) return false;
    u32 table = g_data.placeTable;
    for (int i = 0; i < g_data.placeCount; ++i) {
        // The slot bound is computed by division, so table + 4*i cannot wrap.
        if (table > size || (size - table) / 4 <= (u32)i) break;
        u32 record = ReadU32(base + table + 4 * (u32)i);
        if (record > size || size - record < 12) continue;
        const char* recordName = TextAt(base, size, ReadU32(base + record));
        if (recordName == nullptr || std::strcmp(recordName, name) != 0) continue;
        const char* file = TextAt(base, size, ReadU32(base + record + 4));
        u32 runs = ReadU32(base + record + 8);
        // The first record naming the code decides the lookup; a bad file name or too many 12-byte
        // runs fails it.
        if (file == nullptr || runs > (size - record - 12) / 12) return false;
        // The last run that starts at or before offset.
        const u8* run = nullptr;
        // The last run in table order that starts at or before offset is kept. For runs at 0, 40
        // and 90, offset 55 takes the run at 40.
        for (u32 r = 0; r < runs; ++r) {
            const u8* at = base + record + 12 + 12 * r;
            if (ReadU32(at) <= offset) run = at;
        }
        if (run == nullptr) return false;
        // Lines and columns count from 1 and stay within an int as the walk
        // goes on: a place that cannot be right is dropped.
        s64 line = ReadU32(run + 4), column = ReadU32(run + 8);
        if (line < 1 || column < 1) return false;
        for (u32 p = ReadU32(run); p < offset; ++p) {
            if (text[p] == '\n') {
                ++line;
                column = 1;
            } else if (text[p] != '\r') {
                ++column;
            }
        }
        if (line > INT_MAX || column > INT_MAX) return false;
        *place = CodeSourcePlace{file, (int)line, (int)column};
        return true;
    }
    return false;
}

CCode* CCode_FromSource(CCode* code, const char* text, bool expression)
{
    // The text is not copied and must outlive the object.
    code->text = text;
    code->kind = expression ? CODE_EXPRESSION : CODE_STATEMENTS;
    code->compiled = false;
    // Index -1 keeps source code off the live list.
    code->index = -1;
    code->fromSource = true;
    return code;
}

CCode* CCode_FromIndex(CCode* code, int index, bool expression)
{
    code->kind = expression ? CODE_EXPRESSION : CODE_STATEMENTS;
    code->compiled = true;
    code->fromSource = false;
    code->index = index;
    code->text = "";
    if (index >= 0 && index < g_data.entryCount && g_data.entryOffsets != nullptr) {
        u32 offset = g_data.entryOffsets[index];
        // The 8-byte header must fit, and the length is checked against the bytes left without
        // overflow.
        if (offset <= g_data.size && g_data.size - offset >= 8) {
            u32 nameOffset = ReadU32(g_data.base + offset);
            u32 length = ReadU32(g_data.base + offset + 4);
            if (length <= g_data.size - offset - 8) {
                // Null when the name offset is 0 or the name has no terminator inside the data.
                code->name = const_cast<char*>(TextAt(g_data.base, g_data.size, nameOffset));
                code->code = new VMBuffer(g_data.base + offset + 8, length);
                if (g_entryChecks != nullptr) {
                    code->code->check = VMBUFFER_CHECKED;
                    code->code->maxDepth = g_entryChecks[index].maxDepth;
                    code->code->valueAtEnd = g_entryChecks[index].valueAtEnd;
                    code->code->ownedAtExit = g_entryChecks[index].ownedAtExit;
                }
            }
        }
        if (g_data.debugBase != nullptr && index < g_data.debugCount) {
            if (g_data.debugSourceOffsets != nullptr) {
                const char* source = TextAt(g_data.debugBase, g_data.debugSize, g_data.debugSourceOffsets[index]);
                if (source != nullptr) code->text = source;
            }
            if (g_data.debugLineOffsets != nullptr) {
                u32 lt = g_data.debugLineOffsets[index];
                // A line table needs a non-zero offset that is 4-aligned and leaves room for the
                // count; the count is checked by division, so count * 4 fits.
                if (lt != 0 && lt % 4 == 0 && lt <= g_data.debugSize && g_data.debugSize - lt >= 4) {
                    u32 count = ReadU32(g_data.debugBase + lt);
                    if (count <= (g_data.debugSize - lt - 4) / 4)
                        code->lineTable = new VMBuffer(g_data.debugBase + lt + 4, count * 4);
                }
            }
        }
    }
    // An index of 0 or more is linked even when it lies outside the entries.
    if (index >= 0) {
        code->liveNext = g_liveHead;
        g_liveHead = code;
        ++g_liveCount;
        code->onLiveList = true;
    }
    return code;
}

int Code_Add(u32 reference, bool expression)
{
    if (g_codeCount == g_codeCapacity) {
        // The first growth sizes the array to the entry count, and later growths multiply it by
        // 1.5 (10 becomes 15). When entryCount is 0 or less, the capacity becomes the count plus
        // 16.
        int grown = g_codeCapacity == 0 ? g_data.entryCount : (3 * g_codeCapacity + 1) / 2;
        if (grown <= g_codeCount) grown = g_codeCount + 16;
        auto* codes = (CCode**)MEM_REALLOC(g_codes, grown * sizeof(CCode*));
        // On failure nothing is added and the array is unchanged.
        if (codes == nullptr) return -1;
        g_codes = codes;
        g_codeCapacity = grown;
    }
    CCode* code = nullptr;
    if (!g_data.compiled) {
        code = new CCode;
        CCode_FromSource(code, reference != 0 ? TextAt(g_data.base, g_data.size, reference) : nullptr, expression);
    } else if (reference != 0xFFFFFFFFu) {
        code = new CCode;
        CCode_FromIndex(code, (int)reference, expression);
    }
    // A null object still takes a position.
    g_codes[g_codeCount] = code;
    return g_codeCount++;
}

CCode* Code_GetByIndex(int index)
{
    return index >= 0 && index < g_codeCount ? g_codes[index] : nullptr;
}

int Code_Count()
{
    return g_codeCount;
}

int Code_Capacity()
{
    return g_codeCapacity;
}

void Code_ReleaseAll()
{
    for (int i = 0; i < g_codeCount; ++i) Code_Delete(g_codes[i]);
    MEM_FREE(g_codes);
    g_codes = nullptr;
    g_codeCount = g_codeCapacity = 0;
}

CCode* Code_LiveHead()
{
    return g_liveHead;
}

int Code_LiveCount()
{
    return g_liveCount;
}

CCode* Code_SourceByNumber(u32 number)
{
    auto it = g_sources.byNumber.find(number);
    return it != g_sources.byNumber.end() ? it->second : nullptr;
}

CCode* Code_SourceOfBuffer(const VMBuffer* code)
{
    auto it = g_sources.byBuffer.find(code);
    return it != g_sources.byBuffer.end() ? it->second : nullptr;
}

CCode* Code_SourceAfter(u32 number)
{
    // upper_bound gives the smallest number above the argument, skipping numbers whose code has
    // been destroyed.
    auto it = g_sources.byNumber.upper_bound(number);
    return it != g_sources.byNumber.end() ? it->second : nullptr;
}

const char* CCode_GetText(const CCode* code)
{
    return code != nullptr ? code->text : nullptr;
}

bool CCode_Compile(CCode* code, const char* name)
{
    if (name == nullptr) name = "";
    int length = (int)std::strlen(name);
    // An owned buffer at least length + 1 bytes long is reused; otherwise a new one is allocated.
    if (!code->nameOwned || MemoryManager::GetSize(code->name) < length + 1) {
        if (code->nameOwned) MEM_FREE(code->name);
        code->name = (char*)MEM_ALLOC_RAW(length + 1);
        // If allocation fails, name stays null and unowned, and the copy is skipped.
        code->nameOwned = code->name != nullptr;
    }
    if (code->name != nullptr) {
        // Going up to length copies the terminator too; isspace of '\0' is false, so it stays.
        for (int i = 0; i <= length; ++i)
            code->name[i] = std::isspace((unsigned char)name[i]) ? '_' : name[i];
    }
    // The name is replaced even when the recompile is refused.
    if (code->compiled) {
        Compile_SetErrorText(code, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    if (!Code_CompileSource(code)) return false;
    // Only compiles that produced byte code get a number.
    if (code->code != nullptr) NumberSource(code);
    return true;
}

namespace {

void Run(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    // Cleared before any early return, so null or empty code reports no error.
    g_Code.errorFlag = false;
    if (code == nullptr) return;
    if (code->kind == CODE_CONSTANT) {
        if (result == nullptr) return;
        Value_Free(result);
        Value_ShareCopy(result, &code->constant);
        return;
    }
    if (code->code == nullptr || code->code->size == 0) return;
    ProfileZone zone(kZoneCode, code->index);
    // The code stays alive until its run ends, whatever the run deletes.
    struct Hold {
        CCode* code;
        ~Hold() { Code_EndRun(code); }
    } hold{code};
    // The guard's destructor ends the run on every way out of this scope. Code_EndRun may then
    // delete code whose deletion waited for the run.
    Code_BeginRun(code);
    VM::Exec(code->name, self, other, code->code, result, code->lineTable,
             code->keptText != nullptr ? code->keptText : code->text);
}

}  // namespace

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    Run(self, other, code, result);
    return true;
}

bool Code_ExecuteScript(CInstance* self, CInstance* other, CCode* code, VMValue* result)
{
    Run(self, other, code, result);
    // The run sets the flag when it reports an error.
    return !g_Code.errorFlag;
}
