/*
 * Serialises game data for the debugger protocol through a DebugWriter: the game structure (code,
 * objects, scripts, names, rooms, timelines), instance records, the VM's state, paged views of
 * arrays, data structures and buffers, and the pixels of textures and surfaces. It also applies an
 * entry change sent by the debugger to a data structure. Many counts are first written as a
 * placeholder word and patched through LaterCount's destructor once the entries are known. The
 * paged and per-item writers check the writer for overflow after each item and stop there. Room
 * instance names come from Debug_SetInstanceNames and are matched to stored instances by order, so
 * that call must come before Debug_WriteGameStructure for the names to appear.
 */
#include "Debug/Debug_GameData.h"

#include <cmath>
#include <utility>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/VMOpcodes.h"
#include "Buffer/Buffer_Surface.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Builtin.h"
#include "Code/Code.h"
#include "Code/StringTable.h"
#include "Code/VM.h"
#include "Code/VariableAccess.h"
#include "Code/VariableList.h"
#include "Code/VariableNames.h"
#include "Debug/Debug_Handles.h"
#include "Debug/Debug_Protocol.h"
#include "Debug/Debug_Trace.h"
#include "Debug/Debugger.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Object/Instance_Class.h"
#include "Object/Object_Class.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Object/Object_Seams.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Script/Script_Main.h"
#include "Support/Support_DS.h"
#include "Support/Support_DSGrid.h"
#include "Support/Support_DSList.h"
#include "Support/Support_DSMap.h"
#include "Support/Support_DSPriority.h"
#include "Support/Support_DSStack.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// The instance creation codes' names from the debug symbols.
std::vector<std::string> g_instanceNames;

// Event types the game structure lists (Create to Key Release).
constexpr int kStructureEventTypes = EVENT_KEYRELEASE + 1;
// Render states 1 to 8 of the drawing state.
constexpr int kDrawingRenderStates = 8;
// Size of the buffer handed to GR_RenderState_WriteDebug, in 32-bit words; only the first
// kDrawingRenderStates words of it are sent.
constexpr int kRenderStateWords = 32;

// Instance record field in a stored room instance (Room_Main.h): object and
// the index of its creation code object.
constexpr int kStoredInstanceObject = 8;
constexpr int kStoredInstanceCode = 16;

// Reads through memcpy, so a record offset needs no s32 alignment; the bytes are taken in host
// order.
s32 ReadS32(const u8* p)
{
    s32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Writes a word now and fills it in later.
class LaterCount {
public:
    // Reserves the count word at construction and remembers its position; the destructor patches
    // in the count. Entries must therefore be written inside the object's scope, and a nested
    // LaterCount is patched before the outer one.
    explicit LaterCount(DebugWriter& w) : m_W(w), m_At(w.Position()) { w.U32(0); }
    void Add() { ++m_Count; }
    ~LaterCount() { m_W.PatchU32(m_At, m_Count); }

private:
    DebugWriter& m_W;
    int m_At;
    u32 m_Count = 0;
};

// The code index and handle of a code object (index -1 and handle 0 without).
void WriteCodeRef(DebugWriter& w, const CCode* code)
{
    w.U32(DebugHandle_CodeIndex(code));
    w.U64(DebugHandle_OfCode(code));
}

bool HasCodeIndex(const CCode* code)
{
    return DebugHandle_CodeIndex(code) != kDebugMissing;
}

// A CODE entry: index, name, the byte code padded to whole words.
void WriteCodeEntry(DebugWriter& w, const CCode* c)
{
    const VMBuffer* bytes = c->code;
    // A missing buffer or missing data writes size 0 and no bytes.
    u32 size = bytes != nullptr && bytes->data != nullptr ? bytes->size : 0;
    w.U32(DebugHandle_CodeIndex(c));
    w.String(c->name);
    w.U32(size);
    if (size > 0) w.Bytes(bytes->data, (int)size);
    // Pads with zero bytes up to a multiple of 4: 6 bytes of code get 2 zeros, 8 bytes get none.
    for (u32 pad = size; pad % 4 != 0; ++pad) w.U8(0);
}

// ---- Pages ----------------------------------------------------------------------------

// Entries of a page of size entries asked from first (negative: the whole
// structure when it is small).
int PageCount(int size, int first, int most)
{
    // A negative first asks for everything: the whole size when it fits in most, else 0 entries.
    // With most 100: size 80 and first -1 give 80; size 250 and first -1 give 0; first 200 gives
    // 50; first 300 gives 0.
    if (first < 0) return size <= most ? size : 0;
    int n = size - first;
    return n < 0 ? 0 : (n > most ? most : n);
}

// A page of a sequence kind: u32 size, u32 n and n entries from first (or
// the missing mark when the handle names no structure).
template <class T, class Entry>
void SequencePage(DebugWriter& w, const DSHandleTable<T>& table, const DebugDSPage& p, Entry entry)
{
    // p.id is the structure's handle in the given table.
    T* ds = table.Get((int)p.id);
    if (ds == nullptr) {
        w.U32(kDebugMissing);
        return;
    }
    int size = ds->Size();
    int n = PageCount(size, p.first, kDebugDSPageEntries);
    // A negative first reads from position 0, matching the whole-structure case of PageCount.
    int first = p.first < 0 ? 0 : p.first;
    w.U32((u32)size);
    w.U32((u32)n);
    // The callback gets the structure, its size and the absolute position, so a stack can count
    // from its top.
    for (int k = 0; k < n; ++k) entry(ds, size, first + k);
}

// The value an entry change stores.
struct NewValue {
    VMValue value{};
    explicit NewValue(const DebugEntryChange& c)
    {
        if (c.isString) {
            // The string is not owned: it points into c.text, so the value may only be used while
            // c lives, as Debug_ChangeEntry does.
            value.str = const_cast<char*>(c.text.c_str());
            value.kind = VALUE_STRING;
        } else {
            value.real = c.real;
            value.kind = VALUE_REAL;
        }
    }
};

// A physics field of the instance record: the built-in variable's value (0
// when it gives none).
double PhysicsField(CInstance* instance, const char* name)
{
    // Reads through the built-in variable table's getter with ARRAY_WHOLE. An unknown name, a
    // missing getter, a failed read, or any kind other than real, int32 or int64 yields 0.
    int id = Variable_FindBuiltin(name);
    const BuiltinVariableEntry* entry = Variable_BuiltinEntry(id);
    if (entry == nullptr || entry->getter == nullptr) return 0;
    VMValue v{};
    v.kind = VALUE_UNDEFINED;
    double result = 0;
    if (entry->getter(instance, ARRAY_WHOLE, &v)) {
        u32 k = v.Kind();
        if (k == VALUE_REAL) result = v.real;
        else if (k == VALUE_INT32) result = v.v32;
        else if (k == VALUE_INT64) result = (double)v.v64;
    }
    // Frees whatever the getter stored, including a kind that was turned into 0.
    Value_Free(&v);
    return result;
}

}  // namespace

// ---- Values and records ----------------------------------------------------------------

void DebugDump_WriteRValue(DebugWriter& w, const VMValue& value)
{
    // The full kind word is written, while the switch decides by Kind(). A kind the switch does
    // not list writes the kind word alone, with no payload.
    w.U32(value.kind);
    switch (value.Kind()) {
    case VALUE_REAL:
        w.F64(value.real);
        break;
    case VALUE_STRING:
        w.String(value.str != nullptr ? value.str : "");
        break;
    case VALUE_ARRAY:
        w.U64(DebugHandle_OfArray(value.arr));
        break;
    case VALUE_INT64:
        w.U64((u64)value.v64);
        break;
    case VALUE_PTR:
        // Never a memory address on the wire.
        w.U64(0);
        break;
    case VALUE_INT32:
        w.S32(value.v32);
        break;
    default:
        break;
    }
}

void DebugDump_WriteVarList(DebugWriter& w, const CVariableList* list, bool entries)
{
    // Without entries or a list, only a count of 0 is written, so the reader sees an empty list in
    // both cases.
    if (!entries || list == nullptr) {
        w.U32(0);
        return;
    }
    w.U32((u32)list->count);
    list->ForEachInOrder([&](const VariableNode* n) {
        w.U32((u32)n->id);
        DebugDump_WriteRValue(w, n->value);
    });
}

void DebugDump_WriteInstance(DebugWriter& w, CInstance* inst)
{
    // The field order is the record layout the reader expects; inserting or moving a field shifts
    // every later one.
    w.U32((u32)inst->id);
    w.U32((u32)inst->objectIndex);
    w.F32(inst->x);
    w.F32(inst->y);
    w.F32(inst->direction);
    w.F32(inst->gravity);
    w.F32(inst->friction);
    w.F32(inst->gravityDirection);
    w.F32(inst->hspeed);
    w.F32(inst->vspeed);
    w.F32(inst->speed);
    w.F32(inst->xprevious);
    w.F32(inst->yprevious);
    w.U32((u32)inst->spriteIndex);
    w.F32(inst->imageAlpha);
    w.F32(inst->imageAngle);
    w.U32(inst->imageBlend);
    w.F32(inst->imageIndex);
    w.U32((u32)inst->GetImageNumber());
    w.F32(inst->imageSpeed);
    w.F32(inst->imageXScale);
    w.F32(inst->imageYScale);
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) w.U32((u32)inst->GetAlarm(i));
    w.U32((u32)inst->pathIndex);
    w.F32(inst->pathPosition);
    w.F32(inst->pathPositionPrevious);
    w.U32((u32)inst->pathEndAction);
    w.F32(inst->pathScale);
    w.F32(inst->pathSpeed);
    w.F32(inst->pathOrientation);
    w.F32(inst->xstart);
    w.F32(inst->ystart);
    w.U32(inst->persistent ? 1 : 0);
    w.F32(inst->depth);
    w.U32(inst->visible ? 1 : 0);
    w.S32(inst->maskIndex);
    w.U32(inst->solid ? 1 : 0);
    // Updated before the four bbox fields are read.
    inst->UpdateBoundingBox();
    w.S32(inst->bboxTop);
    w.S32(inst->bboxBottom);
    w.S32(inst->bboxLeft);
    w.S32(inst->bboxRight);
    SpriteGeometry sprite;
    // Sprite size and origin are scaled by the image scale: a 32 by 16 sprite at xscale 2 writes
    // width 64. Without sprite geometry, four zeros keep the layout.
    if (Sprite_GetGeometry(inst->spriteIndex, &sprite)) {
        w.F32((float)sprite.width * inst->imageXScale);
        w.F32((float)sprite.height * inst->imageYScale);
        w.F32((float)sprite.originX * inst->imageXScale);
        w.F32((float)sprite.originY * inst->imageYScale);
    } else {
        for (int i = 0; i < 4; ++i) w.F32(0);
    }

    // The physics fields: the phy_* variables of the body, 0 without one.
    bool body = inst->physicsBody != nullptr;
    // Each field is looked up by name on every call, and flag writes 1 for any nonzero value.
    // Without a body, the && skips the lookup and 0 is written.
    auto flag = [&](const char* name) { w.U32(body && PhysicsField(inst, name) != 0 ? 1 : 0); };
    auto real = [&](const char* name) { w.F32(body ? (float)PhysicsField(inst, name) : 0.0f); };
    flag("phy_active");
    flag("phy_fixed_rotation");
    real("phy_rotation");
    real("phy_linear_velocity_x");
    real("phy_linear_velocity_y");
    real("phy_speed_x");
    real("phy_speed_y");
    real("phy_position_x");
    real("phy_position_y");
    real("phy_angular_velocity");
    flag("phy_bullet");
    real("phy_com_x");
    real("phy_com_y");
    flag("phy_dynamic");
    flag("phy_kinematic");
    real("phy_inertia");
    real("phy_mass");
    flag("phy_sleeping");

    w.U32((u32)inst->timelineIndex);
    w.U32(inst->timelineRunning ? 1 : 0);
    w.F32(inst->timelineSpeed);
    w.F32(inst->timelinePosition);
    w.U32(inst->timelineLoop ? 1 : 0);
    // The instance's own variables end the record.
    DebugDump_WriteVarList(w, inst->variables, true);
}

void Debug_SetInstanceNames(std::vector<std::string> names)
{
    // The names are matched to stored room instances by order in Debug_WriteGameStructure.
    g_instanceNames = std::move(names);
}

// ---- The game structure ------------------------------------------------------------------

void Debug_WriteGameStructure(DebugWriter& w)
{
    // Sections follow in a fixed order: version, code, objects, scripts, functions, rooms,
    // timelines.
    w.U32(eSection_Version);
    w.U32(kDebugStructureVersion);
    w.U32(kDebugPlatformId);

    w.U32(eSection_Code);
    {
        // One count covers the live code objects first, then those reached by source number, each
        // step asking for the one after the last one's sourceNumber.
        LaterCount count(w);
        for (const CCode* c = Code_LiveHead(); c != nullptr; c = c->liveNext) {
            count.Add();
            WriteCodeEntry(w, c);
        }
        for (const CCode* c = Code_SourceAfter(0); c != nullptr; c = Code_SourceAfter(c->sourceNumber)) {
            count.Add();
            WriteCodeEntry(w, c);
        }
    }

    w.U32(eSection_Objects);
    {
        LaterCount count(w);
        g_Object.objects.ForEach([&](int, CObject* object) {
            count.Add();
            w.U32((u32)object->index);
            w.U32(object->flags);
            w.U32((u32)object->spriteIndex);
            w.U32((u32)object->maskIndex);
            w.U32((u32)object->depth);
            w.U32((u32)object->parentIndex);
            w.String(object->name);
            // Covers event types 0 to EVENT_KEYRELEASE; each type gets its own patched count of
            // present sub-events.
            for (int type = 0; type < kStructureEventTypes; ++type) {
                const ObjectEventSlot& slot = object->events[type];
                LaterCount events(w);
                for (int sub = 0; sub < slot.count; ++sub) {
                    const CEvent* e = slot.events != nullptr ? slot.events[sub] : nullptr;
                    // Empty slots and events that are not present are skipped, but sub still
                    // advances, so a written sub-event number is its slot index.
                    if (e == nullptr || !e->Present()) continue;
                    events.Add();
                    w.U32((u32)sub);
                    WriteCodeRef(w, e->code);
                    w.String(e->code != nullptr ? e->code->name : nullptr);
                }
            }
        });
    }

    w.U32(eSection_Scripts);
    {
        LaterCount count(w);
        for (int i = 0; i < Script_Count(); ++i) {
            const CScript* script = Script_Data(i);
            if (script == nullptr) continue;
            // A compiled game's script names its entry; a source game's its compiled code.
            u32 index = script->codeIndex >= 0 ? (u32)script->codeIndex : DebugHandle_CodeIndex(script->code);
            // A script whose index resolves to the missing mark is left out of both the list and
            // the count.
            if (index == kDebugMissing) continue;
            count.Add();
            w.U32(index);
            w.U64(DebugHandle_OfCode(script->code));
            w.String(script->name);
        }
    }

    w.U32(eSection_Functions);
    // The function section holds built-in function names, built-in variable names, user variable
    // ids and names, then the string table after its identity word.
    w.U32((u32)g_BuiltinCount);
    for (int i = 0; i < g_BuiltinCount; ++i) w.String(g_Builtins[i].name);
    w.U32((u32)Variable_BuiltinCount());
    for (int i = 0; i < Variable_BuiltinCount(); ++i) w.String(Variable_BuiltinName(i));
    w.U32((u32)Variable_UserNameCount());
    for (int i = 0; i < Variable_UserNameCount(); ++i) {
        // User ids start at VARIABLE_USER_BASE: the third user name is written with id 100002.
        w.U32((u32)(VARIABLE_USER_BASE + i));
        w.String(Variable_GetName(VARIABLE_USER_BASE + i));
    }
    w.U64(kDebugStringTableIdentity);
    w.U32((u32)StringTable_Count());
    for (int i = 0; i < StringTable_Count(); ++i) w.String(StringTable_Get(i, nullptr));

    w.U32(eSection_Rooms);
    w.U32((u32)Room_Count());
    // nextName advances only for instances that are written, and it runs across all rooms. The
    // n-th name therefore pairs with the n-th listed instance in room order.
    size_t nextName = 0;
    for (int r = 0; r < Room_Count(); ++r) {
        const CRoom* room = Room_Data(r);
        w.String(Room_Name(r));
        // Without a room or a code index, only the missing mark is written, with no handle after
        // it.
        if (room != nullptr && HasCodeIndex(room->code)) WriteCodeRef(w, room->code);
        else w.U32(kDebugMissing);
        LaterCount codes(w);
        const RoomDataList* list = room != nullptr ? room->storedInstances : nullptr;
        for (int i = 0; list != nullptr && i < list->count; ++i) {
            const u8* record = list->Records()[i];
            if (record == nullptr) continue;
            s32 object = ReadS32(record + kStoredInstanceObject);
            const CCode* code = Code_GetByIndex(ReadS32(record + kStoredInstanceCode));
            // A record with a negative object, or with creation code that has no index, is skipped
            // without using up a name.
            if (object < 0 || !HasCodeIndex(code)) continue;
            codes.Add();
            WriteCodeRef(w, code);
            // Once the names run out, a null name is written.
            w.String(nextName < g_instanceNames.size() ? g_instanceNames[nextName].c_str() : nullptr);
            ++nextName;
            w.U32((u32)object);
        }
    }

    w.U32(eSection_Timelines);
    w.U32((u32)TimeLine_Count());
    for (int t = 0; t < TimeLine_Count(); ++t) {
        const CTimeLine* line = TimeLine_Data(t);
        w.String(TimeLine_Name(t));
        // A missing timeline writes 0 moments.
        int moments = line != nullptr ? line->GetCount() : 0;
        w.U32((u32)moments);
        for (int m = 0; m < moments; ++m) {
            // Each moment's entry names either a script or an event. The code is taken from the
            // script's or the event's code, and stays null when neither gives one.
            uintptr_t entry = line->GetEvent(m);
            const CCode* code = nullptr;
            if (CTimeLine::IsScript(entry)) {
                const CScript* script = Script_Data(CTimeLine::ScriptOf(entry));
                code = script != nullptr ? script->code : nullptr;
            } else if (const CEvent* e = CTimeLine::EventOf(entry)) {
                code = e->code;
            }
            w.U32((u32)line->GetTime(m));
            WriteCodeRef(w, code);
        }
    }
}

// ---- Instances and the VM's state -----------------------------------------------------------

void Debug_WriteInstances(DebugWriter& w, const std::vector<u32>& ids)
{
    w.U32((u32)ids.size());
    for (u32 id : ids) {
        w.U32(id);
        // Ids with the top bit set are not looked up. Like unknown ids, they get a 0 after the id
        // and no record.
        CInstance* inst = (s32)id >= 0 ? Instance_Find((int)id) : nullptr;
        if (inst == nullptr) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        DebugDump_WriteInstance(w, inst);
        // Stops after the first record that overflows the writer; later ids are not written.
        if (w.Overflowed()) return;
    }
}

u32 Debug_MemoryInUse()
{
    return (u32)MemoryManager::TotalBytes();
}

void Debug_WriteTrace(DebugWriter& w)
{
    w.String(Debug_TraceText());
    // Reading the trace clears it, so each piece of trace text is sent once.
    Debug_ClearTrace();
}

namespace {

void WriteDSCounts(DebugWriter& w)
{
    w.U32((u32)g_DSLists.count);
    w.U32((u32)g_DSStacks.count);
    w.U32((u32)g_DSMaps.count);
    w.U32((u32)g_DSQueues.count);
    w.U32((u32)g_DSPriorities.count);
    w.U32((u32)g_DSGrids.count);
}

void WriteRoomInstances(DebugWriter& w, u32 flags)
{
    // Without the flag or a current room, a count of 0 stands for the list.
    if (!(flags & eVMState_RoomInstances) || g_Room.current == nullptr) {
        w.U32(0);
        return;
    }
    LaterCount count(w);
    // Instances are written in active-list order, as id and object pairs.
    for (CInstance* inst = g_Room.current->activeHead; inst != nullptr; inst = inst->next) {
        count.Add();
        w.U32((u32)inst->id);
        w.U32((u32)inst->objectIndex);
    }
}

void WriteDrawingState(DebugWriter& w, u32 flags)
{
    if (!(flags & eVMState_Drawing)) {
        w.U32(0);
        return;
    }
    w.U32(kDebugDrawingStateWord);
    // Only the first kDrawingRenderStates words of the buffer are sent: 8 states make 32 bytes.
    u8 states[kRenderStateWords * 4];
    GR_RenderState_WriteDebug(states);
    w.Bytes(states, kDrawingRenderStates * 4);
    w.U32(GR_GetDrawColour());
    w.U32(g_DrawState.alpha);
    w.U32(g_DrawState.mode3D ? 1 : 0);
}

void WriteSurfaces(DebugWriter& w, u32 flags)
{
    if (!(flags & eVMState_Surfaces)) {
        w.U32(0);
        return;
    }
    // The texture count comes first; when it is below 1, nothing else follows it.
    w.S32(g_TextureTable.count);
    if (g_TextureTable.count < 1) return;
    w.S32(GR_GetApplicationSurface());
    w.U32((u32)g_Surfaces.table.Count());
    // Each surface id in the table follows its count.
    g_Surfaces.table.ForEach([&](int id, const Surface*) { w.S32(id); });
}

// The argument values of running code: its count, then the values (real 0
// past the used slots).
void WriteArguments(DebugWriter& w, int count, int used, const VMValue* values)
{
    // A negative count is written as 0. Values stop at VM_ARGUMENT_SLOTS even when count is
    // larger, and slots at or past used are written as real 0.
    w.U32((u32)(count > 0 ? count : 0));
    for (int i = 0; i < count && i < VM_ARGUMENT_SLOTS; ++i) {
        VMValue zero{};
        DebugDump_WriteRValue(w, i < used ? values[i] : zero);
    }
}

void WriteCallStack(DebugWriter& w, const VMExecState* s, u32 flags)
{
    if (!(flags & eVMState_CallStack)) {
        // This mark replaces the arguments and the frames.
        w.U32(kDebugNoCallStack);
        return;
    }
    WriteArguments(w, g_Code.argumentCount, g_Code.argumentSlotsUsed, g_Code.argumentSlots);
    LaterCount frames(w);
    const u8* at = s->frame;
    for (int i = 0; i < s->callDepth; ++i) {
        VMCallFrame frame;
        // Each frame is copied out of the byte stack at at; a frame with no caller code buffer
        // ends the walk before callDepth.
        std::memcpy((void*)&frame, at, sizeof frame);
        if (frame.caller.codeBuffer == nullptr) break;
        frames.Add();
        w.U64(DebugHandle_OfBuffer(frame.caller.codeBuffer));
        w.U32(frame.caller.position);
        w.U32(frame.caller.self != nullptr ? (u32)frame.caller.self->id : 0);
        w.U32(frame.caller.other != nullptr ? (u32)frame.caller.other->id : 0);
        WriteArguments(w, frame.savedArgCount, frame.savedSlotsUsed, frame.callerArgs);
        DebugDump_WriteVarList(w, frame.caller.locals, true);
        // callerFrameOffset leads from this frame to the next older one.
        at = VMCallFrame::CallerFrame(at, frame.callerFrameOffset);
    }
}

}  // namespace

void Debug_WriteVMState(DebugWriter& w, u32 flags)
{
    // While running, only the globals, the data-structure counts and the room instances are
    // written; the rest is written only while paused.
    bool paused = Debugger_IsPaused();
    w.U32(paused ? 1 : 0);
    if (!paused) {
        DebugDump_WriteVarList(w, Globals(), (flags & eVMState_Globals) != 0);
        WriteDSCounts(w);
        WriteRoomInstances(w, flags);
        return;
    }
    w.U32(Debug_MemoryInUse());
    w.U64(0);
    const VMExecState* s = g_Code.currentState;
    if (s == nullptr) {
        // With no running code, this mark alone stands for position, self, other, locals, the self
        // record and the call stack.
        w.U64(kDebugNoCode);
    } else {
        w.U64(DebugHandle_OfBuffer(s->codeBuffer));
        w.U32(s->currentPosition);
        w.U32(s->self != nullptr ? (u32)s->self->id : 0);
        w.U32(s->other != nullptr ? (u32)s->other->id : 0);
        DebugDump_WriteVarList(w, s->locals, (flags & eVMState_Locals) != 0);
        // The self record is written only when asked for and when self exists; otherwise a 0 takes
        // its place.
        if ((flags & eVMState_Self) && s->self != nullptr) {
            w.U32(1);
            DebugDump_WriteInstance(w, s->self);
        } else {
            w.U32(0);
        }
        WriteCallStack(w, s, flags);
    }
    DebugDump_WriteVarList(w, Globals(), (flags & eVMState_Globals) != 0);
    Debug_WriteTrace(w);
    WriteDSCounts(w);
    WriteRoomInstances(w, flags);
    WriteDrawingState(w, flags);
    WriteSurfaces(w, flags);
    // A missing error text is written as an empty string.
    w.String(g_Debugger.errorText != nullptr ? g_Debugger.errorText : "");
}

// ---- Pages -------------------------------------------------------------------------------------

void Debug_WriteArrayPages(DebugWriter& w, const std::vector<DebugArrayPage>& pages)
{
    w.U32((u32)pages.size());
    for (const DebugArrayPage& p : pages) {
        const VMArray* array = DebugHandle_Array(p.handle);
        // An unknown handle or an array with no rows is written as 0 rows.
        int rows = array != nullptr && array->rows != nullptr ? array->rowCount : 0;
        // Rows are paged like sequences, by kDebugArrayPageRows: with that set to 100, 250 rows
        // and first 240 give 10 rows.
        int n = PageCount(rows, p.first, kDebugArrayPageRows);
        int first = p.first < 0 ? 0 : p.first;
        w.U64(p.handle);
        w.U32((u32)rows);
        w.U32((u32)first);
        w.U32((u32)n);
        for (int r = first; r < first + n; ++r) {
            const VMArrayRow& row = array->rows[r];
            // Each row writes its length and then its values; a row without items counts as length
            // 0.
            int length = row.items != nullptr ? row.length : 0;
            w.U32((u32)length);
            for (int i = 0; i < length; ++i) DebugDump_WriteRValue(w, row.items[i]);
        }
        if (w.Overflowed()) return;
    }
}

void Debug_WriteDSPages(DebugWriter& w, const std::vector<DebugDSPage>& pages)
{
    w.U32((u32)pages.size());
    for (const DebugDSPage& p : pages) {
        int first = p.first < 0 ? 0 : p.first;
        w.U32(p.kind);
        w.U32(p.id);
        w.U32((u32)first);
        auto value = [&](const VMValue* v) {
            if (v != nullptr) DebugDump_WriteRValue(w, *v);
        };
        switch (p.kind) {
        case eDS_List:
            SequencePage(w, g_DSLists, p, [&](CDS_List* list, int, int i) { value(list->Get(i)); });
            break;
        case eDS_Stack:
            // From the top.
            SequencePage(w, g_DSStacks, p, [&](CDS_Stack* stack, int size, int i) { value(stack->At(size - 1 - i)); });
            break;
        case eDS_Queue:
            SequencePage(w, g_DSQueues, p, [&](CDS_Queue* queue, int, int i) { value(queue->At(i)); });
            break;
        case eDS_Priority:
            SequencePage(w, g_DSPriorities, p, [&](CDS_Priority* priority, int, int i) {
                value(priority->ValueAt(i));
                // Each priority entry is its value followed by the raw 64-bit pattern of its
                // priority.
                w.U64(priority->PriorityAt(i)->bits);
            });
            break;
        case eDS_Map:
            SequencePage(w, g_DSMaps, p, [&](CDS_Map* map, int, int i) {
                const DSMapPair* pair = map->PairAt(i);
                // A missing pair writes nothing for that entry.
                if (pair == nullptr) return;
                DebugDump_WriteRValue(w, pair->key);
                DebugDump_WriteRValue(w, pair->value);
            });
            break;
        case eDS_Grid: {
            CDS_Grid* grid = g_DSGrids.Get((int)p.id);
            if (grid == nullptr) {
                w.U32(kDebugMissing);
                break;
            }
            int width = grid->Width(), height = grid->Height();
            int columns = 1;
            // A negative first asks for the whole grid: all columns when width times height
            // (computed in 64 bits) is within kDebugGridWholeCells, else none. Otherwise a single
            // column, x = first, is asked for.
            if (p.first < 0) columns = (s64)width * height <= kDebugGridWholeCells ? width : 0;
            w.U32((u32)width);
            w.U32((u32)height);
            w.U32((u32)columns);
            for (int x = first; x < first + columns; ++x) {
                // A column at or past the width writes no cells, even though columns says 1.
                if (x >= width) continue;
                // Cells go column by column, height values per column; a null cell writes nothing.
                for (int y = 0; y < height; ++y) value(grid->Cell(x, y));
            }
            break;
        }
        default:
            break;
        }
        if (w.Overflowed()) return;
    }
}

void Debug_WriteBufferPages(DebugWriter& w, const std::vector<DebugBufferPage>& pages)
{
    w.U32((u32)pages.size());
    for (const DebugBufferPage& p : pages) {
        w.U32((u32)p.id);
        IBuffer* buffer = Buffer_Get(p.id);
        if (buffer == nullptr) {
            w.U32(kDebugMissing);
            continue;
        }
        int size = buffer->Size();
        w.U32((u32)size);
        w.U32((u32)buffer->Kind());
        w.U32((u32)buffer->Alignment());
        w.U32((u32)buffer->Position());
        // The page number becomes a byte offset, and a page past the end falls back to the last
        // page. With page size P and a size of 2.5P, page 4 gives start 2P and n 0.5P; a size of 0
        // gives start 0 and n 0.
        s64 start = (s64)p.page * kDebugBufferPageBytes;
        if (start >= size) start = size > 0 ? (s64)(size - 1) / kDebugBufferPageBytes * kDebugBufferPageBytes : 0;
        s64 n = size - start;
        if (n > kDebugBufferPageBytes) n = kDebugBufferPageBytes;
        if (n < 0) n = 0;
        w.U32((u32)start);
        w.U32((u32)n);
        if (n > 0 && buffer->Data() != nullptr) w.Bytes(buffer->Data() + start, (int)n);
        if (w.Overflowed()) return;
    }
}

bool Debug_ChangeEntry(const DebugEntryChange& c)
{
    // Finds the slot the change names, then stores the new value. It returns false for an unknown
    // kind, a missing structure or slot, or a string change without text.
    int id = (int)c.id;
    int index = (int)c.index;
    VMValue* slot = nullptr;
    switch (c.kind) {
    case eDS_List:
        if (CDS_List* list = g_DSLists.Get(id)) slot = list->Get(index);
        break;
    case eDS_Map:
        if (CDS_Map* map = g_DSMaps.Get(id)) {
            if (index >= 0 && index < map->Size()) {
                DSMapPair* pair = map->PairAt(index);
                if (pair != nullptr) slot = &pair->value;
            }
        }
        break;
    case eDS_Stack:
        // index counts from the top, as in the stack pages.
        if (CDS_Stack* stack = g_DSStacks.Get(id)) slot = stack->At(stack->Size() - 1 - index);
        break;
    case eDS_Queue:
        if (CDS_Queue* queue = g_DSQueues.Get(id)) slot = queue->At(index);
        break;
    case eDS_Priority:
        if (CDS_Priority* priority = g_DSPriorities.Get(id)) {
            if (index >= 0 && index < priority->Size()) slot = priority->ValueAt(index);
        }
        break;
    case eDS_Grid:
        if (CDS_Grid* grid = g_DSGrids.Get(id)) {
            // index is the column and index2 the row, both checked against the grid first.
            if (grid->Contains(index, (int)c.index2)) slot = grid->Cell(index, (int)c.index2);
        }
        break;
    default:
        return false;
    }
    if (slot == nullptr || (c.isString && !c.hasText)) return false;
    NewValue v(c);
    DSValue_Copy(slot, &v.value);
    return true;
}

// ---- Images --------------------------------------------------------------------------------------

void Debug_WriteImages(DebugWriter& w, const std::vector<DebugImage>& images)
{
    w.U32((u32)images.size());
    // When the graphics device is not initialised, every image answers -1.
    bool ready = g_GraphicsDevice.initialised;
    // Flushed once, before the first pixels are read.
    if (ready) Graphics::Flush();
    for (const DebugImage& image : images) {
        int texture = -1, surface = -1, width = 0, height = 0;
        u8* pixels = nullptr;
        if (ready && image.source == kDebugImageSurface) {
            surface = (int)image.id;
            texture = GR_Surface_GetTexture(surface);
            if (texture >= 0 && BufferSurface_GetSize(surface, &width, &height))
                pixels = BufferSurface_ReadPixels(surface, width, height);
        } else if (ready) {
            texture = (int)image.id;
            if (texture >= 0 && GR_Texture_Exists(texture)) {
                GLTexture* handle = GR_Texture_GetHandle(texture);
                if (handle != nullptr) pixels = Texture_ReadTexels(handle, &width, &height);
            }
        }
        // Any failure writes only -1, and the pixels are freed on this path too.
        if (pixels == nullptr || width < 1 || height < 1) {
            MEM_FREE(pixels);
            w.S32(-1);
            continue;
        }
        w.S32(texture);
        w.S32(image.source == kDebugImageSurface ? surface : -1);
        w.U32((u32)width);
        w.U32((u32)height);
        // Four bytes per pixel: a 64 by 32 image writes 8192 bytes.
        w.U32((u32)width * (u32)height * 4);
        w.Bytes(pixels, width * height * 4);
        MEM_FREE(pixels);
        if (w.Overflowed()) return;
    }
}
