// The vertex-buffer built-ins. The writers, vertex_submit and vertex_freeze
// come twice: checked variants that report every misuse as a fatal runtime
// error, and fast ones (release mode) that report nothing and do nothing for
// a handle that names no open buffer. Numbers are truncated toward zero.
#include "Function/Function_Vertex.h"

#include <algorithm>
#include <cstring>

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/RuntimeError.h"
#include "Function/Function_GameArgs.h"
#include "Graphics/Buffer_Vertex.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"

namespace {

// Every built-in below is declared through this macro, which gives each body the result, args and
// argc names it reads.
#define VERTEX_BUILTIN(name) GAME_GROUP_BUILTIN(name)

// vertex_create_buffer always uses this capacity; vertex_create_buffer_ext and
// vertex_create_buffer_from_buffer raise any smaller size to kMinCapacity.
constexpr u32 kDefaultCapacity = 32768;
constexpr u32 kMinCapacity = 256;

void Fatal(const char* message)
{
    // The message goes through "%s", so a percent sign in it is never read as a format directive;
    // callers return right after calling this.
    RuntimeError("%s", message);
}

bool AllReal(const VMValue* args, int argc)
{
    // Only VALUE_REAL passes, so an int32 or int64 argument fails this check even though it is
    // numeric.
    for (int i = 0; i < argc; ++i)
        if (args[i].Kind() != VALUE_REAL) return false;
    return true;
}

// The messages of a built-in's count and kind checks.
struct Checks {
    const char* count;
    const char* type;
};

// argc must be count and every argument a real.
bool Check(int argc, const VMValue* args, int count, const Checks& m)
{
    // The count is tested first, so args is never read past argc, and a wrong count is reported
    // even when the kinds are wrong too.
    if (argc != count) {
        Fatal(m.count);
        return false;
    }
    if (!AllReal(args, argc)) {
        Fatal(m.type);
        return false;
    }
    return true;
}

// An argument as a number: a real as it is (the writers' common case, read
// in place), anything else as the game groups read it.
inline double Num(const VMValue* args, int i)
{
    return args[i].Kind() == VALUE_REAL ? args[i].real : GameArg_Real(args, i);
}

s64 Int(const VMValue* args, int i)
{
    // Truncation goes toward zero, so -1.7 becomes -1 and 2.9 becomes 2.
    return Math_TruncToInt64(Num(args, i));
}

CVertexBuffer* BufferArg(const VMValue* args, int i)
{
    // A null result is treated everywhere below as a handle that names no buffer.
    return VertexBuffer_Get(Int(args, i));
}

// ---- Writers ----

enum Writer {
    // The enumerators index kWriters directly, so the two must keep the same order.
    W_Position,
    W_Position3D,
    W_Colour,
    W_Argb,
    W_TexCoord,
    W_Normal,
    W_Float1,
    W_Float2,
    W_Float3,
    W_Float4,
    W_UByte4,
};

struct WriterInfo {
    const char* name;
    u32 kind;
    u32 usage;
    int values;   // arguments after the handle
};

// The generic float and ubyte writers use kAnyUsage, while the named ones require that usage in
// the open format.
const WriterInfo kWriters[] = {
    {"vertex_position", VK_Float2, VU_Position, 2},
    {"vertex_position_3d", VK_Float3, VU_Position, 3},
    {"vertex_colour", VK_Colour, VU_Colour, 2},
    {"vertex_argb", VK_Colour, VU_Colour, 1},
    {"vertex_texcoord", VK_Float2, VU_TexCoord, 2},
    {"vertex_normal", VK_Float3, VU_Normal, 3},
    {"vertex_float1", VK_Float, kAnyUsage, 1},
    {"vertex_float2", VK_Float2, kAnyUsage, 2},
    {"vertex_float3", VK_Float3, kAnyUsage, 3},
    {"vertex_float4", VK_Float4, kAnyUsage, 4},
    {"vertex_ubyte4", VK_UByte4, kAnyUsage, 4},
};

// The element's bytes from the arguments after the handle; their count.
u32 Encode(Writer w, const VMValue* args, u8 out[16])
{
    // out holds at most four 4-byte values, which is the largest element any writer makes.
    const WriterInfo& info = kWriters[w];
    switch (info.kind) {
    case VK_Colour: {
        // vertex_colour folds its two values into one 32-bit word, and vertex_argb packs its
        // single value.
        u32 word = w == W_Argb ? Vertex_ArgbWord(Num(args, 1))
                               : Vertex_ColourWord(Num(args, 1), Num(args, 2));
        std::memcpy(out, &word, 4);
        return 4;
    }
    case VK_UByte4: {
        double values[4];
        for (int i = 0; i < 4; ++i) values[i] = Num(args, 1 + i);
        Vertex_UByte4(values, out);
        return 4;
    }
    default:
        // Every other kind writes each value as a 4-byte float in argument order, so
        // vertex_position_3d produces 12 bytes.
        for (int i = 0; i < info.values; ++i) {
            float f = (float)Num(args, 1 + i);
            std::memcpy(out + 4 * i, &f, 4);
        }
        return 4u * (u32)info.values;
    }
}

template <Writer W>
VERTEX_BUILTIN(F_WriteChecked)
{
    const WriterInfo& info = kWriters[W];
    // The checks run in order: argument count and kinds, then the buffer, then whether a builder
    // is open, and each failure is fatal.
    if (!Check(argc, args, info.values + 1,
               {"VERTEX BUILDER: Illegal argument count", "VERTEX BUILDER: Illegal argument type"}))
        return;
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr || vb->frozen) return Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
    // A zero openFormat means no vertex_begin has opened a builder on this buffer.
    if (vb->openFormat == 0) return Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    u8 bytes[16];
    Encode(W, args, bytes);
    // The write is matched against the open format by kind and usage, so the encoded size is not
    // needed here.
    switch (VertexBuffer_WriteChecked(vb, info.kind, info.usage, bytes)) {
    case VW_Written: break;
    case VW_NoElement: return Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    case VW_AlreadyWritten:
        return Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    case VW_NoRoom: return Fatal("VERTEX BUILDER: out of memory");
    }
}

template <Writer W>
VERTEX_BUILTIN(F_WriteFast)
{
    // A wrong count does nothing; arguments are not kind-checked, and non-real values are read
    // through GameArg_Real.
    if (argc != kWriters[W].values + 1) return;
    u8 bytes[16];
    u32 size = Encode(W, args, bytes);
    s64 handle = Int(args, 0);
    // Handles outside 0..INT32_MAX are dropped before the narrowing to int.
    if (handle >= 0 && handle <= INT32_MAX) VertexBuffer_WriteFast((int)handle, bytes, size);
}

// ---- Submit and freeze ----

bool IsTextureValue(const VMValue& v)
{
    u32 k = v.Kind();
    // These are the kinds that the checked vertex_submit accepts for its texture argument.
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}

// A texture value read as a 64-bit integer (reals truncated, saturating).
s64 TextureArg(const VMValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: return Math_TruncToInt64(v.real);
    case VALUE_INT32: return v.v32;
    case VALUE_INT64:
    case VALUE_PTR: return v.v64;
    // Only the fast submit can reach this case, because the checked one rejects other kinds first.
    default: return kNoTexture;
    }
}

VERTEX_BUILTIN(F_VertexSubmitChecked)
{
    // Result is set to -1 first, so every exit, including the fatal ones, leaves -1.
    Value_SetReal(result, -1);
    if (argc != 3) return Fatal("vertex_submit: Illegal argument count");
    if (args[0].Kind() != VALUE_REAL || args[1].Kind() != VALUE_REAL || !IsTextureValue(args[2]))
        return Fatal("vertex_submit: Illegal argument type");
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr) return Fatal("vertex_submit: Illegal vertex buffer specified.");
    if (vb->format == 0) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
    s64 type = Int(args, 1);
    // The primitive type must lie in PT_PointList..PT_TriangleStrip inclusive.
    if (type < PT_PointList || type > PT_TriangleStrip) return Fatal("vertex_submit: Primitive type error.");
    VertexBuffer_Submit(vb, (int)type, TextureArg(args[2]));
}

VERTEX_BUILTIN(F_VertexSubmitFast)
{
    Value_SetReal(result, -1);
    if (argc != 3) return;
    CVertexBuffer* vb = BufferArg(args, 0);
    // The fast variant does not check the format or the primitive type range before submitting.
    if (vb != nullptr) VertexBuffer_Submit(vb, (int)Math_TruncToInt32(GameArg_Real(args, 1)), TextureArg(args[2]));
}

VERTEX_BUILTIN(F_VertexFreezeChecked)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, 1, {"vertex_freeze: Illegal argument count", "vertex_freeze: Illegal argument type"}))
        return;
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr || vb->frozen) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
    // A buffer with an open builder cannot be frozen until vertex_end closes the builder.
    if (vb->openFormat != 0) return Fatal("vertex_freeze: must end the vertex builder first");
    VertexBuffer_Freeze(vb);
}

VERTEX_BUILTIN(F_VertexFreezeFast)
{
    Value_SetReal(result, -1);
    // A wrong count does nothing, and the fast variant does not test whether the buffer is already
    // frozen.
    CVertexBuffer* vb = argc == 1 ? BufferArg(args, 0) : nullptr;
    if (vb != nullptr) VertexBuffer_Freeze(vb);
}

// ---- Buffers ----

VERTEX_BUILTIN(F_VertexCreateBuffer)
{
    Value_SetReal(result, -1);
    if (argc != 0) return Fatal("vertex_create_buffer: Illegal argument count");
    Value_SetReal(result, VertexBuffer_Create(kDefaultCapacity));
}

VERTEX_BUILTIN(F_VertexCreateBufferExt)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, 1,
               {"vertex_create_buffer_ext: Illegal argument count", "vertex_create_buffer_ext: Illegal argument type"}))
        return;
    // The size as an unsigned integer: a negative one, or one past 32 bits
    // (never its low 32 bits), asks for more than a block can hold and
    // makes nothing.
    s64 asked = Int(args, 0);
    u32 size = asked >= 0 && asked <= (s64)UINT32_MAX ? (u32)asked : UINT32_MAX;
    // A request below the minimum is raised to it, so 100 becomes 256, while 1000 is kept as it
    // is.
    Value_SetReal(result, VertexBuffer_Create(size < kMinCapacity ? kMinCapacity : size));
}

VERTEX_BUILTIN(F_VertexDeleteBuffer)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, 1,
               {"vertex_delete_buffer: Illegal argument count", "vertex_delete_buffer: Illegal argument type"}))
        return;
    s64 handle = Int(args, 0);
    // The range test comes first so the int narrowing is exact; VertexBuffer_Delete returning
    // false also counts as an invalid buffer.
    if (handle < 0 || handle > INT32_MAX || !VertexBuffer_Delete((int)handle))
        Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

VERTEX_BUILTIN(F_VertexBegin)
{
    if (!Check(argc, args, 2, {"vertex_begin: Illegal argument count", "vertex_begin: Illegal argument type"}))
        return;
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr || vb->frozen) return Fatal("vertex_begin: Illegal vertex buffer specified.");
    // A format id is 32 bits: a number past them names none (never by its
    // low 32 bits).
    s64 format = Int(args, 1);
    if (format < 0 || format > (s64)UINT32_MAX || VertexFormat_Find((u32)format) == nullptr)
        return Fatal("vertex_begin: Illegal vertex format specified");
    // Only formats that VertexFormat_Find knows get here, so the builder opens in a format that
    // exists.
    VertexBuffer_Begin(vb, (u32)format);
}

VERTEX_BUILTIN(F_VertexEnd)
{
    if (!Check(argc, args, 1, {"vertex_end: Illegal argument count", "vertex_end: Illegal argument type"})) return;
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr || vb->frozen) return Fatal("vertex_end: Illegal vertex buffer specified.");
    // A false result means a vertex was only partly written.
    if (!VertexBuffer_End(vb)) Fatal("vertex_end: Must finish writing vertex before end.");
}

VERTEX_BUILTIN(F_VertexGetNumber)
{
    if (!Check(argc, args, 1,
               {"vertex_get_number: Illegal argument count", "vertex_get_number: Illegal argument type"}))
        return;
    CVertexBuffer* vb = BufferArg(args, 0);
    if (vb == nullptr) return Fatal("vertex_get_number: specified vertex buffer doesn't exists");
    Value_SetReal(result, vb->vertexCount);
}

VERTEX_BUILTIN(F_VertexGetBufferSize)
{
    Value_SetReal(result, -1);
    // A wrong count, a non-real argument and an unknown handle all end in this single fatal
    // message.
    CVertexBuffer* vb = argc == 1 && AllReal(args, 1) ? BufferArg(args, 0) : nullptr;
    if (vb == nullptr) return Fatal("Vertex Buffer index is out of range");
    Value_SetReal(result, vb->capacity);
}

// A new vertex buffer in a finished format over bytes: count vertices, the
// write offset at the end of the bytes.
int CreateFinished(u32 capacity, u32 format, u32 count, u32 writeOffset)
{
    // When creation fails, VertexBuffer_Get returns null for the handle it got, and the result is
    // -1.
    int handle = VertexBuffer_Create(capacity);
    CVertexBuffer* vb = VertexBuffer_Get(handle);
    if (vb == nullptr) return -1;
    // Setting format makes the buffer pass vertex_submit's format check without a vertex_begin and
    // vertex_end pair; openFormat is left as creation set it.
    vb->format = format;
    vb->vertexCount = count;
    vb->writeOffset = writeOffset;
    return handle;
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBuffer)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, 2,
               {"vertex_create_buffer_from_buffer: Illegal argument count",
                "vertex_create_buffer_from_buffer: Illegal argument type"}))
        return;
    IBuffer* buffer = Buffer_Get((int)Math_TruncToInt32(GameArg_Real(args, 0)));
    if (buffer == nullptr) return Fatal("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    u32 format = (u32)Int(args, 1);
    const VertexFormat* vf = VertexFormat_Find(format);
    if (vf == nullptr) return Fatal("vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    // The vertex count is floored: 100 used bytes with a stride of 24 give 4 vertices, and a zero
    // stride gives 0.
    u32 used = (u32)buffer->UsedSize();
    int handle = CreateFinished(used < kMinCapacity ? kMinCapacity : used, format,
                                vf->stride == 0 ? 0 : used / vf->stride, used);
    if (handle < 0) return Fatal("vertex_create_buffer_from_buffer: could not create vertex buffer");
    // Only the used bytes are copied, from the start of the source, even when the capacity was
    // raised to kMinCapacity.
    std::memcpy(VertexBuffer_Get(handle)->data, buffer->Data(), used);
    Value_SetReal(result, handle);
}

VERTEX_BUILTIN(F_VertexCreateBufferFromBufferExt)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, 4,
               {"vertex_create_buffer_from_buffer_ext: Illegal argument count",
                "vertex_create_buffer_from_buffer_ext: Illegal argument type"}))
        return;
    IBuffer* buffer = Buffer_Get((int)Math_TruncToInt32(GameArg_Real(args, 0)));
    if (buffer == nullptr) return Fatal("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
    u32 format = (u32)Int(args, 1);
    const VertexFormat* vf = VertexFormat_Find(format);
    if (vf == nullptr) return Fatal("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    s64 offset = Int(args, 2);
    s64 count = Int(args, 3);
    // A negative count or a size past what a block holds makes nothing.
    s64 capacity = count < 0 || count > INT32_MAX ? -1 : count * (s64)vf->stride;
    int handle = capacity < 0 || capacity > INT32_MAX ? -1 : CreateFinished((u32)capacity, format, (u32)count, (u32)capacity);
    if (handle < 0) return Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    // The offset is clamped into int range before the copy, and the last argument is true only for
    // a wrap-kind source buffer.
    Buffer_CopyRegion(VertexBuffer_Get(handle)->data, (int)capacity, buffer->Data(), buffer->Size(),
                      (int)std::clamp<s64>(offset, INT32_MIN, INT32_MAX), (int)capacity, 0, false,
                      buffer->Kind() == eBufferKind_Wrap);
    Value_SetReal(result, handle);
}

// The writers and the two built-ins that come in checked and fast variants.
struct Variants {
    const char* name;
    BuiltinFunction checked;
    BuiltinFunction fast;
    int argCount;
};

// The registered argument count is the writer's value count plus one for the buffer handle.
#define WRITER(w) {kWriters[w].name, F_WriteChecked<w>, F_WriteFast<w>, kWriters[w].values + 1}

const Variants kVariants[] = {
    WRITER(W_Position), WRITER(W_Position3D), WRITER(W_Colour), WRITER(W_Argb),   WRITER(W_TexCoord),
    WRITER(W_Normal),   WRITER(W_Float1),     WRITER(W_Float2), WRITER(W_Float3), WRITER(W_Float4),
    WRITER(W_UByte4),
    {"vertex_submit", F_VertexSubmitChecked, F_VertexSubmitFast, 3},
    {"vertex_freeze", F_VertexFreezeChecked, F_VertexFreezeFast, 1},
};

#undef WRITER

}  // namespace

void InitVertexFunctions()
{
    Builtin_Register("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Builtin_Register("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Builtin_Register("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Builtin_Register("vertex_begin", F_VertexBegin, 2);
    Builtin_Register("vertex_end", F_VertexEnd, 1);
    // vertex_position .. vertex_freeze, in their order.
    for (const Variants& v : kVariants) Builtin_Register(v.name, v.checked, v.argCount);
    Builtin_Register("vertex_get_number", F_VertexGetNumber, 1);
    Builtin_Register("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
    Builtin_Register("vertex_create_buffer_from_buffer", F_VertexCreateBufferFromBuffer, 2);
    Builtin_Register("vertex_create_buffer_from_buffer_ext", F_VertexCreateBufferFromBufferExt, 4);
}

void Vertex_RegisterWriters(int checked)
{
    // Each of the 13 names in kVariants gets its checked variant when checked is nonzero, and its
    // fast variant otherwise.
    for (const Variants& v : kVariants) Builtin_Replace(v.name, checked != 0 ? v.checked : v.fast);
}
