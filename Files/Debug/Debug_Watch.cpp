/*
 * Turns a watch request into runnable byte code and runs it. DebugWatch_Read fills a DebugWatch
 * from the reader. DebugWatch_Link copies the code, patches variable ids, builtin ids and
 * string-push words at the offsets the request gave, and then checks the patched code.
 * DebugWatch_Evaluate links the watch and lends its string table to the VM. It then runs the code
 * with silent errors, either in the stopped frame or on one shared instance, and turns any refusal
 * or error into the failure string.
 */
#include "Debug/Debug_Watch.h"

#include <cstring>
#include <memory>

#include "Base/MemoryManager.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/VM.h"
#include "Code/VMOpcodes.h"
#include "Code/VMValue.h"
#include "Code/VariableNames.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debugger.h"
#include "Object/Instance_Class.h"

namespace {

// Only these bits of a variable operand hold the id; Link keeps the rest of the word.
constexpr u32 kVariableIdBits = VMREF_ID_MASK;

u32 WordAt(const std::vector<u8>& code, u32 offset)
{
    u32 w;
    std::memcpy(&w, code.data() + offset, 4);
    return w;
}

void SetWord(std::vector<u8>* code, u32 offset, u32 w)
{
    std::memcpy(code->data() + offset, &w, 4);
}

// The instruction at offset and its operand word lie inside the code.
bool OperandInside(const std::vector<u8>& code, u32 offset)
{
    // The order avoids overflow: offset <= size is checked first, and then size - offset >= 8
    // covers the instruction and the operand word after it.
    return offset % 4 == 0 && offset <= code.size() && code.size() - offset >= 8;
}

bool ReadRefs(DebugReader& r, std::vector<DebugWatchRef>* refs)
{
    // Each ref takes at least 8 bytes (its string length and its offset count), so Count caps the
    // count by what remains.
    u32 count = r.Count(8);
    for (u32 i = 0; i < count && !r.Failed(); ++i) {
        DebugWatchRef ref;
        ref.name = r.String();
        u32 n = r.Count(4);
        for (u32 k = 0; k < n && !r.Failed(); ++k) ref.offsets.push_back(r.U32());
        refs->push_back(std::move(ref));
    }
    return !r.Failed();
}

// Every instruction decodes, no with-environment (expressions have none) and
// every branch lands on an instruction or at the end.
bool CodeIsSound(const std::vector<u8>& code)
{
    u32 size = (u32)code.size();
    if (size == 0 || size % 4 != 0) return false;
    // Holds one flag per word, which DebugCode_Decodes sets where an instruction starts; operand
    // words stay false.
    std::unique_ptr<bool[]> starts(new bool[size / 4]());
    if (!DebugCode_Decodes(code.data(), size, starts.get())) return false;
    for (u32 pos = 0; pos < size; pos += 4) {
        if (!starts[pos / 4]) continue;
        u32 word = WordAt(code, pos);
        u32 slot = (word >> 24) & 31;
        if (slot == VMOP_PUSHENV || slot == VMOP_POPENV) return false;
        if (slot != VMOP_BRANCH && slot != VMOP_BRANCH_TRUE && slot != VMOP_BRANCH_FALSE) continue;
        // The low 24 bits are a signed word count, sign-extended by the shift pair. For example,
        // 0xFFFFFE at pos 16 gives -2 words, so the target is 8.
        s64 target = (s64)pos + (s64)((s32)(word << 8) >> 8) * 4;
        if (target < 0 || target > (s64)size) return false;
        // A target equal to size is the end of the code and is allowed; any other target must be
        // an instruction start.
        if (target < (s64)size && !starts[target / 4]) return false;
    }
    return true;
}

CInstance* WatchInstance()
{
    // Made once and kept in g_Debugger, so every evaluation with no stopped code shares one self
    // and other.
    if (g_Debugger.watchInstance == nullptr) g_Debugger.watchInstance = new CInstance(0, 0, false, 0, 0);
    return g_Debugger.watchInstance;
}

void SetFailed(VMValue* result)
{
    // Frees whatever the run left in result before it becomes the failure string.
    Value_Free(result);
    result->str = MEM_STRDUP(kDebugWatchFailed);
    result->kind = VALUE_STRING;
}

}  // namespace

bool DebugWatch_Read(DebugReader& r, DebugWatch* watch)
{
    watch->id = r.U32();
    watch->expression = r.String();
    u32 size = r.U32();
    const u8* bytes = r.Bytes(size);
    // On a short read, bytes is null, the code is left as it was and the reader is failed, so the
    // checks after it return false.
    if (bytes != nullptr) watch->code.assign(bytes, bytes + size);
    if (!ReadRefs(r, &watch->variables) || !ReadRefs(r, &watch->functions)) return false;
    u32 strings = r.Count(4);
    for (u32 i = 0; i < strings && !r.Failed(); ++i) watch->strings.push_back(r.String());
    u32 pushes = r.Count(4);
    for (u32 i = 0; i < pushes && !r.Failed(); ++i) watch->stringPushes.push_back(r.U32());
    return !r.Failed();
}

bool DebugWatch_Link(const DebugWatch& watch, std::vector<u8>* code)
{
    *code = watch.code;
    for (const DebugWatchRef& ref : watch.variables) {
        int id = Variable_FindOrAddId(ref.name.c_str());
        for (u32 offset : ref.offsets) {
            if (!OperandInside(*code, offset)) return false;
            u32 word = WordAt(*code, offset + 4);
            // Only the id bits of the operand word that follows the instruction change; the bits
            // outside kVariableIdBits are kept.
            SetWord(code, offset + 4, (word & ~kVariableIdBits) | ((u32)id & kVariableIdBits));
        }
    }
    for (const DebugWatchRef& ref : watch.functions) {
        // -1 is the value patched in when Builtin_Find does not set id.
        int id = -1;
        Builtin_Find(ref.name.c_str(), &id);
        for (u32 offset : ref.offsets) {
            if (!OperandInside(*code, offset)) return false;
            SetWord(code, offset + 4, (u32)id);
        }
    }
    for (u32 offset : watch.stringPushes) {
        // Here the offset names the operand after the push, so both the push word at offset - 4
        // and the operand at offset must lie inside the code.
        if (offset % 4 != 0 || offset < 4 || offset > code->size() || code->size() - offset < 4) return false;
        SetWord(code, offset - 4, kWatchStringPushWord);
    }
    // The check runs after patching, so soundness is judged on the code that will actually run.
    return CodeIsSound(*code);
}

void DebugWatch_Evaluate(const DebugWatch& watch, VMValue* result)
{
    // Gives result a defined value first, so SetFailed can free it even when linking fails.
    Value_SetReal(result, 0);
    std::vector<u8> code;
    if (!DebugWatch_Link(watch, &code)) {
        SetFailed(result);
        return;
    }
    std::vector<const char*> strings;
    // These pointers borrow from watch.strings, which outlives the run; the VM gets them only
    // until the run ends.
    for (const std::string& s : watch.strings) strings.push_back(s.c_str());

    // Errors during the run are recorded rather than shown; a true result from Code_EndSilentRun
    // marks the watch failed.
    CodeSilentRun saved = Code_BeginSilentRun();  // a watch never stops for a step either
    VM_SetDebuggerStrings(strings.data(), (int)strings.size());

    VMBuffer buffer(code.data(), (u32)code.size());
    // A non-null current state means code is stopped, and the watch then runs with that frame's
    // self, other and locals.
    VMExecState* stopped = g_Code.currentState;
    {
        VMInstructionBudgetScope budget(kWatchInstructionBudget);
        if (stopped != nullptr) {
            VM::Exec("watch", stopped->self, stopped->other, &buffer, result, nullptr, nullptr, stopped->locals,
                     kWatchStackBytes);
        } else {
            CInstance* self = WatchInstance();
            VM::Exec("watch", self, self, &buffer, result, nullptr, nullptr, nullptr, kWatchStackBytes);
        }
    }
    // The strings are withdrawn before the silent run ends, so no later code sees them.
    VM_SetDebuggerStrings(nullptr, 0);
    if (Code_EndSilentRun(saved)) SetFailed(result);
}
