/*
 * Runs the engine once per process against a private temporary bundle and save area, which are
 * removed at exit, and drives one input at a time through LoadGame, PlayGame and ResetGame.
 * StartEngine must come first: it fills the folder paths that the file writers append names to. It
 * also installs the sanitizer allocation hook. While a CodeBudget is alive, that hook counts
 * allocated bytes down toward zero and then requests a VM interrupt, alongside the VM's own
 * instruction budget. ResetGame restores game-level state so the next input starts from the same
 * engine.
 */
#include "FuzzSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Background/Background_Main.h"
#include "Base/Console.h"
#include "Base/EngineExit.h"
#include "Base/MemoryManager.h"
#include "Buffer/Buffer_State.h"
#include "Code/Code.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/VM.h"
#include "Code/VariableAccess.h"
#include "Code/World.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Function/iPad/Platform_Registration.h"
#include "Game/Runner_State.h"
#include "Object/Object_Main.h"
#include "Object/Object_State.h"
#include "Option/Option_Main.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Platform/LoadSave.h"
#include "Room/Room_Class.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Main.h"
#include "Run/Run_Room.h"
#include "Run/Run_State.h"
#include "Runner/Engine_Wire.h"
#include "Runner/Runner_Form.h"
#include "Runner/Tarnwick.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Group.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_State.h"
#include "TimeLine/TimeLine_Main.h"
#include "host/HostPaths.h"

// The address sanitizer's allocation hooks; absent without it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                        void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace fuzz {
namespace {

// Empty until MakeFolders runs; the bundle and save paths end in '/', so file names are appended
// to them directly.
std::string g_root, g_bundle, g_save;

// What the running code may still allocate while a CodeBudget lives.
std::atomic<bool> g_countingBytes{false};
// Signed, so the count can go below zero once an allocation overshoots what is left.
std::atomic<s64> g_bytesLeft{0};

// Any thread, inside the allocator: atomics only.
void CountAllocation(const volatile void*, size_t size)
{
    if (!g_countingBytes.load(std::memory_order_relaxed)) return;
    // fetch_sub returns the count before subtracting, so counting continues while something stays
    // left. With 100 left, a 40-byte block leaves 60; a later 60-byte block fails 60 > 60, so it
    // spends the budget.
    if (g_bytesLeft.fetch_sub((s64)size, std::memory_order_relaxed) > (s64)size) return;
    // Counting is switched off before the request, so only the first overshoot asks for an
    // interrupt and later allocations pass untouched.
    g_countingBytes.store(false, std::memory_order_relaxed);
    VM_RequestInterrupt();
}

// Frees are not credited back, so the budget limits total bytes allocated, not bytes held.
void IgnoreFree(const volatile void*)
{
}

void MakeFolders()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tw-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX of pattern's own buffer, so pattern then holds the name of the
    // folder it made.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) {
        std::fprintf(stderr, "fuzz: cannot make a folder under %s\n", pattern.c_str());
        std::abort();
    }
    g_root = made;
    g_bundle = g_root + "/bundle/";
    g_save = g_root + "/save/";
    mkdir(g_bundle.c_str(), 0775);
    mkdir(g_save.c_str(), 0775);
    HostPaths_SetBundleRoot(g_bundle.c_str());
    HostPaths_SetSaveRoot(g_save.c_str());
    LoadSave_SetWorkingDirectory(nullptr);
}

void RemoveTree(const std::string& path, bool keepTop)
{
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            std::string child = path + "/" + e->d_name;
            struct stat st;
            // lstat does not follow links, so a link to a folder is unlinked rather than walked
            // into.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(child, false);
            else unlink(child.c_str());
        }
        closedir(dir);
    }
    // Children go first because rmdir only removes an empty folder; keepTop leaves the folder
    // itself, as ClearSaveFolder needs.
    if (!keepTop) rmdir(path.c_str());
}

void RemoveFolders()
{
    // Empty when MakeFolders never ran, so nothing is removed.
    if (!g_root.empty()) RemoveTree(g_root, false);
}

}  // namespace

void StartEngine()
{
    // Later calls do nothing, so a target may call this both from initialisation and for each
    // input.
    static bool started = false;
    if (started) return;
    started = true;
    if (std::getenv("TW_FUZZ_VERBOSE") == nullptr) {
        for (int level = 0; level < kConsoleLevelCount; ++level) Console_SetShown((ConsoleLevel)level, false);
    }
    MakeFolders();
    std::atexit(RemoveFolders);
    MemoryManager::Init();
    MemoryManager::SetBlockLimit(kBlockLimit);
    // The hook is a weak symbol that is null without the address sanitizer; then only the
    // instruction budget applies.
    if (__sanitizer_install_malloc_and_free_hooks != nullptr)
        __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    Engine_Wire(nullptr);
    InitTWLFunctions();
    Constants_RegisterBuiltins();
    OS_RegisterConstants();
    Game_RegisterConstants();
    VM_Init();
    Globals_Init();
    Code_Reset();
    Run_Reset();
    Room_Reset();
    Object_Reset();
}

CodeBudget::CodeBudget()
{
    // The byte count is set before counting is switched on, so the hook never counts against a
    // stale budget.
    g_bytesLeft.store(kByteBudget);
    g_countingBytes.store(true);
    VM_SetInstructionBudget(kInstructionBudget);
}

CodeBudget::~CodeBudget()
{
    g_countingBytes.store(false);
    VM_SetInstructionBudget(0);
    // A budget spent after the code's last instruction asks nothing of the next.
    VM_ClearInterrupt();
}

void WriteSeedsIfAsked(void (*write)(const char* dir))
{
    if (const char* dir = std::getenv("TW_FUZZ_WRITE_SEEDS")) {
        write(dir);
        // Exiting here keeps a seed-writing run from going on to fuzz.
        std::exit(0);
    }
}

int StartEngineOrWriteSeeds(void (*write)(const char* dir))
{
    StartEngine();
    WriteSeedsIfAsked(write);
    return 0;
}

void WriteSeedFile(const char* dir, const std::string& name, int first, const void* bytes, size_t size)
{
    std::string path = std::string(dir) + "/" + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        // The leading byte is written only when first is not negative.
        if (first >= 0) std::fputc(first, f);
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

const std::string& BundleFolder()
{
    return g_bundle;
}

const std::string& SaveFolder()
{
    return g_save;
}

namespace {

bool WriteWhole(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // With size 0 no write is attempted, so an empty file is still created; success needs the full
    // write and a clean fclose.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteSaveFile(const char* name, const uint8_t* data, size_t size)
{
    return WriteWhole(g_save + name, data, size);
}

void WriteBundleFile(const char* name, const uint8_t* data, size_t size)
{
    Require(WriteWhole(BundleFolder() + name, data, size), "cannot write into the bundle");
}

void ClearSaveFolder()
{
    RemoveTree(g_save, true);
}

char* TextCopy(const uint8_t* data, size_t size)
{
    // One extra byte for the terminator; size 0 yields an empty text.
    char* text = (char*)MEM_ALLOC(size + 1);
    if (size > 0) std::memcpy(text, data, size);
    text[size] = '\0';
    return text;
}

bool LoadGame(u8* data, u32 size)
{
    Globals_Init();
    // Load runs headless; PlayGame clears the flag before running code.
    g_Code.headless = true;
    try {
        Code_Load(data, size);
        // The && chain stops at the first preparation that fails.
        return LoadGameData() && Constants_DefineUserConstants() && Script_Prepare() && TimeLine_Prepare() &&
               Object_PrepareAll() && Room_Prepare();
    } catch (const EngineExit&) {
        return false;
    }
}

void PlayGame(int frames, bool start)
{
    g_Code.headless = false;
    g_Run.gameRunning = true;
    // The budget covers the start and every frame together, and is released when the function
    // returns.
    CodeBudget budget;
    try {
        if (start) StartGame();
        // Stops early once the game clears gameRunning.
        for (int i = 0; i < frames && g_Run.gameRunning; ++i) {
            DoAStep();
            Run_ActOnRoomCode();
        }
    } catch (const EngineExit&) {
    }
}

void ResetGame()
{
    // Deletes the current room only when it is not the one the store holds at currentIndex, so the
    // store's own room is not freed here.
    if (g_Room.current != RoomStore_Get(g_Room.currentIndex)) delete g_Room.current;
    Run_Reset();
    Room_Reset();
    Object_Reset();
    Script_Reset();
    TimeLine_Reset();
    Particle_FreeAll();
    Path_Reset();
    Code_ReleaseAll();
    Buffer_Reset();
    Support_Reset();
    Game_Reset();
    Sprite_Reset();
    Background_Reset();
    Font_FreeAll();
    Shader_Reset();
    Sound_FreeAll();
    AudioGroup_Reset();
    Extension_Reset();
    Option_Reset();
    Code_Reset();
    Globals_Init();
    LoadSave_SetWorkingDirectory(nullptr);
}

void Require(bool cond, const char* what)
{
    if (cond) return;
    // Aborting is what makes a failed property count as a finding.
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
