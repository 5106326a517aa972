// The surface built-ins without drawing: their misuse messages and neutral
// results, argument counts, and the application surface's resize request.
#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_Surface.h"
#include "support/BuiltinCall.h"
#include "support/TestValues.h"
#include "unit/function/FunctionTest.h"

namespace fntest {
namespace {

// Calls the surface built-ins from game code with the surface table emptied around each test, so
// no surface id exists unless a test sets one up.
class SurfaceBuiltinsTest : public FunctionTest {
protected:
    void SetUp() override
    {
        FunctionTest::SetUp();
        int id;
        if (!Builtin_Find("surface_create", &id)) InitGraphicFunctions();
        // Emptying the table here and in TearDown keeps surfaces from another test from making an
        // id such as 3 exist.
        GR_Surface_Reset();
    }
    void TearDown() override
    {
        GR_Surface_Reset();
        FunctionTest::TearDown();
    }
};

TEST_F(SurfaceBuiltinsTest, MisuseReportsAndGivesNeutralResults)
{
    // A width or height below 1 is rejected; 0.4 is as well. So is 8193 on either side.
    // surface_resize checks the sizes before it checks that the surface exists, so a bad size on
    // the missing surface 3 reports the size.
    Check({
        {"surface_create(0, 10)", "real 0", "Invalid surface dimensions"},
        {"surface_create(10, -1)", "real 0", "Invalid surface dimensions"},
        {"surface_create(0.4, 10)", "real 0", "Invalid surface dimensions"},
        {"surface_create(8193, 1)", "real 0", "Invalid surface dimensions"},
        {"surface_create_ext(1, 1, 0)", "real -1", "surface_create_ext() not supported"},
        {"surface_resize(3, 8193, 10)", "real 0", "Invalid surface dimensions"},
        {"surface_resize(3, 10, 8193)", "real 0", "Invalid surface dimensions"},
        {"surface_resize(3, 0, 10)", "real 0", "Invalid surface dimensions"},
        {"surface_resize(3, 10, 10)", "real 0", "Surface does not exist"},
        {"surface_resize(3, \"10\", 10)", "real 0", "Invalid arguments"},
        {"surface_exists(3)", "real 0"},
        {"surface_get_width(3)", "real -1"},
        {"surface_get_height(3)", "real -1"},
        {"surface_get_texture(3)", "ptr -1"},
        {"surface_set_target(3)", "real 0"},
        {"surface_set_target_ext(1, 3)", "real 0"},
        {"surface_reset_target()", "real 0"},
        {"surface_free(3)", "real 0"},
        {"draw_surface(3, 0, 0)", "real 0", "Trying to use non-existing surface."},
        {"draw_surface_stretched_ext(3, 0, 0, 1, 1, 0, 1)", "real 0", "Trying to use non-existing surface."},
        {"draw_surface_part_ext(3, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1)", "real 0", "Trying to use non-existing surface."},
        {"draw_surface_tiled(3, 0, 0)", "real 0", "Trying to use non-existing surface."},
        {"surface_save(3, \"a.png\")", "real 0", "Trying to use non-existing surface."},
        {"surface_getpixel(3, 0, 0)", "real 0", "Trying to use non-existing surface."},
        {"surface_getpixel_ext(3, 0, 0)", "real 0", "Trying to use non-existing surface."},
        {"surface_copy(3, 0, 0, 4)", "real 0", "Trying to use non-existing surface."},
    });
}

// One call, one report: the part drawing checks the surface, the built-in
// does not check it again.
TEST_F(SurfaceBuiltinsTest, PartOfAMissingSurfaceReportsOnce)
{
    // The report is read from standard output, so two prints from one call would both show up in
    // the captured text.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Text("draw_surface_part(5, 0, 0, 1, 1, 0, 0)"), "real 0");
    std::string out = testing::internal::GetCapturedStdout();
    size_t first = out.find("Trying to use non-existing surface.");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("Trying to use non-existing surface.", first + 1), std::string::npos) << out;
    // Drains the stored report so that it does not carry into the next test.
    TakeError();
}

// A call with too few arguments reports the count and reads none of them.
TEST_F(SurfaceBuiltinsTest, ResizeChecksItsArgumentCount)
{
    // One argument and four arguments both report the count and return 0.
    VMValue result = Builtin_Call("surface_resize", {RealValue(1)});
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(TakeError(), "Invalid argument count");
    result = Builtin_Call("surface_resize", {RealValue(1), RealValue(2), RealValue(3),
                                             RealValue(4)});
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(TakeError(), "Invalid argument count");
}

// surface_resize of the application surface answers 1 at once; the sizes
// change when the room drawing applies the request.
TEST_F(SurfaceBuiltinsTest, ApplicationSurfaceResizeWaitsForTheRoomDrawing)
{
    // Makes id 7 the application surface, whose sizes are held as pending values until the resize
    // is applied.
    GR_SetApplicationSurface(7);
    g_Surfaces.app.pendingWidth = 40;
    g_Surfaces.app.pendingHeight = 30;
    Check({
        {"surface_resize(7.9, 100.9, 50)", "real 1"},
        {"surface_get_width(7)", "real 40"},
        {"surface_get_height(7)", "real 30"},
        {"surface_free(7)", "real 0"},
    });
    EXPECT_TRUE(g_Surfaces.app.resizeRequested);
    EXPECT_EQ(g_Surfaces.app.requestWidth, 100);
    // Applying the request moves the requested sizes into what the queries report: 100 by 50.
    EXPECT_TRUE(GR_AppSurface_ApplyResize());
    Check({{"surface_get_width(7)", "real 100"}, {"surface_get_height(7)", "real 50"}});
    // Until the room drawing makes one, the id names no surface.
    Check({{"surface_exists(7)", "real 0"}});
}

}  // namespace
}  // namespace fntest
