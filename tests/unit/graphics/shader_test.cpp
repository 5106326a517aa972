// Built-in programs: their sources under a strict GLSL ES 1.00 compiler, the
// choice per draw, and the program layer with a program of its own.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Base/MemoryManager.h"
#include "Graphics_API/CommonOpenGL/BuiltInShaders.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/VertexFormat.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

class Shaders : public GraphicsTest {};

// Runs the command through popen with stderr joined to stdout and returns everything it printed.
// status receives pclose's encoded exit status, so 0 means the command ran and exited with 0. If
// popen fails, status is -1 and the output is empty.
std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    // fgets reads at most 511 characters per call. Longer lines arrive in pieces, and all of them
    // are appended.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    *status = pclose(pipe);
    return output;
}

// A strict ES 2.0 driver reads sources without a #version line as GLSL ES
// 1.00; glslangValidator needs the line to check them as such.
TEST(BuiltInSources, CompileAsStrictGlslEs100)
{
    int status = 0;
    // Probing the version first stops the test with one clear message when the validator is
    // absent, instead of failing on every source.
    RunCommand("glslangValidator --version", &status);
    ASSERT_EQ(status, 0) << "glslangValidator is missing (scripts/deps.sh installs glslang-tools)";
    std::string dir = testing::TempDir();
    // Every entry gives a vertex source and a fragment source. Each is written to a temporary file
    // with the #version 100 line in front and validated on its own; the .vert or .frag extension
    // tells glslangValidator the stage.
    for (int entry = 0; entry < kBuiltInProgramCount; ++entry) {
        for (bool fragment : {false, true}) {
            char* source = Shader_BuiltInSource(entry, fragment);
            ASSERT_NE(source, nullptr);
            // The process id keeps runs at the same time apart.
            std::string path = dir + "tw_builtin_" + std::to_string(getpid()) + "_" + std::to_string(entry) +
                               (fragment ? ".frag" : ".vert");
            {
                std::ofstream file(path);
                file << "#version 100\n" << source;
            }
            // The source is already in the file, so it is freed before validation.
            MEM_FREE(source);
            std::string output = RunCommand("glslangValidator \"" + path + "\"", &status);
            EXPECT_EQ(status, 0) << "entry " << entry << (fragment ? " fragment" : " vertex") << ":\n" << output;
            // The temporary file is removed whether the source compiled or not.
            std::remove(path.c_str());
        }
    }
    // An entry past the table gives no source.
    EXPECT_EQ(Shader_BuiltInSource(28, false), nullptr);
}

TEST(BuiltInSources, VariantDefinesFollowThePrefix)
{
    // The variant 3 | 2 << 2 is 11. Bits 0 and 1 give the fog and alpha-test defines, and the
    // value 2 in the bits from 2 up gives MAX_VS_LIGHTS 4. The defines go between the prefix and
    // the header, and variant 0 adds none.
    char* text = Shader_AssembleSource(3 | 2 << 2, "P\n", "H\n", "B\n", true);
    EXPECT_STREQ(text, "P\n#define USE_FOG\n#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 4\nH\nB\n");
    MEM_FREE(text);
    text = Shader_AssembleSource(0, "P\n", "H\n", "B\n", false);
    EXPECT_STREQ(text, "P\nH\nB\n");
    MEM_FREE(text);
}

// A built-in program is compiled and linked when first asked for, once.
TEST_F(Shaders, BuiltInProgramsAreBuiltOnFirstUse)
{
    // Marking the last entry as not built makes the next request compile it. The new program's id
    // equals the count before it, and exactly one program is added.
    const int entry = kBuiltInProgramCount - 1;
    g_BuiltInPrograms[entry] = kBuiltInNotBuilt;
    int programs = Shader_ProgramCount();
    int id = Shader_BuiltInProgram(entry);
    EXPECT_EQ(id, programs);
    EXPECT_EQ(Shader_ProgramCount(), programs + 1);
    // The second request returns the stored id and builds nothing.
    EXPECT_EQ(Shader_BuiltInProgram(entry), id);
    EXPECT_EQ(Shader_ProgramCount(), programs + 1);
    EXPECT_EQ(Shader_BuiltInProgram(kBuiltInProgramCount), -1);
    EXPECT_EQ(Shader_BuiltInProgram(-1), -1);
}

TEST_F(Shaders, AllBuiltInProgramsLinkOnTheDevice)
{
    // The checks below follow the entry numbering. Bit 0 gives a fog uniform and bit 1 an
    // alpha-reference uniform. Entries 8 to 11 have no texture coordinate, entries from 12 up have
    // normals, and no built-in program has an attribute list.
    for (int entry = 0; entry < kBuiltInProgramCount; ++entry) {
        const ShaderProgram* p = Shader_GetProgram(Shader_BuiltInProgram(entry));
        ASSERT_NE(p, nullptr) << entry;
        EXPECT_GE(p->position, 0) << entry;
        EXPECT_GE(p->colour, 0) << entry;
        EXPECT_GE(p->uniformLocations[SU_Matrices], 0) << entry;
        bool textured = entry < 8 || entry >= 12;
        EXPECT_EQ(p->texCoord >= 0, textured) << entry;
        EXPECT_EQ(p->normal >= 0, entry >= 12) << entry;
        EXPECT_EQ(p->uniformLocations[SU_FogStart] >= 0, (entry & 1) != 0) << entry;
        EXPECT_EQ(p->uniformLocations[SU_AlphaRefValue] >= 0, (entry & 2) != 0) << entry;
        EXPECT_EQ(p->attribCount, 0);
    }
}

TEST(BuiltInChoice, LightIndexByCount)
{
    // The light count maps to an index: 0 or 1 give 0, 2 gives 1, 3 or 4 give 2, and 5 to 8 give
    // 3. For lit programs the index goes into bits 2 and 3 of the entry past 12.
    const int expected[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
    for (int n = 0; n <= 8; ++n) EXPECT_EQ(Shader_LightIndex(n), expected[n]) << n;
}

TEST_F(Shaders, ProgramChosenPerDraw)
{
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float3, VU_Position);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    // Each builder sequence returns a format id, which the test deletes at its end.
    u32 posColour = (u32)VertexFormat_End();
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float3, VU_Position);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    VertexFormat_BuilderAdd(VK_Float2, VU_TexCoord);
    u32 textured = (u32)VertexFormat_End();
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float3, VU_Position);
    VertexFormat_BuilderAdd(VK_Float3, VU_Normal);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    VertexFormat_BuilderAdd(VK_Float2, VU_TexCoord);
    u32 full = (u32)VertexFormat_End();
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float2, VU_TexCoord);
    // A format with no position has no program to draw it.
    u32 noPosition = (u32)VertexFormat_End();

    struct Case {
        u32 format;
        bool fog, alphaTest, lighting;
        int directional, point;
        // The lit cases add fog in bit 0, alpha test in bit 1 and the light index in bits 2 and 3
        // to 12. For example, 1 directional and 2 point lights make lightCount 2, index 1 and
        // entry 16, while 8 lights make index 3 and entry 24.
        int entry;   // -1: no program
    } cases[] = {
        {kFormatTextured, false, false, false, 0, 0, 0},
        {kFormatTextured, true, true, false, 0, 0, 3},
        {kFormatColour, false, false, false, 0, 0, 8},
        {kFormatColour, false, true, false, 0, 0, 10},
        {kFormatRecorder, true, false, false, 0, 0, 5},
        {kFormatRecorder, false, false, true, 1, 2, 12 + (1 << 2)},
        {kFormatRecorder, true, false, true, 0, 3, 12 + (1 | 2 << 2)},
        {kFormatRecorder, false, false, true, 8, 0, 12 + (3 << 2)},
        {posColour, false, false, false, 0, 0, 8},
        {textured, false, false, false, 0, 0, 0},
        {full, false, false, false, 0, 0, 4},
        {full, false, false, true, 0, 0, 12},
        {noPosition, false, false, false, 0, 0, -1},
        {kVertexFormatIdBit | 999, false, false, false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        GR_SetFog(c.fog ? 1 : 0, 0, 0, 100);
        GR_SetAlphaTest(c.alphaTest ? 1 : 0);
        GR_SetLighting(c.lighting ? 1 : 0);
        // The flush comes before the light counts are written directly, so that nothing queued
        // under the previous case's settings is drawn with the new ones.
        Graphics::Flush();
        g_Lights.directionalCount = c.directional;
        g_Lights.pointCount = c.point;
        // lightCount is set to the larger of the two counts, as lit drawing would set it.
        g_Lights.lightCount = c.directional > c.point ? c.directional : c.point;
        const ShaderProgram* chosen = Shader_BindForFormat(c.format);
        // The bind enabled attribute arrays; disabling them means the next case starts with none
        // enabled.
        Shader_DisableAttribArrays();
        const ShaderProgram* expected = c.entry >= 0 ? Shader_GetProgram(Shader_BuiltInProgram(c.entry)) : nullptr;
        EXPECT_EQ(chosen, expected) << "format " << std::hex << c.format << std::dec << " entry " << c.entry;
    }
    // g_Lights is shared by later tests, so its counts go back to 0. The formats built above are
    // deleted.
    g_Lights.directionalCount = g_Lights.pointCount = g_Lights.lightCount = 0;
    for (u32 id : {posColour, textured, full, noPosition}) VertexFormat_Delete(id);
}

TEST_F(Shaders, LitProgramAddsEnabledLights)
{
    // One white directional light shining along +z lights a face whose normal
    // points at -z (the lit shader negates the world normal).
    // Textured programs sample unit 0; the texture store is not here yet.
    GLuint white = 0;
    const u32 kWhite = 0xFFFFFFFFu;
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    // GL's default minifying filter needs mipmaps, and this texture has none. Without GL_NEAREST
    // it would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &kWhite);
    g_Lights.kind[0] = 0;
    g_Lights.vector[0][0] = 0;
    g_Lights.vector[0][1] = 0;
    g_Lights.vector[0][2] = 1;
    g_Lights.range[0] = 1000000;
    for (int i = 0; i < 4; ++i) g_Lights.colour[0][i] = 1.0f;
    g_Lights.enableMask = 1;
    g_Lights.directionalCount = 1;
    g_Lights.lightCount = 1;
    GR_SetLighting(1);
    // Six vertices in the recorder format are reserved in the batch and filled in after the call.
    // The first triangle, at x 0 to 100, keeps the normal z of 1; the second, at x 200 to 300,
    // gets -1 below.
    RecorderVertex* v = (RecorderVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatRecorder, 6);
    for (int i = 0; i < 6; ++i) v[i] = {0, 0, 0, 0, 0, 1, 0xFF0000FFu, 0, 0};
    v[0].x = v[1].x = v[2].x = 0;
    v[1].y = 100;
    v[2].x = 100;
    v[3].x = 200;
    v[4].x = 300;
    v[5].x = 200;
    v[4].y = 0;
    v[5].y = 100;
    for (int i = 3; i < 6; ++i) v[i].nz = -1;
    std::vector<u32> frame = ReadFrame();
    // Lighting, lights and the raw texture are put back after the frame is read, so later tests do
    // not inherit them.
    GR_SetLighting(0);
    Graphics::Flush();
    GR_Light_Reset();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &white);
    // Ambient (0, 0, 0, 1) plus nothing for the +z normal: black; the -z
    // normal gets the full light: red.
    EXPECT_EQ(Pixel(frame, 20, 20), 0xFF000000u);
    // (220, 20) lies inside the second triangle, (200, 0), (300, 0), (200, 100).
    EXPECT_EQ(Pixel(frame, 220, 20), 0xFF0000FFu);
}

// The vertex shader draws with tw_Matrices[4] and passes only in_Colour1 on, so the second colour
// in each vertex decides the pixel.
const char kUserVertex[] = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec4 in_Colour1;
uniform mat4 tw_Matrices[5];
varying vec4 v_colour;
void main()
{
    gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0);
    v_colour = in_Colour1;
}
)";

// The fragment shader declares two samplers, so the program gets two sampler units, and one vec3
// uniform.
const char kUserFragment[] = R"(precision mediump float;
uniform sampler2D tw_BaseTexture;
uniform sampler2D u_second;
uniform vec3 u_tint;
varying vec4 v_colour;
void main()
{
    // Unbound samplers read (0, 0, 0, 1): they only touch the alpha.
    gl_FragColor = v_colour + vec4(u_tint, 0.0) + 0.001 * texture2D(u_second, vec2(0.0)) +
                   0.001 * texture2D(tw_BaseTexture, vec2(0.0));
}
)";

TEST_F(Shaders, ProgramWithAnAttributeListDrawsAVertexFormat)
{
    // Position followed by two colours in the list gives the usages {1, 2, 2}. Each usage index
    // counts earlier attributes of the same usage: 0 for the position, then 0 and 1 for the two
    // colours.
    const char* names[] = {"in_Position", "in_Colour", "in_Colour1"};
    char* error = nullptr;
    int stage = -1;
    int id = Shader_CreateProgram(kUserVertex, kUserFragment, &error, &stage, 3, names);
    ASSERT_GE(id, 0) << (error != nullptr ? error : "");
    const ShaderProgram* p = Shader_GetProgram(id);
    EXPECT_EQ(std::vector<int>(p->attribUsage, p->attribUsage + 3), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(std::vector<int>(p->attribUsageIndex, p->attribUsageIndex + 3), (std::vector<int>{0, 0, 1}));
    ASSERT_EQ(p->samplerCount, 2);
    for (int i = 0; i < p->samplerCount; ++i)
        EXPECT_EQ(p->samplers[i].unit, std::string(p->samplers[i].name) == "tw_BaseTexture" ? 0u : 1u);
    bool foundTint = false;
    for (int i = 0; i < p->uniformCount; ++i) {
        if (std::string(p->uniforms[i].name) != "u_tint") continue;
        foundTint = true;
        EXPECT_EQ(p->uniforms[i].components, 3u);
        EXPECT_EQ(p->uniforms[i].rows, 1u);
    }
    EXPECT_TRUE(foundTint);
    // Stage 1 as in a new context, whatever an earlier test of the process
    // left there (the blank texture would add 0.001 of white).
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    // The raw GL calls moved the active unit, so the texture store's record of the active stage is
    // reset to match.
    Texture_ResetActiveStage();

    // Two colours in the format: the second pairs with in_Colour1.
    ASSERT_TRUE(VertexFormat_Begin());
    VertexFormat_BuilderAdd(VK_Float3, VU_Position);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    VertexFormat_BuilderAdd(VK_Colour, VU_Colour);
    u32 format = (u32)VertexFormat_End();
    struct Vertex {
        float x, y, z;
        u32 first, second;
    };
    // A program change splits the batch; the program is current after it.
    DrawRect(300, 300, 310, 310, 0xFFFFFFFFu);
    Shader_SetPendingProgram(id);
    Vertex* v = (Vertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, format, 3);
    EXPECT_EQ(Shader_CurrentProgram(), id);
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    // The shader outputs the second colour, 0xFFFF0000, so the pixel at (20, 20) is expected in
    // that colour, not the first.
    v[0] = {0, 0, 0, 0xFF0000FFu, 0xFFFF0000u};
    v[1] = {200, 0, 0, 0xFF0000FFu, 0xFFFF0000u};
    v[2] = {0, 200, 0, 0xFF0000FFu, 0xFFFF0000u};
    // The matrices reach a current program when they change (after the
    // collected vertices were drawn with the old ones): draw again.
    GR_SetView(0, 0, 640, 480, 0);
    v = (Vertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, format, 3);
    v[0] = {0, 0, 0, 0xFF0000FFu, 0xFFFF0000u};
    v[1] = {200, 0, 0, 0xFF0000FFu, 0xFFFF0000u};
    v[2] = {0, 200, 0, 0xFF0000FFu, 0xFFFF0000u};
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 20, 20), 0xFFFF0000u);
    // -1 returns to the built-in programs; the flush makes the change take effect.
    Shader_SetPendingProgram(-1);
    Graphics::Flush();
    EXPECT_EQ(Shader_CurrentProgram(), -1);
    VertexFormat_Delete(format);
}

TEST_F(Shaders, CompileErrorsAreLoggedAndReturned)
{
    char* error = nullptr;
    int stage = -1;
    int count = Shader_ProgramCount();
    // Standard output is captured so the logged compile error can be checked.
    testing::internal::CaptureStdout();
    // The fragment source uses an undeclared name, so compiling fails at stage 1. No program is
    // added, and the error text is allocated for the caller to free.
    int id = Shader_CreateProgram(kUserVertex, "precision mediump float;\nvoid main() { gl_FragColor = nope; }\n",
                                  &error, &stage, 0, nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(id, -1);
    EXPECT_EQ(stage, 1);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(log.find("Error compiling shader:"), std::string::npos);
    EXPECT_NE(log.find("Copying error"), std::string::npos);
    EXPECT_EQ(Shader_ProgramCount(), count);
    MEM_FREE(error);
}

}  // namespace
