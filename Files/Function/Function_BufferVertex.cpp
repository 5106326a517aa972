// The buffer built-ins that copy vertex buffers' bytes into byte buffers.
// Misuse is a runtime error that does not end the game; every argument must
// be a real, truncated toward zero.
#include <cstring>
#include <string>

#include "Base/MathHelpers.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/ErrorReport.h"
#include "Function/Function_Buffer.h"
#include "Graphics/Buffer_Vertex.h"

namespace {

void Report(const char* name, const char* what)
{
    ReportRuntimeError((std::string(name) + ": " + what).c_str(), false);
}

int Int(const VMValue* args, int i)
{
    return Math_TruncToInt32(args[i].real);
}

// The vertices a copy reads: the buffer's data, its vertex size and the
// number of vertices it holds.
struct Source {
    const u8* data;
    u32 stride;
    int count;
};

// The checks every one of them makes: the count, the kinds, and a vertex
// buffer (argument 0) that is not frozen and holds finished vertices.
bool CheckSource(const char* name, int argc, const VMValue* args, int count, const char* missing,
                 const char* frozen, const char* empty, Source* out)
{
    if (argc != count) {
        Report(name, "Illegal argument count");
        return false;
    }
    for (int i = 0; i < argc; ++i)
        if (args[i].Kind() != VALUE_REAL) {
            Report(name, "Illegal argument type");
            return false;
        }
    const CVertexBuffer* vb = VertexBuffer_Get(Math_TruncToInt64(args[0].real));
    if (vb == nullptr) {
        Report(name, missing);
        return false;
    }
    if (vb->frozen) {
        Report(name, frozen);
        return false;
    }
    *out = {vb->data, VertexBuffer_Stride(vb), (int)VertexBuffer_DrawableCount(vb)};
    if (out->count == 0) {
        Report(name, empty);
        return false;
    }
    return true;
}

// start and count against the vertices held; count is cut to those after
// start.
bool CheckRange(const char* name, const Source& source, int start, int* count)
{
    if (*count < 1) {
        Report(name, "Specified number of verts invalid.");
        return false;
    }
    if (start < 0 || start >= source.count) {
        Report(name, "Specified start vertex out of range.");
        return false;
    }
    if (*count > source.count - start) *count = source.count - start;
    return true;
}

// A new byte buffer holding count vertices from start; its handle, or -1.
int CreateFrom(const char* name, const Source& source, int kind, int alignment, int start, int count)
{
    if (alignment < 1 || alignment > kBufferMaxAlignment) {
        Report(name, "Illegal alignment size");
        return -1;
    }
    u64 size = (u64)source.stride * (u64)count;
    int handle = size <= (u64)kBufferMaxSize ? Buffer_Create((int)size, kind, alignment) : -1;
    IBuffer* buffer = Buffer_Get(handle);
    if (buffer == nullptr) {
        Report("buffer_create_from_vertex_buffer", "Error occurred created buffer");
        return -1;
    }
    buffer->CopyMemory(source.data + (size_t)source.stride * (size_t)start, (int)size, 0, (int)size, 0, false,
                       false, false);
    return handle;
}

}  // namespace

void F_BUFFER_Create_From_Vertex_Buffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Value_SetReal(result, -1);
    const char* name = "buffer_create_from_vertex_buffer";
    Source source;
    if (!CheckSource(name, argc, args, 3, "Specified vertex buffer doesn't exist.",
                     "Can't create buffer from frozen vertex buffer.",
                     "Can't create buffer from empty vertex buffer.", &source))
        return;
    Value_SetReal(result, CreateFrom(name, source, Int(args, 1), Int(args, 2), 0, source.count));
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Value_SetReal(result, -1);
    const char* name = "buffer_create_from_vertex_buffer_ext";
    Source source;
    if (!CheckSource(name, argc, args, 5, "Specified vertex buffer doesn't exist.",
                     "Can't create buffer from frozen vertex buffer.",
                     "Can't create buffer from empty vertex buffer.", &source))
        return;
    int start = Int(args, 3), count = Int(args, 4);
    if (!CheckRange(name, source, start, &count)) return;
    Value_SetReal(result, CreateFrom(name, source, Int(args, 1), Int(args, 2), start, count));
}

void F_BUFFER_Copy_From_Vertex_Buffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Value_SetReal(result, 0);
    const char* name = "buffer_copy_from_vertex_buffer";
    Source source;
    if (!CheckSource(name, argc, args, 5, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                     "Can't copy from empty vertex buffer.", &source))
        return;
    int start = Int(args, 1), count = Int(args, 2);
    if (!CheckRange(name, source, start, &count)) return;
    IBuffer* buffer = Buffer_Get(Int(args, 3));
    if (buffer == nullptr) return Report(name, "Illegal Destination Buffer Index");
    const int stride = (int)source.stride;
    buffer->CopyMemory(source.data, stride * source.count, stride * start, stride * count, Int(args, 4),
                       buffer->Kind() == eBufferKind_Grow || buffer->Size() == 0, buffer->Kind() == eBufferKind_Wrap,
                       false);
}
