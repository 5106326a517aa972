// The vertex-buffer and vertex-format built-ins without drawing: bytes the
// checked and fast writers store, block growth, the misuse each reports,
// and the copies between vertex buffers and byte buffers.
#include <cstring>
#include <string>
#include <vector>

#include "Buffer/Buffer_State.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Builtin.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Vertex.h"
#include "Graphics/Buffer_Vertex.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

class VertexBuiltins : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("vertex_create_buffer", &id)) {
            InitVertexFunctions();
            VertexFormat_InitFunctions();
            InitBufferFunctions();
        }
        Vertex_RegisterWriters(1);
        Reset();
    }
    void TearDown() override
    {
        Vertex_RegisterWriters(1);
        Reset();
        FunctionTest::TearDown();
    }
    static void Reset()
    {
        VertexBuffer_Reset();
        VertexFormat_FreeAll();
        Buffer_Reset();
    }

    // Builds a format from the add_* calls given, e.g. "position(); colour()".
    std::string Format(const std::string& adds)
    {
        // Splits the adds on ';', trims leading spaces from each piece and prefixes
        // vertex_format_add_, so "position(); colour()" runs as "vertex_format_begin();
        // vertex_format_add_position(); vertex_format_add_colour(); return vertex_format_end();";
        // the format id comes back as text to splice into later code.
        std::string code = "vertex_format_begin(); ";
        size_t at = 0;
        while (at < adds.size()) {
            size_t end = adds.find(';', at);
            if (end == std::string::npos) end = adds.size();
            std::string add = adds.substr(at, end - at);
            add.erase(0, add.find_first_not_of(' '));
            code += "vertex_format_add_" + add + "; ";
            at = end + 1;
        }
        // The cast to long long prints the id without a decimal part, so it reads back as a plain
        // number inside the game code.
        return std::to_string((long long)Real(code + "return vertex_format_end();"));
    }

    // The first n bytes of a vertex buffer's block.
    static std::vector<int> Bytes(int handle, int n)
    {
        // Empty when the handle names no buffer or the buffer has no block; reading stops at the
        // block's capacity, so asking past it yields fewer bytes and the comparison fails instead
        // of reading beyond the block.
        const CVertexBuffer* vb = VertexBuffer_Get(handle);
        std::vector<int> out;
        if (vb == nullptr || vb->data == nullptr) return out;
        for (int i = 0; i < n && i < (int)vb->capacity; ++i) out.push_back(vb->data[i]);
        return out;
    }

    // Each float's four bytes in the machine's memory order, the same order the writers store on
    // the same machine.
    static std::vector<int> FloatBytes(std::initializer_list<float> values)
    {
        std::vector<int> out;
        for (float f : values) {
            u8 b[4];
            std::memcpy(b, &f, 4);
            out.insert(out.end(), b, b + 4);
        }
        return out;
    }

    static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
};

// Position and colour written in either order land at the format's offsets;
// the fast writers (release mode) store them in call order.
TEST_F(VertexBuiltins, WritersPlaceElements)
{
    // Position is two floats (8 bytes) and colour four bytes after it, so one vertex is 12 bytes
    // with the colour at offset 8; red at alpha 0.5 stores as 255, 0, 0, 127.
    const std::string fmt = Format("position(); colour()");
    const std::vector<int> placed = Join(FloatBytes({1, 2}), {255, 0, 0, 127});
    // With the checked writers both call orders must give the same bytes and a count of one
    // vertex.
    for (const char* writes : {"vertex_colour(vb, c_red, 0.5); vertex_position(vb, 1, 2);",
                               "vertex_position(vb, 1, 2); vertex_colour(vb, c_red, 0.5);"}) {
        int vb = (int)Real("vb = vertex_create_buffer(); vertex_begin(vb, " + fmt + "); " + writes +
                           " vertex_end(vb); return vb;");
        EXPECT_EQ(Bytes(vb, 12), placed) << writes;
        EXPECT_EQ(Real("return vertex_get_number(" + std::to_string(vb) + ");"), 1.0);
    }

    // The fast writers ignore the format's offsets: the colour called first lands at 0 and the
    // position at 4.
    Vertex_RegisterWriters(0);
    int vb = (int)Real("vb = vertex_create_buffer(); vertex_begin(vb, " + fmt +
                       "); vertex_colour(vb, c_red, 0.5); vertex_position(vb, 1, 2); vertex_end(vb); return vb;");
    EXPECT_EQ(Bytes(vb, 12), Join({255, 0, 0, 127}, FloatBytes({1, 2})));
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 1u);
    // A handle that names no buffer, or a closed one, touches nothing.
    Check({
        {"vertex_position(1000000, 1, 2)", "real 0"},
        {"vertex_position(-1, 1, 2)", "real 0"},
        {("vertex_position(" + std::to_string(vb) + ", 1, 2)").c_str(), "real 0"},
        {"vertex_freeze(99)", "real -1"},
        {"vertex_submit(99, pr_trianglefan, -1)", "real -1"},
    });
    // Still 12 after the rows above, so the write to the ended buffer stored nothing.
    EXPECT_EQ(VertexBuffer_Get(vb)->writeOffset, 12u);
}

// The words of the colour writers and the bytes of vertex_ubyte4.
TEST_F(VertexBuiltins, ColourWordsAndBytes)
{
    struct Row {
        const char* adds;
        const char* write;
        std::vector<int> bytes;
    };
    // Worked rows: $123456FF keeps its low three bytes as red 0xFF, green 0x56, blue 0x34 and
    // alpha 2 clamps to 255; alpha -1 clamps to 0; vertex_argb takes alpha from the top byte ($80
    // is 128); vertex_ubyte4 keeps the low byte of 258 (2) and of -1 (255) and truncates 3.9 to 3.
    const Row rows[] = {
        {"colour()", "vertex_colour(vb, $00FF00, 0.5)", {0, 255, 0, 127}},
        {"colour()", "vertex_colour(vb, $123456FF, 2)", {255, 0x56, 0x34, 255}},
        {"colour()", "vertex_colour(vb, c_blue, -1)", {0, 0, 255, 0}},
        {"colour()", "vertex_argb(vb, $80112233)", {17, 34, 51, 128}},
        {"custom(6, 5)", "vertex_ubyte4(vb, 1, 256 + 2, -1, 3.9)", {1, 2, 255, 3}},
    };
    for (const Row& r : rows) {
        // No vertex_end is needed, since only the first four bytes of the block are read.
        int vb = (int)Real("vb = vertex_create_buffer(); vertex_begin(vb, " + Format(r.adds) + "); " + r.write +
                           "; return vb;");
        EXPECT_EQ(Bytes(vb, 4), r.bytes) << r.write;
    }
}

// vertex_float2 fills the first unwritten float2 element whatever its usage.
TEST_F(VertexBuiltins, AnyUsageWritersFillFormatOrder)
{
    // Both elements are two floats, so the first vertex_float2 fills the position at 0 and the
    // second the texture coordinates at 8, which completes the vertex.
    const std::string fmt = Format("position(); textcoord()");
    int vb = (int)Real("vb = vertex_create_buffer(); vertex_begin(vb, " + fmt +
                       "); vertex_float2(vb, 1, 2); vertex_float2(vb, 3, 4); return vb;");
    EXPECT_EQ(Bytes(vb, 16), FloatBytes({1, 2, 3, 4}));
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 1u);
}

// Blocks grow by half plus one vertex at the start of a vertex.
TEST_F(VertexBuiltins, BlocksGrowByHalfPlusOneVertex)
{
    // The stride is 12 + 4 + 8 = 24 bytes. A requested 10 bytes gives 256, which holds 10
    // vertices; the 11th grows it to 256 + 128 + 24 = 408 (17 vertices), and the 18th to 408 + 204
    // + 24 = 636.
    const std::string fmt = Format("position_3d(); colour(); textcoord()");
    Check({{"vertex_create_buffer_ext(10)", "real 0"}, {"vertex_get_buffer_size(0)", "real 256"}});
    // A size past 32 bits is too large, not its low 32 bits (10).
    Check({{"vertex_create_buffer_ext(4294967306)", "real -1"},
           {"vertex_create_buffer_ext(-1)", "real -1"}});
    // Buffer 0 is the one vertex_create_buffer_ext(10) made; the failed creates above took no
    // handle.
    Real("vertex_begin(0, " + fmt + "); return 0;");
    std::vector<double> sizes;
    for (int i = 1; i <= 18; ++i) {
        Real("vertex_position_3d(0, 1, 2, 3); vertex_colour(0, c_white, 1); vertex_texcoord(0, 0.5, 0.25); return 0;");
        sizes.push_back(Real("return vertex_get_buffer_size(0);"));
    }
    EXPECT_EQ(sizes[9], 256);
    EXPECT_EQ(sizes[10], 408);
    EXPECT_EQ(sizes[16], 408);
    EXPECT_EQ(sizes[17], 636);
    // 18 vertices of 24 bytes, 432 in all.
    EXPECT_EQ(VertexBuffer_Get(0)->writeOffset, 18u * 24u);
    // The texture coordinates sit at 16 in each 24-byte vertex.
    std::vector<int> bytes = Bytes(0, 48);
    // The second vertex starts at 24, so its texture coordinates sit at 24 + 16 = 40.
    EXPECT_EQ(std::vector<int>(bytes.begin() + 40, bytes.begin() + 48), FloatBytes({0.5f, 0.25f}));
}

TEST_F(VertexBuiltins, MisuseIsFatal)
{
    const std::string fmt = Format("position(); colour()");
    // Each program below creates a buffer and begins it with the format before its own misuse;
    // CheckFatal expects the run to stop with the paired message.
    const std::string open = "vb = vertex_create_buffer(); vertex_begin(vb, " + fmt + "); ";
    // Programs: the runs end before their return.
    CheckFatal({
        {(open + "vertex_position(vb, 1, 2); vertex_position(vb, 3, 4); return 0;").c_str(),
         "VERTEX BUILDER: element already written, must write the whole vertex first"},
        {(open + "vertex_normal(vb, 1, 2, 3); return 0;").c_str(), "VERTEX BUILDER: Vertex format does not contain selected type."},
        {(open + "vertex_position(vb, 1, 2); vertex_end(vb); return 0;").c_str(),
         "vertex_end: Must finish writing vertex before end."},
        {(open + "vertex_position(vb, 1, 2); vertex_colour(vb, 0, 1); vertex_end(vb); vertex_submit(vb, pr_trianglefan, -1); return 0;")
             .c_str(),
         "vertex_submit: Primitive type error."},
        {(open + "vertex_submit(vb, pr_trianglelist, -1); return 0;").c_str(),
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {(open + "vertex_submit(vb, pr_trianglelist, \"t\"); return 0;").c_str(), "vertex_submit: Illegal argument type"},
        {(open + "vertex_freeze(vb); return 0;").c_str(), "vertex_freeze: must end the vertex builder first"},
        {(open + "vertex_position(vb, \"1\", 2); return 0;").c_str(), "VERTEX BUILDER: Illegal argument type"},
        {"vertex_position(vertex_create_buffer(), 1, 2); return 0;",
         "VERTEX BUILDER: Must use vertex_begin() before writing to buffer"},
        {"vertex_position(1000, 1, 2); return 0;", "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_begin(vertex_create_buffer(), 5); return 0;", "vertex_begin: Illegal vertex format specified"},
        {"vertex_begin(1000, 5); return 0;", "vertex_begin: Illegal vertex buffer specified."},
        // A format id past 32 bits names no format, not the one of its low bits.
        {("vertex_begin(vertex_create_buffer(), power(2, 32) + " + fmt + "); return 0;").c_str(),
         "vertex_begin: Illegal vertex format specified"},
        {"vertex_create_buffer_ext(int64(100)); return 0;", "vertex_create_buffer_ext: Illegal argument type"},
        {"vertex_delete_buffer(1000); return 0;", "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_get_number(1000); return 0;", "vertex_get_number: specified vertex buffer doesn't exists"},
        {"vertex_get_buffer_size(1000); return 0;", "Vertex Buffer index is out of range"},
        {"vertex_create_buffer_from_buffer(1000, 0); return 0;", "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
        {"vertex_create_buffer_from_buffer_ext(buffer_create(8, 0, 1), 5, 0, 1); return 0;",
         "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist"},
        {("vertex_create_buffer_from_buffer_ext(buffer_create(8, 0, 1), " + fmt + ", 0, -1); return 0;").c_str(),
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
        {("vertex_create_buffer_from_buffer_ext(buffer_create(8, 0, 1), " + fmt + ", 0, 1000000000); return 0;").c_str(),
         "vertex_create_buffer_from_buffer_ext: could not create vertex buffer"},
    });
}

// The format built-ins report without ending the game.
TEST_F(VertexBuiltins, FormatMessages)
{
    Check({
        {"vertex_format_end()", "real -1", "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_add_colour()", "real -1", "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_begin()", "real -1"},
        {"vertex_format_begin()", "real -1",
         "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_custom(7, 1)", "real -1", "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom(1, 15)", "real -1", "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_add_custom(t_i32(1), 14)", "real -1", "vertex_format_add_custom(): incorrect formats."},
    });
    // The format the rows left open is ended here and keeps one element.
    EXPECT_EQ(VertexFormat_Find((u32)Real("return vertex_format_end();"))->elementCount, 1);
    // 32 normals fill the format, so a 33rd add reports too many and leaves the stride at 32
    // normals of 12 bytes.
    Real("vertex_format_begin(); for (i = 0; i < 32; i += 1) vertex_format_add_normal(); return 0;");
    Check({{"vertex_format_add_position()", "real -1", "vertex_format_add_position(): Too many elements"}});
    EXPECT_EQ(VertexFormat_Find((u32)Real("return vertex_format_end();"))->stride, 32u * 12u);
}

// vertex_format_delete of a number past 32 bits deletes no format (it
// deleted the one of its low 32 bits).
TEST_F(VertexBuiltins, FormatDeleteTakesNoLowBits)
{
    const double f = Real("return " + Format("position(); colour()") + ";");
    Real("vertex_format_delete(power(2, 32) + " + std::to_string((s64)f) + "); return 0;");
    // The id plus 2^32 must leave the format in place; only the plain id deletes it.
    EXPECT_NE(VertexFormat_Find((u32)f), nullptr);
    Real("vertex_format_delete(" + std::to_string((s64)f) + "); return 0;");
    EXPECT_EQ(VertexFormat_Find((u32)f), nullptr);
}

// Copies into byte buffers cut their range to the vertices held.
TEST_F(VertexBuiltins, CopiesToByteBuffers)
{
    // One float per vertex, 4 bytes, so the loop leaves five vertices holding 0 to 4 in 20 bytes.
    const std::string fmt = Format("custom(1, 5)");
    Real("vb = vertex_create_buffer(); vertex_begin(vb, " + fmt +
         "); for (i = 0; i < 5; i += 1) vertex_float1(vb, i); vertex_end(vb); return 0;");
    // Rows share handles: start 3 with count 10 is cut to two vertices (8 bytes, byte buffer 0,
    // last value 4 at offset 4); the whole buffer becomes byte buffer 1 (4 at offset 16); the
    // failed creates take no handle, so buffer_create makes buffer 2, and copying from vertex 4 at
    // offset 2 grows it to 2 + 4 = 6 bytes.
    Check({
        {"buffer_get_size(buffer_create_from_vertex_buffer_ext(0, 0, 1, 3, 10))", "real 8"},
        {"buffer_peek(0, 4, 8)", "real 4"},
        {"buffer_peek(buffer_create_from_vertex_buffer(0, 1, 4), 16, 8)", "real 4"},
        {"buffer_create_from_vertex_buffer_ext(0, 0, 1, 5, 1)", "real -1",
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext(0, 0, 1, 0, 0)", "real -1",
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer(0, 0, 2048)", "real -1",
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer(9, 0, 1)", "real -1",
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer(vertex_create_buffer(), 0, 1)", "real -1",
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer(0, 1, 2, 9, 0)", "real 0",
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {"buffer_copy_from_vertex_buffer(0, 4, 2, buffer_create(1, 1, 1), 2)", "real 0"},
        {"buffer_get_size(2)", "real 6"},
        {"buffer_peek(2, 2, 8)", "real 4"},
    });
    // Back into a vertex buffer: the used bytes, or a range of vertices.
    Check({
        {("vertex_get_number(vertex_create_buffer_from_buffer(0, " + fmt + "))").c_str(), "real 2"},
        {"vertex_get_buffer_size(2)", "real 256"},
        {("vertex_get_number(vertex_create_buffer_from_buffer_ext(1, " + fmt + ", 8, 3))").c_str(), "real 3"},
        {"vertex_get_buffer_size(3)", "real 12"},
    });
    EXPECT_EQ(Bytes(3, 12), FloatBytes({2, 3, 4}));
}

}  // namespace
}  // namespace fntest
