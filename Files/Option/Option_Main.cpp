/*
 * Reads the OPTN chunk into the single GameOptions record and passes on the options owned
 * elsewhere. The window colour goes to the graphics window, errors abort and strict variables go
 * to the code area, and the named constants go to Constants_SetUserConstants. Option_Load picks a
 * loader by the sign of the first word. Both loaders fill the same fields from different offsets,
 * then read the constant list after their fixed header.
 */
#include "Option/Option_Main.h"

#include <cstdlib>
#include <cstring>

#include "Base/MemoryManager.h"
#include "Code/Code_State.h"
#include "Code/Constants.h"
#include "Code/ErrorReport.h"
#include "Graphics/Graphics_Window.h"
#include "Game/Runner_State.h"
#include "Game/GameFile.h"
#include "Code/VariableList.h"

GameOptions g_Options = {};

namespace {

// Size of each layout's fixed part; its last word holds the constant count (offset 60 or 140),
// read at header - 4.
constexpr u32 kNewerHeader = 64;   // bytes before the constant list
constexpr u32 kOlderHeader = 144;

// Copies a text of the game file into *slot, reusing its block when large
// enough; offset 0 leaves the slot null.
void CopyText(char** slot, const char* text)
{
    if (text == nullptr) {
        MEM_FREE(*slot);
        *slot = nullptr;
        return;
    }
    size_t n = std::strlen(text) + 1;
    // A block at least n bytes long is overwritten in place; for example, a 12-byte block takes a
    // 6-character text (n = 7) without reallocating.
    if (*slot != nullptr && (size_t)MemoryManager::GetSize(*slot) >= n) {
        std::memcpy(*slot, text, n);
        return;
    }
    MEM_FREE(*slot);
    *slot = MEM_STRDUP(text);
}

// A text offset of the payload: 0, or a text inside the file.
bool TextOffsetOk(u32 offset)
{
    return offset == 0 || GameFile_Text(offset) != nullptr;
}

void InstallConstants()
{
    GameOptions& o = g_Options;
    Constants_SetUserConstants(o.constantCount, o.constantNames, o.constantValues);
}

// Reads count (name offset, value offset) pairs at list.
bool ReadConstants(const u8* list, int count)
{
    GameOptions& o = g_Options;
    // Every offset is checked before anything is written, so a bad list returns false and leaves
    // the previous constants in place.
    for (int i = 0; i < count; ++i)
        if (!TextOffsetOk(Read_U32(list + 8 * i)) || !TextOffsetOk(Read_U32(list + 8 * i + 4))) return false;
    // The arrays only grow; a shorter list reuses them, and entries past count keep their text
    // blocks for later loads.
    if (count > o.constantCapacity) {
        o.constantNames = (char**)MEM_REALLOC(o.constantNames, sizeof(char*) * (size_t)count);
        o.constantValues = (char**)MEM_REALLOC(o.constantValues, sizeof(char*) * (size_t)count);
        o.constantCapacity = count;
    }
    o.constantCount = count;
    for (int i = 0; i < count; ++i) {
        CopyText(&o.constantNames[i], GameFile_Text(Read_U32(list + 8 * i)));
        CopyText(&o.constantValues[i], GameFile_Text(Read_U32(list + 8 * i + 4)));
        const char* name = o.constantNames[i];
        // A missing value has no digits, so atoi makes that version 0.
        const char* value = o.constantValues[i] != nullptr ? o.constantValues[i] : "";
        if (name == nullptr) continue;
        if (std::strcmp(name, "VersionMajor") == 0) o.versionMajor = std::atoi(value);
        else if (std::strcmp(name, "VersionMinor") == 0) o.versionMinor = std::atoi(value);
    }
    InstallConstants();
    return true;
}

// The constant count and list after the fixed fields.
bool ReadConstantList(const u8* payload, u32 length, u32 header)
{
    s32 count = Read_S32(payload + header - 4);
    // A count of zero or less succeeds without touching the current list or calling
    // InstallConstants.
    if (count <= 0) return true;
    // The product is widened to 64 bits so a huge count cannot wrap. For example, 100 constants
    // need 800 bytes after the header, so an older payload must be at least 944 bytes long.
    if ((u64)count * 8 > length - header) return false;
    return ReadConstants(payload + header, count);
}

const u8* OptionData(u32 offset)
{
    return offset != 0 && GameFile_Contains(offset, 1) ? g_GameFile.data + offset : nullptr;
}

bool LoadNewer(const u8* p, u32 length)
{
    GameOptions& o = g_Options;
    if (length < kNewerHeader) return false;
    // Only version 2 of the newer layout is read.
    if (Read_S32(p + 4) != 2) return false;
    // Words 8 and 12 form one 64-bit flag set, low word first; flag 21 is bit 21 of word 8.
    u64 flags = (u64)Read_U32(p + 8) | ((u64)Read_U32(p + 12) << 32);
    auto bit = [flags](int n) { return ((flags >> n) & 1) != 0; };
    o.fullScreen = bit(0) && !g_Runner.inAWindow;
    o.flag1 = bit(1);
    o.audioEngine = bit(2);
    o.flag3 = bit(3);
    o.showCursor = bit(4);
    o.flag5 = bit(5);
    o.flag6 = bit(6);
    o.changeDisplay = bit(7);
    o.flag8 = bit(8);
    for (int i = 0; i < 6; ++i) o.flags9to14[i] = bit(9 + i);
    o.flag15 = bit(15);
    o.flag16 = bit(16);
    o.flag17 = bit(17);
    o.flag18 = bit(18);
    o.flag20 = bit(20);
    Code_SetErrorsAbort(bit(21));
    Code_SetStrictVariables(bit(22));
    // Below header version 5, flag 23 keeps whatever value it already had, since reset never sets
    // it.
    if (g_GameFile.headerVersion >= 5) o.flag23 = bit(23);
    o.flag24 = bit(24);
    o.flag25 = bit(25);
    o.value1 = Read_S32(p + 16);
    o.windowColour = Read_U32(p + 20);
    GR_Window_SetColour(o.windowColour);
    o.value2 = Read_S32(p + 24);
    o.value3 = Read_S32(p + 28);
    o.value4 = Read_S32(p + 32);
    o.value5 = Read_S32(p + 36);
    o.value6 = Read_S32(p + 40);
    o.data = OptionData(Read_U32(p + 52));
    // Value 7 is kept as 0 or 1 here, while reset sets it to 255.
    o.value7 = Read_S32(p + 56) != 0 ? 1 : 0;
    return ReadConstantList(p, length, kNewerHeader);
}

bool LoadOlder(const u8* p, u32 length)
{
    GameOptions& o = g_Options;
    if (length < kOlderHeader) return false;
    auto flag = [p](u32 at) { return Read_U32(p + at) != 0; };
    o.fullScreen = flag(0) && !g_Runner.inAWindow;
    o.flag1 = flag(4);
    o.audioEngine = flag(8);
    o.flag3 = flag(12);
    o.showCursor = flag(16);
    o.value1 = Read_S32(p + 20);
    o.flag5 = flag(24);
    o.flag6 = flag(28);
    o.windowColour = Read_U32(p + 32);
    GR_Window_SetColour(o.windowColour);
    o.changeDisplay = flag(36);
    o.value2 = Read_S32(p + 40);
    o.value3 = Read_S32(p + 44);
    o.value4 = Read_S32(p + 48);
    o.flag8 = flag(52);
    o.value5 = Read_S32(p + 56);
    for (int i = 0; i < 6; ++i) o.flags9to14[i] = flag(60 + 4 * (u32)i);
    o.value6 = Read_S32(p + 84);
    o.flag15 = flag(88);
    o.flag16 = flag(92);
    o.data = OptionData(Read_U32(p + 104));
    o.flag17 = flag(108);
    o.value7 = Read_S32(p + 112) != 0 ? 1 : 0;
    o.flag18 = flag(116);
    o.flag20 = flag(124);
    Code_SetErrorsAbort(flag(128));
    Code_SetStrictVariables(flag(132));
    if (g_GameFile.headerVersion >= 5) o.flag23 = flag(136);
    // The older layout carries no flags 24 and 25, so they are cleared.
    o.flag24 = false;
    o.flag25 = false;
    return ReadConstantList(p, length, kOlderHeader);
}

}  // namespace

void Option_Reset()
{
    GameOptions& o = g_Options;
    o.fullScreen = false;
    o.flag1 = false;
    o.audioEngine = false;
    o.flag3 = false;
    o.showCursor = true;
    o.value1 = 100;
    o.flag5 = false;
    o.flag6 = false;
    o.windowColour = 0xFFFFFF;
    o.changeDisplay = false;
    o.value2 = o.value3 = o.value4 = 0;
    o.flag8 = false;
    o.value5 = 0;
    for (bool& f : o.flags9to14) f = true;
    o.value6 = 0;
    o.flag15 = false;
    o.flag16 = true;
    o.flag24 = false;
    o.flag25 = false;
    o.data = nullptr;
    o.flag17 = false;
    o.value7 = 255;
    o.flag18 = true;
    o.flag20 = false;
    Code_SetErrorsAbort(false);
    Code_SetStrictVariables(false);
    o.versionMajor = 0;
    o.versionMinor = 0;
    o.constantCount = 0;
    // Installs the now empty constant list; the name and value arrays keep their blocks for the
    // next load.
    InstallConstants();
}

bool Option_Load(u8* payload, u32 length)
{
    // A payload too short for the marker word fails; a negative first word selects the newer
    // layout, anything else the older one.
    if (length < 4) return false;
    return Read_S32(payload) < 0 ? LoadNewer(payload, length) : LoadOlder(payload, length);
}
