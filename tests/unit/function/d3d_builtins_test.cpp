// The 3D group without drawing: its registration, the light built-ins, the
// matrix built-ins' results and their fatal misuse, the alpha-blend switch,
// and the model file built-ins over a bundle and a save area.
#include <string>
#include <vector>

#include "Code/Builtin.h"
#include "Function/Function_D3D.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics_API/CommonOpenGL/Graphics_Lights.h"
#include "Graphics_API/CommonOpenGL/RenderState.h"
#include "support/BuiltinCall.h"
#include "support/RunEnd.h"
#include "support/TempFolder.h"
#include "support/TestValues.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// The fixture adds the bundle and save folders of FileAreaPaths. It registers the 3D group once
// and resets lights and models around each test. TearDown undoes SetUp in reverse order.
class D3DBuiltins : public FunctionTest, protected FileAreaPaths {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("d3d_start", &id)) InitD3DFunctions();
        GR_Light_Reset();
        GR_Model_Reset();
        MakeAreas("d3d");
    }
    void TearDown() override
    {
        RemoveAreas();
        GR_Model_Reset();
        GR_Light_Reset();
        FunctionTest::TearDown();
    }

    // The reals of an array result's first row.
    std::vector<double> Reals(const std::string& code)
    {
        // Reals gives the items of an array result's first row as reals; a result of any other
        // kind fails the test and gives an empty list.
        VMValue v = Eval(code);
        std::vector<double> out;
        EXPECT_EQ(v.Kind(), VALUE_ARRAY) << code;
        if (v.Kind() == VALUE_ARRAY && v.arr != nullptr && v.arr->rowCount > 0)
            for (int i = 0; i < v.arr->rows[0].length; ++i) out.push_back(v.arr->rows[0].items[i].real);
        Value_Free(&v);
        return out;
    }
};

// The group's names in their order: ids follow it.
TEST_F(D3DBuiltins, RegisteredInTheirOrder)
{
    // The names are listed in their registration order.
    const std::vector<std::string> names = {
        "d3d_start", "d3d_end", "d3d_set_perspective", "d3d_set_hidden", "d3d_set_depth", "d3d_set_lighting",
        "d3d_set_shading", "d3d_set_fog", "d3d_set_culling", "d3d_set_zwriteenable", "d3d_primitive_begin",
        "d3d_primitive_begin_texture", "d3d_primitive_end", "d3d_vertex", "d3d_vertex_color", "d3d_vertex_colour",
        "d3d_vertex_texture", "d3d_vertex_texture_color", "d3d_vertex_texture_colour", "d3d_vertex_normal",
        "d3d_vertex_normal_color", "d3d_vertex_normal_colour", "d3d_vertex_normal_texture",
        "d3d_vertex_normal_texture_color", "d3d_vertex_normal_texture_colour", "d3d_draw_block",
        "d3d_draw_cylinder", "d3d_draw_cone", "d3d_draw_ellipsoid", "d3d_draw_wall", "d3d_draw_floor",
        "d3d_set_projection", "d3d_set_projection_ext", "d3d_set_projection_ortho",
        "d3d_set_projection_perspective", "d3d_transform_set_identity", "d3d_transform_set_translation",
        "d3d_transform_add_translation", "d3d_transform_set_scaling", "d3d_transform_add_scaling",
        "d3d_transform_set_rotation_x", "d3d_transform_add_rotation_x", "d3d_transform_set_rotation_y",
        "d3d_transform_add_rotation_y", "d3d_transform_set_rotation_z", "d3d_transform_add_rotation_z",
        "d3d_transform_set_rotation_axis", "d3d_transform_add_rotation_axis", "d3d_transform_stack_clear",
        "d3d_transform_stack_empty", "d3d_transform_stack_push", "d3d_transform_stack_pop",
        "d3d_transform_stack_top", "d3d_transform_stack_discard", "d3d_transform_vertex", "matrix_get",
        "matrix_set", "matrix_build", "matrix_multiply", "frustum_build", "frustum_test_sphere",
        "d3d_light_define_ambient", "d3d_light_define_direction", "d3d_light_define_point", "d3d_light_enable",
        "d3d_model_create", "d3d_model_destroy", "d3d_model_clear", "d3d_model_load", "d3d_model_save",
        "d3d_model_draw", "d3d_model_primitive_begin", "d3d_model_primitive_end", "d3d_model_vertex",
        "d3d_model_vertex_color", "d3d_model_vertex_colour", "d3d_model_vertex_texture",
        "d3d_model_vertex_texture_color", "d3d_model_vertex_texture_colour", "d3d_model_vertex_normal",
        "d3d_model_vertex_normal_color", "d3d_model_vertex_normal_colour", "d3d_model_vertex_normal_texture",
        "d3d_model_vertex_normal_texture_color", "d3d_model_vertex_normal_texture_colour", "d3d_model_block",
        "d3d_model_cylinder", "d3d_model_cone", "d3d_model_ellipsoid", "d3d_model_wall", "d3d_model_floor",
        "Vexa_EnableAlphaBlend", "draw_enable_alphablend", "draw_texture_flush", "draw_flush",
    };
    int first = -1;
    ASSERT_TRUE(Builtin_Find("d3d_start", &first));
    ASSERT_LE(first + (int)names.size(), g_BuiltinCount);
    // The ids run on without a gap from d3d_start, so each name must sit at first plus its place
    // in the list.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], g_Builtins[first + (int)i].name) << i;
    int color = -1, colour = -1;
    Builtin_Find("d3d_vertex_color", &color);
    Builtin_Find("d3d_vertex_colour", &colour);
    // The "color" and "colour" spellings map to the same function.
    EXPECT_EQ(g_Builtins[color].function, g_Builtins[colour].function);
}

// ---- Lights ----

TEST_F(D3DBuiltins, LightCounts)
{
    // Lights 0 and 3 are directional and light 5 is a point light. An enable value of 0.5 counts
    // as on, while 0.49 counts as off further down. Each of these built-ins answers -1.
    Check({
        {"d3d_light_define_direction(0, 1, 0, 0, c_white)", "real -1"},
        {"d3d_light_define_direction(3, 0, 1, 0, c_white)", "real -1"},
        {"d3d_light_define_point(5, 10, 20, 30, 100, c_red)", "real -1"},
        {"d3d_light_enable(0, 1)", "real -1"},
        {"d3d_light_enable(3, 0.5)", "real -1"},
        {"d3d_light_enable(5, true)", "real -1"},
    });
    EXPECT_EQ(g_Lights.directionalCount, 2);
    EXPECT_EQ(g_Lights.pointCount, 1);
    EXPECT_EQ(g_Lights.highestEnabled, 5);
    EXPECT_EQ(g_Lights.lightCount, 2);
    // The bits for lights 0, 3 and 5 give the mask 0x29.
    EXPECT_EQ(g_Lights.enableMask, (1u << 0) | (1u << 3) | (1u << 5));
    EXPECT_EQ(g_Lights.shader.enabled[5], 1.0f);
    // Redefined to the other kind while enabled: the counts wait for the
    // next enable or disable.
    Check({{"d3d_light_define_point(3, 0, 0, 0, 10, c_white)", "real -1"}});
    EXPECT_EQ(g_Lights.directionalCount, 2);
    // Disabling light 0 makes the counts be worked out again. No directional light is left, and
    // lights 3 and 5 are point lights, giving 2.
    Check({{"d3d_light_enable(0, 0.49)", "real -1"}});
    EXPECT_EQ(g_Lights.directionalCount, 0);
    EXPECT_EQ(g_Lights.pointCount, 2);
    EXPECT_EQ(g_Lights.shader.enabled[0], 0.0f);
}

TEST_F(D3DBuiltins, LightDefinitions)
{
    auto four = [](const float* v) { return std::vector<float>(v, v + 4); };
    // 3342591 is 0x3300FF, read from its low byte as red 255, green 0 and blue 0x33 = 51.
    Check({{"d3d_light_define_direction(1, 0, 0, 2, 3342591)", "real -1"}});
    // The direction (0, 0, 2) is normalised to length 1, with w set to 0.
    EXPECT_EQ(four(g_Lights.vector[1]), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(g_Lights.range[1], kDirectionalLightRange);
    EXPECT_EQ(g_Lights.kind[1], LK_Directional);
    EXPECT_EQ(four(g_Lights.colour[1]), (std::vector<float>{1, 0, 51.0f / 255.0f, 1}));
    // The shader's direction is the negated direction, with w set to 1; a directional light's
    // position and range are all zero.
    EXPECT_EQ(four(g_Lights.shader.direction[1]), (std::vector<float>{0, 0, -1, 1}));
    EXPECT_EQ(four(g_Lights.shader.posRange[1]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(four(g_Lights.shader.colour[1]), (std::vector<float>{1, 0, 51.0f / 255.0f, 1}));

    // A direction of length 0 stays 0 (no division by 0).
    Check({{"d3d_light_define_direction(2, 0, 0, 0, c_white)", "real -1"}});
    EXPECT_EQ(four(g_Lights.vector[2]), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(four(g_Lights.shader.direction[2]), (std::vector<float>{0, 0, 0, 1}));

    // A range of -5 is raised to kPointLightMinRange in range[4], but the shader's posRange keeps
    // the -5 as given.
    Check({{"d3d_light_define_point(4, 1, 2, 3, -5, c_white)", "real -1"}});
    EXPECT_EQ(four(g_Lights.vector[4]), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(g_Lights.range[4], kPointLightMinRange);
    EXPECT_EQ(four(g_Lights.shader.posRange[4]), (std::vector<float>{1, 2, 3, -5}));
    EXPECT_EQ(four(g_Lights.shader.direction[4]), (std::vector<float>{0, 0, 0, 0}));

    Check({
        {"d3d_light_define_ambient(\"red\")", "real 0"},
    });
    // A string argument leaves the ambient word at its default and the float ambient black,
    // without any error report.
    EXPECT_EQ(g_Lights.shader.ambient, kDefaultAmbientWord);
    EXPECT_EQ(four(g_Lights.ambient), (std::vector<float>{0, 0, 0, 1}));
    // 16737843 is 0xFF6633. The word is stored as given, while the floats read red 0x33, green
    // 0x66 and blue 0xFF.
    Check({{"d3d_light_define_ambient(16737843)", "real 0"}});
    EXPECT_EQ(g_Lights.shader.ambient, 0xFF6633u);
    EXPECT_EQ(four(g_Lights.ambient), (std::vector<float>{51.0f / 255.0f, 102.0f / 255.0f, 1, 1}));
}

TEST_F(D3DBuiltins, LightIndicesOutside0To7AreRefused)
{
    const char* message = "Light index out of range - must be between 0 and 7 (inclusive)";
    Check({
        {"d3d_light_enable(8, 1)", "real -1", message},
        {"d3d_light_enable(-1, 1)", "real -1", message},
        {"d3d_light_define_direction(8, 1, 0, 0, c_white)", "real -1", message},
        {"d3d_light_define_point(9, 0, 0, 0, 1, c_white)", "real -1", message},
        {"d3d_light_enable(7.9, 1)", "real -1"},
    });
    // 7.9 is taken as light 7. The refused calls changed nothing, so only bit 7 is set.
    EXPECT_EQ(g_Lights.enableMask, 1u << 7);
}

// ---- Matrices ----

TEST_F(D3DBuiltins, MatrixResults)
{
    // The arguments are position, rotation and scale; the translation sits in elements 12 to 14.
    EXPECT_EQ(Reals("matrix_build(5, 6, 7, 0, 0, 0, 1, 1, 1)"),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}));
    // Multiplying two translations adds them: 1 + 10, 2 + 20 and 3 + 30.
    EXPECT_EQ(Reals("matrix_multiply(matrix_build(1, 2, 3, 0, 0, 0, 1, 1, 1), matrix_build(10, 20, 30, 0, 0, 0, 1, 1, "
                    "1))"),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 11, 22, 33, 1}));
    // The translation 1, 1, 1 is not scaled, so the first matrix (the scale) applies before the
    // second.
    EXPECT_EQ(Reals("matrix_multiply(matrix_build(0, 0, 0, 0, 0, 0, 2, 3, 4), matrix_build(1, 1, 1, 0, 0, 0, 1, 1, "
                    "1))"),
              (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1}));
    // 2.9 is accepted as a matrix type, while 3 is refused above.
    EXPECT_EQ(Reals("matrix_get(2.9)").size(), 16u);
}

TEST_F(D3DBuiltins, MatrixMisuseIsFatal)
{
    // A matrix array needs exactly 16 elements; a[14] makes 15 and a[16] makes 17.
    CheckFatal({
        {"matrix_get(3)", "Illegal matrix type"},
        {"matrix_get(-1)", "Illegal matrix type"},
        {"matrix_get(\"0\")", "Illegal argument type"},
        {"a[14] = 0; return matrix_set(0, a)", "Illegal matrix"},
        {"a[16] = 0; return matrix_set(0, a)", "Illegal matrix"},
        {"matrix_set(0, 5)", "Illegal argument type"},
        {"matrix_set(5, matrix_build(0, 0, 0, 0, 0, 0, 1, 1, 1))", "Illegal matrix type"},
        {"matrix_build(0, 0, 0, 0, 0, 0, 1, 1, \"1\")", "Illegal argument type"},
        {"a[14] = 0; return matrix_multiply(a, matrix_build(0, 0, 0, 0, 0, 0, 1, 1, 1))", "Illegal matrix"},
        {"matrix_multiply(1, 2)", "Illegal argument type"},
        {"frustum_test_sphere(\"0\", 0, 0, 1)", "Illegal argument type"},
        {"d3d_transform_vertex(1, \"2\", 3)", "Illegal argument type"},
    });
    // Counts reach built-ins unchecked from byte code.
    struct Call {
        const char* name;
        int argc;
        const char* message;
    };
    for (Call c : {Call{"matrix_get", 0, "Illegal argument count"}, Call{"matrix_set", 1, "Illegal argument count"},
                   Call{"matrix_multiply", 3, "Illegal argument count"},
                   Call{"matrix_build", 8, "Illegal argument count or type"},
                   Call{"frustum_build", 1, "Illegal argument count or type"},
                   Call{"frustum_test_sphere", 3, "Illegal argument count"},
                   Call{"d3d_transform_vertex", 2, "Illegal argument count or type"}}) {
        // Each call gets argc real 0 arguments, passed straight to the built-in without the
        // compiler's count check.
        std::vector<VMValue> args((size_t)c.argc, R(0));
        // RunUntilEnd captures the status and output of a run that ends inside the call.
        RunEnd end = RunUntilEnd([&] { Builtin_CallRaw(c.name, c.argc, args.data()); });
        EXPECT_EQ(end.status, EXIT_STATUS_RUNTIME_ERROR) << c.name;
        EXPECT_NE(end.output.find(std::string("\n") + c.message + "\n"), std::string::npos) << c.name << end.output;
    }
}

TEST_F(D3DBuiltins, AlphaBlendSwitch)
{
    // A string is refused with a report, while 0.9 switches blending off.
    Check({
        {"draw_enable_alphablend(\"1\")", "real 0", "Illegal argument type: true/false expected"},
        {"draw_enable_alphablend(0.9)", "real 0"},
    });
    EXPECT_EQ(GR_RenderState_Get(RS_AlphaBlend), 0u);
    Check({{"Vexa_EnableAlphaBlend(1)", "real 0"}});
    EXPECT_EQ(GR_RenderState_Get(RS_AlphaBlend), 1u);
    // A call with no arguments reports a count error without ending the run.
    Builtin_Call("draw_enable_alphablend", {});
    EXPECT_EQ(TakeError(), "Illegal argument count");
}

// ---- Models ----

TEST_F(D3DBuiltins, ModelIdsReuseEmptySlots)
{
    // Destroying model 0 frees its slot for the next create, so the create after it gives 2.
    Check({
        {"d3d_model_create()", "real 0"},
        {"d3d_model_create()", "real 1"},
        {"d3d_model_destroy(0)", "real 0"},
        {"d3d_model_create()", "real 0"},
        {"d3d_model_create()", "real 2"},
        // Unknown ids are ignored.
        {"d3d_model_vertex(7, 1, 2, 3)", "real 0"},
        {"d3d_model_destroy(-1)", "real 0"},
        {"d3d_model_clear(99)", "real 0"},
    });
    // The count covers all three models.
    EXPECT_EQ(g_Models.count, 3);
}

// The file: "100", the count, then each command's kind and ten values of
// " %10.4f".
TEST_F(D3DBuiltins, ModelSaveWritesTheTextFile)
{
    Check({
        {"d3d_model_create()", "real 0"},
        {"d3d_model_vertex(0, 1, 2, 3)", "real 0"},
        {"d3d_model_save(0, \"one.txt\")", "real 1"},
    });
    // 2 is the vertex command's kind, followed by its three coordinates and seven zeros.
    EXPECT_EQ(ReadRaw(save + "one.txt"),
              "100\n1\n2     1.0000     2.0000     3.0000     0.0000     0.0000     0.0000     0.0000     0.0000"
              "     0.0000     0.0000\n");
    // A name that is not a string and an id that is not a number answer -1. An unknown id answers
    // 0 and writes no file.
    Check({
        {"d3d_model_save(0, 5)", "real -1"},
        {"d3d_model_save(\"0\", \"two.txt\")", "real -1"},
        {"d3d_model_save(4, \"two.txt\")", "real 0"},
    });
    EXPECT_FALSE(PathExists(save + "two.txt"));
}

TEST_F(D3DBuiltins, ModelsRoundTripThroughTheirFile)
{
    // The primitive kind 4.6 is kept as 5, and the cylinder's 0.7 and 17.4 as 1 and 17.
    Check({
        {"d3d_model_create()", "real 0"},
        {"d3d_model_primitive_begin(0, 4.6)", "real 0"},
        {"d3d_model_vertex_normal_texture_colour(0, 1, 2, 3, 0, 0, 1, 0.5, 0.25, c_lime, 0.5)", "real 0"},
        {"d3d_model_cylinder(0, 0, 0, 0, 10, 10, 20, 1, 2, 0.7, 17.4)", "real 0"},
        {"d3d_model_ellipsoid(0, 0, 0, 0, 1, 1, 1, 1, 1, 24)", "real 0"},
        {"d3d_model_primitive_end(0)", "real 0"},
        {"d3d_model_save(0, \"m.txt\")", "real 1"},
        {"d3d_model_create()", "real 1"},
        {"d3d_model_load(1, \"m.txt\")", "real 1"},
    });
    const D3DModel* m = GR_Model_Get(1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 5);
    EXPECT_EQ(m->commands[0].kind, MC_PrimitiveBegin);
    EXPECT_EQ(m->commands[0].values[0].f, 5.0f);
    EXPECT_EQ(m->commands[1].kind, MC_VertexNormalTextureColour);
    EXPECT_EQ(m->commands[1].values[7].f, 0.25f);
    // c_lime is stored as the integer 0xFF00.
    EXPECT_EQ(m->commands[1].values[8].i, 0xFF00);
    EXPECT_EQ(m->commands[1].values[9].f, 0.5f);
    EXPECT_EQ(m->commands[2].kind, MC_Cylinder);
    EXPECT_EQ(m->commands[2].values[5].f, 20.0f);
    EXPECT_EQ(m->commands[2].values[8].i, 1);
    EXPECT_EQ(m->commands[2].values[9].i, 17);
    EXPECT_EQ(m->commands[3].values[8].i, 24);
    EXPECT_EQ(m->commands[4].kind, MC_PrimitiveEnd);
    // The file begins with the header, the count 5, and the primitive-begin kind 0.
    EXPECT_EQ(ReadRaw(save + "m.txt").substr(0, 7), "100\n5\n0");
}

// Read from the save area, else the bundle; a missing file answers 0, a
// file that is no model file empties the model and answers 1.
TEST_F(D3DBuiltins, ModelLoadLooksInTheSaveAreaThenTheBundle)
{
    // In the save area, both.txt holds two kind-1 lines, which are primitive ends. wrong.txt has
    // the header 101.
    WriteRaw(bundle + "b.txt", "100\n1\n2 7 8 9 0 0 0 0 0 0 0\n");
    WriteRaw(bundle + "both.txt", "100\n1\n2 1 1 1 0 0 0 0 0 0 0\n");
    WriteRaw(save + "both.txt", "100\n2\n1\n1\n");
    WriteRaw(save + "wrong.txt", "101\n1\n2 1 1 1 0 0 0 0 0 0 0\n");
    Check({
        {"d3d_model_create()", "real 0"},
        {"d3d_model_load(0, \"b.txt\")", "real 1"},
    });
    ASSERT_EQ(GR_Model_Get(0)->count, 1);
    EXPECT_EQ(GR_Model_Get(0)->commands[0].values[1].f, 8.0f);
    // The save area's both.txt is taken over the bundle's.
    Check({{"d3d_model_load(0, \"both.txt\")", "real 1"}});
    ASSERT_EQ(GR_Model_Get(0)->count, 2);
    EXPECT_EQ(GR_Model_Get(0)->commands[0].kind, MC_PrimitiveEnd);
    Check({
        {"d3d_model_load(0, \"wrong.txt\")", "real 1"},
    });
    // The wrong header still answers 1 but empties the model.
    EXPECT_EQ(GR_Model_Get(0)->count, 0);
    Check({
        {"d3d_model_vertex(0, 1, 2, 3)", "real 0"},
        {"d3d_model_load(0, \"missing.txt\")", "real 0"},
        {"d3d_model_load(0, 5)", "real -1"},
        {"d3d_model_load(\"0\", \"b.txt\")", "real -1"},
        {"d3d_model_load(3, \"b.txt\")", "real 1"},
    });
    // The missing file left model 0 as it was, with its one vertex, and loading for the unknown id
    // 3 did not touch it either.
    EXPECT_EQ(GR_Model_Get(0)->count, 1);
}

// What the format leaves open: missing numbers read as 0; a file with fewer
// command lines than its count keeps the commands it holds. Line breaks may
// be "\r\n", "\r" or NUL; blank lines are no lines.
TEST_F(D3DBuiltins, ShortModelFilesKeepWhatTheyHold)
{
    int id = GR_Model_Create();
    // The count says 4 command lines but only 3 are there. "2 1.5 -2" lacks its third value. "11
    // ..." carries 1.9, 200.7 and an extra 55. The NUL ends that line. "2 x 3" has a value that is
    // not a number.
    const char bytes[] = "100\r\n\r\n4\r\n2 1.5 -2\n\n11 0 0 0 9 9 9 1 1 1.9 200.7 55\0"
                         "2 x 3\r";
    const std::string text(bytes, sizeof bytes - 1);
    ASSERT_TRUE(GR_Model_LoadText(id, (const u8*)text.data(), (int)text.size()));
    const D3DModel* m = GR_Model_Get(id);
    ASSERT_EQ(m->count, 3);
    EXPECT_EQ(m->commands[0].kind, MC_Vertex);
    EXPECT_EQ(m->commands[0].values[0].f, 1.5f);
    EXPECT_EQ(m->commands[0].values[1].f, -2.0f);
    EXPECT_EQ(m->commands[0].values[2].f, 0.0f);
    EXPECT_EQ(m->commands[1].kind, MC_Cylinder);
    EXPECT_EQ(m->commands[1].values[8].i, 1);
    // 1.9 and 200.7 are cut to 1 and 200, and the 55 past the ten values is dropped.
    EXPECT_EQ(m->commands[1].values[9].i, 200);
    EXPECT_EQ(m->commands[2].kind, MC_Vertex);
    // "x" reads as 0.
    EXPECT_EQ(m->commands[2].values[0].f, 0.0f);

    // No count line: no commands; no header: nothing, false.
    const std::string header = "100";
    EXPECT_TRUE(GR_Model_LoadText(id, (const u8*)header.data(), (int)header.size()));
    EXPECT_EQ(GR_Model_Get(id)->count, 0);
    EXPECT_FALSE(GR_Model_LoadText(id, (const u8*)"", 0));
    const std::string longer = "1000\n0\n";
    // The header must be exactly "100"; "1000" is refused.
    EXPECT_FALSE(GR_Model_LoadText(id, (const u8*)longer.data(), (int)longer.size()));
}

}  // namespace
}  // namespace fntest
