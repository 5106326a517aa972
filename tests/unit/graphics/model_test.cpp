// Drawing 3D models: one recorder per texture value, recolouring when the
// draw colour changes, and commands added after a draw.
#include <vector>

#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "unit/graphics/TextureTest.h"

namespace {

class Models : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        GR_Model_Reset();
        GR_D3DBuilder_Reset();
        GR_SetDrawAlpha(1.0f);
    }
    void TearDown() override
    {
        GR_Model_Reset();
        GR_SetDrawColour(0);
        TextureTest::TearDown();
    }

    static D3DModelCommand Command(int kind, std::vector<float> floats, int colour = 0)
    {
        D3DModelCommand c = {};
        c.kind = kind;
        for (size_t i = 0; i < floats.size(); ++i) c.values[i].f = floats[i];
        if (kind == MC_VertexColour) {
            c.values[3].i = colour;
            c.values[4].f = 1.0f;
        }
        return c;
    }

    // A 10 x 10 square at the origin as a triangle list: one vertex in the
    // given colour, the rest in the draw colour.
    static int Square(int given = -1)
    {
        int id = GR_Model_Create();
        GR_Model_AddCommand(id, Command(MC_PrimitiveBegin, {(float)PT_TriangleList}));
        const float corners[6][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 0}, {10, 10}, {0, 10}};
        for (int i = 0; i < 6; ++i) {
            if (i == 4 && given >= 0)
                GR_Model_AddCommand(id, Command(MC_VertexColour, {corners[i][0], corners[i][1], 0}, given));
            else
                GR_Model_AddCommand(id, Command(MC_Vertex, {corners[i][0], corners[i][1], 0}));
        }
        GR_Model_AddCommand(id, Command(MC_PrimitiveEnd, {}));
        return id;
    }
};

TEST_F(Models, OneRecorderPerTextureValue)
{
    int id = Square();
    int texture = GR_Texture_Create(16, 16, false);
    GR_Model_Draw(id, kNoTexture, 0, 0, 0);
    GR_Model_Draw(id, kNoTexture, 0, 0, 0);
    EXPECT_EQ(GR_Model_Get(id)->recorderCount, 1);
    GR_Model_Draw(id, texture, 0, 0, 0);
    const D3DModel* m = GR_Model_Get(id);
    ASSERT_EQ(m->recorderCount, 2);
    EXPECT_EQ(m->head->textureKey, kNoTexture);
    EXPECT_EQ(m->head->texture, nullptr);
    EXPECT_EQ(m->tail->textureKey, texture);
    EXPECT_EQ(m->tail->texture, GR_Texture_GetHandle(texture));
    EXPECT_EQ(m->tail->triangles.count, 6);

    // Commands added later reach no existing recorder, until a clear.
    GR_Model_AddCommand(id, Command(MC_Block, {0, 0, 0, 1, 1, 1, 1, 1}));
    GR_Model_Draw(id, texture, 0, 0, 0);
    EXPECT_EQ(m->tail->triangles.count, 6);
    GR_Model_Clear(id);
    EXPECT_EQ(m->recorderCount, 0);
    GR_Model_AddCommand(id, Command(MC_Block, {0, 0, 0, 1, 1, 1, 1, 1}));
    GR_Model_Draw(id, texture, 0, 0, 0);
    EXPECT_EQ(m->head->triangles.count, 36);

    // The recorder does not keep a texture freed since.
    GR_Texture_Free(texture);
    GR_Model_Draw(id, texture, 0, 0, 0);
    EXPECT_EQ(m->head->texture, nullptr);
}

// Drawn in red and then in blue in one frame: both colours on screen, the
// given colour kept.
TEST_F(Models, ADrawColourChangeRecoloursDefaultVertices)
{
    int id = Square(0x00FF00);
    GR_SetDrawColour(0x0000FF);
    GR_Model_Draw(id, kNoTexture, 100, 100, 0);
    const GraphicsRecorder* r = GR_Model_Get(id)->head;
    EXPECT_EQ(r->colourKey, 0xFF0000FEu);
    GR_SetDrawColour(0xFF0000);
    GR_Model_Draw(id, kNoTexture, 200, 100, 0);
    EXPECT_EQ(GR_Model_Get(id)->recorderCount, 1);
    EXPECT_EQ(r->colourKey, 0xFFFF0000u);
    EXPECT_EQ(r->triangles.data[0].colour, 0xFFFF0000u);
    EXPECT_EQ(r->triangles.data[4].colour, 0xFF00FF01u);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 102, 103), 0xFF0000FEu);
    EXPECT_EQ(Pixel(frame, 202, 103), 0xFFFF0000u);
}

// A model whose vertices all have their own colours keeps the key 0.
TEST_F(Models, GivenColoursOnlyKeepNoKey)
{
    int id = GR_Model_Create();
    GR_Model_AddCommand(id, Command(MC_PrimitiveBegin, {(float)PT_PointList}));
    GR_Model_AddCommand(id, Command(MC_VertexColour, {1, 1, 0}, 0x00FF00));
    GR_Model_AddCommand(id, Command(MC_PrimitiveEnd, {}));
    GR_SetDrawColour(0x0000FF);
    GR_Model_Draw(id, kNoTexture, 0, 0, 0);
    const GraphicsRecorder* r = GR_Model_Get(id)->head;
    EXPECT_EQ(r->colourKey, 0u);
    EXPECT_EQ(r->points.data[0].colour, 0xFF00FF01u);
    // Unknown ids draw nothing.
    GR_Model_Draw(id + 1, kNoTexture, 0, 0, 0);
    GR_Model_Draw(-1, kNoTexture, 0, 0, 0);
}

}  // namespace
