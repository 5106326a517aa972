// Drawing paths: the line strip through samples along the length, for
// paths of any length and any number of points.
#include <vector>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Path/Path_Class.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

class PathDrawTest : public GraphicsTest {
protected:
    void TearDown() override
    {
        VertexBatch_Reset();
        GraphicsTest::TearDown();
    }

    // The frame after drawing path (absolute) in white.
    static std::vector<u32> Drawn(const CPath& path)
    {
        GR_SetDrawColour(0xFFFFFF);
        path.Draw(true, 0, 0);
        std::vector<u32> frame = ReadFrame();
        GR_SetDrawColour(0);
        return frame;
    }
};

// A path across a large room, a path of half a million points (as a planner
// makes one) and a path of int's length are drawn through the window, and
// the drawing ends: the samples walk the points once (each sample searched
// them from the first: hours for half a million), and a path longer than
// any room is drawn through a bounded number of samples (a billion for a
// path of int's length).
TEST_F(PathDrawTest, PathsOfAnyLengthAndNumberOfPointsAreDrawn)
{
    struct Case {
        const char* what;
        std::vector<PathPoint> points;
    };
    std::vector<PathPoint> planned;
    for (int i = 0; i <= 500000; ++i) planned.push_back({(float)i * 4.0f, 100.0f, 100.0f});
    const Case cases[] = {
        {"a large room's", {{0, 100, 100}, {100000, 100, 100}}},
        {"half a million points", planned},
        {"int's length", {{0, 100, 100}, {2147483647.0f, 100, 100}, {2147483647.0f, 50, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPath path;
        path.SetPoints(c.points.data(), (int)c.points.size());
        GR_D3D_Clear(0xFF000000u, 0, 3, 1.0f);
        std::vector<u32> frame = Drawn(path);
        for (int x : {1, 100, 320, 630}) EXPECT_EQ(Pixel(frame, x, 100), 0xFFFFFFFFu) << x;
        EXPECT_EQ(Pixel(frame, 320, 90), kBlack);
    }
}

}  // namespace
