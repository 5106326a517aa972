// Virtual keys: the table, options.ini, saved games, the touches that press
// them and their overlay.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/IniFile.h"
#include "Base/MemoryManager.h"
#include "Buffer/IBuffer.h"
#include "Code/Constants.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/CommonOpenGL/Graphics_DisplayM.h"
#include "Graphics_API/CommonOpenGL/Graphics_Matrix.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "IO/IO_Internal.h"
#include "IO/IO_Main.h"

namespace {

// Only entries 0..31 fit the touched mask.
constexpr int kMaskEntries = 32;

// Makes the table once: 128 free entries, each holding its own index.
void EnsureTable()
{
    // Each public function below calls this first, so the table is made at its first use and later
    // calls cost a single test.
    if (g_IO.virtualKeysMade) return;
    g_IO.virtualKeysMade = true;
    // Zeroed flags mark an entry free for IO_VirtualButton_FindFree.
    for (int i = 0; i < kIOVirtualKeys; ++i) {
        g_IO.virtualKeys[i] = IOVirtualButton{};
        g_IO.virtualKeys[i].index = (u16)i;
    }
    // IO_VirtualButton_Load may lower the count later; the table is never made again, so a lowered
    // count stays.
    g_IO.virtualKeyCount = kIOVirtualKeys;
}

int ConstantValue(const char* name)
{
    const VMValue* v = Constant_FindNoCase(name);
    // A missing name, a value that is not a real, or a non-finite real all give 0, the same as "no
    // key" or "no button".
    if (v == nullptr || v->Kind() != VALUE_REAL || !std::isfinite(v->real)) return 0;
    return (int)std::lrint(v->real);
}

bool Prefixed(const char* text, char a, char b)
{
    // The && stops at the first mismatch, so a text shorter than three characters ends at its
    // terminating zero: "M" fails at text[1].
    return text[0] == a && text[1] == b && text[2] == '_';
}

int ReadKey(const IniFile* ini, const char* section)
{
    // Key text: "MB_..." gives 0 (a button name, read by ReadButton), "VK_..." gives the
    // constant's value, and anything else gives its first byte, so "abc" gives 97, and a space or
    // control character gives 0.
    const char* text = ini->ReadString(section, "KEY", nullptr);
    if (text == nullptr || text[0] == '\0') return 0;
    if (Prefixed(text, 'M', 'B')) return 0;
    if (Prefixed(text, 'V', 'K')) return ConstantValue(text);
    unsigned char c = (unsigned char)text[0];
    return c <= ' ' ? 0 : c;
}

int ReadButton(const IniFile* ini, const char* section)
{
    // Only "MB_" names count; any other text leaves the button at 0.
    const char* text = ini->ReadString(section, "BUTTON", nullptr);
    if (text == nullptr || !Prefixed(text, 'M', 'B')) return 0;
    return ConstantValue(text);
}

// s16 and s32 fields of the save record.
bool Put(IBuffer* buffer, int type, double value)
{
    // Every field goes out as a real value with the requested width; true only when the buffer
    // reports kBufferOk.
    VMValue v{};
    v.real = value;
    return buffer->Write(type, &v) == kBufferOk;
}

bool Get(IBuffer* buffer, int type, s32* out)
{
    VMValue v{};
    int before = buffer->Position();
    // The read value is freed only on this failure path.
    if (buffer->Read(type, &v) != kBufferOk || v.Kind() != VALUE_REAL) {
        Value_Free(&v);
        return false;
    }
    // A read past the end leaves the position and gives -3.
    if (buffer->Position() == before) return false;
    *out = (s32)v.real;
    return true;
}

// Must match the order ReadEntry reads and the fields[] indices IO_VirtualButton_Load copies from.
constexpr int kEntryFields = 12;  // flags, index, then ten s32

bool ReadEntry(IBuffer* buffer, s32* fields)
{
    // Two s16 then ten s32, in save order; the first failing field ends the entry.
    if (!Get(buffer, eBufferType_S16, &fields[0]) || !Get(buffer, eBufferType_S16, &fields[1])) return false;
    for (int f = 2; f < kEntryFields; ++f)
        if (!Get(buffer, eBufferType_S32, &fields[f])) return false;
    return true;
}

}  // namespace

IOVirtualButton* IO_VirtualButton_Get(int index)
{
    EnsureTable();
    // Indexes at or above a count lowered by Load give null, even below 128.
    return index >= 0 && index < g_IO.virtualKeyCount ? &g_IO.virtualKeys[index] : nullptr;
}

int IO_VirtualButton_Count()
{
    EnsureTable();
    return g_IO.virtualKeyCount;
}

IOVirtualButton* IO_VirtualButton_FindFree()
{
    EnsureTable();
    // Free means flags exactly 0, so an entry with only the visible bit set is not free; the
    // lowest free index wins.
    for (int i = 0; i < g_IO.virtualKeyCount; ++i)
        if (g_IO.virtualKeys[i].flags == 0) return &g_IO.virtualKeys[i];
    return nullptr;
}

void IO_VirtualButton_Clear(int index)
{
    if (IOVirtualButton* b = IO_VirtualButton_Get(index); b != nullptr) b->flags = 0;
}

void IO_VirtualButton_ClearAll()
{
    EnsureTable();
    // Only the flags change; rectangles, keys and buttons stay, and each entry becomes free again.
    for (int i = 0; i < g_IO.virtualKeyCount; ++i) g_IO.virtualKeys[i].flags = 0;
}

bool IO_VirtualButton_Save(IBuffer* buffer)
{
    EnsureTable();
    // Header is version 851 then the count, then count entries; the ten s32 below are in the order
    // Load copies into fields[2..11].
    if (!Put(buffer, eBufferType_S32, kIOVirtualKeySaveVersion) || !Put(buffer, eBufferType_S32, g_IO.virtualKeyCount))
        return false;
    for (int i = 0; i < g_IO.virtualKeyCount; ++i) {
        const IOVirtualButton& b = g_IO.virtualKeys[i];
        const s32 fields[] = {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.button};
        if (!Put(buffer, eBufferType_S16, (s16)b.flags) || !Put(buffer, eBufferType_S16, (s16)b.index)) return false;
        for (s32 f : fields)
            if (!Put(buffer, eBufferType_S32, f)) return false;
    }
    return true;
}

bool IO_VirtualButton_Load(IBuffer* buffer)
{
    EnsureTable();
    s32 version = 0, count = 0;
    if (!Get(buffer, eBufferType_S32, &version) || version != kIOVirtualKeySaveVersion) return false;
    // Returning here leaves the table untouched.
    if (!Get(buffer, eBufferType_S32, &count) || count < 0 || count > kIOVirtualKeys) return false;
    // Checked whole before anything changes.
    int start = buffer->Position();
    s32 fields[kEntryFields];
    for (int i = 0; i < count; ++i)
        if (!ReadEntry(buffer, fields)) return false;
    buffer->Seek(eBufferSeek_Start, start);
    for (int i = 0; i < count; ++i) {
        // The first pass proved each entry reads, so the result is not checked again.
        ReadEntry(buffer, fields);
        IOVirtualButton& b = g_IO.virtualKeys[i];
        // Flags and index come from the record, not from i, and keep only their low 16 bits.
        b.flags = (u16)fields[0];
        b.index = (u16)fields[1];
        b.left = fields[2];
        b.top = fields[3];
        b.right = fields[4];
        b.bottom = fields[5];
        b.width = fields[6];
        b.height = fields[7];
        b.u = fields[8];
        b.v = fields[9];
        b.key = fields[10];
        b.button = fields[11];
    }
    // Entries past the saved count are not in use.
    for (int i = count; i < kIOVirtualKeys; ++i) {
        g_IO.virtualKeys[i] = IOVirtualButton{};
        g_IO.virtualKeys[i].index = (u16)i;
    }
    g_IO.virtualKeyCount = count;
    return true;
}

void IO_VirtualButton_ReadIni(IniFile* ini)
{
    if (ini == nullptr) return;
    EnsureTable();
    // The texture name is replaced on every call; a copy is kept and the previous one freed.
    int n = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
    MEM_FREE(g_IO.virtualKeyTexture);
    g_IO.virtualKeyTexture = texture != nullptr ? MEM_STRDUP(texture) : nullptr;
    for (int i = 0; i < n; ++i) {
        // Sections go into free entries in order, so with entries 0 and 1 already active,
        // IO_BUTTON_0 fills entry 2.
        IOVirtualButton* b = IO_VirtualButton_FindFree();
        if (b == nullptr) break;  // every later section would be skipped too
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        b->left = ini->ReadInt(section, "X", 0);
        b->top = ini->ReadInt(section, "Y", 0);
        b->width = ini->ReadInt(section, "W", 0);
        b->height = ini->ReadInt(section, "H", 0);
        b->u = ini->ReadInt(section, "U", 0);
        b->v = ini->ReadInt(section, "V", 0);
        // Right and bottom are exclusive edges: X 10, W 50 gives right 60, and touches at x 10..59
        // are inside.
        b->right = (s32)((s64)b->left + b->width);
        b->bottom = (s32)((s64)b->top + b->height);
        b->key = ReadKey(ini, section);
        b->button = ReadButton(ini, section);
        // Only the active bit is set, so entries read here are not drawn until something sets
        // kVirtualKeyVisible.
        b->flags = kVirtualKeyActive;
    }
    g_IO.clickOnTap = ini->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0);
}

int IO_ClickOnTap()
{
    return g_IO.clickOnTap;
}

void IO_VirtualButton_ProcessTouches()
{
    EnsureTable();
    const GRTouchTransform& t = GR_GetTouchTransform();
    // Entries from 32 on can never be touched, because the touched set is a 32-bit mask.
    int entries = g_IO.virtualKeyCount < kMaskEntries ? g_IO.virtualKeyCount : kMaskEntries;
    u32 mask = 0;
    for (TouchEvent& e : g_IO.touchEvents) {
        if ((e.flags & kTouchLive) == 0) continue;
        float fx = (float)e.x, fy = (float)e.y;
        // Affine map of the touch into the entries' coordinates: x' = m0*x + m2*y + m4, then
        // truncated toward zero.
        int x = (int)(t.m[0] * fx + t.m[2] * fy + t.m[4]);
        int y = (int)(t.m[1] * fx + t.m[3] * fy + t.m[5]);
        for (int i = 0; i < entries; ++i) {
            const IOVirtualButton& b = g_IO.virtualKeys[i];
            if ((b.flags & kVirtualKeyActive) != 0 && b.left <= x && x < b.right && b.top <= y && y < b.bottom)
                mask |= 1u << i;
        }
        // Clearing the record means each touch presses keys in one step only.
        e.flags = 0;
    }
    // Set bits are the entries whose touched state differs from the last step. Entry 3 touched in
    // both steps is held, touched only now is pressed, and touched only last step is released.
    u32 changedMask = g_IO.virtualKeyMask ^ mask;
    for (int i = 0; i < entries; ++i) {
        const IOVirtualButton& b = g_IO.virtualKeys[i];
        if ((b.flags & kVirtualKeyActive) == 0) continue;
        bool now = (mask >> i) & 1u, changed = (changedMask >> i) & 1u;
        bool pressed = now && changed, held = now && !changed, released = changed && !now;
        // Every active entry reports each step, even with all three flags false; a key of 0 means
        // a mouse button of device 0.
        if (b.key != 0) IO_OrKey(b.key, pressed, held, released);
        else IO_OrButton(b.button, pressed, held, released);
    }
    // Kept for the next step's comparison.
    g_IO.virtualKeyMask = mask;
}

void IO_VirtualButton_DrawAll()
{
    EnsureTable();
    int visible = 0;
    for (int i = 0; i < g_IO.virtualKeyCount; ++i)
        if ((g_IO.virtualKeys[i].flags & kVirtualKeyVisible) != 0) ++visible;
    // The visible count sizes the vertex allocation; nothing is done when there are none or
    // graphics are not ready.
    if (visible == 0 || !g_GraphicsDevice.initialised) return;

    const GRTouchTransform& t = GR_GetTouchTransform();
    float screenW = (float)GR_Window_GetWidth(), screenH = (float)GR_Window_GetHeight();
    // A non-positive gui size falls back to the window size; the port is the window less the
    // offset on both sides.
    float guiW = t.guiWidth > 0 ? (float)t.guiWidth : screenW;
    float guiH = t.guiHeight > 0 ? (float)t.guiHeight : screenH;
    float portW = screenW - 2.0f * t.portOffsetX, portH = screenH - 2.0f * t.portOffsetY;

    // The overlay is drawn in window pixels; the view is put back after.
    float view[16], projection[16];
    GR_Matrix_Get(MK_View, view);
    GR_Matrix_Get(MK_Projection, projection);
    ViewState saved = g_View;
    // Flushed first so batched drawing keeps the game's view; the overlay then uses the whole
    // window.
    Graphics::Flush();
    GR_SetView(0, 0, screenW, screenH, 0);

    // Six vertices, two triangles, per visible entry; if the allocation fails nothing is drawn,
    // but the view is still restored.
    auto* v = (TexturedVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatTextured, 6 * visible);
    if (v != nullptr) {
        for (int i = 0; i < g_IO.virtualKeyCount; ++i) {
            const IOVirtualButton& b = g_IO.virtualKeys[i];
            if ((b.flags & kVirtualKeyVisible) == 0) continue;
            // With guiW 1024, portW 2048 and offset 0, left 100 lands at window x 200.
            float l = t.portOffsetX + ((float)b.left / guiW) * portW;
            float r = t.portOffsetX + ((float)b.right / guiW) * portW;
            float top = t.portOffsetY + ((float)b.top / guiH) * portH;
            float bottom = t.portOffsetY + ((float)b.bottom / guiH) * portH;
            const float corners[6][2] = {{l, top}, {r, top}, {r, bottom}, {r, bottom}, {l, bottom}, {l, top}};
            for (const auto& c : corners) *v++ = TexturedVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
        }
    }
    // The overlay must be flushed under the window view, before the saved view and matrices are
    // put back.
    Graphics::Flush();
    GR_SetView(saved.x, saved.y, saved.w, saved.h, saved.angle);
    GR_Matrix_Set(MK_View, view);
    GR_Matrix_Set(MK_Projection, projection);
}
