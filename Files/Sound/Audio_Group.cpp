// Audio groups: the table from AGRP, loading a group's file with a loader
// thread, the tick that finishes loads and unloads.
#include "Sound/Audio_Group.h"

#include <cstring>

#include "Base/Console.h"
#include "Base/MemoryManager.h"
#include "Platform/LoadSave.h"
#include "Game/GameFile.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Stream.h"
#include "Support/Support_Async.h"
#include "Support/Support_DSNative.h"

namespace {

constexpr int kGroupFileHeader = 16;  // 8 bytes, "AUDO", the payload size
// The size of the buffer that holds the formatted "audiogroup%d.dat" name.
constexpr int kGroupFileNameMax = 128;

// Returns null for an id outside the table or an empty slot; group 0 is a valid slot here.
CAudioGroup* Group(int id)
{
    if (id < 0 || id >= (int)g_Audio.groups.size()) return nullptr;
    return g_Audio.groups[(size_t)id].get();
}

void LogState(int id, const char* what)
{
    DebugConsole->Output("Audio group %d -> %s\n", id, what);
}

// Prepares every sound of the group; the progress follows.
void PrepareSounds(CAudioGroup* g)
{
    for (CAudioSound* sound : g->sounds) {
        Audio_PrepareSound(sound, g->id);
        ++g->preparedCount;
        // Progress is stored as an integer percent: 3 of 8 sounds prepared stores 37, and a group
        // with no sounds stores 0. It is atomic because AudioGroup_LoadProgress reads it on the
        // main thread while the loader is still running.
        g->progress.store(g->soundCount > 0 ? g->preparedCount * 100 / g->soundCount : 0);
    }
}

// The loader's log lines go into g->loaderLines instead of the consoles. After joining the thread,
// AudioGroup_Tick prints them on the main thread.
void LoaderMain(ThreadRecord* record)
{
    auto* g = (CAudioGroup*)record->argument;
    Audio_SetThreadLog(&g->loaderLines);
    PrepareSounds(g);
    Audio_SetThreadLog(nullptr);
}

// The group file's AUDO payload: false (and why) unless "AUDO" stands at byte
// 8 with a size that is not 0 and fits in the file.
bool CheckGroupFile(const u8* file, int size, u32* payloadSize)
{
    // The 16 header bytes must exist before bytes 8 to 15 are read. For example, a 100-byte file
    // allows a payload of at most 84 bytes.
    if (size < kGroupFileHeader || std::memcmp(file + 8, "AUDO", 4) != 0) return false;
    u32 n = Read_U32(file + 12);
    if (n == 0 || n > (u32)size - kGroupFileHeader) return false;
    *payloadSize = n;
    return true;
}

// The group's sounds lose their buffers and their bytes (which lay in the
// file about to be freed); no sync group keeps one.
void FreeGroupData(CAudioGroup* g)
{
    for (CAudioSound* sound : g->sounds) {
        OggSync_Forget(sound);
        Audio_FreeSoundBuffer(sound);
        sound->data = nullptr;
        sound->dataSize = 0;
        // Audio_PrepareSound points oggData into the group's bytes only for sounds that are not
        // streamed, so only those lose it here.
        if (!sound->streamed) {
            sound->oggData = nullptr;
            sound->oggSize = 0;
        }
    }
    // The file is freed only after every sound pointer into it has been cleared.
    MEM_FREE(g->file);
    g->file = nullptr;
    g->fileSize = 0;
}

}  // namespace

// Builds one record per list entry with id equal to its index; a zero entry leaves that group
// unnamed. A count of 0 returns true and leaves the current table alone. A failure partway returns
// false, with the groups made so far kept.
bool AudioGroup_Load(u8* payload, u32 length)
{
    DebugConsole->Output("AudioGroup_Load()\n");
    u32 count = 0;
    if (!GameFile_ListCount(payload, length, &count)) return false;
    if (count == 0) return true;
    // AudioGroup_Reset joins the old loaders and frees their files before the table is rebuilt.
    AudioGroup_Reset();
    for (u32 i = 0; i < count; ++i) {
        auto g = std::make_unique<CAudioGroup>();
        g->id = (int)i;
        // The offset table follows the count word.
        u32 entry = Read_U32(payload + 4 + 4 * i);
        if (entry != 0) {
            u32 nameRef = 0;
            if (!GameFile_ReadU32(entry, &nameRef) || !GameFile_TextOk(nameRef)) return false;
            if (const char* name = GameFile_Text(nameRef)) {
                g->hasName = true;
                g->name = name;
            }
        }
        g_Audio.groups.push_back(std::move(g));
    }
    return true;
}

int AudioGroup_Count()
{
    return (int)g_Audio.groups.size();
}

CAudioGroup* AudioGroup_Get(int group)
{
    return Group(group);
}

// The first pass counts the sounds of each group; the second fills each group's list, capped at
// that count by soundListFill. A sound whose group is not in the table joins no group.
void AudioGroup_CountSounds()
{
    if (g_Audio.groups.empty() || g_Audio.sounds.empty()) return;
    for (auto& s : g_Audio.sounds)
        if (s != nullptr)
            if (CAudioGroup* g = Group(s->group)) ++g->soundCount;
    for (auto& s : g_Audio.sounds) {
        if (s == nullptr) continue;
        CAudioGroup* g = Group(s->group);
        if (g == nullptr) continue;
        if (g->sounds.empty()) g->sounds.reserve((size_t)g->soundCount);
        if (g->soundListFill < g->soundCount) {
            g->sounds.push_back(s.get());
            ++g->soundListFill;
        }
    }
}

// Loading starts only for a group from 1 up that has at least one sound and is unloaded. The whole
// file is read and checked on this thread and bound with Audio_WAVs; the sounds are then prepared
// on the loader thread.
bool AudioGroup_StartLoad(int id)
{
    CAudioGroup* g = id >= 1 ? Group(id) : nullptr;
    if (g == nullptr || g->soundCount < 1 || g->state != kGroupUnloaded) return false;
    char name[kGroupFileNameMax];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", id);
    int size = 0;
    u8* file = LoadSave_ReadBundleFile(name, &size);
    if (file == nullptr) {
        WarningConsole->Output("Failed to load %s\n", name);
        return false;
    }
    u32 payloadSize = 0;
    if (!CheckGroupFile(file, size, &payloadSize)) {
        WarningConsole->Output("Format error loading %s\n", name);
        MEM_FREE(file);
        return false;
    }
    // The sounds point into this file, so it lives until FreeGroupData or AudioGroup_Reset frees
    // it.
    g->file = file;
    g->fileSize = (u32)size;
    g->state = kGroupLoading;
    LogState(id, "Loading...");
    g->preparedCount = 0;
    Audio_WAVs(file + kGroupFileHeader, payloadSize, file, (u32)size, id);
    // The thread record is made once and reused by later loads of the group.
    if (g->loader == nullptr) g->loader = std::make_unique<ThreadRecord>();
    if (!Thread_Start(g->loader.get(), LoaderMain, g)) {
        // No thread: the sounds are prepared here; the load still ends at the next tick.
        PrepareSounds(g);
    }
    return true;
}

// Only a loaded group can be unloaded. Its voices are stopped here, but its buffers and file are
// freed by the tick once no active voice plays any of its sounds.
bool AudioGroup_Unload(int id)
{
    CAudioGroup* g = id >= 1 ? Group(id) : nullptr;
    if (g == nullptr || g->state != kGroupLoaded) return false;
    g->state = kGroupUnloading;
    LogState(id, "Unloading...");
    AudioGroup_StopAll(id);
    return true;
}

bool AudioGroup_IsLoaded(int id)
{
    // Group 0 always counts as loaded; an id naming no group does not.
    if (id == 0) return true;
    CAudioGroup* g = Group(id);
    return g != nullptr && g->state == kGroupLoaded;
}

bool AudioGroup_IsLoading(int id)
{
    CAudioGroup* g = id >= 1 ? Group(id) : nullptr;
    return g != nullptr && g->state == kGroupLoading;
}

// Answers 100 for group 0 and for loaded groups, the loader's percent while loading, and 0
// otherwise, including for unknown ids.
double AudioGroup_LoadProgress(int id)
{
    if (id == 0) return 100.0;
    CAudioGroup* g = Group(id);
    if (g == nullptr) return 0.0;
    if (g->state == kGroupLoaded) return 100.0;
    if (g->state == kGroupLoading && g->loader != nullptr) return g->progress.load();
    return 0.0;
}

const char* AudioGroup_GetName(int id)
{
    CAudioGroup* g = Group(id);
    if (g == nullptr) return "<undefined>";
    // An unnamed group gives null, which is distinct from the "<undefined>" answer for an unknown
    // id.
    return g->hasName ? g->name.c_str() : nullptr;
}

bool AudioGroup_IsIdle(int id)
{
    for (auto& v : g_Audio.voices) {
        if (!v->active) continue;
        CAudioSound* sound = Audio_GetSound(v->soundId);
        // Sounds are looked up through every id range, so buffer sounds, queues and streams
        // carrying this group number also keep it busy.
        if (sound != nullptr && sound->group == id) return false;
    }
    return true;
}

void AudioGroup_Tick()
{
    // With fewer than two groups there is only group 0 or none, so there is nothing to finish.
    if (g_Audio.groups.size() < 2) return;
    for (int id = 1; id < (int)g_Audio.groups.size(); ++id) {
        CAudioGroup* g = Group(id);
        if (g == nullptr) continue;
        // The loader has stopped running, or never started. The join reclaims the thread before
        // the main thread treats the sounds as ready.
        if (g->state == kGroupLoading && g->loader != nullptr && !g->loader->running.load()) {
            Thread_Join(g->loader.get());
            Audio_PrintLines(&g->loaderLines, "");
            g->state = kGroupLoaded;
            LogState(id, "Loaded");
            // The Save-Load event carries a map with type "audiogroup_load" and the group's id.
            int map = CreateDsMap({{"type", 0, "audiogroup_load"}, {"group_id", (double)id, nullptr}});
            CreateAsyncEventWithDSMap(map, kAsyncEventSaveLoad);
        } else if (g->state == kGroupUnloading && AudioGroup_IsIdle(id)) {
            FreeGroupData(g);
            g->state = kGroupUnloaded;
            LogState(id, "Unloaded");
        }
    }
}

void AudioGroup_WaitLoaders()
{
    // The groups stay in the loading state after this; the next AudioGroup_Tick marks them loaded
    // and raises their events.
    for (auto& g : g_Audio.groups)
        if (g != nullptr && g->state == kGroupLoading && g->loader != nullptr) Thread_Join(g->loader.get());
}

void AudioGroup_Reset()
{
    for (auto& g : g_Audio.groups) {
        if (g == nullptr) continue;
        // Each loader is joined before its file is freed, because the loader reads sound bytes
        // from that file.
        if (g->loader != nullptr) Thread_Join(g->loader.get());
        MEM_FREE(g->file);
        g->file = nullptr;
    }
    g_Audio.groups.clear();
}
