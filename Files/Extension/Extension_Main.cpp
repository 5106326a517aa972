/*
 * Reads the extension chunk into packages, builds per-id call tables, runs the files' init and
 * final functions, and dispatches calls by id. Extension_Load fills g_Extension.packages through
 * ChunkReader, whose ok flag turns every later read into a no-op after the first bad one.
 * Extension_Prepare must run before any call: it builds functionById, callKinds and nativeIndex
 * and sets each function's package. Extension_Call and Extension_CallPlatform index those tables
 * by id, and Extension_FreePackages and Extension_Reset empty them.
 */
#include "Extension/Extension_Main.h"

#include <cstdio>

#include "Base/Console.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Code/VMValue.h"
#include "Extension/Extension_Ads.h"
#include "Extension/Extension_Call.h"
#include "Platform/iPad/iPad_Platform.h"
#include "Object/Instance_Class.h"
#include "Game/GameFile.h"
#include "Script/Script_Main.h"

// Allocated with new and never deleted, so the state is not destroyed at exit.
ExtensionState& g_Extension = *new ExtensionState;

namespace {

// Records built from one chunk at most: a chunk naming the same records
// over and over cannot make more.
constexpr u64 kMaxRecords = 1u << 20;

// Objects have no destructor: those of an earlier list stay here, reachable,
// for the process.
std::vector<HostObject>& KeptObjects()
{
    // Never destroyed, so the kept objects stay reachable until the process ends.
    static auto* kept = new std::vector<HostObject>;
    return *kept;
}

// Reads records of the loaded file; the first read outside it clears ok.
class ChunkReader {
public:
    bool ok = true;

    u32 Word(u32 offset)
    {
        u32 v = 0;
        // Once ok is false, every later Word returns 0 without reading.
        if (ok && !GameFile_ReadU32(offset, &v)) ok = false;
        return v;
    }
    // The text at a reference (0: none).
    std::string Text(u32 ref)
    {
        if (!ok || ref == 0) return "";
        if (!GameFile_TextOk(ref)) {
            ok = false;
            return "";
        }
        return GameFile_Text(ref);
    }
    // The record offsets of a list of count (signed; below 1 none) at offset.
    int Count(u32 offset, s32 count)
    {
        if (!ok || count < 1) return 0;
        // The record total belongs to the reader, so one chunk accepts at most 2^20 list entries
        // in all; the next entry fails the whole read.
        if (!GameFile_TableOk(offset, (u32)count) || (m_Records += (u32)count) > kMaxRecords) {
            ok = false;
            return 0;
        }
        return count;
    }

private:
    u64 m_Records = 0;
};

void ReadFunction(ChunkReader& r, u32 at, CExtensionFunction* fn)
{
    // Record layout: name reference, id, kind, return kind, external-name reference, argument
    // count, then one word per stored argument kind.
    if (!GameFile_Contains(at, 24)) {
        r.ok = false;
        return;
    }
    fn->name = r.Text(r.Word(at));
    fn->id = (s32)r.Word(at + 4);
    fn->kind = (s32)r.Word(at + 8);
    fn->returnKind = (s32)r.Word(at + 12);
    fn->externalName = r.Text(r.Word(at + 16));
    s32 count = (s32)r.Word(at + 20);
    // Counts below -1 read as -1 (any).
    fn->argCount = count < -1 ? -1 : count;
    // At most 16 kinds are read: a count of 20 reads 16, and a count of 0 or -1 reads none.
    int stored = count < EXTENSION_MAX_ARGUMENTS ? count : EXTENSION_MAX_ARGUMENTS;
    if (stored > 0 && !GameFile_Contains(at + 24, 4 * (u32)stored)) r.ok = false;
    for (int i = 0; i < stored && r.ok; ++i) fn->SetArgKind(i, (s32)r.Word(at + 24 + 4 * (u32)i));
    // The function is kept; only the per-id tables and the name lookups leave it out.
    if (r.ok && !fn->IdInRange())
        WarningConsole->Output("Extension function %s has the id %d, outside 0 to %d: it cannot be called\n",
                               fn->name.c_str(), fn->id, EXTENSION_MAX_ID);
}

void ReadFile(ChunkReader& r, u32 at, CExtensionFile* file)
{
    if (!GameFile_Contains(at, 20)) {
        r.ok = false;
        return;
    }
    // Header: file name, final name, init name, kind, function count, then one function reference
    // per entry.
    file->fileName = r.Text(r.Word(at));
    file->finalName = r.Text(r.Word(at + 4));
    file->initName = r.Text(r.Word(at + 8));
    file->kind = (s32)r.Word(at + 12);
    int count = r.Count(at + 20, (s32)r.Word(at + 16));
    file->ResizeFunctions(count);
    for (int k = 0; k < count && r.ok; ++k) {
        u32 ref = r.Word(at + 20 + 4 * (u32)k);
        // A zero reference leaves a default function (id -1) at that position.
        if (ref != 0) ReadFunction(r, ref, file->functions[(size_t)k].get());
    }
}

void ReadPackage(ChunkReader& r, u32 at, CExtensionPackage* package)
{
    // Header: tag, name, class name, file count, then the file references; the tag read here
    // replaces the constructor's random one.
    if (!GameFile_Contains(at, 16)) {
        r.ok = false;
        return;
    }
    package->tag = r.Text(r.Word(at));
    package->name = r.Text(r.Word(at + 4));
    package->className = r.Text(r.Word(at + 8));
    int count = r.Count(at + 16, (s32)r.Word(at + 12));
    package->ResizeFiles(count);
    for (int j = 0; j < count && r.ok; ++j) {
        u32 ref = r.Word(at + 16 + 4 * (u32)j);
        if (ref != 0) ReadFile(r, ref, package->files[(size_t)j].get());
    }
}

// Calls every file's init (or final) function; false after an aborting
// error report.
bool RunFileFunctions(bool init)
{
    for (const auto& package : g_Extension.packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            const std::string& name = init ? file->initName : file->finalName;
            if (name.empty()) continue;
            // Each run gets a fresh temporary instance as both self and other.
            CInstance temporary(0, 0, false, 0.0f, 0.0f);
            VMValue result{};
            int script = Script_Find(name.c_str());
            if (script >= 0) {
                // A script with the name is run in preference to an extension function of the same
                // name.
                bool ok = Script_Run(script, &temporary, &temporary, 0, &result, nullptr);
                Value_Free(&result);
                if (!ok) {
                    ShowError(g_Code.lastCompileError != nullptr ? g_Code.lastCompileError : "", true);
                    return false;
                }
                continue;
            }
            // callableOnly is false, so a function with an out-of-range id is found, but neither
            // table then calls it.
            const CExtensionFunction* fn = package->FindFunction(name.c_str(), false);
            if (fn == nullptr) {
                char text[1024];
                std::snprintf(text, sizeof text,
                              init ? "Could not locate initialization function %s"
                                   : "Could not locate finalization function %s",
                              name.c_str());
                ShowError(text, true);
                return false;
            }
            // The id must lie inside the prepared tables; otherwise nothing is called and the
            // result is just freed.
            if (fn->id >= 0 && fn->id <= g_Extension.highestId && (size_t)fn->id < g_Extension.callKinds.size()) {
                int kind = g_Extension.callKinds[(size_t)fn->id];
                if (kind == EXTENSION_CALL_PLATFORM) Extension_CallPlatform(fn->id, 0, nullptr, &result);
                else if (kind == EXTENSION_CALL_LIBRARY)
                    DLL_Call(g_Extension.nativeIndex[(size_t)fn->id], 0, nullptr, &result);
            }
            Value_Free(&result);
        }
    }
    return true;
}

}  // namespace

void Extension_FreePackages()
{
    // highestId returns to 0 and the tables empty, so every call id is rejected until
    // Extension_Prepare runs again.
    g_Extension.packages.clear();
    g_Extension.highestId = 0;
    g_Extension.functionById.clear();
    g_Extension.callKinds.clear();
    g_Extension.nativeIndex.clear();
}

void Extension_ClearObjects()
{
    // Objects are copied into the kept list rather than destroyed.
    for (const HostObject& o : g_Extension.objects) KeptObjects().push_back(o);
    g_Extension.objects.clear();
    g_Extension.hasObjectList = false;
}

void Extension_Reset()
{
    Extension_FreePackages();
    Extension_ClearObjects();
    // The clears above run first, so packages and objects leave through their own paths before the
    // state is replaced.
    g_Extension = ExtensionState{};
    Ads_Reset();
}

bool Extension_Load(u8* payload, u32 length)
{
    Extension_FreePackages();
    u32 count = 0;
    // The count is checked against the record cap before the package list is sized, so a huge
    // count cannot force a large allocation.
    if (!GameFile_ListCount(payload, length, &count) || count > kMaxRecords) return false;
    // The reference table follows the count word.
    u32 table = GameFile_OffsetOf(payload) + 4;
    ChunkReader r;
    g_Extension.packages.resize(count);
    for (u32 i = 0; i < count && r.ok; ++i) {
        u32 ref = r.Word(table + 4 * i);
        // A zero reference leaves a null package, which the later loops skip.
        if (ref == 0) continue;
        g_Extension.packages[i] = std::make_unique<CExtensionPackage>();
        ReadPackage(r, ref, g_Extension.packages[i].get());
    }
    if (!r.ok) {
        // Any bad read discards every package read so far; nothing partial is kept.
        Extension_FreePackages();
        return false;
    }
    return true;
}

bool Extension_Prepare()
{
    ExtensionState& e = g_Extension;
    for (auto& package : e.packages) {
        if (package == nullptr) continue;
        // The maker's package is dropped before its constants are defined or its ids are counted.
        if (package->tag == EXTENSION_MAKER_TAG) {
            package.reset();
            continue;
        }
        for (const auto& file : package->files)
            for (const CExtensionConstant& c : file->constants) Constant_DefineUser(c.name.c_str(), c.value.c_str());
    }

    // The floor of 0 keeps every table at least one entry long, even when no id is in range.
    e.highestId = 0;
    for (const auto& package : e.packages)
        if (package != nullptr)
            for (const auto& file : package->files)
                for (const auto& fn : file->functions)
                    if (fn->IdInRange() && fn->id > e.highestId) e.highestId = fn->id;
    size_t n = (size_t)e.highestId + 1;
    e.functionById.assign(n, nullptr);
    e.callKinds.assign(n, EXTENSION_CALL_LIBRARY);
    e.nativeIndex.assign(n, -1);

    for (const auto& package : e.packages) {
        if (package == nullptr) continue;
        for (const auto& file : package->files) {
            for (const auto& fn : file->functions) {
                // Every function gets its package, including those with out-of-range ids.
                fn->package = package.get();
                if (!fn->IdInRange()) continue;
                size_t id = (size_t)fn->id;
                // When two functions share an id, the later one in package, file and function
                // order takes the slot.
                e.functionById[id] = fn.get();
                if (file->kind == EXTENSION_FILE_LIBRARY) {
                    // One flag per argument position, 1 for a string; the extra last slot stays 0.
                    int strings[EXTENSION_MAX_ARGUMENTS + 1] = {};
                    for (int i = 0; i < EXTENSION_MAX_ARGUMENTS; ++i)
                        strings[i] = fn->ArgKind(i) == EXTENSION_KIND_STRING ? 1 : 0;
                    // The kind EXTENSION_FUNCTION_KIND_CDECL selects convention 0, and any other
                    // kind selects 1.
                    e.nativeIndex[id] = DLL_Define(file->fileName.c_str(), fn->externalName.c_str(),
                                                   fn->kind == EXTENSION_FUNCTION_KIND_CDECL ? 0 : 1, fn->argCount,
                                                   strings, fn->returnKind == EXTENSION_KIND_STRING ? 1 : 0);
                    e.callKinds[id] = EXTENSION_CALL_LIBRARY;
                } else if (file->kind == EXTENSION_FILE_NATIVE) {
                    e.callKinds[id] = EXTENSION_CALL_PLATFORM;
                }
            }
        }
    }
    // Preparation has no failing case and always returns true.
    return true;
}

bool Extension_RunInitFunctions()
{
    return RunFileFunctions(true);
}

bool Extension_RunFinalFunctions()
{
    return RunFileFunctions(false);
}

int Extension_FindFunction(const char* name)
{
    for (const auto& package : g_Extension.packages) {
        if (package == nullptr) continue;
        // Packages are searched in order, and the id of the first match is returned.
        if (const CExtensionFunction* fn = package->FindFunction(name, true)) return fn->id;
    }
    return -1;
}

int Extension_GetArgCount(int id)
{
    // -100 means no such function.
    if (id < 0 || id > EXTENSION_MAX_ID) return -100;
    int answer = -100;
    for (const auto& package : g_Extension.packages) {
        if (package == nullptr) continue;
        if (const CExtensionFunction* fn = package->FunctionWithId(id)) {
            answer = fn->argCount;
            // A count of -1 (any) is kept only until a later package's function with the same id
            // gives a count of 0 or more: for id 7, a count of -1 followed by a count of 2 gives
            // 2.
            if (answer >= 0) break;
        }
    }
    return answer;
}

bool Extension_Call(int id, int argc, VMValue* args, VMValue* result)
{
    const ExtensionState& e = g_Extension;
    // False means the id lies outside the prepared tables; a valid id is called and returns true
    // whatever the call itself does.
    if (id < 0 || id > e.highestId || (size_t)id >= e.callKinds.size()) return false;
    switch (e.callKinds[(size_t)id]) {
    case EXTENSION_CALL_PLATFORM: Extension_CallPlatform(id, argc, args, result); return true;
    case EXTENSION_CALL_LIBRARY: DLL_Call(e.nativeIndex[(size_t)id], argc, args, result); return true;
    default: return false;
    }
}
