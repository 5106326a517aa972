/*
 * Keeps models in a global table, each a growing list of builder commands whose numeric fields
 * follow kModelCommandLayouts. Drawing replays the commands through the primitive builder with
 * g_D3DBuilder.recorder set, so the vertices land in a GraphicsRecorder cached for that texture
 * value. Later draws with the same texture reuse the recorder, recolouring it when the draw colour
 * has changed. Commands are saved as text and loaded back by a line reader and a number scanner
 * that store each field as float or integer according to its layout. Clearing, loading or
 * destroying a model frees its commands and all its recorders.
 */
#include "Graphics/Graphics_3D_Model.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string>

#include "Base/MathHelpers.h"
#include "Base/MemoryManager.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "Platform/LoadSave.h"
#include "Support/Support_FileTable.h"

// One letter per field: 'i' and 'b' are stored as integers, 'f' and 'r' as floats ('r' is rounded
// when replayed). The string length is the field count that AddCommand copies.
const char* const kModelCommandLayouts[kModelCommandKinds] = {
    "r",            // primitive begin: the primitive type
    "",             // primitive end
    "fff",          // vertex: x, y, z
    "fffif",        // + colour, alpha
    "fffff",        // + u, v
    "fffffif",      // + u, v, colour, alpha
    "ffffff",       // + nx, ny, nz
    "ffffffif",     // + nx, ny, nz, colour, alpha
    "ffffffff",     // + nx, ny, nz, u, v
    "ffffffffif",   // + nx, ny, nz, u, v, colour, alpha
    "ffffffff",     // block: x1, y1, z1, x2, y2, z2, hrepeat, vrepeat
    "ffffffffbi",   // cylinder: + closed, steps
    "ffffffffbi",   // cone
    "ffffffffi",    // ellipsoid: + steps
    "ffffffff",     // wall
    "ffffffff",     // floor
};

ModelTable g_Models = {nullptr, 0, 0};

namespace {

constexpr int kTableGrowth = 16;
constexpr int kFirstCommandCapacity = 32;
// Keeps the doubled capacity's byte size, capacity × sizeof(D3DModelCommand), within INT_MAX.
constexpr int kMaxCommands = INT_MAX / (int)sizeof(D3DModelCommand) / 2;

bool IsIntegerField(int kind, int value)
{
    if (kind < 0 || kind >= kModelCommandKinds) return false;
    const char* layout = kModelCommandLayouts[kind];
    // Indices past the layout's length count as float fields.
    return value < (int)std::strlen(layout) && (layout[value] == 'i' || layout[value] == 'b');
}

// Kinds whose vertices take the draw colour.
bool UsesDrawColour(int kind)
{
    // These are the colourless vertex kinds and every shape; the colour kinds carry their own
    // colour.
    return kind == MC_Vertex || kind == MC_VertexTexture || kind == MC_VertexNormal ||
           kind == MC_VertexNormalTexture || (kind >= MC_Block && kind <= MC_Floor);
}

void FreeRecorders(D3DModel* m)
{
    for (GraphicsRecorder* r = m->head; r != nullptr;) {
        GraphicsRecorder* next = r->next;
        delete r;
        r = next;
    }
    m->head = m->tail = nullptr;
    m->recorderCount = 0;
}

void ClearModel(D3DModel* m)
{
    MEM_FREE(m->commands);
    m->commands = nullptr;
    m->count = m->capacity = 0;
    FreeRecorders(m);
}

void Replay(const D3DModelCommand& c, s64 texture)
{
    const D3DModelValue* v = c.values;
    auto f = [v](int i) { return v[i].f; };
    // Fields marked integer in the layout are read from .i, the rest from .f; unknown kinds are
    // skipped.
    switch (c.kind) {
    // The primitive type is stored as a float and rounded back to an int here.
    case MC_PrimitiveBegin: GR_D3D_PrimitiveBegin(Math_RoundToInt32(f(0)), texture); break;
    case MC_PrimitiveEnd: GR_D3D_PrimitiveEnd(); break;
    case MC_Vertex: GR_D3D_Vertex(f(0), f(1), f(2)); break;
    case MC_VertexColour: GR_D3D_VertexColour((u32)v[3].i, f(0), f(1), f(2), f(4)); break;
    case MC_VertexTexture: GR_D3D_VertexTexture(f(0), f(1), f(2), f(3), f(4)); break;
    case MC_VertexTextureColour:
        GR_D3D_VertexTextureColour((u32)v[5].i, f(0), f(1), f(2), f(3), f(4), f(6));
        break;
    case MC_VertexNormal: GR_D3D_VertexNormal(f(0), f(1), f(2), f(3), f(4), f(5)); break;
    case MC_VertexNormalColour:
        GR_D3D_VertexNormalColour((u32)v[6].i, f(0), f(1), f(2), f(3), f(4), f(5), f(7));
        break;
    case MC_VertexNormalTexture: GR_D3D_VertexNormalTexture(f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case MC_VertexNormalTextureColour:
        GR_D3D_VertexNormalTextureColour((u32)v[8].i, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(9));
        break;
    case MC_Block: GR_D3D_DrawBlock(texture, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case MC_Cylinder:
        GR_D3D_DrawCylinder(texture, v[8].i != 0, v[9].i, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case MC_Cone:
        GR_D3D_DrawCone(texture, v[8].i != 0, v[9].i, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7));
        break;
    case MC_Ellipsoid: GR_D3D_DrawEllipsoid(texture, v[8].i, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case MC_Wall: GR_D3D_DrawWall(texture, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
    case MC_Floor: GR_D3D_DrawFloor(texture, f(0), f(1), f(2), f(3), f(4), f(5), f(6), f(7)); break;
    default: break;
    }
}

// A recorder for the texture value, filled by replaying the commands.
GraphicsRecorder* Record(D3DModel* m, s64 texture)
{
    GraphicsRecorder* r = new GraphicsRecorder;
    r->textureKey = texture;
    // The key holds the draw colour at recording time, with the mark bit cleared the same way the
    // builder clears it.
    r->colourKey = GR_GetDrawColour() & ~kExplicitColourMark;
    r->prev = m->tail;
    if (m->tail != nullptr) m->tail->next = r;
    else m->head = r;
    m->tail = r;
    m->recorderCount++;

    bool drawColour = false;
    // While this is set, HandOn sends staged vertices to the recorder instead of the batch.
    g_D3DBuilder.recorder = r;
    for (int i = 0; i < m->count; ++i) {
        Replay(m->commands[i], texture);
        drawColour = drawColour || UsesDrawColour(m->commands[i].kind);
    }
    g_D3DBuilder.recorder = nullptr;
    // A model with only explicitly coloured vertices gets colour key 0.
    if (!drawColour) r->colourKey = 0;
    return r;
}

// ---- Reading the file ----

// Lines of the file: runs of characters other than '\n', '\r' and NUL.
class LineReader {
public:
    LineReader(const u8* text, int size) : m_at((const char*)text), m_end((const char*)text + size) {}

    // The next line; false when there is none.
    bool Next(std::string* line)
    {
        while (m_at < m_end && IsBreak(*m_at)) ++m_at;
        if (m_at >= m_end) return false;
        const char* start = m_at;
        while (m_at < m_end && !IsBreak(*m_at)) ++m_at;
        line->assign(start, (size_t)(m_at - start));
        return true;
    }

private:
    static bool IsBreak(char c) { return c == '\n' || c == '\r' || c == '\0'; }
    const char* m_at;
    const char* m_end;
};

// Numbers as "%d" and "%f" read them, one after the other; a number that
// is missing or malformed ends the line.
class NumberScanner {
public:
    explicit NumberScanner(const std::string& line) : m_at(line.data()), m_end(line.data() + line.size()) {}

    bool Int(s32* out)
    {
        SkipSpace();
        const char* p = m_at;
        bool negative = false;
        if (p < m_end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        s64 value = 0;
        const char* digits = p;
        for (; p < m_end && *p >= '0' && *p <= '9'; ++p)
            if (value <= INT_MAX) value = value * 10 + (*p - '0');
        if (p == digits) return false;
        value = negative ? -value : value;
        *out = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : (s32)value);
        m_at = p;
        return true;
    }

    bool Float(float* out)
    {
        SkipSpace();
        const char* p = m_at;
        if (p < m_end && *p == '+') ++p;
        // std::from_chars accepts no leading '+', so it is skipped first. An out-of-range number
        // is consumed but leaves *out unchanged, which is 0 in ParseCommand.
        std::from_chars_result r = std::from_chars(p, m_end, *out);
        if (r.ec == std::errc::invalid_argument) return false;
        m_at = r.ptr;
        return true;
    }

private:
    void SkipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\v' || *m_at == '\f')) ++m_at;
    }
    const char* m_at;
    const char* m_end;
};

D3DModelCommand ParseCommand(const std::string& line)
{
    D3DModelCommand c = {};
    NumberScanner scan(line);
    // A line without a leading integer yields an all-zero command: kind 0, the primitive-begin
    // layout, with type 0.
    if (!scan.Int(&c.kind)) return c;
    float numbers[kModelCommandValues] = {};
    for (float& n : numbers)
        if (!scan.Float(&n)) break;
    for (int i = 0; i < kModelCommandValues; ++i) {
        // Integer fields are truncated: "3.7" gives 3. Save writes integers as reals, so "12.0000"
        // reads back as 12.
        if (IsIntegerField(c.kind, i)) c.values[i].i = Math_TruncToInt32((double)numbers[i]);
        else c.values[i].f = numbers[i];
    }
    return c;
}

}  // namespace

// ---- The table ----

void GR_Model_Reset()
{
    // Destroy frees each model and nulls its slot before the array itself is freed.
    for (int i = 0; i < g_Models.count; ++i) GR_Model_Destroy(i);
    MEM_FREE(g_Models.models);
    g_Models = ModelTable{nullptr, 0, 0};
}

int GR_Model_Create()
{
    ModelTable& t = g_Models;
    int id = 0;
    while (id < t.count && t.models[id] != nullptr) ++id;
    if (id == t.count) {
        if (t.count == t.capacity) {
            // The table grows by 16 slots, copying the old pointers into a new array.
            int capacity = t.capacity + kTableGrowth;
            D3DModel** models = (D3DModel**)MEM_ALLOC((size_t)capacity * sizeof(D3DModel*));
            if (t.count > 0) std::memcpy(models, t.models, (size_t)t.count * sizeof(D3DModel*));
            MEM_FREE(t.models);
            t.models = models;
            t.capacity = capacity;
        }
        t.count++;
    }
    D3DModel* m = (D3DModel*)MEM_ALLOC(sizeof(D3DModel));
    *m = D3DModel{0, 0, nullptr, nullptr, nullptr, 0};
    t.models[id] = m;
    return id;
}

D3DModel* GR_Model_Get(int id)
{
    return (id >= 0 && id < g_Models.count) ? g_Models.models[id] : nullptr;
}

void GR_Model_Destroy(int id)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr) return;
    ClearModel(m);
    MEM_FREE(m);
    g_Models.models[id] = nullptr;
}

void GR_Model_Clear(int id)
{
    D3DModel* m = GR_Model_Get(id);
    if (m != nullptr) ClearModel(m);
}

void GR_Model_AddCommand(int id, const D3DModelCommand& command)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr) return;
    if (m->count == m->capacity) {
        // Once the cap is reached, further commands are dropped without notice.
        if (m->count >= kMaxCommands) return;
        int capacity = m->count == 0 ? kFirstCommandCapacity : m->count * 2;
        m->commands = (D3DModelCommand*)MEM_REALLOC(m->commands, (size_t)capacity * sizeof(D3DModelCommand));
        m->capacity = capacity;
    }
    D3DModelCommand& c = m->commands[m->count++];
    // Zeroed first so fields past the layout's length read as 0; an unknown kind copies no values.
    c = D3DModelCommand{};
    c.kind = command.kind;
    int used = (command.kind >= 0 && command.kind < kModelCommandKinds)
                   ? (int)std::strlen(kModelCommandLayouts[command.kind])
                   : 0;
    for (int i = 0; i < used; ++i) c.values[i] = command.values[i];
}

void GR_Model_Draw(int id, s64 texture, float x, float y, float z)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr) return;
    GraphicsRecorder* r = m->head;
    while (r != nullptr && r->textureKey != texture) r = r->next;
    u32 colour = GR_GetDrawColour() & ~kExplicitColourMark;
    // The first draw with a texture value records the model for it; later draws reuse that
    // recording.
    if (r == nullptr) r = Record(m, texture);
    else if (r->colourKey != colour) r->Recolour(colour);
    // Resolved at every draw: the texture may have been freed since.
    r->texture = GR_D3D_TextureOf(texture);
    r->Draw(x, y, z);
}

// ---- The file ----

bool GR_Model_Save(int id, const char* path)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr || path == nullptr) return false;
    // The header is the format line followed by the command count.
    std::string text = std::string(kModelFileFormat) + "\n" + std::to_string(m->count) + "\n";
    char number[64];
    for (int i = 0; i < m->count; ++i) {
        const D3DModelCommand& c = m->commands[i];
        text += std::to_string(c.kind);
        for (int k = 0; k < kModelCommandValues; ++k) {
            double value = IsIntegerField(c.kind, k) ? (double)c.values[k].i : (double)c.values[k].f;
            // Every command writes all kModelCommandValues fields with four decimals, so floats
            // are rounded to 0.0001 on a save and load.
            File_FormatReal(number, sizeof number, " %10.4f", value);
            text += number;
        }
        text += "\n";
    }
    // The writer takes an int length.
    if (text.size() > (size_t)INT_MAX) return false;
    return LoadSave_WriteSaveFile(path, text.data(), (int)text.size());
}

bool GR_Model_Load(int id, const char* path)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr) return false;
    // The model is emptied even when the path is null or the read fails.
    ClearModel(m);
    if (path == nullptr) return false;
    int size = 0;
    u8* data = LoadSave_ReadFile(path, &size);
    if (data == nullptr) return false;
    bool ok = GR_Model_LoadText(id, data, size);
    MEM_FREE(data);
    return ok;
}

bool GR_Model_LoadText(int id, const u8* text, int size)
{
    D3DModel* m = GR_Model_Get(id);
    if (m == nullptr) return false;
    ClearModel(m);
    if (text == nullptr || size <= 0) return false;
    LineReader lines(text, size);
    std::string line;
    // The first line must match kModelFileFormat exactly; otherwise the model stays empty and
    // false is returned.
    if (!lines.Next(&line) || line != kModelFileFormat) return false;
    s32 count = 0;
    // A missing or unreadable count leaves 0, so nothing is added but the load still returns true.
    if (lines.Next(&line)) NumberScanner(line).Int(&count);
    // Reading stops at count lines or at the end of the text; a short file still returns true, and
    // extra lines are ignored.
    for (int i = 0; i < count && lines.Next(&line); ++i) GR_Model_AddCommand(id, ParseCommand(line));
    return true;
}
