// The buffer_* built-ins: check the arguments, find the buffer, call it.
//
// Every built-in presets its result, then checks the argument count, then
// the argument kinds (numbers must be reals exactly, names and texts
// strings), then the handle; a failed check is a non-fatal runtime error
// report and leaves the preset result. Handles and other numbers are
// truncated toward zero. Operations on a valid buffer report nothing: their
// failures show in the result; but a buffer that cannot be made or resized
// (a size no block takes, or no memory for it) is reported by buffer_create
// and buffer_resize.
#include "Function/Function_Buffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Buffer/Buffer_Surface.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/ErrorReport.h"

namespace {

#define BUFFER_BUILTIN(name) void name(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)

// The texts of the argument checks of one built-in.
struct Messages {
    const char* count;
    const char* type;
    const char* index;
};

constexpr Messages kPlain = {"Illegal argument count", "Illegal argument type", "Illegal Buffer Index"};
constexpr Messages kCreate = {"buffer_create: Illegal argument count", "buffer_create: Illegal argument type",
                              nullptr};
constexpr Messages kCopy = {"Illegal argument count", "Illegal argument type", "Illegal Source Buffer Index"};
constexpr Messages kAddress = {"buffer_get_address: Illegal argument count",
                               "buffer_get_address: Illegal argument type",
                               "buffer_get_address: Illegal Buffer Index"};
constexpr Messages kGetSurface = {"Error in buffer_get_surface(): Illegal argument count",
                                  "Error in buffer_get_surface(): Illegal argument type",
                                  "Error in buffer_get_surface(): Illegal Buffer Index"};
constexpr Messages kSetSurface = {"Error in buffer_set_surface(): Illegal argument count",
                                  "Error in buffer_set_surface(): Illegal argument type",
                                  "Error in buffer_set_surface(): Illegal Buffer Index"};

constexpr const char* kCannotLoad = "Cannot load buffer file";

void Report(const char* text)
{
    ReportRuntimeError(text, false);
}

// A report that names a number.
void ReportFailure(const char* format, int number)
{
    char text[96];
    std::snprintf(text, sizeof text, format, number);
    Report(text);
}

// The argument count and kinds. shape holds one letter per argument: 'r' a
// real (kind real exactly), 's' a string, '-' any kind.
bool Check(int argc, const VMValue* args, const char* shape, const Messages& m)
{
    if (argc != (int)std::strlen(shape)) {
        Report(m.count);
        return false;
    }
    for (int i = 0; i < argc; ++i) {
        u32 kind = args[i].Kind();
        if ((shape[i] == 'r' && kind != VALUE_REAL) || (shape[i] == 's' && kind != VALUE_STRING)) {
            Report(m.type);
            return false;
        }
    }
    return true;
}

// A real argument truncated toward zero (saturating; NaN 0).
int Int(const VMValue* args, int i)
{
    double d = args[i].real;
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return (int)d;
}

// The buffer a real argument names; null for NaN and numbers outside the
// table.
IBuffer* Find(const VMValue* args, int i)
{
    double d = args[i].real;
    if (!(d > -2147483649.0 && d < 2147483648.0)) return nullptr;
    return Buffer_Get((int)d);
}

IBuffer* FindOrReport(const VMValue* args, int i, const Messages& m)
{
    IBuffer* buffer = Find(args, i);
    if (buffer == nullptr) Report(m.index);
    return buffer;
}

// The checks of most built-ins: the shape, then the buffer of argument 0.
IBuffer* Checked(int argc, const VMValue* args, const char* shape, const Messages& m = kPlain)
{
    if (!Check(argc, args, shape, m)) return nullptr;
    return FindOrReport(args, 0, m);
}

// A new buffer filled by fill (a new empty grow buffer of alignment 1) into
// the table; its handle, or -1 with "Cannot load buffer file".
template <typename Fill>
int AddFilled(Fill fill)
{
    IBuffer* buffer = new Buffer_Standard();
    if (!fill(buffer)) {
        IBuffer::Destroy(buffer);
        Report(kCannotLoad);
        return -1;
    }
    int handle = Buffer_Add(buffer);
    if (handle < 0) IBuffer::Destroy(buffer);
    return handle;
}

BUFFER_BUILTIN(F_BUFFER_Create)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, "rrr", kCreate)) return;
    int size = Int(args, 0);
    int alignment = Int(args, 2);
    // Sizes a block cannot take are refused as well (else the buffer would
    // silently be empty).
    if (size < 1 || size > kBufferMaxSize) {
        Report("buffer_create: Illegal size");
        return;
    }
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Report("buffer_create: Illegal alignment size");
        return;
    }
    int kind = Int(args, 1);
    result->real = Buffer_Create(size, kind, alignment);
    // (An unknown kind was reported by Buffer_Create.)
    if (result->real < 0 && kind >= eBufferKind_Fixed && kind <= eBufferKind_VBuffer)
        ReportFailure("buffer_create: no memory for a buffer of %d bytes", size);
}

BUFFER_BUILTIN(F_BUFFER_Delete)
{
    if (!Check(argc, args, "r", kPlain)) return;
    double d = args[0].real;
    if (Find(args, 0) == nullptr) return;
    if (!Buffer_Free((int)d)) Report("Cannot delete buffer, it's in use");
}

BUFFER_BUILTIN(F_BUFFER_Write)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, "rr-", kPlain)) return;
    int type = Int(args, 1);
    bool text = type == eBufferType_String || type == eBufferType_Text;
    if (args[2].Kind() != (text ? VALUE_STRING : VALUE_REAL)) {
        Report("Wrong twl type for buffer type");
        return;
    }
    IBuffer* buffer = FindOrReport(args, 0, kPlain);
    if (buffer != nullptr) result->real = buffer->Write(type, &args[2]);
}

BUFFER_BUILTIN(F_BUFFER_Read)
{
    IBuffer* buffer = Checked(argc, args, "rr");
    if (buffer != nullptr) buffer->Read(Int(args, 1), result);
}

BUFFER_BUILTIN(F_BUFFER_Poke)
{
    // A text type never gets a text here: Poke then writes nothing.
    IBuffer* buffer = Checked(argc, args, "rrrr");
    if (buffer != nullptr) buffer->Poke(Int(args, 1), Int(args, 2), &args[3]);
}

BUFFER_BUILTIN(F_BUFFER_Peek)
{
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) buffer->Peek(Int(args, 1), Int(args, 2), result);
}

BUFFER_BUILTIN(F_BUFFER_Seek)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) result->real = buffer->Seek(Int(args, 1), Int(args, 2));
}

BUFFER_BUILTIN(F_BUFFER_Save)
{
    IBuffer* buffer = Checked(argc, args, "rs");
    if (buffer != nullptr) buffer->Save(args[1].str, 0, -1);
}

BUFFER_BUILTIN(F_BUFFER_Save_Ext)
{
    IBuffer* buffer = Checked(argc, args, "rsrr");
    if (buffer != nullptr) buffer->Save(args[1].str, Int(args, 2), Int(args, 3));
}

BUFFER_BUILTIN(F_BUFFER_Load)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, "s", kPlain)) return;
    const char* name = args[0].str;
    result->real = AddFilled([name](IBuffer* b) { return b->LoadFromFile(name, 0, -1, 0); });
}

BUFFER_BUILTIN(F_BUFFER_Load_Ext)
{
    IBuffer* buffer = Checked(argc, args, "rsr");
    if (buffer != nullptr) buffer->LoadFromFile(args[1].str, 0, -1, Int(args, 2));
}

BUFFER_BUILTIN(F_BUFFER_Load_Partial)
{
    IBuffer* buffer = Checked(argc, args, "rsrrr");
    if (buffer != nullptr) buffer->LoadFromFile(args[1].str, Int(args, 2), Int(args, 3), Int(args, 4));
}

BUFFER_BUILTIN(F_BUFFER_Copy)
{
    if (!Check(argc, args, "rrrrr", kCopy)) return;
    IBuffer* source = Find(args, 0);
    IBuffer* destination = Find(args, 3);
    if (source == nullptr || destination == nullptr) {
        Report(kCopy.index);
        return;
    }
    if (source == destination) {
        Report("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(Int(args, 1), Int(args, 2), destination, Int(args, 4));
}

BUFFER_BUILTIN(F_BUFFER_Fill)
{
    IBuffer* buffer = Checked(argc, args, "rrrrr");
    if (buffer != nullptr) buffer->Fill(Int(args, 1), Int(args, 4), Int(args, 2), &args[3]);
}

BUFFER_BUILTIN(F_BUFFER_Get_Size)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "r");
    if (buffer != nullptr) result->real = buffer->Size();
}

BUFFER_BUILTIN(F_BUFFER_Tell)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "r");
    if (buffer != nullptr) result->real = buffer->Position();
}

BUFFER_BUILTIN(F_BUFFER_Resize)
{
    IBuffer* buffer = Checked(argc, args, "rr");
    if (buffer == nullptr) return;
    int size = Int(args, 1);
    // A refused size or a block that cannot be had leaves the buffer as it
    // was; the game hears of it here, not through a size that stayed. NaN
    // and the infinities are no size (NaN would read as 0); the report
    // names the size as given (Value_Int32ArgText), not the int32 a number
    // past int32 is held at.
    if (!std::isfinite(args[1].real) || size < 0 || size > kBufferMaxSize) {
        char given[kNumberTextSize];
        char text[kNumberTextSize + 32];
        std::snprintf(text, sizeof text, "buffer_resize: Illegal size %s", Value_Int32ArgText(&args[1], given));
        Report(text);
    } else if (!buffer->Resize(size)) ReportFailure("buffer_resize: no memory for a buffer of %d bytes", size);
}

BUFFER_BUILTIN(F_BUFFER_MD5)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) buffer->MD5(result, Int(args, 1), Int(args, 2));
}

BUFFER_BUILTIN(F_BUFFER_SHA1)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) buffer->SHA1(result, Int(args, 1), Int(args, 2));
}

BUFFER_BUILTIN(F_BUFFER_Base64_Encode)
{
    Value_SetReal(result, -1);
    IBuffer* buffer = Checked(argc, args, "rrr");
    if (buffer != nullptr) buffer->Base64Encode(result, Int(args, 1), Int(args, 2));
}

BUFFER_BUILTIN(F_BUFFER_Base64_Decode)
{
    Value_SetReal(result, -1);
    if (!Check(argc, args, "s", kPlain)) return;
    const char* text = args[0].str;
    result->real = AddFilled([text](IBuffer* b) { return b->Base64Decode(text, 0, -1); });
}

BUFFER_BUILTIN(F_BUFFER_Base64_Decode_Ext)
{
    IBuffer* buffer = Checked(argc, args, "rsr");
    if (buffer != nullptr) buffer->Base64Decode(args[1].str, Int(args, 2), -1);
}

BUFFER_BUILTIN(F_BUFFER_Sizeof)
{
    Value_SetReal(result, -1);
    if (Check(argc, args, "r", kPlain)) result->real = Buffer_SizeOfType(Int(args, 0));
}

BUFFER_BUILTIN(F_BUFFER_Get_Address)
{
    Value_Free(result);
    result->kind = VALUE_PTR;
    result->ptr = nullptr;
    IBuffer* buffer = Checked(argc, args, "r", kAddress);
    if (buffer != nullptr) result->ptr = buffer->Data();
}

// The checks of both surface built-ins; the buffer, or null after a report.
IBuffer* SurfaceBuffer(int argc, const VMValue* args, const Messages& m, const char* noSurface)
{
    IBuffer* buffer = Checked(argc, args, "rrrrr", m);
    if (buffer == nullptr) return nullptr;
    if (!BufferSurface_Exists(Int(args, 1))) {
        Report(noSurface);
        return nullptr;
    }
    return buffer;
}

BUFFER_BUILTIN(F_BUFFER_Get_Surface)
{
    Value_SetReal(result, -1);
    IBuffer* buffer =
        SurfaceBuffer(argc, args, kGetSurface, "Error in buffer_get_surface(): surface does not exist");
    if (buffer != nullptr) buffer->GetSurface(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

BUFFER_BUILTIN(F_BUFFER_Set_Surface)
{
    Value_SetReal(result, -1);
    IBuffer* buffer =
        SurfaceBuffer(argc, args, kSetSurface, "Error in buffer_set_surface(): surface does not exist");
    if (buffer != nullptr) buffer->SetSurface(Int(args, 1), Int(args, 3));
}

}  // namespace

void InitBufferFunctions()
{
    Builtin_Register("buffer_create", F_BUFFER_Create, 3);
    Builtin_Register("buffer_delete", F_BUFFER_Delete, 1);
    Builtin_Register("buffer_write", F_BUFFER_Write, 3);
    Builtin_Register("buffer_read", F_BUFFER_Read, 2);
    Builtin_Register("buffer_poke", F_BUFFER_Poke, 4);
    Builtin_Register("buffer_peek", F_BUFFER_Peek, 3);
    Builtin_Register("buffer_seek", F_BUFFER_Seek, 3);
    Builtin_Register("buffer_save", F_BUFFER_Save, 2);
    Builtin_Register("buffer_save_ext", F_BUFFER_Save_Ext, 4);
    Builtin_Register("buffer_load", F_BUFFER_Load, 1);
    Builtin_Register("buffer_load_ext", F_BUFFER_Load_Ext, 3);
    Builtin_Register("buffer_load_partial", F_BUFFER_Load_Partial, 5);
    Builtin_Register("buffer_save_async", F_BUFFER_Save_Async, 4);
    Builtin_Register("buffer_load_async", F_BUFFER_Load_Async, 4);
    Builtin_Register("buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1);
    Builtin_Register("buffer_async_group_end", F_BUFFER_Async_Group_End, 0);
    Builtin_Register("buffer_async_group_option", F_BUFFER_Async_Group_Option, 2);
    Builtin_Register("buffer_copy", F_BUFFER_Copy, 5);
    Builtin_Register("buffer_fill", F_BUFFER_Fill, 5);
    Builtin_Register("buffer_get_size", F_BUFFER_Get_Size, 1);
    Builtin_Register("buffer_tell", F_BUFFER_Tell, 1);
    Builtin_Register("buffer_resize", F_BUFFER_Resize, 2);
    Builtin_Register("buffer_md5", F_BUFFER_MD5, 3);
    Builtin_Register("buffer_sha1", F_BUFFER_SHA1, 3);
    Builtin_Register("buffer_base64_encode", F_BUFFER_Base64_Encode, 3);
    Builtin_Register("buffer_base64_decode", F_BUFFER_Base64_Decode, 1);
    Builtin_Register("buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3);
    Builtin_Register("buffer_sizeof", F_BUFFER_Sizeof, 1);
    Builtin_Register("buffer_get_address", F_BUFFER_Get_Address, 1);
    Builtin_Register("buffer_get_surface", F_BUFFER_Get_Surface, 5);
    Builtin_Register("buffer_set_surface", F_BUFFER_Set_Surface, 5);
    Builtin_Register("buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3);
    Builtin_Register("buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5);
    Builtin_Register("buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5);
}
