// The graphics device: capability query, clears, the frame bracket, the
// back-buffer size and drawing through the built-in colour program.
#include <string>

#include "Graphics_API/CommonOpenGL/FillProbe.h"
#include "unit/graphics/GraphicsTest.h"

namespace {

// ReadFrame, Pixel and DrawRect used below come from the shared GraphicsTest fixture; each test
// starts from its set-up state.
class Device : public GraphicsTest {};

// An ES string of major 2 or higher reads as 2.0 whatever its real numbers, an ES-CM 1.1 string
// keeps 1.1, and a desktop string or an empty one ends at 1.0.
TEST(GLVersion, EsTwoAndLaterReadAsTwoPointZero)
{
    struct Case {
        const char* text;
        int major, minor;
    } cases[] = {
        {"OpenGL ES 2.0 Apple", 2, 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", 2, 0},
        {"OpenGL ES 10.1", 2, 0},
        {"OpenGL ES-CM 1.1", 1, 1},
        {"OpenGL ES 1.0", 1, 0},
        {"4.6 (Core Profile) Mesa", 1, 0},
        {"", 1, 0},
    };
    for (const Case& c : cases) {
        // Starting each case at 1.0 means the rows expecting 1, 0 pass whether the parser writes
        // 1.0 or leaves the outputs alone.
        int major = 1, minor = 0;
        GR_ParseGLVersion(c.text, &major, &minor);
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
    }
}

// The three string lines are built from what GL itself reports, so the test holds on any driver;
// each expected line may appear anywhere in the captured log, in any order.
TEST_F(Device, LogsGLStringsAndFeatures)
{
    testing::internal::CaptureStdout();
    DisplayM_QueryCapabilities();
    std::string log = testing::internal::GetCapturedStdout();
    std::string version = (const char*)glGetString(GL_VERSION);
    for (const std::string& line : {
             "OpenGL: version string " + version + "\n",
             "OpenGL: vendor string " + std::string((const char*)glGetString(GL_VENDOR)) + "\n",
             "OpenGL GLSL: version string " + std::string((const char*)glGetString(GL_SHADING_LANGUAGE_VERSION)) + "\n",
             std::string("OpenGL: VBOs supported\n"),
             std::string("OpenGL: Non-power-of-two textures supported\n"),
             std::string("OpenGL: 24bit depth supported\n"),
             std::string("OpenGL: packed 24bit depth/8bit stencil supported\n"),
             std::string("OpenGL: seperate 8bit stencil supported\n"),
         })
        EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
    // A real ES context is reported as 2.0, by the same rule the parser test above checks.
    EXPECT_EQ(g_GLCaps.versionMajor, 2);
    EXPECT_EQ(g_GLCaps.versionMinor, 0);
    EXPECT_TRUE(g_GLCaps.vbo && g_GLCaps.npot && g_GLCaps.depth24 && g_GLCaps.packedDepthStencil && g_GLCaps.stencil8);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The cached limit must equal GL's own query, not a fixed number.
    EXPECT_EQ(g_GLCaps.maxTextureSize, maxSize);
    EXPECT_TRUE(GR_ShadersSupported());
}

TEST_F(Device, ClearGivesTheExactColour)
{
    // Colours with alpha 0x80 and 0x00 show the clear writes alpha exactly, not only the colour
    // channels.
    for (u32 colour : {0xFF336699u, 0x80123456u, 0x00FFFFFFu}) {
        GR_D3D_Clear(colour, 0, 1, 1.0f);
        std::vector<u32> frame = ReadFrame();
        size_t wrong = 0;
        // Counts every mismatching pixel, so one message covers the whole frame; the first pixel
        // is printed to show what was written instead.
        for (u32 p : frame) wrong += p != colour;
        EXPECT_EQ(wrong, 0u) << std::hex << colour << " first pixel " << frame[0];
    }
}

TEST_F(Device, ClearKeepsTheWantedStates)
{
    GR_SetBlendMode(1);
    GR_SetColourWriteEnable(1, false, true, true);
    GR_D3D_Clear(0xFFFFFFFFu, 0, 3, 1.0f);
    EXPECT_EQ(GR_RenderState_Get(RS_DestBlend), 2u);
    // 0xD is 1101 in binary: one of the four mask bits is off, matching the single false given
    // above.
    EXPECT_EQ(GR_RenderState_Get(RS_ColourWriteMask), 0xDu);
    EXPECT_EQ(GR_RenderState_Get(RS_AlphaBlend), 1u);
    EXPECT_EQ(GR_RenderState_Get(RS_StencilEnable), 0u);
    // The clear itself wrote every channel.
    EXPECT_EQ(Pixel(ReadFrame(), 10, 10), 0xFFFFFFFFu);
}

TEST_F(Device, ClearDrawsCollectedVerticesFirst)
{
    // The rect is only queued; the clear must draw it before clearing, so the clear colour ends on
    // top and the batch is empty afterwards.
    DrawRect(0, 0, 100, 100, 0xFF0000FFu);
    GR_D3D_Clear(0xFFFF0000u, 0, 1, 1.0f);
    EXPECT_EQ(g_VertexBatch.count, 0);
    EXPECT_EQ(Pixel(ReadFrame(), 50, 50), 0xFFFF0000u);
}

TEST_F(Device, QuadClearDrawsAFullScreenQuadAndRestores)
{
    // With this flag set the clear is done by drawing a quad, which uses the matrices and blend
    // states that the checks below expect to be restored.
    g_QuadClear = true;
    float before[5][16];
    // g_Matrices is compared byte for byte as five 16-float matrices.
    std::memcpy(before, g_Matrices, sizeof before);
    GR_SetBlendMode(1);
    GR_D3D_Clear(0xFF00FF00u, 0, 3, 1.0f);
    // Switched off straight after the clear, before any check can fail, so later tests run with
    // the normal clear.
    g_QuadClear = false;
    EXPECT_EQ(std::memcmp(before, g_Matrices, sizeof before), 0);
    EXPECT_EQ(GR_RenderState_Get(RS_DestBlend), 2u);
    EXPECT_EQ(GR_RenderState_Get(RS_AlphaBlend), 1u);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 0, 0), 0xFF00FF00u);
    // Opposite corner pixels both green show the quad covers the whole 640 by 480 frame.
    EXPECT_EQ(Pixel(frame, 639, 479), 0xFF00FF00u);
}

TEST_F(Device, ColouredTriangleThroughTheBuiltInColourProgram)
{
    // Nothing flushes these three vertices explicitly; the flush counter below shows they were
    // drawn once by the time the frame is read.
    ColourVertex* v = (ColourVertex*)Graphics::AllocVerts(PT_TriangleList, nullptr, kFormatColour, 3);
    v[0] = {100, 100, 0, 0xFF0000FFu};
    v[1] = {300, 100, 0, 0xFF0000FFu};
    v[2] = {100, 300, 0, 0xFF0000FFu};
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(g_VertexBatch.flushCount, 1);
    // y grows downwards in 2D: the triangle is near the top left.
    EXPECT_EQ(Pixel(frame, 110, 110), 0xFF0000FFu);
    // (150, 200) is inside since x + y = 350 is under 400, the sum on the hypotenuse from (300,
    // 100) to (100, 300); (250, 250) sums to 500 and is outside.
    EXPECT_EQ(Pixel(frame, 150, 200), 0xFF0000FFu);
    EXPECT_EQ(Pixel(frame, 250, 250), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 110, 370), 0xFF000000u);
    EXPECT_EQ(Pixel(frame, 50, 50), 0xFF000000u);
}

TEST_F(Device, BlendingFogAndAlphaTestVariants)
{
    // Default blending: source alpha over the black clear.
    DrawRect(0, 0, 100, 100, 0x80FFFFFFu);
    // Alpha test: 0x40 is at or below the reference 128 and is discarded.
    GR_SetAlphaTest(1);
    GR_SetAlphaTestRef(128);
    DrawRect(200, 0, 300, 100, 0x40FFFFFFu);
    DrawRect(400, 0, 500, 100, 0xC0FFFFFFu);
    GR_SetAlphaTest(0);
    // Fog: 2D vertices sit 16000 in front of the eye, past the fog end.
    GR_SetFog(1, 0x0000FF00u, 0, 100);
    DrawRect(0, 200, 100, 300, 0xFF0000FFu);
    GR_SetFog(0, 0, 0, 0);
    std::vector<u32> frame = ReadFrame();
    u32 half = Pixel(frame, 50, 50);
    // Half alpha white over black gives about 128 in the low byte; 2 allows for rounding.
    EXPECT_NEAR((int)(half & 0xFF), 128, 2);
    EXPECT_EQ(Pixel(frame, 250, 50), 0xFF000000u);
    EXPECT_NEAR((int)(Pixel(frame, 450, 50) & 0xFF), 0xC0, 2);
    EXPECT_EQ(Pixel(frame, 50, 250) & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(Device, FrameBracketAndThePresentFlag)
{
    GR_SetPresentFlag(true);
    // Starting a frame clears the present flag even though it was set just before.
    EXPECT_EQ(GR_D3D_Start_Frame(), 1);
    EXPECT_FALSE(GR_GetPresentFlag());
    DrawRect(0, 0, 10, 10, 0xFFFFFFFFu);
    EXPECT_EQ(GR_D3D_Finish_Frame(false), 1);
    EXPECT_FALSE(GR_GetPresentFlag());
    // Finishing the frame drew the queued rect and left the batch empty with no primitive type.
    EXPECT_EQ(g_VertexBatch.count, 0);
    EXPECT_EQ(g_VertexBatch.type, -1);

    GR_D3D_Start_Frame();
    GR_D3D_Finish_Frame(true);
    EXPECT_TRUE(GR_GetPresentFlag());
    // Only a finish asked to present sets the flag and a present time.
    EXPECT_GE(g_GraphicsDevice.presentTime, 0);

    // Frame end without a frame begin leaves the batch alone.
    DrawRect(0, 0, 10, 10, 0xFFFFFFFFu);
    GR_D3D_Finish_Frame(true);
    // DrawRect queued six vertices, two triangles, and nothing drew them.
    EXPECT_EQ(g_VertexBatch.count, 6);
    // Emptied by hand so the next test does not start with these vertices.
    VertexBatch_Reset();
}

TEST_F(Device, BackbufferSizeIsClampedAndUnchangedSizesKeepTheView)
{
    // The width is clamped to the test window's width; the height of 300 fits and is kept, and the
    // view's height follows it.
    GR_SetBackbufferSize(2000, 300);
    int w, h;
    GR_GetBackbufferSize(&w, &h);
    EXPECT_EQ(w, kTestWidth);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(g_View.h, 300.0f);
    GR_SetView(10, 20, 100, 100, 0);
    // The same size as before keeps the view set just above (x of 10).
    GR_SetBackbufferSize(kTestWidth, 300);
    EXPECT_EQ(g_View.x, 10.0f);
    // A different size resets the view, so x goes back to 0.
    GR_SetBackbufferSize(kTestWidth, kTestHeight);
    EXPECT_EQ(g_View.x, 0.0f);
    EXPECT_EQ(GR_DisplaySetSize(), 1);
    EXPECT_EQ(GR_GetDisplayWidth(), kTestWidth);
    EXPECT_EQ(GR_GetDisplayHeight(), kTestHeight);
}

TEST_F(Device, ViewportCountsRowsFromTheTop)
{
    // Top-left quarter of the frame in row-from-the-top terms.
    GR_SetViewport(0, 0, 320, 240);
    GR_SetView(0, 0, 640, 480, 0);
    DrawRect(0, 0, 640, 480, 0xFFFFFFFFu);
    std::vector<u32> frame = ReadFrame();
    EXPECT_EQ(Pixel(frame, 10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(frame, 319, 239), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(frame, 330, 10), 0xFF000000u);
    // Pixels right of x 319 or below y 239 stay black, so the full-view rect was confined to the
    // quarter.
    EXPECT_EQ(Pixel(frame, 10, 250), 0xFF000000u);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    // GL counts scissor rows from the bottom: for a 480-row target the top 240 rows start at 480 -
    // 240 = 240.
    EXPECT_EQ(box[1], 240);
}

// The start-up probe of the rasteriser's rule for centres on edges finds it
// whatever colour channels are masked, and puts back every state it
// changes: the mask, and vertex attribute 0 (its buffer, layout and pointer;
// left pointing at the probe's own corners, a later draw that enables it
// without setting it would read memory that is gone).
TEST_F(Device, TheFillProbePutsBackWhatItChanges)
{
    // The start-up results are kept to compare with the rerun and to put back at the end.
    const FillSides window = g_GLCaps.windowFill, texture = g_GLCaps.textureFill;
    // A non-default layout for attribute 0: its own buffer, three normalised unsigned bytes,
    // stride 12, offset 8.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_UNSIGNED_BYTE, GL_TRUE, 12, (const void*)(uintptr_t)8);
    // The array binding is left at 0 so the test can check the probe restores that too, apart from
    // attribute 0's own buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Only the second channel is writable; the probe must still find the same rule.
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);

    // Cleared so the equality checks below prove the probe wrote the results again, not that they
    // were left over.
    g_GLCaps.windowFill = g_GLCaps.textureFill = FillSides();
    DisplayM_ProbeFillSides();
    EXPECT_EQ(g_GLCaps.windowFill.x, window.x);
    EXPECT_EQ(g_GLCaps.windowFill.y, window.y);
    EXPECT_EQ(g_GLCaps.textureFill.x, texture.x);
    EXPECT_EQ(g_GLCaps.textureFill.y, texture.y);
    EXPECT_EQ(g_GLCaps.windowFill.slant, window.slant);
    EXPECT_EQ(g_GLCaps.textureFill.slant, texture.slant);

    // Filled with 1 so a query that writes nothing fails the checks for GL_FALSE.
    GLboolean mask[4] = {1, 1, 1, 1};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    EXPECT_EQ(mask[1], GL_TRUE);
    EXPECT_EQ(mask[2], GL_FALSE);
    EXPECT_EQ(mask[3], GL_FALSE);
    // arrayBuffer starts at -1, a value no binding has, so the query must write it.
    GLint bound = 0, size = 0, type = 0, normalized = 0, stride = 0, arrayBuffer = -1;
    void* pointer = nullptr;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    EXPECT_EQ(bound, (GLint)buffer);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(type, GL_UNSIGNED_BYTE);
    EXPECT_EQ(normalized, GL_TRUE);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(pointer, (void*)(uintptr_t)8);
    EXPECT_EQ(arrayBuffer, 0);

    // Puts GL and the capability results back to what later tests expect.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    g_GLCaps.windowFill = window, g_GLCaps.textureFill = texture;
}

}  // namespace
