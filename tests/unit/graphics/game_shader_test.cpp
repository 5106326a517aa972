// The game's shaders: the table and failed builds, selection and the flush
// rule, the uniforms each setter sends (read back from GL), and the shader
// built-ins' checks and texture stages.
#include <string>
#include <vector>

#include "Code/ErrorReport.h"
#include "Code/ResourceNames.h"
#include "Function/Function_Shader.h"
#include "Graphics/Graphics_Texture.h"
#include "support/BuiltinCall.h"
#include "support/TestValues.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

// Every uniform feeds gl_Position or the colour, so the compiler keeps each one active and gives
// it a location.
const char kVertex[] = R"(attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec4 in_Colour1;
uniform mat4 tw_Matrices[5];
uniform mat4 u_m[2];
varying vec4 v_colour;
void main()
{
    gl_Position = tw_Matrices[4] * u_m[0] * u_m[1] * vec4(in_Position, 1.0);
    v_colour = in_Colour + in_Colour1;
}
)";

// Each uniform is added into gl_FragColor so none is dropped; tw_LightsColour is not declared, so
// its handle stays -1.
const char kFragment[] = R"(precision mediump float;
uniform sampler2D tw_BaseTexture;
uniform sampler2D u_second;
uniform vec3 u_tint;
uniform int u_mode;
uniform float u_f[3];
uniform vec4 tw_AmbientColour;
uniform bool tw_LightingEnabled;
varying vec4 v_colour;
void main()
{
    gl_FragColor = v_colour + vec4(u_tint, float(u_mode) + u_f[0] + u_f[1] + u_f[2]) +
                   texture2D(tw_BaseTexture, vec2(0.0)) + texture2D(u_second, vec2(0.0)) +
                   (tw_LightingEnabled ? tw_AmbientColour : vec4(0.0));
}
)";

// No colour attribute and no samplers: used for the red shader, which therefore has no base
// texture unit.
const char kPlainVertex[] = R"(attribute vec3 in_Position;
uniform mat4 tw_Matrices[5];
void main() { gl_Position = tw_Matrices[4] * vec4(in_Position, 1.0); }
)";
const char kRedFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
// Uses an undeclared name, so the fragment stage, source slot 1, fails to compile.
const char kBrokenFragment[] = "precision mediump float; void main() { gl_FragColor = nope; }";

// In this order the table reports usage indexes {0, 0, 1}: the two colours are told apart by usage
// index.
const char* const kAttributes[] = {"in_Position", "in_Colour", "in_Colour1"};

class GameShaders : public GraphicsTest {
protected:
    static void SetUpTestSuite()
    {
        GraphicsTest::SetUpTestSuite();
        int id;
        // Registers the shader built-ins only when "shader_set" is not yet known, so a second run
        // of the suite does not register them twice.
        if (!Builtin_Find("shader_set", &id)) InitShaderFunctions();
    }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        // 0 full, 1 red without a base texture, 2 broken, 3 no sources, 4 a
        // second "full" (names are found first to last).
        static ShaderDesc descs[5] = {};
        const char* names[5] = {"sh_full", "sh_red", "sh_broken", "sh_empty", "sh_full"};
        const char* vertex[5] = {kVertex, kPlainVertex, kPlainVertex, nullptr, kVertex};
        const char* fragment[5] = {kFragment, kRedFragment, kBrokenFragment, nullptr, kFragment};
        for (int i = 0; i < 5; ++i) {
            // Reset each time because the static array keeps the previous test's values.
            descs[i] = ShaderDesc{};
            descs[i].name = names[i];
            descs[i].type = 1;
            descs[i].sources[0] = vertex[i];
            descs[i].sources[1] = fragment[i];
        }
        descs[0].attribCount = 3;
        descs[0].attribNames = kAttributes;
        // Six entries with a null at position 1: the table ends with five shaders and sh_red as
        // shader 1, so the null is skipped and later entries move down.
        const ShaderDesc* entries[6] = {&descs[0], nullptr, &descs[1], &descs[2], &descs[3], &descs[4]};
        // The build log is kept to check the compile error messages.
        testing::internal::CaptureStdout();
        Shader_MakeTable(entries, 6);
        log = testing::internal::GetCapturedStdout();
        full = Shader_Get(0);
        red = Shader_Get(1);
        ASSERT_NE(full, nullptr);
        ASSERT_EQ(full->error, nullptr) << full->error;
        // Zeroed so each test counts only its own flushes, and the build errors are cleared so
        // they do not show as built-in messages.
        g_VertexBatch.flushCount = 0;
        Error_Reset();
    }

    void TearDown() override
    {
        // Deselect and flush before the table is freed, so no pending draw uses a freed shader.
        Shader_Select(nullptr);
        Graphics::Flush();
        Shader_Reset();
        Error_Reset();
        GraphicsTest::TearDown();
    }

    static std::vector<float> Floats(const Shader* s, const char* name, int n)
    {
        // 16 slots fit a mat4; -99 marks any value GL did not write, and the vector is then cut to
        // n.
        std::vector<float> out(16, -99.0f);
        const ShaderProgram* p = Shader_GetProgram(s->program);
        glGetUniformfv(p->program, glGetUniformLocation(p->program, name), out.data());
        out.resize(n);
        return out;
    }

    static int Int(const Shader* s, const char* name)
    {
        // -99 marks a value GL did not write.
        int v = -99;
        const ShaderProgram* p = Shader_GetProgram(s->program);
        glGetUniformiv(p->program, glGetUniformLocation(p->program, name), &v);
        return v;
    }

    // Calls a built-in and gives the message it reported ("" for none).
    static std::string Message(const char* name, std::vector<VMValue> args, VMValue* result = nullptr)
    {
        // Cleared first so a message left by earlier code is not taken as this call's.
        Error_Reset();
        VMValue r = Builtin_Call(name, std::move(args));
        if (result != nullptr) *result = r;
        else Value_Free(&r);
        std::string m = Error_LastMessage();
        Error_Reset();
        return m;
    }

    std::string log;
    Shader* full = nullptr;
    Shader* red = nullptr;
};

TEST_F(GameShaders, TableFailedBuildsAndNames)
{
    ASSERT_EQ(Shader_Count(), 5);
    const Shader* broken = Shader_Get(2);
    const Shader* empty = Shader_Get(3);
    EXPECT_EQ(broken->index, 2);
    EXPECT_EQ(broken->program, -1);
    // The broken shader's failed stage is 1, the fragment source slot.
    EXPECT_EQ(broken->failedStage, 1);
    ASSERT_NE(broken->error, nullptr);
    EXPECT_NE(log.find("Error compiling shader:\n"), std::string::npos);
    EXPECT_STREQ(empty->error, "Invalid shader");
    EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":"),
              std::string::npos);
    // A failed shader leaves the built-in programs their texture.
    for (const Shader* s : {broken, empty}) {
        EXPECT_EQ(s->handles[SH_BaseTextureUnit], 0);
        for (int h = SH_Matrices; h < SH_Count; ++h) EXPECT_EQ(s->handles[h], -1);
    }
    // Both entries 0 and 4 are named sh_full; the first one is found.
    EXPECT_EQ(Shader_Find("sh_full"), 0);
    EXPECT_EQ(Shader_Find("sh_broken"), 2);
    EXPECT_EQ(Shader_Find("sh_none"), -1);
    EXPECT_EQ(Resource_Find(RESOURCE_SHADER, "sh_red"), 1);
    // Attribute list: colours by usage index; handles of what the program has.
    const ShaderProgram* p = Shader_GetProgram(full->program);
    EXPECT_EQ(std::vector<int>(p->attribUsageIndex, p->attribUsageIndex + 3), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(full->handles[SH_BaseTextureUnit], 0);
    EXPECT_GE(full->handles[SH_Matrices], 0);
    EXPECT_GE(full->handles[SH_AmbientColour], 0);
    EXPECT_EQ(full->handles[SH_LightsColour], -1);
    EXPECT_EQ(red->handles[SH_BaseTextureUnit], -1);
    EXPECT_EQ(Shader_GetSamplerUnit(full, "u_second"), 1);
    // "u_sec" is only the start of "u_second" and gives -1, so names must match whole.
    EXPECT_EQ(Shader_GetSamplerUnit(full, "u_sec"), -1);
    EXPECT_EQ(Shader_GetUniformHandle(full, "u_nothing"), -1);
    // The bare array name and element 0 share a handle, but element 1 is not looked up on its own.
    EXPECT_EQ(Shader_GetUniformHandle(full, "u_f"), Shader_GetUniformHandle(full, "u_f[0]"));
    EXPECT_EQ(Shader_GetUniformHandle(full, "u_f[1]"), -1);
}

TEST_F(GameShaders, SelectionFlushesOnlyOnAChange)
{
    DrawRect(0, 0, 10, 10, 0xFFFFFFFFu);
    // Selecting a new shader flushes the rect drawn with the previous state.
    EXPECT_EQ(Message("shader_set", {R(0)}), "");
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(Shader_GetCurrent(), full);
    DrawRect(0, 0, 10, 10, 0xFFFFFFFFu);
    EXPECT_EQ(Shader_CurrentProgram(), full->program);
    // The current shader again: no flush.
    Message("shader_set", {R(0)});
    // Reselecting the current shader neither flushes nor drops the queued six vertices.
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    EXPECT_EQ(g_VertexBatch.count, 6);
    // What a change sends: the base texture's unit, the ambient colour and
    // the lighting switch.
    EXPECT_EQ(g_VertexBatch.textureStage, 0);
    EXPECT_EQ(Floats(full, "tw_AmbientColour", 4), (std::vector<float>{1, 1, 1, 1}));
    Message("shader_set", {R(1)});
    EXPECT_EQ(g_VertexBatch.flushCount, 2);
    // The red shader has no base texture sampler, so the batch uses no texture stage.
    EXPECT_EQ(g_VertexBatch.textureStage, -1);
    // shader_reset always flushes; the batch stage is 0 again.
    Message("shader_reset", {});
    EXPECT_EQ(Shader_GetCurrent(), nullptr);
    EXPECT_EQ(g_VertexBatch.textureStage, 0);
    Graphics::Flush();
    // Checked after the flush: no game program is in use once the shader is reset.
    EXPECT_EQ(Shader_CurrentProgram(), -1);
    // shader_set(-1) with none current changes nothing.
    int flushes = g_VertexBatch.flushCount;
    DrawRect(0, 0, 10, 10, 0xFFFFFFFFu);
    Message("shader_set", {R(-1)});
    // Nothing current and -1 asked for is no change, so the rect stays queued.
    EXPECT_EQ(g_VertexBatch.flushCount, flushes);
    // The failed shader: the built-in programs, their texture on unit 0.
    Message("shader_set", {R(2)});
    Graphics::Flush();
    EXPECT_EQ(Shader_GetCurrent(), Shader_Get(2));
    // The broken shader is current but has no program, so drawing goes through the built-in
    // programs with their texture on unit 0.
    EXPECT_EQ(Shader_CurrentProgram(), -1);
    EXPECT_EQ(g_VertexBatch.textureStage, 0);
}

TEST_F(GameShaders, UniformSetters)
{
    VMValue result{};
    // Without a current shader nothing is sent.
    EXPECT_FALSE(Shader_SetUniformF(Shader_GetUniformHandle(full, "u_tint"), 1, std::vector<double>{5}.data()));
    Message("shader_set", {R(0)});
    auto handle = [&](const char* name) { return R(Shader_GetUniformHandle(full, name)); };

    // A vec3 given four values takes three.
    EXPECT_EQ(Message("shader_set_uniform_f", {handle("u_tint"), R(1), R(2), R(3), R(4)}, &result), "");
    // The built-in returns -1 as its result.
    EXPECT_EQ(result.real, -1.0);
    EXPECT_EQ(Floats(full, "u_tint", 3), (std::vector<float>{1, 2, 3}));
    // No GL error shows the fourth value was not sent to the vec3.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // An int, truncated.
    Message("shader_set_uniform_i", {handle("u_mode"), R(7.9)});
    EXPECT_EQ(Int(full, "u_mode"), 7);
    // A float[3] from an array.
    VMValue array{};
    const double three[3] = {0.25, 0.5, 0.75};
    CreateArrayFromReals(&array, three, 3);
    Message("shader_set_uniform_f_array", {handle("u_f"), array});
    // Element 2 holding 0.75 shows all three values reached the array.
    EXPECT_EQ(Floats(full, "u_f[2]", 1), (std::vector<float>{0.75f}));
    EXPECT_EQ(Floats(full, "u_f[0]", 1), (std::vector<float>{0.25f}));
    // A mat4[2] takes two matrices from 32 values (the 33rd is left).
    std::vector<double> values(33);
    for (int i = 0; i < 33; ++i) values[i] = i;
    VMValue matrices{};
    CreateArrayFromReals(&matrices, values.data(), 33);
    Message("shader_set_uniform_f_array", {handle("u_m"), matrices});
    std::vector<float> second = Floats(full, "u_m[1]", 16);
    // The first 16 values fill u_m[0] and values 16 to 31 fill u_m[1]; value 32 is not used.
    EXPECT_EQ(second[0], 16.0f);
    EXPECT_EQ(second[15], 31.0f);
    EXPECT_EQ(Floats(full, "u_m[0]", 16)[15], 15.0f);
    // shader_set_uniform_matrix: the world matrix.
    float world[16];
    Matrix_Identity(world);
    world[12] = 5;
    GR_Matrix_Set(MK_World, world);
    Message("shader_set_uniform_matrix", {handle("u_m")});
    // The world matrix's translation of 5 in slot 12 is read back from u_m[0].
    EXPECT_EQ(Floats(full, "u_m[0]", 16)[12], 5.0f);
    Matrix_Identity(world);
    // World is put back to identity so later drawing in this test is not moved.
    GR_Matrix_Set(MK_World, world);
    // A handle outside the table sends nothing and reports nothing.
    EXPECT_EQ(Message("shader_set_uniform_f", {R(99), R(1)}), "");
    // 99 is past the table and -1 names no uniform; neither call reports an error.
    EXPECT_EQ(Message("shader_set_uniform_f", {R(-1), R(1)}), "");
}

TEST_F(GameShaders, BuiltinChecks)
{
    VMValue empty{};
    CreateArrayFromReals(&empty, nullptr, 0);
    VMValue fifteen{};
    // Fifteen values are less than one 16-value matrix.
    CreateArrayFromReals(&fifteen, std::vector<double>(15, 1.0).data(), 15);
    struct Case {
        const char* name;
        std::vector<VMValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"shader_set", {}, "shader_set: Illegal argument count"});
    cases.push_back({"shader_set", {S("0")}, "shader_set: Illegal argument type"});
    // The table has shaders 0 to 4, so 5 is one past the last; 7 and 9 below fail the same way.
    cases.push_back({"shader_set", {R(5)}, "shader_set: Illegal shader handle"});
    cases.push_back({"shader_reset", {R(0)}, "shader_reset: Illegal argument count"});
    cases.push_back({"shader_get_uniform", {R(0)}, "shader_get_uniform: Illegal argument count"});
    cases.push_back({"shader_get_uniform", {R(0), R(1)}, "shader_get_uniform: Illegal argument type"});
    cases.push_back({"shader_get_sampler_index", {R(7), S("u_second")}, "shader_get_sampler_index: Illegal shader handle"});
    cases.push_back({"shader_set_uniform_i", {R(0)}, "shader_set_uniform_i: Illegal argument count"});
    cases.push_back({"shader_set_uniform_f", {R(0), R(1), R(2), R(3), R(4), R(5)},
                     "shader_set_uniform_f: Illegal argument count"});
    cases.push_back({"shader_set_uniform_f", {R(0), S("1")}, "shader_set_uniform_f: Illegal argument type"});
    cases.push_back({"shader_set_uniform_f_array", {R(0), R(1)}, "shader_set_uniform_f_array: Illegal argument type"});
    // An empty array has no values to send and is reported as a count error.
    cases.push_back({"shader_set_uniform_i_array", {R(0), empty}, "shader_set_uniform_i_array: Illegal array count"});
    cases.push_back({"shader_set_uniform_matrix", {S("0")}, "shader_set_uniform_matrix: Illegal argument type"});
    cases.push_back({"shader_set_uniform_matrix_array", {R(0), fifteen},
                     "shader_set_uniform_matrix_array: Illegal array count"});
    cases.push_back({"shader_is_compiled", {R(9)}, "shader_is_compiled: Illegal shader handle"});
    cases.push_back({"shaders_are_supported", {R(1)}, "shaders_are_supported: Illegal argument count"});
    cases.push_back({"texture_set_stage", {R(0), S("t")}, "texture_set_stage: Illegal argument type"});
    // Each message is the built-in's name, a colon and the reason, compared whole.
    for (Case& c : cases) EXPECT_EQ(Message(c.name, c.args), c.message) << c.name;

    VMValue result{};
    Message("shader_is_compiled", {R(0)}, &result);
    EXPECT_EQ(result.real, 1.0);
    Message("shader_is_compiled", {R(2)}, &result);
    // Shader 2 failed to build and reads as not compiled.
    EXPECT_EQ(result.real, 0.0);
    Message("shaders_are_supported", {}, &result);
    EXPECT_EQ(result.real, 1.0);
    Message("shader_get_sampler_index", {R(0), S("u_second")}, &result);
    EXPECT_EQ(result.real, 1.0);
    Message("shader_get_uniform", {R(2), S("u_tint")}, &result);
    // The failed shader has no uniforms, so the lookup gives -1 without an error.
    EXPECT_EQ(result.real, -1.0);
}

TEST_F(GameShaders, TextureStagesAndTexelSizes)
{
    // A 4 by 2 texture: a texel is 1/4 = 0.25 of the width and 1/2 = 0.5 of the height.
    int id = GR_Texture_Create(4, 2, true);
    ASSERT_GE(id, 0);
    GLTexture* texture = GR_Texture_GetHandle(id);
    VMValue result{};
    Message("texture_get_texel_width", {R(id)}, &result);
    EXPECT_EQ(result.real, 0.25);
    Message("texture_get_texel_height", {OfKind(VALUE_INT64, id)}, &result);
    EXPECT_EQ(result.real, 0.5);
    // Values that name nothing measure nothing; unknown large values are
    // never read as entries.
    for (s64 v : {(s64)-1, (s64)9999, (s64)0x7FFF00001000}) {
        Message("texture_get_texel_width", {OfKind(VALUE_INT64, v)}, &result);
        // A value that names no texture measures as one texel of 1.0.
        EXPECT_EQ(result.real, 1.0) << v;
    }
    // A real is taken toward zero, NaN as 0, and one past 64 bits names
    // nothing.
    Message("texture_get_texel_width", {R(0)}, &result);
    const double atZero = result.real;
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e30, (double)id + 0.75}) {
        Message("texture_get_texel_width", {R(v)}, &result);
        // NaN gives the same answer as 0, id + 0.75 is taken down to id and gives 0.25, and the
        // infinities and 1e30 give 1.0.
        EXPECT_EQ(result.real, std::isnan(v) ? atZero : v == (double)id + 0.75 ? 0.25 : 1.0) << v;
    }

    // Stages 0..7 only.
    for (int stage : {8, 9, -1}) {
        int flushes = g_VertexBatch.flushCount;
        Message("texture_set_stage", {R(stage), R(id)});
        // Stages 8, 9 and -1 are outside 0 to 7 and are ignored, with no flush.
        EXPECT_EQ(g_VertexBatch.flushCount, flushes) << stage;
    }
    Message("texture_set_stage", {R(1), R(id)});
    // The stage cache holds the texture's GL handle for stage 1.
    EXPECT_EQ(g_TextureStore.stageCache[1], texture);
    // -1 and values that name nothing bind no texture (the blank one).
    Message("texture_set_stage", {R(1), OfKind(VALUE_PTR, 0x7FFF00001000)});
    EXPECT_EQ(g_TextureStore.stageCache[1], nullptr);
    Message("texture_set_stage", {R(1), R(id)});
    Message("texture_set_stage", {R(1), R(-1)});
    EXPECT_EQ(g_TextureStore.stageCache[1], nullptr);
    glActiveTexture(GL_TEXTURE0);
    // Active unit and stage cache are reset so the freed texture is not left bound for later
    // tests.
    Texture_ResetActiveStage();
    GR_Texture_Free(id);
}

}  // namespace
