// 2D shapes, the user primitive and pixel read-back.
//
// Every shape is one or two requests to the vertex batch (untextured), drawn
// at the current drawing depth with the draw colour word C (the draw colour
// with the draw alpha on top); shapes that take their own colours still take
// the draw alpha A. Points, lines and outlines are nudged by 0.01 onto pixel
// centres; filled rectangles reach one pixel past their far corner so that
// both corners' pixels are covered.
//
// The user primitive collects up to 1001 vertices of one primitive type and
// submits them at once. The area's state (the circle table and the user
// primitive) is one record, g_Shapes, with one reset.
#pragma once

#include "Base/Types.h"
#include "Graphics_API/CommonOpenGL/VertexBatch.h"

struct GLTexture;

constexpr int kCirclePrecisionMin = 4;
constexpr int kCirclePrecisionMax = 64;
constexpr int kCirclePrecisionDefault = 24;
constexpr int kPrimitiveMaxVertices = 1001;

struct UserPrimitive {
    int kind;                    // PrimitiveType given at begin
    GLTexture* texture;          // null for none
    // A page entry's rectangle on its page, in texture coordinates: u' = u0
    // + uScale u. Identity without an entry.
    float u0, v0, uScale, vScale;
    int count;
    TexturedVertex vertices[kPrimitiveMaxVertices];
};

struct ShapeState {
    int circlePrecision;
    float cosTable[kCirclePrecisionMax + 1];
    float sinTable[kCirclePrecisionMax + 1];
    UserPrimitive primitive;
};
extern ShapeState g_Shapes;

// The 24-segment circle table and an empty primitive.
void GR_Shapes_Reset();

// ---- Shapes ----

void GR_InitCircleTable();
// Rounds down to a multiple of 4 within 4..64 and refills the table.
void GR_SetCirclePrecision(int n);

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(u32 colour, float x, float y);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(u32 colour1, u32 colour2, float x1, float y1, float x2, float y2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float width);
void GR_Draw_LineWidthColour(u32 colour1, u32 colour2, float x1, float y1, float x2, float y2, float width);
void GR_Draw_Triangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void GR_Draw_TriangleColour(u32 colour1, u32 colour2, u32 colour3, bool outline, float x1, float y1, float x2,
                            float y2, float x3, float y3);
void GR_Draw_Rectangle(bool outline, float x1, float y1, float x2, float y2);
void GR_Draw_RectangleColour(u32 colour1, u32 colour2, u32 colour3, u32 colour4, bool outline, float x1, float y1,
                             float x2, float y2);
void GR_Draw_Circle(bool outline, float x, float y, float r);
void GR_Draw_CircleColour(u32 centre, u32 edge, bool outline, float x, float y, float r);
void GR_Draw_Ellipse(bool outline, float x1, float y1, float x2, float y2);
void GR_Draw_EllipseColour(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2);
void GR_Draw_RoundRect(bool outline, float x1, float y1, float x2, float y2, float cornerW, float cornerH);
void GR_Draw_RoundRectColour(u32 centre, u32 edge, bool outline, float x1, float y1, float x2, float y2,
                             float cornerW, float cornerH);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(bool up, float x1, float y1, float x2, float y2);
// direction: 0 grows from the left, 1 from the right, 2 downwards, 3 upwards.
void GR_Draw_HealthBar(u32 back, u32 minColour, u32 midColour, u32 maxColour, int direction, bool showBack,
                       bool showBorder, float x1, float y1, float x2, float y2, float amount);

// ---- The user primitive ----

// Starts an empty primitive of the kind drawing with the texture (null for
// none). With a page rectangle (u0, v0, uScale, vScale) texture coordinates
// 0..1 cover that rectangle.
void GR_Primitive_Begin(int kind, GLTexture* texture, float u0 = 0.0f, float v0 = 0.0f, float uScale = 1.0f,
                        float vScale = 1.0f);
void GR_Primitive_Vertex(float x, float y);
void GR_Primitive_VertexColour(u32 colour, float x, float y, float alpha);
void GR_Primitive_VertexTexture(float x, float y, float u, float v);
void GR_Primitive_VertexTextureColour(u32 colour, float x, float y, float u, float v, float alpha);
// Submits the vertices (again on a second call): of the list kinds only
// whole points, lines and triangles; nothing for an unknown kind or fewer
// vertices than one primitive.
void GR_Primitive_End();
// Vertices end submits for a kind and count.
int GR_Primitive_SubmitCount(int kind, int count);

// ---- Read-back ----
// Blocks of pixels are manager blocks of width x height x 4 bytes (RGBA)
// that the caller frees.

// The pixels of a screen area, rows top first, or null. The area (x, y,
// width, height) is in room coordinates of the current room, mapped onto the
// drawing target (the window, or the texture being drawn into) and clipped
// to targetWidth x targetHeight; the size read goes to readWidth and
// readHeight when given.
u8* GR_ReadScreenPixels(int targetWidth, int targetHeight, int x, int y, int width, int height,
                        int* readWidth = nullptr, int* readHeight = nullptr);
// The colour word of one pixel (room coordinates); 0 when it cannot be read.
u32 GR_GetPixel(int x, int y);
// A new 32-bit bitmap of a screen area relative to the view's visible box
// (cut to the box), or null when nothing of it lies in the box.
class IBitmap;
IBitmap* GR_ScreenToIBitmap(int x, int y, int width, int height);

// The pixels of a texture area in the texture's own row order, or null (the
// area must lie inside the texture). Textures that are no render target are
// read from their image data or pixel copy, others through GL.
u8* GR_Texture_ReadPixels(GLTexture* texture, int x, int y, int width, int height);
// The pixels of a surface's area (its render target), rows in GL order, or
// null.
u8* GR_Surface_ReadPixels(GLTexture* texture, int x, int y, int width, int height);
// Writing pixels into a surface has no effect on this platform.
void GR_Surface_WritePixels(GLTexture* texture, const u8* pixels);
// Draws the source's (sx, sy, width, height) in white at (x, y) of the
// destination render target; the viewport, matrices and target stay as
// they were.
void GR_Surface_Copy(GLTexture* destination, int x, int y, GLTexture* source, int sx, int sy, int width, int height);
